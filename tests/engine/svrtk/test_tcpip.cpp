// Sockets and TLS against real local peers: openssl s_server variants and
// plain listeners started by the tlspeers fixture (ports in $TQ_TLSPEERS).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/tqos.h"
#include "svrtk/tcpip/sv_tcp.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "tqclient/cmsgpres/connection/tqtcpcert.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

// Returns an empty string when the variable cannot be read, which the fixture takes as the sign to
// skip.
std::string PeersDir()
{
    char dir[1024];
    if (!tqOsGetEnv("TQ_TLSPEERS", dir, sizeof dir)) return std::string();
    return dir;
}

std::string ReadFile(const std::string &path)
{
    // Binary mode keeps line ends as they are in the file, which the key-log check for "\r\n"
    // depends on. A file that cannot be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Drops a trailing carriage return, empty lines and lines that start with '#', so key logs written
// with different line ends can be compared as text.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

// Reads the pairs of name and number from the "ports" file on first use and keeps them for the
// rest of the process. An unknown name gives 0.
uint16_t Port(const char *name)
{
    static std::map<std::string, int> ports;
    if (ports.empty()) {
        std::istringstream in(ReadFile(PeersDir() + "/ports"));
        std::string n;
        int p;
        while (in >> n >> p) ports[n] = p;
    }
    auto it = ports.find(name);
    return it == ports.end() ? 0 : (uint16_t)it->second;
}

// A service with a zero-filled socket record, as the connection owns them.
struct Conn {
    RKMM_HANDLE service = 0;
    SV_TCP_SOCKET sock{};
    Conn() { EXPECT_EQ(0, svTcpLoad(nullptr, nullptr, &service, 1)); }
    ~Conn()
    {
        // The service field is tested first because a zero-filled record was never opened, yet its
        // sock field need not equal TQOS_NO_SOCKET. The socket is closed before the service it
        // belongs to is unloaded.
        if (sock.service && sock.sock != TQOS_NO_SOCKET) svTcpClose(&sock);
        svTcpUnload(&service);
    }
};

struct Progress {
    int calls = 0;
    TQRESULT answer = 0;
    // Counts the calls and hands back the chosen answer. With 0 the operation goes on;
    // SV_TCP_ABORT ends it.
    static void Fn(void *data, TQRESULT *answer)
    {
        Progress *p = (Progress *)data;
        p->calls++;
        *answer = p->answer;
    }
};

class Tcpip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test goes on to ask for
        // ports that do not exist.
        if (PeersDir().empty()) GTEST_SKIP() << "TQ_TLSPEERS is not set (run through CTest)";
    }
};

// ---- plain sockets -------------------------------------------------------

TEST_F(Tcpip, ClosedPortIsRefusedAndSecondCloseIsNotOpen)
{
    Conn c;
    EXPECT_EQ(SV_TCP_ERR_REFUSED, svTcpConnect(c.service, "127.0.0.1", Port("closed"), 5, 5, 0, &c.sock));
    // The failed connect has left its service in the record, so the close reports "not open". The
    // blank record further down has no service and gets a different error.
    EXPECT_EQ(SV_TCP_ERR_NOT_OPEN, svTcpClose(&c.sock));

    ASSERT_EQ(0, svTcpConnect(c.service, "127.0.0.1", Port("mute"), 5, 5, 0, &c.sock));
    char text[64];
    EXPECT_EQ(0, svTcpGetLocalAddress(&c.sock, nullptr, text, sizeof text));
    EXPECT_STREQ("127.0.0.1", text);
    EXPECT_EQ(0, svTcpClose(&c.sock));
    EXPECT_EQ(SV_TCP_ERR_NOT_OPEN, svTcpClose(&c.sock));
    SV_TCP_SOCKET blank{};
    EXPECT_EQ(SV_TCP_ERR_SERVICE, svTcpClose(&blank));
    EXPECT_EQ(SV_TCP_ERR_SOCKET, svTcpClose(nullptr));
}

TEST_F(Tcpip, AddressListTriesEachAddressAndLocalHostInfo)
{
    RKMM_HANDLE service = 0;
    ASSERT_EQ(0, svTcpLoad(nullptr, nullptr, &service, 0));
    SV_TCP_SOCKET sock{};
    // "localhost" may list ::1 before 127.0.0.1, where the peer listens.
    ASSERT_EQ(0, svTcpConnect(service, "localhost", Port("mute"), 5, 5, 0, &sock));
    // An IPv4 result shows that the connect went on to the address where the peer listens,
    // whatever came first in the list.
    EXPECT_EQ(0, sock.ipv6);
    EXPECT_EQ(Port("mute"), sock.port);
    EXPECT_EQ(0, svTcpClose(&sock));
    EXPECT_EQ(0, sock.port);
    // The ".invalid" ending is reserved and has no names below it, so the lookup must fail on any
    // network.
    EXPECT_EQ(SV_TCP_ERR_RESOLVE, svTcpConnect(service, "no-such-host.invalid", 1, 5, 5, 0, &sock));

    char address[64] = "", name[256] = "";
    EXPECT_EQ(0, svTcpLocalHostInfo(service, "127.0.0.1", address, sizeof address, name, sizeof name));
    EXPECT_NE(0u, strlen(address));
    EXPECT_NE(0u, strlen(name));
    // The address belongs to a block reserved for documentation, so it is not expected on any
    // interface of the machine.
    EXPECT_EQ(SV_TCP_ERR_BIND_ADDR, svTcpLocalHostInfo(service, "192.0.2.77", address, sizeof address, name, sizeof name));
    svTcpUnload(&service);
}

TEST_F(Tcpip, ReceiveTimesOutOnASilentPeer)
{
    Conn c;
    // The two numbers after the port are the connect limit and the limit for I/O, in seconds. The
    // second is 1, so the silent read below ends quickly.
    ASSERT_EQ(0, svTcpConnect(c.service, "localhost", Port("mute"), 5, 1, 0, &c.sock));
    char buf[4];
    int got = -1;
    EXPECT_EQ(SV_TCP_ERR_READ_TIMEOUT, svTcpReceive(&c.sock, buf, 4, &got));
    EXPECT_EQ(0, got);
    // A length of 0 is refused as a bad argument and not treated as an empty success.
    EXPECT_EQ(SV_TCP_ERR_SOCKET, svTcpReceive(&c.sock, buf, 0, &got));
}

TEST_F(Tcpip, ConnectToAFullBacklogGivesUpAfterItsTimeOut)
{
    Conn c;
    uint64_t start = tqOsTicks();
    // 1 second: five attempts of one second each.
    EXPECT_EQ(SV_TCP_ABORT, svTcpConnect(c.service, "127.0.0.1", Port("full"), 1, 5, 0, &c.sock));
    uint64_t took = tqOsTicks() - start;
    // Five attempts of one second should take about 5000 ms. The lower bound is a little less to
    // allow for timer rounding, and the upper one is wide for loaded machines.
    EXPECT_GE(took, 4500u);
    EXPECT_LT(took, 20000u);
    EXPECT_EQ(TQOS_NO_SOCKET, c.sock.sock);
}

TEST_F(Tcpip, ProgressCallbackAbortsAConnectWithinOneSlice)
{
    // Runs the same connect twice, with the callback set first on the socket record and then on
    // the service, since either place has to be able to stop it.
    for (int onService = 0; onService < 2; onService++) {
        SCOPED_TRACE(onService ? "service callback" : "socket callback");
        Conn c;
        Progress p;
        p.answer = SV_TCP_ABORT;
        if (onService) svTcpSetProgress(c.service, Progress::Fn, &p);
        else svTcpSetSocketProgress(&c.sock, Progress::Fn, &p);
        uint64_t start = tqOsTicks();
        EXPECT_EQ(SV_TCP_ABORT, svTcpConnect(c.service, "127.0.0.1", Port("full"), 60, 30, 0, &c.sock));
        uint64_t took = tqOsTicks() - start;
        // The connect limit is 60 seconds, so a return within 4 seconds after a single call can
        // only come from the callback's answer.
        EXPECT_EQ(1, p.calls);
        EXPECT_LT(took, 4000u);
    }
}

TEST_F(Tcpip, ErrorNamesAndConnectErrorTable)
{
    // Numbers from 10000 up are Winsock codes. 22 is the plain errno value of EINVAL, and the
    // function knows it too.
    EXPECT_STREQ("EWOULDBLOCK", svTcpErrorName(10035));
    EXPECT_STREQ("ECONNREFUSED", svTcpErrorName(10061));
    EXPECT_STREQ("EINVAL", svTcpErrorName(22));
    EXPECT_STREQ("EHOSTUNREACH", svTcpErrorName(10065));
    EXPECT_EQ(nullptr, svTcpErrorName(12345));
    // Different system errors fold into a few codes: an unusable address or argument gives 0x8926,
    // a network or host that is down or unreachable 0x8927, a refusal 0x8925, and both a time-out
    // and "would block" 0x8908.
    struct {
        int error;
        TQRESULT code;
    } table[] = {{10049, 0x8926}, {22, 0x8926}, {10050, 0x8927}, {10051, 0x8927}, {10064, 0x8927},
                 {10065, 0x8927}, {10061, 0x8925}, {10060, 0x8908}, {10035, 0x8908}};
    for (auto &t : table) EXPECT_EQ(t.code, svTcpConnectErrorCode(t.error)) << t.error;
}

TEST_F(Tcpip, LogLinesNameTheError)
{
    std::vector<std::string> lines;
    // The lambda captures nothing so that it can serve as a plain callback; the vector comes back
    // through the data pointer. Each text is copied into a string.
    auto log = [](void *data, int, const char *text) { ((std::vector<std::string> *)data)->push_back(text); };
    RKMM_HANDLE service = 0;
    ASSERT_EQ(0, svTcpLoad(log, &lines, &service, 0));
    SV_TCP_SOCKET sock{};
    EXPECT_EQ(SV_TCP_ERR_REFUSED, svTcpConnect(service, "127.0.0.1", Port("closed"), 5, 5, 0, &sock));
    // Unloading comes before the checks because it writes the last of the expected lines.
    svTcpUnload(&service);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("svTcpLoad successfully completed!", lines.front());
    EXPECT_EQ("Terminating (svTcpUnload)", lines.back());
    bool found = false;
    for (auto &l : lines) found |= l == "Connect call failure: (ECONNREFUSED) - WIN32 Specific";
    EXPECT_TRUE(found);
}

// ---- TLS -----------------------------------------------------------------

struct TlsProcess {
    RKMM_HANDLE process = 0;
    SV_SEMAPHORE lock{};
    // Sets up what the TLS tests share: the process-wide TLS record from which the others are
    // derived, and the lock that tqTcpMakeClientCert asks for.
    TlsProcess()
    {
        EXPECT_EQ(0, svSslLoad(&process, nullptr));
        EXPECT_EQ(0, svSemaphoreCreate(&lock));
    }
    ~TlsProcess()
    {
        svSemaphoreDestroy(&lock);
        svSslUnload(&process);
    }
};

// Records the last certificate check and gives the answer set in advance: 0 accepts, any other
// code refuses. The kind starts at -1, so a check that never came cannot be mistaken for a real
// kind.
struct Verify {
    int calls = 0;
    int kind = -1;
    uint32_t length = 0;
    TQRESULT answer = 0;
    static TQRESULT Fn(void *data, int kind, const SV_SSL_CERT *cert)
    {
        Verify *v = (Verify *)data;
        v->calls++;
        v->kind = kind;
        v->length = cert ? cert->length : 0;
        return v->answer;
    }
};

// A connection with its own TLS record holding a fresh client certificate.
struct TlsConn : Conn {
    RKMM_HANDLE tls = 0;
    Verify verify;
    // The base class has loaded the service by now. The certificate record is made first and given
    // its callback, and only then attached to the service, which is how svSslConnect on this
    // connection's socket gets to it.
    explicit TlsConn(TlsProcess &p)
    {
        EXPECT_EQ(0, tqTcpMakeClientCert(p.process, &p.lock, &tls));
        EXPECT_TRUE(svSslHasCertificate(tls));
        svSslSetVerifyCallback(tls, Verify::Fn, &verify);
        svSslAttach(tls, service);
    }
    ~TlsConn()
    {
        // The socket is closed here, while the TLS record is still attached, and not left to the
        // base destructor, which runs after this one. The record is then detached before it is
        // released, so the service does not keep a released record.
        if (sock.service && sock.sock != TQOS_NO_SOCKET) svTcpClose(&sock);
        RKMM_HANDLE detached = 0;
        svSslDetach(&detached, service);
        svSslReleaseContext(&tls);
    }
};

size_t FileSize(const std::string &path) { return ReadFile(path).size(); }

// The label says which kind of key-log line proves the version: TLS 1.2 logs one CLIENT_RANDOM
// line, TLS 1.3 a line for each of several secrets.
struct TlsCase {
    const char *server;
    int version;
    const char *secretLabel;
};

TEST_F(Tcpip, HandshakeWithClientCertificateExactIoAndKeyLog)
{
    char keyLog[1024];
    ASSERT_TRUE(tqOsGetEnv("TKSSLKEYLOGFILE", keyLog, sizeof keyLog));
    TlsProcess p;
    const TlsCase cases[] = {{"tls12", TLS1_2_VERSION, "CLIENT_RANDOM"},
                             {"tls13", TLS1_3_VERSION, "CLIENT_TRAFFIC_SECRET_0"}};
    for (const TlsCase &t : cases) {
        SCOPED_TRACE(t.server);
        TlsConn c(p);
        // The log grows with every handshake, so the size before this one marks where its own
        // lines begin. A log that does not exist yet counts as size 0.
        size_t logBefore = FileSize(keyLog);
        ASSERT_EQ(0, svTcpConnect(c.service, "127.0.0.1", Port(t.server), 10, 5, 0, &c.sock));
        ASSERT_EQ(0, svTcpSetBlocking(c.service, &c.sock, 1));
        ASSERT_EQ(0, svSslConnect(&c.sock));
        ASSERT_NE(nullptr, c.sock.tls);
        EXPECT_EQ(t.version, SSL_version((SSL *)c.sock.tls));
        EXPECT_EQ(1, c.verify.calls);
        EXPECT_EQ(SV_SSL_VERIFY_SERVER, c.verify.kind);
        EXPECT_GT(c.verify.length, 100u);
        // The socket was made non-blocking before the handshake and must come out of it in the
        // same mode.
        EXPECT_EQ(1, c.sock.nonBlocking);

        // The server reverses each line.
        const char line[] = "quillet over tls\n";
        int sent = 0, got = 0;
        EXPECT_EQ(0, svTcpSend(&c.sock, line, (int)strlen(line), &sent));
        EXPECT_EQ((int)strlen(line), sent);
        char buf[64] = {0};
        EXPECT_EQ(0, svTcpReceive(&c.sock, buf, (int)strlen(line), &got));
        EXPECT_EQ((int)strlen(line), got);
        EXPECT_STREQ("slt revo telliuq\n", buf);

        // Half a message, then the server closes.
        const char last[] = "ab\nCLOSE\n";
        // The server answers the first line with "ba\n" and closes on the second. Six bytes were
        // asked for, so the receive fails as closed, yet it still reports the three that arrived.
        EXPECT_EQ(0, svTcpSend(&c.sock, last, (int)strlen(last), &sent));
        // Clears the text of the previous exchange, so the three new bytes end in a zero and
        // compare as a string.
        memset(buf, 0, sizeof buf);
        EXPECT_EQ(SV_TCP_ERR_CLOSED, svTcpReceive(&c.sock, buf, 6, &got));
        EXPECT_EQ(3, got);
        EXPECT_STREQ("ba\n", buf);
        EXPECT_EQ(0, svTcpClose(&c.sock));
        EXPECT_EQ(nullptr, c.sock.tls);
        EXPECT_EQ(SV_TCP_ERR_NOT_OPEN, svTcpClose(&c.sock));

        // The server saw the client certificate.
        std::string serverLog = ReadFile(PeersDir() + "/" + t.server + ".log");
        EXPECT_NE(std::string::npos, serverLog.find("CN = OstrelQuillet")) << serverLog;
        EXPECT_NE(std::string::npos, serverLog.find("C = US")) << serverLog;

        // The key-log lines of this handshake are the ones the server wrote
        // for the same connection (lines carry the client random).
        std::vector<std::string> mine = Lines(ReadFile(keyLog).substr(logBefore));
        std::vector<std::string> theirs = Lines(ReadFile(PeersDir() + "/" + t.server + ".keys"));
        ASSERT_FALSE(mine.empty());
        auto randomOf = [](const std::string &l) {
            // Takes the second field of "LABEL random secret". In "CLIENT_RANDOM ab12 ff00" the
            // spaces are at 13 and 18, so four characters from position 14 are returned: "ab12".
            size_t a = l.find(' ');
            size_t b = l.find(' ', a + 1);
            return l.substr(a + 1, b - a - 1);
        };
        std::string random = randomOf(mine[0]);
        // Sets are compared because the two sides may write their lines in a different order. The
        // server's file also holds other connections, so its lines are first filtered by this
        // handshake's random.
        std::set<std::string> mineSet(mine.begin(), mine.end()), theirSet;
        for (const std::string &l : theirs)
            if (randomOf(l) == random) theirSet.insert(l);
        EXPECT_EQ(theirSet, mineSet);
        bool label = false;
        for (const std::string &l : mine) label |= l.compare(0, strlen(t.secretLabel), t.secretLabel) == 0;
        EXPECT_TRUE(label);
        std::string raw = ReadFile(keyLog).substr(logBefore);
        // Checked on the raw text, since Lines has already removed the carriage returns. The list
        // of lines was not empty, so there are at least two characters to take.
        EXPECT_EQ("\r\n", raw.substr(raw.size() - 2));
    }
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(0, stat(keyLog, &st));
    // The mask leaves only the permission bits: read and write for the owner, nothing for anyone
    // else.
    EXPECT_EQ(0600, st.st_mode & 0777);

    // A link planted at the key log's path is replaced, never followed, and
    // a file that others may read gets no secrets.
    std::string decoy = PeersDir() + "/keylog-decoy";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // handshake runs.
    std::ofstream(decoy) << "decoy";
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "symbolic link" : "world-readable file");
        // Each round clears the path first, because neither symlink nor the 0644 file should meet
        // what the round before left behind.
        remove(keyLog);
        if (link) {
            ASSERT_EQ(0, symlink(decoy.c_str(), keyLog));
        } else {
            std::ofstream(keyLog) << "readable";
            ASSERT_EQ(0, chmod(keyLog, 0644));
        }
        TlsConn c(p);
        ASSERT_EQ(0, svTcpConnect(c.service, "127.0.0.1", Port("tls13"), 10, 5, 0, &c.sock));
        ASSERT_EQ(0, svSslConnect(&c.sock));
        EXPECT_EQ("decoy", ReadFile(decoy));
        // lstat looks at the path itself. stat would follow a link that was left in place and
        // report the file behind it as a regular one.
        ASSERT_EQ(0, lstat(keyLog, &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0600, st.st_mode & 0777);
        std::string lines = ReadFile(keyLog);
        // The old text must be gone: the readable file was replaced as a whole, not appended to
        // after its mode was changed.
        EXPECT_EQ(std::string::npos, lines.find("readable")) << lines;
        EXPECT_NE(std::string::npos, lines.find("CLIENT_TRAFFIC_SECRET_0 ")) << lines;
    }
#endif
}

TEST_F(Tcpip, RefusedProtocolGivesTheHandshakeError)
{
    TlsProcess p;
    TlsConn c(p);
    ASSERT_EQ(0, svTcpConnect(c.service, "127.0.0.1", Port("old"), 10, 5, 0, &c.sock));
    unsigned long last = 0;
    // The last argument receives the TLS library's own error number, which has to be set along
    // with the general handshake code.
    EXPECT_EQ(SV_SSL_ERR_CONNECT, svSslConnectEx(&c.sock, nullptr, 0, 1, &last));
    EXPECT_NE(0u, last);
    EXPECT_EQ(nullptr, c.sock.tls);
    // The handshake broke off before a server certificate came up for checking.
    EXPECT_EQ(0, c.verify.calls);
}

TEST_F(Tcpip, RefusedServerCertificateFailsTheHandshake)
{
    TlsProcess p;
    TlsConn c(p);
    c.verify.answer = 0xD164;
    ASSERT_EQ(0, svTcpConnect(c.service, "127.0.0.1", Port("tls13"), 10, 5, 0, &c.sock));
    // The callback's own code comes back unchanged, so a caller can tell a refused certificate
    // from a failed handshake.
    EXPECT_EQ(0xD164, svSslConnect(&c.sock));
    EXPECT_EQ(nullptr, c.sock.tls);
}

TEST_F(Tcpip, StalledServerCannotHoldTheHandshake)
{
    TlsProcess p;
    {
        TlsConn c(p);
        // The peer accepts the connection and then says nothing, so the handshake waits for a
        // first answer. The I/O limit of 1 second has to end that wait.
        ASSERT_EQ(0, svTcpConnect(c.service, "127.0.0.1", Port("mute"), 5, 1, 0, &c.sock));
        uint64_t start = tqOsTicks();
        EXPECT_EQ(SV_TCP_ERR_READ_TIMEOUT, svSslConnect(&c.sock));
        EXPECT_LT(tqOsTicks() - start, 5000u);
        // The handshake failed, yet the socket is back in the blocking mode it had before.
        EXPECT_EQ(0, c.sock.nonBlocking);
    }
    {
        TlsConn c(p);
        Progress pr;
        pr.answer = SV_TCP_ABORT;
        // The I/O limit is now 30 seconds, so an end within 4 seconds comes from the progress
        // callback and not from the time-out. The callback is set after the connect so that only
        // calls from the handshake are counted.
        ASSERT_EQ(0, svTcpConnect(c.service, "127.0.0.1", Port("mute"), 5, 30, 0, &c.sock));
        svTcpSetSocketProgress(&c.sock, Progress::Fn, &pr);
        uint64_t start = tqOsTicks();
        EXPECT_EQ(SV_TCP_ABORT, svSslConnect(&c.sock));
        EXPECT_EQ(1, pr.calls);
        EXPECT_LT(tqOsTicks() - start, 4000u);
    }
}

// Server handshake: this process's own client connects to a listener of the
// test, which accepts and runs svSslAccept.
struct AcceptPeer {
    TlsProcess *process = nullptr;
    const char *host = "127.0.0.1";
    uint16_t port = 0;
    bool handshake = true;
    // Keeps a client that sends nothing connected until the server has given up. If it closed
    // early, the server would see a closed connection and not a time-out.
    std::atomic<int> release{0};
    // The results start at 1, so a step that was never reached counts as failed.
    TQRESULT connected = 1, handshaken = 1, exchanged = 1;
    char reply[8] = {0};
    // Runs on the peer thread and stops at the first step that fails. The results are plain
    // fields, so the test reads them after it has joined the thread. On return the local TlsConn
    // closes the socket.
    static void Main(void *arg)
    {
        AcceptPeer *a = (AcceptPeer *)arg;
        TlsConn c(*a->process);
        a->connected = svTcpConnect(c.service, a->host, a->port, 5, 5, 0, &c.sock);
        if (a->connected) return;
        if (!a->handshake) {
            while (!a->release.load()) tqOsSleep(10);
            return;
        }
        a->handshaken = svSslConnect(&c.sock);
        if (a->handshaken) return;
        int n = 0;
        a->exchanged = svTcpSend(&c.sock, "ping!", 5, &n);
        if (!a->exchanged) a->exchanged = svTcpReceive(&c.sock, a->reply, 5, &n);
    }
};

// A client of the test's own on a thread: connects to the listener,
// completes the handshake and then runs its part.
struct ClientPeer {
    TlsProcess *process = nullptr;
    uint16_t port = 0;
    // What this client does once the handshake is done. It runs on the peer thread, so whatever it
    // captures has to live until the join.
    std::function<void(TlsConn &)> part;
    std::atomic<uint32_t> thread{0};
    TQRESULT handshaken = 1;
    static void Main(void *arg)
    {
        ClientPeer *a = (ClientPeer *)arg;
        // Stored before the connect, so the id is known by the time the test has accepted the
        // connection.
        a->thread = tqOsThreadId();
        TlsConn c(*a->process);
        if (svTcpConnect(c.service, "127.0.0.1", a->port, 5, 5, 0, &c.sock)) return;
        a->handshaken = svSslConnect(&c.sock);
        if (!a->handshaken && a->part) a->part(c);
    }
};

// A loopback listener, and a peer thread of this process that connects to
// it and is accepted into the server's socket record.
class TcpipAccept : public ::testing::Test {
protected:
    Conn started; // its service keeps the socket library started for the listener
    TlsProcess p;
    TQOS_SOCKET listener = TQOS_NO_SOCKET;
    uint16_t port = 0;
    void SetUp() override
    {
        TQOS_SOCKADDR any, bound;
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // The number is read back from the bound socket below.
        ASSERT_EQ(1, tqOsSockResolve("127.0.0.1", 0, 1, 0, &any, 1));
        listener = tqOsSockListen(&any, 4);
        ASSERT_NE(TQOS_NO_SOCKET, listener);
        ASSERT_EQ(0, tqOsSockLocalAddr(listener, &bound));
        port = tqOsSockAddrPort(&bound);
    }
    void TearDown() override
    {
        if (listener != TQOS_NO_SOCKET) tqOsSockClose(listener);
    }
    // Starts the peer, then blocks in accept until it connects. The accepted socket is a bare
    // system socket, so the service and the I/O limit are filled in by hand; svSslAccept needs the
    // service to get to the attached TLS record.
    template <class Peer> TQOS_THREAD Start(Peer &peer, TlsConn &server)
    {
        peer.process = &p;
        peer.port = port;
        // The peer and the server record are passed by reference and used by the new thread, so
        // both must stay alive until Join returns.
        TQOS_THREAD t = tqOsThreadStart(Peer::Main, &peer, 256 * 1024);
        EXPECT_NE(nullptr, t);
        server.sock.sock = tqOsSockAccept(listener);
        EXPECT_NE(TQOS_NO_SOCKET, server.sock.sock);
        server.sock.service = server.service;
        server.sock.ioTimeout = 5;
        return t;
    }
    static void Join(TQOS_THREAD t)
    {
        tqOsThreadJoin(t);
        tqOsThreadClose(t);
    }
};

TEST_F(TcpipAccept, ServerHandshakeAndItsTimeLimit)
{
    for (int handshake = 1; handshake >= 0; handshake--) {
        SCOPED_TRACE(handshake ? "handshake" : "silent client");
        TlsConn server(p); // its fresh certificate serves as the server's
        {
            // The limit is written straight into the locked record: 10 seconds where the handshake
            // should succeed, 1 where the client stays silent. The lock is given back before
            // svSslAccept uses the record.
            SV_SSL_CONTEXT *rec = nullptr;
            ASSERT_EQ(0, RkmemTestLock(server.tls, (void **)&rec, __FILE__, __LINE__));
            rec->handshakeTimeout = handshake ? 10 : 1;
            RkmmTestUnlock(server.tls, __FILE__, __LINE__);
        }
        AcceptPeer peer;
        peer.handshake = handshake != 0;
        TQOS_THREAD t = Start(peer, server);
        uint64_t start = tqOsTicks();
        TQRESULT accepted = svSslAccept(&server.sock);
        if (handshake) {
            EXPECT_EQ(0, accepted);
            char buf[8] = {0};
            int n = 0;
            EXPECT_EQ(0, svTcpReceive(&server.sock, buf, 5, &n));
            EXPECT_STREQ("ping!", buf);
            // The answer has to go out before the join, because the client is waiting to receive
            // it and would otherwise end with a time-out.
            EXPECT_EQ(0, svTcpSend(&server.sock, "pong!", 5, &n));
        } else {
            EXPECT_EQ(SV_SSL_ERR_ACCEPT_TIMEOUT, accepted);
            // The I/O limit of this socket is 5 seconds, so an end within 4 shows that the
            // handshake has a limit of its own.
            EXPECT_LT(tqOsTicks() - start, 4000u);
            EXPECT_EQ(nullptr, server.sock.tls);
        }
        // Must come before the join: the silent client loops until this is set.
        peer.release = 1;
        Join(t);
        EXPECT_EQ(0, peer.connected);
        if (handshake) {
            EXPECT_EQ(0, peer.handshaken);
            EXPECT_EQ(0, peer.exchanged);
            EXPECT_STREQ("pong!", peer.reply);
        }
    }
}

// The client names the server (SNI) when it was given a name, and sends no
// name for an address.
TEST_F(TcpipAccept, ClientAnnouncesTheServerNameOnlyForNames)
{
    const struct {
        const char *host, *announced;
    } cases[] = {{"localhost", "localhost"}, {"127.0.0.1", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        TlsConn server(p);
        AcceptPeer peer;
        peer.host = c.host;
        TQOS_THREAD t = Start(peer, server);
        EXPECT_EQ(0, svSslAccept(&server.sock));
        // Checked without stopping the test, because leaving here early would skip the join while
        // the peer thread still uses local variables.
        if (server.sock.tls) {
            // When the expected name is null, EXPECT_STREQ passes only if the library reports no
            // name at all.
            EXPECT_STREQ(c.announced, SSL_get_servername((SSL *)server.sock.tls, TLSEXT_NAMETYPE_host_name));
            char buf[8] = {0};
            int n = 0;
            EXPECT_EQ(0, svTcpReceive(&server.sock, buf, 5, &n));
            EXPECT_EQ(0, svTcpSend(&server.sock, "pong!", 5, &n));
        }
        Join(t);
        EXPECT_EQ(0, peer.handshaken);
        EXPECT_STREQ("pong!", peer.reply);
    }
}

// Writing TLS records to a peer that has closed fails with an error; on
// POSIX systems no signal ends the process.
TEST_F(TcpipAccept, WritingToAPeerThatClosedFailsWithoutASignal)
{
    TlsConn server(p);
    ClientPeer peer;
    // The client's whole part is to close its socket as soon as the handshake is complete.
    peer.part = [](TlsConn &c) { svTcpClose(&c.sock); };
    TQOS_THREAD t = Start(peer, server);
    ASSERT_EQ(0, svSslAccept(&server.sock));
    // Once the thread has been joined, the close has certainly happened, so the writes below
    // cannot run ahead of it.
    Join(t);
    ASSERT_EQ(0, peer.handshaken);
    // The reader learns of the close first, as a listener does; every write
    // after that goes to a connection closed both ways.
    char buf[64];
    int n = 0;
    EXPECT_NE(0, svTcpReceiveSome(&server.sock, buf, sizeof buf, &n));
    std::string chunk(65536, 'x');
    int failures = 0;
    // The first writes may still fit into the system's send buffer and succeed, so up to 200 are
    // tried. Three failures are asked for, because writing again after the first error must fail
    // in the same orderly way.
    for (int i = 0; i < 200 && failures < 3; i++) {
        int sent = 0;
        TQRESULT r = svTcpSend(&server.sock, chunk.data(), (int)chunk.size(), &sent);
        if (!r) continue;
        failures++;
        EXPECT_TRUE(r == SV_TCP_ERR_SEND || r == SV_TCP_ERR_CLOSED) << std::hex << r;
    }
    EXPECT_EQ(3, failures);
}

// A TLS read that finds only records without data (the server's session
// tickets come right after the handshake) waits on the socket for the
// rest, rather than pausing as a plain socket that found nothing does.
std::atomic<uint32_t> gPeerThread{0};
std::atomic<int> gRetries{0};
void countRetries(const char *pause, uint32_t, uint64_t)
{
    // The hook sees sleeps from every thread, including the polling in the test itself, so it
    // counts only the named pause on the peer's thread. The name can be null and is tested before
    // it is compared.
    if (pause && !strcmp(pause, "receive retry") && tqOsThreadId() == gPeerThread.load()) gRetries++;
}

TEST_F(TcpipAccept, AnExactTlsReadWaitsForDataBehindRecordsWithout)
{
    TlsConn server(p);
    ClientPeer peer;
    // A TLS record carries at most 16384 bytes, so 20000 need at least two, and the exact read has
    // to join them.
    std::string got(20000, 0);
    std::atomic<bool> reading{false};
    TQRESULT received = 1;
    peer.part = [&](TlsConn &c) {
        // Makes the socket non-blocking, so a read that finds no data returns and the code has to
        // decide how to wait.
        svTcpSetBlocking(c.service, &c.sock, 1);
        reading = true;
        int n = 0;
        received = svTcpReceive(&c.sock, &got[0], (int)got.size(), &n);
    };
    gRetries = 0;
    gPeerThread = 0;
    TQOS_SLEEP_HOOK before = tqOsSetSleepHook(countRetries);
    TQOS_THREAD t = Start(peer, server);
    ASSERT_EQ(0, svSslAccept(&server.sock));
    // Set only after the handshake, so that from here on pauses of the reading thread are counted.
    // The peer stored its id before it connected, so the value is there.
    gPeerThread = peer.thread.load();
    // The data follows once the peer has had the time to find only the
    // tickets: after its first pause, or 300 ms.
    uint64_t start = tqOsTicks();
    while (gRetries == 0 && (!reading || tqOsTicks() - start < 300)) tqOsSleep(10);
    std::string data(20000, 'd');
    int sent = 0;
    EXPECT_EQ(0, svTcpSend(&server.sock, data.data(), (int)data.size(), &sent));
    Join(t);
    // The old hook returns only after the peer has ended, since its pauses must be counted until
    // the last byte is in.
    tqOsSetSleepHook(before);
    EXPECT_EQ(0, received);
    EXPECT_EQ(data, got);
    EXPECT_EQ(0, gRetries.load());
}

// ---- certificates and keys --------------------------------------------------

std::string KeyPem(EVP_PKEY *key)
{
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *d;
    // The call yields a pointer into the BIO's own memory, so the text is copied into a string
    // before the BIO is freed.
    long n = BIO_get_mem_data(b, &d);
    std::string s(d, (size_t)n);
    BIO_free(b);
    return s;
}

// Builds a certificate valid for one hour whose issuer is its own subject. The caller owns the
// result and frees it.
X509 *SelfSigned(EVP_PKEY *key)
{
    X509 *x = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_NAME *n = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, (const unsigned char *)"test", -1, -1, 0);
    X509_set_issuer_name(x, n);
    // The signature covers all the fields, so signing is the last step.
    X509_sign(x, key, EVP_sha256());
    return x;
}

std::string CertPem(X509 *x)
{
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, x);
    char *d;
    long n = BIO_get_mem_data(b, &d);
    std::string s(d, (size_t)n);
    BIO_free(b);
    return s;
}

TEST(TcpipCertificates, LoadingChecksKeysCertificatesAndPkcs12)
{
    TlsProcess p;
    EVP_PKEY *key = EVP_RSA_gen(2048);
    EVP_PKEY *other = EVP_RSA_gen(2048);
    // Too short to be accepted: it serves the case that expects 0x8929.
    EVP_PKEY *tiny = EVP_RSA_gen(512);
    ASSERT_TRUE(key && other && tiny);
    X509 *cert = SelfSigned(key);
    X509 *tinyCert = SelfSigned(tiny);
    std::string keyPem = KeyPem(key), otherPem = KeyPem(other), certPem = CertPem(cert);
    std::string tinyPem = KeyPem(tiny), tinyCertPem = CertPem(tinyCert);
    PKCS12 *p12 = PKCS12_create("right", "test", key, cert, nullptr, 0, 0, 0, 0, 0);
    ASSERT_NE(nullptr, p12);
    unsigned char *der = nullptr;
    // With a null pointer given, the library allocates the buffer itself; it is released with
    // OPENSSL_free below.
    int derLen = i2d_PKCS12(p12, &der);
    std::string both = keyPem + certPem;

    // A null key means that no key input is given, and the key is then looked for in the
    // certificate input. The "no key" row passes a certificate where the key belongs, so there is
    // text to read but no key in it.
    struct Case {
        const char *what;
        const std::string *key;
        const std::string *cert;
        const char *pass;
        TQRESULT code;
    } cases[] = {
        {"PEM key and certificate", &keyPem, &certPem, nullptr, 0},
        {"one PEM input with both", nullptr, &both, nullptr, 0},
        {"no certificate", &keyPem, nullptr, nullptr, 0x891B},
        {"key of another certificate", &otherPem, &certPem, nullptr, 0x8920},
        {"512-bit key", &tinyPem, &tinyCertPem, nullptr, 0x8929},
        {"no key", &certPem, &certPem, nullptr, 0x891D},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RKMM_HANDLE rec = 0;
        ASSERT_EQ(0, svSslDeriveContext(p.process, &rec));
        Verify v;
        svSslSetVerifyCallback(rec, Verify::Fn, &v);
        EXPECT_EQ(c.code, svSslLoadFromBuffers(rec, c.key ? c.key->data() : nullptr, c.key ? (int)c.key->size() : 0,
                                               c.cert ? c.cert->data() : nullptr, c.cert ? (int)c.cert->size() : 0,
                                               c.pass));
        EXPECT_EQ(c.code == 0, svSslHasCertificate(rec) != 0);
        if (c.code == 0) {
            // Loading a self-signed certificate consults the verify callback as well. Its answer
            // is 0 here, so the load goes through.
            EXPECT_EQ(SV_SSL_VERIFY_SELF_SIGNED, v.kind);
        }
        svSslReleaseContext(&rec);
    }
    for (const char *pass : {"right", "wrong"}) {
        SCOPED_TRACE(pass);
        RKMM_HANDLE rec = 0;
        ASSERT_EQ(0, svSslDeriveContext(p.process, &rec));
        // The PKCS#12 data goes in as the certificate input with no separate key, since it holds
        // both. strcmp gives nonzero for "wrong", which selects the expected error 0x891F.
        EXPECT_EQ(strcmp(pass, "right") ? 0x891F : 0, svSslLoadFromBuffers(rec, nullptr, 0, der, derLen, pass));
        svSslReleaseContext(&rec);
    }
    OPENSSL_free(der);
    PKCS12_free(p12);
    X509_free(cert);
    X509_free(tinyCert);
    EVP_PKEY_free(key);
    EVP_PKEY_free(other);
    EVP_PKEY_free(tiny);
}

TEST(TcpipCertificates, ClientCertificateIsFreshSelfSignedAndMd5Signed)
{
    TlsProcess p;
    RKMM_HANDLE a = 0, b = 0;
    ASSERT_EQ(0, tqTcpMakeClientCert(p.process, &p.lock, &a));
    ASSERT_EQ(0, tqTcpMakeClientCert(p.process, &p.lock, &b));
    SV_SSL_CONTEXT *ca = nullptr, *cb = nullptr;
    // Both records stay locked while the certificates are examined: the get0 calls lend pointers
    // that belong to the contexts inside, so they must not be freed here.
    RkmemTestLock(a, (void **)&ca, __FILE__, __LINE__);
    RkmemTestLock(b, (void **)&cb, __FILE__, __LINE__);
    X509 *xa = SSL_CTX_get0_certificate(ca->clientCtx);
    X509 *xb = SSL_CTX_get0_certificate(cb->clientCtx);
    ASSERT_TRUE(xa && xb);
    EXPECT_NE(0, X509_cmp(xa, xb)); // a new key for every certificate
    char subject[128];
    X509_NAME_oneline(X509_get_subject_name(xa), subject, sizeof subject);
    EXPECT_STREQ("/C=US/CN=OstrelQuillet", subject);
    X509_NAME_oneline(X509_get_issuer_name(xa), subject, sizeof subject);
    EXPECT_STREQ("/C=US/CN=OstrelQuillet", subject);
    EXPECT_EQ(NID_md5WithRSAEncryption, X509_get_signature_nid(xa));
    EXPECT_EQ(0, ASN1_INTEGER_get(X509_get0_serialNumber(xa)));
    // The value is zero-based, so 3 is one above the 2 that SelfSigned sets.
    EXPECT_EQ(3, X509_get_version(xa));
    EXPECT_EQ(2048, EVP_PKEY_get_bits(X509_get0_pubkey(xa)));
    int days = 0, secs = 0;
    ASN1_TIME_diff(&days, &secs, X509_get0_notBefore(xa), X509_get0_notAfter(xa));
    EXPECT_EQ(30, days);
    EXPECT_EQ(0, secs);
    // The server context holds the same key pair, which is why the accept tests can use this
    // record for the server's side.
    EXPECT_EQ(1, SSL_CTX_check_private_key(ca->serverCtx));
    RkmmTestUnlock(a, __FILE__, __LINE__);
    RkmmTestUnlock(b, __FILE__, __LINE__);
    svSslReleaseContext(&a);
    svSslReleaseContext(&b);
}

// ---- trusted roots ------------------------------------------------------------

#ifdef _WIN32
// A CA and a server certificate for "localhost" that it signed.
struct Issued {
    EVP_PKEY *caKey = nullptr, *key = nullptr;
    X509 *ca = nullptr, *leaf = nullptr;
    // The CA signs itself, as it is given no issuer. The leaf is signed with the CA's key, and
    // both private keys stay with the object until it is destroyed.
    explicit Issued(const char *caName)
    {
        caKey = EVP_RSA_gen(2048);
        key = EVP_RSA_gen(2048);
        ca = Make(caName, caKey, nullptr, caKey, "critical,CA:TRUE", "critical,keyCertSign,cRLSign");
        leaf = Make("localhost", key, ca, caKey, "CA:FALSE", "digitalSignature,keyEncipherment");
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, ca, leaf, nullptr, nullptr, 0);
        // The alternative name is added after Make has already signed the leaf. That makes the
        // first signature invalid, so the leaf is signed a second time.
        X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost");
        X509_add_ext(leaf, san, -1);
        X509_EXTENSION_free(san);
        X509_sign(leaf, caKey, EVP_sha256());
    }
    ~Issued()
    {
        X509_free(leaf);
        X509_free(ca);
        EVP_PKEY_free(key);
        EVP_PKEY_free(caKey);
    }
    // Without an issuer the certificate names itself, and the caller then passes its own key as
    // signer.
    static X509 *Make(const char *cn, EVP_PKEY *key, X509 *issuer, EVP_PKEY *signer, const char *bc, const char *ku)
    {
        // The counter is shared by all calls, so no two certificates made in one run have the same
        // serial number.
        static long serial = 1;
        X509 *x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
        // Starts a minute in the past, so a small difference between clocks or in rounding does
        // not make the certificate look not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(x), -60);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_set_pubkey(x, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC, (const unsigned char *)cn, -1, -1,
                                   0);
        X509_set_issuer_name(x, X509_get_subject_name(issuer ? issuer : x));
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
        for (auto e : {std::make_pair(NID_basic_constraints, bc), std::make_pair(NID_key_usage, ku)}) {
            X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, e.first, e.second);
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(x, signer, EVP_sha256());
        return x;
    }
};

// The TLS library's compiled-in folder is, on Windows, a path on the
// current drive that any local user can create: a CA planted there is not
// trusted. A CA in the system's "ROOT" store is. The folder is taken as the
// system resolves it (Wine reads a path that starts with "/" as a Unix
// path); the test creates only what is missing and removes only that.
// What the test puts into the library's folder and the "ROOT" store, taken
// away again however the test ends.
struct Planting {
    char oldCwd[MAX_PATH] = "";
    std::vector<std::string> dirs, files;
    HCERTSTORE root = nullptr;
    PCCERT_CONTEXT added = nullptr;
    // Notes the working directory at once, because the test changes it and the destructor has to
    // go back there.
    Planting() { GetCurrentDirectoryA(sizeof oldCwd, oldCwd); }
    ~Planting()
    {
        // The delete call also frees the certificate context, so there is no separate free. It
        // comes before the store is closed.
        if (added) { EXPECT_TRUE(CertDeleteCertificateFromStore(added)); }
        if (root) CertCloseStore(root, 0);
        for (const std::string &f : files) DeleteFileA(f.c_str());
        // Folders go in reverse order of creation, after the files: a folder can be removed only
        // when it is empty, so the deepest must go first.
        for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) RemoveDirectoryA(it->c_str());
        SetCurrentDirectoryA(oldCwd);
        tqTcpSetCaFile(nullptr);
    }
    void Dir(const std::string &d)
    {
        // Only a folder that this call really created is noted, so one that existed before is not
        // removed at the end.
        if (CreateDirectoryA(d.c_str(), nullptr)) dirs.push_back(d);
    }
};

TEST(TcpipTrust, PlantedCaInTheLibraryFolderIsRefusedSystemRootIsTrusted)
{
    std::string dir = OpenSSL_version(OPENSSL_DIR);
    // The library returns its folder in quotes after a label. For OPENSSLDIR: "/x/ssl" the quotes
    // are at 12 and 19, so six characters from position 13 are kept: /x/ssl.
    size_t q = dir.find('"');
    ASSERT_NE(std::string::npos, q) << dir;
    dir = dir.substr(q + 1, dir.rfind('"') - q - 1);
    Planting planting;
    // A folder name without a drive is resolved on the current drive, so the drive is fixed before
    // any path is used.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    // Creates the folder level by level. Starting at position 3 steps over a drive prefix such as
    // "C:\". For "/usr/local/ssl" the cuts are at 4 and 10, which gives "/usr", then "/usr/local",
    // then the whole name, after which the loop ends.
    for (size_t at = dir.find_first_of("/\\", 3);; at = dir.find_first_of("/\\", at + 1)) {
        planting.Dir(dir.substr(0, at));
        if (at == std::string::npos) break;
    }
    std::string certs = dir + "/certs";
    planting.Dir(certs);

    Issued planted("Planted CA"), system("System Root CA");
    char hashName[32];
    // In a certificate folder the library looks a CA up by the hash of its subject name: eight hex
    // digits followed by ".0". Under any other name the file would not be found, and the refusal
    // below would prove nothing.
    snprintf(hashName, sizeof hashName, "/%08lx.0", X509_NAME_hash_ex(X509_get_subject_name(planted.ca), nullptr,
                                                                       nullptr, nullptr));
    // Our own builds give the library a folder name that no Windows path
    // can have; then nothing can be planted and the planted CA goes to a
    // file of its own for the last check.
    bool plantable = true;
    for (const std::string &f : {dir + "/cert.pem", certs + hashName}) {
        // This check comes before the name is noted for removal, so a file that was there already
        // is neither overwritten nor deleted.
        if (GetFileAttributesA(f.c_str()) != INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << f << " exists already";
        planting.files.push_back(f);
        std::ofstream(f, std::ios::binary) << CertPem(planted.ca);
        // Reading the file back shows whether the folder can hold files at all; a failed write
        // leaves different text or none.
        if (ReadFile(f) != CertPem(planted.ca)) plantable = false;
    }
    if (!plantable) {
        EXPECT_NE(std::string::npos, dir.find('|')) << dir << " cannot hold files, yet is a valid name";
        char tmp[MAX_PATH];
        ASSERT_NE(0u, GetTempPathA(sizeof tmp, tmp));
        std::string f = std::string(tmp) + "tq-planted-ca.pem";
        // Put at the front, because the last part of the test uses the first entry as the CA file.
        planting.files.insert(planting.files.begin(), f);
        std::ofstream(f, std::ios::binary) << CertPem(planted.ca);
        ASSERT_EQ(CertPem(planted.ca), ReadFile(f)) << f;
    }

    // The user's part of the "ROOT" store (where a user adds roots).
    planting.root = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    ASSERT_NE(nullptr, planting.root);
    unsigned char *der = nullptr;
    int derLength = i2d_X509(system.ca, &der);
    BOOL added = CertAddEncodedCertificateToStore(planting.root, X509_ASN_ENCODING, der, derLength,
                                                  CERT_STORE_ADD_REPLACE_EXISTING, &planting.added);
    // Freed before the check, so the buffer is released even when adding to the store has failed.
    OPENSSL_free(der);
    ASSERT_TRUE(added);
    // Written through to the registry, where a new opening of the store reads it.
    ASSERT_TRUE(CertControlStore(planting.root, 0, CERT_STORE_CTRL_COMMIT, nullptr));

    // The variables that would name other files in place of the folder's.
    _putenv("SSL_CERT_FILE=");
    // On Windows an empty value removes the variable from the environment.
    _putenv("SSL_CERT_DIR=");
    tqTcpSetCaFile(nullptr);
    // The planted CA lies where the library would look by default, yet its leaf must fail for want
    // of a known issuer, while the leaf from the system store passes.
    EXPECT_EQ(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, tqTcpVerifyChain(planted.leaf, nullptr, "localhost"));
    EXPECT_EQ(0, tqTcpVerifyChain(system.leaf, nullptr, "localhost"));
    // The chain is the one that has just passed, so this failure is due to the host name alone.
    EXPECT_EQ(X509_V_ERR_HOSTNAME_MISMATCH, tqTcpVerifyChain(system.leaf, nullptr, "elsewhere.example"));
    // The planted chain itself is sound: named as the CA file it passes.
    tqTcpSetCaFile(planting.files[0].c_str());
    EXPECT_EQ(0, tqTcpVerifyChain(planted.leaf, nullptr, "localhost"));
    // A named CA file takes the place of the system store and does not add to it, so the leaf that
    // passed before is now refused.
    EXPECT_EQ(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, tqTcpVerifyChain(system.leaf, nullptr, "localhost"));
}
#endif

} // namespace
