// Web-meeting invitations: the meeting's data carried as a notification's
// user attributes, and the invitee's address made from a received one.
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/conferences/tqnotify.h"
#include "tqwebmeet.h"

namespace {

// Attribute texts in the interface encoding: names in 56 units, values in
// 1024 (in UTF-8 mode that leaves 55 and 1023 bytes).
const uint32_t kNameUnits = 56;
const uint32_t kValueUnits = 1024;

union ApiText {
    char bytes[kValueUnits * sizeof(TQWCHAR)];
    TQWCHAR units[kValueUnits];
};

// The interface form of a UTF-8 text in `units` units; 0xD11D when too long.
TQRESULT toApi(const char *text, ApiText *out, uint32_t units)
{
    return tqApiTextPut(text, out, units);
}

// A copy of a notification's name text: for a received invitation the
// receiving user's authorization id. 0xD10E when it has none.
TQRESULT nameText(RKMM_HANDLE notification, char **name)
{
    *name = nullptr;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = RKMEM_LOCK(notification, &n);
    if (r) return r;
    if (!n || !n->name) r = TQ_ERR_MEET_ATTR;
    else if (!(*name = static_cast<char *>(tqMemAlloc(strlen(n->name) + 1)))) r = TQ_ERR_NOMEM;
    else strcpy(*name, n->name);
    RKMM_UNLOCK(notification);
    return r;
}

} // namespace

TQRESULT dimdimSetAttribute(RKMM_HANDLE notification, const char *name, const char *value)
{
    if (!notification || !name || !*name) return TQ_ERR_ARG;
    ApiText apiName, apiValue;
    TQRESULT r = toApi(name, &apiName, kNameUnits);
    if (!r) r = toApi(value ? value : "", &apiValue, kValueUnits);
    if (r) return r;
    return TQNotificationSetUserAttribute(notification, &apiName, &apiValue);
}

TQRESULT dimdimGetAttribute(RKMM_HANDLE notification, const char *name, char **value)
{
    if (!value) return TQ_ERR_ARG;
    *value = nullptr;
    if (!notification || !name || !*name) return TQ_ERR_ARG;
    ApiText apiName, apiValue;
    TQRESULT r = toApi(name, &apiName, kNameUnits);
    if (!r) r = TQNotificationGetUserAttributeValue(notification, &apiName, &apiValue, kValueUnits);
    if (r) return r;
    return tqApiTextDup(&apiValue, value);
}

TQRESULT tqWebmeetInvite(RKMM_HANDLE notification, const TQ_WEBMEETING *m, const char *room, const char *key)
{
    TQRESULT r = dimdimSetAttribute(notification, "url", m->baseAddress ? m->baseAddress : "");
    if (!r) r = dimdimSetAttribute(notification, "groupName", m->groupName ? m->groupName : "all");
    if (!r) r = dimdimSetAttribute(notification, "accountName", m->accountName ? m->accountName : "");
    if (!r) r = dimdimSetAttribute(notification, "roomName", room);
    if (!r) r = dimdimSetAttribute(notification, "attendeeKey", key);
    return r;
}

extern "C" int TQAPI DimdimJoinMeeting(RKMM_HANDLE notification, const void *displayName, void *buffer,
                                       uint32_t size)
{
    if (!notification || !displayName) return TQ_ERR_MEET_ARG;
    // The service address comes from whoever sent the invitation: only a
    // plain web address is ever handed to the caller to open.
    char *url = nullptr, *name = nullptr, *room = nullptr, *address = nullptr;
    TQRESULT r = dimdimGetAttribute(notification, "url", &url);
    if (!r && !tqWebmeetAddressUsable(url)) r = TQ_ERR_MEET_ATTR;
    RKMM_HANDLE temporary = 0;
    if (!r) {
        ApiText apiUrl;
        r = toApi(url, &apiUrl, kValueUnits);
        if (!r) r = DimdimInitialize(&apiUrl, &temporary);
    }
    if (!r) r = nameText(notification, &name);
    static const char *const kRequired[] = {"groupName", "accountName", "roomName", "attendeeKey"};
    for (const char *attribute : kRequired) {
        if (r) break;
        char *value = nullptr;
        r = dimdimGetAttribute(notification, attribute, &value);
        if (!r && !strcmp(attribute, "roomName")) room = value;
        else tqMemFree(&value);
    }
    if (!r && buffer) {
        TQ_WEBMEETING *m = nullptr;
        r = RKMEM_LOCK(temporary, &m);
        if (!r) {
            address = tqWebmeetMeetingAddress(m->baseAddress, name, room);
            RKMM_UNLOCK(temporary);
            r = address ? tqApiTextPut(address, buffer, size & 0xFFFF) : TQ_ERR_NOMEM;
        }
    }
    DimdimDeinitialize(&temporary);
    tqMemFree(&url);
    tqMemFree(&name);
    tqMemFree(&room);
    tqMemFree(&address);
    return r;
}
