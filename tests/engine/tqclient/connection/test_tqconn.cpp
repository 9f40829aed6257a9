// The server connection against the running test server over TLS on
// loopback: login with the client certificate, requests answered out of
// order, events pushed to the callback on the listener thread, teardown,
// and the certificate and progress events. The CTest fixture starts the
// server with a certificate for "localhost" from a CA in the same folder as
// the "ready" file named by TQ_TESTSRV_READY. The listener's handling of
// single messages is also fed from memory, on a record without a socket.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

#include "toolkit/tqmem.h"
#include "platform/tqos.h"
#include "platform/tqossock.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/session/tquser.h"
#include "tqtestsock.h"
#include "tqtestsrv.h"
#include "wiretest.h"

using wiretest::Bin;
using wiretest::List;

namespace {

// What the event callback saw.
struct Seen : TqTestEventLog {
    std::vector<uint32_t> threads;
    uint32_t certFlags = 0xFFFFFFFF;
    uint32_t certSize = 0;
    std::string source;
    int answer135 = 0;
    int answer120 = 0;
    // Runs inside the callback for server events (not 120/135); set it
    // through setInside while a listener runs.
    std::function<void(uint32_t)> inside;
    void setInside(std::function<void(uint32_t)> f)
    {
        std::lock_guard<std::mutex> g(lock);
        inside = std::move(f);
    }
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Seen *s = reinterpret_cast<Seen *>(data);
    uint32_t type = 0;
    EXPECT_EQ(0, TQGetEventType(event, &type));
    EXPECT_EQ(code, type);
    int answer = 0;
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->codes.push_back(code);
        s->threads.push_back(tqOsThreadId());
        if (code == TQ_EVT_VERIFY_CERTIFICATE) {
            TQGetEventFlags(event, &s->certFlags);
            TQGetEventCertificate(event, &s->certSize, nullptr);
            answer = s->answer135;
        } else if (code == TQ_EVT_CONNECTING) {
            answer = s->answer120;
        } else {
            char dn[128] = "";
            if (TQGetEventSource(event, dn, sizeof dn) == 0) s->source = dn;
        }
    }
    std::function<void(uint32_t)> inside;
    {
        std::lock_guard<std::mutex> g(s->lock);
        inside = s->inside;
    }
    if (code != TQ_EVT_VERIFY_CERTIFICATE && code != TQ_EVT_CONNECTING && inside) inside(code);
    return answer;
}

// Waits up to 10 s for a condition.
bool waitUntil(const std::function<bool()> &condition)
{
    for (int i = 0; i < 1000; i++) {
        if (condition()) return true;
        tqOsSleep(10);
    }
    return condition();
}

// Listeners that have ended, counted through the connection's seam.
std::atomic<int> gListenersEnded{0};
void countEnded(RKMM_HANDLE) { gListenersEnded++; }

// A user object with a server address record and a connection record.
struct User {
    RKMM_HANDLE h = 0;
    TQ_USER *rec = nullptr;

    void make(const char *host, int port, Seen *seen)
    {
        ASSERT_EQ(0, RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_USER), &h, &rec));
        rec->self = h;
        ASSERT_EQ(0, svLockCreate(&rec->lock));
        ASSERT_EQ(0, tqServerCreate(h, &rec->server));
        ASSERT_EQ(0, tqServerSetAddress(rec->server, host, (uint16_t)port));
        if (seen) {
            rec->callback = onEvent;
            rec->callbackData = reinterpret_cast<uintptr_t>(seen);
        }
        RKMM_UNLOCK(h);
        ASSERT_EQ(0, tqConnCreate(h, 1));
    }
    ~User()
    {
        if (!h) return;
        tqConnDestroy(h);
        tqServerRelease(&rec->server);
        svLockDestroy(&rec->lock);
        RKMEM_FREE(&h);
    }
    TQ_CONN *conn()
    {
        TQ_CONN *c = nullptr;
        RKMEM_LOCK(rec->connection, &c);
        RKMM_UNLOCK(rec->connection);
        return c;
    }
    // Replies the connection freed because no caller waited for them.
    uint32_t dropped() { return conn()->repliesDropped.load(); }
};

class Conn : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQ_TESTSRV_ATTACH(ports_, control_);
        control("clear");
        tqTcpSetCaFile((ports_.dir + "ca.pem").c_str());
        // Logins succeed unless a test says otherwise.
        control("set {\"command\":\"login\",\"result\":0}");
        tqConnSeams.listenerEnded = countEnded;
    }
    void TearDown() override
    {
        tqConnSeams.replySteps = TQ_REPLY_STEPS;
        tqConnSeams.replyStepMs = TQ_REPLY_STEP_MS;
        tqConnSeams.replyMs = TQ_REPLY_MS;
        tqConnSeams.messageMs = TQ_MESSAGE_MS;
        tqConnSeams.heldBytes = TQ_HELD_BYTES;
        tqConnSeams.loginMs = TQ_LOGIN_MS;
        tqConnSeams.listenerStarted = nullptr;
        tqMemSeams.refuse = nullptr;
        tqMemSeams.freeing = nullptr;
    }

    std::string control(const std::string &line) { return tqTestSrvControl(control_, line); }

    // Waits until the server logged a request that contains this text (its
    // command, for instance "\"command\":\"slow\"").
    bool waitLogged(const std::string &text)
    {
        return waitUntil([&] { return control("log").find(text) != std::string::npos; });
    }

    // The newest open TLS session: its id and client certificate digest.
    int openSession(std::string *fingerprint = nullptr, std::string *subject = nullptr)
    {
        std::string all = control("sessions");
        int id = -1;
        for (size_t at = all.find('{', 1); at != std::string::npos; at = all.find('{', at + 1)) {
            size_t end = all.find('}', at);
            std::string s = all.substr(at, end - at);
            if (s.find("\"closed\":false") == std::string::npos || s.find("\"tls\":true") == std::string::npos)
                continue;
            size_t k = s.find("\"id\":");
            if (k == std::string::npos) continue;
            id = atoi(s.c_str() + k + 5);
            auto text = [&](const char *key, std::string *out) {
                size_t p = s.find(key);
                if (!out || p == std::string::npos) return;
                p = s.find('"', p + strlen(key));
                *out = p == std::string::npos ? "" : s.substr(p + 1, s.find('"', p + 1) - p - 1);
            };
            text("\"client_cert_sha256\":", fingerprint);
            text("\"client_cert\":", subject);
        }
        return id;
    }

    // A user with a callback, logged in over TLS.
    ::testing::AssertionResult loggedIn(User &u, Seen *seen)
    {
        u.make("localhost", ports_.tls, seen);
        TQRESULT result = 1, r = login(u, &result);
        if (r || result) return ::testing::AssertionFailure() << "login: " << r << ", result " << result;
        return ::testing::AssertionSuccess();
    }

    TQRESULT login(User &u, TQRESULT *result)
    {
        List f;
        f.text(146, "tester");
        return tqTcpLogin(u.h, result, f.p, nullptr);
    }

    TqTestSrvPorts ports_;
    TqTestSocket control_;
};

// The first TLS logins of the process, at once: the process lock and
// context are made once (the ThreadSanitizer tree sees any race).
TEST_F(Conn, FirstTlsLoginsAtOnceShareTheProcessContext)
{
    Seen seen;
    User users[4];
    for (User &u : users) u.make("localhost", ports_.tls, &seen);
    TQRESULT results[4] = {1, 1, 1, 1}, rs[4] = {1, 1, 1, 1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++) threads.emplace_back([&, i] { rs[i] = login(users[i], &results[i]); });
    for (std::thread &t : threads) t.join();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(0, rs[i]) << i;
        EXPECT_EQ(0, results[i]) << i;
    }
}

TEST_F(Conn, LoginOverTlsWithTheClientCertificate)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    TQRESULT result = 1;
    RKF_FIELD *reply = nullptr;
    {
        List f;
        f.text(146, "tester");
        ASSERT_EQ(0, tqTcpLogin(a.h, &result, f.p, &reply));
    }
    EXPECT_EQ(0, result);
    EXPECT_NE(nullptr, tqFieldFind(TQ_TAG_RESULT, reply));
    tqFieldListFree(&reply);
    EXPECT_TRUE(a.conn()->loggedIn.load());
    // The verified server was reported with event 135 and its certificate.
    EXPECT_EQ(1, seen.count(TQ_EVT_VERIFY_CERTIFICATE));
    EXPECT_EQ(0u, seen.certFlags);
    EXPECT_GT(seen.certSize, 100u);

    // The request carried the Host line, the client's address and the first
    // transaction id.
    std::string log = control("log");
    EXPECT_NE(std::string::npos, log.find("Host: localhost:" + std::to_string(ports_.tls) + "\\r\\n")) << log;
    EXPECT_NE(std::string::npos, log.find("&type=10&ntag=24&cmd=0&val=127%2e0%2e0%2e1&type=10&ntag=193&cmd=0&val=1&"))
        << log;

    std::string first, subject;
    ASSERT_GT(openSession(&first, &subject), 0);
    EXPECT_NE(std::string::npos, subject.find("CN=OstrelQuillet")) << subject;
    EXPECT_FALSE(first.empty());

    // The local address, and its family: 0 for IPv4, 1 for IPv6.
    uint32_t family = 7;
    char address[64] = "";
    EXPECT_EQ(0, TQTcpGetMyConnectionAddress(a.h, &family, address, sizeof address));
    EXPECT_TRUE(!strcmp(address, "127.0.0.1") || !strcmp(address, "::1")) << address;
    EXPECT_EQ(strchr(address, ':') ? 1u : 0u, family);
    EXPECT_EQ(TQ_ERR_ARG, TQTcpGetMyConnectionAddress(a.h, nullptr, address, sizeof address));
    EXPECT_EQ(TQ_ERR_ARG, TQTcpGetMyConnectionAddress(0, &family, nullptr, 0));

    // A reconnect of the same user presents the same certificate; another
    // user makes its own.
    tqTcpDisconnect(a.h);
    EXPECT_FALSE(a.conn()->connected.load());
    EXPECT_EQ(TQ_ERR_NOT_LOGGED_IN, TQTcpGetMyConnectionAddress(a.h, &family, nullptr, 0));
    ASSERT_EQ(0, login(a, &result));
    std::string again;
    openSession(&again);
    EXPECT_EQ(first, again);
    {
        User b;
        b.make("localhost", ports_.tls, &seen);
        ASSERT_EQ(0, login(b, &result));
        std::string other;
        openSession(&other);
        EXPECT_NE(first, other);
        EXPECT_FALSE(other.empty());
    }
}

// Credentials in freed engine memory, seen through the memory test's seam.
const char kSecret[] = "pw-Quillet-7731";
std::atomic<int> gSecretsFreed{0};
void scanFreed(const void *block, size_t size)
{
    const char *p = static_cast<const char *>(block);
    for (size_t i = 0; i + sizeof kSecret - 1 <= size; i++)
        if (!memcmp(p + i, kSecret, sizeof kSecret - 1)) {
            gSecretsFreed++;
            return;
        }
}

TEST_F(Conn, TheLoginRequestLeavesNoCredentialInFreedMemory)
{
    User a;
    a.make("localhost", ports_.tls, nullptr);
    TQRESULT result = 1;
    List f;
    f.text(146, "tester").text(147, kSecret).list(300, std::move(List().text(1, kSecret)));
    gSecretsFreed = 0;
    tqMemSeams.freeing = scanFreed;
    EXPECT_EQ(0, tqTcpLogin(a.h, &result, f.p, nullptr));
    EXPECT_EQ(0, tqTcpSendCommand(a.h, "setpw", &result, f.p, nullptr));
    tqMemSeams.freeing = nullptr;
    EXPECT_EQ(0, gSecretsFreed.load());
    EXPECT_TRUE(waitLogged("\"command\":\"setpw\""));
}

TEST_F(Conn, TwoRequestsAnsweredInReverseOrderReachTheirCallers)
{
    Seen seen;
    User a;
    ASSERT_TRUE(loggedIn(a, &seen));
    // The slow reply is held until the fast request's whole exchange is done.
    control("set {\"command\":\"slow\",\"hold\":true,\"result\":11}");
    control("set {\"command\":\"fast\",\"result\":22}");

    std::atomic<int> order{0};
    int slowDone = 0, fastDone = 0;
    TQRESULT slowResult = 0, slowR = 1;
    RKF_FIELD *slowReply = nullptr;
    std::thread slow([&] {
        List f;
        f.text(7, "slow one");
        slowR = tqTcpSendCommandEx(a.h, 0, "slow", &slowResult, f.p, &slowReply);
        slowDone = ++order;
    });
    // The slow request goes first.
    EXPECT_TRUE(waitLogged("\"command\":\"slow\""));
    TQRESULT fastResult = 0;
    RKF_FIELD *fastReply = nullptr;
    EXPECT_EQ(0, tqTcpSendCommandEx(a.h, 0, "fast", &fastResult, nullptr, &fastReply));
    fastDone = ++order;
    control("release " + std::to_string(openSession()));
    slow.join();
    EXPECT_EQ(0, slowR);
    EXPECT_EQ(11, slowResult);
    EXPECT_EQ(22, fastResult);
    EXPECT_EQ(1, fastDone);
    EXPECT_EQ(2, slowDone);
    // Each caller got its own reply: transaction ids 2 and 3 after the login.
    RKF_FIELD *t1 = tqFieldFind(TQ_TAG_TRANSACTION, slowReply);
    RKF_FIELD *t2 = tqFieldFind(TQ_TAG_TRANSACTION, fastReply);
    ASSERT_TRUE(t1 && t2);
    EXPECT_STREQ("2", (const char *)t1->value);
    EXPECT_STREQ("3", (const char *)t2->value);
    tqFieldListFree(&slowReply);
    tqFieldListFree(&fastReply);
    EXPECT_EQ(0u, a.dropped());
}

TEST_F(Conn, AReplyAfterItsCallerGaveUpReachesNoLaterCaller)
{
    Seen seen;
    User a;
    ASSERT_TRUE(loggedIn(a, &seen));
    TQRESULT result = 0;
    // The wait gives up after about 100 ms; the reply is held until then.
    tqConnSeams.replyStepMs = 20;
    tqConnSeams.replySteps = 5;
    control("set {\"command\":\"slow\",\"hold\":true,\"result\":11}");
    control("set {\"command\":\"next\",\"result\":22}");
    RKF_FIELD *reply = nullptr;
    EXPECT_EQ(0x8912, tqTcpSendCommandEx(a.h, 0, "slow", &result, nullptr, &reply));
    EXPECT_EQ(nullptr, reply);
    EXPECT_TRUE(a.conn()->connected.load());
    control("release " + std::to_string(openSession()));
    // The late reply is freed as it comes; the next caller gets its own.
    ASSERT_TRUE(waitUntil([&] { return a.dropped() == 1; }));
    tqConnSeams.replySteps = TQ_REPLY_STEPS;
    EXPECT_EQ(0, tqTcpSendCommandEx(a.h, 0, "next", &result, nullptr, &reply));
    EXPECT_EQ(22, result);
    ASSERT_NE(nullptr, tqFieldFind(TQ_TAG_TRANSACTION, reply));
    EXPECT_STREQ("3", (const char *)tqFieldFind(TQ_TAG_TRANSACTION, reply)->value);
    tqFieldListFree(&reply);
    EXPECT_EQ(1u, a.dropped());
}

// Reply waits whose every step outlasts the test program's CTest time
// limit: a caller that slept its steps instead of being woken never ends.
static void stepsLongerThanTheTest()
{
    tqConnSeams.replyStepMs = 700000;
    tqConnSeams.replySteps = 2;
}

TEST_F(Conn, AFiledReplyWakesItsCallerAtOnce)
{
    Seen seen;
    User a;
    ASSERT_TRUE(loggedIn(a, &seen));
    stepsLongerThanTheTest();
    // Behind a short delay, so that each caller waits before its reply.
    control("set {\"command\":\"fast\",\"delay_ms\":200,\"result\":22}");
    for (int i = 0; i < 3; i++) {
        TQRESULT result = 0;
        EXPECT_EQ(0, tqTcpSendCommandEx(a.h, 0, "fast", &result, nullptr, nullptr));
        EXPECT_EQ(22, result);
    }
    EXPECT_EQ(0u, a.dropped());
}

TEST_F(Conn, ADisconnectWakesEveryWaitingCaller)
{
    Seen seen;
    User a;
    ASSERT_TRUE(loggedIn(a, &seen));
    stepsLongerThanTheTest();
    control("set {\"command\":\"never\",\"delay_ms\":600000,\"result\":11}");
    TQRESULT r[2] = {0, 0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; i++)
        callers.emplace_back([&, i] {
            TQRESULT result = 0;
            r[i] = tqTcpSendCommandEx(a.h, 0, "never", &result, nullptr, nullptr);
        });
    // Both requests reached the server and their callers wait.
    EXPECT_TRUE(waitUntil([&] {
        std::string log = control("log");
        size_t first = log.find("\"command\":\"never\"");
        return first != std::string::npos && log.find("\"command\":\"never\"", first + 1) != std::string::npos;
    }));
    tqTcpDisconnect(a.h);
    for (auto &t : callers) t.join();
    EXPECT_EQ(SV_TCP_ERR_CLOSED, r[0]);
    EXPECT_EQ(SV_TCP_ERR_CLOSED, r[1]);
}

// A presence event (101 from bob) as the test server's switches take it.
const char *const kEvent101 = "[{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]";

// Runs `work` on a thread of its own and waits up to 20 s for it to end.
// A wait that does not end is a fault: the connection is then dropped, so
// that the thread ends and the test can go on.
static bool endsOnItsOwn(User &u, const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    bool ended = waitUntil([&] { return done.load(); }) || waitUntil([&] { return done.load(); });
    if (!ended) tqTcpDisconnect(u.h);
    t.join();
    return ended;
}

// A reply wait ends after its steps whatever the server sends meanwhile:
// events that keep coming do not hold the caller, a reply that never ends
// (header lines without end, or lines that keep the reader waiting longer
// than a message may) ends the connection, and one that the listener
// keeps reading ends the wait at its overall limit. A reply behind a burst
// of events, or one that comes slowly but within a message's bounds,
// reaches its caller.
TEST_F(Conn, AReplyWaitEndsAfterItsStepsWhateverArrives)
{
    const std::string event = kEvent101;
    struct Case {
        const char *name;
        std::string slow;   // the switch of the request
        int pushed;         // events pushed before the request
        uint32_t takesMs;   // what the callback takes for each event
        uint32_t steps;     // of 100 ms
        uint32_t messageMs; // one message's waits for its bytes
        uint32_t replyMs;   // the wait in all
        TQRESULT r;
        TQRESULT result;
    } cases[] = {
        {"events every 20 ms and no reply",
         "{\"command\":\"slow\",\"no_reply\":true,\"stream_ms\":20,\"event\":" + event + "}", 0, 0, 5, 1000,
         TQ_REPLY_MS, 0x8912, 0},
        {"header lines without end", "{\"command\":\"slow\",\"endless_headers_ms\":5}", 0, 0, 3000, 60000,
         TQ_REPLY_MS, 0x890F, 0},
        {"header lines slower than a message's time", "{\"command\":\"slow\",\"endless_headers_ms\":100}", 0, 0,
         3000, 500, TQ_REPLY_MS, 0x890F, 0},
        {"a reply read for longer than the wait's limit", "{\"command\":\"slow\",\"result\":7,\"trickle_ms\":50}", 0,
         0, 3000, 60000, 1500, 0x8912, 0},
        {"a burst ahead of the reply", "{\"command\":\"slow\",\"result\":7}", 50, 10, 30, 1000, TQ_REPLY_MS, 0, 7},
        {"an event that comes a byte at a time",
         "{\"command\":\"slow\",\"result\":7,\"trickle_ms\":10,\"event_first\":true,\"event\":" + event + "}", 0, 0, 3,
         5000, TQ_REPLY_MS, 0, 7},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Seen seen;
        User a;
        ASSERT_TRUE(loggedIn(a, &seen));
        tqConnSeams.replyStepMs = 100;
        tqConnSeams.replySteps = k.steps;
        tqConnSeams.messageMs = k.messageMs;
        tqConnSeams.replyMs = k.replyMs;
        uint32_t takesMs = k.takesMs;
        seen.setInside([takesMs](uint32_t code) {
            if (code == TQ_EVT_PASS_101 && takesMs) tqOsSleep(takesMs);
        });
        control("set " + k.slow);
        const std::string push = "push " + std::to_string(openSession()) + " " + event;
        for (int i = 0; i < k.pushed; i++) control(push);
        TQRESULT r = 0, result = 0;
        EXPECT_TRUE(endsOnItsOwn(a, [&] { r = tqTcpSendCommand(a.h, "slow", &result, nullptr, nullptr); }));
        EXPECT_EQ(k.r, r);
        EXPECT_EQ(k.result, result);
        if (!k.r) {
            EXPECT_EQ(k.pushed ? k.pushed : 1, seen.count(TQ_EVT_PASS_101));
        }
        seen.setInside(nullptr);
        tqConnSeams.replyMs = TQ_REPLY_MS;
        control("clear");
        control("set {\"command\":\"login\",\"result\":0}");
    }
}

// A message's time counts the waits for the server's bytes, not the
// reader's own work: a large login reply that a busy machine takes far
// longer to decode than a message's time still signs in, and the listener
// reads the next reply within a bound of its own. The decoding takes about
// 2 s here (10 ms an allocation) against a bound of 1 s; the waits alone
// stay far below the bound even on a loaded two-core machine under Wine,
// where each receive of bytes already there takes 10-40 ms.
std::atomic<uint32_t> gBusyThread{0};
bool busyAllocation(size_t)
{
    if (tqOsThreadId() == gBusyThread.load()) tqOsSleep(10);
    return false;
}

TEST_F(Conn, ALargeReplyIsReadWholeOnABusyMachine)
{
    std::string many = "[";
    for (int i = 0; i < 200; i++)
        many += std::string(i ? "," : "") + "{\"tag\":7,\"type\":10,\"text\":\"" + std::string(1000, 'a' + i % 26) + "\"}";
    many += "]";
    control("set {\"command\":\"login\",\"result\":0,\"fields\":" + many + "}");
    tqConnSeams.messageMs = 1000;
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    gBusyThread = tqOsThreadId();
    tqMemSeams.refuse = busyAllocation;
    TQRESULT result = 1;
    EXPECT_EQ(0, login(a, &result));
    tqMemSeams.refuse = nullptr;
    gBusyThread = 0;
    EXPECT_EQ(0, result);
    // The listener reads the next reply within its own bound.
    control("set {\"command\":\"fast\",\"result\":22}");
    EXPECT_EQ(0, tqTcpSendCommand(a.h, "fast", &result, nullptr, nullptr));
    EXPECT_EQ(22, result);
}

// Replies to requests never made, each with a text of 1 MiB, are freed as
// they come instead of being kept until the connection ends.
std::atomic<int> gBigMade{0}, gBigFreed{0};
bool countBig(size_t size)
{
    if (size >= (1u << 20)) gBigMade++;
    return false;
}
void countBigFreed(const void *, size_t size)
{
    if (size >= (1u << 20)) gBigFreed++;
}

TEST_F(Conn, RepliesThatNoCallerWaitsForAreFreedAtOnce)
{
    Seen seen;
    User a;
    ASSERT_TRUE(loggedIn(a, &seen));
    gBigMade = 0;
    gBigFreed = 0;
    tqMemSeams.refuse = countBig;
    tqMemSeams.freeing = countBigFreed;
    control("set {\"command\":\"fast\",\"result\":22,\"stale\":8,\"stale_bytes\":1048576}");
    TQRESULT result = 0;
    // The stale replies come first: once the caller has its own, the
    // listener has read them all.
    EXPECT_EQ(0, tqTcpSendCommand(a.h, "fast", &result, nullptr, nullptr));
    EXPECT_EQ(22, result);
    EXPECT_EQ(8, gBigMade.load());
    EXPECT_EQ(8, gBigFreed.load());
    EXPECT_EQ(8u, a.dropped());
    tqMemSeams.refuse = nullptr;
    tqMemSeams.freeing = nullptr;
}

// A login whose own request the server leaves unanswered while it streams
// events: the events kept for after the login are bounded (past the bound
// the connection ends), and so are each of the login's waits and its time
// in all.
std::atomic<int> gKept{0};
void countKept(RKMM_HANDLE) { gKept++; }

TEST_F(Conn, ALoginThatIsNotAnsweredWhileEventsStreamEnds)
{
    struct Case {
        const char *name;
        uint32_t heldBytes;
        uint32_t steps;   // of 100 ms
        uint32_t loginMs;
        TQRESULT r;
    } cases[] = {
        {"the events kept reach their bound", 16384, TQ_REPLY_STEPS, TQ_LOGIN_MS, 0x890F},
        {"the wait's steps run out", TQ_HELD_BYTES, 5, TQ_LOGIN_MS, 0x8912},
        {"the login's time runs out", TQ_HELD_BYTES, TQ_REPLY_STEPS, 3000, 0x8912},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Seen seen;
        User a;
        a.make("localhost", ports_.tls, &seen);
        tqConnSeams.heldBytes = k.heldBytes;
        tqConnSeams.replySteps = k.steps;
        tqConnSeams.loginMs = k.loginMs;
        tqConnSeams.eventTaken = countKept;
        gKept = 0;
        control(std::string("set {\"command\":\"getlist\",\"no_reply\":true,\"stream_ms\":1,\"event\":") + kEvent101 +
                "}");
        TQRESULT r = 0, loginR = 1, result = 1;
        EXPECT_TRUE(endsOnItsOwn(a, [&] {
            // As a login does: the exchange, then its own requests.
            if (tqConnLoginBegin(a.h)) return;
            loginR = login(a, &result);
            if (!loginR) r = tqTcpSendCommand(a.h, "getlist", &result, nullptr, nullptr);
            tqConnLoginEnd(a.h);
        }));
        EXPECT_EQ(0, loginR);
        EXPECT_EQ(k.r, r);
        // No more than the bound of events was kept.
        EXPECT_LE((uint64_t)gKept.load() * 32, (uint64_t)k.heldBytes);
        tqConnSeams.eventTaken = nullptr;
        tqTcpDisconnect(a.h);
        control("clear");
        control("set {\"command\":\"login\",\"result\":0}");
    }
}

// Over TLS 1.3 the server's session tickets come before the login reply:
// the reader takes them and waits on the socket for the reply, rather
// than pausing as if nothing had come.
std::atomic<uint32_t> gSleeper{0};
std::atomic<int> gSlept{0};
void countSleeps(const char *, uint32_t, uint64_t)
{
    if (tqOsThreadId() == gSleeper.load()) gSlept++;
}

TEST_F(Conn, ALoginReplyBehindSessionTicketsIsReadWithoutAPause)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    // The reply comes well after the tickets.
    control("set {\"command\":\"login\",\"result\":0,\"delay_ms\":100,\"times\":1}");
    gSleeper = tqOsThreadId();
    gSlept = 0;
    TQOS_SLEEP_HOOK before = tqOsSetSleepHook(countSleeps);
    TQRESULT result = 1;
    EXPECT_EQ(0, login(a, &result));
    tqOsSetSleepHook(before);
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, gSlept.load());
    SV_TCP_SOCKET *sock = tqConnSocket(a.conn());
    ASSERT_NE(nullptr, sock->tls);
    EXPECT_EQ(TLS1_3_VERSION, SSL_version((SSL *)sock->tls));
}

TEST_F(Conn, PushedEventsReachTheCallbackOnTheListenerThread)
{
    Seen seen;
    User a;
    ASSERT_TRUE(loggedIn(a, &seen));
    TQRESULT result = 0;
    int id = openSession();
    ASSERT_GT(id, 0);
    control("push " + std::to_string(id) +
            " [{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
    ASSERT_TRUE(seen.waitFor(TQ_EVT_PASS_101));
    {
        std::lock_guard<std::mutex> g(seen.lock);
        EXPECT_EQ("cn=bob", seen.source);
        EXPECT_NE(tqOsThreadId(), seen.threads.back());
        EXPECT_EQ(__atomic_load_n(&a.rec->listenerThread, __ATOMIC_ACQUIRE), seen.threads.back());
    }

    // An event written together with a reply, between request and answer.
    control("set {\"command\":\"ping\",\"result\":5,\"event\":[{\"tag\":6012,\"type\":8,\"value\":104},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]}");
    EXPECT_EQ(0, tqTcpSendCommand(a.h, "ping", &result, nullptr, nullptr));
    EXPECT_EQ(5, result);
    EXPECT_TRUE(seen.waitFor(TQ_EVT_PASS_104));

    // An event whose code is a text is broken: the session ends with one 115
    // and nothing else is raised.
    size_t raised = 0;
    {
        std::lock_guard<std::mutex> g(seen.lock);
        raised = seen.codes.size();
    }
    control("push " + std::to_string(id) + " [{\"tag\":6012,\"type\":10,\"text\":\"101\"},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
    ASSERT_TRUE(seen.waitFor(TQ_EVT_CONNECTION_LOST));
    std::lock_guard<std::mutex> g(seen.lock);
    EXPECT_EQ(std::vector<uint32_t>{TQ_EVT_CONNECTION_LOST}, std::vector<uint32_t>(seen.codes.begin() + raised, seen.codes.end()));
}

TEST_F(Conn, ServerAddressWithLineBreaksIsRefused)
{
    for (const char *host : {"localhost\r\nX-Evil: 1", "local\nhost", "localhost\r"}) {
        User a;
        a.make(host, ports_.tls, nullptr);
        TQRESULT result = 0;
        EXPECT_EQ(TQ_ERR_ARG, login(a, &result)) << host;
    }
}

TEST_F(Conn, RequestWhileNotConnectedFails)
{
    User a;
    a.make("localhost", ports_.tls, nullptr);
    TQRESULT result = 0;
    EXPECT_EQ(0x890F, tqTcpSendCommand(a.h, "ping", &result, nullptr, nullptr));
    EXPECT_EQ(TQ_ERR_ARG, tqTcpSendCommand(a.h, nullptr, &result, nullptr, nullptr));
}

TEST_F(Conn, LoginAnsweredByARedirectFails)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    control("set {\"command\":\"login\",\"redirect\":\"https://elsewhere:443/\",\"times\":1}");
    TQRESULT result = 0;
    EXPECT_EQ(0x890F, login(a, &result));
    EXPECT_FALSE(a.conn()->connected.load());
    EXPECT_FALSE(a.conn()->loggedIn.load());
    EXPECT_EQ(0, seen.count(115));
}

TEST_F(Conn, ServerEvent114AndADropEachGiveOneEvent)
{
    Seen seen;
    User a;
    ASSERT_TRUE(loggedIn(a, &seen));
    TQRESULT result = 0;
    int ended = gListenersEnded;
    control("push " + std::to_string(openSession()) + " [{\"tag\":6012,\"type\":8,\"value\":114},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
    ASSERT_TRUE(waitUntil([&] { return gListenersEnded > ended; }));
    EXPECT_EQ(0x890F, tqTcpSendCommand(a.h, "ping", &result, nullptr, nullptr));
    EXPECT_EQ(1, seen.count(TQ_EVT_SERVER_DISCONNECT));
    EXPECT_EQ(0, seen.count(TQ_EVT_CONNECTION_LOST));

    // The server drops the next session while a request waits for its reply.
    ASSERT_EQ(0, login(a, &result));
    ended = gListenersEnded;
    control("set {\"command\":\"hang\",\"no_reply\":true}");
    TQRESULT hangR = 0;
    std::thread waiter([&] { hangR = tqTcpSendCommand(a.h, "hang", &result, nullptr, nullptr); });
    EXPECT_TRUE(waitLogged("\"command\":\"hang\""));
    control("drop " + std::to_string(openSession()));
    waiter.join();
    EXPECT_EQ(0x890F, hangR);
    ASSERT_TRUE(waitUntil([&] { return gListenersEnded > ended; }));
    EXPECT_EQ(1, seen.count(TQ_EVT_CONNECTION_LOST));
    EXPECT_EQ(1, seen.count(TQ_EVT_SERVER_DISCONNECT));
}

// Wrong bytes inside a message leave the stream behind it unknown, whatever
// the error: the connection is dropped (event 115). A bad type is a drop
// code already; a reply over the field limit (0xAB04) and a failed
// allocation (0xAB01) are not.
std::atomic<int> gRefused{0};
bool refuse4321(size_t size)
{
    if (size != 4321) return false;
    gRefused++;
    return true;
}

TEST_F(Conn, AFailureInsideABodyCountsAsADrop)
{
    std::string many = "[";
    for (int i = 0; i < 5864; i++) many += std::string(i ? "," : "") + "{\"tag\":7,\"type\":8,\"value\":1}";
    many += "]";
    const std::string big(4320, 'x');
    struct Case {
        const char *name;
        std::string set;   // the reply's switch, or empty
        std::string push;  // the event's fields, or empty
    } cases[] = {
        {"reply of a bad type", "{\"command\":\"bad\",\"malform\":\"type\"}", ""},
        {"reply over the field limit", "{\"command\":\"bad\",\"fields\":" + many + "}", ""},
        {"reply text without memory", "{\"command\":\"bad\",\"fields\":[{\"tag\":7,\"type\":10,\"text\":\"" + big + "\"}]}",
         ""},
        {"event of a bad type", "", "{\"fields\":[{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}],\"malform\":\"type\"}"},
        {"event text without memory", "",
         "[{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"},{\"tag\":7,\"type\":10,\"text\":\"" + big + "\"}]"},
    };
    tqMemSeams.refuse = refuse4321;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Seen seen;
        User a;
        ASSERT_TRUE(loggedIn(a, &seen));
        TQRESULT result = 0;
        int ended = gListenersEnded;
        if (!k.set.empty()) {
            control("set " + k.set);
            EXPECT_EQ(0x890F, tqTcpSendCommand(a.h, "bad", &result, nullptr, nullptr));
        } else {
            control("push " + std::to_string(openSession()) + " " + k.push);
        }
        ASSERT_TRUE(waitUntil([&] { return gListenersEnded > ended; }));
        EXPECT_FALSE(a.conn()->connected.load());
        EXPECT_EQ(1, seen.count(TQ_EVT_CONNECTION_LOST));
        EXPECT_EQ(0, seen.count(TQ_EVT_PASS_101));
        control("clear");
        control("set {\"command\":\"login\",\"result\":0}");
    }
    tqMemSeams.refuse = nullptr;
    EXPECT_EQ(2, gRefused.load());
}

// What the server sends right behind the login reply, read before the login
// returns: a drop makes the login fail, which tells the client, and no event
// tells it again; an event (114 too) waits until the login has completed.
TQ_CONN *gClosing = nullptr;
std::atomic<int> gTaken{0};
void countTaken(RKMM_HANDLE) { gTaken++; }
void waitForTheListener(RKMM_HANDLE)
{
    waitUntil([] { return gTaken > 0 || !gClosing->connected.load(); });
}

TEST_F(Conn, WhatComesRightBehindTheLoginReply)
{
    struct Case {
        const char *event;
        TQRESULT login;
        uint32_t code; // the one event the client sees, 0 for none
    } cases[] = {
        {"[{\"tag\":6012,\"type\":8,\"value\":114},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]", 0,
         TQ_EVT_SERVER_DISCONNECT},
        {"[{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}],"
         "\"event_malform\":\"type\"",
         0x890F, 0},
    };
    tqConnSeams.eventTaken = countTaken;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.event);
        Seen seen;
        User a;
        a.make("localhost", ports_.tls, &seen);
        control(std::string("set {\"command\":\"login\",\"result\":0,\"times\":1,\"event\":") + k.event + "}");
        gClosing = a.conn();
        gTaken = 0;
        int ended = gListenersEnded;
        tqConnSeams.listenerStarted = waitForTheListener;
        TQRESULT result = 1;
        EXPECT_EQ(k.login, login(a, &result));
        tqConnSeams.listenerStarted = nullptr;
        ASSERT_TRUE(waitUntil([&] { return gListenersEnded > ended; }));
        EXPECT_EQ(k.code ? 1 : 0, seen.count(TQ_EVT_SERVER_DISCONNECT) + seen.count(TQ_EVT_CONNECTION_LOST));
        if (k.code) { EXPECT_EQ(1, seen.count(k.code)); }
        EXPECT_FALSE(a.conn()->loggedIn.load());
        EXPECT_FALSE(a.conn()->connected.load());
        uint32_t family = 0;
        EXPECT_EQ(TQ_ERR_NOT_LOGGED_IN, TQTcpGetMyConnectionAddress(a.h, &family, nullptr, 0));
    }
    tqConnSeams.eventTaken = nullptr;
}

TEST_F(Conn, TheCertificateEventDecidesAboutTheServer)
{
    // Refused by the callback: the login fails and the connection is closed.
    {
        Seen seen;
        seen.answer135 = 1;
        User a;
        a.make("localhost", ports_.tls, &seen);
        TQRESULT result = 0;
        EXPECT_EQ(TQ_ERR_CERT_REFUSED, login(a, &result));
        EXPECT_EQ(1, seen.count(TQ_EVT_VERIFY_CERTIFICATE));
        EXPECT_FALSE(a.conn()->connected.load());
        // The server sees the session closed.
        EXPECT_TRUE(waitUntil([&] { return openSession() == -1; }));
    }
    // A verified server is accepted without a callback.
    {
        User a;
        a.make("localhost", ports_.tls, nullptr);
        TQRESULT result = 1;
        EXPECT_EQ(0, login(a, &result));
        EXPECT_EQ(0, result);
        EXPECT_TRUE(a.conn()->loggedIn.load());
    }
    // The name does not match the certificate: refused without a callback,
    // reported as unverified and accepted when the callback says so.
    {
        User a;
        a.make("127.0.0.1", ports_.tls, nullptr);
        TQRESULT result = 0;
        EXPECT_EQ(TQ_ERR_CERT_REFUSED, login(a, &result));
    }
    {
        Seen seen;
        User a;
        a.make("127.0.0.1", ports_.tls, &seen);
        TQRESULT result = 0;
        EXPECT_EQ(0, login(a, &result));
        EXPECT_NE(0u, seen.certFlags);
    }
    // An untrusted chain: the CA file does not hold the server's issuer.
    {
        tqTcpSetCaFile((ports_.dir + "server.pem").c_str());
        User a;
        a.make("localhost", ports_.tls, nullptr);
        TQRESULT result = 0;
        EXPECT_EQ(TQ_ERR_CERT_REFUSED, login(a, &result));
    }
    // The roots follow what the CA file holds at each connect, under the
    // same name: the issuer, another certificate, the issuer again, nothing.
    auto bytesOf = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string roots = ports_.dir + "roots.pem";
    tqTcpSetCaFile(roots.c_str());
    for (auto [from, expected] : {std::pair<const char *, TQRESULT>{"ca.pem", 0},
                                  {"server.pem", TQ_ERR_CERT_REFUSED},
                                  {"ca.pem", 0},
                                  {nullptr, TQ_ERR_CERT_REFUSED}}) {
        std::ofstream(roots, std::ios::binary | std::ios::trunc) << (from ? bytesOf(ports_.dir + from) : "");
        User a;
        a.make("localhost", ports_.tls, nullptr);
        TQRESULT result = 0;
        EXPECT_EQ(expected, login(a, &result)) << (from ? from : "an empty file");
    }
}

// A peer that accepts the TCP connection and never answers the handshake,
// so that the connect runs long enough for progress events.
struct SilentPeer {
    TQOS_SOCKET fd = TQOS_NO_SOCKET;
    int port = 0;
    SilentPeer()
    {
        TQOS_SOCKADDR a;
        tqOsSockStartup(2, 2);
        if (tqOsSockResolve("127.0.0.1", 0, 1, 0, &a, 1) < 1) return;
        fd = tqOsSockListen(&a, 4);
        TQOS_SOCKADDR local;
        if (fd != TQOS_NO_SOCKET && tqOsSockLocalAddr(fd, &local) == 0) port = tqOsSockAddrPort(&local);
    }
    ~SilentPeer()
    {
        if (fd != TQOS_NO_SOCKET) tqOsSockClose(fd);
    }
};

TEST_F(Conn, AnsweringTheProgressEventAbortsTheConnect)
{
    SilentPeer peer;
    ASSERT_NE(0, peer.port);
    Seen seen;
    seen.answer120 = 1;
    User a;
    a.make("localhost", peer.port, &seen);
    TQRESULT result = 0;
    EXPECT_EQ(0x8913, login(a, &result));
    EXPECT_EQ(1, seen.count(TQ_EVT_CONNECTING));
    EXPECT_EQ(0u, __atomic_load_n(&a.rec->connectAbort, __ATOMIC_ACQUIRE));
    EXPECT_FALSE(a.conn()->connected.load());
}

TEST_F(Conn, RequestsFromInsideTheCallbackDoNotWait)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    std::atomic<int> calls{0};
    TQRESULT insideR = 1, insideResult = 1, unflaggedR = 0;
    RKF_FIELD *unflaggedReply = nullptr;
    uint64_t took = 0;
    seen.inside = [&](uint32_t code) {
        if (code != TQ_EVT_PASS_101) return;
        uint64_t start = tqOsTicks();
        List f;
        f.text(7, "from the callback");
        insideR = tqTcpSendCommandEx(a.h, TQ_SEND_CHECK_THREAD, "inside", &insideResult, f.p, nullptr);
        // Without the flag the caller wants a reply that only this thread
        // could read: an error at once, and nothing is sent.
        TQRESULT ignored = 0;
        unflaggedR = tqTcpSendCommandEx(a.h, 0, "unflagged", &ignored, f.p, &unflaggedReply);
        took = tqOsTicks() - start;
        calls++;
    };
    TQRESULT result = 0;
    ASSERT_EQ(0, login(a, &result));
    control("push " + std::to_string(openSession()) + " [{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(0, insideR);
    EXPECT_EQ(0, insideResult);
    EXPECT_EQ(0x8912, unflaggedR);
    EXPECT_EQ(nullptr, unflaggedReply);
    EXPECT_LT(took, 5000u);
    // The request carried transaction "0"; its reply is dropped, and the
    // connection goes on.
    EXPECT_TRUE(waitLogged("\"command\":\"inside\""));
    std::string log = control("log");
    EXPECT_NE(std::string::npos, log.find("POST /inside HTTP/1.0\\r\\n\\r\\n&ntag=7&cmd=0&val=from+the+callback&type=10&"
                                          "ntag=193&cmd=0&val=0&"))
        << log;
    EXPECT_EQ(0, tqTcpSendCommand(a.h, "after", &result, nullptr, nullptr));
    EXPECT_EQ(std::string::npos, control("log").find("\"command\":\"unflagged\""));
    EXPECT_GE(a.dropped(), 1u);

    // A disconnect from inside the callback returns instead of waiting for
    // the listener it runs on.
    seen.setInside([&](uint32_t code) {
        if (code == TQ_EVT_PASS_104) TQTcpForceDisconnect(a.h);
    });
    int ended = gListenersEnded;
    control("push " + std::to_string(openSession()) + " [{\"tag\":6012,\"type\":8,\"value\":104},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
    ASSERT_TRUE(waitUntil([&] { return gListenersEnded > ended; }));
    EXPECT_FALSE(a.conn()->connected.load());
    EXPECT_EQ(0x890F, tqTcpSendCommand(a.h, "after", &result, nullptr, nullptr));
    EXPECT_EQ(0, seen.count(TQ_EVT_CONNECTION_LOST));
    // Logging in again replaces the stopped listener.
    ASSERT_EQ(0, login(a, &result));
    EXPECT_EQ(0, tqTcpSendCommand(a.h, "after", &result, nullptr, nullptr));
}

// A reconnect from inside the callback: the new login starts a listener of
// its own, which reads the replies of later requests.
TEST_F(Conn, ALoginFromInsideTheCallbackStartsANewListener)
{
    struct Case {
        const char *name;
        const char *push; // what ends the first session
    } cases[] = {
        {"on a server event", "[{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]"},
        {"on event 114", "[{\"tag\":6012,\"type\":8,\"value\":114},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]"},
    };
    tqConnSeams.replySteps = 50; // a missing listener fails in 5 s
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Seen seen;
        User a;
        a.make("localhost", ports_.tls, &seen);
        std::atomic<int> relogins{0};
        TQRESULT reloginR = 1;
        seen.inside = [&](uint32_t code) {
            if (code != TQ_EVT_PASS_101 && code != TQ_EVT_SERVER_DISCONNECT) return;
            TQRESULT result = 1;
            reloginR = login(a, &result);
            relogins++;
        };
        TQRESULT result = 0;
        ASSERT_EQ(0, login(a, &result));
        int first = openSession();
        control("push " + std::to_string(first) + " " + k.push);
        ASSERT_TRUE(waitUntil([&] { return relogins.load() == 1; }));
        EXPECT_EQ(0, reloginR);
        EXPECT_GT(openSession(), first);
        control("set {\"command\":\"ping\",\"result\":9}");
        EXPECT_EQ(0, tqTcpSendCommand(a.h, "ping", &result, nullptr, nullptr));
        EXPECT_EQ(9, result);
        // The new listener delivers events as well.
        seen.setInside(nullptr);
        control("push " + std::to_string(openSession()) + " [{\"tag\":6012,\"type\":8,\"value\":104},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
        EXPECT_TRUE(seen.waitFor(TQ_EVT_PASS_104));
        EXPECT_EQ(0, seen.count(TQ_EVT_CONNECTION_LOST));
    }
}

std::atomic<int> gDestroyWaits{0};
void countDestroyWaits(RKMM_HANDLE) { gDestroyWaits++; }

// Destroying the record while a listener still runs on it: from inside
// its callback (the listener below the callback still uses the record), or
// from another thread while a listener that left off reading is still in
// its callback, which the destruction waits for (the listener uses the
// user until it ends). The record is freed when the listener ends.

TEST_F(Conn, DestroyingTheRecordWaitsForTheListener)
{
    struct Case {
        uint32_t code;   // the event whose callback destroys or disconnects
        bool elsewhere;  // destroyed on the test's thread meanwhile
    } cases[] = {
        {TQ_EVT_PASS_101, false},
        {TQ_EVT_SERVER_DISCONNECT, false},
        {TQ_EVT_PASS_101, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.code) + (k.elsewhere ? " elsewhere" : " inside"));
        Seen seen;
        User a;
        ASSERT_TRUE(loggedIn(a, &seen));
        TQRESULT result = 0;
        std::atomic<int> step{0};
        seen.setInside([&](uint32_t code) {
            if (code != k.code) return;
            if (!k.elsewhere) {
                tqConnDestroy(a.h);
                return;
            }
            TQTcpForceDisconnect(a.h);
            step = 1;
            waitUntil([&] { return step.load() == 2; });
        });
        int ended = gListenersEnded;
        control("push " + std::to_string(openSession()) + " [{\"tag\":6012,\"type\":8,\"value\":" +
                std::to_string(k.code) + "},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
        if (k.elsewhere) {
            // The destruction waits for the listener that the callback let
            // go of, until the callback has returned.
            ASSERT_TRUE(waitUntil([&] { return step.load() == 1; }));
            gDestroyWaits = 0;
            tqConnSeams.destroyWaits = countDestroyWaits;
            std::thread destroy([&] { tqConnDestroy(a.h); });
            EXPECT_TRUE(waitUntil([&] { return gDestroyWaits.load() == 1; }));
            step = 2;
            destroy.join();
            tqConnSeams.destroyWaits = nullptr;
        }
        ASSERT_TRUE(waitUntil([&] { return gListenersEnded > ended; }));
        EXPECT_EQ(0u, a.rec->connection);
        EXPECT_EQ(TQ_ERR_ARG, tqTcpSendCommand(a.h, "ping", &result, nullptr, nullptr));
        EXPECT_EQ(0, seen.count(TQ_EVT_CONNECTION_LOST));
    }
}

TEST_F(Conn, ConcurrentDisconnectsStopTheListenerOnce)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    TQRESULT result = 0;
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(0, login(a, &result));
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; i++) threads.emplace_back([&] { tqTcpDisconnect(a.h); });
        for (std::thread &t : threads) t.join();
        EXPECT_FALSE(a.conn()->connected.load());
        EXPECT_EQ(0u, a.conn()->listener.load());
    }
    EXPECT_EQ(0, seen.count(TQ_EVT_CONNECTION_LOST));
}

TEST_F(Conn, ServerInfoReportsHostAndPort)
{
    RKMM_HANDLE s = 0;
    ASSERT_EQ(0, tqServerCreate(0, &s));
    char host[16];
    uint16_t port = 1;
    EXPECT_EQ(0, TQGetServerInfo(s, host, sizeof host, &port));
    EXPECT_STREQ("", host);
    EXPECT_EQ(0, port);
    ASSERT_EQ(0, tqServerSetAddress(s, "im.example.test", 7421));
    EXPECT_EQ(TQ_ERR_TOO_LONG, TQGetServerInfo(s, host, 8, &port));
    EXPECT_STREQ("", host);
    EXPECT_EQ(0, TQGetServerInfo(s, host, sizeof host, &port));
    EXPECT_STREQ("im.example.test", host);
    EXPECT_EQ(7421, port);
    EXPECT_EQ(TQ_ERR_ARG, TQGetServerInfo(s, host, sizeof host, nullptr));
    EXPECT_EQ(TQ_ERR_ARG, TQGetServerInfo(0, host, sizeof host, &port));
    tqServerRelease(&s);
    EXPECT_EQ(0u, s);
}

// The listener's handling of one message, fed from memory to a record
// without a socket.
class Record : public ::testing::Test {
protected:
    void SetUp() override
    {
        a.make("localhost", 1, &seen);
        saved = a.conn()->stream;
        a.conn()->stream = m.stream;
    }
    void TearDown() override { a.conn()->stream = saved; }

    TQRESULT feed(const std::string &bytes)
    {
        input = bytes;
        m.setInput(input);
        uint32_t lead = 0;
        return tqConnReadMessage(a.h, a.rec, a.conn(), &lead);
    }
    static std::string reply(const Bin &fields) { return "HTTP/1.0 200 OK\r\n\r\n" + fields.b + std::string(1, '\0'); }
    static std::string event(const Bin &fields) { return Bin().u32(TQ_EVENT_LEAD_IN).b + fields.b + Bin().u16(0).b; }

    Seen seen;
    User a;
    TqMemStream m;
    TQ_STREAM saved;
    std::string input;
};

TEST_F(Record, FieldsAreReadByTheirWireType)
{
    Bin ok194 = Bin().rf(RKF_TYPE_TEXT, TQ_TAG_RESULT).text("0");
    struct Case {
        const char *name;
        std::string bytes;
        TQRESULT read;      // what reading the message gives the listener
        uint32_t filed;     // replies handed to the caller waiting for "7"
        int raised;         // events 101 raised
        const char *source; // the raised event's source
    } cases[] = {
        {"reply id as a number", reply(Bin().rf(RKF_TYPE_LONG, 193).u32(7).raw(ok194.b)), 0, 0, 0, ""},
        {"reply id as a list", reply(Bin().rf(RKF_TYPE_LIST, 193).u32(1).rf(RKF_TYPE_LONG, 1).u32(7).raw(ok194.b)), 0, 0, 0,
         ""},
        {"reply without an id", reply(ok194), 0, 0, 0, ""},
        {"reply id as a text", reply(Bin().rf(RKF_TYPE_TEXT, 193).text("7").raw(ok194.b)), 0, 1, 0, ""},
        // A broken event (no code or no source DN as a number and a text)
        // ends the session and raises nothing itself.
        {"event code as a text", event(Bin().ef(6012, RKF_TYPE_TEXT).text("101").ef(6021, RKF_TYPE_DN).text("cn=bob")),
         TQ_ERR_BAD_REPLY, 0, 0, ""},
        {"event code as a list",
         event(Bin().ef(6012, RKF_TYPE_LIST).u32(1).ef(1, RKF_TYPE_LONG).u32(101).u16(0).ef(6021, RKF_TYPE_DN).text("cn=bob")),
         TQ_ERR_BAD_REPLY, 0, 0, ""},
        {"event source as a number", event(Bin().ef(6012, RKF_TYPE_LONG).u32(101).ef(6021, RKF_TYPE_LONG).u32(99)),
         TQ_ERR_BAD_REPLY, 0, 0, ""},
        {"event with a text source", event(Bin().ef(6012, RKF_TYPE_SHORT).u32(101).ef(6021, RKF_TYPE_DN).text("cn=bob")),
         0, 0, 1, "cn=bob"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        seen.codes.clear();
        seen.source.clear();
        TQ_REPLY_WAITER w;
        w.id = "7";
        w.wake = tqOsSemCreate(0, 10);
        w.next = nullptr;
        w.reply.store(nullptr);
        a.conn()->waiters = &w;
        EXPECT_EQ(k.read, feed(k.bytes));
        a.conn()->waiters = nullptr;
        EXPECT_EQ(input.size(), m.pos);
        RKF_FIELD *got = w.reply.load();
        EXPECT_EQ(k.filed, got ? 1u : 0u);
        EXPECT_EQ(std::vector<uint32_t>(k.raised, TQ_EVT_PASS_101), seen.codes);
        EXPECT_EQ(k.source, seen.source);
        tqFieldListFree(&got);
        tqOsSemClose(w.wake);
    }
}

} // namespace
