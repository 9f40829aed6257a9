// The listener thread: reads every reply and event the server sends, files
// replies for their waiting callers, hands events on, and tears the
// connection down when it drops.
#include <string.h>

#include "platform/tqos.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "toolkit/rkmemory.h"
#include "tqevent.h"
#include "tqtcpconn.h"
#include "tquser.h"

#define TQ_TAG_EVENT_CODE 6012
#define TQ_TAG_EVENT_SOURCE 6021

void tqConnTeardownEvent(RKMM_HANDLE user, uint32_t code)
{
    // The presence cache and the conferences are reset here once those
    // modules exist.
    RKMM_HANDLE ev = 0;
    TQ_EVENT *e = nullptr;
    if (tqEventCreate(code, 1, &ev, &e)) return;
    RKMM_UNLOCK(ev);
    tqEventRaise(user, &ev);
}

TQRESULT tqConnDispatchEvent(RKMM_HANDLE user, RKF_FIELD *event, uint32_t *code)
{
    *code = 0;
    RKF_FIELD *f = tqFieldFind(TQ_TAG_EVENT_CODE, event);
    if (!f || !f->value) return 0;
    *code = (uint32_t)f->value;
    // 114: the server ends the session; the listener stops and raises it.
    if (*code == TQ_EVT_SERVER_DISCONNECT) return 0;
    RKMM_HANDLE ev = 0;
    TQ_EVENT *e = nullptr;
    TQRESULT r = tqEventCreate(*code, 1, &ev, &e);
    if (r) return r;
    RKF_FIELD *src = tqFieldFind(TQ_TAG_EVENT_SOURCE, event);
    if (src && src->value && (src->type == RKF_TYPE_TEXT || src->type == RKF_TYPE_DN))
        r = tqEventSetSource(e, (const char *)src->value);
    RKMM_UNLOCK(ev);
    if (r) {
        TQReleaseEvent(&ev);
        return r;
    }
    tqEventRaise(user, &ev);
    return 0;
}

// Files a reply for its caller; replies to requests that did not wait
// (transaction "0") are dropped.
static void tqConnFileReply(TQ_CONN *c, RKF_FIELD *reply)
{
    RKF_FIELD *t = tqFieldFind(TQ_TAG_TRANSACTION, reply);
    if (t && t->value && !strcmp((const char *)t->value, "0")) {
        tqFieldListFree(&reply);
        return;
    }
    svSemaphoreWait(&c->pendingLock, SV_WAIT_INFINITE);
    TQRESULT r = tqFieldAdd(&c->pending, TQ_TAG_PENDING_REPLY, tqFieldCount(reply), 0, 0, (uintptr_t)reply,
                            RKF_TYPE_LIST);
    svSemaphoreRelease(&c->pendingLock);
    if (r) tqFieldListFree(&reply);
}

static bool tqConnStopAsked(RKMM_HANDLE self, TQ_CONN *c)
{
    uint32_t signals = 0;
    svThreadTakeSignals(self, &signals);
    return (signals & SV_SIGNAL_STOP) || c->closeOnStop.load();
}

// Reads one message after the socket became readable. 0, or the code that
// ends the listener: a drop, or a failure inside a message, after which the
// stream cannot be trusted.
static TQRESULT tqConnReadMessage(RKMM_HANDLE user, TQ_USER *u, TQ_CONN *c, uint32_t *lead)
{
    uint8_t bytes[4];
    TQRESULT r = c->stream.receiveExact(c->stream.context, bytes, 4);
    if (r) return tqConnIsDrop(r) ? r : SV_TCP_ERR_RECV;
    *lead = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    if (c->kind == 1 && *lead == TQ_EVENT_LEAD_IN) {
        RKF_FIELD *event = nullptr;
        r = tqTcpReadEventFields(&c->stream, &event);
        if (r) {
            tqFieldListFree(&event);
            return tqConnIsDrop(r) ? r : TQ_ERR_BAD_REPLY;
        }
        r = tqConnDispatchEvent(user, event, lead);
        tqFieldListFree(&event);
        return tqConnIsDrop(r) ? r : 0;
    }
    __atomic_store_n(&u->replyInProgress, 1u, __ATOMIC_RELEASE);
    TQ_REPLY_HEAD head;
    RKF_FIELD *reply = nullptr;
    r = tqTcpReadReply(&c->stream, (const char *)bytes, 4, &head, &reply);
    __atomic_store_n(&u->replyInProgress, 0u, __ATOMIC_RELEASE);
    if (r == TQ_ERR_REDIRECT) return 0; // a whole message without fields: go on
    if (r) {
        tqFieldListFree(&reply);
        return tqConnIsDrop(r) ? r : TQ_ERR_BAD_REPLY;
    }
    tqConnFileReply(c, reply);
    return 0;
}

static uint32_t tqConnListen(RKMM_HANDLE self, uintptr_t a1, uintptr_t, uintptr_t)
{
    RKMM_HANDLE user = (RKMM_HANDLE)a1;
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(user, &u, &c)) {
        svThreadSetState(self, SV_STATE_DONE);
        return 0;
    }
    __atomic_store_n(&u->listenerThread, tqOsThreadId(), __ATOMIC_RELEASE);
    svThreadSetState(self, SV_STATE_RUNNING);
    SV_TCP_SOCKET *sock = tqConnSocket(c);
    uint32_t lead = 0;
    TQRESULT end = 0;
    while (!tqConnStopAsked(self, c)) {
        // What the read-ahead or the TLS layer already holds would never
        // wake the socket.
        bool buffered = tqTcpStreamHeld(&c->stream) > 0 ||
                        (sock->tls && c->tlsContext && svSslPending(c->tlsContext, sock) > 0);
        if (!buffered) {
            int w = tqOsSockWait(sock->sock, 1, 1000);
            if (w == 0) continue;
            if (w < 0) {
                tqOsSleep(1);
                continue;
            }
        }
        TQRESULT r = tqConnReadMessage(user, u, c, &lead);
        if (r || lead == TQ_EVT_SERVER_DISCONNECT) {
            end = r ? r : SV_TCP_ERR_CLOSED;
            break;
        }
    }
    if (end) {
        if (tqConnClose(c) && c->kind == 1)
            tqConnTeardownEvent(user, lead == TQ_EVT_SERVER_DISCONNECT ? TQ_EVT_SERVER_DISCONNECT : 115);
    } else if (c->closeOnStop.exchange(0)) {
        // A disconnect asked on this thread: close on the way out.
        tqConnClose(c);
    }
    __atomic_store_n(&u->listenerThread, 0u, __ATOMIC_RELEASE);
    tqConnPut(user, u);
    svThreadSetState(self, SV_STATE_DONE);
    return 0;
}

TQRESULT tqConnStartListener(RKMM_HANDLE user, TQ_CONN *c)
{
    if (c->listener.load()) return 0;
    c->closeOnStop.store(0);
    RKMM_HANDLE thread = 0;
    TQRESULT r = svThreadCreate(&thread, 0, TQ_LISTENER_NAME, tqConnListen, nullptr, TQ_LISTENER_STACK,
                                (uintptr_t)user, 0, 0);
    if (!r) c->listener.store(thread);
    return r;
}
