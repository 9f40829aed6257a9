// Reading a whole contact list of 5,000 contacts through the exports (as
// benchReadList does), alone and with another thread reading the user's
// capability flags over and over meanwhile, in turn in each iteration. An
// export that only reads takes the user lock to read and leaves the list's
// indexes alone, so the second reading waits for the lock now and then but
// does not rebuild what the first built. Time: the reading beside the
// other thread. Counters: alone_ms, x_alone (beside over alone) and
// flag_reads (what the other thread read meanwhile, per reading).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "benchlist.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void BM_ReadBesideFlags(benchmark::State &state)
{
    int contacts = (int)state.range(0);
    RKMM_HANDLE user = benchListUser(contacts);
    if (!user) {
        state.SkipWithError("no user");
        return;
    }
    double aloneMs = 0, besideMs = 0;
    int64_t flagReads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Clock::time_point t0 = Clock::now();
        int alone = benchReadList(user);
        aloneMs += msSince(t0);
        std::atomic<bool> stop{false};
        std::atomic<int64_t> reads{0};
        std::thread flags([&] {
            uint32_t f = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                TQGetUserCapabilityFlags(user, &f);
                reads++;
            }
        });
        while (!reads.load()) std::this_thread::yield();
        state.ResumeTiming();
        t0 = Clock::now();
        int beside = benchReadList(user);
        besideMs += msSince(t0);
        state.PauseTiming();
        stop = true;
        flags.join();
        flagReads += reads.load();
        if (alone != contacts || beside != contacts) state.SkipWithError("not every contact was read");
        state.ResumeTiming();
    }
    double n = (double)(state.iterations() ? state.iterations() : 1);
    state.counters["alone_ms"] = aloneMs / n;
    state.counters["x_alone"] = aloneMs > 0 ? besideMs / aloneMs : 0;
    state.counters["flag_reads"] = (double)flagReads / n;
    TQReleaseUser(&user);
}
BENCHMARK(BM_ReadBesideFlags)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
