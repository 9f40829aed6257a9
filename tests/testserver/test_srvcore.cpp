// The test server end to end over loopback sockets: plain and TLS sessions,
// the catch-all, handlers, scenario switches and the control channel.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <dirent.h>
#include <netinet/tcp.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "srvcore.h"
#include "srvtestclient.h"

using namespace tqsrv;
using namespace tqsrvtest;

namespace {

// A self-signed client certificate, as a client would make for itself. The
// engine's own form is an RSA key, the version field set to the value 3 and
// an MD5 signature: the server must take that too.
struct ClientCert {
    // Both are owned and freed by the destructor, so a copy would free them twice; the tests hand
    // out pointers instead.
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    explicit ClientCert(bool engineForm)
    {
        key = engineForm ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
        cert = X509_new();
        // The version field counts from zero: 2 means X.509 v3, and the engine's 3 is one beyond
        // that.
        X509_set_version(cert, engineForm ? 3 : 2);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        // Valid from now for 3600 seconds, an hour, which is ample for one test.
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        // This points into the certificate itself, so the entries added below change its subject
        // directly.
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, (const unsigned char *)"US", -1, -1, 0);
        const char *cn = engineForm ? "OstrelQuillet" : "Test Client";
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)cn, -1, -1, 0);
        // Issuer equals subject because the certificate is self-signed. The name is copied, so
        // this must follow the last entry added to it.
        X509_set_issuer_name(cert, name);
        // Signing comes last, since the signature covers the fields set above.
        X509_sign(cert, key, engineForm ? EVP_md5() : EVP_sha256());
    }
    ~ClientCert()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

bool haveIpv6()
{
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 sa = {};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    // Creating an IPv6 socket can work where no ::1 address is configured, so the loopback address
    // is actually bound. Port 0 lets the kernel pick a free one.
    bool ok = bind(fd, (sockaddr *)&sa, sizeof sa) == 0;
    close(fd);
    return ok;
}

// This process's open descriptors and threads.
int openDescriptors()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (readdir(d)) n++;
    closedir(d);
    // With descriptors 0, 1 and 2 open, readdir gives six entries: ".", "..", 0, 1, 2 and the
    // directory's own 3; 6 - 3 leaves 3.
    return n - 3;   // ".", ".." and the directory's own
}

int threadCount()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // "Threads:" is eight characters long, and atoi skips the white space between it and the
    // number. Without such a line the result is -1.
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) return atoi(line.c_str() + 8);
    return -1;
}

ServerConfig withTimeouts(int idleMs, int requestMs)
{
    // The other settings keep their defaults. The tests below pass 0 to switch a limit off.
    ServerConfig c;
    c.idleMs = idleMs;
    c.requestMs = requestMs;
    return c;
}

std::unique_ptr<Server> startServer(const ServerConfig &config)
{
    std::unique_ptr<Server> server(new Server(config));
    std::string error;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed start is recorded
    // here and the server is returned all the same.
    if (!server->start(error)) ADD_FAILURE() << error;
    return server;
}

class SrvServer : public ::testing::Test {
protected:
    // Each test gets a server of its own, so its log and its sessions start out empty.
    void SetUp() override { server_ = startServer(ServerConfig()); }

    // The id of the newest session, once the server has accepted it.
    int lastSession()
    {
        // connect() can return before the server has accepted, so this polls for up to 1000 x 10
        // ms = 10 s and gives 0 if no session appears. It does not wait for one particular client:
        // with an older session still listed, that one's id may be returned at once.
        for (int i = 0; i < 1000; i++) {
            auto all = server_->sessions();
            if (!all.empty()) return all.back().id;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // The clients are locals of the test bodies, so they close before the fixture destroys the
    // server.
    std::unique_ptr<Server> server_;
};

}  // namespace

TEST_F(SrvServer, CatchAllAnswersAndTheLogKeepsTheRequest)
{
    Client c;
    ASSERT_TRUE(c.connectTo(server_->plainPort()));
    std::string req = request("nosuchcommand", "7", "&ntag=146&cmd=0&val=a+b&type=10");
    ASSERT_TRUE(c.send(req));
    std::string status;
    std::vector<Field> reply = c.reply(&status);
    EXPECT_EQ(status, "HTTP/1.0 200 OK");
    ASSERT_GE(reply.size(), 2u);
    // The transaction id must be the first field of a reply, ahead of the result in tag 194.
    EXPECT_EQ(reply[0].tag, 193);
    EXPECT_EQ(reply[0].text, "7");
    EXPECT_EQ(text(reply, 194), std::to_string(kResultUnknownCommand));

    std::vector<LogEntry> log = server_->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].ok);
    // The raw text keeps "a+b" as it was sent, while the parsed field below has the plus decoded
    // to a space.
    EXPECT_EQ(log[0].raw, req);
    EXPECT_EQ(log[0].size, req.size());
    EXPECT_EQ(log[0].request.command, "nosuchcommand");
    EXPECT_EQ(text(log[0].request.fields, 146), "a b");
}

TEST_F(SrvServer, HandlersAndManySessionsAtOnce)
{
    // The list is added last, which is why the clients below find it with r.back(). The session id
    // in the text is not known to them, so they compare just the part up to the slash.
    server_->handle("echo", [](Server &, int session, const Request &req) {
        Reply r;
        r.fields.push_back(Field::textField(146, text(req.fields, 146) + "/" + std::to_string(session)));
        r.fields.push_back(Field::list(140, {Field::number(1, 8, 42)}));
        return r;
    });
    // The return type is spelled out because a body that only throws would be deduced as void.
    server_->handle("fails", [](Server &, int, const Request &) -> Reply { throw std::runtime_error("boom"); });
    // A reply the clients could not read counts as a failed handler.
    server_->handle("unsendable", [](Server &, int, const Request &) {
        Reply r;
        // The tag 0 is what makes this unsendable; the list and the item's type are the same as in
        // the echo handler.
        r.fields.push_back(Field::list(140, {Field::number(0, 8, 1)}));
        return r;
    });

    const int kClients = 8, kRequests = 20;
    std::vector<std::thread> threads;
    // Each thread writes its own element, so no lock is needed. A vector<bool> would not do,
    // because its elements share bytes.
    std::vector<int> good(kClients, 0);
    for (int i = 0; i < kClients; i++) {
        threads.emplace_back([this, i, &good] {
            Client c;
            // Leaves good[i] at 0, which the check after the joins reports as a failure.
            if (!c.connectTo(server_->plainPort())) return;
            // Requests go out back to back; replies come in their order.
            std::string all;
            for (int k = 0; k < kRequests; k++)
                all += request("echo", std::to_string(k + 1), "&ntag=146&cmd=0&val=c" + std::to_string(i) + "&type=10");
            c.send(all);
            for (int k = 0; k < kRequests; k++) {
                std::vector<Field> r = c.reply();
                if (text(r, 193) == std::to_string(k + 1) && text(r, 194) == "0" &&
                    text(r, 146).rfind("c" + std::to_string(i) + "/", 0) == 0 && r.back().items.size() == 1 &&
                    r.back().items[0].value == 42)
                    good[i]++;
            }
        });
    }
    // The counts may be read only once the threads that write them have ended.
    for (auto &t : threads) t.join();
    for (int i = 0; i < kClients; i++) EXPECT_EQ(good[i], kRequests) << i;
    // 8 clients with 20 requests each make 160 entries, one for each request whatever the
    // interleaving.
    EXPECT_EQ(server_->log().size(), (size_t)(kClients * kRequests));

    Client c;
    ASSERT_TRUE(c.connectTo(server_->plainPort()));
    // Both failures go over one connection, so the second answer also shows that a failed handler
    // does not end the session.
    c.send(request("fails", "3") + request("unsendable", "4"));
    EXPECT_EQ(text(c.reply(), 194), std::to_string(kResultHandlerFailed));
    std::vector<Field> r = c.reply();
    EXPECT_EQ(text(r, 193), "4");
    EXPECT_EQ(text(r, 194), std::to_string(kResultHandlerFailed));
    // Nothing of the handler's own reply may get through, just the transaction id and the failure
    // result.
    EXPECT_EQ(findField(r, 140), nullptr);
}

TEST_F(SrvServer, TwoThousandConnectionsComeAndGo)
{
    // Taken once the server is running, so its listeners and standing threads are in the baseline
    // and only what sessions leave behind can exceed it.
    const int fds = openDescriptors(), threads = threadCount();
    const int kConnections = 2000;
    for (int i = 0; i < kConnections; i++) {
        Client c;
        ASSERT_TRUE(c.connectTo(server_->plainPort())) << i;
        // One connection in a hundred exchanges a request; the rest close straight after
        // connecting, when the server may hardly have accepted them. The Client's destructor
        // closes each one at the end of its round.
        if (i % 100 == 0) {
            c.send(request("x", std::to_string(i)));
            ASSERT_EQ(text(c.reply(), 193), std::to_string(i));
        }
    }
    // Every session ends: its thread and descriptors go.
    EXPECT_TRUE(eventually([&] { return openDescriptors() <= fds && threadCount() <= threads; }))
        << openDescriptors() << " descriptors, " << threadCount() << " threads; at the start " << fds << ", "
        << threads;

    // And the server serves on: two clients at once, a pushed event, a drop.
    Client a, b;
    ASSERT_TRUE(a.connectTo(server_->plainPort()));
    ASSERT_TRUE(b.connectTo(server_->plainPort()));
    a.send(request("x", "a"));
    b.send(request("x", "b"));
    EXPECT_EQ(text(a.reply(), 193), "a");
    EXPECT_EQ(text(b.reply(), 193), "b");
    std::vector<SessionInfo> all = server_->sessions();
    ASSERT_GE(all.size(), 2u);
    // a connected before b and both have been answered, so theirs are the last two sessions, in
    // that order. The ids keep counting past sessions that ended, so b's is above 2000.
    int idA = all[all.size() - 2].id, idB = all.back().id;
    EXPECT_FALSE(all.back().closed);
    EXPECT_GT(idB, kConnections);
    ASSERT_TRUE(server_->pushEvent(idA, {Field::number(1, 8, 5)}));
    std::vector<Field> ev = a.event();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].value, 5u);
    ASSERT_TRUE(server_->dropSession(idB));
    // The drop must reach b as an end of stream; a time-out here would count as failure.
    EXPECT_TRUE(b.closedByPeer());
}

TEST_F(SrvServer, TrickledReplyGoesOutWhole)
{
    server_->setSwitch(switchFromJson(Json::parse(
        R"({"command":"drip","trickle_ms":5,"times":1,"fields":[{"tag":146,"type":10,"text":"one byte at a time"}]})")));
    Client c;
    ASSERT_TRUE(c.connectTo(server_->plainPort()));
    c.send(request("drip", "1"));
    // Once the reply has begun, an event and the next reply wait behind it.
    ASSERT_TRUE(c.fill(1));
    // c is the only client, so the newest session is its own. The event is pushed while the reply
    // is still trickling out, a byte every 5 ms.
    ASSERT_TRUE(server_->pushEvent(lastSession(), {Field::number(1, 8, 77)}));
    c.send(request("next", "2"));
    // An event mixed into the reply's bytes would break the parsing here. Reading reply, event,
    // reply in turn also checks the order in which they were queued.
    std::vector<Field> r = c.reply();
    EXPECT_EQ(text(r, 193), "1");
    EXPECT_EQ(text(r, 146), "one byte at a time");
    std::vector<Field> ev = c.event();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].value, 77u);
    EXPECT_EQ(text(c.reply(), 193), "2");
}

TEST(SrvTimeouts, SilentAndSlowPeersAreClosed)
{
    // Silence: closed once no reply is owed; a delayed reply still comes.
    std::unique_ptr<Server> server = startServer(withTimeouts(200, 0));
    Client quiet;
    ASSERT_TRUE(quiet.connectTo(server->plainPort()));
    // The idle limit is 200 ms; closedByPeer's own 10 s is there to keep a failing server from
    // blocking the test.
    EXPECT_TRUE(quiet.closedByPeer());
    EXPECT_TRUE(quiet.buffered().empty());
    // The delay of 600 ms is three times the idle limit, so the reply arrives only if the limit is
    // suspended while a reply is owed.
    server->setSwitch(switchFromJson(Json::parse(R"({"command":"slow","delay_ms":600})")));
    Client waiting;
    ASSERT_TRUE(waiting.connectTo(server->plainPort()));
    waiting.send(request("slow", "1"));
    EXPECT_EQ(text(waiting.reply(), 193), "1");
    // With the reply delivered nothing is owed any more, and the idle limit applies again.
    EXPECT_TRUE(waiting.closedByPeer());

    // A request given a byte at a time, never whole: closed however often
    // the bytes come (idle time-out off).
    server = startServer(withTimeouts(0, 300));
    Client drip;
    // The port is asked for anew: the assignment above started this server while the previous one
    // still existed.
    ASSERT_TRUE(drip.connectTo(server->plainPort()));
    // The head is complete, but the last field stops inside its value, without the type and the
    // closing CRLF. More letters merely lengthen that value.
    drip.send("POST /x HTTP/1.0\r\n\r\n&ntag=1&cmd=0&val=");
    bool closed = false;
    // At most 500 x 20 ms = 10 s, against a limit of 300 ms. The hang-up may show first in a
    // failed send or in the read, so either one ends the loop.
    for (int i = 0; i < 500 && !closed; i++) {
        // A byte every 20 ms until the server hangs up.
        closed = !drip.send("a") || drip.closedByPeer(20);
    }
    EXPECT_TRUE(closed);
    // The server gives no answer to an unfinished request, not even an error reply, and does not
    // log it.
    EXPECT_TRUE(drip.buffered().empty());
    EXPECT_TRUE(server->log().empty());

    // Without the limits a slow request is served.
    server = startServer(withTimeouts(0, 0));
    Client late;
    ASSERT_TRUE(late.connectTo(server->plainPort()));
    std::string req = request("x", "9");
    // Sends "POST /x HT", so the request stops within its first line.
    late.send(req.substr(0, 10));
    // 400 ms is longer than both limits used above, so a limit still in force would show here.
    EXPECT_FALSE(late.closedByPeer(400));
    late.send(req.substr(10));
    EXPECT_EQ(text(late.reply(), 193), "9");
}

TEST(SrvLog, KeepsTheNewestWithinItsLimits)
{
    ServerConfig config;
    // Three separate limits: the number of entries, the total of bytes kept, and the raw text kept
    // per entry. The small requests below run into the first, the large ones into the other two.
    config.logEntries = 50;
    config.logBytes = 256u << 10;
    config.logRawBytes = 1000;
    std::unique_ptr<Server> server = startServer(config);
    Client c;
    ASSERT_TRUE(c.connectTo(server->plainPort()));
    std::string all;
    for (int i = 0; i < 120; i++) all += request("n", std::to_string(i));
    c.send(all);
    // Reading every reply first makes sure that the whole batch has been logged before the log is
    // examined.
    for (int i = 0; i < 120; i++) c.reply();
    std::vector<LogEntry> log = server->log();
    ASSERT_EQ(log.size(), 50u);
    // Sequence numbers start at 0 and here equal the transaction ids: 120 requests run from 0 to
    // 119, and the newest 50 begin at 70.
    EXPECT_EQ(log.front().seq, 70u);
    EXPECT_EQ(log.back().request.transactionId(), "119");
    // The argument is the first sequence number wanted: 110 to 119 are 10 entries, and 115 to 119
    // in the control command below are 5.
    EXPECT_EQ(server->log(110).size(), 10u);
    Json j = Json::parse(server->control("log 115"));
    ASSERT_EQ(j["log"].size(), 5u);
    EXPECT_EQ(j["log"][0]["seq"], 115);

    // Large requests: each kept with its first bytes and its size, and only
    // as many as the byte limit holds.
    const std::string big(100u << 10, 'a');
    // Each value is 102400 bytes against a limit of 262144, so two can be held (204800) but not
    // three (307200).
    for (int i = 0; i < 10; i++) {
        std::string req = request("big", std::to_string(i), "&ntag=146&cmd=0&val=" + big + "&type=10");
        c.send(req);
        EXPECT_EQ(text(c.reply(), 193), std::to_string(i));
    }
    log = server->log();
    size_t texts = 0;
    for (const LogEntry &e : log) {
        EXPECT_LE(e.raw.size(), 1000u);
        if (e.request.command == "big") {
            // The size counts the full request although the raw text is cut. The ids 0 to 9 are
            // one digit each, so the same sum fits every round.
            EXPECT_EQ(e.size, big.size() + request("big", "0", "&ntag=146&cmd=0&val=&type=10").size());
            // The first 1000 bytes end inside the long value, before the transaction id, so the
            // expected text is the same for each of the ten requests.
            EXPECT_EQ(e.raw, request("big", "0", "&ntag=146&cmd=0&val=" + big).substr(0, 1000));
            texts += big.size();
        }
    }
    EXPECT_LE(texts, config.logBytes);
    // Respecting the byte limit must not mean dropping everything: at least one large request has
    // to remain.
    EXPECT_GE(texts, big.size());
    EXPECT_EQ(log.back().request.transactionId(), "9");
}

TEST_F(SrvServer, ListenersTakeTheSystemsBacklog)
{
    int system = 0;
    // The kernel caps a listen backlog at this value, so a server that asks for less would show a
    // smaller number below.
    std::ifstream("/proc/sys/net/core/somaxconn") >> system;
    ASSERT_GT(system, 0);
    // The server's listening socket on the plain port, among this process's
    // descriptors.
    int found = 0;
    // The test does not know the server's descriptor, so it tries the low numbers; those that are
    // closed or are not sockets fail getsockopt and are skipped.
    for (int fd = 0; fd < 1024; fd++) {
        int listening = 0;
        socklen_t len = sizeof listening;
        sockaddr_in sa = {};
        socklen_t salen = sizeof sa;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) continue;
        // An IPv6 address would be cut to fit sa, but the family comes first and is still valid,
        // so the test on it works.
        if (getsockname(fd, (sockaddr *)&sa, &salen) != 0 || sa.sin_family != AF_INET ||
            ntohs(sa.sin_port) != server_->plainPort())
            continue;
        tcp_info info = {};
        socklen_t infoLen = sizeof info;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLen), 0);
        // For a listening socket the kernel reports its backlog here.
        EXPECT_EQ((int)info.tcpi_sacked, system);
        found++;
    }
    // Without this count the test would pass even if the loop had never met the listener.
    EXPECT_EQ(found, 1);
}

TEST_F(SrvServer, TlsRecordsTheClientCertificate)
{
    // The first has an elliptic-curve key and a SHA-256 signature, the second an RSA key and an
    // MD5 signature.
    ClientCert plain(false), engine(true);
    // The engine's cipher list for TLS 1.2.
    const char *engineCiphers =
        "ALL:!aNULL:!ADH:!eNULL:!LOW:!EXP:!NULL:!RC4:!RC2:!DES:!3DES:!SHA:!SHA256:!SHA384:!MD5+HIGH:+MEDIUM:@STRENGTH";
    // A null cert means the client presents none, and the subject recorded must then be empty.
    // Null ciphers keep the library's default list.
    const struct {
        int version;
        ClientCert *cert;
        bool v6;
        const char *ciphers;
        const char *name;
        const char *subject;
    } table[] = {
        {TLS1_2_VERSION, &plain, false, nullptr, "TLSv1.2", "/C=US/CN=Test Client"},
        {TLS1_3_VERSION, &plain, false, nullptr, "TLSv1.3", "/C=US/CN=Test Client"},
        {TLS1_3_VERSION, nullptr, false, nullptr, "TLSv1.3", ""},
        {TLS1_2_VERSION, nullptr, true, nullptr, "TLSv1.2", ""},
        {TLS1_2_VERSION, &engine, false, engineCiphers, "TLSv1.2", "/C=US/CN=OstrelQuillet"},
        {TLS1_3_VERSION, &engine, true, nullptr, "TLSv1.3", "/C=US/CN=OstrelQuillet"},
    };
    for (const auto &row : table) {
        // Machines without an IPv6 loopback skip these rows instead of failing them.
        if (row.v6 && !haveIpv6()) continue;
        Client c;
        ASSERT_TRUE(c.connectTo(server_->tlsPort(), row.v6));
        ASSERT_TRUE(c.startTls(row.version, row.cert ? row.cert->key : nullptr, row.cert ? row.cert->cert : nullptr,
                               row.ciphers))
            << row.name << " " << row.subject;
        EXPECT_EQ(c.tlsVersion(), row.name);
        // In TLS 1.3 the client's handshake can finish before the server has processed the
        // client's certificate. A completed request and reply ensures that the session's record is
        // filled in before it is read.
        c.send(request("x", "1"));
        EXPECT_EQ(text(c.reply(), 193), "1");
        // This row's client connected last, so the newest session is its own.
        SessionInfo s = server_->sessions().back();
        EXPECT_TRUE(s.tls);
        EXPECT_TRUE(s.handshakeDone);
        EXPECT_EQ(s.clientCertPresented, row.cert != nullptr);
        EXPECT_EQ(s.clientCertSubject, row.subject);
        if (row.v6) {
            EXPECT_EQ(s.peer.substr(0, 5), "[::1]");
        }
    }
    // TLS 1.1 is refused.
    Client old;
    ASSERT_TRUE(old.connectTo(server_->tlsPort()));
    // Level 0 in startTls matters here too: OpenSSL 3 does not offer TLS 1.1 at its higher
    // security levels, and the attempt would fail without testing the server.
    EXPECT_FALSE(old.startTls(TLS1_1_VERSION));
}

TEST_F(SrvServer, Switches)
{
    Client c;
    ASSERT_TRUE(c.connectTo(server_->plainPort()));

    // A chosen result and fields, for one request only.
    server_->setSwitch(switchFromJson(Json::parse(
        R"({"command":"getx","result":53504,"times":1,"fields":[{"tag":146,"type":10,"text":"chosen"}]})")));
    // Both requests go out in one write; the first uses up the switch, and the second must get the
    // plain catch-all answer.
    c.send(request("getx", "1") + request("getx", "2"));
    std::vector<Field> r = c.reply();
    EXPECT_EQ(text(r, 194), "53504");
    EXPECT_EQ(text(r, 146), "chosen");
    r = c.reply();
    EXPECT_EQ(text(r, 194), std::to_string(kResultUnknownCommand));
    EXPECT_EQ(findField(r, 146), nullptr);

    // A delayed reply comes after the reply to a later request.
    server_->setSwitch(switchFromJson(Json::parse(R"({"command":"slow","delay_ms":300,"times":1})")));
    // The delay holds back one reply and not the session, so the answer to request 4 overtakes the
    // one to request 3.
    c.send(request("slow", "3") + request("fast", "4"));
    EXPECT_EQ(text(c.reply(), 193), "4");
    EXPECT_EQ(text(c.reply(), 193), "3");

    // A missing reply: the next request is answered as usual.
    server_->setSwitch(switchFromJson(Json::parse(R"({"command":"lost","no_reply":true,"times":1})")));
    // Had the reply to 5 merely been late, it would turn up in place of the reply to 6 or upset
    // the steps that follow.
    c.send(request("lost", "5") + request("next", "6"));
    EXPECT_EQ(text(c.reply(), 193), "6");

    // No tag 194.
    server_->setSwitch(switchFromJson(Json::parse(R"({"command":"nores","malform":"no194","times":1})")));
    c.send(request("nores", "7"));
    r = c.reply();
    EXPECT_EQ(text(r, 193), "7");
    EXPECT_EQ(findField(r, 194), nullptr);

    // A reply and an event in one write, then trickled bytes.
    server_->setSwitch(switchFromJson(Json::parse(
        R"({"command":"both","times":1,"event":[{"tag":1,"type":8,"value":77}]})")));
    c.send(request("both", "8"));
    EXPECT_EQ(text(c.reply(), 193), "8");
    // The event must start right at the byte after the reply's end mark, otherwise its lead-in is
    // not found and event() throws.
    std::vector<Field> ev = c.event();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].value, 77u);
    server_->setSwitch(switchFromJson(Json::parse(R"({"command":"drip","trickle_ms":0,"times":1})")));
    c.send(request("drip", "9"));
    EXPECT_EQ(text(c.reply(), 193), "9");

    // Malformed output: a type out of range after the result.
    server_->setSwitch(switchFromJson(Json::parse(R"({"command":"bad","malform":"type","times":1})")));
    c.send(request("bad", "10"));
    // The head is read on its own so that the exception must come from the fields. The stream is
    // out of step afterwards, so this has to stay the last step on this connection.
    c.head();
    EXPECT_THROW(c.replyFields(), std::runtime_error);
}

// A held reply goes out at its session's release, also when the release
// comes while the reply is still being made (the request is in the log
// before its reply is queued). A release with nothing held or being made
// holds nothing back later.
TEST_F(SrvServer, HeldRepliesGoAtTheirRelease)
{
    std::promise<void> logged;
    // A shared_future can be copied into the handler, and along with it; a plain future can only
    // be moved.
    std::shared_future<void> go = logged.get_future().share();
    server_->handle("slowheld", [go](Server &, int, const Request &) {
        // Keeps the reply "being made" until the test has called releaseHeld.
        go.wait();
        return Reply();
    });
    Client c;
    ASSERT_TRUE(c.connectTo(server_->plainPort()));
    const int session = lastSession();
    // A stray release first: the hold below must still hold.
    EXPECT_TRUE(server_->releaseHeld(session));
    server_->setSwitch(switchFromJson(Json::parse(R"({"command":"held","hold":true,"times":1})")));
    // The second request shows that the first is really held: its reply comes through while the
    // held one stays back.
    c.send(request("held", "1") + request("after", "2"));
    EXPECT_EQ(text(c.reply(), 193), "2");
    EXPECT_TRUE(server_->releaseHeld(session));
    EXPECT_EQ(text(c.reply(), 193), "1");

    server_->setSwitch(switchFromJson(Json::parse(R"({"command":"slowheld","hold":true,"times":1})")));
    const size_t before = server_->log().size();
    c.send(request("slowheld", "3"));
    // A new log entry means that the server has taken the request, while its handler cannot finish
    // before set_value. The release below therefore falls while the reply is being made.
    for (int i = 0; i < 1000 && server_->log().size() == before; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server_->releaseHeld(session));
    // Must come after the release, since this order is the case under test: the reply is finished
    // later and must still go out without a second release.
    logged.set_value();
    EXPECT_EQ(text(c.reply(), 193), "3");
}

TEST_F(SrvServer, RedirectAndDropInMidMessage)
{
    server_->setSwitch(switchFromJson(Json::parse(R"({"command":"login","redirect":"https://127.0.0.1:9/"})")));
    Client c;
    ASSERT_TRUE(c.connectTo(server_->plainPort()));
    // Written out by hand because request() sends no headers, and the Host header is checked in
    // the log below.
    c.send("POST /login HTTP/1.0\r\nHost: 127.0.0.1:1\r\n\r\n&ntag=193&cmd=0&val=1&type=10\r\n");
    std::vector<std::string> headers;
    EXPECT_EQ(c.head(&headers), "HTTP/1.0 301 Moved Permanently");
    // Location is the sole header of a redirect.
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0], "Location: https://127.0.0.1:9/");
    EXPECT_TRUE(server_->log().back().request.hasHost);

    server_->setSwitch(switchFromJson(Json::parse(R"({"command":"cut","drop_after":10})")));
    Client d;
    ASSERT_TRUE(d.connectTo(server_->plainPort()));
    d.send(request("cut", "1"));
    // closedByPeer keeps what it reads, so the buffer then holds exactly what was sent before the
    // drop: "HTTP/1.0 2" is the 10 bytes of drop_after.
    EXPECT_TRUE(d.closedByPeer());
    EXPECT_EQ(d.buffered(), "HTTP/1.0 2");
}

TEST_F(SrvServer, BadRequestIsAnsweredAndClosed)
{
    Client c;
    ASSERT_TRUE(c.connectTo(server_->plainPort()));
    // A good request and one with a field type the server refuses, in one write: the first must
    // still be answered before the error closes the connection.
    c.send(request("ok", "1") + "POST /x HTTP/1.0\r\n\r\n&ntag=1&cmd=0&val=1&type=14\r\n");
    EXPECT_EQ(text(c.reply(), 193), "1");
    std::string status;
    std::vector<Field> r = c.reply(&status);
    EXPECT_EQ(status, "HTTP/1.0 400 Bad Request");
    EXPECT_EQ(text(r, 194), std::to_string(kResultBadRequest));
    EXPECT_TRUE(c.closedByPeer());
    std::vector<LogEntry> log = server_->log();
    ASSERT_EQ(log.size(), 2u);
    // Refused requests are logged as well, with ok false and a reason that names the offending
    // part.
    EXPECT_FALSE(log[1].ok);
    EXPECT_NE(log[1].error.find("type"), std::string::npos);
}

TEST_F(SrvServer, ControlChannel)
{
    Client control;
    ASSERT_TRUE(control.connectTo(server_->controlPort()));
    // Sends one command line and waits for one line of JSON. If no whole line arrives in time it
    // returns an empty Json, so the caller's expectation fails instead of the test blocking.
    auto ask = [&](const std::string &line) {
        control.send(line + "\n");
        size_t nl;
        while ((nl = control.buffered().find('\n')) == std::string::npos)
            if (!control.fill(control.buffered().size() + 1)) return Json();
        return Json::parse(control.take(nl + 1));
    };

    Client c;
    ASSERT_TRUE(c.connectTo(server_->plainPort()));
    int id = lastSession();
    ASSERT_NE(id, 0);

    // Without "times" the switch stays in force until "clear" further down.
    Json j = ask("set {\"command\":\"ping\",\"result\":5}");
    EXPECT_EQ(j["ok"], true) << j.dump();
    c.send(request("ping", "1"));
    EXPECT_EQ(text(c.reply(), 194), "5");

    j = ask("push " + std::to_string(id) + " [{\"tag\":146,\"type\":10,\"text\":\"hello\"},"
                                           "{\"tag\":140,\"type\":15,\"items\":[{\"tag\":2,\"type\":6,\"value\":3}]}]");
    EXPECT_EQ(j["ok"], true) << j.dump();
    std::vector<Field> ev = c.event();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].text, "hello");
    ASSERT_EQ(ev[1].items.size(), 1u);
    EXPECT_EQ(ev[1].items[0].value, 3u);

    // A malformed event: a text without its NUL after the given fields.
    j = ask("push " + std::to_string(id) + " {\"fields\":[{\"tag\":1,\"type\":8,\"value\":9}],\"malform\":\"nul\"}");
    EXPECT_EQ(j["ok"], true) << j.dump();
    // Taken as raw bytes, because eventFields would drop the text's last byte without noticing the
    // missing NUL. The 27 bytes are the lead-in 100 ('d', 4), the number field (8), the text's
    // tag, method and type (4), its length 5 with "abcde" (9) and the zero tag (2). The explicit
    // length is needed because the literal contains NULs.
    EXPECT_EQ(c.take(4 + 8 + 4 + 9 + 2), std::string("d\0\0\0\1\0\0\x08\x09\0\0\0\x29\x23\0\x0a\5\0\0\0abcde\0\0", 27));

    j = ask("log");
    // Pushed events are not requests and leave no entry, so the one ping is the whole log.
    ASSERT_EQ(j["log"].size(), 1u);
    EXPECT_EQ(j["log"][0]["raw"], request("ping", "1"));
    EXPECT_EQ(j["log"][0]["size"], request("ping", "1").size());
    EXPECT_EQ(j["log"][0]["request"]["command"], "ping");
    // With no extra fields given, the transaction id is the first field.
    EXPECT_EQ(j["log"][0]["request"]["fields"][0]["text"], "1");

    j = ask("sessions");
    EXPECT_EQ(j["sessions"].back()["id"], id);
    EXPECT_EQ(j["sessions"].back()["tls"], false);

    EXPECT_EQ(ask("clear")["ok"], true);
    c.send(request("ping", "2"));
    // The switch is gone, and "ping" has no handler, so the catch-all answers again.
    EXPECT_EQ(text(c.reply(), 194), std::to_string(kResultUnknownCommand));

    // Fields that cannot be sent are refused with an error; the stream stays
    // whole, and the next event arrives as it should.
    const std::string unsendable[] = {
        "push " + std::to_string(id) + " [{\"tag\":0,\"type\":8,\"value\":1}]",
        "push " + std::to_string(id) + " [{\"tag\":5,\"type\":0,\"value\":1}]",
        "push " + std::to_string(id) + " {\"fields\":[{\"tag\":5,\"type\":14,\"value\":1}]}",
        "push " + std::to_string(id) + " [{\"tag\":5,\"type\":15,\"items\":[{\"tag\":6,\"type\":2}]}]",
        "set {\"command\":\"ping\",\"fields\":[{\"tag\":5,\"type\":16,\"value\":1}]}",
        "set {\"command\":\"ping\",\"event\":[{\"tag\":0,\"type\":8,\"value\":1}]}",
    };
    for (const std::string &line : unsendable) {
        j = ask(line);
        EXPECT_EQ(j["ok"], false) << line;
        EXPECT_TRUE(j["error"].is_string()) << line;
    }
    // Any bytes left over from a refused push would come before this event and spoil its lead-in.
    EXPECT_EQ(ask("push " + std::to_string(id) + " [{\"tag\":7,\"type\":8,\"value\":8}]")["ok"], true);
    ev = c.event();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].tag, 7);
    c.send(request("ping", "3"));
    // The two refused "set" commands must not have left a switch behind for "ping".
    EXPECT_EQ(text(c.reply(), 194), std::to_string(kResultUnknownCommand));

    EXPECT_EQ(ask("drop " + std::to_string(id))["ok"], true);
    EXPECT_TRUE(c.closedByPeer());

    for (const char *bad : {"nonsense", "push 999 []", "set {\"delay_ms\":\"x\"}", "set {\"malform\":\"odd\"}",
                            "push 1 [{]"}) {
        // The bad commands share one control connection, so each answer also shows that the
        // previous error did not end it.
        j = ask(bad);
        EXPECT_EQ(j["ok"], false) << bad;
        EXPECT_TRUE(j["error"].is_string()) << bad;
    }
}

TEST(SrvUsers, Fixture)
{
    std::string path = testing::TempDir() + "srv_users.json";
    {
        // The inner block closes the stream, which writes the file out before loadUsers opens it.
        std::ofstream out(path);
        out << R"({"users":[{"id":"alice","password":"pw","name":"Alice","dn":"cn=alice"},{"id":"bob"}]})";
    }
    std::vector<User> users;
    std::string error;
    ASSERT_TRUE(loadUsers(path, users, error)) << error;
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].dn, "cn=alice");
    // A user listed without a name gets the id as name.
    EXPECT_EQ(users[1].name, "bob");

    {
        std::ofstream out(path);
        out << R"({"users":[{"name":"no id"}]})";
    }
    // An id is required: one entry without it makes the whole load fail.
    EXPECT_FALSE(loadUsers(path, users, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(loadUsers(path + ".missing", users, error));

    // A generated directory follows the listed users.
    {
        std::ofstream out(path);
        out << R"({"users":[{"id":"alice"}],"directory":3})";
    }
    ASSERT_TRUE(loadUsers(path, users, error)) << error;
    // One listed user and three generated ones: alice is at index 0 and contact1 to contact3 are
    // at 1 to 3. The total also shows that users from the first load are not kept.
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[3].id, "contact3");
    EXPECT_EQ(users[3].dn, "cn=contact3,o=quillet");
    // The default makes a missing "last" compare unequal instead of throwing.
    EXPECT_EQ(users[3].extra.value("last", std::string()), "3");
    {
        std::ofstream out(path);
        out << R"({"users":[],"directory":100001})";
    }
    // A directory of 100001 is over the accepted size and is refused, not cut down to fit.
    EXPECT_FALSE(loadUsers(path, users, error));
    remove(path.c_str());
}
