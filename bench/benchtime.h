// Timing of the engine's calls: the process's CPU time, and the engine's
// sleeps on the measured thread (or on every thread) through the OS layer's
// sleep hook: the pauses the protocol itself asks for, by their names (a
// socket's close, a connect attempt, a retry), apart from every other sleep,
// which is a stall of the engine's own making.
#ifndef BENCHTIME_H
#define BENCHTIME_H

#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/tqos.h"

// Seconds of CPU time the process has used.
inline double benchCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

class BenchPauses {
public:
    // Watches the calling thread from now on, with nothing counted yet; with
    // `everyThread` the protocol's pauses on the engine's other threads too
    // (what the measured call waits for, such as a listener that closes the
    // socket). Other sleeps count on the calling thread only: other threads
    // sleep for their own work meanwhile (the file transfers' monitor).
    static void watch(bool everyThread = false)
    {
        reset();
        thread().store(tqOsThreadId());
        every().store(everyThread);
        tqOsSetSleepHook(seen);
    }
    static void stop()
    {
        tqOsSetSleepHook(nullptr);
        thread().store(0);
        every().store(false);
    }
    static void reset()
    {
        std::lock_guard<std::mutex> g(lock());
        named().clear();
        other() = 0;
    }
    // Milliseconds slept in the protocol's pauses, all of them or one by name.
    static double pausedMs(const char *name = nullptr)
    {
        std::lock_guard<std::mutex> g(lock());
        double ms = 0;
        for (auto &n : named())
            if (!name || n.first == name) ms += n.second;
        return ms;
    }
    // Milliseconds slept outside them.
    static double otherMs()
    {
        std::lock_guard<std::mutex> g(lock());
        return other();
    }
    // Adds what the last reset has seen to running totals by name.
    static void addTo(std::map<std::string, double> &pauses, double &stalls)
    {
        std::lock_guard<std::mutex> g(lock());
        for (auto &n : named()) pauses[n.first] += n.second;
        stalls += other();
    }
    // Sets counters "pause_<name>_ms" (each pause by its name) and
    // "stall_ms" (other sleeps), per iteration.
    static void report(benchmark::State &state, const std::map<std::string, double> &pauses, double stalls,
                       double iterations)
    {
        for (auto &p : pauses) {
            std::string name = "pause_" + p.first + "_ms";
            for (char &ch : name)
                if (ch == ' ') ch = '_';
            state.counters[name] = p.second / iterations;
        }
        state.counters["stall_ms"] = stalls / iterations;
    }

private:
    static std::atomic<uint32_t> &thread()
    {
        static std::atomic<uint32_t> t{0};
        return t;
    }
    static std::atomic<bool> &every()
    {
        static std::atomic<bool> e{false};
        return e;
    }
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static std::map<std::string, double> &named()
    {
        static std::map<std::string, double> m;
        return m;
    }
    static double &other()
    {
        static double d = 0;
        return d;
    }
    static void seen(const char *pause, uint32_t, uint64_t microseconds)
    {
        bool watched = thread().load() == tqOsThreadId();
        if (!watched && !(pause && every().load())) return;
        std::lock_guard<std::mutex> g(lock());
        if (pause) named()[pause] += (double)microseconds * 1e-3;
        else other() += (double)microseconds * 1e-3;
    }
};

#endif
