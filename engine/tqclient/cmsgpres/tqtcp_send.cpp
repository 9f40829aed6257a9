// Requests and their replies: the login exchange on the caller's thread,
// and later requests whose replies the listener collects by transaction id.
#include <stdio.h>
#include <string.h>

#include "platform/tqos.h"
#include "toolkit/rkmemory.h"
#include "tqtcpconn.h"
#include "toolkit/tqmem.h"
#include "tquser.h"

static TQRESULT tqConnAddText(RKF_FIELD **list, uint16_t tag, const char *value)
{
    char *text = nullptr;
    TQRESULT r = tqStrDup(&text, value, 0);
    if (!r) r = tqFieldAdd(list, tag, (uint32_t)strlen(value) + 1, 0, 0, (uintptr_t)text, RKF_TYPE_TEXT);
    if (r) tqMemFree(&text);
    return r;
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
    if (r) tqFieldListFree(out);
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
        strncpy(text, name, size - 1);
        text[size - 1] = 0;
    }
}

static bool tqConnHasControl(const char *text)
{
    for (; *text; text++)
        if ((unsigned char)*text < 0x20 || *text == 0x7F) return true;
    return false;
}

TQRESULT tqTcpLogin(RKMM_HANDLE user, TQRESULT *resultOut, RKF_FIELD *login, RKF_FIELD **replyOut)
{
    if (!user || !resultOut) return TQ_ERR_ARG;
    *resultOut = 0;
    if (replyOut) *replyOut = nullptr;
    tqTcpDisconnect(user);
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
        tqConnPut(user, u);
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
    if (!r) r = tqTcpReadReply(&c->stream, nullptr, 0, &head, &reply);
    if (!r) r = tqTcpReplyResult(reply, resultOut);
    if (!r) tqConnTouch(u);
    svSemaphoreRelease(&c->sendLock);
    tqFieldListFree(&req);
    if (r == TQ_ERR_REDIRECT) {
        c->redirected = 1;
        r = SV_TCP_ERR_CLOSED;
    }
    if (!r) r = tqConnStartListener(user, c);
    if (r) {
        tqFieldListFree(&reply);
        tqConnPut(user, u);
        tqTcpDisconnect(user);
        return r;
    }
    c->loggedIn.store(1);
    if (replyOut) *replyOut = reply;
    else tqFieldListFree(&reply);
    tqConnPut(user, u);
    return 0;
}

// Takes the reply with this transaction id out of the pending list.
static RKF_FIELD *tqConnTakeReply(TQ_CONN *c, const char *id)
{
    RKF_FIELD *found = nullptr;
    svSemaphoreWait(&c->pendingLock, SV_WAIT_INFINITE);
    for (RKF_FIELD *f = c->pending; f && f->tag; f++) {
        RKF_FIELD *reply = (RKF_FIELD *)f->value;
        RKF_FIELD *t = tqFieldFind(TQ_TAG_TRANSACTION, reply);
        if (t && t->value && !strcmp((const char *)t->value, id)) {
            found = reply;
            f->value = 0;
            f->length = 0;
            // A tag of its own, so the removal takes exactly this record.
            f->tag = 1;
            tqFieldListRemove(&c->pending, 1);
            break;
        }
    }
    svSemaphoreRelease(&c->pendingLock);
    return found;
}

static TQRESULT tqConnWaitReply(TQ_USER *u, TQ_CONN *c, const char *id, RKF_FIELD **reply)
{
    int steps = 0;
    while (c->connected.load()) {
        if ((*reply = tqConnTakeReply(c, id)) != nullptr) return 0;
        if (steps >= TQ_REPLY_STEPS) return SV_TCP_ERR_READ_TIMEOUT;
        tqOsSleep(100);
        // A reply being read right now does not use up the wait.
        if (!__atomic_load_n(&u->replyInProgress, __ATOMIC_ACQUIRE)) steps++;
    }
    return SV_TCP_ERR_CLOSED;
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
    // thread, so such a request never waits, with or without the flag.
    bool onListener = __atomic_load_n(&u->listenerThread, __ATOMIC_ACQUIRE) == tqOsThreadId();
    bool noWait = onListener;
    (void)checkThread;
    if (!c->connected.load()) {
        tqConnPut(user, u);
        return SV_TCP_ERR_CLOSED;
    }
    svSemaphoreWait(&c->sendLock, SV_WAIT_INFINITE);
    char id[16];
    if (noWait) strcpy(id, "0");
    else snprintf(id, sizeof id, "%u", (unsigned)(c->counter.fetch_add(1) + 1));
    RKF_FIELD *req = nullptr;
    if (!c->connected.load()) r = SV_TCP_ERR_CLOSED;
    if (!r) r = tqConnRequestFields(fields, nullptr, id, &req);
    if (!r) r = tqTcpWriteRequest(&c->stream, command, nullptr, 0, req);
    svSemaphoreRelease(&c->sendLock);
    tqFieldListFree(&req);
    RKF_FIELD *reply = nullptr;
    if (!r && noWait) {
        tqConnTouch(u);
    } else if (!r) {
        r = tqConnWaitReply(u, c, id, &reply);
        if (!r) r = tqTcpReplyResult(reply, resultOut);
        if (!r) tqConnTouch(u);
        if (!r && replyOut) *replyOut = reply;
        else tqFieldListFree(&reply);
    }
    bool drop = tqConnIsDrop(r) && !onListener;
    // Whoever clears the logged-in flag tells the client, so a drop seen
    // by both a request and the listener gives one event.
    bool wasLoggedIn = drop && c->loggedIn.exchange(0);
    uint32_t kind = c->kind;
    tqConnPut(user, u);
    // On the listener thread the listener sees the drop itself.
    if (drop) {
        tqTcpDisconnect(user);
        if (wasLoggedIn && kind == 1) tqConnTeardownEvent(user, 115);
    }
    return r;
}

TQRESULT tqTcpSendCommand(RKMM_HANDLE user, const char *command, TQRESULT *resultOut, RKF_FIELD *fields,
                          RKF_FIELD **replyOut)
{
    return tqTcpSendCommandEx(user, 0, command, resultOut, fields, replyOut);
}
