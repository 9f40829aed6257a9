// Named thread objects that their creator can signal and watch.
#include <string.h>

#include "../../platform/tqos.h"
#include "../../toolkit/rkmemory.h"
#include "svthread.h"

namespace {
// Locks the handle and checks the tag; on success the caller unlocks.
TQRESULT lockThread(RKMM_HANDLE h, SV_THREAD **out)
{
    // A zero handle and a failed lock both answer SV_ERR_NULL, and in neither case is there a lock
    // to give back.
    if (!h) return SV_ERR_NULL;
    SV_THREAD *t = nullptr;
    if (RKMEM_LOCK(h, &t) != 0 || !t) return SV_ERR_NULL;
    // Rejects a block that locks but holds some other kind of object. The lock is dropped here, so
    // a failed call leaves nothing for its caller to undo.
    if (t->tag != SV_THREAD_TAG) {
        RKMM_UNLOCK(h);
        return SV_ERR_THREAD_TAG;
    }
    *out = t;
    return 0;
}

// The caller must hold the block's lock, which ends here. The semaphore and OS handle are closed
// while their fields can still be read; then the block is wiped, unlocked and freed.
void freeObject(RKMM_HANDLE h, SV_THREAD *t)
{
    if (!(t->flags & SV_THREAD_NO_LOCK)) svSemaphoreDestroy(&t->lock);
    tqOsThreadClose(t->threadHandle.load());
    memset(static_cast<void *>(t), 0, sizeof *t);
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
}

void startRoutine(void *arg)
{
    RKMM_HANDLE h = reinterpret_cast<RKMM_HANDLE>(arg);
    SV_THREAD *t = nullptr;
    if (lockThread(h, &t) != 0) return;
    t->threadId = tqOsThreadId();
    if (t->start) t->start(h);
    // The block stays locked for the whole run of start and fn.
    t->fn(h, t->arg1, t->arg2, t->arg3);
    // The flags are read after fn returns, so a svThreadFreeOnReturn made inside fn still counts.
    if (t->tag == SV_THREAD_TAG && (t->flags & SV_THREAD_SELF_FREE)) {
        while (!t->threadHandle.load()) tqOsSleep(1);
        freeObject(h, t);
        return;
    }
    // From the initial 16, accumulating gives 16 | 8 = 24; otherwise 8 replaces whatever state was
    // there.
    if (t->flags & SV_THREAD_STATE_ACCUMULATE) t->state |= SV_STATE_RETURNED;
    else t->state = SV_STATE_RETURNED;
    RKMM_UNLOCK(h);
}
} // namespace

// The new thread can run before *outHandle is filled in, so it gets its own handle as an argument.
// On failure *outHandle is 0.
TQRESULT svThreadCreate(RKMM_HANDLE *outHandle, uint32_t flags, const char *name, SV_THREAD_FN fn,
                        SV_THREAD_START_FN start, uint32_t stackSize, uintptr_t a1, uintptr_t a2, uintptr_t a3)
{
    if (!outHandle) return SV_ERR_NULL;
    *outHandle = 0;
    RKMM_HANDLE h = 0;
    SV_THREAD *t = nullptr;
    if (RKMEM_ALLOC_LOCKED(sizeof(SV_THREAD), &h, &t) != 0) return SV_ERR_NULL;
    t->state = SV_STATE_INITIAL;
    t->tag = SV_THREAD_TAG;
    if (name) {
        // A name over 31 characters is cut, and the last byte ends it.
        strncpy(t->name, name, sizeof t->name - 1);
        t->name[sizeof t->name - 1] = 0;
    }
    t->self = h;
    // The first svThreadTakeSignals therefore reports bit 1 even when nobody has signalled.
    t->signals = 1;
    t->flags = flags;
    t->start = start;
    t->fn = fn;
    t->stackSize = stackSize ? stackSize : SV_THREAD_DEFAULT_STACK;
    t->arg1 = a1;
    t->arg2 = a2;
    t->arg3 = a3;
    if (!(flags & SV_THREAD_NO_LOCK)) {
        TQRESULT r = svSemaphoreCreate(&t->lock);
        if (r != 0) {
            // Marks the object as having no semaphore, so that freeObject does not destroy the one
            // that failed.
            t->flags |= SV_THREAD_NO_LOCK;
            freeObject(h, t);
            return r;
        }
    }
    if (!fn) {
        freeObject(h, t);
        return SV_ERR_THREAD;
    }
    void *th = tqOsThreadStart(startRoutine, reinterpret_cast<void *>(h), t->stackSize);
    if (!th) {
        freeObject(h, t);
        return SV_ERR_THREAD;
    }
    // Last touch of the object: a self-freeing thread waits for this store.
    t->threadHandle.store(th);
    RKMM_UNLOCK(h);
    *outHandle = h;
    return 0;
}

namespace {
// Runs change(signals) on the thread's signal bits under its lock (none for
// a thread made with SV_THREAD_NO_LOCK).
template <class Change> TQRESULT changeSignals(RKMM_HANDLE thread, Change change)
{
    SV_THREAD *t;
    TQRESULT r = lockThread(thread, &t);
    if (r) return r;
    bool locked = !(t->flags & SV_THREAD_NO_LOCK);
    if (locked) svSemaphoreWait(&t->lock, SV_WAIT_INFINITE);
    change(t->signals);
    if (locked) svSemaphoreRelease(&t->lock);
    RKMM_UNLOCK(thread);
    return 0;
}
} // namespace

TQRESULT svThreadSignal(RKMM_HANDLE thread, uint32_t bits)
{
    return changeSignals(thread, [bits](uint32_t &signals) { signals |= bits; });
}

// Reading and clearing happen in one hold of the lock, so a signal set in between is not lost.
// After a stop signal on a new thread the first call gives 1 | 4 = 5, the next 0.
TQRESULT svThreadTakeSignals(RKMM_HANDLE thread, uint32_t *out)
{
    if (!out) return SV_ERR_NULL;
    return changeSignals(thread, [out](uint32_t &signals) {
        *out = signals;
        signals = 0;
    });
}

TQRESULT svThreadGetState(RKMM_HANDLE thread, uint32_t *out)
{
    if (!out) return SV_ERR_NULL;
    SV_THREAD *t;
    TQRESULT r = lockThread(thread, &t);
    if (r) return r;
    *out = t->state.load();
    RKMM_UNLOCK(thread);
    return 0;
}

TQRESULT svThreadSetState(RKMM_HANDLE thread, uint32_t value)
{
    SV_THREAD *t;
    TQRESULT r = lockThread(thread, &t);
    if (r) return r;
    if (t->flags & SV_THREAD_STATE_ACCUMULATE) t->state |= value;
    else t->state = value;
    RKMM_UNLOCK(thread);
    return 0;
}

// The caller's handle is cleared even when the call fails. This does not wait for the thread, so
// join it first.
TQRESULT svThreadDestroy(RKMM_HANDLE *thread)
{
    if (!thread) return SV_ERR_NULL;
    RKMM_HANDLE h = *thread;
    *thread = 0;
    SV_THREAD *t;
    TQRESULT r = lockThread(h, &t);
    if (r) return r;
    freeObject(h, t);
    return 0;
}

TQRESULT svThreadJoin(RKMM_HANDLE thread)
{
    SV_THREAD *t;
    TQRESULT r = lockThread(thread, &t);
    if (r) return r;
    // The handle is stored by the creator before it hands the object out.
    void *handle = t->threadHandle.load();
    // Unlocked before the wait, so that the join holds no lock while the thread runs.
    RKMM_UNLOCK(thread);
    tqOsThreadJoin(handle);
    return 0;
}

TQRESULT svThreadFreeOnReturn(RKMM_HANDLE thread)
{
    SV_THREAD *t;
    TQRESULT r = lockThread(thread, &t);
    if (r) return r;
    // Only sets the flag; startRoutine acts on it once fn has returned.
    t->flags |= SV_THREAD_SELF_FREE;
    RKMM_UNLOCK(thread);
    return 0;
}
