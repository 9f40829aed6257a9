// The connection record: creation and destruction, the byte stream over the
// socket, connecting with progress events, closing and disconnecting.
#include <string.h>

#include <new>

#include "base/fields/tqmem.h"
#include "platform/tqos.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "tqevent.h"
#include "tqtcpcert.h"
#include "tqtcpconn.h"
#include "tqtcpstream.h"
#include "tqapi.h"
#include "tquser.h"

// ---- process TLS context (made at the first TLS connect)

static std::atomic<void *> tqProcessLockHandle{nullptr};
static SV_SEMAPHORE tqProcessLock;
static RKMM_HANDLE tqProcessTls;

// Makes the lock on first use without a lock to guard that step: of two threads that both create a
// semaphore, the one whose compare-exchange fails destroys its own and uses the winner's.
static SV_SEMAPHORE *tqConnProcessLock(void)
{
    if (!tqProcessLockHandle.load()) {
        SV_SEMAPHORE s{};
        if (svSemaphoreCreate(&s)) return nullptr;
        void *expected = nullptr;
        if (!tqProcessLockHandle.compare_exchange_strong(expected, s.handle)) svSemaphoreDestroy(&s);
    }
    tqProcessLock.handle = tqProcessLockHandle.load();
    return &tqProcessLock;
}

// The process lock covers both the test and the load, so two first connects at once share one
// context instead of loading two.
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

// ---- the record

TQRESULT tqConnGet(RKMM_HANDLE user, TQ_USER **u, TQ_CONN **c)
{
    *u = nullptr;
    *c = nullptr;
    // On success the user and the connection both stay locked, which keeps the pointers valid
    // until tqConnPut is called.
    if (!user || RKMEM_LOCK(user, u) || !*u) return TQ_ERR_ARG;
    RKMM_HANDLE h = (*u)->connection;
    if (!h || RKMEM_LOCK(h, c) || !*c) {
        RKMM_UNLOCK(user);
        *u = nullptr;
        return TQ_ERR_ARG;
    }
    return 0;
}

void tqConnPut(RKMM_HANDLE user, TQ_USER *u)
{
    if (!u) return;
    // The connection goes first, because its handle is read from the user record, which has to be
    // still locked here.
    RKMM_UNLOCK(u->connection);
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
    // A malformed reply counts as a drop because the position in the stream is lost after it. A
    // reply timeout is not in the list, so a slow request fails without ending the connection.
    return r == 10038 || r == SV_TCP_ERR_CLOSED || r == SV_TCP_ERR_RECV || r == SV_TCP_ERR_SEND ||
           r == TQ_ERR_BAD_REPLY;
}

void tqConnTouch(TQ_USER *u)
{
    uint32_t now = 0;
    RkdateGetGMT(&now, 0);
    __atomic_store_n(&u->lastActivity, now, __ATOMIC_RELAXED);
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
        // The allocator hands out plain memory; the constructor call makes the members usable and
        // is paired with the explicit destructor call before the memory is freed.
        new (c) TQ_CONN();
        // tqConnClose compares with this value to tell that there is no socket to close.
        s->sock = TQOS_NO_SOCKET;
        RKMM_UNLOCK(sh);
        c->socket = sh;
        c->kind = kind;
        r = svSemaphoreCreate(&c->sendLock);
        if (!r) r = svSemaphoreCreate(&c->pendingLock);
        if (!r) r = svSemaphoreCreate(&c->stopLock);
        if (!r) r = svTcpLoad(nullptr, nullptr, &c->service, (int)u->ipv4Only);
        if (!r) r = tqTcpStreamOpen(&c->stream, s);
    }
    if (r) {
        if (c) {
            tqTcpStreamClose(&c->stream);
            svSemaphoreDestroy(&c->sendLock);
            svSemaphoreDestroy(&c->pendingLock);
            svSemaphoreDestroy(&c->stopLock);
            c->~TQ_CONN();
        }
        if (sh) RKMEM_FREE(&sh);
        if (h) RKMEM_FREE(&h);
    } else {
        RKMM_UNLOCK(h);
        // Stored only once everything has been made, so a failed creation leaves the user's handle
        // as it was.
        u->connection = h;
    }
    RKMM_UNLOCK(user);
    return r;
}

void tqConnDestroy(RKMM_HANDLE user)
{
    // Call this from a thread other than the listener. There the disconnect only sets flags and
    // returns, and the listener would still need the record freed below.
    tqTcpDisconnect(user);
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) return;
    RKMM_HANDLE h = u->connection;
    svSemaphoreWait(&c->pendingLock, SV_WAIT_INFINITE);
    tqFieldListFree(&c->pending);
    svSemaphoreRelease(&c->pendingLock);
    svSemaphoreDestroy(&c->pendingLock);
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    if (c->tlsContext) {
        // The context was derived from the process one, so it is released under the same lock it
        // was made under.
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
    RKMEM_FREE(&c->socket);
    tqTcpStreamClose(&c->stream);
    c->~TQ_CONN();
    // Cleared before the record is freed, so that a later tqConnGet fails with TQ_ERR_ARG. That
    // also rules out tqConnPut here, hence the unlock through the saved handle.
    u->connection = 0;
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
    RKMM_UNLOCK(user);
}

// ---- connecting

// Event 120 after each wait slice; the answer aborts the connect.
static void tqConnProgress(void *data, TQRESULT *answer)
{
    RKMM_HANDLE user = (RKMM_HANDLE)data;
    *answer = 0;
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(user, &u) || !u) return;
    // The flag outlasts a single slice: once set, here or by another thread, later slices abort
    // without raising the event again.
    if (__atomic_load_n(&u->connectAbort, __ATOMIC_ACQUIRE) == 1) {
        *answer = SV_TCP_ABORT;
    } else if (u->callback) {
        RKMM_HANDLE ev = 0;
        TQ_EVENT *e = nullptr;
        if (tqEventCreate(TQ_EVT_CONNECTING, 1, &ev, &e) == 0) {
            // Unlocked before the raise, since tqEventRaise releases the event after the callback.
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
        // Copied so that the server record need not stay locked during the connect, which can last
        // long.
        strncpy(c->host, srv->host, TQ_HOST_SIZE - 1);
        c->host[TQ_HOST_SIZE - 1] = 0;
    }
    uint16_t port = srv->port;
    RKMM_UNLOCK(u->server);
    if (noHost) return TQ_ERR_ARG;

    TQRESULT r = 0;
    // The client certificate is made once per connection record; later connects reuse the context
    // until tqConnDestroy releases it.
    if (c->tls && !c->tlsContext) {
        RKMM_HANDLE process = 0;
        r = tqConnProcessTls(&process);
        if (!r) r = tqTcpMakeClientCert(process, tqConnProcessLock(), &c->tlsContext);
    }
    if (!r) r = svSslAttach(c->tls ? c->tlsContext : 0, c->service);
    if (!r) {
        // The handle is passed rather than the pointer, because tqConnProgress locks the user
        // itself.
        svTcpSetProgress(c->service, tqConnProgress, (void *)user);
        svTcpSetSocketProgress(sock, tqConnProgress, (void *)user);
        r = svTcpConnect(c->service, c->host, port, TQ_CONNECT_TIMEOUT, TQ_IO_TIMEOUT, 0, sock);
        if (!r) {
            // Bytes read ahead on an earlier connection would otherwise be taken for the start of
            // the first reply on this one.
            tqTcpStreamReset(&c->stream);
            c->connected.store(1);
            svTcpSetBlocking(c->service, sock, 1);
            if (c->tls) {
                // The certificate is checked here rather than inside the
                // handshake, so that the whole chain is at hand.
                r = svSslConnectEx(sock, nullptr, 0, 0, nullptr);
                if (!r) r = tqConnCheckServer(user, c, sock);
                // The connected flag is already set at this point, so a failed handshake or
                // certificate check has to go through tqConnClose to clear it and close the
                // socket.
                if (r) tqConnClose(c);
            }
        }
        svTcpSetProgress(c->service, nullptr, nullptr);
        svTcpSetSocketProgress(sock, nullptr, nullptr);
    }
    // Cleared after the attempt, not before it: an abort requested just ahead of the connect still
    // takes effect, and the next attempt starts without it.
    __atomic_store_n(&u->connectAbort, 0u, __ATOMIC_RELEASE);
    return r;
}

// ---- closing

bool tqConnClose(TQ_CONN *c)
{
    // A request being written finishes before the socket closes. A sender waiting for this lock
    // then finds the connected flag at 0 and returns SV_TCP_ERR_CLOSED.
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    c->connected.store(0);
    // The exchange gives true to one caller only, so when several threads notice the same drop,
    // one of them raises the disconnect event.
    bool wasLoggedIn = c->loggedIn.exchange(0) != 0;
    SV_TCP_SOCKET *sock = tqConnSocket(c);
    if (sock && sock->sock != TQOS_NO_SOCKET) svTcpClose(sock);
    svSemaphoreRelease(&c->sendLock);
    return wasLoggedIn;
}

void tqTcpDisconnect(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) return;
    // On the listener thread itself (from inside the callback): ask it to
    // stop and close the socket on its way out, and return.
    if (__atomic_load_n(&u->listenerThread, __ATOMIC_ACQUIRE) == tqOsThreadId()) {
        c->connected.store(0);
        // With this flag cleared, the listener's own tqConnClose returns false, and a disconnect
        // the client asked for raises no event.
        c->loggedIn.store(0);
        c->closeOnStop.store(1);
        tqConnPut(user, u);
        return;
    }
    // Keeps two disconnecting threads from destroying the same listener; the second finds the
    // handle at 0.
    svSemaphoreWait(&c->stopLock, SV_WAIT_INFINITE);
    RKMM_HANDLE thread = c->listener.load();
    if (thread) {
        // The listener may sit in a socket wait of up to 1000 ms or inside the event callback
        // before it sees the signal. The loop waits for the returned state, because the listener
        // sets the done state while still running its function.
        svThreadSignal(thread, SV_SIGNAL_STOP);
        uint32_t state = 0;
        while (svThreadGetState(thread, &state) == 0 && !(state & SV_STATE_RETURNED)) tqOsSleep(20);
        // tqConnStartListener does nothing while a handle is stored, even that of a thread already
        // ended by a drop, so the next login depends on this reset.
        c->listener.store(0);
        svThreadDestroy(&thread);
    }
    // Closed after the listener has ended, so no read is under way on the socket.
    tqConnClose(c);
    svSemaphoreWait(&c->pendingLock, SV_WAIT_INFINITE);
    // Replies that no caller collected, for instance after a timeout, are freed here.
    tqFieldListFree(&c->pending);
    svSemaphoreRelease(&c->pendingLock);
    svSemaphoreRelease(&c->stopLock);
    tqConnPut(user, u);
}

extern "C" int TQAPI TQTcpForceDisconnect(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    TQRESULT r = tqConnGet(user, &u, &c);
    if (r) return r;
    bool loggedIn = c->loggedIn.load();
    // Put back before the disconnect, which takes its own locks on both records.
    tqConnPut(user, u);
    if (loggedIn) tqTcpDisconnect(user);
    // The presence cache and the conferences are reset here once those
    // modules exist.
    return 0;
}

extern "C" int TQAPI TQTcpGetMyConnectionAddress(RKMM_HANDLE user, uint32_t *family, void *buffer, uint32_t size)
{
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) return TQ_ERR_NOT_LOGGED_IN;
    // tqConnClose takes the same lock, so the socket cannot be closed while its address is read.
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    TQRESULT r = 0;
    SV_TCP_SOCKET *sock = tqConnSocket(c);
    if (!c->loggedIn.load() || !sock) {
        r = TQ_ERR_NOT_LOGGED_IN;
    } else {
        if (family) *family = sock->ipv6 ? 23u : 2u;
        if (buffer) {
            char text[TQ_HOST_SIZE] = "", name[TQ_HOST_SIZE] = "";
            // Three sources in turn: the socket's local address, the host's address, then the host
            // name. Both arrays have the same size, so the name fits into the text.
            if (svTcpGetLocalAddress(sock, nullptr, text, sizeof text) != 0 || !text[0]) {
                text[0] = 0;
                svTcpLocalHostInfo(c->service, nullptr, text, sizeof text, name, sizeof name);
                if (!text[0]) strcpy(text, name);
            }
            r = tqApiTextGet(text, buffer, size);
        }
    }
    svSemaphoreRelease(&c->sendLock);
    tqConnPut(user, u);
    return r;
}
