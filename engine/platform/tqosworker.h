// A background worker of the engine: its thread, and the lock and condition
// that guard the state its owner shares with it. Started once, until it is
// ended; ending it wakes it and waits for it.
#ifndef TQOSWORKER_H
#define TQOSWORKER_H

#include <condition_variable>
#include <mutex>

#include "tqos.h"

struct TQ_WORKER {
    std::mutex lock;
    std::condition_variable changed;
    TQOS_THREAD thread = nullptr;
    bool stop = false; // set by the end; the thread leaves its loop on it

    // Under the lock: starts fn unless the thread runs; false when it could
    // not start.
    bool startLocked(TQOS_THREAD_FN fn, uint32_t stackSize)
    {
        if (thread) return true;
        stop = false;
        thread = tqOsThreadStart(fn, nullptr, stackSize);
        return thread != nullptr;
    }
    // Sets stop (and whatever `alsoLocked` sets with it, under the lock),
    // wakes the thread and waits for it to end. False when none ran.
    template <typename F> bool end(F alsoLocked)
    {
        TQOS_THREAD t = nullptr;
        {
            std::lock_guard<std::mutex> g(lock);
            t = thread;
            stop = true;
            alsoLocked();
            changed.notify_all();
        }
        if (!t) return false;
        tqOsThreadJoin(t);
        tqOsThreadClose(t);
        std::lock_guard<std::mutex> g(lock);
        thread = nullptr;
        return true;
    }
};

#endif
