// The test messaging server: loopback listeners for plain TCP and TLS, one
// thread per session, command handlers by name with a catch-all, scenario
// switches, a bounded request log and a control channel for tests.
#ifndef TQSRV_SRVCORE_H
#define TQSRV_SRVCORE_H

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "srvjson.h"
#include "srvwire.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace tqsrv {

// Result codes of the server's own making.
enum : uint32_t {
    kResultUnknownCommand = 0xD1F0,  // no handler for the command
    kResultHandlerFailed = 0xD1F1,   // a handler threw
    kResultBadRequest = 0xD1F2,      // the request could not be parsed
};

struct User {
    std::string id;
    std::string password;
    std::string name;
    std::string dn;
    Json extra;   // the whole entry, for fields later commands need
};

// Reads {"users":[{"id":..,"password":..,"name":..,"dn":..}, ...]}, and
// with "directory": N as many generated users "contact1".."contactN" (DN
// "cn=contactK,o=quillet", first name "Contact", last name K, password
// "contactK-pw").
bool loadUsers(const std::string &file, std::vector<User> &users, std::string &error);

// A copy of the text with its ASCII letters in lower case.
std::string lowerAscii(std::string s);

struct Reply {
    uint32_t result = 0;
    std::vector<Field> fields;   // after tags 193 and 194
};

// What a test wants to happen to the next requests of a command.
struct Switch {
    std::string command = "*";   // "*": any command
    int session = 0;             // 0: any session
    int times = -1;              // how many requests it applies to; -1: until cleared
    std::optional<uint32_t> result;   // not 0: the request is refused, its handler not run
    std::optional<std::vector<Field>> fields;
    int delayMs = 0;
    bool hold = false;           // the reply waits for a "release" of its session
    bool noReply = false;
    bool noResult = false;       // leave out tag 194
    std::optional<std::vector<Field>> event;   // sent in the same write as the reply
    bool eventFirst = false;                   // the event ahead of the reply, not behind it
    Malform eventMalform = Malform::None;      // how that event is broken, if at all
    int trickleMs = -1;          // >= 0: one byte at a time, this pause between;
                                 // nothing else goes out until the reply is whole
    long dropAfter = -1;         // >= 0: close the connection after this many bytes
    std::string redirect;        // non-empty: a 301 reply to this location
    Malform malform = Malform::None;
    int streamMs = -1;           // >= 1: the event is sent again every streamMs
                                 // until the session ends, not with the reply
    int stale = 0;               // replies with transaction ids never used, ahead
    size_t staleBytes = 0;       // of the reply, each with a text of this size
    int endlessHeadersMs = -1;   // >= 1: the reply's headers never end, a
                                 // line every endlessHeadersMs
};

// Throws std::runtime_error on a bad form.
Switch switchFromJson(const Json &j);

// One entry of the request log, which keeps the newest entries only (see
// ServerConfig); seq counts every request since start.
struct LogEntry {
    uint64_t seq = 0;
    int session = 0;
    std::string raw;       // the request's first bytes as received
    size_t size = 0;       // the length of the whole request
    bool ok = false;
    std::string error;     // why it could not be parsed
    Request request;
};

struct SessionInfo {
    int id = 0;
    bool tls = false;
    std::string peer;
    bool handshakeDone = false;
    bool clientCertPresented = false;
    std::string clientCertSubject;
    std::string clientCertFingerprint;   // SHA-256, hex
    bool closed = false;
    uint64_t requests = 0;
};

struct ServerConfig {
    int plainPort = 0;     // 0: any free port; -1: none
    int tlsPort = 0;
    int controlPort = 0;
    bool ipv6 = true;      // also listen on ::1 (same port numbers)
    std::string certFile;  // PEM; empty: a self-signed certificate
    std::string keyFile;
    std::vector<User> users;
    int idleMs = 600000;       // a session that sends nothing for this long is closed; 0: never
    int requestMs = 30000;     // a request not whole this long after its first byte closes
                               // the session; 0: never
    size_t logEntries = 1000;  // the request log keeps at most this many entries
    size_t logBytes = 32u << 20;      // and about this many bytes (the newest always)
    size_t logRawBytes = 64u << 10;   // of each request's raw bytes
};

class Server;
using Handler = std::function<Reply(Server &, int session, const Request &)>;

class Server {
public:
    explicit Server(ServerConfig config);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool start(std::string &error);
    void stop();

    int plainPort() const;
    int tlsPort() const;
    int controlPort() const;

    // Registers (or replaces) the handler of a command.
    void handle(const std::string &command, Handler handler);
    // The handler of a command (empty when none), so that a family can wrap
    // another's.
    Handler handler(const std::string &command) const;

    void setSwitch(const Switch &sw);
    void clearSwitches();

    // The entries still kept whose seq is at least from.
    std::vector<LogEntry> log(size_t from = 0) const;
    // The open sessions and the most recently closed ones, by id.
    std::vector<SessionInfo> sessions() const;
    const std::vector<User> &users() const;

    bool pushEvent(int session, const std::vector<Field> &fields, Malform malform = Malform::None);
    // Sends the replies held for the session; false for no open session.
    bool releaseHeld(int session);
    bool dropSession(int session);

    // Runs one control-channel line and returns its one-line JSON answer.
    std::string control(const std::string &line);
    // Adds a control command of a command family: the rest of the line
    // goes to it, and its answer (one JSON line) goes back as it stands.
    using ControlVerb = std::function<std::string(const std::string &rest)>;
    void controlVerb(const std::string &verb, ControlVerb run);
    // Splits a control line at its first space: the verb, and the rest ("" when
    // there is no space).
    static void splitControl(const std::string &line, std::string &verb, std::string &rest);
    // The TLS server context of the TLS port (null before start or without
    // one), for services that present the same certificate.
    SSL_CTX *tlsContext() const;
    // Runs on a session's own thread once it has closed, whatever closed it.
    using CloseHook = std::function<void(Server &, int session)>;
    void onSessionClosed(CloseHook hook);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The state a command family keeps for a server, shared by the family's
// handlers and the other families that ask about it; made on first use.
// `fresh` replaces what a server that lived at the same address left: a
// family's register function asks for it.
template <typename T> std::shared_ptr<T> familyState(Server &server, bool fresh = false)
{
    static std::mutex lock;
    static std::map<const Server *, std::shared_ptr<T>> states;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<T> &state = states[&server];
    if (!state || fresh) state = std::make_shared<T>();
    return state;
}

// A non-blocking listening socket on the loopback address of a family (port
// 0 picks one), or -1 with the error; the port it is bound to.
int listenLoopback(int family, int port, std::string &error);
int listenerPort(int fd);

// The fixture user with that id, or with that DN (case-blind); null when
// there is none.
const User *userById(Server &server, const std::string &id);
const User *userByDn(Server &server, const std::string &dn);

// Stderr log of the server, one line per call.
void srvLog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tqsrv

#endif
