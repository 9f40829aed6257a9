// A download from the test server's file service to a file whose SHA-512 is
// checked: by the engine, from TQGetFile to event 139 (the file in place
// and its digest checked), and, in the same repetition, by the curl tool
// with the same headers followed by the SHA-512 of what it wrote (read in
// 1 MiB blocks and hashed by OpenSSL in this process, as fast as a checker
// of the file can). The two take turns at going
// first. Each repetition downloads once each way; the repetitions'
// aggregates state the spread (stddev, cv).
// Time: the engine's time to event 139. Counters: curl_s (curl's
// time_total), x_curl (the engine's time over curl_s, the headline ratio:
// the engine hashes beside the transfer, so its checked file should come
// about when curl's unchecked one does), and beside it curl_checked_s
// (curl's time and a separate digest pass) with x_curl_checked (the
// engine's time over that).
// The file is the fixture's "fx-big" (1 GiB) unless TQ_BENCH_FILE names
// another; the server comes from the CTest fixture (TQ_TESTSRV_READY).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <openssl/evp.h>

#include <vector>

#include "benchserver.h"
#include "platform/tqos.h"
#include "toolkit/rkbase64.h"
#include "toolkit/rkio.h"
#include "tqclient/cmsgpres/files/tqfile.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_lock;
std::condition_variable g_wake;
int g_done = 0;

int TQCALLBACK onEvent(RKMM_HANDLE, uint32_t code, uintptr_t)
{
    if (code == 139 || code == 141) {
        std::lock_guard<std::mutex> g(g_lock);
        g_done = (int)code;
        g_wake.notify_all();
    }
    return 0;
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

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

// The SHA-512 of a file as the Base64 text the file service offers.
std::string digestOf(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    std::string text;
    if (f && md && EVP_DigestInit_ex(md, EVP_sha512(), nullptr) == 1) {
        std::vector<unsigned char> block(1 << 20);
        size_t got = 0;
        while ((got = fread(block.data(), 1, block.size(), f)) > 0) EVP_DigestUpdate(md, block.data(), got);
        unsigned char bytes[64];
        unsigned int size = 0;
        char b64[(sizeof bytes + 2) / 3 * 4 + 1];
        if (!ferror(f) && EVP_DigestFinal_ex(md, bytes, &size) == 1) {
            b64_encode(bytes, size, b64);
            text = b64;
        }
    }
    EVP_MD_CTX_free(md);
    if (f) fclose(f);
    return text;
}

struct Round {
    double curl = -1, hash = 0, engine = 0;
    uint32_t size = 0;
    std::string why; // empty when both downloads worked
};

// The curl tool's download with a token of its own, then the digest of
// its file, which must be the offered one.
void byCurl(const BenchServer &s, RKMM_HANDLE user, const char *id, const std::string &out, Round &round)
{
    RKMM_HANDLE g = 0;
    TQCreateFileToGet(user, id, "bench.bin", &g);
    std::string token, offered;
    TQ_FILE *rec = nullptr;
    if (TQCheckFileForDownload(g) == 0 && tqFileLock(g, &rec) == 0) {
        token = rec->token ? rec->token : "";
        offered = rec->hash ? rec->hash : "";
        tqFileUnlock(g);
    }
    TQReleaseFile(&g);
    round.curl = curlSeconds(s, id, token.c_str(), out);
    Clock::time_point t0 = Clock::now();
    bool same = round.curl > 0 && digestOf(out) == offered;
    round.hash = since(t0);
    if (!same) round.why = "the curl tool's download failed";
}

// The engine's download, from TQGetFile to event 139.
void byEngine(RKMM_HANDLE user, const char *id, const std::string &out, Round &round)
{
    RKMM_HANDLE f = 0;
    TQCreateFileToGet(user, id, "bench.bin", &f);
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_done = 0;
    }
    Clock::time_point t0 = Clock::now();
    int r = TQGetFile(f, out.c_str()), done = 0;
    if (!r) {
        std::unique_lock<std::mutex> g(g_lock);
        g_wake.wait(g, [] { return g_done != 0; });
        done = g_done;
    }
    round.engine = since(t0);
    TQGetFileSize(f, &round.size);
    TQReleaseFile(&f);
    if (r || done != 139) round.why = "the engine's download failed";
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
    tqFileSeams.stallSeconds = 600;
    std::string engineOut = s.dir + "bench-engine.bin", curlOut = s.dir + "bench-curl.bin";
    double engine = 0, curl = 0, checked = 0;
    uint32_t size = 0;
    // Which goes first alternates over the repetitions, so neither always
    // meets the other's writes still being flushed.
    static int turn = 0;
    for (auto _ : state) {
        Round round;
        bool curlFirst = turn++ % 2;
        if (curlFirst) byCurl(s, user, id, curlOut, round);
        if (round.why.empty()) byEngine(user, id, engineOut, round);
        if (!curlFirst && round.why.empty()) byCurl(s, user, id, curlOut, round);
        if (!round.why.empty()) {
            state.SkipWithError(round.why.c_str());
            break;
        }
        state.SetIterationTime(round.engine);
        engine += round.engine;
        curl += round.curl;
        checked += round.curl + round.hash;
        size = round.size;
    }
    if (state.iterations() && engine > 0) {
        double n = (double)state.iterations();
        state.SetBytesProcessed((int64_t)(n * size));
        state.counters["curl_s"] = curl / n;
        state.counters["curl_checked_s"] = checked / n;
        state.counters["x_curl_checked"] = engine / checked;
        state.counters["x_curl"] = engine / curl;
    }
    RkioDelete(engineOut.c_str());
    RkioDelete(curlOut.c_str());
    TQReleaseUser(&user);
    TQDeInitialize();
}

BENCHMARK(BM_Download)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

} // namespace

BENCHMARK_MAIN();
