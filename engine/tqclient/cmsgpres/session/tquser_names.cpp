// The user's names and identifiers from the stored list: full, first and
// last name, the DN, the export and display ids and the authorization id.
#include <string.h>

#include <string>

#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqsession.h"

static TQRESULT tqUserNameGet(RKMM_HANDLE user, uint16_t tag, void *buffer, uint32_t size)
{
    if (!user || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    const char *text = nullptr;
    r = tqFieldNameText(tqFieldFind(tag, u->stored), &text);
    if (!r) r = tqApiTextGet(text, buffer, size);
    tqUserUnlock(user);
    return r;
}

extern "C" int TQAPI TQGetUserFullName(RKMM_HANDLE user, void *buffer, uint32_t size)
{
    return tqUserNameGet(user, TQ_TAG_FULL_NAME, buffer, size);
}
extern "C" int TQAPI TQGetUserFirstName(RKMM_HANDLE user, void *buffer, uint32_t size)
{
    return tqUserNameGet(user, TQ_TAG_FIRST_NAME, buffer, size);
}
extern "C" int TQAPI TQGetUserLastName(RKMM_HANDLE user, void *buffer, uint32_t size)
{
    return tqUserNameGet(user, TQ_TAG_LAST_NAME, buffer, size);
}

extern "C" int TQAPI TQGetUserOID(RKMM_HANDLE user, void *buffer, uint32_t size)
{
    if (!user || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    r = tqApiTextGet(u->ownDn, buffer, size);
    tqUserUnlock(user);
    return r;
}

// A name or id field with a value: its text, or the first entry's.
static TQRESULT tqUserIdField(TQ_USER *u, uint16_t tag, bool skipOmitted, const char **text)
{
    *text = nullptr;
    RKF_FIELD *f = tqFieldFind(tag, u->stored);
    if (!f || !f->value || (skipOmitted && f->method == RKF_METHOD_OMIT)) return 0;
    return tqFieldNameText(f, text);
}

// The export id (mode 0) or the display id (mode 1), under the user lock:
// the authorization id, else the user id with "@" and the domain (the
// export id only with a domain), else the DN.
static TQRESULT tqUserGetIdText(TQ_USER *u, int mode, std::string &id)
{
    const char *auth = nullptr, *userId = nullptr;
    TQRESULT r = tqUserIdField(u, TQ_TAG_AUTH_ID, false, &auth);
    if (r) return r;
    if (auth && *auth) {
        id = auth;
        return 0;
    }
    r = tqUserIdField(u, TQ_TAG_USER_ID, false, &userId);
    if (r) return r;
    const char *domain = tqFieldText(u->stored, TQ_TAG_DOMAIN);
    bool hasDomain = domain && *domain;
    if (userId && *userId && (mode == 1 || hasDomain)) {
        id = userId;
        if (hasDomain) id += std::string("@") + domain;
    }
    if (id.empty() && u->ownDn) id = u->ownDn;
    return 0;
}

enum { TQ_ID_EXPORT = 0, TQ_ID_DISPLAY = 1, TQ_ID_AUTH = 2 };

// The authorization id (tag 199 unless left out), else the user id, else
// the DN. Under the user lock.
static TQRESULT tqUserAuthId(TQ_USER *u, std::string &id)
{
    const char *text = nullptr;
    TQRESULT r = tqUserIdField(u, TQ_TAG_AUTH_ID, true, &text);
    if (!r && !(text && *text)) r = tqUserIdField(u, TQ_TAG_USER_ID, false, &text);
    if (r) return r;
    if (text && *text) id = text;
    else if (u->ownDn) id = u->ownDn;
    return 0;
}

static TQRESULT tqUserIdGet(RKMM_HANDLE user, int mode, void *buffer, uint32_t size)
{
    if (!user || !buffer || !size) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    std::string id;
    r = mode == TQ_ID_AUTH ? tqUserAuthId(u, id) : tqUserGetIdText(u, mode, id);
    tqUserUnlock(user);
    return r ? r : tqApiTextGet(id.c_str(), buffer, size);
}

extern "C" int TQAPI TQGetUserExportID(RKMM_HANDLE user, void *buffer, uint32_t size)
{
    return tqUserIdGet(user, TQ_ID_EXPORT, buffer, size);
}
extern "C" int TQAPI TQGetDisplayUserID(RKMM_HANDLE user, void *buffer, uint32_t size)
{
    return tqUserIdGet(user, TQ_ID_DISPLAY, buffer, size);
}

extern "C" int TQAPI TQGetUserAuthorizationID(RKMM_HANDLE user, void *buffer, uint32_t size)
{
    return tqUserIdGet(user, TQ_ID_AUTH, buffer, size);
}

TQRESULT tqUserGetAuthIdText(RKMM_HANDLE user, char buffer[256])
{
    if (!user || !buffer) return TQ_ERR_ARG;
    buffer[0] = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    std::string id;
    r = tqUserAuthId(u, id);
    tqUserUnlock(user);
    if (r) return r;
    if (id.size() > 255) return TQ_ERR_TOO_LONG;
    memcpy(buffer, id.c_str(), id.size() + 1);
    return 0;
}
