// The counting semaphore of tqos.h, written once over a system's lock and
// condition variable. Both systems keep it inside the process: taking or
// releasing a semaphore nobody waits for costs two atomic operations and
// never a call into the kernel (under Wine, no round trip to its server).
//
// `Sync` provides the system's part:
//   bool init();                  // false when the system refuses
//   void destroy();
//   void lock(); void unlock();
//   int wait(uint32_t ms);        // under the lock; TQOS_WAIT_INFINITE or a
//                                 // relative time; 0 woken (maybe for nothing),
//                                 // 1 timed out, 2 failed
//   void wakeOne();               // under the lock
#ifndef TQOSSEM_H
#define TQOSSEM_H

#include <new>

#include "tqos.h"

template <class Sync> struct TqOsSemaphore {
    Sync sync;
    uint32_t count;
    uint32_t maximum;
    uint32_t waiters; // threads inside Sync::wait, so a release wakes only when someone sleeps
};

// The rules of the system's kernel semaphore: a maximum from 1 to
// 0x7FFFFFFF and an initial count that does not pass it.
template <class Sync> TQOS_SEM tqOsSemMake(uint32_t initial, uint32_t maximum)
{
    if (maximum == 0 || maximum > 0x7FFFFFFFu || initial > maximum) return nullptr;
    void *block = tqOsHeapAlloc(sizeof(TqOsSemaphore<Sync>));
    if (!block) return nullptr;
    TqOsSemaphore<Sync> *s = new (block) TqOsSemaphore<Sync>();
    if (!s->sync.init()) {
        s->~TqOsSemaphore<Sync>();
        tqOsHeapFree(block);
        return nullptr;
    }
    s->count = initial;
    s->maximum = maximum;
    s->waiters = 0;
    return s;
}

template <class Sync> void tqOsSemFree(TQOS_SEM sem)
{
    TqOsSemaphore<Sync> *s = static_cast<TqOsSemaphore<Sync> *>(sem);
    if (!s) return;
    s->sync.destroy();
    s->~TqOsSemaphore<Sync>();
    tqOsHeapFree(s);
}

// 0 taken, 1 timed out, 2 failed. The time limit runs on the monotonic
// clock, so a wake that comes to nothing does not restart it.
template <class Sync> int tqOsSemTake(TQOS_SEM sem, uint32_t milliseconds)
{
    TqOsSemaphore<Sync> *s = static_cast<TqOsSemaphore<Sync> *>(sem);
    if (!s) return 2;
    bool timed = milliseconds != TQOS_WAIT_INFINITE;
    uint64_t deadline = timed ? tqOsTicks() + milliseconds : 0;
    s->sync.lock();
    int result = 0;
    while (s->count == 0) {
        uint32_t left = TQOS_WAIT_INFINITE;
        if (timed) {
            uint64_t now = tqOsTicks();
            if (now >= deadline) {
                result = 1;
                break;
            }
            left = (uint32_t)(deadline - now);
        }
        s->waiters++;
        int r = s->sync.wait(left);
        s->waiters--;
        if (r == 2) {
            result = 2;
            break;
        }
    }
    if (result == 0) s->count--;
    s->sync.unlock();
    return result;
}

// 0 released, 1 the count is at its maximum (nothing changes).
template <class Sync> int tqOsSemGive(TQOS_SEM sem)
{
    TqOsSemaphore<Sync> *s = static_cast<TqOsSemaphore<Sync> *>(sem);
    if (!s) return 1;
    s->sync.lock();
    int result = 1;
    if (s->count < s->maximum) {
        s->count++;
        if (s->waiters) s->sync.wakeOne();
        result = 0;
    }
    s->sync.unlock();
    return result;
}

#endif
