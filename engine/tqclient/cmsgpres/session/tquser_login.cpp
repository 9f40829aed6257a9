// Signing in: the login request, the exchange, and taking the reply into
// the user object; then the login-time steps of the other modules.
#include <stdlib.h>
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

// The login request after the credentials: the options the user object
// holds, read under the user lock, and the access token.
TQRESULT buildRequest(RKMM_HANDLE user, const void *token, RKF_FIELD **req)
{
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    char *agent = nullptr;
    // Without memory for the user agent the login goes on without it.
    if (u->clientName && tqLoginUserAgent(u->clientName, &agent) == 0) {
        r = tqFieldAdd(req, TQ_TAG_USER_AGENT, (uint32_t)strlen(agent) + 1, 0, 0, (uintptr_t)agent, RKF_TYPE_TEXT);
        if (r) tqMemFree(&agent);
    }
    if (!r) r = tqFieldAddNumber(req, TQ_TAG_PROTOCOL_REVISION, RKF_TYPE_LONG, TQ_CLIENT_PROTOCOL_REVISION);
    if (!r) r = tqFieldAddNumber(req, TQ_TAG_PROTOCOL_VERSION, RKF_TYPE_LONG, TQ_CLIENT_PROTOCOL_VERSION);
    if (!r && u->capabilities) r = tqFieldAddNumber(req, TQ_TAG_CAPABILITIES, RKF_TYPE_LONG, u->capabilities);
    if (!r && u->location) {
        r = tqFieldAddText(req, TQ_TAG_LOCATION, u->location);
        if (!r) r = tqFieldAddNumber(req, TQ_TAG_LOCATION_VALUE, RKF_TYPE_SHORT, u->locationKind);
        if (!r && u->title) r = tqFieldAddText(req, TQ_TAG_TITLE, u->title);
    }
    tqUserUnlock(user);
    char *tokenCopy = nullptr;
    if (!r) r = tqApiTextDup(token, &tokenCopy);
    if (!r && tokenCopy && tokenCopy[0]) {
        r = tqFieldAdd(req, TQ_TAG_TOKEN, (uint32_t)strlen(tokenCopy) + 1, 0, 0, (uintptr_t)tokenCopy, RKF_TYPE_TEXT);
        if (!r) tokenCopy = nullptr;
    }
    if (tokenCopy) {
        tqMemWipe(tokenCopy, strlen(tokenCopy));
        tqMemFree(&tokenCopy);
    }
    return r;
}

// Frees a request that carries secrets, wiping them first.
void freeSecretRequest(RKF_FIELD **req)
{
    tqFieldListWipe(*req, TQ_TAG_CREDENTIALS);
    tqFieldListWipe(*req, TQ_TAG_TOKEN);
    tqFieldListFree(req);
}

// Takes the reply into the user object (under the user lock). *dn gets a
// copy of the own DN.
TQRESULT takeReply(RKMM_HANDLE user, RKF_FIELD **reply, TQRESULT serverResult, char **dn)
{
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    uint32_t version = 0, revision = 0;
    tqFieldNumber(*reply, TQ_TAG_PROTOCOL_VERSION, &version);
    tqFieldNumber(*reply, TQ_TAG_PROTOCOL_REVISION, &revision);
    tqFieldListRemove(reply, TQ_TAG_PROTOCOL_VERSION);
    tqFieldListRemove(reply, TQ_TAG_PROTOCOL_REVISION);
    u->protocolVersion = version;
    u->protocolRevision = revision;
    if (version < TQ_CLIENT_PROTOCOL_VERSION) {
        tqUserUnlock(user);
        return TQ_ERR_OLD_SERVER;
    }
    // The last session's list (thousands of contacts) is freed on the
    // engine's worker while this login goes on.
    tqFieldListFreeLater(&u->stored);
    u->stored = *reply;
    *reply = nullptr;
    // The server refuses this client or wants more factors: the reply
    // stays readable (auto-update settings, advanced authentication data).
    if (serverResult == TQ_ERR_CLIENT_VERSION || serverResult == TQ_ERR_MORE_FACTORS) {
        tqUserUnlock(user);
        return serverResult;
    }
    RKF_FIELD *authId = tqFieldFind(TQ_TAG_AUTH_ID, u->stored);
    if (authId && authId->method != RKF_METHOD_OMIT && authId->value &&
        (tqFieldIsText(authId) || tqFieldIsNested(authId)))
        u->flags |= TQ_USER_HAS_AUTH_ID;
    else u->flags &= ~(uint32_t)TQ_USER_HAS_AUTH_ID;

    const char *ownDn = tqFieldText(u->stored, TQ_TAG_DN);
    tqMemFree(&u->ownDn);
    if (!ownDn || tqStrDup(&u->ownDn, ownDn, 0) || tqStrDup(dn, ownDn, 0)) {
        tqUserUnlock(user);
        return ownDn ? TQ_ERR_NOMEM : TQ_ERR_MISSING;
    }

    u->ownStatus = TQ_USER_DEFAULT_STATUS;
    RKF_FIELD *status = tqFieldFind(TQ_TAG_SAVED_STATUS, u->stored);
    if (tqFieldIsNested(status) && status->value) {
        RKF_FIELD *last = reinterpret_cast<RKF_FIELD *>(status->value);
        status->value = 0;
        status->length = 0;
        RkDecimalToShort(tqFieldText(last, TQ_TAG_STATUS), &u->ownStatus);
        tqMemFree(&u->ownStatusText);
        RKF_FIELD *text = tqFieldFind(TQ_TAG_STATUS_TEXT, last);
        if (tqFieldIsText(text) && text->value) {
            u->ownStatusText = reinterpret_cast<char *>(text->value);
            text->value = 0;
            text->length = 0;
        }
        tqFieldListFree(&last);
    }

    tqFieldListFree(&u->devices);
    RKF_FIELD *devices = tqFieldFind(TQ_TAG_DEVICES, u->stored);
    if (tqFieldIsNested(devices) && devices->value) {
        u->devices = reinterpret_cast<RKF_FIELD *>(devices->value);
        devices->value = 0;
        devices->length = 0;
    }
    tqUserUnlock(user);
    return 0;
}

// The login-time steps of the other modules.
TQRESULT afterLogin(RKMM_HANDLE user, bool first)
{
    TQRESULT r = tqChatTableInit(user);
    if (!r) r = tqConfTableInit(user);
    if (!r && first) r = tqUserOwnStatusGet(user);
    if (!r) r = tqUserOwnStatusStore(user);
    if (!r) r = first ? tqContactListBuild(user) : tqContactListRebuild(user);
    // Once built, the list is rebuilt by every later login, this one failing
    // or not.
    TQ_USER *u = nullptr;
    if (!r && first && tqUserLock(user, &u) == 0) {
        u->flags &= ~(uint32_t)TQ_USER_FIRST_LOGIN;
        tqUserUnlock(user);
    }
    if (!r && !first) r = tqUserResubscribeConferences(user);
    if (!r) r = tqConfRestoreFromLogin(user);
    return r;
}

} // namespace

extern "C" int TQAPI TQLogin(const void *userId, const void *password, const void *dn, const void *token,
                             const void *server, uint16_t port, TQ_EVENT_CALLBACK callback, uintptr_t data,
                             RKMM_HANDLE *user)
{
    if (!user || !userId || !password || !server) return TQ_ERR_ARG;
    RKMM_HANDLE h = *user;
    bool created = !h;
    TQRESULT r = created ? tqUserCreate(&h, false) : 0;
    if (r) return r;
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(h, &u) || !u) return TQ_ERR_ARG;
    // One login at a time: one that runs already keeps its connection. Until
    // this one ends, other threads' requests fail and the listener keeps the
    // events that come right behind the reply for the session's tables.
    r = tqConnLoginBegin(h);
    if (r) {
        RKMM_UNLOCK(h);
        if (created) TQReleaseUser(&h);
        return r;
    }

    char *ownDn = nullptr;
    RKF_FIELD *req = nullptr, *reply = nullptr;
    TQRESULT serverResult = 0;
    bool first = created || (u->flags & TQ_USER_FIRST_LOGIN);
    if (tqUserLoggedIn(u)) r = TQ_ERR_LOGGED_IN;
    if (!r) {
        u->callback = callback;
        u->callbackData = data;
        char host[256];
        r = tqApiTextToBuffer(server, host, sizeof host);
        if (!r) r = tqServerSetAddress(u->server, host, port);
    }
    if (!r) r = tqLoginMakeCredentials(userId, dn, password, &req);
    if (!r) r = buildRequest(h, token, &req);
    bool exchanged = false;
    if (!r) {
        r = tqTcpLogin(h, &serverResult, req, &reply);
        exchanged = !r;
    }
    freeSecretRequest(&req);
    if (!r && serverResult && serverResult != TQ_ERR_PASSWORD_EXPIRED && serverResult != TQ_ERR_CLIENT_VERSION &&
        serverResult != TQ_ERR_MORE_FACTORS)
        r = serverResult;
    if (!r) r = takeReply(h, &reply, serverResult, &ownDn);
    tqFieldListFree(&reply);
    if (!r) r = afterLogin(h, first);
    // A drop while the login ran (seen by the listener or by one of the
    // login's own requests) fails it.
    if (!r && !tqConnLoggedIn(h)) r = SV_TCP_ERR_CLOSED;
    // Listed once everything worked, so that the engine's stop finds it.
    if (!r) r = tqLoginRegisterSession(ownDn, h);
    tqMemFree(&ownDn);
    if (r) {
        // A failed login leaves nothing behind: the connection closed with no
        // event, what the session had begun (presence, conferences) reset,
        // and an object made here released.
        tqTcpDisconnect(h);
        if (exchanged) tqConnResetSession(h);
        tqConnLoginEnd(h);
        RKMM_UNLOCK(h);
        if (created) TQReleaseUser(&h);
        return r;
    }
    RKMM_UNLOCK(h);
    *user = h;
    tqConnLoginEnd(h);
    return serverResult == TQ_ERR_PASSWORD_EXPIRED ? TQ_ERR_PASSWORD_EXPIRED : 0;
}
