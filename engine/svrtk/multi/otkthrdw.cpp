// Semaphore locks: a counting semaphore used as a non-recursive mutex.
#include "svthread.h"

#include "../../platform/tqos.h"

TQRESULT svSemaphoreCreate(SV_SEMAPHORE *lock)
{
    if (!lock) return SV_ERR_NULL;
    // The count starts at 1: the first wait passes, and a second one blocks until a release, even
    // in the same thread.
    lock->handle = tqOsSemCreate(1, 10000);
    return lock->handle ? 0 : SV_ERR_SEM_CREATE;
}

TQRESULT svSemaphoreDestroy(SV_SEMAPHORE *lock)
{
    if (!lock) return SV_ERR_NULL;
    tqOsSemClose(lock->handle);
    // A later wait or release then finds null and answers an error.
    lock->handle = nullptr;
    return 0;
}

TQRESULT svSemaphoreWait(SV_SEMAPHORE *lock, uint32_t milliseconds)
{
    if (!lock) return SV_ERR_NULL;
    if (!lock->handle) return SV_ERR_SEM_WAIT;
    // A time-out and a failed wait give the same code.
    return tqOsSemWait(lock->handle, milliseconds) == 0 ? 0 : SV_ERR_SEM_WAIT;
}

TQRESULT svSemaphoreRelease(SV_SEMAPHORE *lock)
{
    if (!lock) return SV_ERR_NULL;
    if (!lock->handle) return SV_ERR_SEM_CREATE;
    return tqOsSemRelease(lock->handle) == 0 ? 0 : SV_ERR_SEM_CREATE;
}
