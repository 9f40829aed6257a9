// Server toolkit: semaphore locks and named thread objects.
#ifndef SVTHREAD_H
#define SVTHREAD_H

#include <atomic>

#include "tqenv2.h"

#define SV_ERR_NULL 0x8101
#define SV_ERR_SEM_CREATE 0x8601
#define SV_ERR_SEM_WAIT 0x8605
#define SV_ERR_THREAD 0x8700
#define SV_ERR_THREAD_TAG 0x8701

// A counting semaphore (initial 1, maximum 10000) used as a non-recursive
// mutex; a released lock's handle is null.
typedef struct SV_SEMAPHORE {
    void *handle;
} SV_SEMAPHORE;

#define SV_WAIT_INFINITE 0xFFFFFFFFu

TQRESULT svSemaphoreCreate(SV_SEMAPHORE *lock);
TQRESULT svSemaphoreDestroy(SV_SEMAPHORE *lock);
TQRESULT svSemaphoreWait(SV_SEMAPHORE *lock, uint32_t milliseconds);
TQRESULT svSemaphoreRelease(SV_SEMAPHORE *lock);

// Thread object flags.
#define SV_THREAD_STATE_ACCUMULATE 0x4
#define SV_THREAD_SELF_FREE 0x8
#define SV_THREAD_NO_LOCK 0x10

// Signal and state bits the engine uses.
#define SV_SIGNAL_STOP 4
#define SV_STATE_RUNNING 1
#define SV_STATE_DONE 4
#define SV_STATE_RETURNED 8
#define SV_STATE_INITIAL 16

#define SV_THREAD_TAG 0x6E746362u
#define SV_THREAD_DEFAULT_STACK 8192u

typedef uint32_t (*SV_THREAD_FN)(RKMM_HANDLE self, uintptr_t a1, uintptr_t a2, uintptr_t a3);
typedef void (*SV_THREAD_START_FN)(RKMM_HANDLE self);

// The thread object, kept in a zero-filled memory block.
typedef struct SV_THREAD {
    uint32_t tag;
    char name[32];
    RKMM_HANDLE self;
    SV_SEMAPHORE lock;
    uint32_t signals; // under lock
    std::atomic<uint32_t> state;
    uint32_t flags;
    SV_THREAD_START_FN start;
    SV_THREAD_FN fn;
    uint32_t stackSize;
    uintptr_t arg1, arg2, arg3;
    std::atomic<uint32_t> threadId;
    std::atomic<void *> threadHandle;
} SV_THREAD;

TQRESULT svThreadCreate(RKMM_HANDLE *outHandle, uint32_t flags, const char *name, SV_THREAD_FN fn,
                        SV_THREAD_START_FN start, uint32_t stackSize, uintptr_t a1, uintptr_t a2, uintptr_t a3);
TQRESULT svThreadSignal(RKMM_HANDLE thread, uint32_t bits);
TQRESULT svThreadTakeSignals(RKMM_HANDLE thread, uint32_t *out);
TQRESULT svThreadGetState(RKMM_HANDLE thread, uint32_t *out);
TQRESULT svThreadSetState(RKMM_HANDLE thread, uint32_t value);
TQRESULT svThreadDestroy(RKMM_HANDLE *thread);
// Waits until the thread has ended (its function returned and the state
// bit 8 set), without polling; the object stays for svThreadDestroy. Not
// for a thread that frees itself, nor from the thread itself.
TQRESULT svThreadJoin(RKMM_HANDLE thread);
// Called by the thread itself: its object frees itself when the thread
// function returns, and nobody destroys it. The caller gives up the handle.
TQRESULT svThreadFreeOnReturn(RKMM_HANDLE thread);

#endif
