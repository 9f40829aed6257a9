// The connection to the messaging server: the server address record, the
// per-user connection record, connecting (plain or TLS with a fresh client
// certificate), the login exchange, requests with replies matched by
// transaction id, the listener thread and teardown.
#ifndef TQTCPCONN_H
#define TQTCPCONN_H

#include <atomic>
#include <vector>

#include "base/fields/fbase.h"
#include "platform/tqos.h"
#include "svrtk/multi/svthread.h"
#include "svrtk/tcpip/sv_tcp.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqenv2.h"
#include "tqtcp.h"

#define TQ_ERR_NOT_LOGGED_IN 0xD10A
#define TQ_ERR_CERT_REFUSED 0xD164

#define TQ_LISTENER_NAME "TQ-TCP-LISTENER-Thread"
#define TQ_LISTENER_STACK 16384u
#define TQ_CONNECT_TIMEOUT 60  // seconds in all
#define TQ_IO_TIMEOUT 30       // seconds for each send or receive
// A reply wait gives up after 300 steps of 100 ms; a step in which the
// listener is in the middle of reading a message does not count. Whatever
// the server keeps sending, a wait ends after TQ_REPLY_MS in all. Its
// reply being filed, or the connection's teardown, ends it at once.
#define TQ_REPLY_STEPS 300
#define TQ_REPLY_STEP_MS 100
#define TQ_REPLY_MS 180000
// One message the listener reads (an event or a reply, headers included)
// must come whole within these bytes and this time spent waiting for them
// (the reader's own work on what came does not count); otherwise the
// stream cannot be trusted and the connection ends.
#define TQ_MESSAGE_MS 30000
#define TQ_MESSAGE_BYTES (32u << 20)
// While a login runs: the events the listener keeps for after it, in wire
// bytes (the connection ends beyond), and the time from its start within
// which every reply the login's own requests wait for must have come.
#define TQ_HELD_BYTES (8u << 20)
#define TQ_LOGIN_MS 300000

// Server address record.
typedef struct TQ_SERVER {
    RKMM_HANDLE owner;
    char *host;
    uint16_t port;
    uint16_t references;
} TQ_SERVER;

TQRESULT tqServerCreate(RKMM_HANDLE owner, RKMM_HANDLE *out);
TQRESULT tqServerSetAddress(RKMM_HANDLE record, const char *host, uint16_t port);
void tqServerRelease(RKMM_HANDLE *record);

// A caller waiting for the reply with this transaction id, on the record's
// list under the pending-reply lock. The listener hands its reply straight
// to it (`reply`, set under the lock) and releases `wake` once; `wake` is
// also released when the connection closes.
typedef struct TQ_REPLY_WAITER {
    const char *id;
    TQOS_SEM wake;
    struct TQ_REPLY_WAITER *next;
    std::atomic<RKF_FIELD *> reply;
} TQ_REPLY_WAITER;

// Connection record, zero-filled when made; flags are read without a lock.
typedef struct TQ_CONN {
    SV_SEMAPHORE sendLock;            // writing a request, closing the socket
    std::atomic<uint32_t> connected;
    std::atomic<uint32_t> loggedIn;
    uint32_t redirected;
    uint32_t tls;
    uint32_t kind;                    // 1 main connection, 0 archive
    RKMM_HANDLE service;              // TCP service
    RKMM_HANDLE tlsContext;           // this connection's TLS context, kept until destroyed
    RKMM_HANDLE socket;               // SV_TCP_SOCKET record
    std::atomic<uint32_t> counter;    // last transaction id used
    std::atomic<uint32_t> number;     // the connection's number, new at each login's disconnect
    SV_SEMAPHORE pendingLock;
    // Callers waiting for a reply, under pendingLock; each is on the list
    // before its request is written, so a reply that finds no waiter is
    // one nobody will ever collect, and it is freed as it comes.
    TQ_REPLY_WAITER *waiters;
    std::atomic<uint32_t> repliesDropped; // replies freed because no caller waited for them
    std::atomic<RKMM_HANDLE> listener; // thread object, 0 when none runs
    SV_SEMAPHORE stopLock;            // one disconnect at a time (callers off the listener thread)
    // Listener threads still running on the record, one that a callback let
    // go of included; each releases `listenerGone` as it ends.
    std::atomic<uint32_t> listeners;
    TQOS_SEM listenerGone;
    // Wakes a listener that waits for the login in progress to end.
    TQOS_SEM listenerWake;
    // What a reply wait looks at: whether the listener is reading a message.
    std::atomic<uint32_t> reading;
    TQ_STREAM stream;                 // the codec's byte stream over the socket
    char host[TQ_HOST_SIZE];          // host of the current connect, for the certificate check
    RKMM_HANDLE self;                 // the record's own handle
    // The user's reference and one per tqConnGet (the listener holds one
    // for its whole run): the record is freed by whoever drops the last, so
    // a destroy from inside the callback, or while a listener that left off
    // reading is still in its callback, frees nothing that is in use.
    std::atomic<uint32_t> references;
    std::atomic<uint32_t> destroyed;  // taken from its user by tqConnDestroy
    // The thread of the login in progress, 0 when none runs: until it ends
    // every other thread's request fails with 0xD10A, the listener keeps the
    // events it reads, and a drop waits for the login's outcome.
    std::atomic<uint32_t> loginThread;
    // When the login in progress gives up waiting (tqOsTicks), 0 when none runs.
    std::atomic<uint64_t> loginDeadline;
    // "sha256//<Base64>" of the server's public key when the callback
    // accepted a certificate that failed the check; empty otherwise.
    char pinnedKey[64];
} TQ_CONN;

// Request flags. With the check-thread flag a request made on the
// listener thread goes out without waiting; with TQ_SEND_NEEDS_REPLY as
// well it is not sent there at all and fails with 0xD10A.
#define TQ_SEND_CHECK_THREAD 1
#define TQ_SEND_NEEDS_REPLY 2

TQRESULT tqConnCreate(RKMM_HANDLE user, uint32_t kind);
void tqConnDestroy(RKMM_HANDLE user);
TQRESULT tqTcpLogin(RKMM_HANDLE user, TQRESULT *resultOut, RKF_FIELD *login, RKF_FIELD **replyOut);
TQRESULT tqTcpSendCommandEx(RKMM_HANDLE user, int checkThread, const char *command, TQRESULT *resultOut,
                            RKF_FIELD *fields, RKF_FIELD **replyOut);
// Requests that waited for a reply while their thread held an object lock
// (always 0 in a sound engine).
extern std::atomic<uint32_t> tqTcpWaitsUnderLock;
TQRESULT tqTcpSendCommand(RKMM_HANDLE user, const char *command, TQRESULT *resultOut, RKF_FIELD *fields,
                          RKF_FIELD **replyOut);

// How a request uses its answer. Inside the event callback (on the
// listener thread) no reply can be read:
// - TQ_REPLY_NEEDED: the reply or its result decides what the model
//   becomes, or is handed to the caller; the request fails there with
//   0xD10A, nothing is sent and nothing may change;
// - TQ_REPLY_OPTIONAL: the model does not wait for the answer (a change
//   kept whatever the server says, a notice); there the request goes out
//   without waiting and gives 0 and no reply.
enum TQ_REPLY_USE { TQ_REPLY_NEEDED, TQ_REPLY_OPTIONAL };
// The one way the modules send a command on the user's connection: the
// transport's error, else the server's result (tag 194). The reply goes to
// *reply when asked for (whatever the result; the caller frees it). Until
// a login has completed nothing is sent: 0xD10A on any thread but the
// login's, and on the login's own before its exchange is done.
TQRESULT tqTcpRequest(RKMM_HANDLE user, const char *command, RKF_FIELD *fields, RKF_FIELD **reply,
                      TQ_REPLY_USE use);
// For an export that changes its model before a request whose reply it
// needs: 0xD10A on the user's listener thread, where that request would
// fail, so that it can refuse before it changes anything; else 0.
TQRESULT tqTcpMayWait(RKMM_HANDLE user);
void tqTcpDisconnect(RKMM_HANDLE user);

// Engine start and stop: the process TLS context and its lock, shared by
// every connection. Connections made without a start make them on first use.
TQRESULT tqTcpProcessStart(void);
void tqTcpProcessStop(void);

// Seams through which tests shorten waits and step into the login; the
// product leaves them as they are.
typedef struct TQ_CONN_SEAMS {
    std::atomic<uint32_t> replyStepMs{TQ_REPLY_STEP_MS}; // one step of a reply wait
    std::atomic<uint32_t> replySteps{TQ_REPLY_STEPS};    // counted steps before a wait gives up
    std::atomic<uint32_t> replyMs{TQ_REPLY_MS};          // a reply wait in all
    std::atomic<uint32_t> messageMs{TQ_MESSAGE_MS};      // one message's waits for its bytes
    std::atomic<uint32_t> messageBytes{TQ_MESSAGE_BYTES}; // one message's bytes
    std::atomic<uint32_t> heldBytes{TQ_HELD_BYTES};      // events kept during a login
    std::atomic<uint32_t> loginMs{TQ_LOGIN_MS};          // a login's reply waits in all
    // Called by the login right after its listener started.
    std::atomic<void (*)(RKMM_HANDLE user)> listenerStarted{nullptr};
    // Called by a listener as the last thing before it returns.
    std::atomic<void (*)(RKMM_HANDLE user)> listenerEnded{nullptr};
    // Called by a listener once it has taken in an event: dispatched it, or
    // kept it for after the login.
    std::atomic<void (*)(RKMM_HANDLE user)> eventTaken{nullptr};
    // Called by the destruction of a record when it waits for a listener
    // that a callback let go of and that is still running.
    std::atomic<void (*)(RKMM_HANDLE user)> destroyWaits{nullptr};
} TQ_CONN_SEAMS;
extern TQ_CONN_SEAMS tqConnSeams;

// Where the server's certificate chain is checked against: a PEM file of
// trusted CAs; null or empty: the system's store. When never set, the
// variable TQ_CAFILE names the file.
void tqTcpSetCaFile(const char *path);
// The CA file in force (set, else TQ_CAFILE); empty for the system's store.
void tqTcpCaFile(char *out, size_t size);
// "sha256//" and the Base64 SHA-256 of the certificate's public key, or an
// empty text.
typedef struct x509_st X509;
void tqTcpPublicKeyPin(X509 *cert, char *out, size_t size);

// ---- internal to the connection module

// Locks the user's handle and its connection record and takes a reference
// on the record; both pointers stay valid until tqConnPut. 0xD101 without a
// user or record.
struct TQ_USER;
TQRESULT tqConnGet(RKMM_HANDLE user, struct TQ_USER **u, TQ_CONN **c);
void tqConnPut(RKMM_HANDLE user, TQ_CONN *c);
// Whether the calling thread is the listener that reads this record.
bool tqConnOnListener(TQ_CONN *c);
// On the listener thread: stops reading for this record once the current
// message is handled; the thread object frees itself when it returns.
void tqConnDetachListener(TQ_USER *u, TQ_CONN *c);
// Drops the reference of a tqConnGet and its lock; the last frees the
// record. tqConnPut does this and unlocks the user.
void tqConnRelease(TQ_CONN *c);
// Takes one more reference (and lock) on a record already held, for a
// listener; dropped with tqConnRelease.
void tqConnRetain(TQ_CONN *c);
// Whether the calling thread is a listener of this record, one that a
// callback let go of included.
bool tqConnListenerOf(TQ_CONN *c);
SV_TCP_SOCKET *tqConnSocket(TQ_CONN *c);
// Socket error codes that mean the connection is gone.
bool tqConnIsDrop(TQRESULT r);
// Closes the socket under the send lock, clears the flags and wakes every
// caller waiting for a reply; returns whether it had been logged in.
bool tqConnClose(TQ_CONN *c);
// Which connection a disconnect ends: whatever there is; only the one of a
// number (a request's that saw it drop, which leaves a newer one alone); or
// the one before a login, after which the connection has a new number.
enum TQ_DISCONNECT { TQ_DISCONNECT_ANY, TQ_DISCONNECT_ONE, TQ_DISCONNECT_FOR_LOGIN };
void tqConnDisconnect(RKMM_HANDLE user, TQ_DISCONNECT which, uint32_t number);
// What an ended session leaves of the model on a main connection: every
// presence and subscription reset, every live conference closed.
void tqConnResetSession(RKMM_HANDLE user);
// Resets the session model and raises 114 or 115 (main connection only).
void tqConnTeardownEvent(RKMM_HANDLE user, uint32_t code);
// Connects when not connected: TCP, then the TLS handshake and the
// certificate check when the TLS flag is set.
TQRESULT tqConnConnectUser(RKMM_HANDLE user, struct TQ_USER *u, TQ_CONN *c);
TQRESULT tqConnStartListener(RKMM_HANDLE user, TQ_CONN *c);
// Events a listener read and keeps, in order, until the login completes,
// and about the memory they hold (their wire bytes and a record each).
typedef struct TQ_HELD_EVENTS {
    std::vector<RKF_FIELD *> events;
    uint64_t bytes = 0;
} TQ_HELD_EVENTS;
// Wakes the listener out of its wait for the socket: the socket is shut
// down (not closed) under the send lock.
void tqConnWake(TQ_CONN *c);
// Reads one message from the record's stream: the 4-byte lead-in, then an
// event (main connection) that is dispatched, or a reply that is filed. 0,
// or the code that ends the listener: a drop, or a failure inside a
// message, after which the stream cannot be trusted. With `held`, an event
// goes there instead while a login runs or it is not empty; past the
// bound on kept events (TQ_HELD_BYTES) the connection ends (0x8910). One
// message is bounded by TQ_MESSAGE_MS and TQ_MESSAGE_BYTES.
TQRESULT tqConnReadMessage(RKMM_HANDLE user, struct TQ_USER *u, TQ_CONN *c, uint32_t *lead,
                           TQ_HELD_EVENTS *held = nullptr);
// A login of the user's connection runs on the calling thread from here on
// (see TQ_CONN::loginThread): it connects, exchanges the login and builds
// the session's tables from the reply while the listener keeps the events.
// 0xD14D when a login runs already (on any thread).
TQRESULT tqConnLoginBegin(RKMM_HANDLE user);
// The login has ended. Completed: the events kept go to the callback in the
// order read, and a drop seen meanwhile is reported now. Failed: the caller
// has closed the connection first, and nothing is reported.
void tqConnLoginEnd(RKMM_HANDLE user);
// Whether the user's connection is logged in (the login exchange done and
// the connection not dropped since).
bool tqConnLoggedIn(RKMM_HANDLE user);
// Hands a reply to the caller waiting for its transaction id, under the
// pending-reply lock, and wakes it. A reply that no caller waits for (no
// id, "0", an id never used, or one whose caller gave up) is freed.
void tqConnFileReply(TQ_CONN *c, RKF_FIELD *reply);
// The certificate check after the handshake: event 135 with the chain's
// verification result; 0 when the server is accepted, 0xD164 when not.
TQRESULT tqConnCheckServer(RKMM_HANDLE user, TQ_CONN *c, SV_TCP_SOCKET *sock);
// Sets the user's last-activity time.
void tqConnTouch(TQ_USER *u);

#endif
