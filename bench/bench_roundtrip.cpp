// A message from Alice to Bob and Bob's answer back, in a live two-party
// conference, through the engine: the send waits for its reply, the other
// side's listener dispatches the message into its conference and calls the
// callback. Beside it in the same run, a bare TLS relay of the same bytes
// between two other users: the same requests written and replies and
// events read on one thread, nothing taken into a model. Counter "x_bare":
// how many times longer the engine's round trip takes. The server comes
// from the CTest fixture (TQ_TESTSRV_READY), started with its request log
// kept short.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "benchserver.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kText[] = "How about lunch at noon? The usual place, if it is not too busy today.";

// Messages that reached a user's callback.
struct Inbox {
    std::mutex lock;
    std::condition_variable changed;
    int messages = 0;
    RKMM_HANDLE conference = 0; // of the first message, one reference

    void wait(int n)
    {
        std::unique_lock<std::mutex> g(lock);
        changed.wait_for(g, std::chrono::seconds(20), [&] { return messages >= n; });
    }
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    if (code != 108) return 0;
    Inbox *in = reinterpret_cast<Inbox *>(data);
    RKMM_HANDLE m = 0, c = 0;
    TQGetEventMessage(event, &m);
    TQGetMessageConference(m, &c);
    TQReleaseMessage(&m);
    std::lock_guard<std::mutex> g(in->lock);
    if (!in->conference) in->conference = c;
    else TQReleaseConference(&c);
    in->messages++;
    in->changed.notify_all();
    return 0;
}

void addText(RKF_FIELD **list, uint16_t tag, const char *text) { tqConfAddText(list, tag, text); }

// ---- the bare relay: the engine's requests over a raw TLS stream

struct Raw {
    RKMM_HANDLE user = 0;
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
};

RKF_FIELD *withHeader(RKF_FIELD *fields)
{
    addText(&fields, 24, "127.0.0.1");
    addText(&fields, 193, "7");
    return fields;
}

// Reads messages until one of the wanted kind: a reply (event false) or
// an event; the other kind is read and dropped.
bool readUntil(Raw &r, bool event, RKF_FIELD **out)
{
    for (int i = 0; i < 16; i++) {
        uint8_t lead[4];
        if (r.c->stream.receiveExact(r.c->stream.context, lead, 4)) return false;
        RKF_FIELD *list = nullptr;
        bool isEvent = lead[0] == TQ_EVENT_LEAD_IN && !lead[1] && !lead[2] && !lead[3];
        TQ_REPLY_HEAD head;
        TQRESULT res = isEvent ? tqTcpReadEventFields(&r.c->stream, &list)
                               : tqTcpReadReply(&r.c->stream, (const char *)lead, 4, &head, &list);
        if (res) {
            tqFieldListFree(&list);
            return false;
        }
        if (isEvent == event) {
            *out = list;
            return true;
        }
        tqFieldListFree(&list);
    }
    return false;
}

bool rawRequest(Raw &r, const char *command, RKF_FIELD *fields, RKF_FIELD **reply)
{
    RKF_FIELD *req = withHeader(fields);
    bool ok = tqTcpWriteRequest(&r.c->stream, command, nullptr, 0, req) == 0;
    tqFieldListFree(&req);
    RKF_FIELD *got = nullptr;
    ok = ok && readUntil(r, false, &got);
    if (reply) *reply = got;
    else tqFieldListFree(&got);
    return ok;
}

// A user object's connection record opened by hand and signed in with the
// login request, kept open without a listener.
bool rawOpen(Raw &r, const char *id, int port)
{
    TQCreateUser(&r.user);
    if (TQLogin(id, id, nullptr, nullptr, "localhost", (uint16_t)port, nullptr, 0, &r.user)) return false;
    TQLogout(&r.user);
    if (tqConnGet(r.user, &r.u, &r.c)) return false;
    r.c->tls = 1;
    RKF_FIELD *req = nullptr;
    tqLoginMakeCredentials(id, nullptr, id, &req);
    tqFieldAdd(&req, 196, 0, 0, 0, TQ_CLIENT_PROTOCOL_REVISION, RKF_TYPE_LONG);
    tqFieldAdd(&req, 195, 0, 0, 0, TQ_CLIENT_PROTOCOL_VERSION, RKF_TYPE_LONG);
    req = withHeader(req);
    TQRESULT res = tqConnConnectUser(r.user, r.u, r.c);
    if (!res) res = tqTcpWriteRequest(&r.c->stream, "login", "localhost", (uint32_t)port, req);
    tqFieldListFree(&req);
    RKF_FIELD *reply = nullptr;
    TQ_REPLY_HEAD head;
    if (!res) res = tqTcpReadReply(&r.c->stream, nullptr, 0, &head, &reply);
    tqFieldListFree(&reply);
    return !res;
}

void rawClose(Raw &r)
{
    if (r.c) {
        tqConnClose(r.c);
        tqConnPut(r.user, r.c);
    }
    TQReleaseUser(&r.user);
}

// "sendmessage" as the engine builds it: 128 {146}, 130 {156, 158}, 153 x 2.
RKF_FIELD *messageRequest(const char *guid, const char *from, const char *to)
{
    RKF_FIELD *conf = nullptr, *body = nullptr, *req = nullptr;
    addText(&conf, 146, guid);
    addText(&body, 156, kText);
    tqFieldAdd(&body, 158, 0, 0, 0, 0, RKF_TYPE_LONG);
    tqFieldAdd(&req, 128, 1, 0, 0, (uintptr_t)conf, RKF_TYPE_LIST);
    tqFieldAdd(&req, 130, 2, 0, 0, (uintptr_t)body, RKF_TYPE_LIST);
    addText(&req, 153, from);
    addText(&req, 153, to);
    return req;
}

bool bareRoundTrip(Raw &a, Raw &b, const char *guid)
{
    RKF_FIELD *event = nullptr;
    bool ok = rawRequest(a, "sendmessage", messageRequest(guid, "cn=u01,o=quillet", "cn=u02,o=quillet"), nullptr) &&
              readUntil(b, true, &event);
    tqFieldListFree(&event);
    ok = ok && rawRequest(b, "sendmessage", messageRequest(guid, "cn=u02,o=quillet", "cn=u01,o=quillet"), nullptr) &&
         readUntil(a, true, &event);
    tqFieldListFree(&event);
    return ok;
}

std::string rawConference(Raw &a)
{
    RKF_FIELD *conf = nullptr, *req = nullptr, *reply = nullptr;
    addText(&conf, 146, "[00000000-00000000-00000000-0000-0000]");
    tqFieldAdd(&req, 128, 1, 0, 0, (uintptr_t)conf, RKF_TYPE_LIST);
    addText(&req, 191, "0");
    addText(&req, 153, "cn=u01,o=quillet");
    addText(&req, 153, "cn=u02,o=quillet");
    std::string guid;
    if (rawRequest(a, "createconf", req, &reply)) {
        RKF_FIELD *c = tqConfNested(reply, 128);
        const char *g = c ? tqFieldText(reinterpret_cast<RKF_FIELD *>(c->value), 146) : nullptr;
        if (g) guid = g;
    }
    tqFieldListFree(&reply);
    return guid;
}

void BM_RoundTrip(benchmark::State &state)
{
    BenchServer server;
    if (!server.attach(state)) return;
    TQInitialize();
    Inbox aliceIn, bobIn;
    RKMM_HANDLE alice = 0, bob = 0, conf = 0, toBob = 0, toAlice = 0;
    bool ok = TQLogin("alice", "alice", nullptr, nullptr, "localhost", (uint16_t)server.tls, onEvent,
                      reinterpret_cast<uintptr_t>(&aliceIn), &alice) == 0 &&
              TQLogin("bob", "bob", nullptr, nullptr, "localhost", (uint16_t)server.tls, onEvent,
                      reinterpret_cast<uintptr_t>(&bobIn), &bob) == 0;
    ok = ok && TQCreateConference(alice, &conf) == 0 && TQAddConferenceRecipient(conf, "cn=bob,o=quillet", nullptr) == 0 &&
         TQCreateMessage(conf, &toBob) == 0 && TQSetMessageText(toBob, kText) == 0 && TQSendMessage(toBob) == 0;
    if (ok) bobIn.wait(1);
    ok = ok && bobIn.conference && TQCreateMessage(bobIn.conference, &toAlice) == 0 &&
         TQSetMessageText(toAlice, kText) == 0;
    Raw a, b;
    ok = ok && rawOpen(a, "u01", server.tls) && rawOpen(b, "u02", server.tls);
    std::string guid = ok ? rawConference(a) : std::string();
    if (!ok || guid.empty()) state.SkipWithError("setting up the conversations failed");

    Clock::duration bare{};
    int64_t bareRuns = 0;
    int round = 0;
    for (auto _ : state) {
        if (!ok || guid.empty()) break;
        state.PauseTiming();
        Clock::time_point t0 = Clock::now();
        if (!bareRoundTrip(a, b, guid.c_str())) state.SkipWithError("bare relay failed");
        bare += Clock::now() - t0;
        bareRuns++;
        state.ResumeTiming();
        round++;
        if (TQSendMessage(toBob)) state.SkipWithError("send to Bob failed");
        bobIn.wait(round + 1);
        if (TQSendMessage(toAlice)) state.SkipWithError("send to Alice failed");
        aliceIn.wait(round);
    }
    double bareSeconds = std::chrono::duration<double>(bare).count() / (double)(bareRuns ? bareRuns : 1);
    state.counters["bare_us"] = bareSeconds * 1e6;
    state.counters["x_bare"] =
        benchmark::Counter(bareSeconds * (double)state.iterations(), benchmark::Counter::kIsRate |
                                                                         benchmark::Counter::kInvert);
    rawClose(a);
    rawClose(b);
    TQReleaseMessage(&toBob);
    TQReleaseMessage(&toAlice);
    TQReleaseConference(&conf);
    TQReleaseConference(&aliceIn.conference);
    TQReleaseConference(&bobIn.conference);
    TQReleaseUser(&alice);
    TQReleaseUser(&bob);
    TQDeInitialize();
}

} // namespace

BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
