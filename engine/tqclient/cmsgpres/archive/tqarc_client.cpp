// The archive user: logging in to the archive server on a connection of
// its own, requests on it with the archive's result codes, fetching a hit's
// session, and logging out.
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/rkprotect.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqarc.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/session/tquser.h"

namespace {

// "getarcsession" with the protected session reference; the session XML
// comes back unprotected.
TQRESULT fetchSession(RKMM_HANDLE arcUser, const char *request, char **sessionXml)
{
    *sessionXml = nullptr;
    // Both lists start out null and are freed on every path, so a failure at any step falls
    // through to the same cleanup.
    RKF_FIELD *fields = nullptr, *reply = nullptr;
    TQRESULT r = tqArcAddProtected(&fields, TQ_TAG_ARC_HIT, request);
    if (!r) r = tqArcRequest(arcUser, "getarcsession", fields, &reply);
    tqFieldListFree(&fields);
    // The session text is read out of the reply, so the reply may be freed only after
    // tqTextUnprotect has worked on it.
    const char *xml = r ? nullptr : tqFieldText(reply, TQ_TAG_ARC_SESSION);
    if (!r && !xml) r = TQ_ERR_ARC_NO_SESSION;
    if (!r) r = tqTextUnprotect(xml, sessionXml);
    if (r) tqMemFree(sessionXml);
    tqFieldListFree(&reply);
    return r;
}

} // namespace

TQRESULT tqArcMapResult(TQRESULT serverResult)
{
    // Two ranges of server codes lead to the same few results: 0x1702 and 0xD226 both become
    // TQ_ERR_ARC_SEARCH_FAILED. A code not listed passes through, and so does 0, so success stays
    // success.
    switch (serverResult) {
    case 0x1501: case 0x1509: case 0xD21A: case 0xD23E: return TQ_ERR_ARC_NO_SESSION;
    case 0x1702: case 0xD226: return TQ_ERR_ARC_SEARCH_FAILED;
    case 0x1707: case 0x1708: case 0xD22B: case 0xD22C: return TQ_ERR_ARC_UNAVAILABLE;
    default: return serverResult;
    }
}

TQRESULT tqArcAddProtected(RKF_FIELD **list, uint16_t tag, const char *text)
{
    char *sealed = nullptr;
    TQRESULT r = tqTextProtect(TQ_KEY_ARCHIVE, text, &sealed);
    // The length counts the terminating zero. Once added, the sealed text belongs to the list; it
    // is freed here only when protecting or adding failed, so a caller frees the list and not the
    // text.
    if (!r) r = tqFieldAdd(list, tag, (uint32_t)strlen(sealed) + 1, 0, 0, (uintptr_t)sealed, RKF_TYPE_TEXT);
    if (r) tqMemFree(&sealed);
    return r;
}

TQRESULT tqArcRequest(RKMM_HANDLE arcUser, const char *command, RKF_FIELD *fields, RKF_FIELD **reply)
{
    // The archive's result codes and the transport's do not overlap: each
    // maps to itself but the archive's own.
    TQRESULT r = tqTcpRequest(arcUser, command, fields, reply, TQ_REPLY_NEEDED);
    if (r) {
        // On failure the caller gets a mapped code and no reply to free. reply may be null for
        // commands whose answer nobody reads, such as "logout" and "stopsearch".
        r = tqArcMapResult(r);
        if (reply) tqFieldListFree(reply);
    }
    return r;
}

void tqArcUserDestroy(RKMM_HANDLE *arcUser)
{
    // Serves both TQArcLogout and a login that failed partway, so an empty handle is simply
    // ignored.
    if (!arcUser || !*arcUser) return;
    RKMM_HANDLE h = *arcUser;
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(h, &u) || !u) return;
    // The connection is destroyed through the user's handle, so it has to go while the user record
    // still exists; the record itself is freed last.
    if (u->connection) tqConnDestroy(h);
    tqFieldListFree(&u->stored);
    tqMemFree(&u->ownDn);
    svSemaphoreDestroy(&u->releaseLock);
    tqServerRelease(&u->server);
    RKMEM_FREE(&h);
    *arcUser = 0;
}

extern "C" int TQAPI TQArcLogin(const void *userId, const void *password, const void *secondId, const void *host,
                                uint16_t port, TQ_EVENT_CALLBACK callback, uintptr_t callbackData,
                                RKMM_HANDLE *arcUser)
{
    if (!userId || !password || !host || !arcUser) return TQ_ERR_ARG;
    *arcUser = 0;
    // Hands fetchSession to the session code, which fetches a hit's session through it. This
    // happens at each login attempt, before it is known whether the login succeeds.
    tqArcSetSessionFetch(fetchSession);
    RKMM_HANDLE h = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_USER), &h, &u);
    if (r) return r;
    u->self = h;
    u->callback = callback;
    u->callbackData = callbackData;
    r = tqConnCreate(h, 0);
    if (!r) r = tqServerCreate(h, &u->server);
    if (!r) {
        char name[TQ_HOST_SIZE];
        r = tqApiTextToBuffer(host, name, sizeof name);
        if (!r) r = tqServerSetAddress(u->server, name, port);
    }
    if (!r) r = svSemaphoreCreate(&u->releaseLock);
    RKF_FIELD *login = nullptr;
    if (!r) r = tqLoginMakeCredentials(userId, secondId, password, &login);
    // The login below works from the handle, so the lock is given up before the network exchange.
    // u must not be used after this line.
    RKMM_UNLOCK(h);
    TQRESULT result = 0;
    // Two outcomes come back: r says whether the exchange itself worked, result is what the server
    // answered to the login.
    if (!r) r = tqTcpLogin(h, &result, login, nullptr);
    // The protected credentials leave no trace in freed memory.
    tqFieldListWipe(login, TQ_TAG_CREDENTIALS);
    tqFieldListFree(&login);
    // An expired password still counts as logged in: the caller gets a usable arcUser together
    // with TQ_ERR_PASSWORD_EXPIRED as the return value. A nonzero return therefore does not prove
    // that there is no user to log out. Any other server refusal becomes r and destroys the user
    // below.
    if (!r && result && result != TQ_ERR_PASSWORD_EXPIRED) r = tqArcMapResult(result);
    if (r) {
        tqArcUserDestroy(&h);
        return r;
    }
    *arcUser = h;
    return result;
}

extern "C" int TQAPI TQArcLogout(RKMM_HANDLE *arcUser)
{
    if (!arcUser || !*arcUser) return TQ_ERR_ARG;
    TQRESULT r = tqArcRequest(*arcUser, "logout", nullptr, nullptr);
    // The user is destroyed whether or not the server accepted the request. An error returned from
    // here reports on the request only, and the handle is gone either way.
    tqArcUserDestroy(arcUser);
    *arcUser = 0;
    return r;
}
