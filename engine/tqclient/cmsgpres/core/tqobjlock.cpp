// The recursive object lock on a semaphore used as a mutex.
#include "tqobjlock.h"

#include "platform/tqos.h"
#include "toolkit/rkmemory.h"
#include "tqapi.h"

// Nesting is built on a plain semaphore: the stored thread id lets its holder skip the wait, and
// the semaphore is released when the count returns to zero. The per-thread total counts locks, so
// two takes of one lock add one. The object functions wrap this in a handle lock.
static thread_local uint32_t tqLocksHeld = 0;

uint32_t svLockHeldCount(void) { return tqLocksHeld; }

TQRESULT svLockCreate(SV_LOCK *lock)
{
    if (!lock) return TQ_ERR_ARG;
    lock->owner.store(0);
    lock->count = 0;
    return svSemaphoreCreate(&lock->lock);
}

void svLockDestroy(SV_LOCK *lock)
{
    if (!lock || !lock->lock.handle) return;
    if (lock->count && lock->owner.load() == tqOsThreadId()) tqLocksHeld--;
    svSemaphoreDestroy(&lock->lock);
    lock->owner.store(0);
    lock->count = 0;
}

TQRESULT svLockTake(SV_LOCK *lock)
{
    if (!lock) return TQ_ERR_ARG;
    if (!lock->lock.handle) return TQ_ERR_RELEASED;
    uint32_t self = tqOsThreadId();
    // Only the calling thread stores its own id, so this test is reliable without the semaphore.
    if (lock->owner.load() != self) {
        TQRESULT r = svSemaphoreWait(&lock->lock, SV_WAIT_INFINITE);
        if (r) return r;
        lock->owner.store(self);
    }
    if (lock->count++ == 0) tqLocksHeld++;
    return 0;
}

void svLockRelease(SV_LOCK *lock)
{
    if (!lock || !lock->lock.handle) return;
    if (lock->owner.load() != tqOsThreadId() || lock->count == 0) return;
    if (--lock->count == 0) {
        tqLocksHeld--;
        // Cleared before the release: done afterwards, it could erase the next holder's id, and
        // that thread's nested take would wait for itself.
        lock->owner.store(0);
        svSemaphoreRelease(&lock->lock);
    }
}

static SV_LOCK *lockIn(void *record, size_t offset)
{
    return reinterpret_cast<SV_LOCK *>(static_cast<unsigned char *>(record) + offset);
}

TQRESULT tqObjectLock(RKMM_HANDLE object, size_t lockOffset, void **record)
{
    if (!object || !record) return TQ_ERR_ARG;
    void *p = nullptr;
    if (RKMEM_LOCK(object, &p) != 0 || !p) return TQ_ERR_ARG;
    TQRESULT r = svLockTake(lockIn(p, lockOffset));
    if (r) {
        RKMM_UNLOCK(object);
        return r;
    }
    *record = p;
    return 0;
}

void tqObjectUnlock(RKMM_HANDLE object, size_t lockOffset)
{
    if (!object) return;
    void *p = nullptr;
    if (RKMEM_LOCK(object, &p) != 0 || !p) return;
    svLockRelease(lockIn(p, lockOffset));
    RKMM_UNLOCK(object);
    // One unlock matches the lock taken above, the other the one tqObjectLock left.
    RKMM_UNLOCK(object);
}
