// The listener thread: reads every reply and event the server sends, files
// replies for their waiting callers, hands events on, and tears the
// connection down when it drops.
#include <string.h>

#include <vector>

#include "platform/tqos.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"
#include "tqtcpconn.h"
#include "tqtcpstream.h"
#include "tqclient/cmsgpres/contacts/userstat.h"
#include "tqclient/cmsgpres/session/tquser.h"


// What a listener thread knows about itself: its thread object, the record
// it reads and whether it has been told to stop reading from its own
// callback. Zero on every other thread.
static thread_local RKMM_HANDLE tqListenSelf;
static thread_local TQ_CONN *tqListenConn;
static thread_local bool tqListenDetached;

bool tqConnOnListener(TQ_CONN *c) { return c && tqListenConn == c && !tqListenDetached; }

bool tqConnListenerOf(TQ_CONN *c) { return c && tqListenConn == c; }

void tqConnDetachListener(TQ_USER *u, TQ_CONN *c)
{
    if (!tqConnOnListener(c)) return;
    tqListenDetached = true;
    // Unless a disconnect on another thread took the object first (it then
    // waits for this thread and destroys it), nobody will: it frees itself.
    RKMM_HANDLE self = tqListenSelf;
    if (c->listener.compare_exchange_strong(self, 0)) svThreadFreeOnReturn(tqListenSelf);
    uint32_t me = tqOsThreadId();
    __atomic_compare_exchange_n(&u->listenerThread, &me, 0u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

void tqConnResetSession(RKMM_HANDLE user)
{
    // The presence cache is reset and every live conference closed: its
    // next send makes it anew.
    tqStatusCacheReset(user);
    tqConfCloseAll(user);
}

void tqConnTeardownEvent(RKMM_HANDLE user, uint32_t code)
{
    tqConnResetSession(user);
    RKMM_HANDLE ev = 0;
    TQ_EVENT *e = nullptr;
    if (tqEventCreate(code, 1, &ev, &e)) return;
    RKMM_UNLOCK(ev);
    tqEventRaise(user, &ev);
}

void tqConnFileReply(TQ_CONN *c, RKF_FIELD *reply)
{
    // Replies are matched by the text of their transaction id; one without
    // it could reach no caller, and "0" answers a request that did not wait.
    const char *id = tqFieldText(reply, TQ_TAG_TRANSACTION);
    TQ_REPLY_WAITER *to = nullptr;
    svSemaphoreWait(&c->pendingLock, SV_WAIT_INFINITE);
    // Every caller is on the list before its request goes out: the reply
    // goes to it with one wake-up. Nothing is kept for later, so a server
    // that sends replies nobody asked for makes the engine hold nothing.
    for (TQ_REPLY_WAITER *w = c->waiters; id && strcmp(id, "0") && w && !to; w = w->next)
        if (!strcmp(w->id, id) && !w->reply.load(std::memory_order_relaxed)) to = w;
    if (to) {
        to->reply.store(reply, std::memory_order_release);
        tqOsSemRelease(to->wake);
    }
    svSemaphoreRelease(&c->pendingLock);
    if (!to) {
        c->repliesDropped++;
        tqFieldListFree(&reply);
    }
}

static bool tqConnStopAsked(RKMM_HANDLE self)
{
    uint32_t signals = 0;
    svThreadTakeSignals(self, &signals);
    return (signals & SV_SIGNAL_STOP) || tqListenDetached;
}

// Hands one event to the dispatcher and frees it; the lead-in variable
// receives its code.
static TQRESULT tqConnDispatch(RKMM_HANDLE user, RKF_FIELD *event, uint32_t *lead)
{
    TQRESULT r = tqEventDispatch(user, event, lead);
    tqFieldListFree(&event);
    return tqConnIsDrop(r) ? r : 0;
}

static void tqConnTaken(RKMM_HANDLE user)
{
    void (*taken)(RKMM_HANDLE) = tqConnSeams.eventTaken.load();
    if (taken) taken(user);
}

// A message is being read, within one message's bounds: reply waits do
// not count the steps (a message that comes slowly, or a large one on a
// busy machine), up to their overall limit. The bounds end as soon as the
// message is read, before the callback sees it: a login from inside the
// callback starts another listener that sets bounds of its own.
struct TqConnReading {
    TQ_CONN *c;
    bool open = true;
    explicit TqConnReading(TQ_CONN *conn) : c(conn)
    {
        c->reading.store(1);
        tqTcpStreamBound(&c->stream, tqConnSeams.messageBytes.load(), tqConnSeams.messageMs.load());
    }
    void done()
    {
        if (!open) return;
        open = false;
        c->reading.store(0);
        tqTcpStreamBound(&c->stream, 0, 0);
    }
    ~TqConnReading() { done(); }
};

TQRESULT tqConnReadMessage(RKMM_HANDLE user, TQ_USER *u, TQ_CONN *c, uint32_t *lead, TQ_HELD_EVENTS *held)
{
    TqConnReading reading(c);
    uint8_t bytes[4];
    TQRESULT r = c->stream.receiveExact(c->stream.context, bytes, 4);
    if (r) return tqConnIsDrop(r) ? r : SV_TCP_ERR_RECV;
    *lead = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    if (c->kind == 1 && *lead == TQ_EVENT_LEAD_IN) {
        RKF_FIELD *event = nullptr;
        r = tqTcpReadEventFields(&c->stream, &event);
        const uint64_t taken = c->stream.taken;
        reading.done();
        if (r) {
            tqFieldListFree(&event);
            return tqConnIsDrop(r) ? r : TQ_ERR_BAD_REPLY;
        }
        // Behind the events kept for after the login, in the order read.
        if (held && (c->loginThread.load() || !held->events.empty())) {
            // A login that does not end while events keep coming must not
            // take all the memory: past the bound the connection ends.
            held->bytes += taken + sizeof(RKF_FIELD);
            bool kept = held->bytes <= tqConnSeams.heldBytes.load();
            try {
                if (kept) held->events.push_back(event);
            } catch (...) {
                kept = false;
            }
            if (!kept) {
                tqFieldListFree(&event);
                return SV_TCP_ERR_RECV; // an event lost: the session cannot go on
            }
            tqConnTaken(user);
            return 0;
        }
        r = tqConnDispatch(user, event, lead);
        tqConnTaken(user);
        return r;
    }
    __atomic_store_n(&u->replyInProgress, 1u, __ATOMIC_RELEASE);
    TQ_REPLY_HEAD head;
    RKF_FIELD *reply = nullptr;
    r = tqTcpReadReply(&c->stream, (const char *)bytes, 4, &head, &reply);
    __atomic_store_n(&u->replyInProgress, 0u, __ATOMIC_RELEASE);
    reading.done();
    if (r == TQ_ERR_REDIRECT) return 0; // a whole message without fields: go on
    if (r) {
        tqFieldListFree(&reply);
        return tqConnIsDrop(r) ? r : TQ_ERR_BAD_REPLY;
    }
    tqConnFileReply(c, reply);
    return 0;
}

// Dispatches the events kept while the login ran, in order, until the
// callback lets go of the listener or, on a live connection, one ends the
// session; the rest are freed.
static TQRESULT tqConnDispatchHeld(RKMM_HANDLE user, TQ_CONN *c, TQ_HELD_EVENTS &held, uint32_t *lead, bool live)
{
    TQRESULT r = 0;
    size_t i = 0;
    std::vector<RKF_FIELD *> &events = held.events;
    while (i < events.size() && !tqListenDetached) {
        if (live && (r || *lead == TQ_EVT_SERVER_DISCONNECT)) break;
        RKF_FIELD *event = events[i++];
        r = tqConnDispatch(user, event, lead);
    }
    for (; i < events.size(); i++) tqFieldListFree(&events[i]);
    events.clear();
    held.bytes = 0;
    return r;
}

// Waits while a login runs, until it has ended or this listener is told to
// stop (the login failed); true when it was told to stop.
static bool tqConnAwaitLogin(RKMM_HANDLE self, TQ_CONN *c)
{
    for (;;) {
        if (!c->loginThread.load()) return false;
        if (tqConnStopAsked(self)) return true;
        tqOsSemWait(c->listenerWake, TQOS_WAIT_INFINITE);
    }
}

// The listener ends: its count goes, which a destruction waiting for it
// sees, and its reference on the record.
static void tqConnListenerGone(TQ_CONN *c)
{
    c->listeners--;
    tqOsSemRelease(c->listenerGone);
    tqConnRelease(c);
}

static uint32_t tqConnListen(RKMM_HANDLE self, uintptr_t a1, uintptr_t a2, uintptr_t)
{
    RKMM_HANDLE user = (RKMM_HANDLE)a1;
    // The starter took a reference on the record for this thread.
    TQ_CONN *c = reinterpret_cast<TQ_CONN *>(a2);
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(user, &u) || !u) {
        svThreadSetState(self, SV_STATE_DONE);
        tqConnListenerGone(c);
        return 0;
    }
    tqListenSelf = self;
    tqListenConn = c;
    tqListenDetached = false;
    uint32_t me = tqOsThreadId();
    __atomic_store_n(&u->listenerThread, me, __ATOMIC_RELEASE);
    svThreadSetState(self, SV_STATE_RUNNING);
    SV_TCP_SOCKET *sock = tqConnSocket(c);
    uint32_t lead = 0;
    TQRESULT end = 0;
    // Events read while the login still builds the session's tables: the
    // handlers need them, so they wait for the login to complete.
    TQ_HELD_EVENTS held;
    while (!tqConnStopAsked(self)) {
        TQRESULT r = 0;
        if (!held.events.empty() && !c->loginThread.load()) {
            lead = TQ_EVENT_LEAD_IN;
            r = tqConnDispatchHeld(user, c, held, &lead, true);
        } else {
            // What the read-ahead or the TLS layer already holds would never
            // wake the socket. Kept events are looked at again soon.
            bool buffered = tqTcpStreamHeld(&c->stream) > 0 ||
                            (sock->tls && c->tlsContext && svSslPending(c->tlsContext, sock) > 0);
            if (!buffered) {
                // Subscriptions gathered from the events read go out once
                // no more have come.
                const bool gathered = tqStatusGatheredAny();
                int w = tqOsSockWait(sock->sock, 1, gathered ? 0 : held.events.empty() ? 1000 : 10);
                if (w == 0 && gathered) tqStatusSendGathered(true);
                if (w == 0) continue;
                if (w < 0) {
                    tqOsSleep(1);
                    continue;
                }
            }
            r = tqConnReadMessage(user, u, c, &lead, &held);
        }
        if (tqListenDetached) break;
        if (r || lead == TQ_EVT_SERVER_DISCONNECT) {
            end = r ? r : SV_TCP_ERR_CLOSED;
            break;
        }
    }
    // Gathered subscriptions not sent are given up, while the user's
    // records are still there.
    if (!c->destroyed.load()) tqStatusSendGathered(false);
    else tqStatusForgetGathered();
    // The callback may log in again (a new listener takes over), disconnect
    // or destroy the record; after it, only what is still this thread's is
    // touched.
    if (end && tqConnClose(c) && c->kind == 1) {
        // A drop while a login runs is the login's to tell: it fails (and
        // stops this thread, which then reports nothing), or it completes and
        // the session ends here. What the server sent before the end still
        // reaches the client then; its 114 among them says how it ended.
        if (!tqConnAwaitLogin(self, c)) {
            if (!held.events.empty()) tqConnDispatchHeld(user, c, held, &lead, false);
            if (!tqListenDetached)
                tqConnTeardownEvent(user, lead == TQ_EVT_SERVER_DISCONNECT ? TQ_EVT_SERVER_DISCONNECT : 115);
        }
    }
    bool detached = tqListenDetached;
    for (RKF_FIELD *&event : held.events) tqFieldListFree(&event);
    tqListenSelf = 0;
    tqListenConn = nullptr;
    tqListenDetached = false;
    // The user is freed only after this thread has ended (tqConnDestroy
    // waits for it), unless its own callback destroyed the record.
    if (!c->destroyed.load()) {
        if (!detached)
            __atomic_compare_exchange_n(&u->listenerThread, &me, 0u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        RKMM_UNLOCK(user);
    }
    svThreadSetState(self, SV_STATE_DONE);
    // A destroyed record is freed here when this was the last reference.
    tqConnListenerGone(c);
    void (*ended)(RKMM_HANDLE) = tqConnSeams.listenerEnded.load();
    if (ended) ended(user);
    return 0;
}

TQRESULT tqConnStartListener(RKMM_HANDLE user, TQ_CONN *c)
{
    if (c->listener.load()) return 0;
    RKMM_HANDLE thread = 0;
    tqConnRetain(c);
    c->listeners++;
    TQRESULT r = svThreadCreate(&thread, 0, TQ_LISTENER_NAME, tqConnListen, nullptr, TQ_LISTENER_STACK,
                                (uintptr_t)user, (uintptr_t)c, 0);
    if (r) {
        c->listeners--;
        tqConnRelease(c);
        return r;
    }
    c->listener.store(thread);
    return 0;
}
