// Changing and requesting file objects: naming the local file, "sendfile"
// and "getfile" on the session connection, queuing their transfers, and the
// SHA-512 checks of local files. No object lock is held while a request
// waits for its reply.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "toolkit/rkio.h"
#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqfile.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

// Moves *nested into a new list field of *list. On success *nested is nulled, because the outer
// list now owns it; on failure the caller still owns it. Callers can therefore free their nested
// pointer afterwards in either case.
TQRESULT addList(RKF_FIELD **list, uint16_t tag, RKF_FIELD **nested)
{
    TQRESULT r = tqFieldAdd(list, tag, tqFieldCount(*nested), 0, 0, reinterpret_cast<uintptr_t>(*nested), RKF_TYPE_LIST);
    if (!r) *nested = nullptr;
    return r;
}

// A size as the server sends it: decimal digits only, below 4 GiB.
bool parseSize(const char *text, uint32_t *size)
{
    // Ten digits is the length of 4294967295, the largest size accepted. The length limit alone is
    // not enough: "4294967296" also has ten digits and is turned away by the comparison after the
    // conversion. *size is left untouched on false.
    if (!text || !*text || strlen(text) > 10 || strspn(text, "0123456789") != strlen(text)) return false;
    unsigned long long v = strtoull(text, nullptr, 10);
    if (v > 0xFFFFFFFFull) return false;
    *size = (uint32_t)v;
    return true;
}

// Sends a request for a file's user and hands back the reply's tag-134
// list (owned by *reply). The user's handle stays locked for the request.
TQRESULT send(RKMM_HANDLE user, const char *command, RKF_FIELD *fields, RKF_FIELD **reply, RKF_FIELD **details)
{
    *details = nullptr;
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return TQ_ERR_NOT_NOW;
    TQRESULT r = tqTcpRequest(user, command, fields, reply, TQ_REPLY_NEEDED);
    RKMM_UNLOCK(user);
    // *details points into *reply, so it must not be used once the caller has freed the reply.
    if (!r) *details = tqFieldNested(*reply, TQ_TAG_REPLY_DATA);
    return r;
}

// Size of an open local file, in 64 bits.
TQRESULT localSize(const char *path, uint64_t *size)
{
    RKIO_FILE io;
    TQRESULT r = RkioOpen(path, RKIO_READONLY | 0x20, &io, 1);
    if (r) return r == RKIO_ERR_ACCESS ? TQ_ERR_NO_ACCESS : r;
    // The handle is closed before the result is looked at, so a failed size query does not leave
    // the file open.
    uint32_t e = tqOsFileSize(io.handle, size);
    RkioClose(&io);
    return e ? RkioMapError(e) : 0;
}

} // namespace

TQRESULT tqFileConferenceOwner(RKMM_HANDLE conference, RKMM_HANDLE *user)
{
    *user = 0;
    RKMM_HANDLE owner = 0;
    if (tqConfPinOwner(conference, &owner)) return TQ_ERR_NOT_SUPPORTED;
    TQ_USER *u = nullptr;
    bool files = RKMEM_LOCK(owner, &u) == 0 && u &&
                 (u->protocolVersion > 11 || (u->protocolVersion == 11 && u->protocolRevision >= 2));
    // This undoes only the lock taken to read the version. The pin from tqConfPinOwner is separate
    // and lasts until the refusal below or the caller's unlock.
    if (u) RKMM_UNLOCK(owner);
    if (!files) {
        RKMM_UNLOCK(owner);
        return TQ_ERR_NOT_SUPPORTED;
    }
    *user = owner;
    return 0;
}

// Makes the object describe a local file ready to be sent. Every check and allocation works on
// local variables first, so a failure leaves the object's path, name, hash and status as they
// were.
extern "C" int TQAPI TQSetFilename(RKMM_HANDLE file, const void *path)
{
    if (!file || !path) return TQ_ERR_ARG;
    TQ_FILE *f = nullptr;
    TQRESULT r = tqFileLock(file, &f);
    if (r) return r;
    RKMM_HANDLE user = tqFileRecordUser(f);
    uint32_t allowed = 0, limit = 0;
    char buffer[TQ_FILE_PATH_SIZE];
    uint64_t size = 0;
    char *hash = nullptr, *name = nullptr;
    r = user ? TQCanFileTransfer(user, &allowed) : TQ_ERR_NO_CONF;
    if (!r && !allowed) r = TQ_ERR_NO_RIGHT;
    if (!r) r = tqFilePathFromApi(path, buffer);
    if (!r && RkioExists(buffer)) r = TQ_ERR_FILE_NOT_FOUND;
    if (!r) r = localSize(buffer, &size);
    // The limit counts units of 1024 bytes, and 0 means none. With a limit of 1024, a file of
    // 1048576 bytes passes and one byte more is refused. The product is made in 64 bits because a
    // large limit would wrap in 32.
    if (!r) r = TQGetFileSizeLimit(user, &limit);
    // Sizes are 32-bit on the wire: 4 GiB and more are refused too.
    if (!r && (size > 0xFFFFFFFFull || (limit && size > (uint64_t)limit * 1024))) r = TQ_ERR_TOO_LARGE;
    // Hashing reads the whole file, so it comes after the size checks and a file that is too large
    // costs nothing here.
    if (!r) r = RkioHashFile(buffer, &hash);
    if (!r) {
        char dir[RKIO_MAX_PATH], leaf[RKIO_MAX_PATH];
        // The wide marker is part of the stored path but not of a file name, so it is skipped
        // before the leaf is split off.
        const char *plain = strncmp(buffer, RKIO_WIDE_MARKER, RKIO_WIDE_MARKER_LEN) ? buffer : buffer + RKIO_WIDE_MARKER_LEN;
        r = RkioSplitPath(plain, dir, leaf);
        if (!r) r = tqStrDup(&name, leaf, 0);
    }
    if (!r) {
        // Nothing from here on sets an error. The id, sender and token of an earlier use go too,
        // since they do not belong to the newly named file.
        memcpy(f->path, buffer, sizeof buffer);
        f->size = (uint32_t)size;
        tqMemFree(&f->hash);
        tqMemFree(&f->fileId);
        tqMemFree(&f->senderDn);
        tqMemFree(&f->name);
        tqFileSetToken(f, nullptr);
        f->hash = hash;
        f->name = name;
        hash = name = nullptr;
        f->status.store(TQ_FILE_NAMED);
    }
    tqMemFree(&hash);
    tqMemFree(&name);
    tqFileUnlock(file);
    return r;
}

// Takes token, hash and size from a "getfile" reply into the file, which the caller must hold
// locked. All three are required. The token and hash may already be replaced when a later check
// fails, but the status becomes TQ_FILE_READY only when everything passed.
TQRESULT tqFileReadGetReply(RKF_FIELD *reply, TQ_FILE *f)
{
    RKF_FIELD *details = tqFieldNested(reply, TQ_TAG_REPLY_DATA);
    const char *token = tqFieldText(details, TQ_TAG_FILE_TOKEN);
    const char *hash = tqFieldText(details, TQ_TAG_FILE_HASH);
    uint32_t size = 0;
    TQRESULT r = TQ_ERR_FILE_STATUS;
    if (token) {
        r = tqFileSetToken(f, token);
        if (!r && hash) r = tqFileSetText(&f->hash, hash);
        if (!r) r = hash && parseSize(tqFieldText(details, TQ_TAG_FILE_SIZE), &size) ? 0 : TQ_ERR_FILE_STATUS;
    }
    // The size offered bounds what is written: a reply cannot raise it.
    // Only an offer that named no size takes the reply's.
    if (!r && f->size && size > f->size) r = TQ_ERR_FILE_STATUS;
    // With 5000 offered, a reply of 4000 is accepted but the file keeps 5000, and a reply of 6000
    // is refused. With 0 offered, the reply's 6000 is taken.
    if (!r) {
        if (!f->size) f->size = size;
        f->status.store(TQ_FILE_READY);
    }
    return r;
}

// Asks the server for a download. With a path, the transfer is queued as soon as the reply is
// accepted; with null, the file only becomes ready and TQDownloadFile starts the transfer later.
TQRESULT tqFileRequestGet(RKMM_HANDLE file, const void *path)
{
    // The request changes the file before it goes out and needs its reply.
    TQRESULT r = tqTcpMayWait(tqFileUser(file));
    if (r) return r;
    TQ_FILE *f = nullptr;
    r = tqFileLock(file, &f);
    if (r) return r;
    if (path) {
        char buffer[TQ_FILE_PATH_SIZE];
        r = tqFilePathFromApi(path, buffer);
        if (r) {
            tqFileUnlock(file);
            return r;
        }
        memcpy(f->path, buffer, sizeof buffer);
    }
    RKMM_HANDLE user = tqFileRecordUser(f);
    // Leaving a running status here also makes a worker still busy with this file end without an
    // event, because workerThread raises one only while it finds its own running or failed status.
    f->status.store(TQ_FILE_TO_GET);
    // The name goes with the request as received; the object keeps none, so
    // the local path is what TQGetFilename gives from now on.
    char *name = f->name;
    f->name = nullptr;
    RKF_FIELD *fields = nullptr;
    r = tqFieldAddText(&fields, TQ_TAG_FILE_NAME, name);
    if (!r) r = tqFieldAddText(&fields, TQ_TAG_FILE_ID, f->fileId);
    tqFileUnlock(file);
    tqMemFree(&name);

    RKF_FIELD *reply = nullptr, *details = nullptr;
    if (!r) r = send(user, "getfile", fields, &reply, &details);
    tqFieldListFree(&fields);
    bool queue = false;
    // The lock was let go for the request, so the file is locked afresh before the reply is stored
    // in it.
    if (!r && (r = tqFileLock(file, &f)) == 0) {
        r = tqFileReadGetReply(reply, f);
        queue = !r && path != nullptr;
        tqFileUnlock(file);
    }
    // The token is wiped before the list is freed so that it does not linger in released memory.
    tqFieldListWipe(reply, TQ_TAG_FILE_TOKEN);
    tqFieldListFree(&reply);
    // Queuing waits for the file lock to be gone, since tqFileQueueTransfer takes the queue lock
    // and then locks the file itself.
    return queue ? tqFileQueueTransfer(file) : r;
}

// Offers a named file to a conference and queues its upload. The participants may be null only
// when count is 0. The status must be TQ_FILE_NAMED, so a file already offered has to be named
// again first.
TQRESULT tqFileRequestSend(RKMM_HANDLE file, const char *conferenceGuid, const char *const *participants,
                           uint32_t count)
{
    if (!file || !conferenceGuid || (count && !participants)) return TQ_ERR_ARG;
    TQ_FILE *f = nullptr;
    TQRESULT r = tqFileLock(file, &f);
    if (r) return r;
    if (f->status.load() != TQ_FILE_NAMED) {
        tqFileUnlock(file);
        return TQ_ERR_FILE_STATUS;
    }
    RKMM_HANDLE user = tqFileRecordUser(f);
    char size[16];
    snprintf(size, sizeof size, "%u", f->size);
    RKF_FIELD *fields = nullptr, *conf = nullptr, *info = nullptr;
    r = tqFieldAddText(&conf, TQ_TAG_OBJECT_ID, conferenceGuid);
    if (!r) r = addList(&fields, TQ_TAG_CONF, &conf);
    if (!r) r = tqFieldAddText(&info, TQ_TAG_FILE_NAME, f->name);
    if (!r) r = tqFieldAddText(&info, TQ_TAG_FILE_SIZE, size);
    if (!r) r = tqFieldAddText(&info, TQ_TAG_FILE_HASH, f->hash);
    if (!r) r = addList(&fields, TQ_TAG_FILE_INFO, &info);
    for (uint32_t i = 0; !r && i < count; i++) r = tqFieldAddText(&fields, TQ_TAG_DN, participants[i]);
    tqFileUnlock(file);
    // Both pointers are already null if addList took the lists over; these calls free only what a
    // failed step left behind.
    tqFieldListFree(&conf);
    tqFieldListFree(&info);

    RKF_FIELD *reply = nullptr, *details = nullptr;
    if (!r) r = send(user, "sendfile", fields, &reply, &details);
    tqFieldListFree(&fields);
    bool queue = false;
    if (!r && (r = tqFileLock(file, &f)) == 0) {
        const char *token = tqFieldText(details, TQ_TAG_FILE_TOKEN);
        const char *id = tqFieldText(details, TQ_TAG_FILE_ID);
        // A reply without a token leaves this error standing, and one without an id ends with the
        // same code.
        r = TQ_ERR_FILE_STATUS;
        if (token) {
            r = tqFileSetToken(f, token);
            if (!r) r = id ? tqFileSetText(&f->fileId, id) : TQ_ERR_FILE_STATUS;
        }
        if (!r) {
            // This status is also what marks the queued entry as an upload: monitorPass uploads a
            // file in TQ_FILE_OFFERED and downloads one in TQ_FILE_READY.
            f->status.store(TQ_FILE_OFFERED);
            queue = true;
        }
        tqFileUnlock(file);
    }
    tqFieldListWipe(reply, TQ_TAG_FILE_TOKEN);
    tqFieldListFree(&reply);
    return queue ? tqFileQueueTransfer(file) : r;
}

extern "C" int TQAPI TQSendFile(RKMM_HANDLE file)
{
    if (!file) return TQ_ERR_ARG;
    TQ_FILE *f = nullptr;
    TQRESULT r = tqFileLock(file, &f);
    if (r) return r;
    uint16_t status = f->status.load();
    // The added reference keeps the conference alive after the file is unlocked, and is released
    // at the end on success and failure alike.
    RKMM_HANDLE conference = tqConfAddRef(f->conference);
    RKMM_HANDLE user = tqFileRecordUser(f);
    tqFileUnlock(file);
    if (status != TQ_FILE_NAMED) r = TQ_ERR_FILE_STATUS;
    else if (!conference || !user) r = TQ_ERR_NO_CONF;
    // The conference must be live on the server before the offer names it.
    if (!r) r = tqConfCreateOnServer(user, conference);
    char guid[40] = "";
    char **dns = nullptr;
    uint32_t count = 0;
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        tqGuidToText(guid, &c->guid);
        uint32_t n = 0;
        for (RKF_FIELD *e = c->participants; e && e->tag; e++) n++;
        // One slot more than the entries keeps the allocation above zero bytes when there are no
        // participants.
        dns = static_cast<char **>(tqMemAlloc((n + 1) * (uint32_t)sizeof(char *)));
        if (!dns) r = TQ_ERR_NOMEM;
        // One DN per participant entry holding a contact, in list order.
        for (RKF_FIELD *e = c->participants; !r && e && e->tag; e++) {
            if (e->type != RKF_TYPE_OBJECT || !e->value) continue;
            // The count rises only after a DN was obtained, so it is also the number of strings to
            // free. With three entries of which the second holds no contact, slots 0 and 1 are
            // filled and count is 2.
            r = tqConfContactDn(e->value, &dns[count]);
            if (!r) count++;
        }
        tqConfUnlock(conference);
    }
    // The file was unlocked meanwhile, so tqFileRequestSend checks its status again under the
    // lock.
    if (!r) r = tqFileRequestSend(file, guid, dns, count);
    for (uint32_t i = 0; i < count; i++) tqMemFree(&dns[i]);
    tqMemFree(&dns);
    TQReleaseConference(&conference);
    return r;
}

extern "C" int TQAPI TQGetFile(RKMM_HANDLE file, const void *path)
{
    // An empty path is refused here because tqFileRequestGet would take null as a request without
    // a transfer.
    if (!file || tqApiTextEmpty(path)) return TQ_ERR_ARG;
    return tqFileRequestGet(file, path);
}

// Replaces the id and name, status 6, then "getfile" to the path.
static int getById(RKMM_HANDLE file, const void *fileId, const void *name, const void *path, uint32_t open)
{
    if (!file || !fileId || !name || tqApiTextEmpty(path)) return TQ_ERR_ARG;
    char *id = nullptr, *n = nullptr;
    TQRESULT r = tqTcpMayWait(tqFileUser(file));
    // Both texts are copied before the file is locked, so a failed copy leaves its old id and name
    // in place.
    if (!r) r = tqApiTextDup(fileId, &id);
    if (!r) r = tqApiTextDup(name, &n);
    TQ_FILE *f = nullptr;
    if (!r && (r = tqFileLock(file, &f)) == 0) {
        tqMemFree(&f->fileId);
        tqMemFree(&f->name);
        f->fileId = id;
        f->name = n;
        id = n = nullptr;
        f->status.store(TQ_FILE_TO_GET);
        f->openAfterDownload = open;
        tqFileUnlock(file);
    }
    tqMemFree(&id);
    tqMemFree(&n);
    // tqFileRequestGet locks the file itself, so it is called after the unlock.
    return r ? r : tqFileRequestGet(file, path);
}

extern "C" int TQAPI TQGetFileByID(RKMM_HANDLE file, const void *fileId, const void *name, const void *path)
{
    return getById(file, fileId, name, path, 0);
}

extern "C" int TQAPI TQGetFileByIDandOpen(RKMM_HANDLE file, const void *fileId, const void *name, const void *path,
                                          uint32_t open)
{
    return getById(file, fileId, name, path, open);
}

extern "C" int TQAPI TQCheckFileForDownload(RKMM_HANDLE file)
{
    if (!file) return TQ_ERR_ARG;
    return tqFileRequestGet(file, nullptr);
}

extern "C" int TQAPI TQDownloadFile(RKMM_HANDLE file, const void *path)
{
    if (!file || tqApiTextEmpty(path)) return TQ_ERR_ARG;
    TQ_FILE *f = nullptr;
    TQRESULT r = tqFileLock(file, &f);
    if (r) return r;
    char buffer[TQ_FILE_PATH_SIZE];
    // The token comes from an accepted "getfile" reply, so TQCheckFileForDownload or an equivalent
    // request has to come first.
    if (f->status.load() != TQ_FILE_READY || !f->token) r = TQ_ERR_FILE_STATUS;
    if (!r) r = tqFilePathFromApi(path, buffer);
    if (!r) memcpy(f->path, buffer, sizeof buffer);
    tqFileUnlock(file);
    return r ? r : tqFileQueueTransfer(file);
}

extern "C" int TQAPI TQCheckFile(RKMM_HANDLE file)
{
    if (!file) return TQ_ERR_ARG;
    TQ_FILE *f = nullptr;
    TQRESULT r = tqFileLock(file, &f);
    if (r) return r;
    char *hash = nullptr;
    if (!f->path[0] || f->status.load() != TQ_FILE_DOWNLOADED) r = TQ_ERR_FILE_STATUS;
    if (!r) r = RkioHashFile(f->path, &hash);
    // The texts are compared exactly, letter case included, and a file without a recorded hash
    // counts as a mismatch.
    if (!r && (!f->hash || strcmp(hash, f->hash))) r = TQ_ERR_HASH;
    tqMemFree(&hash);
    tqFileUnlock(file);
    return r;
}

extern "C" int TQAPI TQDoesHashMatch(const void *path, const void *hash, uint32_t *match)
{
    if (!match) return TQ_ERR_ARG;
    *match = 0;
    if (!path) return TQ_ERR_ARG;
    char *expected = nullptr, *actual = nullptr;
    char buffer[TQ_FILE_PATH_SIZE];
    TQRESULT r = tqApiTextDup(hash, &expected);
    if (!r) r = tqFilePathFromApi(path, buffer);
    if (!r) r = RkioHashFile(buffer, &actual);
    // A mismatch is not an error: the call returns 0 and *match stays 0, so callers must read
    // both.
    if (!r && expected && !strcmp(expected, actual)) *match = 1;
    tqMemFree(&expected);
    tqMemFree(&actual);
    return r;
}
