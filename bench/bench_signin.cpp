// Re-login of one user object (its client certificate made already) against
// the test server, with 1,250 to 5,000 contacts in the reply, and beside it
// in the same run the bare TLS exchange of the same request and reply on
// the same connection record: the same handshake and client certificate,
// the request written and the reply read, nothing taken into a model.
// Counter "x_bare": how many times longer a login takes than the bare
// exchange. The server comes from the CTest fixture (TQ_TESTSRV_READY).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>

#include "benchserver.h"
#include "tqclient/cmsgpres/tqapi.h"
#include "tqclient/cmsgpres/tqsession.h"
#include "tqclient/cmsgpres/tqtcpconn.h"

namespace {

using Clock = std::chrono::steady_clock;

// The login request as the engine sends it, for the bare exchange.
RKF_FIELD *loginRequest(const std::string &id)
{
    RKF_FIELD *req = nullptr;
    tqLoginMakeCredentials(id.c_str(), nullptr, "x", &req);
    tqFieldAdd(&req, 196, 0, 0, 0, TQ_CLIENT_PROTOCOL_REVISION, RKF_TYPE_LONG);
    tqFieldAdd(&req, 195, 0, 0, 0, TQ_CLIENT_PROTOCOL_VERSION, RKF_TYPE_LONG);
    for (auto [tag, text] : {std::pair<uint16_t, const char *>{24, "127.0.0.1"}, {193, "1"}}) {
        char *copy = nullptr;
        tqStrDup(&copy, text, 0);
        tqFieldAdd(&req, tag, (uint32_t)strlen(text) + 1, 0, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
    }
    return req;
}

// Connect with the user's TLS context, write the request, read the reply,
// close.
bool bareExchange(RKMM_HANDLE h, RKF_FIELD *req, int port)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(h, &u, &c)) return false;
    c->tls = 1;
    TQRESULT r = tqConnConnectUser(h, u, c);
    if (!r) r = tqTcpWriteRequest(&c->stream, "login", "localhost", (uint32_t)port, req);
    TQ_REPLY_HEAD head;
    RKF_FIELD *reply = nullptr;
    if (!r) r = tqTcpReadReply(&c->stream, nullptr, 0, &head, &reply);
    bool ok = !r && tqFieldCount(reply) > 3;
    tqFieldListFree(&reply);
    tqConnClose(c);
    tqConnPut(h, c);
    return ok;
}

void BM_Relogin(benchmark::State &state)
{
    BenchServer server;
    if (!server.attach(state)) return;
    TQInitialize();
    std::string id = "many" + std::to_string(state.range(0));
    RKMM_HANDLE h = 0;
    TQCreateUser(&h);
    auto login = [&] {
        return TQLogin(id.c_str(), "x", nullptr, nullptr, "localhost", (uint16_t)server.tls, nullptr, 0, &h);
    };
    if (login() != 0) {
        state.SkipWithError("first login failed");
        TQDeInitialize();
        return;
    }
    RKF_FIELD *req = loginRequest(id);
    Clock::duration bare{};
    int64_t bareRuns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TQLogout(&h);
        Clock::time_point t0 = Clock::now();
        if (!bareExchange(h, req, server.tls)) state.SkipWithError("bare exchange failed");
        bare += Clock::now() - t0;
        bareRuns++;
        state.ResumeTiming();
        if (login() != 0) state.SkipWithError("login failed");
    }
    tqFieldListFree(&req);
    state.SetComplexityN(state.range(0));
    double bareSeconds = std::chrono::duration<double>(bare).count() / (double)(bareRuns ? bareRuns : 1);
    state.counters["bare_ms"] = bareSeconds * 1e3;
    state.counters["x_bare"] =
        benchmark::Counter(bareSeconds * (double)state.iterations(), benchmark::Counter::kIsRate |
                                                                         benchmark::Counter::kInvert);
    TQReleaseUser(&h);
    TQDeInitialize();
}

} // namespace

BENCHMARK(BM_Relogin)->Arg(1250)->Arg(2500)->Arg(5000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
