// The history object: the user's history folder and the files opened
// through it.
#include <stddef.h>
#include <string.h>

#include <new>

#include "toolkit/rkio.h"
#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqhist.h"
#include "tqclient/cmsgpres/core/tqmarked.h"

namespace {

// The folder and subfolder (API texts) joined.
TQRESULT joinFolder(const void *folder, const void *subfolder, char **out)
{
    *out = nullptr;
    // Both pointers start null because the frees below run on every path, including the one where
    // the first conversion fails and b is never set.
    char *a = nullptr, *b = nullptr;
    TQRESULT r = tqApiTextDup(folder, &a);
    if (!r) r = tqApiTextDup(subfolder, &b);
    if (!r) r = tqHistJoin(a, b, out);
    tqMemFree(&a);
    tqMemFree(&b);
    return r;
}

// On success the handle's lock and the mutex are both held until unlockHistory. A history file's
// handle is refused with TQ_ERR_ARG, since its kind is 4 and not 3.
TQRESULT lockHistory(RKMM_HANDLE history, TQ_HISTORY **h)
{
    void *p = nullptr;
    TQRESULT r = tqMarkedLock(history, TQ_HISTORY_KIND, offsetof(TQ_HISTORY, mutex), TQ_ERR_ARG, &p);
    *h = static_cast<TQ_HISTORY *>(p);
    return r;
}

void unlockHistory(RKMM_HANDLE history, TQ_HISTORY *h) { tqMarkedUnlock(history, h, offsetof(TQ_HISTORY, mutex)); }

} // namespace

extern "C" int TQAPI TQInitializeHistory(RKMM_HANDLE user, const void *folder, const void *subfolder,
                                         RKMM_HANDLE *history)
{
    if (history) *history = 0;
    if (!user || !folder || !subfolder || !history) return TQ_ERR_ARG;
    char *joined = nullptr;
    TQRESULT r = joinFolder(folder, subfolder, &joined);
    if (r) return r;
    RKMM_HANDLE handle = 0;
    TQ_HISTORY *h = nullptr;
    r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_HISTORY), &handle, &h);
    if (!r) {
        r = svSemaphoreCreate(&h->mutex);
        if (!r) {
            h->kind = TQ_HISTORY_KIND;
            h->user = user;
            h->folder = joined;
            // The record owns the text now; the null keeps the free at the end from taking it
            // back. If the mutex could not be made, joined is still set and is freed there.
            joined = nullptr;
        }
        RKMM_UNLOCK(handle);
        if (r) RKMEM_FREE(&handle);
    }
    tqMemFree(&joined);
    *history = handle;
    return r;
}

extern "C" int TQAPI TQDeinitializeHistory(RKMM_HANDLE *history)
{
    if (!history) return TQ_ERR_ARG;
    TQ_HISTORY *h = nullptr;
    TQRESULT r = lockHistory(*history, &h);
    if (r) return r;
    // The files live on: the list holds no references.
    tqFieldListFree(&h->files);
    tqMemFree(&h->folder);
    // The kind goes while the mutex is still held. The block is freed last because the mutex lives
    // inside it.
    h->kind = 0;
    svSemaphoreRelease(&h->mutex);
    svSemaphoreDestroy(&h->mutex);
    RKMM_UNLOCK(*history);
    return RKMEM_FREE(history);
}

extern "C" int TQAPI TQHistorySetPath(RKMM_HANDLE history, const void *folder, const void *subfolder)
{
    if (!history || !folder || !subfolder) return TQ_ERR_ARG;
    char *joined = nullptr;
    // Joined before the lock is taken, so a failure leaves the old folder in place. File records
    // made earlier keep the full name they were given.
    TQRESULT r = joinFolder(folder, subfolder, &joined);
    if (r) return r;
    TQ_HISTORY *h = nullptr;
    r = lockHistory(history, &h);
    if (!r) {
        tqMemFree(&h->folder);
        h->folder = joined;
        joined = nullptr;
        unlockHistory(history, h);
    }
    tqMemFree(&joined);
    return r;
}

extern "C" int TQAPI TQHistoryGetPath(RKMM_HANDLE history, void *buffer, uint16_t size)
{
    TQ_HISTORY *h = nullptr;
    TQRESULT r = lockHistory(history, &h);
    if (r) return r;
    // Copied under the mutex, because TQHistorySetPath frees the old folder text.
    r = tqApiTextGet(h->folder, buffer, size);
    unlockHistory(history, h);
    return r;
}

extern "C" int TQAPI TQHistorySentBroadcastExists(RKMM_HANDLE history, uint32_t *exists)
{
    if (!exists) return TQ_ERR_ARG;
    *exists = 0;
    TQ_HISTORY *h = nullptr;
    TQRESULT r = lockHistory(history, &h);
    if (r) return r;
    char *path = nullptr;
    // Only the folder needs the mutex; the joined path is private to this call, so the disk is
    // asked after the unlock.
    r = tqHistJoin(h->folder, "Broadcasts_Sent.hst", &path);
    unlockHistory(history, h);
    if (r) return r;
    // Asked through the wide functions: the folder may hold any character.
    size_t n = strlen(path);
    char *marked = static_cast<char *>(tqMemAlloc(RKIO_WIDE_MARKER_LEN + n + 1));
    if (marked) {
        memcpy(marked, RKIO_WIDE_MARKER, RKIO_WIDE_MARKER_LEN);
        memcpy(marked + RKIO_WIDE_MARKER_LEN, path, n + 1);
        // A missing file shows twice: exists stays 0 and the result is RKIO_ERR_NOT_FOUND. Any
        // nonzero answer from RkioExists counts as missing.
        r = RkioExists(marked) == 0 ? 0 : RKIO_ERR_NOT_FOUND;
        if (!r) *exists = 1;
    } else {
        r = TQ_ERR_NOMEM;
    }
    tqMemFree(&marked);
    tqMemFree(&path);
    return r;
}

// Creates a history file record for name N and identifier I (Conv_, Chat_
// or Broadcasts_ files) and lists it in the history object.
extern "C" int TQAPI TQHistoryCreateFile(RKMM_HANDLE history, const void *name, const void *identifier,
                                         uint16_t type, RKMM_HANDLE *file)
{
    if (file) *file = 0;
    if (!history || !name || !identifier || !file || !type) return TQ_ERR_ARG;
    TQ_HISTORY *h = nullptr;
    TQRESULT r = lockHistory(history, &h);
    if (r) return r;
    char *path = nullptr;
    r = tqHistMakeFileName(h->folder, name, identifier, type, &path);
    RKMM_HANDLE handle = 0;
    TQ_HISTORY_FILE *f = nullptr;
    if (!r) r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_HISTORY_FILE), &handle, &f);
    if (!r) {
        // The block is raw memory, so the atomic is constructed in place. Its 1 is the caller's
        // reference; listing the file below adds none.
        new (&f->references) std::atomic<uint16_t>(1);
        f->kind = TQ_HISTORY_FILE_KIND;
        f->type = type;
        f->user = h->user;
        f->fileName = path;
        path = nullptr;
        r = svSemaphoreCreate(&f->mutex);
        if (!r) r = tqFieldAdd(&h->files, TQ_TAG_HISTORY_FILE, 0, 0, 0, handle, RKF_TYPE_OBJECT);
        RKMM_UNLOCK(handle);
        // The release locks the handle itself, so it comes after the unlock. With the count at 1
        // it destroys the record and clears the handle, and the caller gets 0.
        if (r) tqHistFileRelease(&handle);
    }
    unlockHistory(history, h);
    tqMemFree(&path);
    *file = handle;
    return r;
}

extern "C" int TQAPI TQHistoryOpenFileUser(RKMM_HANDLE history, const void *name, const void *identifier,
                                           uint16_t type, RKMM_HANDLE *file)
{
    // Opening makes a new record on each call, even for a name and identifier already listed; no
    // earlier record is looked up.
    return TQHistoryCreateFile(history, name, identifier, type, file);
}
