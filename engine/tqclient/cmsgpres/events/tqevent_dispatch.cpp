// Server events: the dispatcher brings the session model up to date through
// the handler of the event's code and only then calls the user's callback,
// so that whatever the callback asks already reflects the event.
#include <string.h>

#include "base/fields/fbasestore.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqevent_dispatch.h"
#include "tqclient/cmsgpres/connection/tqtcp.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/session/tquser.h"

#define TQ_ERR_NO_GUID 0xD143

namespace {

// Server 114: the session ends. While the connection is still up the
// listener is told to close it; it then raises the engine's own 114.
TQRESULT serverDisconnect(TQ_DISPATCH *d)
{
    d->suppress = 1;
    struct TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    if (tqConnGet(d->user, &u, &c)) return 0;
    bool up = c->connected.load() != 0;
    tqConnPut(d->user, c);
    return up ? SV_TCP_ERR_CLOSED : 0;
}

TQRESULT settingsChanged(TQ_DISPATCH *d)
{
    d->record->flags = tqDispatchNumber(d, TQ_TAG_EVENT_SETTINGS_FLAGS, 0);
    return 0;
}

TQRESULT bare(TQ_DISPATCH *) { return 0; }

TQRESULT consumed(TQ_DISPATCH *d)
{
    d->suppress = 1;
    return 0;
}

TQ_EVENT_HANDLER handlerOf(uint32_t code)
{
    switch (code) {
    case 101: case 104: case 115: return bare;
    case 102: case 112: case 113: return tqEvtConference;
    case 103: return tqEvtPresence;
    case 105: return tqEvtConfClosed;
    case 106: return tqEvtConfJoined;
    case 107: return tqEvtConfLeft;
    case 108: case 121: return tqEvtMessage;
    case 109: return tqEvtFileOffered;
    case 114: return serverDisconnect;
    case 117: return tqEvtConfInvite;
    case 118: return tqEvtConfInviteNotify;
    case 119: return tqEvtConfReject;
    case 122: case 123: return tqEvtBroadcast;
    case 128: return tqEvtConfAttributes;
    case 129: return tqEvtConfTopic;
    case 130: return tqEvtChatName;
    case 131: return tqEvtConfRights;
    case 132: return tqEvtConfRemoved;
    case 133: return tqEvtChatOwner;
    case 134: return tqEvtNotification;
    case 137: return settingsChanged;
    default: return consumed; // 110, 111, 116, 120, 124-127, 135, 136, above 137
    }
}

} // namespace

TQRESULT tqDispatchGuid(TQ_DISPATCH *d, TQ_GUID *guid)
{
    const char *text = tqDispatchText(d, TQ_TAG_EVENT_GUID);
    if (!text || strlen(text) != TQ_GUID_TEXT_LENGTH) return TQ_ERR_NO_GUID;
    return tqGuidFromText(text, guid);
}

const char *tqDispatchText(TQ_DISPATCH *d, uint16_t tag) { return tqFieldText(d->fields, tag); }

char *tqDispatchTakeText(TQ_DISPATCH *d, uint16_t tag)
{
    RKF_FIELD *f = tqFieldFind(tag, d->fields);
    return tqFieldIsText(f) ? reinterpret_cast<char *>(tqFieldTakeValue(f)) : nullptr;
}

RKF_FIELD *tqDispatchTakeList(TQ_DISPATCH *d, uint16_t tag)
{
    RKF_FIELD *f = tqFieldFind(tag, d->fields);
    return tqFieldIsNested(f) ? reinterpret_cast<RKF_FIELD *>(tqFieldTakeValue(f)) : nullptr;
}

uint32_t tqDispatchNumber(TQ_DISPATCH *d, uint16_t tag, uint32_t fallback)
{
    uint32_t value = 0;
    if (!tqFieldNumber(d->fields, tag, &value) || !value) return fallback;
    return value;
}

TQRESULT tqDispatchContact(TQ_DISPATCH *d, const char *dn, RKMM_HANDLE *contact)
{
    return tqContactGetForDN(d->user, dn, contact);
}

int tqDispatchRaiseCopy(TQ_DISPATCH *d, RKMM_HANDLE copy)
{
    d->delivered = 1;
    d->answer = tqEventRaise(d->user, &copy);
    return d->answer;
}

TQRESULT tqDispatchRaiseEach(TQ_DISPATCH *d, RKF_FIELD *entries, TQ_DISPATCH_SETTER set, bool skipOmitted)
{
    TQRESULT r = 0;
    int answer = 0;
    for (RKF_FIELD *e = entries; !r && e && e->tag && !answer; e++) {
        if (skipOmitted && e->method == RKF_METHOD_OMIT) continue;
        RKMM_HANDLE copy = 0;
        TQ_EVENT *rec = nullptr;
        if ((r = tqEventDuplicate(d->event, &copy)) != 0) break;
        if ((r = RKMEM_LOCK(copy, &rec)) == 0) {
            r = set(rec, e);
            RKMM_UNLOCK(copy);
        }
        if (r) {
            TQReleaseEvent(&copy);
            break;
        }
        answer = tqDispatchRaiseCopy(d, copy);
    }
    if (!r) {
        d->delivered = 1;
        d->answer = answer;
    }
    return r;
}

TQRESULT tqEventDispatch(RKMM_HANDLE user, RKF_FIELD *event, uint32_t *code)
{
    if (code) *code = 0;
    if (!user || !event) return TQ_ERR_ARG;
    // The user record outlives the dispatch (see TQ_DISPATCH); the handle
    // lock only counts the use in the memory test. The user lock itself is
    // taken by handlers only around the reads that need it.
    struct TQ_USER *u = nullptr;
    TQRESULT r = RKMEM_LOCK(user, &u);
    if (r) return r;

    TQ_DISPATCH d = {};
    d.user = user;
    d.u = u;
    d.fields = event;
    uint32_t value = 0;
    const char *source = tqFieldText(event, TQ_TAG_EVENT_SOURCE);
    if (tqFieldNumber(event, TQ_TAG_EVENT_CODE, &value) && value) {
        d.code = value;
        if (code) *code = value;
    }
    if (!d.code || !source) {
        RKMM_UNLOCK(user);
        return TQ_ERR_BAD_REPLY;
    }

    r = tqEventCreate(d.code, 1, &d.event, &d.record);
    if (!r) r = tqEventSetSource(d.record, source);
    // The handler works on the locked record; the callback gets it unlocked.
    if (!r) r = handlerOf(d.code)(&d);
    if (d.event) RKMM_UNLOCK(d.event);
    int result = r;
    if (!r && !d.suppress) result = d.delivered ? d.answer : tqEventRaise(user, &d.event);
    if (d.event) TQReleaseEvent(&d.event);
    RKMM_UNLOCK(user);
    return result;
}
