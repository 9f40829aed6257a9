// Locking records with a kind marker and a mutex of their own.
#include "tqmarked.h"

#include <string.h>

#include "toolkit/rkmemory.h"
#include "tqapi.h"

// Both functions reach the mutex by adding a byte offset to the record's address, and a successful
// lock leaves handle and mutex held until tqMarkedUnlock.
static SV_SEMAPHORE *mutexOf(void *record, size_t offset)
{
    return reinterpret_cast<SV_SEMAPHORE *>(static_cast<char *>(record) + offset);
}

TQRESULT tqMarkedLock(RKMM_HANDLE handle, uint16_t kind, size_t mutexOffset, TQRESULT wrongKind, void **record)
{
    *record = nullptr;
    if (!handle) return TQ_ERR_ARG;
    void *p = nullptr;
    TQRESULT r = RKMEM_LOCK(handle, &p);
    if (r) return r;
    uint16_t marker = 0;
    if (p) memcpy(&marker, p, sizeof marker);
    // The marker comes before the mutex: in another kind of record the offset could point at
    // anything.
    if (!p || marker != kind || !mutexOf(p, mutexOffset)->handle) {
        RKMM_UNLOCK(handle);
        return wrongKind;
    }
    r = svSemaphoreWait(mutexOf(p, mutexOffset), SV_WAIT_INFINITE);
    if (r) {
        RKMM_UNLOCK(handle);
        return r;
    }
    *record = p;
    return 0;
}

void tqMarkedUnlock(RKMM_HANDLE handle, void *record, size_t mutexOffset)
{
    // The mutex lies inside the record, so it goes before the handle lock.
    svSemaphoreRelease(mutexOf(record, mutexOffset));
    RKMM_UNLOCK(handle);
}
