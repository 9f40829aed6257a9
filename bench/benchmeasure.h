// Timing helper of the benchmarks: the body's own time (setup and cleanup
// run outside the clock) per byte and per item, counters "ns_per_byte" and
// "ns_per_item". Growth is linear in the size when they stay flat from one
// size to the next.
#ifndef BENCHMEASURE_H
#define BENCHMEASURE_H

#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Times the body for `bytes` bytes of `items` items each iteration and sets
// the rates and the time per byte and per item.
template <typename Setup, typename Body, typename Cleanup>
void measure(benchmark::State &state, size_t bytes, size_t items, Setup setup, Body body, Cleanup cleanup)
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
    ns /= (double)(state.iterations() ? state.iterations() : 1);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)items);
    state.counters["bytes"] = (double)bytes;
    state.counters["items"] = (double)items;
    state.counters["ns_per_byte"] = bytes ? ns / (double)bytes : 0;
    state.counters["ns_per_item"] = items ? ns / (double)items : 0;
}

// A plain memcpy of the same bytes, for scale: its median time of five
// (the buffers made outside the clock) as "memcpy_ns_per_byte", and the
// body's time over it as "x_memcpy". Call after measure().
inline void reportMemcpy(benchmark::State &state, size_t bytes)
{
    if (!bytes) return;
    std::vector<char> from(bytes, 'x'), to(bytes, 0);
    std::vector<double> ns;
    for (int run = 0; run < 5; run++) {
        auto t0 = std::chrono::steady_clock::now();
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
        from[(size_t)run % bytes] = to[bytes - 1 - (size_t)run % bytes];
    }
    std::nth_element(ns.begin(), ns.begin() + 2, ns.end());
    double perByte = ns[2] / (double)bytes;
    state.counters["memcpy_ns_per_byte"] = perByte;
    state.counters["x_memcpy"] = perByte > 0 ? state.counters["ns_per_byte"].value / perByte : 0;
}

#endif
