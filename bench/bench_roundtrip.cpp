// A message from Alice to Bob and Bob's answer back, in a live two-party
// conference, through the engine: the send waits for its reply, the other
// side's listener dispatches the message into its conference and calls the
// callback. Beside it in the same run, a bare relay of the same bytes
// between two other users on OpenSSL alone: each request's bytes, made
// ahead by the engine's writer, written with SSL_write, its reply and the
// other side's event read to their ends, nothing decoded or taken into a
// model. Counter "x_bare": how many times longer the engine's round trip
// takes. The client key the engine makes ahead after the logins is ready
// before the loop starts. The server comes from the CTest fixture (TQ_TESTSRV_READY),
// started with its request log kept short.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "benchserver.h"
#include "benchtls.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpcert.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqmemstream.h"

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

// ---- the bare relay: the same requests over TLS on OpenSSL alone

TQRESULT appendTo(void *context, const void *data, uint32_t size)
{
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), size);
    return 0;
}

// A request's bytes as the engine's writer puts them on the wire, with the
// local address and transaction id the engine adds; the fields are freed.
std::string requestBytes(const char *command, RKF_FIELD *fields, int port)
{
    addText(&fields, 24, "127.0.0.1");
    addText(&fields, 193, "7");
    std::string bytes;
    TQ_STREAM stream = {};
    stream.context = &bytes;
    stream.send = appendTo;
    bool login = strcmp(command, "login") == 0;
    if (tqTcpWriteRequest(&stream, command, login ? "localhost" : nullptr, login ? (uint32_t)port : 0, fields))
        bytes.clear();
    tqFieldListFree(&fields);
    return bytes;
}

// A connection signed in with the login request.
bool rawOpen(BenchTls &t, SSL_CTX *ctx, const char *id, int port)
{
    RKF_FIELD *req = nullptr;
    tqLoginMakeCredentials(id, nullptr, id, &req);
    tqFieldAdd(&req, 196, 0, 0, 0, TQ_CLIENT_PROTOCOL_REVISION, RKF_TYPE_LONG);
    tqFieldAdd(&req, 195, 0, 0, 0, TQ_CLIENT_PROTOCOL_VERSION, RKF_TYPE_LONG);
    std::string login = requestBytes("login", req, port);
    return !login.empty() && t.open(ctx, port) && t.write(login) && t.nextOf(false);
}

// "sendmessage" as the engine builds it: 128 {146}, 130 {156, 158}, 153 x 2.
std::string messageRequest(const std::string &guid, const char *from, const char *to, int port)
{
    RKF_FIELD *conf = nullptr, *body = nullptr, *req = nullptr;
    addText(&conf, 146, guid.c_str());
    addText(&body, 156, kText);
    tqFieldAdd(&body, 158, 0, 0, 0, 0, RKF_TYPE_LONG);
    tqFieldAdd(&req, 128, 1, 0, 0, (uintptr_t)conf, RKF_TYPE_LIST);
    tqFieldAdd(&req, 130, 2, 0, 0, (uintptr_t)body, RKF_TYPE_LIST);
    addText(&req, 153, from);
    addText(&req, 153, to);
    return requestBytes("sendmessage", req, port);
}

// A's message to B and B's answer: each request written, its reply read,
// then the other side's event.
bool bareRoundTrip(BenchTls &a, BenchTls &b, const std::string &toB, const std::string &toA)
{
    return a.write(toB) && a.nextOf(false) && b.nextOf(true) && b.write(toA) && b.nextOf(false) && a.nextOf(true);
}

// A conference of u01 and u02 made over A's connection; its GUID, read
// from the reply by the engine's reader (outside the clock).
std::string rawConference(BenchTls &a, int port)
{
    RKF_FIELD *conf = nullptr, *req = nullptr, *reply = nullptr;
    addText(&conf, 146, "[00000000-00000000-00000000-0000-0000]");
    tqFieldAdd(&req, 128, 1, 0, 0, (uintptr_t)conf, RKF_TYPE_LIST);
    addText(&req, 191, "0");
    addText(&req, 153, "cn=u01,o=quillet");
    addText(&req, 153, "cn=u02,o=quillet");
    std::string raw, guid;
    if (!a.write(requestBytes("createconf", req, port)) || !a.nextOf(false, &raw)) return guid;
    TqMemStream m;
    m.setInput(raw);
    TQ_REPLY_HEAD head;
    if (tqTcpReadReply(&m.stream, nullptr, 0, &head, &reply) == 0) {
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
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    BenchTls a, b;
    ok = ok && ctx && rawOpen(a, ctx, "u01", server.tls) && rawOpen(b, ctx, "u02", server.tls);
    std::string guid = ok ? rawConference(a, server.tls) : std::string();
    std::string toB = messageRequest(guid, "cn=u01,o=quillet", "cn=u02,o=quillet", server.tls);
    std::string toA = messageRequest(guid, "cn=u02,o=quillet", "cn=u01,o=quillet", server.tls);
    if (!ok || guid.empty() || toB.empty() || toA.empty()) state.SkipWithError("setting up the conversations failed");
    // The two logins took the client keys made ahead; the engine makes the
    // next one in the background a second later. Let it finish first, so
    // that its RSA work does not share the processor with the timed loop.
    tqTcpClientCertWaitReady(60000);

    Clock::duration bare{}, engine{};
    int round = 0;
    for (auto _ : state) {
        if (!ok || guid.empty()) break;
        state.PauseTiming();
        Clock::time_point t0 = Clock::now();
        if (!bareRoundTrip(a, b, toB, toA)) state.SkipWithError("bare relay failed");
        bare += Clock::now() - t0;
        state.ResumeTiming();
        t0 = Clock::now();
        round++;
        if (TQSendMessage(toBob)) state.SkipWithError("send to Bob failed");
        bobIn.wait(round + 1);
        if (TQSendMessage(toAlice)) state.SkipWithError("send to Alice failed");
        aliceIn.wait(round);
        engine += Clock::now() - t0;
    }
    double n = (double)(round ? round : 1);
    state.counters["bare_us"] = std::chrono::duration<double, std::micro>(bare).count() / n;
    state.counters["x_bare"] = bare.count() ? (double)engine.count() / (double)bare.count() : 0;
    a.close();
    b.close();
    SSL_CTX_free(ctx);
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
