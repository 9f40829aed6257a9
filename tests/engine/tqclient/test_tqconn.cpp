// The server connection against the running test server over TLS on
// loopback: login with the client certificate, requests answered out of
// order, events pushed to the callback on the listener thread, teardown,
// and the certificate and progress events. The CTest fixture starts the
// server with a certificate for "localhost" from a CA in the same folder as
// the "ready" file named by TQ_TESTSRV_READY.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tqos.h"
#include "platform/tqossock.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/tqevent.h"
#include "tqclient/cmsgpres/tqtcpconn.h"
#include "tqclient/cmsgpres/tquser.h"
#include "tqtestsock.h"
#include "tqtestsrv.h"
#include "wiretest.h"

using wiretest::List;

namespace {

// What the event callback saw.
struct Seen {
    // Held by onEvent while it writes the fields below and by count while it reads the codes,
    // because callbacks arrive on other threads than the one running the test.
    std::mutex lock;
    std::vector<uint32_t> codes;
    // Filled together with codes under the same lock, so entry i here is the thread that delivered
    // entry i there.
    std::vector<uint32_t> threads;
    // Starts with all bits set so that a test expecting 0 passes only if the certificate event
    // really filled it in.
    uint32_t certFlags = 0xFFFFFFFF;
    uint32_t certSize = 0;
    // Keeps the last source that could be read; an event for which TQGetEventSource fails leaves
    // the earlier text in place.
    std::string source;
    // What onEvent returns for event 135 (certificate) and 120 (connecting). With 0 the login goes
    // on; the tests set 1 to refuse the server or abort the connect.
    int answer135 = 0;
    int answer120 = 0;
    // Runs inside the callback for server events (not 120/135).
    std::function<void(uint32_t)> inside;

    // Takes the lock itself, and std::mutex is not recursive, so a caller must not hold it
    // already.
    int count(uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (uint32_t c : codes) n += c == code;
        return n;
    }
    // Waits up to 10 s for an event code.
    bool waitFor(uint32_t code, int times = 1)
    {
        // The count runs over the whole life of this object and is not reset by a new login, so a
        // test waiting for a second loss of connection has to pass times = 2.
        for (int i = 0; i < 1000; i++) {
            if (count(code) >= times) return true;
            tqOsSleep(10);
        }
        return false;
    }
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    // The pointer was stored by User::make. The Seen has to outlive the connection, which is why
    // the tests declare it before the User: locals are destroyed in reverse order, so the
    // connection is gone first.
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
            // The null buffer asks for the size alone; the tests only check that a certificate of
            // plausible length is there.
            TQGetEventCertificate(event, &s->certSize, nullptr);
            answer = s->answer135;
        } else if (code == TQ_EVT_CONNECTING) {
            answer = s->answer120;
        } else {
            char dn[128] = "";
            if (TQGetEventSource(event, dn, sizeof dn) == 0) s->source = dn;
        }
    }
    // Called after the lock is released, because the hook may send requests or disconnect. With
    // the lock still held, the test thread polling count() would block for that whole time.
    if (code != TQ_EVT_VERIFY_CERTIFICATE && code != TQ_EVT_CONNECTING && s->inside) s->inside(code);
    return answer;
}

// A user object with a server address record and a connection record.
struct User {
    // Stays 0 until make has allocated the record; the destructor takes 0 to mean that there is
    // nothing to tear down.
    RKMM_HANDLE h = 0;
    TQ_USER *rec = nullptr;

    // Must return void, since gtest's ASSERT macros leave the function with a plain return. They
    // end make only, not the test that called it. The server record has to exist before its
    // address can be set, and the connection is created last, on a finished record.
    void make(const char *host, int port, Seen *seen)
    {
        ASSERT_EQ(0, RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_USER), &h, &rec));
        rec->self = h;
        ASSERT_EQ(0, svLockCreate(&rec->lock));
        ASSERT_EQ(0, tqServerCreate(h, &rec->server));
        ASSERT_EQ(0, tqServerSetAddress(rec->server, host, (uint16_t)port));
        // Without a Seen the user has no callback at all, which the certificate tests use to see
        // what is decided when nobody can be asked.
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
        // The connection goes first and the record last: the server handle and the lock live
        // inside the record, so it must still be there while they are released.
        tqConnDestroy(h);
        tqServerRelease(&rec->server);
        svLockDestroy(&rec->lock);
        RKMEM_FREE(&h);
    }
    // The pointer is used after the unlock, so it is good only while the user's connection exists.
    // It lets tests look at the flags, the listener and the pending replies directly.
    TQ_CONN *conn()
    {
        TQ_CONN *c = nullptr;
        RKMEM_LOCK(rec->connection, &c);
        RKMM_UNLOCK(rec->connection);
        return c;
    }
};

class Conn : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!tqTestSrvReadPorts(ports_, why)) {
            // With the variable set, a server was promised and its absence is a failure; without
            // it the tests are merely skipped, for example when the binary is started by hand.
            if (getenv("TQ_TESTSRV_READY")) FAIL() << why;
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(control_.connect((uint16_t)ports_.control));
        control("clear");
        // The call names no user and one test below switches to another file, so every test sets
        // the right one again before it logs in.
        tqTcpSetCaFile((ports_.dir + "ca.pem").c_str());
        // Logins succeed unless a test says otherwise.
        control("set {\"command\":\"login\",\"result\":0}");
    }

    std::string control(const std::string &line) { return tqTestSrvControl(control_, line); }

    // The newest open TLS session: its id and client certificate digest.
    int openSession(std::string *fingerprint = nullptr, std::string *subject = nullptr)
    {
        std::string all = control("sessions");
        int id = -1;
        // A plain text scan, not a JSON parser: each session must be a flat object, because the
        // first '}' after a '{' is taken as its end. Starting at 1 skips a brace that would open
        // the whole answer. A later match overwrites an earlier one, so the last open session
        // listed wins, and -1 is left when there is none.
        for (size_t at = all.find('{', 1); at != std::string::npos; at = all.find('{', at + 1)) {
            size_t end = all.find('}', at);
            std::string s = all.substr(at, end - at);
            if (s.find("\"closed\":false") == std::string::npos || s.find("\"tls\":true") == std::string::npos)
                continue;
            size_t k = s.find("\"id\":");
            if (k == std::string::npos) continue;
            // 5 is the length of "id": with its quotes and colon, so atoi starts on the first
            // digit and stops at the character after the number.
            id = atoi(s.c_str() + k + 5);
            auto text = [&](const char *key, std::string *out) {
                size_t p = s.find(key);
                // A missing key leaves the caller's string as it was, and a null pointer means
                // that the caller does not want the value.
                if (!out || p == std::string::npos) return;
                p = s.find('"', p + strlen(key));
                *out = p == std::string::npos ? "" : s.substr(p + 1, s.find('"', p + 1) - p - 1);
            };
            text("\"client_cert_sha256\":", fingerprint);
            // The closing quote and colon are part of the key, so this search cannot hit
            // client_cert_sha256, which begins with the same letters.
            text("\"client_cert\":", subject);
        }
        return id;
    }

    // The return value says whether the exchange itself worked, while *result receives the
    // server's own answer. The reply fields are not asked for, so there is nothing for the caller
    // to free.
    TQRESULT login(User &u, TQRESULT *result)
    {
        List f;
        f.text(146, "tester");
        return tqTcpLogin(u.h, result, f.p, nullptr);
    }

    TqTestSrvPorts ports_;
    TqTestSocket control_;
};

TEST_F(Conn, LoginOverTlsWithTheClientCertificate)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    // Starts at 1 so that the 0 expected below shows the login stored the server's result.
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
    // The log holds line ends as the visible characters \r\n, hence the doubled backslashes here.
    EXPECT_NE(std::string::npos, log.find("Host: localhost:" + std::to_string(ports_.tls) + "\\r\\n")) << log;
    EXPECT_NE(std::string::npos, log.find("&type=10&ntag=24&cmd=0&val=127%2e0%2e0%2e1&type=10&ntag=193&cmd=0&val=1&"))
        << log;

    std::string first, subject;
    ASSERT_GT(openSession(&first, &subject), 0);
    EXPECT_NE(std::string::npos, subject.find("CN=OstrelQuillet")) << subject;
    EXPECT_FALSE(first.empty());

    uint32_t family = 0;
    char address[64] = "";
    EXPECT_EQ(0, TQTcpGetMyConnectionAddress(a.h, &family, address, sizeof address));
    EXPECT_TRUE(!strcmp(address, "127.0.0.1") || !strcmp(address, "::1")) << address;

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
        // The first user is still logged in here, so two sessions are open; the last one listed is
        // taken, which belongs to the user that logged in second.
        openSession(&other);
        EXPECT_NE(first, other);
        EXPECT_FALSE(other.empty());
    }
}

TEST_F(Conn, TwoRequestsAnsweredInReverseOrderReachTheirCallers)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    TQRESULT result = 0;
    ASSERT_EQ(0, login(a, &result));
    // The timing makes the order certain: the slow request leaves at about 0 ms and is answered at
    // about 600, while the fast one leaves at about 150 and is answered at once.
    control("set {\"command\":\"slow\",\"delay_ms\":600,\"result\":11}");
    // A late reply to a caller that gave up (the login's id, never used
    // again) is not handed to anyone else.
    {
        TQ_CONN *c = a.conn();
        List stale;
        stale.text(TQ_TAG_TRANSACTION, "1").text(TQ_TAG_RESULT, "99");
        // Other threads work on the pending list too, so it may only be changed while this
        // semaphore is held.
        ASSERT_EQ(0, svSemaphoreWait(&c->pendingLock, SV_WAIT_INFINITE));
        ASSERT_EQ(0, tqFieldAdd(&c->pending, TQ_TAG_PENDING_REPLY, 2, 0, 0, (uintptr_t)stale.p, RKF_TYPE_LIST));
        // The pending list now holds these fields and the disconnect at the end frees them, so the
        // local list has to let go of its pointer.
        stale.p = nullptr;
        svSemaphoreRelease(&c->pendingLock);
    }
    control("set {\"command\":\"fast\",\"result\":22}");

    // Each caller takes the next number when it returns, so the fast one should get 1 and the slow
    // one 2, though the slow one was sent first.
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
    tqOsSleep(150); // the slow request goes first
    TQRESULT fastResult = 0;
    RKF_FIELD *fastReply = nullptr;
    EXPECT_EQ(0, tqTcpSendCommandEx(a.h, 0, "fast", &fastResult, nullptr, &fastReply));
    fastDone = ++order;
    // The values written by the thread are plain variables; they may be read only after the join.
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
    // Both real replies were taken out by their callers, so the one left must be the planted reply
    // with result 99.
    ASSERT_EQ(1u, tqFieldCount(a.conn()->pending));
    RKF_FIELD *left = (RKF_FIELD *)a.conn()->pending[0].value;
    EXPECT_STREQ("99", (const char *)tqFieldFind(TQ_TAG_RESULT, left)->value);
    // The next disconnect frees it.
    tqTcpDisconnect(a.h);
    EXPECT_EQ(0u, tqFieldCount(a.conn()->pending));
}

TEST_F(Conn, PushedEventsReachTheCallbackOnTheListenerThread)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    TQRESULT result = 0;
    ASSERT_EQ(0, login(a, &result));
    int id = openSession();
    ASSERT_GT(id, 0);
    // Tag 6012 carries the event code, here 108 for a received message, and tag 6021 the text that
    // the callback reads as the source.
    control("push " + std::to_string(id) +
            " [{\"tag\":6012,\"type\":8,\"value\":108},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
    ASSERT_TRUE(seen.waitFor(TQ_EVT_RECEIVE_MESSAGE));
    {
        std::lock_guard<std::mutex> g(seen.lock);
        EXPECT_EQ("cn=bob", seen.source);
        EXPECT_NE(tqOsThreadId(), seen.threads.back());
        // Read atomically because the field is shared with the listener thread.
        EXPECT_EQ(__atomic_load_n(&a.rec->listenerThread, __ATOMIC_ACQUIRE), seen.threads.back());
    }

    // An event written together with a reply, between request and answer.
    control("set {\"command\":\"ping\",\"result\":5,\"event\":[{\"tag\":6012,\"type\":8,\"value\":112}]}");
    // The event and the reply arrive on the same connection, so the reader must tell them apart:
    // the caller gets 5 and the callback gets the typing event.
    EXPECT_EQ(0, tqTcpSendCommand(a.h, "ping", &result, nullptr, nullptr));
    EXPECT_EQ(5, result);
    EXPECT_TRUE(seen.waitFor(TQ_EVT_USER_TYPING));
    EXPECT_EQ(0, seen.count(115));
}

TEST_F(Conn, ServerAddressWithLineBreaksIsRefused)
{
    // The host name is written into the request's Host line, where a line break would end that
    // line and begin another header. Even a single trailing CR must be refused.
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
    // A missing command is reported as a bad argument even without a connection, so the arguments
    // are checked before the connection state.
    EXPECT_EQ(TQ_ERR_ARG, tqTcpSendCommand(a.h, nullptr, &result, nullptr, nullptr));
}

} // namespace

namespace {

TEST_F(Conn, LoginAnsweredByARedirectFails)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    control("set {\"command\":\"login\",\"redirect\":\"https://elsewhere:443/\",\"times\":1}");
    TQRESULT result = 0;
    // The redirect is not followed. The login ends with the same code as a request without a
    // connection, and neither flag may stay set.
    EXPECT_EQ(0x890F, login(a, &result));
    EXPECT_FALSE(a.conn()->connected.load());
    EXPECT_FALSE(a.conn()->loggedIn.load());
    EXPECT_EQ(0, seen.count(115));
}

TEST_F(Conn, ServerEvent114AndADropEachGiveOneEvent)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    TQRESULT result = 0;
    ASSERT_EQ(0, login(a, &result));
    control("push " + std::to_string(openSession()) + " [{\"tag\":6012,\"type\":8,\"value\":114}]");
    ASSERT_TRUE(seen.waitFor(TQ_EVT_SERVER_DISCONNECT));
    // The event can be seen before the connection is marked closed, so the flag gets up to 100 *
    // 10 ms, one second, to change.
    for (int i = 0; i < 100 && a.conn()->connected.load(); i++) tqOsSleep(10);
    EXPECT_EQ(0x890F, tqTcpSendCommand(a.h, "ping", &result, nullptr, nullptr));
    // Leaves time for a wrong second event to arrive; counting at once could miss it.
    tqOsSleep(200);
    EXPECT_EQ(1, seen.count(TQ_EVT_SERVER_DISCONNECT));
    EXPECT_EQ(0, seen.count(TQ_EVT_CONNECTION_LOST));

    // The server drops the next session while a request waits for its reply.
    ASSERT_EQ(0, login(a, &result));
    control("set {\"command\":\"hang\",\"no_reply\":true}");
    TQRESULT hangR = 0;
    std::thread waiter([&] { hangR = tqTcpSendCommand(a.h, "hang", &result, nullptr, nullptr); });
    // Gives the request time to reach the server, so that the drop hits a caller already waiting
    // for its reply.
    tqOsSleep(200);
    control("drop " + std::to_string(openSession()));
    waiter.join();
    EXPECT_EQ(0x890F, hangR);
    ASSERT_TRUE(seen.waitFor(TQ_EVT_CONNECTION_LOST));
    tqOsSleep(200);
    EXPECT_EQ(1, seen.count(TQ_EVT_CONNECTION_LOST));
    // Still 1 from the first half of the test, as the same Seen is used throughout: the drop must
    // not add another disconnect event.
    EXPECT_EQ(1, seen.count(TQ_EVT_SERVER_DISCONNECT));
}

TEST_F(Conn, ABrokenReplyBodyCountsAsADrop)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    TQRESULT result = 0;
    ASSERT_EQ(0, login(a, &result));
    control("set {\"command\":\"bad\",\"malform\":\"type\"}");
    EXPECT_EQ(0x890F, tqTcpSendCommand(a.h, "bad", &result, nullptr, nullptr));
    ASSERT_TRUE(seen.waitFor(TQ_EVT_CONNECTION_LOST));
    EXPECT_FALSE(a.conn()->connected.load());
    tqOsSleep(100);
    EXPECT_EQ(1, seen.count(TQ_EVT_CONNECTION_LOST));

    // The same for a broken event body, read by the listener alone.
    ASSERT_EQ(0, login(a, &result));
    control("push " + std::to_string(openSession()) +
            " {\"fields\":[{\"tag\":6012,\"type\":8,\"value\":108}],\"malform\":\"type\"}");
    // The loss caused by the broken reply above is the first, so this waits for a total of two.
    ASSERT_TRUE(seen.waitFor(TQ_EVT_CONNECTION_LOST, 2));
    for (int i = 0; i < 100 && a.conn()->connected.load(); i++) tqOsSleep(10);
    EXPECT_FALSE(a.conn()->connected.load());
    EXPECT_EQ(0, seen.count(TQ_EVT_RECEIVE_MESSAGE));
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
        int open = 0;
        // The server notices the close a little later, so it is asked for up to 100 * 50 ms, five
        // seconds, until openSession finds nothing and returns -1.
        for (int i = 0; i < 100 && (open = openSession()) != -1; i++) tqOsSleep(50);
        EXPECT_EQ(-1, open);
    }
    // The name does not match the certificate: refused without a callback,
    // reported as unverified and accepted when the callback says so.
    {
        User a;
        // Reaches the same server by address, but its certificate is made out to "localhost".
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
}

// A peer that accepts the TCP connection and never answers the handshake,
// so that the connect runs long enough for progress events.
struct SilentPeer {
    TQOS_SOCKET fd = TQOS_NO_SOCKET;
    // Stays 0 when any step of the setup fails; the test checks this before it connects.
    int port = 0;
    SilentPeer()
    {
        TQOS_SOCKADDR a;
        tqOsSockStartup(2, 2);
        if (tqOsSockResolve("127.0.0.1", 0, 1, 0, &a, 1) < 1) return;
        // Nothing ever calls accept: the system completes TCP connects for a listening socket by
        // itself, so the client gets through and then waits for a handshake that never comes. Port
        // 0 lets the system choose a free port, which is read back below.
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
    // The abort request must not outlast the login that it ended.
    EXPECT_EQ(0u, __atomic_load_n(&a.rec->connectAbort, __ATOMIC_ACQUIRE));
    EXPECT_FALSE(a.conn()->connected.load());
}

TEST_F(Conn, RequestsFromInsideTheCallbackDoNotWait)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    std::atomic<int> calls{0};
    TQRESULT insideR = 1, insideResult = 1;
    uint64_t took = 0;
    seen.inside = [&](uint32_t code) {
        if (code != TQ_EVT_RECEIVE_MESSAGE) return;
        uint64_t start = tqOsTicks();
        List f;
        f.text(7, "from the callback");
        // The listener thread runs this callback and also reads the replies, so waiting here would
        // wait for itself. The request is sent and returns at once with result 0.
        insideR = tqTcpSendCommandEx(a.h, TQ_SEND_CHECK_THREAD, "inside", &insideResult, f.p, nullptr);
        took = tqOsTicks() - start;
        // Raised last, so a test that sees it non-zero can read the results written above.
        calls++;
    };
    TQRESULT result = 0;
    ASSERT_EQ(0, login(a, &result));
    control("push " + std::to_string(openSession()) + " [{\"tag\":6012,\"type\":8,\"value\":108}]");
    ASSERT_TRUE(seen.waitFor(TQ_EVT_RECEIVE_MESSAGE));
    // The code is recorded before the hook runs, so the event having been seen does not mean that
    // the request is finished.
    for (int i = 0; i < 500 && !calls; i++) tqOsSleep(10);
    EXPECT_EQ(0, insideR);
    EXPECT_EQ(0, insideResult);
    EXPECT_LT(took, 5000u);
    // The request carried transaction "0"; its reply is dropped, and the
    // connection goes on.
    tqOsSleep(200);
    std::string log = control("log");
    EXPECT_NE(std::string::npos, log.find("POST /inside HTTP/1.0\\r\\n\\r\\n&ntag=7&cmd=0&val=from+the+callback&type=10&"
                                          "ntag=193&cmd=0&val=0&"))
        << log;
    EXPECT_EQ(0, tqTcpSendCommand(a.h, "after", &result, nullptr, nullptr));
    // The reply to transaction 0 has no caller, and it must not stay in the pending list either.
    EXPECT_EQ(0u, tqFieldCount(a.conn()->pending));

    // A disconnect from inside the callback returns instead of waiting for
    // the listener it runs on.
    seen.inside = [&](uint32_t code) {
        if (code == TQ_EVT_USER_TYPING) TQTcpForceDisconnect(a.h);
    };
    control("push " + std::to_string(openSession()) + " [{\"tag\":6012,\"type\":8,\"value\":112}]");
    ASSERT_TRUE(seen.waitFor(TQ_EVT_USER_TYPING));
    for (int i = 0; i < 300 && a.conn()->connected.load(); i++) tqOsSleep(10);
    EXPECT_EQ(0x890F, tqTcpSendCommand(a.h, "after", &result, nullptr, nullptr));
    // A disconnect asked for by the client is not reported as a lost connection.
    EXPECT_EQ(0, seen.count(TQ_EVT_CONNECTION_LOST));
    // Logging in again replaces the stopped listener.
    ASSERT_EQ(0, login(a, &result));
    EXPECT_EQ(0, tqTcpSendCommand(a.h, "after", &result, nullptr, nullptr));
}

TEST_F(Conn, ConcurrentDisconnectsStopTheListenerOnce)
{
    Seen seen;
    User a;
    a.make("localhost", ports_.tls, &seen);
    TQRESULT result = 0;
    // The second round shows that a login still works after four threads raced to stop the
    // previous listener.
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(0, login(a, &result));
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; i++) threads.emplace_back([&] { tqTcpDisconnect(a.h); });
        for (std::thread &t : threads) t.join();
        EXPECT_FALSE(a.conn()->connected.load());
        // 0 means that no listener thread is left to be joined.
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
    // The name has 15 characters and needs 16 bytes with its terminator, exactly the size of host.
    // With 8 the call fails and leaves an empty string, not a shortened name.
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

} // namespace
