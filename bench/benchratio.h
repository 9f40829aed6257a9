// Timing helpers of the benchmarks: a benchmark's time set against a plain
// memcpy of the same bytes in the same run (counter "x_memcpy").
#ifndef BENCHRATIO_H
#define BENCHRATIO_H

#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <vector>

// Nanoseconds per memcpy of `size` bytes, best of a few runs.
inline double memcpyNs(size_t size)
{
    std::vector<char> src(size, 'x'), dst(size);
    double best = 1e300;
    for (int run = 0; run < 5; run++) {
        auto t0 = std::chrono::steady_clock::now();
        const int reps = 20;
        for (int i = 0; i < reps; i++) {
            memcpy(dst.data(), src.data(), size);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / reps;
        if (ns < best) best = ns;
    }
    return best;
}

// Times the body only (setup and cleanup run outside the clock) and sets
// bytes per second and the memcpy ratio.
template <typename Setup, typename Body, typename Cleanup>
void measure(benchmark::State &state, size_t bytes, Setup setup, Body body, Cleanup cleanup)
{
    double ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        body();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        cleanup();
        state.ResumeTiming();
    }
    ns /= (double)state.iterations();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
    state.counters["bytes"] = (double)bytes;
    state.counters["x_memcpy"] = ns / memcpyNs(bytes);
}

#endif
