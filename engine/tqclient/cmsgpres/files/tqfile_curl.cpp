// One HTTPS request of a file transfer through libcurl: a multipart upload
// of the local file, or a download into a temporary file beside the target
// that replaces it only once its SHA-512 matches. A download's bytes are
// hashed beside the transfer as they are written (tqfile_hash.h), so the
// check reads nothing again and waits only for the last block. The file service's
// certificate is checked against the session's trust, or against the key
// the session's callback accepted; only https is spoken, over HTTP/1.1.
#include <stdio.h>
#include <string.h>

#include <new>

#include <curl/curl.h>

#include "platform/tqos.h"
#include "toolkit/rkbase64.h"
#include "toolkit/rkio.h"
#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqfile.h"
#include "tqfile_hash.h"

namespace {

#define TQ_XFER_BLOCK 65535u
#define TQ_PROGRESS_EVERY_MS 300u

struct Shared {
    CURLSH *share = nullptr;
    SV_SEMAPHORE dns{nullptr};
    SV_SEMAPHORE tls{nullptr};
};
Shared g_shared;

SV_SEMAPHORE *shareLockOf(curl_lock_data data)
{
    if (data == CURL_LOCK_DATA_DNS) return &g_shared.dns;
    if (data == CURL_LOCK_DATA_SSL_SESSION) return &g_shared.tls;
    return nullptr;
}

void shareLock(CURL *, curl_lock_data data, curl_lock_access, void *)
{
    if (SV_SEMAPHORE *s = shareLockOf(data)) svSemaphoreWait(s, SV_WAIT_INFINITE);
}

void shareUnlock(CURL *, curl_lock_data data, void *)
{
    if (SV_SEMAPHORE *s = shareLockOf(data)) svSemaphoreRelease(s);
}

// The request's state on the worker's stack.
struct Io {
    TQ_XFER_JOB *job;
    RKIO_FILE file;
    uint64_t position = 0;
    CURL *easy = nullptr;
    bool checkedLength = false;
    uint32_t headerLines = 0;
    TQ_FILE_HASH *digest = nullptr; // a download's SHA-512 of what was written
};

size_t readCallback(char *buffer, size_t size, size_t count, void *data)
{
    Io *io = static_cast<Io *>(data);
    uint64_t left = io->job->size > io->position ? io->job->size - io->position : 0;
    size_t n = size * count;
    if (n > left) n = (size_t)left;
    if (n > TQ_XFER_BLOCK) n = TQ_XFER_BLOCK;
    uint32_t got = 0;
    if (n && tqOsFileRead(io->file.handle, buffer, (uint32_t)n, &got)) return CURL_READFUNC_ABORT;
    io->position += got;
    return got;
}

int seekCallback(void *data, curl_off_t offset, int origin)
{
    Io *io = static_cast<Io *>(data);
    int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? (int64_t)io->position : (int64_t)io->job->size;
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return CURL_SEEKFUNC_OK;
    int64_t to = base + (int64_t)offset;
    if (to < 0 || (uint64_t)to > io->job->size) return CURL_SEEKFUNC_FAIL;
    uint64_t at = 0;
    if (tqOsFileSeek(io->file.handle, to, TQOS_SEEK_SET, &at)) return CURL_SEEKFUNC_FAIL;
    io->position = at;
    return CURL_SEEKFUNC_OK;
}

size_t writeCallback(char *data, size_t size, size_t count, void *user)
{
    Io *io = static_cast<Io *>(user);
    size_t n = size * count;
    // A body announced larger than the offered file fails before a byte is
    // written; none is written past the offered size either.
    if (!io->checkedLength) {
        io->checkedLength = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(io->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
            (uint64_t)length > io->job->size)
            return 0;
    }
    if (io->position + n > io->job->size) return 0;
    // Queued for the digest first, so that it is hashed while it is written.
    if (!io->digest->add(data, n)) return 0;
    for (size_t done = 0; done < n;) {
        uint32_t chunk = (uint32_t)(n - done > TQ_XFER_BLOCK ? TQ_XFER_BLOCK : n - done), wrote = 0;
        if (tqOsFileWrite(io->file.handle, data + done, chunk, &wrote) || wrote != chunk) return 0;
        done += chunk;
    }
    io->position += n;
    return n;
}

size_t headerCallback(char *, size_t size, size_t count, void *data)
{
    static_cast<Io *>(data)->headerLines++;
    return size * count;
}

int progressCallback(void *data, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow)
{
    Io *io = static_cast<Io *>(data);
    uint32_t signals = 0;
    if (svThreadTakeSignals(io->job->worker, &signals) == 0 && (signals & SV_SIGNAL_STOP)) return 1;
    TQ_FILE *f = nullptr;
    RKMM_HANDLE file = io->job->file;
    if (RKMEM_LOCK(file, &f) || !f) return 1;
    uint16_t status = f->status.load();
    bool raise = false;
    if (status == TQ_FILE_UPLOADING || status == TQ_FILE_DOWNLOADING) {
        f->transferred.store((uint32_t)(status == TQ_FILE_UPLOADING ? upNow : downNow));
        uint64_t now = tqOsTicks(), last = f->lastProgress.load();
        if (!last || now - last >= TQ_PROGRESS_EVERY_MS) {
            f->lastProgress.store(now ? now : 1);
            raise = true;
        }
    }
    RKMM_UNLOCK(file);
    if (status == TQ_FILE_UPLOAD_FAILED || status == TQ_FILE_DOWNLOAD_FAILED) return 1;
    return raise && tqFileRaiseEvent(file, TQ_EVT_FILE_INCREMENT) ? 1 : 0;
}

// "https://" and a host; nothing else is ever sent. A user name or
// password before the host is refused: it would travel to the service and
// into its logs as given.
bool httpsUrl(const char *url)
{
    if (strncmp(url, "https://", 8)) return false;
    const char *host = url + 8;
    if (memchr(host, '@', strcspn(host, "/?#"))) return false;
    if (*host == '[') return host[1] && host[1] != ']';
    return strcspn(host, "/:?#") > 0;
}

TQRESULT addHeader(curl_slist **list, const char *name, const char *value)
{
    size_t n = strlen(name) + strlen(value) + 3;
    char *line = static_cast<char *>(tqMemAlloc((uint32_t)n));
    if (!line) return TQ_ERR_NOMEM;
    // An empty value goes as "Name;", which libcurl sends as the name alone.
    if (*value) snprintf(line, n, "%s: %s", name, value);
    else snprintf(line, n, "%s;", name);
    curl_slist *grown = curl_slist_append(*list, line);
    tqMemWipe(line, n);
    tqMemFree(&line);
    if (!grown) return TQ_ERR_NOMEM;
    *list = grown;
    return 0;
}

TQRESULT curlResult(CURLcode c) { return c == CURLE_OK ? 0 : (TQRESULT)(TQ_ERR_CURL + (unsigned)c); }

// Checks the digest of the bytes written against the offered one, both as
// the text RkioHashFile makes; on a match the written file takes the
// target's name, or the next free one when a file is there by now (another
// download of the same name, or the user's): nothing is ever replaced.
TQRESULT finishDownload(TQ_XFER_JOB *job, TQ_FILE_HASH *digest)
{
    unsigned char bytes[64];
    char text[(sizeof bytes + 2) / 3 * 4 + 1];
    if (!digest->finish(bytes)) return RKIO_ERR_HASH;
    b64_encode(bytes, sizeof bytes, text);
    if (!job->hash || strcmp(text, job->hash)) return TQ_ERR_HASH;
    return RkioRenameUnique(job->tempPath, job->path, sizeof job->path);
}

TQRESULT perform(TQ_XFER_JOB *job, Io &io, curl_slist *headers, curl_mime **mime)
{
    CURL *e = io.easy;
    char errors[CURL_ERROR_SIZE];
    errors[0] = 0;
    CURLcode c = curl_easy_setopt(e, CURLOPT_SHARE, g_shared.share);
    if (job->upload) {
        *mime = curl_mime_init(e);
        curl_mimepart *part = *mime ? curl_mime_addpart(*mime) : nullptr;
        if (!part) return TQ_ERR_NOMEM;
        if (!c) c = curl_mime_name(part, "file");
        if (!c) c = curl_mime_filename(part, job->name);
        if (!c) c = curl_mime_data_cb(part, (curl_off_t)job->size, readCallback, seekCallback, nullptr, &io);
        if (!c) c = curl_easy_setopt(e, CURLOPT_MIMEPOST, *mime);
        if (!c) c = curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, (long)TQ_XFER_BLOCK);
    } else {
        if (!c) c = curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        if (!c) c = curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeCallback);
        if (!c) c = curl_easy_setopt(e, CURLOPT_WRITEDATA, &io);
        if (!c) c = curl_easy_setopt(e, CURLOPT_BUFFERSIZE, (long)TQ_XFER_BLOCK);
    }
    if (!c) c = curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, headerCallback);
    if (!c) c = curl_easy_setopt(e, CURLOPT_HEADERDATA, &io);
    if (!c) c = curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errors);
    if (!c) c = curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (!c) c = curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, progressCallback);
    if (!c) c = curl_easy_setopt(e, CURLOPT_XFERINFODATA, &io);
    if (!c) c = curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (!c) c = curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    if (!c) c = curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (!c) c = curl_easy_setopt(e, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
    if (!c) c = curl_easy_setopt(e, CURLOPT_USE_SSL, (long)CURLUSESSL_ALL);
    if (!c) c = curl_easy_setopt(e, CURLOPT_SSLVERSION, (long)CURL_SSLVERSION_TLSv1_2);
    if (job->pinnedKey[0]) {
        // The session accepted this server's key against a failed chain
        // check: the same key, and only it, is accepted here.
        if (!c) c = curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        if (!c) c = curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
        if (!c) c = curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, job->pinnedKey);
    } else {
        if (!c) c = curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        if (!c) c = curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (job->caFile[0]) {
            if (!c) c = curl_easy_setopt(e, CURLOPT_CAINFO, job->caFile);
        } else {
#ifdef _WIN32
            if (!c) c = curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, (long)CURLSSLOPT_NATIVE_CA);
#endif
        }
    }
    if (!c) c = curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, (long)tqFileSeams.connectTimeoutMs.load());
    // Limited by progress, not by the whole time: less than a byte a second
    // for the stall time ends it.
    if (!c) c = curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    if (!c) c = curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, (long)tqFileSeams.stallSeconds.load());
    if (!c) c = curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    if (!c) c = curl_easy_setopt(e, CURLOPT_URL, job->url);
    if (!c) c = curl_easy_perform(e);
    if (c) return curlResult(c);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    TQRESULT failed = job->upload ? TQ_ERR_UPLOAD : TQ_ERR_DOWNLOAD;
    return io.headerLines && status == 200 ? 0 : failed;
}

} // namespace

TQRESULT tqXferStart(void)
{
    // The TLS library is loaded by the engine start before this runs.
    curl_global_init(CURL_GLOBAL_ALL);
    if (g_shared.share) return TQ_ERR_ARG;
    TQRESULT r = svSemaphoreCreate(&g_shared.dns);
    if (!r) r = svSemaphoreCreate(&g_shared.tls);
    if (!r) {
        g_shared.share = curl_share_init();
        if (!g_shared.share) r = SV_ERR_NULL;
    }
    if (!r && (curl_share_setopt(g_shared.share, CURLSHOPT_LOCKFUNC, shareLock) ||
               curl_share_setopt(g_shared.share, CURLSHOPT_UNLOCKFUNC, shareUnlock) ||
               curl_share_setopt(g_shared.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) ||
               curl_share_setopt(g_shared.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION)))
        r = SV_ERR_NULL;
    if (r) tqXferStop();
    return r;
}

void tqXferStop(void)
{
    if (g_shared.share) curl_share_cleanup(g_shared.share);
    g_shared.share = nullptr;
    if (g_shared.dns.handle) svSemaphoreDestroy(&g_shared.dns);
    if (g_shared.tls.handle) svSemaphoreDestroy(&g_shared.tls);
    curl_global_cleanup();
}

TQRESULT tqXferPerform(TQ_XFER_JOB *job)
{
    // Without an https base URL that names a host nothing is sent.
    if (!httpsUrl(job->url)) return TQ_ERR_CURL + CURLE_UNSUPPORTED_PROTOCOL;
    void (*hook)(RKMM_HANDLE, int) = tqFileSeams.request.load();
    Io io;
    io.job = job;
    io.file.handle = TQOS_FILE_NONE;
    const char *local = job->upload ? job->path : job->tempPath;
    TQRESULT r = RkioOpen(local, job->upload ? (RKIO_READONLY | 0x20) : (RKIO_CREATE | RKIO_TRUNCATE), &io.file,
                          job->upload);
    if (r) return r;
    if (hook) hook(job->file, 1);
    if (job->upload) {
        uint64_t size = 0;
        if (tqOsFileSize(io.file.handle, &size) || size != job->size) r = TQ_ERR_UPLOAD;
    } else {
        io.digest = new (std::nothrow) TQ_FILE_HASH;
        if (!io.digest || !io.digest->begin()) r = RKIO_ERR_HASH;
    }
    curl_slist *headers = nullptr;
    if (!r) r = addHeader(&headers, job->upload ? "X-TKQ-FID" : "X-TKQ-FAID", job->fileId);
    if (!r) r = addHeader(&headers, "X-TKQ-VELLUMGATE", job->token);
    curl_mime *mime = nullptr;
    if (!r) {
        io.easy = curl_easy_init();
        r = io.easy ? perform(job, io, headers, &mime) : SV_ERR_NULL;
    }
    if (io.easy) curl_easy_cleanup(io.easy);
    curl_mime_free(mime);
    // The token's header lines are wiped before they are freed.
    for (curl_slist *h = headers; h; h = h->next) tqMemWipe(h->data, strlen(h->data));
    curl_slist_free_all(headers);
    RkioClose(&io.file);
    if (hook) hook(job->file, 0);
    if (!job->upload) {
        if (!r) r = finishDownload(job, io.digest);
        if (r) RkioDelete(job->tempPath);
    }
    delete io.digest;
    return r;
}
