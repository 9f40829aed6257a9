// The transfer module: its start and stop, the queue of transfers and its
// limits, the monitor thread that starts one worker per queued transfer,
// the workers, and the file events 138 to 141.
//
// Nobody waits for a worker while holding the queue lock: a pass takes the
// entries that ended out of the queue under the lock, then stops their
// workers and releases their files after letting it go. So a callback that
// queues a transfer from inside a file event never waits on a pass that
// waits on its own worker. A worker stays in its entry until its thread
// has returned, so that whoever takes the entry (the release of its user,
// the engine stop) also waits for the worker.
//
// Entries a pass took out are still being finished after the lock is let go,
// and a file's release reaches its user (through its conference): the
// release of a user waits until no pass is finishing entries, so that the
// user outlives the files that name it.
#include <stdio.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "platform/tqos.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqfile.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/session/tquser.h"

TQ_FILE_SEAMS tqFileSeams;

namespace {

#define TQ_MONITOR_NAME "File-Monitor-Thread"
#define TQ_WORKER_NAME "File-Xfer-Thread-%u"
#define TQ_FILE_THREAD_STACK 16384u
#define TQ_MONITOR_POLL_MS 100
#define TQ_QUEUE_PER_DIRECTION 11

typedef struct TQ_XFER_ENTRY {
    uint32_t number;
    RKMM_HANDLE file;   // one reference
    RKMM_HANDLE worker; // 0 until started
} TQ_XFER_ENTRY;

SV_SEMAPHORE g_queueLock;
std::vector<TQ_XFER_ENTRY> *g_queue;
RKMM_HANDLE g_monitor;
std::atomic<bool> g_started{false};

// Passes finishing the entries they took out, and the threads of the module
// (the monitor and the workers), which never wait for such a pass: the pass
// may be waiting for them.
std::mutex g_finishingLock;
std::condition_variable g_finished;
uint32_t g_finishing = 0;
thread_local bool t_moduleThread = false;

uint16_t statusOf(RKMM_HANDLE file, bool *ok)
{
    TQ_FILE *f = nullptr;
    *ok = file && RKMEM_LOCK(file, &f) == 0 && f;
    if (!*ok) return 0;
    uint16_t s = f->status.load();
    RKMM_UNLOCK(file);
    return s;
}

void setStatus(RKMM_HANDLE file, uint16_t status)
{
    TQ_FILE *f = nullptr;
    if (RKMEM_LOCK(file, &f) || !f) return;
    f->status.store(status);
    RKMM_UNLOCK(file);
}

// A transfer's end: the status moves from its running status only.
void finalStatus(RKMM_HANDLE file, uint16_t running, uint16_t status)
{
    TQ_FILE *f = nullptr;
    if (RKMEM_LOCK(file, &f) || !f) return;
    f->status.compare_exchange_strong(running, status);
    RKMM_UNLOCK(file);
}

bool hasReturned(RKMM_HANDLE thread)
{
    uint32_t state = 0;
    return svThreadGetState(thread, &state) != 0 || (state & SV_STATE_RETURNED);
}

// Signals a thread to stop and waits until its function has returned.
void stopThread(RKMM_HANDLE *thread, uint32_t pollMs)
{
    if (!*thread) return;
    svThreadSignal(*thread, SV_SIGNAL_STOP);
    while (!hasReturned(*thread)) tqOsSleep(pollMs);
    svThreadDestroy(thread);
}

void finish(std::vector<TQ_XFER_ENTRY> &ended)
{
    for (TQ_XFER_ENTRY &e : ended) {
        stopThread(&e.worker, 10);
        TQReleaseFile(&e.file);
    }
    ended.clear();
}

// The work of one transfer; 0 or its failure code.
TQRESULT transfer(RKMM_HANDLE file, RKMM_HANDLE thread, int upload)
{
    TQ_XFER_JOB job;
    memset(&job, 0, sizeof job);
    job.file = file;
    job.worker = thread;
    job.upload = upload;
    TQ_FILE *f = nullptr;
    TQRESULT r = tqFileLock(file, &f);
    if (r) return r;
    RKMM_HANDLE user = tqFileRecordUser(f);
    memcpy(job.path, f->path, sizeof job.path);
    job.size = f->size;
    r = tqStrDup(&job.fileId, f->fileId ? f->fileId : "", 0);
    if (!r) r = tqStrDup(&job.token, f->token ? f->token : "", 0);
    if (!r && upload) r = tqStrDup(&job.name, f->name ? f->name : "", 0);
    if (!r && !upload && f->hash) r = tqStrDup(&job.hash, f->hash, 0);
    if (!r && !upload) r = tqFileTempPath(f->path, f->number, job.tempPath);
    tqFileUnlock(file);

    // The base URL of the file service and the trust of the session.
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    const char *base = nullptr;
    if (!r && tqUserLockToRead(user, &u) == 0) {
        base = tqFieldText(u->stored, TQ_TAG_FILE_BASE_URL);
        const char *leaf = upload ? "files/upload" : "files/download";
        if (base && strlen(base) + strlen(leaf) < sizeof job.url) {
            strcpy(job.url, base);
            strcat(job.url, leaf);
        }
        tqUserUnlock(user);
    }
    if (!r && tqConnGet(user, &u, &c) == 0) {
        memcpy(job.pinnedKey, c->pinnedKey, sizeof job.pinnedKey);
        job.pinnedKey[sizeof job.pinnedKey - 1] = 0;
        tqConnPut(user, c);
    }
    tqTcpCaFile(job.caFile, sizeof job.caFile);
    if (!r) r = tqXferPerform(&job);
    // A download that had to take another name: the file tells where it is.
    if (!r && !upload && tqFileLock(file, &f) == 0) {
        if (strcmp(f->path, job.path)) memcpy(f->path, job.path, sizeof job.path);
        tqFileUnlock(file);
    }
    tqMemFree(&job.fileId);
    if (job.token) tqMemWipe(job.token, strlen(job.token));
    tqMemFree(&job.token);
    tqMemFree(&job.name);
    tqMemFree(&job.hash);
    return r;
}

// A worker runs with its own reference to the file, given to it by the
// monitor. Its transfer ends the file's only while the file is still in
// the running status it set (or was cancelled from it): a file asked for
// again meanwhile belongs to the transfer that follows, and this one ends
// without an event.
uint32_t workerThread(RKMM_HANDLE self, uintptr_t file, uintptr_t, uintptr_t upload)
{
    svThreadSetState(self, SV_STATE_RUNNING);
    t_moduleThread = true;
    uint32_t signals = 0;
    svThreadTakeSignals(self, &signals);
    RKMM_HANDLE h = (RKMM_HANDLE)file;
    if (!(signals & SV_SIGNAL_STOP)) {
        TQRESULT r = transfer(h, self, (int)upload);
        uint16_t running = upload ? TQ_FILE_UPLOADING : TQ_FILE_DOWNLOADING;
        uint16_t failed = upload ? TQ_FILE_UPLOAD_FAILED : TQ_FILE_DOWNLOAD_FAILED;
        bool ok = false;
        uint16_t now = statusOf(h, &ok);
        if (ok && (now == running || now == failed)) {
            uint32_t code = r ? TQ_EVT_FILE_FAILED : upload ? TQ_EVT_FILE_UPLOADED : TQ_EVT_FILE_DOWNLOADED;
            tqFileRaiseEvent(h, code);
            const uint16_t done = upload ? TQ_FILE_UPLOADED : TQ_FILE_DOWNLOADED;
            finalStatus(h, running, r ? failed : done);
        }
    }
    TQReleaseFile(&h);
    svThreadSetState(self, SV_STATE_DONE);
    return 0;
}

// One pass over the queue: starts queued transfers and takes out the
// entries that ended. An entry has one worker at a time: a file queued
// again while its worker runs has that worker asked to stop, and the first
// pass that finds it returned starts a new one.
void monitorPass(void)
{
    std::vector<TQ_XFER_ENTRY> ended;
    if (svSemaphoreWait(&g_queueLock, SV_WAIT_INFINITE)) return;
    for (size_t i = 0; i < g_queue->size();) {
        TQ_XFER_ENTRY &e = (*g_queue)[i];
        bool ok = false;
        uint16_t s = statusOf(e.file, &ok);
        if (!ok || s > TQ_FILE_DOWNLOAD_FAILED) {
            i++;
            continue;
        }
        if ((s == TQ_FILE_OFFERED || s == TQ_FILE_READY) && e.worker && !hasReturned(e.worker)) {
            svThreadSignal(e.worker, SV_SIGNAL_STOP);
            i++;
        } else if (s == TQ_FILE_OFFERED || s == TQ_FILE_READY) {
            if (e.worker) svThreadDestroy(&e.worker);
            bool upload = s == TQ_FILE_OFFERED;
            char name[32];
            snprintf(name, sizeof name, TQ_WORKER_NAME, e.number);
            setStatus(e.file, upload ? TQ_FILE_UPLOADING : TQ_FILE_DOWNLOADING);
            bool held = tqFileAddRef(e.file);
            if (!held || svThreadCreate(&e.worker, 0, name, workerThread, nullptr, TQ_FILE_THREAD_STACK, e.file, 0,
                                        upload ? 1 : 0)) {
                e.worker = 0;
                if (held) {
                    RKMM_HANDLE h = e.file;
                    TQReleaseFile(&h);
                }
                setStatus(e.file, upload ? TQ_FILE_UPLOAD_FAILED : TQ_FILE_DOWNLOAD_FAILED);
            }
            i++;
        } else if (s == TQ_FILE_UPLOADING || s == TQ_FILE_DOWNLOADING) {
            i++;
        } else {
            ended.push_back(e);
            g_queue->erase(g_queue->begin() + (long)i);
        }
    }
    if (!ended.empty()) {
        std::lock_guard<std::mutex> g(g_finishingLock);
        g_finishing++;
    }
    svSemaphoreRelease(&g_queueLock);
    if (ended.empty()) return;
    tqOsPause("finishing transfers", 0);
    finish(ended);
    std::lock_guard<std::mutex> g(g_finishingLock);
    g_finishing--;
    g_finished.notify_all();
}

uint32_t monitorThread(RKMM_HANDLE self, uintptr_t, uintptr_t, uintptr_t)
{
    svThreadSetState(self, SV_STATE_RUNNING);
    t_moduleThread = true;
    for (;;) {
        uint32_t signals = 0;
        svThreadTakeSignals(self, &signals);
        if (signals & SV_SIGNAL_STOP) break;
        tqOsSleep(TQ_MONITOR_POLL_MS);
        monitorPass();
    }
    svThreadSetState(self, SV_STATE_DONE);
    return 0;
}

} // namespace

TQRESULT tqFileModuleStart(void)
{
    if (g_started.load()) return TQ_ERR_ARG;
    TQRESULT r = svSemaphoreCreate(&g_queueLock);
    if (r) return r;
    g_queue = new (std::nothrow) std::vector<TQ_XFER_ENTRY>();
    if (!g_queue) r = SV_ERR_NULL;
    if (!r) r = tqXferStart();
    if (!r) r = svThreadCreate(&g_monitor, 0, TQ_MONITOR_NAME, monitorThread, nullptr, TQ_FILE_THREAD_STACK, 0, 0, 0);
    if (r) {
        g_monitor = 0;
        tqXferStop();
        delete g_queue;
        g_queue = nullptr;
        svSemaphoreDestroy(&g_queueLock);
        return r;
    }
    g_started.store(true);
    return 0;
}

void tqFileModuleStop(void)
{
    if (!g_started.exchange(false)) return;
    stopThread(&g_monitor, TQ_MONITOR_POLL_MS);
    // Every entry leaves the queue under the lock; their workers are stopped
    // (each raising its last event) after it is let go.
    std::vector<TQ_XFER_ENTRY> all;
    if (svSemaphoreWait(&g_queueLock, SV_WAIT_INFINITE) == 0) {
        all.swap(*g_queue);
        svSemaphoreRelease(&g_queueLock);
    }
    finish(all);
    delete g_queue;
    g_queue = nullptr;
    tqXferStop();
    svSemaphoreDestroy(&g_queueLock);
}

void tqFileStopUserTransfers(RKMM_HANDLE user)
{
    if (!user || !g_started.load() || svSemaphoreWait(&g_queueLock, SV_WAIT_INFINITE)) return;
    std::vector<TQ_XFER_ENTRY> ended;
    for (size_t i = 0; i < g_queue->size();) {
        TQ_XFER_ENTRY &e = (*g_queue)[i];
        SV_THREAD *t = nullptr;
        // A worker that releases its own user from a file event is left to end.
        bool self = e.worker && RKMEM_LOCK(e.worker, &t) == 0 && t && t->threadId.load() == tqOsThreadId();
        if (t) RKMM_UNLOCK(e.worker);
        if (!self && tqFileUser(e.file) == user) {
            ended.push_back(e);
            g_queue->erase(g_queue->begin() + (long)i);
        } else {
            i++;
        }
    }
    svSemaphoreRelease(&g_queueLock);
    finish(ended);
    if (t_moduleThread) return;
    std::unique_lock<std::mutex> g(g_finishingLock);
    if (g_finishing) {
        tqOsPause("waiting for finishing transfers", 0);
        g_finished.wait(g, [] { return g_finishing == 0; });
    }
}

TQRESULT tqFileQueueTransfer(RKMM_HANDLE file)
{
    if (!file) return TQ_ERR_ARG;
    bool ok = false;
    uint16_t s = statusOf(file, &ok);
    if (!ok) return TQ_ERR_ARG;
    if (s != TQ_FILE_OFFERED && s != TQ_FILE_READY) return TQ_ERR_FILE_STATUS;
    if (!g_started.load()) return TQ_ERR_NOT_NOW;
    TQRESULT r = svSemaphoreWait(&g_queueLock, SV_WAIT_INFINITE);
    if (r) return r;
    // A file already queued keeps its one entry.
    for (const TQ_XFER_ENTRY &e : *g_queue)
        if (e.file == file) {
            svSemaphoreRelease(&g_queueLock);
            return 0;
        }
    uint32_t uploads = 0, downloads = 0;
    for (const TQ_XFER_ENTRY &e : *g_queue) {
        bool read = false;
        uint16_t es = statusOf(e.file, &read);
        if (!read) continue;
        if (es >= TQ_FILE_NAMED && es <= TQ_FILE_UPLOAD_FAILED) uploads++;
        else if (es >= TQ_FILE_TO_GET && es <= TQ_FILE_DOWNLOAD_FAILED) downloads++;
    }
    if ((s == TQ_FILE_OFFERED ? uploads : downloads) >= TQ_QUEUE_PER_DIRECTION) r = TQ_ERR_QUEUE_FULL;
    else if (!tqFileAddRef(file)) r = TQ_ERR_RELEASED;
    else {
        TQ_FILE *f = nullptr;
        uint32_t number = RKMEM_LOCK(file, &f) == 0 && f ? f->number : 0;
        if (f) RKMM_UNLOCK(file);
        try {
            g_queue->push_back({number, file, 0});
        } catch (...) {
            RKMM_HANDLE h = file;
            TQReleaseFile(&h);
            r = SV_ERR_NULL;
        }
    }
    svSemaphoreRelease(&g_queueLock);
    return r;
}

TQRESULT tqFileRaiseEvent(RKMM_HANDLE file, uint32_t code)
{
    RKMM_HANDLE user = tqFileUser(file);
    RKMM_HANDLE ev = 0;
    TQ_EVENT *e = nullptr;
    TQRESULT r = tqEventCreate(code, 1, &ev, &e);
    if (r) return r;
    r = tqEventSetObject(e, TQ_EVOBJ_FILE, file);
    RKMM_UNLOCK(ev);
    if (r) {
        TQReleaseEvent(&ev);
        return r;
    }
    // A non-zero answer to the progress event cancels the running transfer
    // at once; the answer to a transfer's end changes nothing.
    if (tqEventRaise(user, &ev) == 0 || code != TQ_EVT_FILE_INCREMENT) return 0;
    TQ_FILE *f = nullptr;
    if (RKMEM_LOCK(file, &f) == 0 && f) {
        uint16_t running = TQ_FILE_UPLOADING;
        if (!f->status.compare_exchange_strong(running, TQ_FILE_UPLOAD_FAILED)) {
            running = TQ_FILE_DOWNLOADING;
            f->status.compare_exchange_strong(running, TQ_FILE_DOWNLOAD_FAILED);
        }
        RKMM_UNLOCK(file);
    }
    return TQ_ERR_CANCELLED;
}
