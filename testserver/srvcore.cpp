/*
 * Runs a test server on the loopback addresses that answers requests over plain TCP and TLS
 * through registered handlers, and can delay, cut or distort its replies on demand. One accept
 * thread starts a thread for each session and each control connection. Once running, a session's
 * socket belongs to its own thread; others queue bytes or set flags under the session's lock and
 * wake it. A parsed request passes through handleRequest, where a matching switch and the handler
 * shape the reply that sendDue later writes. Where both locks are held, the server's is taken
 * before the session's. stop() is final.
 */
#include "srvcore.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "srvtls.h"

namespace tqsrv {

using Clock = std::chrono::steady_clock;

namespace {

// Held only while one line is written, so that lines from different threads do not mix.
std::mutex gLogLock;

const int kIoTimeoutMs = 10000;   // a peer that takes no bytes for this long is dropped
// Also the measure for readRequests, which gives the input buffer's memory back once it has grown
// past four of these.
const size_t kReadChunk = 65536;
// Connections waiting to be accepted: the kernel cuts this to its own
// maximum (net.core.somaxconn), so a burst of connects is never refused.
const int kListenBacklog = INT_MAX;

// The flags already set are read first and kept. Session code relies on this mode: a read or write
// that can't go on must return at once so that the thread can wait in poll and still notice
// wake-ups.
void setNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::string addressText(const sockaddr_storage &sa)
{
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (sa.ss_family == AF_INET) {
        const sockaddr_in *in = (const sockaddr_in *)&sa;
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const sockaddr_in6 *in6 = (const sockaddr_in6 *)&sa;
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

// A listening socket on the loopback address of a family; port 0 picks one.
int listenOn(int family, int port, std::string &error)
{
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = strerror(errno);
        return -1;
    }
    int one = 1;
    // Lets a fixed port be bound again soon after a previous run, while old connections on it are
    // still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage sa;
    memset(&sa, 0, sizeof sa);
    socklen_t len;
    if (family == AF_INET) {
        sockaddr_in *in = (sockaddr_in *)&sa;
        in->sin_family = AF_INET;
        in->sin_port = htons((uint16_t)port);
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *in;
    } else {
        // Keeps this socket to IPv6, so that it can share the port number with the separate IPv4
        // listener.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 *in6 = (sockaddr_in6 *)&sa;
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons((uint16_t)port);
        in6->sin6_addr = in6addr_loopback;
        len = sizeof *in6;
    }
    // The error text is taken before close, which could change errno.
    if (bind(fd, (sockaddr *)&sa, len) != 0 || listen(fd, kListenBacklog) != 0) {
        error = strerror(errno);
        close(fd);
        return -1;
    }
    // A connection can vanish between poll reporting it and accept4 taking it; on a blocking
    // listener that would hang the accept thread.
    setNonBlocking(fd);
    return fd;
}

// Asks the kernel for the port, which is the way to learn it when the socket was bound with port
// 0.
int boundPort(int fd)
{
    sockaddr_storage sa;
    socklen_t len = sizeof sa;
    getsockname(fd, (sockaddr *)&sa, &len);
    return sa.ss_family == AF_INET ? ntohs(((sockaddr_in *)&sa)->sin_port)
                                   : ntohs(((sockaddr_in6 *)&sa)->sin6_port);
}

// Maps the "malform" words. "no194" is no distortion of the bytes but a reply without its result
// field, so it comes back through noResult with Malform::None. An unknown word throws, and
// control() reports the text to whoever sent the command.
Malform malformFromText(const std::string &s, bool &noResult)
{
    noResult = false;
    if (s == "type") return Malform::TypeOutOfRange;
    if (s == "nul") return Malform::TextWithoutNul;
    if (s == "deep") return Malform::DeepNesting;
    if (s == "huge") return Malform::HugeLength;
    if (s == "no194") {
        noResult = true;
        return Malform::None;
    }
    if (s == "none") return Malform::None;
    throw std::runtime_error("malform is one of type, nul, no194, deep, huge, none");
}

template <typename T>
T intMember(const Json &j, const char *name, T fallback)
{
    // The type is checked because the JSON library would quietly turn 2.5 into 2; here both 2.5
    // and "2" are refused. A missing member gives the fallback.
    auto it = j.find(name);
    if (it == j.end()) return fallback;
    if (!it->is_number_integer()) throw std::runtime_error(std::string(name) + " must be a whole number");
    return it->get<T>();
}

}  // namespace

// The line is formatted in a local buffer before the lock is taken; text beyond 1023 characters is
// cut. The lock is separate from the server's and the sessions' locks, and no other lock is taken
// under it.
void srvLog(const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> guard(gLogLock);
    fprintf(stderr, "tqtestsrv: %s\n", buf);
}

// Reads the users file and then adds the generated directory. Parse errors, missing keys and wrong
// types all arrive as exceptions and become one error text naming the file. After a false return
// the list may hold just part of the users.
bool loadUsers(const std::string &file, std::vector<User> &users, std::string &error)
{
    std::ifstream in(file);
    if (!in) {
        error = "cannot open " + file;
        return false;
    }
    try {
        Json j = Json::parse(in);
        const Json &list = j.at("users");
        if (!list.is_array()) throw std::runtime_error("\"users\" must be an array");
        users.clear();
        for (const Json &u : list) {
            User user;
            user.id = u.at("id").get<std::string>();
            user.password = u.value("password", "");
            // Only "id" is required. The name falls back to the id, which detailsOf uses to tell
            // that no real name was given.
            user.name = u.value("name", user.id);
            user.dn = u.value("dn", "");
            // The whole JSON object is kept, so that the command families can read their own keys
            // ("presence", "location", "contacts"...) without this loader knowing them.
            user.extra = u;
            users.push_back(std::move(user));
        }
        // A directory of N generated users, "contact1" to "contactN", the
        // people of a generated contact list ("contacts": N): for searches
        // and contact-list imports of that size.
        size_t generated = j.value("directory", 0u);
        if (generated > 100000) throw std::runtime_error("\"directory\" holds at most 100000 users");
        users.reserve(users.size() + generated);
        for (size_t i = 1; i <= generated; i++) {
            std::string n = std::to_string(i);
            User user;
            // For n = 7 this gives id "contact7", name "Contact 7", DN "cn=contact7,o=quillet" and
            // password "contact7-pw". contactListOfUser builds the same DNs, and the two must stay
            // alike for generated contacts to resolve.
            user.id = "contact" + n;
            user.name = "Contact " + n;
            user.dn = "cn=contact" + n + ",o=quillet";
            user.password = user.id + "-pw";
            user.extra = {{"id", user.id}, {"first", "Contact"}, {"last", n}, {"department", "Directory"}};
            users.push_back(std::move(user));
        }
    } catch (const std::exception &e) {
        error = file + ": " + e.what();
        return false;
    }
    return true;
}

std::string lowerAscii(std::string s)
{
    // tolower is defined for unsigned char values and EOF, so a byte above 127 must not reach it
    // as a negative char.
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// Turns one "set" object into a Switch. For the millisecond settings and drop_after, -1 means off;
// times -1 means no limit, session 0 means any session and command "*" any command. Every problem
// is thrown, so a bad switch is never installed.
Switch switchFromJson(const Json &j)
{
    if (!j.is_object()) throw std::runtime_error("a switch must be an object");
    Switch sw;
    sw.command = j.value("command", std::string("*"));
    sw.session = intMember<int>(j, "session", 0);
    sw.times = intMember<int>(j, "times", -1);
    // Absent and 0 differ: without "result" the handler's own result stands, while 0 overwrites it
    // but still lets the handler run. Any other value keeps the handler from running (see
    // handleRequest).
    if (j.contains("result")) sw.result = intMember<uint32_t>(j, "result", 0);
    if (j.contains("fields")) sw.fields = fieldsFromJson(j.at("fields"));
    if (j.contains("event")) sw.event = fieldsFromJson(j.at("event"));
    sw.eventFirst = j.value("event_first", false);
    sw.delayMs = intMember<int>(j, "delay_ms", 0);
    sw.hold = j.value("hold", false);
    sw.noReply = j.value("no_reply", false);
    sw.trickleMs = intMember<int>(j, "trickle_ms", -1);
    sw.dropAfter = intMember<long>(j, "drop_after", -1);
    sw.redirect = j.value("redirect", std::string());
    if (j.contains("malform")) sw.malform = malformFromText(j.at("malform").get<std::string>(), sw.noResult);
    if (j.contains("event_malform")) {
        // An event gets no result field added, so the flag that "no194" sets has nothing to act on
        // here.
        bool ignored = false;
        sw.eventMalform = malformFromText(j.at("event_malform").get<std::string>(), ignored);
    }
    sw.streamMs = intMember<int>(j, "stream_ms", -1);
    sw.stale = intMember<int>(j, "stale", 0);
    sw.staleBytes = intMember<size_t>(j, "stale_bytes", 0);
    sw.endlessHeadersMs = intMember<int>(j, "endless_headers_ms", -1);
    // Zero is refused because a repeat interval of 0 would never let the session get past its own
    // stream. Without an event there would be nothing to repeat.
    if (sw.streamMs == 0 || sw.streamMs > 600000 || (sw.streamMs > 0 && !sw.event))
        throw std::runtime_error("stream_ms needs an event and 1 to 600000");
    if (sw.stale < 0 || sw.stale > 10000 || sw.staleBytes > (1u << 20))
        throw std::runtime_error("stale or stale_bytes out of range");
    if (sw.endlessHeadersMs == 0 || sw.endlessHeadersMs > 600000)
        throw std::runtime_error("endless_headers_ms out of range");
    if (sw.delayMs < 0 || sw.delayMs > 600000) throw std::runtime_error("delay_ms out of range");
    if (sw.trickleMs > 10000) throw std::runtime_error("trickle_ms out of range");
    return sw;
}

// ---------------------------------------------------------------- sessions

struct Outgoing {
    // The earliest moment the message may go out; a delayed reply is simply queued with a later
    // time, so the session thread never sleeps for it.
    Clock::time_point due;
    // Given by enqueue. It settles which of two messages with the same due time goes first.
    uint64_t order = 0;
    std::string bytes;
    // Pause between single bytes; -1 sends the message whole, 0 sends it byte by byte without a
    // pause.
    int trickleMs = -1;
    // Number of bytes to write before the connection is closed; -1 sends all of them and keeps it
    // open.
    long dropAfter = -1;
    bool held = false; // waits for a "release" of its session
    int repeatMs = -1; // >= 1: sent again this long after, until the session ends
};

// One client connection. The map in Server::Impl and callers of findSession share ownership, so
// the object can outlive its thread. Its members fall into three groups: those set before the
// thread starts, those guarded by the lock, and those the session thread uses alone.
struct Session {
    Server::Impl *server = nullptr;
    int fd = -1;
    int wakeFd = -1;
    SSL *ssl = nullptr;
    std::thread thread;
    // Set by the session thread after its close hooks have run; from then on the accept thread may
    // join it and drop the session from the map.
    std::atomic<bool> finished{false};

    // Guarded by lock.
    std::mutex lock;
    SessionInfo info;
    std::vector<Outgoing> queue;
    uint64_t nextOrder = 0;
    bool dropRequested = false;
    // A held reply is being made: its request is in the log already, so a
    // release may come before the reply is queued, and is kept for it.
    bool makingHeld = false;
    // A release that came while makingHeld was set and nothing was held yet; the next held message
    // uses it up in enqueue.
    bool earlyRelease = false;

    // The session thread's own.
    std::string inbuf;
    RequestParser parser;
    // The idle limit in timedOut counts from here.
    Clock::time_point lastActive;     // the last byte read or written
    Clock::time_point requestStart;   // the first byte of a request not yet whole
    bool closeAfterFlush = false;
    Outgoing trickling;               // a message going out byte by byte
    size_t trickled = 0;
    bool isTrickling = false;

    ~Session()
    {
        // The wake descriptor is closed here and not at the end of run(), because another thread
        // still holding the session may call wake() after the connection is gone.
        if (wakeFd >= 0) close(wakeFd);
    }

    void wake()
    {
        // An eventfd adds up what is written and one read resets it, so several wakes before the
        // thread looks cost it a single round.
        uint64_t one = 1;
        ssize_t n = write(wakeFd, &one, sizeof one);
        (void)n;
    }

    // The way any thread hands bytes to the session. Waking comes after the lock is let go, and is
    // needed because the session thread may be in poll with a time-out worked out before this
    // message existed.
    void enqueue(Outgoing out)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // The release came first, so the reply no longer has to wait. The flag is cleared so
            // that it frees one reply and not the next one too.
            if (out.held && earlyRelease) {
                earlyRelease = false;
                out.held = false;
            }
            out.order = nextOrder++;
            queue.push_back(std::move(out));
        }
        wake();
    }

    void run();
    bool handshake();
    bool waitFor(short events, int timeoutMs);
    bool writeAll(const char *data, size_t size);
    int readSome();   // >0 bytes read, 0 nothing yet, <0 closed or failed
    bool sendDue(int &timeoutMs);
    bool readRequests();
    bool timedOut(int &timeoutMs);
};

// The server's state behind the public class: listeners, sessions, handlers, switches and the
// request log. The config is filled in by the constructor and read without a lock afterwards.
struct Server::Impl {
    Server *owner = nullptr;
    ServerConfig config;
    SSL_CTX *tls = nullptr;

    struct Listener {
        int fd;
        // The order matters: start() casts its index 0, 1, 2 to this type, and the port array uses
        // the same index.
        enum Kind { Plain, Tls, Control } kind;
    };
    std::vector<Listener> listeners;
    // Stays -1 for a listener that was not asked for.
    int ports[3] = {-1, -1, -1};
    // Wakes the accept thread, when a session or control connection has ended or when the server
    // stops.
    int wakeFd = -1;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    bool started = false;

    // Guards the containers from here to the log counters. Handlers, hooks and control verbs are
    // copied out and called without it, since they call back into Server methods that take it and
    // it can't be locked twice.
    mutable std::mutex lock;
    std::map<int, std::shared_ptr<Session>> sessions;
    std::deque<SessionInfo> closedSessions;   // the newest closed sessions
    int nextSession = 1;
    std::map<std::string, Handler> handlers;
    std::map<std::string, ControlVerb> verbs;   // control commands of the families
    std::vector<CloseHook> closeHooks;
    std::vector<Switch> switches;
    std::deque<LogEntry> log;
    size_t logBytes = 0;
    uint64_t nextSeq = 0;

    struct ControlConn {
        int fd;
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    // Needs no lock: the accept thread alone changes it, and stop() touches it after joining that
    // thread.
    std::vector<std::unique_ptr<ControlConn>> controls;

    void wake()
    {
        uint64_t one = 1;
        ssize_t n = write(wakeFd, &one, sizeof one);
        (void)n;
    }
    void acceptLoop();
    bool accept(const Listener &l);
    void controlLoop(ControlConn *c);
    void reapFinished();
    // Returns a shared pointer, so the session stays valid for the caller even if the accept
    // thread erases it right after. Null for an unknown or already erased id.
    std::shared_ptr<Session> findSession(int id)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = sessions.find(id);
        return it == sessions.end() ? nullptr : it->second;
    }
    bool takeSwitch(const std::string &command, int session, Switch &out);
    LogEntry logEntry(int session, const char *raw, size_t size) const;
    void addLog(LogEntry e);
    void handleRequest(Session &s, const char *raw, size_t size, Request &req);
    void handleBad(Session &s, const char *raw, size_t size, const std::string &error);
    std::string control(const std::string &line);
};

namespace {

// Closed sessions that the "sessions" command still lists.
const size_t kClosedSessionsKept = 256;

int msUntil(Clock::time_point t)
{
    // The cast cuts off part milliseconds, so one is added to keep poll from waking just before
    // the time: 2.4 ms left becomes 3. A time already past gives 0, and very long waits are capped
    // to what an int holds.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return (int)std::max<long long>(0, std::min<long long>(ms + 1, INT32_MAX));
}

// The smaller of two poll time-outs, where -1 means none.
int minTimeout(int a, int b)
{
    // For example -1 and 40 give 40, 90 and 40 give 40, and two times -1 stays -1.
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

}  // namespace

// Waits for the socket during the handshake. True means the socket has something to report; a
// time-out, a stop request and a wake meant for something else all give false, so the caller has
// to check by itself which it was.
bool Session::waitFor(short events, int timeoutMs)
{
    pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    int n = poll(p, 2, timeoutMs);
    if (n <= 0) return false;
    if (p[1].revents) {
        uint64_t v;
        // The counter must be emptied, or poll would keep returning at once for the same wake.
        ssize_t r = read(wakeFd, &v, sizeof v);
        (void)r;
        std::lock_guard<std::mutex> guard(lock);
        if (dropRequested || server->stopping) return false;
    }
    return p[0].revents != 0;
}

// Runs the TLS handshake on a non-blocking socket: SSL_accept is tried again each time the socket
// is ready for what it asked for. One deadline covers the whole handshake, so a peer sending a few
// bytes now and then can't stretch it.
bool Session::handshake()
{
    ssl = SSL_new(server->tls);
    if (!ssl) return false;
    SSL_set_fd(ssl, fd);
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(kIoTimeoutMs);
    for (;;) {
        int r = SSL_accept(ssl);
        if (r == 1) break;
        int e = SSL_get_error(ssl, r);
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || left <= 0) {
            // Any error other than wanting to read or write ends the session, as does running out
            // of time.
            srvLog("session %d: TLS handshake failed: %s", info.id, tlsErrors().c_str());
            return false;
        }
        waitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, left);
        std::lock_guard<std::mutex> guard(lock);
        // Checked again here because waitFor reports a drop or stop the same way as a time-out and
        // has already emptied the wake counter.
        if (dropRequested || server->stopping) return false;
    }
    std::string subject = tlsPeerSubject(ssl);
    {
        std::lock_guard<std::mutex> guard(lock);
        info.handshakeDone = true;
        // An empty subject is what stands for "no certificate" here.
        info.clientCertPresented = !subject.empty();
        info.clientCertSubject = subject;
        info.clientCertFingerprint = tlsPeerFingerprint(ssl);
    }
    srvLog("session %d: %s, client certificate: %s", info.id, SSL_get_version(ssl),
           subject.empty() ? "none" : subject.c_str());
    return true;
}

// Sends all bytes or fails. The deadline is set once per call, is not moved by progress, and is
// looked at only when the connection can't take more. While this runs nothing else of the session
// is served.
bool Session::writeAll(const char *data, size_t size)
{
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(kIoTimeoutMs);
    while (size > 0) {
        short wait;
        if (ssl) {
            // SSL_write takes an int length, so large messages go in pieces of at most 1 MiB.
            // After a "want" error the loop repeats the call with the same pointer and length, as
            // OpenSSL requires.
            int r = SSL_write(ssl, data, (int)std::min<size_t>(size, 1 << 20));
            if (r > 0) {
                data += r;
                size -= (size_t)r;
                continue;
            }
            // TLS may have to read before it can go on writing, so the wait follows what the
            // library asks for and not the direction of the call.
            int e = SSL_get_error(ssl, r);
            if (e == SSL_ERROR_WANT_WRITE) wait = POLLOUT;
            else if (e == SSL_ERROR_WANT_READ) wait = POLLIN;
            else return false;
        } else {
            ssize_t r = send(fd, data, size, MSG_NOSIGNAL);
            if (r > 0) {
                data += r;
                size -= (size_t)r;
                continue;
            }
            if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            wait = POLLOUT;
        }
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p = {fd, wait, 0};
        // Waits at most a second at a time so that stop() is noticed; this poll does not listen to
        // the wake descriptor.
        poll(&p, 1, std::min(left, 1000));
        if (server->stopping) return false;
    }
    // Writing counts as activity too, so the idle time starts anew after a reply.
    lastActive = Clock::now();
    return true;
}

// Does one read and appends it to inbuf. An orderly close by the peer (recv returning 0) and a
// real error both give -1, since the session ends either way.
int Session::readSome()
{
    char buf[kReadChunk];
    if (ssl) {
        int r = SSL_read(ssl, buf, sizeof buf);
        if (r > 0) {
            inbuf.append(buf, (size_t)r);
            return r;
        }
        int e = SSL_get_error(ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return 0;
        return -1;
    }
    ssize_t r = recv(fd, buf, sizeof buf, 0);
    if (r > 0) {
        inbuf.append(buf, (size_t)r);
        return (int)r;
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;
}

// Writes every message that is due, whole messages one after another: a
// trickled message goes out a byte at a time and nothing else goes out
// until its last byte has. Sets the poll time-out to when the next byte is
// due. Returns false when the session must end.
bool Session::sendDue(int &timeoutMs)
{
    for (;;) {
        timeoutMs = -1;
        // A trickled message blocks the queue until it is done, which keeps other replies from
        // landing in the middle of it.
        if (isTrickling) {
            if (trickling.due > Clock::now()) {
                timeoutMs = std::max(1, msUntil(trickling.due));
                return true;
            }
            // One byte per round. After the last one the slot is cleared and the loop goes on to
            // the queue.
            if (!writeAll(trickling.bytes.data() + trickled, 1)) return false;
            if (++trickled < trickling.bytes.size()) {
                trickling.due = Clock::now() + std::chrono::milliseconds(trickling.trickleMs);
                continue;
            }
            isTrickling = false;
            trickling = Outgoing();
            continue;
        }
        Outgoing out;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Held replies wait for a release; what comes after them goes out.
            auto first = std::min_element(queue.begin(), queue.end(), [](const Outgoing &a, const Outgoing &b) {
                // Picks unheld before held, then the earliest due, then the first queued. With A
                // held, B due in 50 ms and C due now, C is chosen, then B, and A not before a
                // release.
                if (a.held != b.held) return !a.held;
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            // Nothing to send. After a bad request this is the moment the error reply has gone
            // out, and false then ends the session.
            if (first == queue.end() || first->held) return !closeAfterFlush;
            if (first->due > Clock::now()) {
                timeoutMs = std::max(1, msUntil(first->due));
                return true;
            }
            // Taken out of the queue under the lock, written without it: writing can take seconds,
            // and other threads must be able to queue meanwhile.
            out = std::move(*first);
            queue.erase(first);
        }
        if (out.dropAfter >= 0) {
            // With drop_after 10 and a reply of 300 bytes, 10 go out and the connection closes; 0
            // closes it without a byte, and a number beyond the size sends all of it first.
            size_t n = std::min<size_t>((size_t)out.dropAfter, out.bytes.size());
            if (n > 0) writeAll(out.bytes.data(), n);
            srvLog("session %d: dropped after %zu of %zu bytes", info.id, n, out.bytes.size());
            return false;
        }
        if (out.trickleMs >= 0 && out.bytes.size() > 1) {
            trickling = std::move(out);
            trickling.due = Clock::now();
            trickled = 0;
            isTrickling = true;
            continue;
        }
        if (!writeAll(out.bytes.data(), out.bytes.size())) return false;
        if (out.repeatMs > 0) {
            // Counted from the end of the write and not from the old due time, so a slow reader
            // does not build up a backlog of repeats.
            out.due = Clock::now() + std::chrono::milliseconds(out.repeatMs);
            std::lock_guard<std::mutex> guard(lock);
            out.order = nextOrder++;
            queue.push_back(std::move(out));
        }
    }
}

// Every whole request in the buffer, in order. Returns false once a bad
// request has been answered and the session is to close.
bool Session::readRequests()
{
    // Marks how far the buffer has been used up. A client may send several requests at once, and
    // each one handled moves this to the first byte of the next.
    size_t start = 0;
    bool ok = true;
    while (start < inbuf.size()) {
        ParseStatus st = parser.feed(inbuf.data() + start, inbuf.size() - start);
        if (st == ParseStatus::Incomplete) break;
        if (st == ParseStatus::Bad) {
            // After a bad request there is no telling where the next one starts, so the whole rest
            // goes to the log and is thrown away.
            server->handleBad(*this, inbuf.data() + start, inbuf.size() - start, parser.error());
            start = inbuf.size();
            ok = false;
            break;
        }
        size_t used = parser.consumed();
        // Must come before the parser's reset, since the handler works on the parser's own request
        // object.
        server->handleRequest(*this, inbuf.data() + start, used, parser.request());
        start += used;
        parser.reset();
        // Bytes of a following request that are already in the buffer get the full time limit from
        // now on.
        requestStart = Clock::now();
    }
    // What is left is the start of the next request, at most one read's worth;
    // the room a large request took is given back.
    inbuf.erase(0, start);
    // Erasing keeps the string's capacity; a fresh string is what frees the memory after a large
    // request.
    if (inbuf.empty() && inbuf.capacity() > kReadChunk * 4) inbuf = std::string();
    return ok;
}

// Whether the peer has been silent too long or is taking too long over a
// request; otherwise lowers the poll time-out to the next such limit.
bool Session::timedOut(int &timeoutMs)
{
    const ServerConfig &c = server->config;
    // Covers delayed and held replies as well as one being trickled out.
    bool owed;
    {
        std::lock_guard<std::mutex> guard(lock);
        owed = !queue.empty() || isTrickling;
    }
    Clock::time_point now = Clock::now();
    // Silence while a reply is still owed is the server's doing, not the peer's.
    if (c.idleMs > 0 && !owed) {
        Clock::time_point until = lastActive + std::chrono::milliseconds(c.idleMs);
        if (now >= until) {
            srvLog("session %d: nothing received for %d ms; closing", info.id, c.idleMs);
            return true;
        }
        timeoutMs = minTimeout(timeoutMs, msUntil(until));
    }
    // Runs only while part of a request is in the buffer. With a limit of 5000 ms, a client
    // sending a byte every second stays active by the idle rule but is still closed after 5
    // seconds.
    if (c.requestMs > 0 && !inbuf.empty()) {
        Clock::time_point until = requestStart + std::chrono::milliseconds(c.requestMs);
        if (now >= until) {
            srvLog("session %d: request not whole after %d ms; closing", info.id, c.requestMs);
            return true;
        }
        timeoutMs = minTimeout(timeoutMs, msUntil(until));
    }
    return false;
}

// The session thread from start to end. Each round sends what is due, checks for a stop and the
// time limits, then sleeps until input, a wake or the nearest deadline. Sending comes first so
// that the poll time-out reflects the queue as it is after the last request.
void Session::run()
{
    lastActive = requestStart = Clock::now();
    bool ok = !info.tls || handshake();
    while (ok) {
        int timeoutMs;
        if (!sendDue(timeoutMs)) break;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (dropRequested || server->stopping) break;
        }
        if (!closeAfterFlush && timedOut(timeoutMs)) break;
        // Bytes OpenSSL has already decrypted no longer make the socket readable, so poll must not
        // wait while some are left.
        if (ssl && SSL_pending(ssl) > 0) timeoutMs = 0;
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int n = poll(p, 2, timeoutMs);
        if (n < 0 && errno != EINTR) break;
        if (p[1].revents & POLLIN) {
            uint64_t v;
            ssize_t r = read(wakeFd, &v, sizeof v);
            (void)r;
        }
        // Woken without input, or no longer reading after a bad request: go back to sending. A
        // poll broken off by a signal ends up here too, as revents starts at zero.
        if (!(p[0].revents || (ssl && SSL_pending(ssl) > 0)) || closeAfterFlush) continue;
        bool wasEmpty = inbuf.empty();
        int r = readSome();
        if (r < 0) {
            srvLog("session %d: peer closed the connection", info.id);
            break;
        }
        if (r == 0) continue;
        lastActive = Clock::now();
        // The time limit of a request starts with its first byte, so it is set only when the
        // buffer was empty before this read.
        if (wasEmpty) requestStart = lastActive;
        // The error reply is in the queue by now; the loop goes on so that it can be sent.
        if (!readRequests()) closeAfterFlush = true;
    }
    // The TLS object is freed before the descriptor it uses is closed.
    if (ssl) {
        SSL_free(ssl);
        ssl = nullptr;
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
    fd = -1;
    {
        std::lock_guard<std::mutex> guard(lock);
        info.closed = true;
        // Messages that were still waiting can't be sent any more and are dropped.
        queue.clear();
    }
    inbuf = std::string();
    parser.reset();
    srvLog("session %d: closed", info.id);
    std::vector<Server::CloseHook> hooks;
    {
        std::lock_guard<std::mutex> guard(server->lock);
        // The hooks are copied so that they run without the server's lock and may call Server
        // methods.
        hooks = server->closeHooks;
    }
    // Runs on the session's thread before it is marked finished, so the session can still be found
    // by its id while a hook works.
    for (auto &hook : hooks) hook(*server->owner, info.id);
    finished = true;
    // The accept thread erases the session and joins this thread.
    server->wake();
}

// ---------------------------------------------------------------- requests

bool Server::Impl::takeSwitch(const std::string &command, int session, Switch &out)
{
    // Looking up and counting down happen under one lock, so two sessions can't both use up the
    // last turn of a switch.
    std::lock_guard<std::mutex> guard(lock);
    // The switch set last wins.
    for (auto it = switches.rbegin(); it != switches.rend(); ++it) {
        if ((it->command == "*" || it->command == command) && (it->session == 0 || it->session == session)) {
            out = *it;
            // With times 2 the first match leaves 1 and the second erases the switch; -1 is never
            // counted down. The copy in out was made before the erase, and next(it).base() is the
            // forward iterator for the same element.
            if (it->times > 0 && --it->times == 0) switches.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

namespace {

// About the memory a logged field list holds.
size_t fieldsBytes(const std::vector<Field> &fields)
{
    size_t n = 0;
    // Lists nest, so the sizes of inner fields are added by recursion.
    for (const Field &f : fields) n += sizeof f + f.text.size() + fieldsBytes(f.items);
    return n;
}

// addLog adds this value when an entry comes in and subtracts it when the entry goes, so it must
// give the same number both times; an entry is not changed while it is in the log.
size_t entryBytes(const LogEntry &e)
{
    size_t n = sizeof e + e.raw.size() + e.error.size() + e.request.command.size() + e.request.host.size() +
               fieldsBytes(e.request.fields);
    for (const std::string &h : e.request.headers) n += sizeof h + h.size();
    return n;
}

}  // namespace

// A log entry of a session's request with as many of its raw bytes as the
// log keeps.
LogEntry Server::Impl::logEntry(int session, const char *raw, size_t size) const
{
    LogEntry e;
    e.session = session;
    // The bytes may be cut, so the full length is kept beside them in size.
    e.raw.assign(raw, std::min(size, config.logRawBytes));
    e.size = size;
    return e;
}

// Files an entry; the oldest entries go once the log holds more than its
// limits allow (the newest entry stays however large it is).
void Server::Impl::addLog(LogEntry e)
{
    std::lock_guard<std::mutex> guard(lock);
    // Numbers go on counting when old entries are dropped, so a reader can ask for everything from
    // a number it remembers.
    e.seq = nextSeq++;
    logBytes += entryBytes(e);
    log.push_back(std::move(e));
    while (log.size() > 1 && (log.size() > config.logEntries || logBytes > config.logBytes)) {
        logBytes -= entryBytes(log.front());
        log.pop_front();
    }
}

// Answers one whole request on the session's thread: take a switch, log the request, run the
// handler, let the switch override the outcome, then queue the bytes. Nothing is written here;
// delays, holds and trickling travel with the Outgoing for sendDue to carry out.
void Server::Impl::handleRequest(Session &s, const char *raw, size_t size, Request &req)
{
    int id = s.info.id;
    Switch sw;
    bool switched = takeSwitch(req.command, id, sw);
    // Until the request is handled, a release that finds nothing held yet
    // is for its reply.
    struct MakingHeld {
        Session &s;
        // Set through an object so that each way out of handleRequest, the early return for a
        // redirect included, clears both flags again.
        MakingHeld(Session &session, bool on) : s(session)
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.makingHeld = on;
        }
        ~MakingHeld()
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.makingHeld = false;
            s.earlyRelease = false;
        }
    } making(s, switched && sw.hold);
    {
        LogEntry e = logEntry(id, raw, size);
        e.ok = true;
        // The request is copied, not moved, since the handler and the echo below still need it.
        e.request = req;
        addLog(std::move(e));
    }
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.info.requests++;
    }

    Outgoing out;
    // The delay counts from the arrival of the request, so the time the handler takes is part of
    // it.
    out.due = Clock::now() + std::chrono::milliseconds(switched ? sw.delayMs : 0);
    out.held = switched && sw.hold;
    out.trickleMs = switched ? sw.trickleMs : -1;
    out.dropAfter = switched ? sw.dropAfter : -1;

    // A redirect replaces the whole reply: the handler does not run and the other reply fields of
    // the switch are not looked at.
    if (switched && !sw.redirect.empty()) {
        srvLog("session %d: %s -> 301 %s", id, req.command.c_str(), sw.redirect.c_str());
        out.bytes = writeRedirect(sw.redirect);
        s.enqueue(std::move(out));
        return;
    }

    Reply reply;
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = handlers.find(req.command);
        // Copied so that it can run without the lock; handlers call methods such as pushEvent that
        // take it.
        if (it != handlers.end()) handler = it->second;
    }
    // A switch that refuses the request stands in for the handler: nothing
    // the request asks for happens.
    bool refused = switched && sw.result && *sw.result != 0;
    if (handler && !refused) {
        try {
            reply = handler(*owner, id, req);
            // Checked inside the try, so fields that can't be encoded count as a failed handler.
            std::string why = unsendable(reply.fields);
            if (!why.empty()) throw std::runtime_error("reply fields: " + why);
        } catch (const std::exception &e) {
            srvLog("session %d: handler of %s failed: %s", id, req.command.c_str(), e.what());
            // Starts from an empty reply, so nothing half built goes out with the error.
            reply = Reply();
            reply.result = kResultHandlerFailed;
        }
    } else if (!handler) {
        reply.result = kResultUnknownCommand;
    }
    // Overrides come after the handler, so a switch with result 0 or with fields keeps the
    // handler's effects and changes just what the client is told.
    if (switched && sw.result) reply.result = *sw.result;
    if (switched && sw.fields) reply.fields = *sw.fields;

    srvLog("session %d: %s (transaction %s) -> %u%s", id, req.command.c_str(), req.transactionId().c_str(),
           reply.result, refused ? " (refused by a switch)" : handler ? "" : " (unknown command)");

    // A reply has the transaction first, then the result, then the handler's fields. The
    // transaction is the client's own field sent back, or an empty text if the request had none,
    // with type and method forced to plain text and 0.
    std::vector<Field> fields;
    const Field *tid = findField(req.fields, kTagTransaction);
    Field echo = Field::textField(kTagTransaction, "");
    if (tid) echo = *tid;
    echo.type = kTypeText;
    echo.method = 0;
    fields.push_back(echo);
    if (!(switched && sw.noResult)) fields.push_back(Field::textField(kTagResult, std::to_string(reply.result)));
    for (Field &f : reply.fields) fields.push_back(std::move(f));

    // With no_reply the bytes stay empty; an event of the same switch can still fill them below.
    if (!(switched && sw.noReply)) out.bytes = writeReply(fields, switched ? sw.malform : Malform::None);
    if (switched && sw.endlessHeadersMs > 0) {
        // The status line, then header lines for as long as the session lasts.
        out.bytes = "HTTP/1.0 200 OK\r\n";
        Outgoing more;
        // Due one interval after the status line, so the line goes out first although this message
        // is queued before it.
        more.due = out.due + std::chrono::milliseconds(sw.endlessHeadersMs);
        more.bytes = "X-More: 1\r\n";
        more.repeatMs = sw.endlessHeadersMs;
        s.enqueue(std::move(more));
    }
    if (switched && sw.stale > 0) {
        // Replies to requests never made, ahead of this one.
        std::string stale;
        for (int k = 0; k < sw.stale; k++) {
            // Transaction numbers start at 900000000: with stale 2 the client first gets replies
            // to 900000000 and 900000001, then its own.
            std::vector<Field> f = {Field::textField(kTagTransaction, std::to_string(900000000 + k)),
                                    Field::textField(kTagResult, "0")};
            // The check for zero also keeps the subtraction from wrapping around; stale_bytes 1
            // gives an empty text.
            if (sw.staleBytes) f.push_back(Field::textField(7, std::string(sw.staleBytes - 1, 'x')));
            stale += writeReply(f);
        }
        out.bytes = stale + out.bytes;
    }
    if (switched && sw.event && sw.streamMs > 0) {
        Outgoing events;
        // Has the same due time as the reply but is queued before it, so the first event goes out
        // ahead of the reply and the repeats follow at their interval.
        events.due = out.due;
        events.bytes = writeEvent(*sw.event, sw.eventMalform);
        events.repeatMs = sw.streamMs;
        s.enqueue(std::move(events));
    } else if (switched && sw.event)
        out.bytes = sw.eventFirst ? writeEvent(*sw.event, sw.eventMalform) + out.bytes
                                  : out.bytes + writeEvent(*sw.event, sw.eventMalform);
    // Nothing is queued when the switch suppressed the reply and added no other bytes.
    if (!out.bytes.empty()) s.enqueue(std::move(out));
}

// Logs the bytes with the parser's error and queues a 400 reply. No transaction can be read from
// such a request, so "0" stands in its place. Closing is left to the caller, which does it after
// the reply has been flushed.
void Server::Impl::handleBad(Session &s, const char *raw, size_t size, const std::string &error)
{
    int id = s.info.id;
    {
        LogEntry e = logEntry(id, raw, size);
        e.ok = false;
        e.error = error;
        addLog(std::move(e));
    }
    srvLog("session %d: bad request (%s); closing", id, error.c_str());
    Outgoing out;
    out.due = Clock::now();
    out.bytes = "HTTP/1.0 400 Bad Request\r\n\r\n";
    writeReplyFields(out.bytes, {Field::textField(kTagTransaction, "0"),
                                 Field::textField(kTagResult, std::to_string(kResultBadRequest))});
    out.bytes += '\0';
    s.enqueue(std::move(out));
}

// ---------------------------------------------------------------- accepting

// Erases finished sessions (their threads joined, their descriptors closed
// with the last reference) and finished control connections.
void Server::Impl::reapFinished()
{
    // Finished sessions are collected here first and joined after the lock is let go, so other
    // threads are not kept waiting by a join.
    std::vector<std::shared_ptr<Session>> done;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = sessions.begin(); it != sessions.end();) {
            Session &s = *it->second;
            if (s.finished) {
                {
                    std::lock_guard<std::mutex> infoGuard(s.lock);
                    // Done under the same hold of the server's lock as the erase, so sessions()
                    // sees a session either as live or as closed, never both or neither.
                    closedSessions.push_back(s.info);
                }
                if (closedSessions.size() > kClosedSessionsKept) closedSessions.pop_front();
                done.push_back(it->second);
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &s : done) s->thread.join();
    for (auto it = controls.begin(); it != controls.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            close((*it)->fd);
            it = controls.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns false when the process is out of descriptors or memory for now.
bool Server::Impl::accept(const Listener &l)
{
    sockaddr_storage sa;
    socklen_t len = sizeof sa;
    // The new descriptor does not inherit non-blocking mode from the listener. Sessions set it
    // below; control connections stay blocking because controlLoop simply waits in recv.
    int fd = accept4(l.fd, (sockaddr *)&sa, &len, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            srvLog("cannot accept a connection: %s", strerror(errno));
            return false;
        }
        // Other errors concern just the one connection, such as a client that has already gone,
        // and are no reason to pause.
        return true;
    }
    if (l.kind == Listener::Control) {
        auto c = std::make_unique<ControlConn>();
        c->fd = fd;
        ControlConn *raw = c.get();
        c->thread = std::thread([this, raw] { controlLoop(raw); });
        controls.push_back(std::move(c));
        return true;
    }
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        srvLog("cannot serve a connection: %s", strerror(errno));
        close(fd);
        return false;
    }
    setNonBlocking(fd);
    int one = 1;
    // Sends small writes at once; otherwise the system could gather trickled bytes into larger
    // packets.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto s = std::make_shared<Session>();
    s->server = this;
    s->fd = fd;
    s->wakeFd = wake;
    s->info.tls = l.kind == Listener::Tls;
    s->info.peer = addressText(sa);
    {
        std::lock_guard<std::mutex> guard(lock);
        // The id must be set before the thread starts, since the thread reads it without a lock.
        s->info.id = nextSession++;
        sessions[s->info.id] = s;
    }
    srvLog("session %d: %s connection from %s", s->info.id, s->info.tls ? "TLS" : "plain", s->info.peer.c_str());
    Session *raw = s.get();
    // A plain pointer is enough: the map holds the session until this thread has finished, and
    // reapFinished runs on the accept thread too, so it can't join before this assignment is done.
    s->thread = std::thread([raw] { raw->run(); });
    return true;
}

void Server::Impl::acceptLoop()
{
    std::vector<pollfd> p;
    p.push_back({wakeFd, POLLIN, 0});
    for (const Listener &l : listeners) p.push_back({l.fd, POLLIN, 0});
    // Out of descriptors, the listeners stay readable: wait a while for
    // sessions to end rather than spin on them.
    Clock::time_point pausedUntil;
    while (!stopping) {
        bool paused = Clock::now() < pausedUntil;
        for (pollfd &x : p) x.revents = 0;
        // While paused just the wake descriptor is watched, for the rest of the pause; otherwise
        // the wait has no limit.
        if (poll(p.data(), paused ? 1 : p.size(), paused ? msUntil(pausedUntil) : -1) < 0 && errno != EINTR) break;
        if (stopping) break;
        if (p[0].revents & POLLIN) {
            uint64_t v;
            ssize_t r = read(wakeFd, &v, sizeof v);
            (void)r;
        }
        // Comes before accepting, so descriptors of ended sessions are free for new ones.
        reapFinished();
        if (paused) continue;
        for (size_t i = 0; i < listeners.size(); i++)
            if ((p[i + 1].revents & POLLIN) && !accept(listeners[i]))
                pausedUntil = Clock::now() + std::chrono::milliseconds(100);
    }
}

// ---------------------------------------------------------------- control channel

void Server::Impl::controlLoop(ControlConn *c)
{
    // Serves one control connection: a line in, a line of JSON out, in order. A read may hold part
    // of a line or several, so bytes gather here until a line feed is found.
    std::string buf;
    char chunk[4096];
    for (;;) {
        ssize_t n = recv(c->fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buf.append(chunk, (size_t)n);
        size_t nl;
        bool closing = false;
        while ((nl = buf.find('\n')) != std::string::npos) {
            std::string line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string answer = control(line) + "\n";
            if (send(c->fd, answer.data(), answer.size(), MSG_NOSIGNAL) != (ssize_t)answer.size()) closing = true;
        }
        // Ends the connection when an answer could not be sent whole, or when more than 16 MiB
        // have come without a line end.
        if (closing || buf.size() > (16u << 20)) break;
    }
    // Tells the peer at once; the descriptor itself is closed after the join, by reapFinished or
    // stop().
    shutdown(c->fd, SHUT_RDWR);
    c->finished = true;
    wake();
}

// The two certificate members are null when the client presented none, so they are always there to
// be read.
static Json sessionToJson(const SessionInfo &s)
{
    return Json{{"id", s.id},
                {"tls", s.tls},
                {"peer", s.peer},
                {"handshake", s.handshakeDone},
                {"client_cert", s.clientCertPresented ? Json(s.clientCertSubject) : Json(nullptr)},
                {"client_cert_sha256", s.clientCertPresented ? Json(s.clientCertFingerprint) : Json(nullptr)},
                {"closed", s.closed},
                {"requests", s.requests}};
}

static Json logToJson(const LogEntry &e)
{
    Json j = {{"seq", e.seq}, {"session", e.session}, {"raw", e.raw}, {"size", e.size}, {"ok", e.ok}};
    // An entry has either "request" or "error", depending on whether the bytes could be parsed.
    if (e.ok) j["request"] = requestToJson(e.request);
    else j["error"] = e.error;
    return j;
}

static const char kControlHelp[] =
    "sessions | push ID FIELDS-JSON | push ID {\"fields\":[..],\"malform\":..} | drop ID | release ID | set SWITCH-JSON | clear | log [FROM] | users | help";

// Carries out one control command and always gives an answer: {"ok":true,...}, or
// {"ok":false,"error":...} for anything thrown on the way, such as bad JSON or a missing number.
std::string Server::Impl::control(const std::string &line)
{
    Json answer = {{"ok", true}};
    try {
        std::string verb, rest;
        Server::splitControl(line, verb, rest);
        if (verb == "help") {
            answer["help"] = kControlHelp;
        } else if (verb == "sessions") {
            Json list = Json::array();
            for (const SessionInfo &s : owner->sessions()) list.push_back(sessionToJson(s));
            answer["sessions"] = list;
        } else if (verb == "push" || verb == "drop" || verb == "release") {
            size_t used = 0;
            // used tells where the number ends: for "push 3 [...]" rest is "3 [...]", used is 1,
            // and the remainder is the JSON.
            int id = std::stoi(rest, &used);
            bool ok;
            if (verb == "push") {
                // Either the fields alone or {"fields":[...],"malform":"nul"}.
                Json j = Json::parse(rest.substr(used));
                Malform malform = Malform::None;
                if (j.is_object()) {
                    bool noResult;
                    // The flag for a missing result is not used, as a pushed event gets none
                    // added.
                    malform = malformFromText(j.value("malform", std::string("none")), noResult);
                    j = j.value("fields", Json::array());
                }
                ok = owner->pushEvent(id, fieldsFromJson(j), malform);
            } else if (verb == "release") {
                ok = owner->releaseHeld(id);
            } else {
                ok = owner->dropSession(id);
            }
            if (!ok) throw std::runtime_error("no open session " + std::to_string(id));
        } else if (verb == "set") {
            owner->setSwitch(switchFromJson(Json::parse(rest)));
        } else if (verb == "clear") {
            owner->clearSwitches();
        } else if (verb == "log") {
            Json list = Json::array();
            for (const LogEntry &e : owner->log(rest.empty() ? 0 : std::stoul(rest))) list.push_back(logToJson(e));
            answer["log"] = list;
        } else if (verb == "users") {
            Json list = Json::array();
            for (const User &u : config.users) list.push_back({{"id", u.id}, {"name", u.name}, {"dn", u.dn}});
            answer["users"] = list;
        } else {
            // Not a built-in verb, so the ones registered by the command families are tried.
            // Built-in names are compared first and can't be replaced.
            ControlVerb run;
            {
                std::lock_guard<std::mutex> guard(lock);
                auto it = verbs.find(verb);
                if (it != verbs.end()) run = it->second;
            }
            if (!run) throw std::runtime_error("unknown control command; try: " + std::string(kControlHelp));
            // The family's text is the whole answer; the "ok" object made above is not used.
            return run(rest);
        }
    } catch (const std::exception &e) {
        answer = {{"ok", false}, {"error", e.what()}};
    }
    return jsonDump(answer);
}

// ---------------------------------------------------------------- Server

Server::Server(ServerConfig config) : impl_(new Impl)
{
    impl_->owner = this;
    impl_->config = std::move(config);
}

Server::~Server() { stop(); }

bool Server::start(std::string &error)
{
    Impl &m = *impl_;
    // OpenSSL writes to the socket without MSG_NOSIGNAL, so a client that has gone would otherwise
    // end the process. This applies to the whole process.
    signal(SIGPIPE, SIG_IGN);
    if (m.config.tlsPort >= 0) {
        m.tls = tlsMakeServerContext(m.config.certFile, m.config.keyFile, error);
        if (!m.tls) return false;
    }
    const int wanted[3] = {m.config.plainPort, m.config.tlsPort, m.config.controlPort};
    const char *names[3] = {"plain", "TLS", "control"};
    for (int k = 0; k < 3; k++) {
        if (wanted[k] < 0) continue;
        // The ::1 listener takes the port the IPv4 one got; with a port picked
        // by the system that port may be taken on ::1, so try again a few times.
        for (int attempt = 0;; attempt++) {
            int v4 = listenOn(AF_INET, wanted[k], error);
            if (v4 < 0) {
                error = std::string(names[k]) + " port on 127.0.0.1: " + error;
                stop();
                return false;
            }
            // Read back from the socket, because with port 0 the number is known only now, and the
            // IPv6 listener has to use the same one.
            int port = boundPort(v4);
            int v6 = -1;
            if (m.config.ipv6) {
                std::string e6;
                v6 = listenOn(AF_INET6, port, e6);
                if (v6 < 0 && wanted[k] == 0 && errno == EADDRINUSE && attempt < 5) {
                    close(v4);
                    continue;
                }
                // Not having ::1 is logged and tolerated; IPv4 alone is enough to start.
                if (v6 < 0) srvLog("no %s listener on ::1 (%s)", names[k], e6.c_str());
            }
            m.listeners.push_back({v4, (Impl::Listener::Kind)k});
            if (v6 >= 0) m.listeners.push_back({v6, (Impl::Listener::Kind)k});
            m.ports[k] = port;
            srvLog("%s listener on 127.0.0.1%s port %d", names[k], v6 >= 0 ? " and ::1" : "", port);
            break;
        }
    }
    m.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m.started = true;
    m.acceptThread = std::thread([&m] { m.acceptLoop(); });
    return true;
}

void Server::splitControl(const std::string &line, std::string &verb, std::string &rest)
{
    // Splits at the first space: "drop 3" gives "drop" and "3", and "help" gives "help" and an
    // empty rest.
    size_t sp = line.find(' ');
    verb = line.substr(0, sp);
    rest = sp == std::string::npos ? "" : line.substr(sp + 1);
}

// Shuts down in a fixed order: the accept thread first so that nothing new is added, then the
// sessions, then the control connections, and the shared descriptors last. It joins session and
// control threads, so it must not be called from a handler, hook or control verb.
void Server::stop()
{
    Impl &m = *impl_;
    // A second call returns at once, so the destructor does no harm after an explicit stop.
    if (m.stopping.exchange(true)) return;
    if (m.wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t n = write(m.wakeFd, &one, sizeof one);
        (void)n;
    }
    if (m.acceptThread.joinable()) m.acceptThread.join();
    for (auto &l : m.listeners) close(l.fd);
    m.listeners.clear();

    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        // The pointers are copied and the threads joined without the lock, because ending sessions
        // take it to read the close hooks.
        for (auto &kv : m.sessions) all.push_back(kv.second);
    }
    for (auto &s : all) s->wake();
    for (auto &s : all)
        if (s->thread.joinable()) s->thread.join();
    {
        std::lock_guard<std::mutex> guard(m.lock);
        m.sessions.clear();
    }
    // A control thread sits in a blocking recv, and shutting the socket down makes that return.
    for (auto &c : m.controls) shutdown(c->fd, SHUT_RDWR);
    for (auto &c : m.controls) {
        c->thread.join();
        close(c->fd);
    }
    m.controls.clear();
    // Closed after all joins, since ending sessions and control connections still write to it.
    if (m.wakeFd >= 0) close(m.wakeFd);
    m.wakeFd = -1;
    if (m.tls) SSL_CTX_free(m.tls);
    m.tls = nullptr;
}

int Server::plainPort() const { return impl_->ports[0]; }
int Server::tlsPort() const { return impl_->ports[1]; }
int Server::controlPort() const { return impl_->ports[2]; }

// Registering a command again replaces its handler. To extend one, fetch it with handler() first
// and call it from the new one.
void Server::handle(const std::string &command, Handler handler)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->handlers[command] = std::move(handler);
}

// Returns a copy, empty when the command has no handler, so the caller must test it before
// calling.
Handler Server::handler(const std::string &command) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto it = impl_->handlers.find(command);
    return it == impl_->handlers.end() ? Handler() : it->second;
}

// A switch for the same command and session is replaced, not added to. The new one goes to the
// end, where takeSwitch looks first: a "*" set after one for "login" takes the login requests as
// well.
void Server::setSwitch(const Switch &sw)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto &list = impl_->switches;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Switch &x) { return x.command == sw.command && x.session == sw.session; }),
               list.end());
    list.push_back(sw);
}

void Server::clearSwitches()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->switches.clear();
}

// Gives copies of the entries numbered from and up. Entries already dropped for space are simply
// missing, so the first one returned may have a higher number.
std::vector<LogEntry> Server::log(size_t from) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    std::vector<LogEntry> out;
    for (const LogEntry &e : impl_->log)
        if (e.seq >= from) out.push_back(e);
    return out;
}

// Copies the closed sessions and collects the live ones in one hold of the server's lock, then
// reads each live session under its own lock.
std::vector<SessionInfo> Server::sessions() const
{
    std::vector<std::shared_ptr<Session>> all;
    std::vector<SessionInfo> out;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        for (auto &kv : impl_->sessions) all.push_back(kv.second);
        out.assign(impl_->closedSessions.begin(), impl_->closedSessions.end());
    }
    for (auto &s : all) {
        std::lock_guard<std::mutex> guard(s->lock);
        out.push_back(s->info);
    }
    // The closed ones were put first, so sorting by id restores the order in which the connections
    // came.
    std::sort(out.begin(), out.end(), [](const SessionInfo &a, const SessionInfo &b) { return a.id < b.id; });
    return out;
}

const std::vector<User> &Server::users() const { return impl_->config.users; }

// Queues an event for a session from any thread. True means it was queued, not that it was sent:
// the connection may still end before its turn.
bool Server::pushEvent(int session, const std::vector<Field> &fields, Malform malform)
{
    auto s = impl_->findSession(session);
    if (!s || s->finished) return false;
    Outgoing out;
    out.due = Clock::now();
    out.bytes = writeEvent(fields, malform);
    s->enqueue(std::move(out));
    return true;
}

// Frees all replies held now. If none is held but one is being made, the release is remembered for
// it; with neither, it has no lasting effect and a later held reply waits for a new release.
bool Server::releaseHeld(int session)
{
    auto s = impl_->findSession(session);
    if (!s || s->finished) return false;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        bool any = false;
        for (Outgoing &out : s->queue)
            if (out.held) {
                out.held = false;
                any = true;
            }
        if (!any && s->makingHeld) s->earlyRelease = true;
    }
    s->wake();
    return true;
}

// Asks the session's thread to end the connection, without waiting for it. Messages still in the
// queue are not sent.
bool Server::dropSession(int session)
{
    auto s = impl_->findSession(session);
    if (!s || s->finished) return false;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        s->dropRequested = true;
    }
    s->wake();
    return true;
}

std::string Server::control(const std::string &line) { return impl_->control(line); }

// Like handle(), a later registration under the same name replaces the earlier one.
void Server::controlVerb(const std::string &verb, ControlVerb run)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->verbs[verb] = std::move(run);
}

// Hooks add up and run in the order of registration, each on the thread of the session that ended.
void Server::onSessionClosed(CloseHook hook)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->closeHooks.push_back(std::move(hook));
}

SSL_CTX *Server::tlsContext() const { return impl_->tls; }

int listenLoopback(int family, int port, std::string &error) { return listenOn(family, port, error); }
int listenerPort(int fd) { return boundPort(fd); }

// Compares ids exactly, unlike userByDn, which ignores case. The pointer leads into the server's
// own list and is valid as long as the server is.
const User *userById(Server &server, const std::string &id)
{
    for (const User &u : server.users())
        if (u.id == id) return &u;
    return nullptr;
}

const User *userByDn(Server &server, const std::string &dn)
{
    for (const User &u : server.users())
        if (!strcasecmp(u.dn.c_str(), dn.c_str())) return &u;
    return nullptr;
}

}  // namespace tqsrv
