// Requests and their replies: the login exchange on the caller's thread,
// and later requests whose replies the listener collects by transaction id.
#include <assert.h>
#include <stdio.h>
#include <string.h>

#include "platform/tqos.h"
#include "toolkit/rkmemory.h"
#include "tqtcpconn.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqobjlock.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/session/tquser.h"

static TQRESULT tqConnAddText(RKF_FIELD **list, uint16_t tag, const char *value)
{
    char *text = nullptr;
    TQRESULT r = tqStrDup(&text, value, 0);
    if (!r) r = tqFieldAdd(list, tag, (uint32_t)strlen(value) + 1, 0, 0, (uintptr_t)text, RKF_TYPE_TEXT);
    if (r) tqMemFree(&text);
    return r;
}

// Clears every text and byte value of a list, nested lists too, before the
// copy of a request is freed: the login request (and any other that
// carries a credential) leaves no trace of it in freed memory.
static void tqConnWipeValues(RKF_FIELD *list)
{
    for (RKF_FIELD *f = list; f && f->tag; f++) {
        if (!f->value) continue;
        switch (f->type) {
        case RKF_TYPE_TEXT:
        case RKF_TYPE_DN: {
            char *text = reinterpret_cast<char *>(f->value);
            size_t n = strlen(text) + 1;
            tqMemWipe(text, f->length > n ? f->length : n);
            break;
        }
        case RKF_TYPE_BYTES: tqMemWipe(reinterpret_cast<void *>(f->value), f->length); break;
        case RKF_TYPE_LIST:
        case RKF_TYPE_MULTI: tqConnWipeValues(reinterpret_cast<RKF_FIELD *>(f->value)); break;
        default: break;
        }
    }
}

static void tqConnFreeRequest(RKF_FIELD **list)
{
    tqConnWipeValues(*list);
    tqFieldListFree(list);
}

// Copies the caller's list and adds the client's address (login only) and
// the transaction id.
static TQRESULT tqConnRequestFields(RKF_FIELD *fields, const char *address, const char *transaction,
                                    RKF_FIELD **out)
{
    *out = nullptr;
    TQRESULT r = fields ? tqFieldListCopy(out, fields, 1) : 0;
    if (!r && address && address[0]) r = tqConnAddText(out, TQ_TAG_CLIENT_ADDRESS, address);
    if (!r) r = tqConnAddText(out, TQ_TAG_TRANSACTION, transaction);
    if (r) tqConnFreeRequest(out);
    return r;
}

// The address the client reports in the login request.
static void tqConnLocalAddress(TQ_CONN *c, SV_TCP_SOCKET *sock, char *text, size_t size)
{
    text[0] = 0;
    if (svTcpGetLocalAddress(sock, nullptr, text, size) == 0 && text[0]) return;
    char name[256] = "";
    text[0] = 0;
    if (svTcpLocalHostInfo(c->service, nullptr, text, size, name, sizeof name) == 0 && text[0]) return;
    if (name[0]) {
        size_t n = strnlen(name, size - 1);
        memcpy(text, name, n);
        text[n] = 0;
    }
}

static bool tqConnHasControl(const char *text)
{
    for (; *text; text++)
        if ((unsigned char)*text < 0x20 || *text == 0x7F) return true;
    return false;
}

TQRESULT tqConnLoginBegin(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    TQRESULT r = tqConnGet(user, &u, &c);
    if (r) return r;
    uint32_t none = 0;
    if (!c->loginThread.compare_exchange_strong(none, tqOsThreadId())) r = TQ_ERR_LOGGED_IN;
    else c->loginDeadline.store(tqOsTicks() + tqConnSeams.loginMs.load());
    tqConnPut(user, c);
    return r;
}

void tqConnLoginEnd(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) return;
    // A failed login has stopped the listener already; a completed one lets
    // it go on with what it kept.
    c->loginDeadline.store(0);
    c->loginThread.store(0);
    tqOsSemRelease(c->listenerWake);
    tqConnPut(user, c);
}

bool tqConnLoggedIn(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) return false;
    bool in = c->loggedIn.load() != 0;
    tqConnPut(user, c);
    return in;
}

static TQRESULT tqTcpLoginExchange(RKMM_HANDLE user, TQRESULT *resultOut, RKF_FIELD *login, RKF_FIELD **replyOut);

TQRESULT tqTcpLogin(RKMM_HANDLE user, TQRESULT *resultOut, RKF_FIELD *login, RKF_FIELD **replyOut)
{
    if (!user || !resultOut) return TQ_ERR_ARG;
    *resultOut = 0;
    if (replyOut) *replyOut = nullptr;
    // Within a login that a caller began (TQLogin) or as one of its own.
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    TQRESULT r = tqConnGet(user, &u, &c);
    if (r) return r;
    uint32_t by = c->loginThread.load();
    tqConnPut(user, c);
    bool own = by == 0;
    if (by && by != tqOsThreadId()) return TQ_ERR_LOGGED_IN;
    if (own && (r = tqConnLoginBegin(user)) != 0) return r;
    r = tqTcpLoginExchange(user, resultOut, login, replyOut);
    if (own) tqConnLoginEnd(user);
    return r;
}

static TQRESULT tqTcpLoginExchange(RKMM_HANDLE user, TQRESULT *resultOut, RKF_FIELD *login, RKF_FIELD **replyOut)
{
    tqConnDisconnect(user, TQ_DISCONNECT_FOR_LOGIN, 0);
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    TQRESULT r = tqConnGet(user, &u, &c);
    if (r) return r;

    // The address goes into the request as it stands: no control
    // characters that could end the line early.
    TQ_SERVER *srv = nullptr;
    char host[TQ_HOST_SIZE] = "";
    uint16_t port = 0;
    if (!u->server || RKMEM_LOCK(u->server, &srv) || !srv) {
        r = TQ_ERR_ARG;
    } else {
        if (!srv->host || strlen(srv->host) >= TQ_HOST_SIZE || tqConnHasControl(srv->host)) r = TQ_ERR_ARG;
        else strcpy(host, srv->host);
        port = srv->port;
        RKMM_UNLOCK(u->server);
    }
    c->tls = 1;
    if (!r) r = tqConnConnectUser(user, u, c);
    if (r) {
        tqConnPut(user, c);
        tqTcpDisconnect(user);
        return r;
    }

    RKF_FIELD *req = nullptr, *reply = nullptr;
    SV_TCP_SOCKET *sock = tqConnSocket(c);
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    char id[16];
    snprintf(id, sizeof id, "%u", (unsigned)(c->counter.fetch_add(1) + 1));
    char address[TQ_HOST_SIZE];
    tqConnLocalAddress(c, sock, address, sizeof address);
    r = tqConnRequestFields(login, address, id, &req);
    if (!r) r = tqTcpWriteRequest(&c->stream, "login", host, port, req);
    TQ_REPLY_HEAD head;
    // The reply is one message like any other, with a message's bounds.
    tqTcpStreamBound(&c->stream, tqConnSeams.messageBytes.load(), tqConnSeams.messageMs.load());
    if (!r) r = tqTcpReadReply(&c->stream, nullptr, 0, &head, &reply);
    tqTcpStreamBound(&c->stream, 0, 0);
    if (!r) r = tqTcpReplyResult(reply, resultOut);
    if (!r) tqConnTouch(u);
    svSemaphoreRelease(&c->sendLock);
    tqConnFreeRequest(&req);
    if (r == TQ_ERR_REDIRECT) {
        c->redirected = 1;
        r = SV_TCP_ERR_CLOSED;
    }
    // Logged in before the listener starts, so that a 114 or a drop right
    // behind the reply is reported like any later one.
    if (!r) {
        c->loggedIn.store(1);
        r = tqConnStartListener(user, c);
    }
    if (!r) {
        void (*started)(RKMM_HANDLE) = tqConnSeams.listenerStarted.load();
        if (started) started(user);
        // Already gone: the listener closed it and told the client.
        if (!c->connected.load()) r = SV_TCP_ERR_CLOSED;
    }
    if (r) {
        c->loggedIn.store(0);
        tqFieldListFree(&reply);
        tqConnPut(user, c);
        tqTcpDisconnect(user);
        return r;
    }
    if (replyOut) *replyOut = reply;
    else tqFieldListFree(&reply);
    tqConnPut(user, c);
    return 0;
}

TQ_CONN_SEAMS tqConnSeams;

// A caller goes on the waiters' list before its request is written, so that
// no reply can come before it is there to take it.
static void tqConnWaiterAdd(TQ_CONN *c, TQ_REPLY_WAITER *me, const char *id)
{
    me->id = id;
    me->wake = tqOsSemCreate(0, 1000);
    me->reply.store(nullptr);
    svSemaphoreWait(&c->pendingLock, SV_WAIT_INFINITE);
    me->next = c->waiters;
    c->waiters = me;
    svSemaphoreRelease(&c->pendingLock);
}

// Takes the caller off the list; its reply, if one was handed over, is
// returned (null otherwise).
static RKF_FIELD *tqConnWaiterRemove(TQ_CONN *c, TQ_REPLY_WAITER *me)
{
    svSemaphoreWait(&c->pendingLock, SV_WAIT_INFINITE);
    for (TQ_REPLY_WAITER **p = &c->waiters; *p; p = &(*p)->next)
        if (*p == me) {
            *p = me->next;
            break;
        }
    svSemaphoreRelease(&c->pendingLock);
    if (me->wake) tqOsSemClose(me->wake);
    me->wake = nullptr;
    return me->reply.load(std::memory_order_acquire);
}

// Waits for the reply handed over by the listener, which wakes this caller
// once; woken too when the connection closes. The wait gives up after its
// steps, whatever events arrive meanwhile: only a step in which the
// listener is in the middle of reading a message (a large reply on a busy
// machine) does not count, and the whole wait ends at its overall limit
// however long the listener reads. A wait on the thread of a login ends at
// the login's deadline too. Without a semaphore the wait sleeps its steps.
static TQRESULT tqConnWaitReply(TQ_CONN *c, TQ_REPLY_WAITER *me, RKF_FIELD **reply)
{
    uint32_t steps = 0, limit = tqConnSeams.replySteps.load(), stepMs = tqConnSeams.replyStepMs.load();
    uint64_t start = tqOsTicks();
    uint64_t end = start + tqConnSeams.replyMs.load();
    if (c->loginThread.load() == tqOsThreadId()) {
        uint64_t login = c->loginDeadline.load();
        if (login && login < end) end = login;
    }
    TQRESULT r = SV_TCP_ERR_CLOSED;
    while (c->connected.load()) {
        if ((*reply = me->reply.load(std::memory_order_acquire)) != nullptr) return 0;
        uint64_t now = tqOsTicks();
        if (steps >= limit || now >= end) {
            r = SV_TCP_ERR_READ_TIMEOUT;
            break;
        }
        uint32_t ms = end - now < stepMs ? (uint32_t)(end - now) : stepMs;
        bool woken = false;
        if (me->wake) woken = tqOsSemWait(me->wake, ms) == 0;
        else tqOsPause("reply step", ms);
        if (!woken && !c->reading.load()) steps++;
    }
    return r;
}

std::atomic<uint32_t> tqTcpWaitsUnderLock{0};

// A caller that waits for a reply while it holds an object lock stalls
// every other thread that needs that object, the listener's callback
// included. Counted for the tests; a debug build stops at once.
static void tqTcpCheckNoLocksHeld(const char *command)
{
    if (!svLockHeldCount()) return;
    tqTcpWaitsUnderLock++;
    fprintf(stderr, "tqTcpSendCommandEx: \"%s\" waits while holding %u object locks\n", command,
            (unsigned)svLockHeldCount());
    assert(!"a request waits while its thread holds an object lock");
}

TQRESULT tqTcpSendCommandEx(RKMM_HANDLE user, int checkThread, const char *command, TQRESULT *resultOut,
                            RKF_FIELD *fields, RKF_FIELD **replyOut)
{
    if (!user || !command || !resultOut) return TQ_ERR_ARG;
    *resultOut = 0;
    if (replyOut) *replyOut = nullptr;
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    TQRESULT r = tqConnGet(user, &u, &c);
    if (r) return r;
    // Only the listener could read the reply of a request made on its own
    // thread: with the check-thread flag such a request goes out without
    // waiting; a caller that needs the reply, or did not set the flag,
    // wants one that cannot come, and nothing is sent.
    bool onListener = tqConnOnListener(c);
    bool noWait = onListener;
    uint32_t me = tqOsThreadId();
    // The login's own steps (on its thread) send once the login exchange has
    // completed; nothing else goes out while it runs, and nothing at all
    // before that exchange: the socket may be connected before its TLS
    // handshake, which must come first.
    auto notSignedIn = [c, me] {
        uint32_t by = c->loginThread.load();
        return (by && by != me) || (c->connected.load() && !c->loggedIn.load());
    };
    if (notSignedIn()) r = TQ_ERR_NOT_LOGGED_IN;
    else if (onListener && (checkThread & TQ_SEND_NEEDS_REPLY)) r = TQ_ERR_NOT_NOW;
    else if (onListener && !(checkThread & TQ_SEND_CHECK_THREAD)) r = SV_TCP_ERR_READ_TIMEOUT;
    else if (!c->connected.load()) r = SV_TCP_ERR_CLOSED;
    if (r) {
        tqConnPut(user, c);
        return r;
    }
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    uint32_t number = c->number.load();
    char id[16];
    if (noWait) strcpy(id, "0");
    else snprintf(id, sizeof id, "%u", (unsigned)(c->counter.fetch_add(1) + 1));
    TQ_REPLY_WAITER waiter;
    if (!noWait) tqConnWaiterAdd(c, &waiter, id);
    RKF_FIELD *req = nullptr;
    if (notSignedIn()) r = TQ_ERR_NOT_LOGGED_IN;
    else if (!c->connected.load()) r = SV_TCP_ERR_CLOSED;
    if (!r) r = tqConnRequestFields(fields, nullptr, id, &req);
    if (!r) r = tqTcpWriteRequest(&c->stream, command, nullptr, 0, req);
    svSemaphoreRelease(&c->sendLock);
    tqConnFreeRequest(&req);
    RKF_FIELD *reply = nullptr;
    if (!r && !noWait) {
        tqTcpCheckNoLocksHeld(command);
        r = tqConnWaitReply(c, &waiter, &reply);
    }
    // Handed over as the wait ended: it is this caller's all the same.
    if (!noWait && (reply = tqConnWaiterRemove(c, &waiter)) != nullptr &&
        (r == SV_TCP_ERR_READ_TIMEOUT || r == SV_TCP_ERR_CLOSED))
        r = 0;
    if (r) tqFieldListFree(&reply);
    if (!r && noWait) {
        tqConnTouch(u);
    } else if (!r) {
        r = tqTcpReplyResult(reply, resultOut);
        if (!r) tqConnTouch(u);
        if (!r && replyOut) *replyOut = reply;
        else tqFieldListFree(&reply);
    }
    bool drop = tqConnIsDrop(r) && !onListener;
    // Whoever clears the logged-in flag tells the client, so a drop seen
    // by both a request and the listener gives one event; a drop during a
    // login (its own request) makes the login fail instead. A connection
    // made since (by a login elsewhere) is not this request's to end.
    bool wasLoggedIn = drop && c->number.load() == number && c->loggedIn.exchange(0);
    bool tell = wasLoggedIn && c->kind == 1 && c->loginThread.load() != me;
    tqConnPut(user, c);
    // On the listener thread the listener sees the drop itself.
    if (drop) {
        tqConnDisconnect(user, TQ_DISCONNECT_ONE, number);
        if (tell) tqConnTeardownEvent(user, 115);
    }
    return r;
}

TQRESULT tqTcpSendCommand(RKMM_HANDLE user, const char *command, TQRESULT *resultOut, RKF_FIELD *fields,
                          RKF_FIELD **replyOut)
{
    return tqTcpSendCommandEx(user, 0, command, resultOut, fields, replyOut);
}

TQRESULT tqTcpRequest(RKMM_HANDLE user, const char *command, RKF_FIELD *fields, RKF_FIELD **reply,
                      TQ_REPLY_USE use)
{
    int flags = TQ_SEND_CHECK_THREAD | (use == TQ_REPLY_NEEDED ? TQ_SEND_NEEDS_REPLY : 0);
    TQRESULT result = 0;
    TQRESULT r = tqTcpSendCommandEx(user, flags, command, &result, fields, reply);
    return r ? r : result;
}

TQRESULT tqTcpMayWait(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    // Without a connection the request itself reports it.
    if (tqConnGet(user, &u, &c)) return 0;
    bool onListener = tqConnOnListener(c);
    tqConnPut(user, c);
    return onListener ? TQ_ERR_NOT_NOW : 0;
}
