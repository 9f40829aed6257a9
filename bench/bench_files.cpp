// A download from the test server's file service, by the engine and, in the
// same iteration, by the curl tool with the same headers: the engine's
// request time (its worker's HTTPS request, start to end) against curl's
// time_total, and the engine's whole TQGetFile to event 139 with the digest
// check. Counters: "ratio" (engine throughput / curl's), "get_to_139_s".
// The file is the fixture's "fx-big" (1 GiB) unless TQ_BENCH_FILE names
// another; the server comes from the CTest fixture (TQ_TESTSRV_READY).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "benchserver.h"
#include "platform/tqos.h"
#include "toolkit/rkio.h"
#include "tqclient/cmsgpres/files/tqfile.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_lock;
std::condition_variable g_wake;
int g_done = 0;
Clock::time_point g_begin, g_end;

int TQCALLBACK onEvent(RKMM_HANDLE, uint32_t code, uintptr_t)
{
    if (code == 139 || code == 141) {
        std::lock_guard<std::mutex> g(g_lock);
        g_done = (int)code;
        g_wake.notify_all();
    }
    return 0;
}

void onRequest(RKMM_HANDLE, int begin) { (begin ? g_begin : g_end) = Clock::now(); }

// curl's time_total for the same request, or a negative number.
double curlSeconds(const BenchServer &s, const char *id, const char *token, const std::string &out)
{
    std::string cmd = "curl -s -o '" + out + "' --cacert '" + s.dir + "ca.pem' -H 'X-TKQ-FAID: " + id +
                      "' -H 'X-TKQ-VELLUMGATE: " + token + "' -w '%{time_total} %{http_code}' https://localhost:" +
                      std::to_string(s.files) + "/files/download";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double seconds = -1;
    int status = 0;
    if (fscanf(p, "%lf %d", &seconds, &status) != 2 || status != 200) seconds = -1;
    pclose(p);
    return seconds;
}

void BM_Download(benchmark::State &state)
{
    BenchServer s;
    if (!s.attach(state, true)) return;
    const char *id = getenv("TQ_BENCH_FILE");
    if (!id || !*id) id = "fx-big";
    TQSetTextEncoding(0);
    TQInitialize();
    RKMM_HANDLE user = 0;
    if (TQLogin("bob", "bob", nullptr, nullptr, "localhost", (uint16_t)s.tls, onEvent, 0, &user)) {
        state.SkipWithError("login failed");
        TQDeInitialize();
        return;
    }
    tqFileSeams.requestTimeoutMs = 600000;
    tqFileSeams.request = onRequest;
    std::string engineOut = s.dir + "bench-engine.bin", curlOut = s.dir + "bench-curl.bin";
    double engineTotal = 0, curlTotal = 0, getTotal = 0;
    uint32_t size = 0;
    int round = 0;
    for (auto _ : state) {
        // The curl tool's request, with a token of its own.
        auto byCurl = [&] {
            RKMM_HANDLE g = 0;
            TQCreateFileToGet(user, id, "bench.bin", &g);
            char token[128] = "";
            TQCheckFileForDownload(g);
            TQ_FILE *rec = nullptr;
            if (tqFileLock(g, &rec) == 0) {
                snprintf(token, sizeof token, "%s", rec->token ? rec->token : "");
                tqFileUnlock(g);
            }
            double seconds = curlSeconds(s, id, token, curlOut);
            TQReleaseFile(&g);
            return seconds;
        };
        // The two take turns at going first, so neither always meets the
        // other's writes still being flushed.
        double curl = round++ % 2 ? byCurl() : 0;
        RKMM_HANDLE f = 0;
        TQCreateFileToGet(user, id, "bench.bin", &f);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_done = 0;
        }
        auto t0 = Clock::now();
        int r = TQGetFile(f, engineOut.c_str());
        int done = 0;
        if (!r) {
            std::unique_lock<std::mutex> g(g_lock);
            g_wake.wait(g, [] { return g_done != 0; });
            done = g_done;
        }
        double get = std::chrono::duration<double>(Clock::now() - t0).count();
        TQGetFileSize(f, &size);
        TQReleaseFile(&f);
        if (r || done != 139) {
            state.SkipWithError("the engine's download failed");
            break;
        }
        double engine = std::chrono::duration<double>(g_end - g_begin).count();
        if (round % 2) curl = byCurl();
        if (curl <= 0) {
            state.SkipWithError("the curl tool's download failed");
            break;
        }
        state.SetIterationTime(engine);
        engineTotal += engine;
        curlTotal += curl;
        getTotal += get;
    }
    if (state.iterations() && engineTotal > 0) {
        double n = (double)state.iterations();
        state.SetBytesProcessed((int64_t)(n * size));
        state.counters["ratio"] = curlTotal / engineTotal;
        state.counters["curl_s"] = curlTotal / n;
        state.counters["get_to_139_s"] = getTotal / n;
    }
    RkioDelete(engineOut.c_str());
    RkioDelete(curlOut.c_str());
    tqFileSeams.request = nullptr;
    TQReleaseUser(&user);
    TQDeInitialize();
}

BENCHMARK(BM_Download)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
