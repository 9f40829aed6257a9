// Signing in against the test server, beside the bare exchange of the same
// bytes on OpenSSL alone: a TCP connect, the TLS handshake with the
// engine's own client context (the same certificate), the login request
// written and the reply read to its end, with no pause and nothing taken
// into a model.
// - BM_Relogin: a re-login of one user object (its client certificate made
//   already), with 1,250 to 5,000 contacts in the reply;
// - BM_FirstSignIn: the first sign-in of a program run with 5,000 contacts
//   when it signs in at once: from the engine's start (TQInitialize)
//   through the login to its contact list, the client key made on the way;
// - BM_FirstSignInTyped: the same when the sign-in comes after the program
//   has been up for the time a person takes to type a password (2 s, or
//   TQ_BENCH_TYPING_MS): the engine's start and the login are timed, the
//   typing is not. The key made ahead from the start is ready by then.
// Both report keys_at_once, the most client keys the engine made at the
// same time (1: a login waits for the key in progress), and key_ms, what
// making one such RSA key takes on its own on this machine (made outside
// the clock, one an iteration): the floor of BM_FirstSignIn, whose login
// waits for the key it makes, which a typed sign-in finds ready.
//
// Counters, per sign-in: login_ms and login_cpu_ms (wall and process CPU),
// bare_ms and bare_cpu_ms for the bare exchange, contacts (what the login
// built), and the ratios x_bare, the wall times set against each other,
// x_bare_net, the same less the pauses the protocol itself asks for, and
// x_bare_cpu, the CPU times. The protocol's pauses on the signing-in thread
// are reported apart by name (pause_<name>_ms), every other sleep of the
// engine's there as stall_ms, both part of the wall time. The server comes
// from the CTest fixture (TQ_TESTSRV_READY).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>

#include <stdlib.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "benchtime.h"
#include "benchserver.h"
#include "srvwire.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcp.h"
#include "tqclient/cmsgpres/connection/tqtcpcert.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The login request as the engine sends it: the credentials and versions
// of the login, then the local address and transaction id of the exchange.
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

TQRESULT appendTo(void *context, const void *data, uint32_t size)
{
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), size);
    return 0;
}

// The request's bytes as the engine's writer puts them on the wire.
std::string requestBytes(RKF_FIELD *req, int port)
{
    std::string bytes;
    TQ_STREAM stream = {};
    stream.context = &bytes;
    stream.send = appendTo;
    return tqTcpWriteRequest(&stream, "login", "localhost", (uint32_t)port, req) ? std::string() : bytes;
}

// The client context of the user's connection: its TLS settings and the
// client certificate its first login made.
SSL_CTX *clientContext(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) return nullptr;
    SV_SSL_CONTEXT *ctx = nullptr;
    SSL_CTX *out = nullptr;
    if (c->tlsContext && RKMEM_LOCK(c->tlsContext, &ctx) == 0 && ctx) {
        out = ctx->clientCtx;
        SSL_CTX_up_ref(out);
        RKMM_UNLOCK(c->tlsContext);
    }
    tqConnPut(user, c);
    return out;
}

// Reads a TLS stream through a buffer and skips a reply to its end:
// the head to its empty line, then the binary fields to the closing 0.
class ReplySkipper {
public:
    explicit ReplySkipper(SSL *ssl) : ssl_(ssl) {}

    bool reply()
    {
        for (size_t seen = 0;;) {
            size_t end = have_.find("\r\n\r\n", seen);
            if (end != std::string::npos) {
                at_ = end + 4;
                break;
            }
            seen = have_.size() > 3 ? have_.size() - 3 : 0;
            if (!more()) return false;
        }
        for (;;) {
            uint8_t type;
            if (!u8(type)) return false;
            if (type == 0) return true;
            if (!field(type, 0)) return false;
        }
    }

private:
    bool more()
    {
        char chunk[16384];
        int n = SSL_read(ssl_, chunk, sizeof chunk);
        if (n <= 0) return false;
        have_.erase(0, at_);
        at_ = 0;
        have_.append(chunk, (size_t)n);
        return true;
    }
    bool need(size_t n)
    {
        while (have_.size() - at_ < n)
            if (!more()) return false;
        return true;
    }
    bool u8(uint8_t &v)
    {
        if (!need(1)) return false;
        v = (uint8_t)have_[at_++];
        return true;
    }
    bool u32(uint32_t &v)
    {
        if (!need(4)) return false;
        const unsigned char *p = (const unsigned char *)have_.data() + at_;
        v = p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
        at_ += 4;
        return true;
    }
    bool skip(size_t n)
    {
        if (!need(n)) return false;
        at_ += n;
        return true;
    }
    // One field after its type byte: method, tag, then the value.
    bool field(uint8_t type, int depth)
    {
        uint32_t n;
        if (depth > 32 || !skip(3)) return false;
        if (tqsrv::isTextType(type)) return u32(n) && skip(n);
        if (tqsrv::isListType(type)) {
            if (!u32(n)) return false;
            for (uint32_t i = 0; i < n; i++) {
                uint8_t inner;
                if (!u8(inner) || !field(inner, depth + 1)) return false;
            }
            return true;
        }
        return skip(type == 18 || type == 19 ? 8 : 4);
    }

    SSL *ssl_;
    std::string have_;
    size_t at_ = 0;
};

// Seconds to make one RSA key as the engine makes its client key (2,048
// bits, exponent 65537); 0 when it fails.
double rsaKeySeconds()
{
    Clock::time_point t0 = Clock::now();
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *kc = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    bool ok = kc && EVP_PKEY_keygen_init(kc) > 0 && EVP_PKEY_CTX_set_rsa_keygen_bits(kc, 2048) > 0 &&
              EVP_PKEY_keygen(kc, &key) > 0;
    double s = since(t0);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(kc);
    return ok ? s : 0;
}

// Connect, handshake, write the request, read the reply; the connection is
// closed after the clock has stopped, as a login leaves its own open.
bool bareExchange(SSL_CTX *ctx, int port, const std::string &request, double &wall, double &cpu)
{
    Clock::time_point t0 = Clock::now();
    double c0 = benchCpuSeconds();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL *ssl = nullptr;
    bool ok = fd >= 0 && connect(fd, (sockaddr *)&sa, sizeof sa) == 0 && (ssl = SSL_new(ctx)) != nullptr &&
              SSL_set_fd(ssl, fd) == 1 && SSL_set_tlsext_host_name(ssl, "localhost") == 1 && SSL_connect(ssl) == 1 &&
              SSL_write(ssl, request.data(), (int)request.size()) == (int)request.size() && ReplySkipper(ssl).reply();
    wall = since(t0);
    cpu = benchCpuSeconds() - c0;
    if (ssl) SSL_free(ssl);
    if (fd >= 0) close(fd);
    return ok;
}

// What the sign-ins and the bare exchanges of one benchmark took.
struct Totals {
    double loginWall = 0, loginCpu = 0, bareWall = 0, bareCpu = 0, stalls = 0;
    std::map<std::string, double> pauses;
    uint32_t contacts = 0;

    // Times one sign-in, with the engine's sleeps on this thread.
    template <typename F> int signIn(F login)
    {
        BenchPauses::watch();
        Clock::time_point t0 = Clock::now();
        double c0 = benchCpuSeconds();
        int r = login();
        loginWall += since(t0);
        loginCpu += benchCpuSeconds() - c0;
        BenchPauses::stop();
        BenchPauses::addTo(pauses, stalls);
        return r;
    }
    bool bare(SSL_CTX *ctx, int port, const std::string &request)
    {
        double w = 0, c = 0;
        bool ok = bareExchange(ctx, port, request, w, c);
        bareWall += w;
        bareCpu += c;
        return ok;
    }
    void report(benchmark::State &state)
    {
        double n = (double)(state.iterations() ? state.iterations() : 1);
        double paused = 0;
        for (auto &p : pauses) paused += p.second * 1e-3;
        state.counters["contacts"] = contacts;
        state.counters["login_ms"] = loginWall / n * 1e3;
        state.counters["login_cpu_ms"] = loginCpu / n * 1e3;
        state.counters["bare_ms"] = bareWall / n * 1e3;
        state.counters["bare_cpu_ms"] = bareCpu / n * 1e3;
        state.counters["x_bare"] = bareWall > 0 ? loginWall / bareWall : 0;
        state.counters["x_bare_net"] = bareWall > 0 ? (loginWall - paused) / bareWall : 0;
        state.counters["x_bare_cpu"] = bareCpu > 0 ? loginCpu / bareCpu : 0;
        BenchPauses::report(state, pauses, stalls, n);
    }
};

// The engine started, the server attached, and what the bare exchange
// sends: the login request of this user as the engine writes it.
struct Bench {
    BenchServer server;
    std::string id, request;
    bool ready = false;

    Bench(benchmark::State &state, const std::string &user) : id(user)
    {
        if (!server.attach(state)) return;
        started = TQInitialize() == 0;
        RKF_FIELD *req = loginRequest(id);
        request = requestBytes(req, server.tls);
        tqFieldListFree(&req);
        ready = !request.empty();
    }
    ~Bench() { stop(); }
    // Stops the engine this started, for a benchmark that starts it itself.
    void stop()
    {
        if (started) TQDeInitialize();
        started = false;
    }
    bool started = false;

    int login(RKMM_HANDLE *h)
    {
        return TQLogin(id.c_str(), "x", nullptr, nullptr, "localhost", (uint16_t)server.tls, nullptr, 0, h);
    }
    // Whether the login built every contact: a login that builds no list
    // measures nothing.
    bool built(RKMM_HANDLE h, uint32_t expected, uint32_t &contacts)
    {
        uint32_t limit = 0;
        return TQGetContactLimitInfo(h, &contacts, &limit) == 0 && contacts == expected;
    }
};

void BM_Relogin(benchmark::State &state)
{
    Bench b(state, "many" + std::to_string(state.range(0)));
    if (!b.ready) return;
    RKMM_HANDLE h = 0;
    TQCreateUser(&h);
    SSL_CTX *ctx = nullptr;
    if (b.login(&h) != 0 || !(ctx = clientContext(h))) {
        state.SkipWithError("first login failed");
        TQReleaseUser(&h);
        return;
    }
    Totals t;
    for (auto _ : state) {
        state.PauseTiming();
        TQLogout(&h);
        if (!t.bare(ctx, b.server.tls, b.request)) state.SkipWithError("bare exchange failed");
        state.ResumeTiming();
        int r = t.signIn([&] { return b.login(&h); });
        state.PauseTiming();
        if (r != 0) state.SkipWithError("login failed");
        if (!b.built(h, (uint32_t)state.range(0), t.contacts)) state.SkipWithError("the login did not build every contact");
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    t.report(state);
    SSL_CTX_free(ctx);
    TQReleaseUser(&h);
}

// The time a person takes to type a password: 2 s unless
// TQ_BENCH_TYPING_MS says otherwise (the test run shortens it).
int typingMs()
{
    const char *v = getenv("TQ_BENCH_TYPING_MS");
    return v && *v ? atoi(v) : 2000;
}

// The first sign-in of a program run: the engine started, `typing` ms
// later the login of a new user object, through to its contact list; the
// engine's start and the login are timed. The bare exchange uses the
// client context of a user object of its own.
void firstSignIn(benchmark::State &state, int typing)
{
    Bench b(state, "many" + std::to_string(state.range(0)));
    if (!b.ready) return;
    RKMM_HANDLE first = 0;
    SSL_CTX *ctx = nullptr;
    if (b.login(&first) != 0 || !(ctx = clientContext(first))) {
        state.SkipWithError("first login failed");
        TQReleaseUser(&first);
        return;
    }
    TQLogout(&first);
    TQReleaseUser(&first);
    b.stop();
    Totals t;
    uint32_t atOnce = 0;
    double keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!t.bare(ctx, b.server.tls, b.request)) state.SkipWithError("bare exchange failed");
        keys += rsaKeySeconds();
        tqTcpClientKeysAtOnce(true);
        state.ResumeTiming();
        int r = t.signIn([] { return TQInitialize(); });
        state.PauseTiming();
        if (typing > 0) std::this_thread::sleep_for(std::chrono::milliseconds(typing));
        RKMM_HANDLE h = 0;
        state.ResumeTiming();
        if (!r) r = t.signIn([&] { return b.login(&h); });
        state.PauseTiming();
        if (r != 0) state.SkipWithError("login failed");
        if (!b.built(h, (uint32_t)state.range(0), t.contacts)) state.SkipWithError("the login did not build every contact");
        TQLogout(&h);
        TQReleaseUser(&h);
        uint32_t most = tqTcpClientKeysAtOnce(false);
        if (most > atOnce) atOnce = most;
        TQDeInitialize();
        state.ResumeTiming();
    }
    t.report(state);
    state.counters["keys_at_once"] = atOnce;
    state.counters["typing_ms"] = typing;
    state.counters["key_ms"] = keys / (double)(state.iterations() ? state.iterations() : 1) * 1e3;
    SSL_CTX_free(ctx);
}

void BM_FirstSignIn(benchmark::State &state) { firstSignIn(state, 0); }

void BM_FirstSignInTyped(benchmark::State &state) { firstSignIn(state, typingMs()); }

} // namespace

BENCHMARK(BM_Relogin)->Arg(1250)->Arg(2500)->Arg(5000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FirstSignIn)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirstSignInTyped)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
