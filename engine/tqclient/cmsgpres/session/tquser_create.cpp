// Creating a user object and the options set before login: the client
// name of the user agent and the IPv4-only setting.
#include <string.h>

#include "toolkit/tqmem.h"
#include "platform/tqos.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

// Builds a user object and holds the options that are fixed before login. Creation fills a zeroed
// record step by step and gives the handle out only when all of it worked. The option setters take
// the user lock first and then refuse with TQ_ERR_LOGGED_IN while the connection record reports a
// login, so a running session keeps the values it signed in with.
bool tqUserLoggedIn(TQ_USER *u)
{
    TQ_CONN *c = nullptr;
    if (!u || !u->connection || RKMEM_LOCK(u->connection, &c) || !c) return false;
    bool in = c->loggedIn.load() != 0;
    RKMM_UNLOCK(u->connection);
    return in;
}

// The thread id is read atomically, so the caller needs no user lock for this, only a record that
// stays in place.
bool tqUserOnListener(TQ_USER *u)
{
    return u && __atomic_load_n(&u->listenerThread, __ATOMIC_ACQUIRE) == tqOsThreadId();
}

TQRESULT tqUserCreate(RKMM_HANDLE *out, bool firstLogin)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    RKMM_HANDLE h = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_USER), &h, &u);
    if (r) return r;
    u->self = h;
    u->ownStatus = TQ_USER_DEFAULT_STATUS;
    // Each step runs only if the ones before it worked, so r keeps the first error.
    r = tqStatusCacheCreate(h);
    if (!r) r = tqConnCreate(h, 1);
    if (!r) r = tqServerCreate(h, &u->server);
    if (!r) r = svSemaphoreCreate(&u->releaseLock);
    if (!r) r = svLockCreate(&u->lock);
    if (!r) r = svSemaphoreCreate(&u->contactListLock);
    if (!r && firstLogin) u->flags |= TQ_USER_FIRST_LOGIN;
    RKMM_UNLOCK(h);
    // A half-built object goes through the normal release, once its own handle is unlocked; *out
    // stays 0.
    if (r) {
        TQReleaseUser(&h);
        return r;
    }
    *out = h;
    return 0;
}

extern "C" int TQAPI TQCreateUser(RKMM_HANDLE *user)
{
    return tqUserCreate(user, true);
}

// The client name's rule: 3 to 33 units, and after trailing white space is
// cut no white space, "(", ")" or ";", and at least one "/".
static bool tqUserAgentNameOk(char *name)
{
    // Cuts the white space in place, so "App/1 " is stored as "App/1".
    size_t n = strlen(name);
    while (n && strchr(" \t\r\n\v\f", name[n - 1])) name[--n] = 0;
    if (!strchr(name, '/')) return false;
    // strcspn stops at the first forbidden character and equals n only when there is none: "My
    // App/1" gives 2 against a length of 8 and is refused.
    return strcspn(name, " \t\r\n\v\f();") == n;
}

static uint32_t tqApiUnits(const void *text)
{
    if (tqApiEncoding() == TQ_TEXT_UTF16) {
        // Counts 16-bit units, not characters: a surrogate pair counts as two.
        uint32_t n = 0;
        for (const TQWCHAR *t = static_cast<const TQWCHAR *>(text); *t; t++) n++;
        return n;
    }
    return (uint32_t)strlen(static_cast<const char *>(text));
}

extern "C" int TQAPI TQSetUserAgent(RKMM_HANDLE user, const void *name)
{
    if (!user || !name) return TQ_ERR_ARG;
    uint32_t units = tqApiUnits(name);
    if (!units) return TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    char *copy = nullptr;
    if (tqUserLoggedIn(u)) r = TQ_ERR_LOGGED_IN;
    else if (units < 3 || units > 33) r = TQ_ERR_BAD_TEXT;
    else r = tqApiTextDup(name, &copy);
    if (!r && !tqUserAgentNameOk(copy)) r = TQ_ERR_BAD_TEXT;
    if (!r) {
        tqMemFree(&u->clientName);
        u->clientName = copy;
        copy = nullptr;
    }
    // Null after the hand-over above; otherwise this frees a name that was refused.
    tqMemFree(&copy);
    tqUserUnlock(user);
    return r;
}

extern "C" int TQAPI TQGetUserAgent(RKMM_HANDLE user, void *buffer, uint32_t size)
{
    if (!user || !buffer) return TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    tqApiTextGet(nullptr, buffer, size);
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    r = tqApiTextGet(u->clientName, buffer, size);
    tqUserUnlock(user);
    return r;
}

extern "C" int TQAPI TQSetIPV4Only(RKMM_HANDLE user, uint32_t flag)
{
    if (!user) return TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    if (tqUserLoggedIn(u)) r = TQ_ERR_LOGGED_IN;
    else u->ipv4Only = flag;
    tqUserUnlock(user);
    return r;
}
