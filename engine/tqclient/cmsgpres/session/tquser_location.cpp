// Location and title, the capability flags sent at login, re-reading the
// contact list, and the user's settings and server handles.
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

// The "setlocation" request: the location with its kind and title, or the
// location cleared (method 2, no value).
static TQRESULT tqLocationRequest(const char *location, const char *title, uint16_t kind, RKF_FIELD **req)
{
    if (!location) return tqFieldAdd(req, TQ_TAG_LOCATION, 0, 2, 0, 0, RKF_TYPE_TEXT);
    char *copy = nullptr;
    TQRESULT r = tqStrDup(&copy, location, 0);
    // Once the field is added the list owns the copy, so it is freed here only when adding failed.
    if (!r) r = tqFieldAdd(req, TQ_TAG_LOCATION, (uint32_t)strlen(copy) + 1, 0, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
    if (r) tqMemFree(&copy);
    if (!r) r = tqFieldAdd(req, TQ_TAG_LOCATION_VALUE, 0, 0, 0, kind, RKF_TYPE_SHORT);
    if (!r && title) {
        r = tqStrDup(&copy, title, 0);
        if (!r) r = tqFieldAdd(req, TQ_TAG_TITLE, (uint32_t)strlen(copy) + 1, 0, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
        if (r) tqMemFree(&copy);
    }
    return r;
}

// Sets or clears location and title together. When logged in, the server is asked first and the
// record changes only if that worked, so a refused request leaves the old values in place. An
// empty location clears both: the title is then ignored and kind is not checked.
extern "C" int TQAPI TQSetUserLocationAndTitle(RKMM_HANDLE user, const void *location, const void *title,
                                               uint16_t kind)
{
    if (!user) return TQ_ERR_ARG;
    bool hasLocation = !tqApiTextEmpty(location);
    if (hasLocation && (kind < 1 || kind > 3)) return TQ_ERR_BAD_TEXT;
    // The texts are converted before the user lock is taken, so a bad text fails without touching
    // the record.
    char *loc = nullptr, *ttl = nullptr;
    TQRESULT r = hasLocation ? tqApiTextDup(location, &loc) : 0;
    if (!r && hasLocation && !tqApiTextEmpty(title)) r = tqApiTextDup(title, &ttl);
    TQ_USER *u = nullptr;
    if (!r) r = tqUserLock(user, &u);
    if (r) {
        tqMemFree(&loc);
        tqMemFree(&ttl);
        return r;
    }
    // What the request depends on is read under the lock, because the lock is given up before
    // sending.
    bool loggedIn = tqUserLoggedIn(u);
    uint32_t version = u->protocolVersion;
    tqUserUnlock(user);
    if (loggedIn) {
        // Sent without the user lock: no request waits holding it.
        RKF_FIELD *req = nullptr;
        // A server below protocol version 7 is sent nothing, and the record stays unchanged too.
        if (version < 7) r = TQ_ERR_NOT_NOW;
        if (!r) r = tqLocationRequest(loc, ttl, kind, &req);
        if (!r) r = tqTcpRequest(user, "setlocation", req, nullptr, TQ_REPLY_OPTIONAL);
        tqFieldListFree(&req);
    }
    // Locked anew, since the record was free to change while the request ran; u is fetched again
    // with it.
    if (!r) r = tqUserLock(user, &u);
    if (!r) {
        tqMemFree(&u->location);
        tqMemFree(&u->title);
        u->locationKind = hasLocation ? kind : 0;
        u->location = loc;
        u->title = ttl;
        // The record owns both texts now. Without this the frees below would leave it with
        // dangling pointers.
        loc = ttl = nullptr;
        tqUserUnlock(user);
    }
    tqMemFree(&loc);
    tqMemFree(&ttl);
    return r;
}

// Passes no title, so a title set earlier is dropped along with the old location.
extern "C" int TQAPI TQSetUserLocation(RKMM_HANDLE user, const void *location, uint16_t kind)
{
    return TQSetUserLocationAndTitle(user, location, nullptr, kind);
}

extern "C" int TQAPI TQGetUserLocationAndTitle(RKMM_HANDLE user, void *buffer, uint32_t size, uint16_t *kind,
                                               void *titleBuffer, uint32_t titleSize)
{
    if (!user || !buffer || !kind) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    if (titleBuffer) tqApiTextGet(nullptr, titleBuffer, titleSize);
    *kind = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    // Without a location the call still succeeds, with *kind 0. The kind is filled in only after
    // the location text was copied out without error.
    if (u->location) {
        r = tqApiTextGet(u->location, buffer, size);
        if (!r) *kind = u->locationKind;
        if (!r && titleBuffer && u->title) r = tqApiTextGet(u->title, titleBuffer, titleSize);
    }
    tqUserUnlock(user);
    return r;
}

extern "C" int TQAPI TQGetUserLocation(RKMM_HANDLE user, void *buffer, uint32_t size, uint16_t *kind)
{
    return TQGetUserLocationAndTitle(user, buffer, size, kind, nullptr, 0);
}

// Changes the capability flags: they go out with the next login only.
static TQRESULT tqUserSetCapabilities(RKMM_HANDLE user, uint32_t set, uint32_t clear)
{
    if (!user) return TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    // Clears before it sets, leaving the other bits alone: with flags 7 and clear 6 the result is
    // 1.
    if (tqUserLoggedIn(u)) r = TQ_ERR_LOGGED_IN;
    else u->capabilities = (u->capabilities & ~clear) | set;
    tqUserUnlock(user);
    return r;
}

enum { TQ_CAP_MOBILE = 1, TQ_CAP_LOW_BANDWIDTH = 2, TQ_CAP_TYPING = 4 };

extern "C" int TQAPI TQSetUserMobile(RKMM_HANDLE user, uint32_t on)
{
    return on ? tqUserSetCapabilities(user, TQ_CAP_MOBILE, 0) : tqUserSetCapabilities(user, 0, TQ_CAP_MOBILE);
}

extern "C" int TQAPI TQSetUserLowBandwidth(RKMM_HANDLE user, uint32_t on)
{
    // Switching low bandwidth off takes the typing bit with it; switching it on leaves that bit as
    // it was.
    return on ? tqUserSetCapabilities(user, TQ_CAP_LOW_BANDWIDTH, 0)
              : tqUserSetCapabilities(user, 0, TQ_CAP_LOW_BANDWIDTH | TQ_CAP_TYPING);
}

extern "C" int TQAPI TQSetUserLowBandwidthAndTyping(RKMM_HANDLE user, uint32_t typing, uint32_t lowBandwidth)
{
    // Without low bandwidth the typing argument has no effect and both bits go.
    if (!lowBandwidth) return tqUserSetCapabilities(user, 0, TQ_CAP_LOW_BANDWIDTH | TQ_CAP_TYPING);
    return tqUserSetCapabilities(user, TQ_CAP_LOW_BANDWIDTH | (typing ? TQ_CAP_TYPING : 0), 0);
}

extern "C" int TQAPI TQGetUserCapabilityFlags(RKMM_HANDLE user, uint32_t *flags)
{
    if (!user || !flags) return TQ_ERR_ARG;
    *flags = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    *flags = u->capabilities;
    tqUserUnlock(user);
    return 0;
}

// The conferences are subscribed again only after the list refresh worked; its error is returned
// otherwise.
extern "C" int TQAPI TQRefreshContacts(RKMM_HANDLE user)
{
    if (!user) return TQ_ERR_ARG;
    TQRESULT r = tqContactListRefresh(user);
    if (!r) r = tqUserResubscribeConferences(user);
    return r;
}

// The settings handle is the user handle itself: no new object is made and no reference is added.
extern "C" int TQAPI TQGetUserSettings(RKMM_HANDLE user, RKMM_HANDLE *settings)
{
    if (!user || !settings) return TQ_ERR_ARG;
    *settings = user;
    return 0;
}

extern "C" int TQAPI TQGetUserServer(RKMM_HANDLE user, RKMM_HANDLE *server)
{
    if (!user || !server) return TQ_ERR_ARG;
    *server = 0;
    TQ_USER *u = nullptr;
    // Locks only the handle, not the user lock.
    TQRESULT r = RKMEM_LOCK(user, &u);
    if (r || !u) return r ? r : TQ_ERR_ARG;
    TQ_SERVER *s = nullptr;
    if (u->server && RKMEM_LOCK(u->server, &s) == 0 && s) {
        // Counted while the server record is locked; the caller receives this reference along with
        // the handle.
        s->references++;
        *server = u->server;
        RKMM_UNLOCK(u->server);
    }
    // Success is returned even when no server record could be locked, so callers have to check
    // *server for 0.
    RKMM_UNLOCK(user);
    return 0;
}
