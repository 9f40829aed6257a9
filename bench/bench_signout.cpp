// Signing out of a session with 5,000 contacts against the test server:
// TQLogout from the call to its return, the "logout" exchange and closing
// the connection with its listener.
//
// Counters, per sign-out: logout_ms and logout_cpu_ms (wall and process
// CPU), the pauses the protocol itself asks for by name (pause_<name>_ms,
// the socket close's among them) and every other sleep of the engine's
// (stall_ms), on any of its threads while the sign-out runs, and
// beyond_pauses_ms, the wall time less those pauses. The server comes from the CTest fixture
// (TQ_TESTSRV_READY).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "benchtime.h"
#include "benchserver.h"
#include "tqclient/cmsgpres/core/tqapi.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_SignOut(benchmark::State &state)
{
    BenchServer server;
    if (!server.attach(state)) return;
    TQInitialize();
    std::string id = "many" + std::to_string(state.range(0));
    RKMM_HANDLE h = 0;
    auto login = [&] {
        return TQLogin(id.c_str(), "x", nullptr, nullptr, "localhost", (uint16_t)server.tls, nullptr, 0, &h);
    };
    double wall = 0, cpu = 0, stalls = 0, paused = 0;
    std::map<std::string, double> pauses;
    for (auto _ : state) {
        state.PauseTiming();
        if (login() != 0) state.SkipWithError("login failed");
        BenchPauses::watch(true);
        state.ResumeTiming();
        Clock::time_point t0 = Clock::now();
        double c0 = benchCpuSeconds();
        int r = TQLogout(&h);
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        cpu += benchCpuSeconds() - c0;
        state.PauseTiming();
        BenchPauses::stop();
        paused += BenchPauses::pausedMs() * 1e-3;
        BenchPauses::addTo(pauses, stalls);
        if (r != 0) state.SkipWithError("logout failed");
        state.ResumeTiming();
    }
    double n = (double)(state.iterations() ? state.iterations() : 1);
    state.counters["logout_ms"] = wall / n * 1e3;
    state.counters["logout_cpu_ms"] = cpu / n * 1e3;
    state.counters["beyond_pauses_ms"] = (wall - paused) / n * 1e3;
    BenchPauses::report(state, pauses, stalls, n);
    TQReleaseUser(&h);
    TQDeInitialize();
}

} // namespace

BENCHMARK(BM_SignOut)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
