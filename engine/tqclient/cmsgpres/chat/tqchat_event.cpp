// Server events about chat rooms: a room renamed (130) or given a new
// owner (133), and the room's part of a conference's attribute changes
// (128) and rights changes (131).
#include "base/fields/fbasestore.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqchat.h"
#include "tqchat_conf.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"

namespace {

enum : uint16_t {
    kAttrOldName = 1,
};

// The room an event names: through its conference when it carries a GUID
// (which must then be whole), else by name in the table. The conference,
// when found, goes into the event.
TQRESULT eventChat(TQ_DISPATCH *d, const char *name, RKMM_HANDLE *chat)
{
    *chat = 0;
    if (tqDispatchText(d, TQ_TAG_EVENT_GUID)) {
        TQ_GUID guid;
        TQRESULT r = tqDispatchGuid(d, &guid);
        if (r) return r;
        RKMM_HANDLE conf = 0;
        r = tqConfFindChat(d->user, &guid, &conf, chat);
        if (!r && conf) r = tqEventSetObject(d->record, TQ_EVOBJ_CONFERENCE, conf);
        tqConfReleaseJoined(&conf);
        return r;
    }
    if (!name) return TQ_ERR_CHAT_UNKNOWN;
    return tqChatTableFind(d->user, name, 0, chat);
}

bool sameName(TQ_CHAT *c, const char *name) { return c->name && name && UTF8CompareNoCase(c->name, name, 0) == 0; }

// Runs `body` on the conference's chat under the chat lock; 0 when the
// conference has no chat.
template <typename F> TQRESULT withConfChat(RKMM_HANDLE conference, F body)
{
    RKMM_HANDLE chat = 0;
    TQRESULT r = tqConfGetChat(conference, &chat);
    if (r || !chat) return r;
    TQ_CHAT *c = nullptr;
    r = tqChatLock(chat, &c);
    if (!r) {
        r = body(c);
        tqChatUnlock(chat);
    }
    tqChatRelease(&chat);
    return r;
}

} // namespace

TQRESULT tqEvtChatName(TQ_DISPATCH *d)
{
    const char *oldName = tqDispatchText(d, TQ_TAG_NAME);
    const char *newName = tqDispatchText(d, TQ_TAG_EVENT_NEW_NAME);
    RKMM_HANDLE chat = 0;
    TQRESULT r = eventChat(d, oldName, &chat);
    if (!r && !chat) r = TQ_ERR_CHAT_UNKNOWN;
    if (r) return r;
    char *kept = nullptr, *copy = nullptr;
    if (!newName || !*newName) r = TQ_ERR_MISSING;
    if (!r) r = tqStrDup(&copy, newName, 0);
    TQ_CHAT *c = nullptr;
    if (!r) r = tqChatLock(chat, &c);
    if (!r) {
        if (sameName(c, oldName)) {
            kept = c->name;
            c->name = copy;
            copy = nullptr;
        } else {
            r = TQ_ERR_CHAT_UNKNOWN;
        }
        tqChatUnlock(chat);
    }
    // The table entry follows once the room is let go.
    if (!r) {
        TQRESULT t = tqChatTableRename(d->user, kept, newName);
        if (t && t != TQ_ERR_CHAT_UNKNOWN) r = t;
    }
    if (!r) r = tqFieldAddText(&d->record->attribute, kAttrOldName, oldName);
    if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_CHAT, chat);
    tqMemFree(&kept);
    tqMemFree(&copy);
    tqChatRelease(&chat);
    return r;
}

TQRESULT tqEvtChatOwner(TQ_DISPATCH *d)
{
    const char *name = tqDispatchText(d, TQ_TAG_NAME);
    const char *owner = tqDispatchText(d, TQ_TAG_EVENT_NEW_OWNER);
    uint32_t rights = tqDispatchNumber(d, TQ_TAG_EVENT_RIGHTS, 0);
    RKMM_HANDLE chat = 0;
    TQRESULT r = eventChat(d, name, &chat);
    // A room met for the first time enters the table.
    if (r == TQ_ERR_CHAT_UNKNOWN && !tqDispatchText(d, TQ_TAG_EVENT_GUID) && name && *name)
        r = tqChatNew(d->user, name, owner, &chat);
    if (!r && !chat) r = TQ_ERR_CHAT_UNKNOWN;
    if (r) return r;
    if (owner && *owner) {
        RKMM_HANDLE contact = 0;
        r = tqDispatchContact(d, owner, &contact);
        if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_CONTACT, contact);
        tqEventObjectRelease(TQ_EVOBJ_CONTACT, &contact);
    }
    TQ_CHAT *c = nullptr;
    if (!r) r = tqChatLock(chat, &c);
    if (!r) {
        if (!sameName(c, name)) r = TQ_ERR_CHAT_UNKNOWN;
        if (!r) {
            c->ownRights = rights;
            c->detailsLoaded = 0;
            if (owner && *owner) r = tqChatPropertyPutText(&c->properties, TQ_TAG_CHAT_OWNER, owner);
            else tqChatPropertyDrop(&c->properties, TQ_TAG_CHAT_OWNER);
        }
        tqChatUnlock(chat);
    }
    if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_CHAT, chat);
    tqChatRelease(&chat);
    return r;
}

TQRESULT tqChatApplyConfAttributes(RKMM_HANDLE conference, RKF_FIELD *records)
{
    return withConfChat(conference, [&](TQ_CHAT *c) { return tqFieldListApplyUpdate(&c->properties, records); });
}

TQRESULT tqChatSetOwnRightsFromEvent(RKMM_HANDLE conference, uint32_t rights)
{
    return withConfChat(conference, [&](TQ_CHAT *c) {
        c->ownRights = rights;
        // The rights are read again from the server on next use.
        c->detailsLoaded = 0;
        return (TQRESULT)0;
    });
}
