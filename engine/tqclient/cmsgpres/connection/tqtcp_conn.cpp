// The connection record: creation and destruction, the byte stream over the
// socket, connecting with progress events, closing and disconnecting.
#include <string.h>

#include <mutex>
#include <new>

#include "toolkit/tqmem.h"
#include "platform/tqos.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqtcpcert.h"
#include "tqtcpconn.h"
#include "tqtcpstream.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/session/tquser.h"

// ---- process TLS context (made at the first TLS connect)

static RKMM_HANDLE tqProcessTls;

// Made once, by whichever thread comes first; the others wait for it.
static SV_SEMAPHORE *tqConnProcessLock(void)
{
    static SV_SEMAPHORE lock = [] {
        SV_SEMAPHORE s{};
        if (svSemaphoreCreate(&s)) s.handle = nullptr;
        return s;
    }();
    return lock.handle ? &lock : nullptr;
}

static TQRESULT tqConnProcessTls(RKMM_HANDLE *out)
{
    SV_SEMAPHORE *lock = tqConnProcessLock();
    if (!lock || svSemaphoreWait(lock, SV_WAIT_INFINITE)) return SV_ERR_SEM_WAIT;
    TQRESULT r = 0;
    if (!tqProcessTls) r = svSslLoad(&tqProcessTls, nullptr);
    *out = tqProcessTls;
    svSemaphoreRelease(lock);
    return r;
}

TQRESULT tqTcpProcessStart(void)
{
    RKMM_HANDLE process = 0;
    TQRESULT r = tqConnProcessTls(&process);
    // The first sign-in need not wait for its client key. Without the worker
    // every connection makes its own.
    if (!r) tqTcpClientCertsStart(process, tqConnProcessLock());
    return r;
}

void tqTcpProcessStop(void)
{
    tqTcpClientCertsStop();
    tqTcpForgetCaRoots();
    SV_SEMAPHORE *lock = tqConnProcessLock();
    if (!lock || svSemaphoreWait(lock, SV_WAIT_INFINITE)) return;
    if (tqProcessTls) svSslUnload(&tqProcessTls);
    tqProcessTls = 0;
    // The lock itself lives as long as the process: a later start uses it.
    svSemaphoreRelease(lock);
}

// ---- the record

// Reading a user's record handle and taking a reference happen together,
// apart from a destroy taking the record from its user.
static std::mutex tqConnLookup;

TQRESULT tqConnGet(RKMM_HANDLE user, TQ_USER **u, TQ_CONN **c)
{
    *u = nullptr;
    *c = nullptr;
    if (!user || RKMEM_LOCK(user, u) || !*u) return TQ_ERR_ARG;
    {
        std::lock_guard<std::mutex> guard(tqConnLookup);
        RKMM_HANDLE h = (*u)->connection;
        if (h && RKMEM_LOCK(h, c) == 0 && *c) {
            (*c)->references++;
            return 0;
        }
    }
    *c = nullptr;
    RKMM_UNLOCK(user);
    *u = nullptr;
    return TQ_ERR_ARG;
}

static void tqConnFree(TQ_CONN *c);

void tqConnRelease(TQ_CONN *c)
{
    // Unlocked before the reference goes: once it has, another thread may
    // drop the last one and free the record.
    RKMM_UNLOCK(c->self);
    if (c->references.fetch_sub(1) == 1) tqConnFree(c);
}

void tqConnRetain(TQ_CONN *c)
{
    TQ_CONN *same = nullptr;
    RKMEM_LOCK(c->self, &same);
    c->references++;
}

void tqConnPut(RKMM_HANDLE user, TQ_CONN *c)
{
    if (!c) return;
    tqConnRelease(c);
    RKMM_UNLOCK(user);
}

SV_TCP_SOCKET *tqConnSocket(TQ_CONN *c)
{
    SV_TCP_SOCKET *s = nullptr;
    if (!c->socket || RKMEM_LOCK(c->socket, &s)) return nullptr;
    RKMM_UNLOCK(c->socket); // the record lives as long as the connection record
    return s;
}

bool tqConnIsDrop(TQRESULT r)
{
    return r == 10038 || r == SV_TCP_ERR_CLOSED || r == SV_TCP_ERR_RECV || r == SV_TCP_ERR_SEND ||
           r == TQ_ERR_BAD_REPLY;
}

void tqConnTouch(TQ_USER *u)
{
    __atomic_store_n(&u->lastActivity, RkdateNowGMT(), __ATOMIC_RELAXED);
}

TQRESULT tqConnCreate(RKMM_HANDLE user, uint32_t kind)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return TQ_ERR_ARG;
    RKMM_HANDLE h = 0, sh = 0;
    TQ_CONN *c = nullptr;
    SV_TCP_SOCKET *s = nullptr;
    TQRESULT r = RkmemTestAllocLocked((uint32_t)sizeof(TQ_CONN), &h, (void **)&c, 1, __FILE__, __LINE__);
    if (!r) r = RkmemTestAllocLocked((uint32_t)sizeof(SV_TCP_SOCKET), &sh, (void **)&s, 1, __FILE__, __LINE__);
    if (!r) {
        new (c) TQ_CONN();
        c->self = h;
        c->references = 1;
        s->sock = TQOS_NO_SOCKET;
        RKMM_UNLOCK(sh);
        c->socket = sh;
        c->kind = kind;
        r = svSemaphoreCreate(&c->sendLock);
        if (!r) r = svSemaphoreCreate(&c->pendingLock);
        if (!r) r = svSemaphoreCreate(&c->stopLock);
        if (!r) {
            c->listenerGone = tqOsSemCreate(0, 0x7FFFFFFF);
            c->listenerWake = tqOsSemCreate(0, 0x7FFFFFFF);
            if (!c->listenerGone || !c->listenerWake) r = SV_ERR_SEM_CREATE;
        }
        if (!r) r = svTcpLoad(nullptr, nullptr, &c->service, (int)u->ipv4Only);
        if (!r) r = tqTcpStreamOpen(&c->stream, s);
    }
    if (r) {
        if (c) {
            tqTcpStreamClose(&c->stream);
            svSemaphoreDestroy(&c->sendLock);
            svSemaphoreDestroy(&c->pendingLock);
            svSemaphoreDestroy(&c->stopLock);
            tqOsSemClose(c->listenerGone);
            tqOsSemClose(c->listenerWake);
            c->~TQ_CONN();
        }
        if (sh) RKMEM_FREE(&sh);
        if (h) RKMEM_FREE(&h);
    } else {
        RKMM_UNLOCK(h);
        std::lock_guard<std::mutex> guard(tqConnLookup);
        u->connection = h;
    }
    RKMM_UNLOCK(user);
    return r;
}

// The last reference is gone: the listener has ended and nobody waits.
static void tqConnFree(TQ_CONN *c)
{
    RKMM_HANDLE h = c->self;
    svSemaphoreDestroy(&c->pendingLock);
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    if (c->tlsContext) {
        SV_SEMAPHORE *lock = tqConnProcessLock();
        bool locked = lock && svSemaphoreWait(lock, SV_WAIT_INFINITE) == 0;
        svSslReleaseContext(&c->tlsContext);
        if (locked) svSemaphoreRelease(lock);
    }
    if (c->service) {
        svSslDetach(nullptr, c->service);
        svTcpUnload(&c->service);
    }
    svSemaphoreRelease(&c->sendLock);
    svSemaphoreDestroy(&c->sendLock);
    svSemaphoreDestroy(&c->stopLock);
    tqOsSemClose(c->listenerGone);
    tqOsSemClose(c->listenerWake);
    RKMEM_FREE(&c->socket);
    tqTcpStreamClose(&c->stream);
    c->~TQ_CONN();
    RKMEM_FREE(&h);
}

void tqConnDestroy(RKMM_HANDLE user)
{
    tqTcpDisconnect(user);
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) return;
    // A listener that a callback let go of (a logout or a forced disconnect
    // inside it) may still be in that callback, or on its way out of the
    // dispatch, both of which use the user: its user is freed only after it
    // has ended. A listener cannot wait for itself.
    uint32_t own = tqConnListenerOf(c) ? 1u : 0u;
    if (c->listeners.load() > own) {
        void (*waits)(RKMM_HANDLE) = tqConnSeams.destroyWaits.load();
        if (waits) waits(user);
        while (c->listeners.load() > own) tqOsSemWait(c->listenerGone, TQOS_WAIT_INFINITE);
    }
    {
        std::lock_guard<std::mutex> guard(tqConnLookup);
        u->connection = 0;
    }
    c->destroyed.store(1);
    // The user's reference goes. This call still holds its own, so the
    // record is freed by the put below, or by the last listener or request
    // still running on it (a destroy from inside the callback).
    c->references--;
    tqConnPut(user, c);
}

// ---- connecting

// Event 120 after each wait slice; the answer aborts the connect.
static void tqConnProgress(void *data, TQRESULT *answer)
{
    RKMM_HANDLE user = (RKMM_HANDLE)data;
    *answer = 0;
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(user, &u) || !u) return;
    if (__atomic_load_n(&u->connectAbort, __ATOMIC_ACQUIRE) == 1) {
        *answer = SV_TCP_ABORT;
    } else if (u->callback) {
        RKMM_HANDLE ev = 0;
        TQ_EVENT *e = nullptr;
        if (tqEventCreate(TQ_EVT_CONNECTING, 1, &ev, &e) == 0) {
            RKMM_UNLOCK(ev);
            if (tqEventRaise(user, &ev) != 0) {
                __atomic_store_n(&u->connectAbort, 1u, __ATOMIC_RELEASE);
                *answer = SV_TCP_ABORT;
            }
        }
    }
    RKMM_UNLOCK(user);
}

TQRESULT tqConnConnectUser(RKMM_HANDLE user, TQ_USER *u, TQ_CONN *c)
{
    if (c->connected.load()) return 0;
    SV_TCP_SOCKET *sock = tqConnSocket(c);
    TQ_SERVER *srv = nullptr;
    if (!sock || !u->server || RKMEM_LOCK(u->server, &srv) || !srv) return TQ_ERR_ARG;
    bool noHost = !srv->host;
    if (!noHost) {
        strncpy(c->host, srv->host, TQ_HOST_SIZE - 1);
        c->host[TQ_HOST_SIZE - 1] = 0;
    }
    uint16_t port = srv->port;
    RKMM_UNLOCK(u->server);
    if (noHost) return TQ_ERR_ARG;

    // The IPv4-only setting is read at each connect, so a change made
    // after the user object was created reaches the next login.
    SV_TCP_SERVICE *service = nullptr;
    if (c->service && RKMEM_LOCK(c->service, &service) == 0 && service) {
        service->addressList = service->libraryVersion == 0x0202 && !u->ipv4Only;
        RKMM_UNLOCK(c->service);
    }

    TQRESULT r = 0;
    if (c->tls && !c->tlsContext) {
        RKMM_HANDLE process = 0;
        r = tqConnProcessTls(&process);
        if (!r) r = tqTcpMakeClientCert(process, tqConnProcessLock(), &c->tlsContext);
    }
    if (!r) r = svSslAttach(c->tls ? c->tlsContext : 0, c->service);
    if (!r) {
        svTcpSetProgress(c->service, tqConnProgress, (void *)user);
        svTcpSetSocketProgress(sock, tqConnProgress, (void *)user);
        r = svTcpConnect(c->service, c->host, port, TQ_CONNECT_TIMEOUT, TQ_IO_TIMEOUT, 0, sock);
        if (!r) {
            tqTcpStreamReset(&c->stream);
            c->connected.store(1);
            svTcpSetBlocking(c->service, sock, 1);
            if (c->tls) {
                // The certificate is checked here rather than inside the
                // handshake, so that the whole chain is at hand.
                r = svSslConnectEx(sock, nullptr, 0, 0, nullptr);
                if (!r) r = tqConnCheckServer(user, c, sock);
                if (r) tqConnClose(c);
            }
        }
        svTcpSetProgress(c->service, nullptr, nullptr);
        svTcpSetSocketProgress(sock, nullptr, nullptr);
    }
    __atomic_store_n(&u->connectAbort, 0u, __ATOMIC_RELEASE);
    return r;
}

// ---- closing

void tqConnWake(TQ_CONN *c)
{
    // Under the send lock the socket cannot be closed (and its number given
    // to another) in between.
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    SV_TCP_SOCKET *sock = tqConnSocket(c);
    if (sock && sock->sock != TQOS_NO_SOCKET) tqOsSockShutdown(sock->sock);
    svSemaphoreRelease(&c->sendLock);
}

bool tqConnClose(TQ_CONN *c)
{
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    c->connected.store(0);
    bool wasLoggedIn = c->loggedIn.exchange(0) != 0;
    SV_TCP_SOCKET *sock = tqConnSocket(c);
    if (sock && sock->sock != TQOS_NO_SOCKET) svTcpClose(sock);
    svSemaphoreRelease(&c->sendLock);
    // Every waiting caller sees the closed connection now, not after a step.
    svSemaphoreWait(&c->pendingLock, SV_WAIT_INFINITE);
    for (TQ_REPLY_WAITER *w = c->waiters; w; w = w->next) tqOsSemRelease(w->wake);
    svSemaphoreRelease(&c->pendingLock);
    return wasLoggedIn;
}

void tqConnDisconnect(RKMM_HANDLE user, TQ_DISCONNECT which, uint32_t number)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) return;
    if (tqConnOnListener(c)) {
        // From inside the callback: the listener cannot wait for itself. It
        // stops reading once the callback returns; the socket closes now,
        // so that a login made next starts from a closed connection.
        if (which == TQ_DISCONNECT_FOR_LOGIN) c->number++;
        tqConnDetachListener(u, c);
        tqConnClose(c);
    } else {
        svSemaphoreWait(&c->stopLock, SV_WAIT_INFINITE);
        // A request that saw an earlier connection drop leaves a later one
        // (a login's since) alone.
        if (which == TQ_DISCONNECT_ONE && c->number != number) {
            svSemaphoreRelease(&c->stopLock);
            tqConnPut(user, c);
            return;
        }
        if (which == TQ_DISCONNECT_FOR_LOGIN) c->number++;
        RKMM_HANDLE thread = c->listener.exchange(0);
        if (thread) {
            // The client asked for the end: no teardown event, whatever the
            // listener sees now. It is told to stop and woken (from its
            // wait for the socket, or for a login's end) rather than left
            // to notice within its second.
            c->loggedIn.store(0);
            svThreadSignal(thread, SV_SIGNAL_STOP);
            tqOsSemRelease(c->listenerWake);
            tqConnWake(c);
            svThreadJoin(thread);
            svThreadDestroy(&thread);
        }
        tqConnClose(c);
        svSemaphoreRelease(&c->stopLock);
    }
    tqConnPut(user, c);
}

void tqTcpDisconnect(RKMM_HANDLE user) { tqConnDisconnect(user, TQ_DISCONNECT_ANY, 0); }

extern "C" int TQAPI TQTcpForceDisconnect(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    TQRESULT r = tqConnGet(user, &u, &c);
    if (r) return r;
    bool loggedIn = c->loggedIn.load(), main = c->kind == 1;
    tqConnPut(user, c);
    if (!loggedIn) return 0;
    // As after a drop, but the client asked for it: no event.
    tqTcpDisconnect(user);
    if (main) tqConnResetSession(user);
    return 0;
}

extern "C" int TQAPI TQTcpGetMyConnectionAddress(RKMM_HANDLE user, uint32_t *family, void *buffer, uint32_t size)
{
    if (!user || !family) return TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) return TQ_ERR_NOT_LOGGED_IN;
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    TQRESULT r = 0;
    SV_TCP_SOCKET *sock = tqConnSocket(c);
    if (!c->loggedIn.load() || !sock) {
        r = TQ_ERR_NOT_LOGGED_IN;
    } else {
        // 1 for IPv6, 0 for IPv4.
        *family = sock->ipv6 ? 1u : 0u;
        if (buffer) {
            char text[TQ_HOST_SIZE] = "", name[TQ_HOST_SIZE] = "";
            if (svTcpGetLocalAddress(sock, nullptr, text, sizeof text) != 0 || !text[0]) {
                text[0] = 0;
                svTcpLocalHostInfo(c->service, nullptr, text, sizeof text, name, sizeof name);
                if (!text[0]) strcpy(text, name);
            }
            r = tqApiTextGet(text, buffer, size);
        }
    }
    svSemaphoreRelease(&c->sendLock);
    tqConnPut(user, c);
    return r;
}
