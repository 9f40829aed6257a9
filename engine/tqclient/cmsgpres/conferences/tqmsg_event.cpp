// Server events that bring a message: a message or automatic reply in a
// conference, an invitation with its text, a broadcast.
#include <string.h>

#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqconf.h"
#include "tqconf_event.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"
#include "tqmsg.h"

namespace {

// The protocol version from which a message names who sent it on whose behalf.
const uint32_t kOnBehalfVersion = 9;

// A message for the event: sender DN = the source DN, time = the event's.
TQRESULT makeMessage(TQ_DISPATCH *d, RKMM_HANDLE conference, char **text, int32_t type, RKMM_HANDLE *message)
{
    char *sender = nullptr;
    TQRESULT r = tqStrDup(&sender, d->record->sourceDn, 0);
    if (!r) r = tqMsgCreate(conference, sender, *text, d->record->time, type, message);
    if (!r) *text = nullptr;
    else tqMemFree(&sender);
    return r;
}

} // namespace

// Shared by the message and file offer events.
TQRESULT tqConfEventSenderConference(TQ_DISPATCH *d, const char *onBehalf, RKMM_HANDLE *senderOut,
                                     RKMM_HANDLE *conferenceOut, int *ignoredOut)
{
    *senderOut = *conferenceOut = 0;
    *ignoredOut = 0;
    RKMM_HANDLE sender = 0, conference = 0;
    TQRESULT r =
        tqDispatchContact(d, onBehalf && *onBehalf ? onBehalf : d->record->sourceDn, &sender);
    TQ_GUID guid;
    if (!r) r = tqConfEventFind(d, &conference, &guid);
    if (r == TQ_ERR_NOT_LIVE) {
        r = tqConfCreate(d->user, &guid, &conference);
        if (!r) tqConfWatch(sender);
        RKMM_HANDLE own = 0;
        if (!r) r = tqConfOwnContact(d->user, &own);
        TQ_CONFERENCE *c = nullptr;
        if (!r && (r = tqConfLock(conference, &c)) == 0) {
            c->flags = tqDispatchNumber(d, TQ_TAG_EVENT_FLAGS, 0);
            RKMM_HANDLE ref = TQCopyContact(sender);
            r = ref ? tqConfListAppend(&c->participants, ref, 0) : TQ_ERR_NO_REFERENCE;
            if (r) tqContactRelease(&ref);
            if (!r && (r = tqConfListAppend(&c->participants, own, 0)) == 0) own = 0;
            tqConfUnlock(conference);
        }
        tqContactRelease(&own);
    }
    int ignored = 0;
    if (!r) r = (TQRESULT)TQIsConferenceParticipantIgnored(conference, sender, &ignored);
    // A message on someone's behalf is also dropped when the authenticated
    // source is ignored.
    if (!r && !ignored && onBehalf && *onBehalf && UTF8CompareNoCase(onBehalf, d->record->sourceDn, 0) != 0) {
        RKMM_HANDLE source = 0;
        if (tqDispatchContact(d, d->record->sourceDn, &source) == 0) {
            TQIsConferenceParticipantIgnored(conference, source, &ignored);
            tqContactRelease(&source);
        }
    }
    *senderOut = sender;
    *conferenceOut = conference;
    *ignoredOut = ignored;
    return r;
}

// 108 and 121: a conference unknown so far is made with the sender and
// the user as participants.
TQRESULT tqEvtMessage(TQ_DISPATCH *d)
{
    char *text = tqDispatchTakeText(d, TQ_TAG_EVENT_TEXT);
    char *onBehalf = nullptr;
    if (d->code == 108 && d->u->protocolVersion >= kOnBehalfVersion) onBehalf = tqDispatchTakeText(d, TQ_TAG_ON_BEHALF);
    RKMM_HANDLE sender = 0, conference = 0, message = 0;
    int ignored = 0;
    TQRESULT r = tqConfEventSenderConference(d, onBehalf, &sender, &conference, &ignored);
    if (!r && ignored) d->suppress = 1;
    if (!r && !ignored) r = makeMessage(d, conference, &text, -1, &message);
    if (!r && message) r = tqEventSetObject(d->record, TQ_EVOBJ_MESSAGE, message);
    TQReleaseMessage(&message);
    TQReleaseConference(&conference);
    tqContactRelease(&sender);
    tqMemFree(&text);
    tqMemFree(&onBehalf);
    return r;
}

// 117: the invitation's conference is made when unknown; its text comes
// as a message in that conference.
TQRESULT tqEvtConfInvite(TQ_DISPATCH *d)
{
    char *text = tqDispatchTakeText(d, TQ_TAG_EVENT_TEXT);
    RKMM_HANDLE conference = 0, contact = 0, message = 0;
    TQ_GUID guid;
    TQRESULT r = tqConfEventFind(d, &conference, &guid);
    if (r == TQ_ERR_NOT_LIVE) r = tqConfEventCreate(d, &guid, true, &conference);
    if (r && r != 0xD143) r = 0; // any other lookup outcome leaves no conference
    if (!r) r = tqDispatchContact(d, d->record->sourceDn, &contact);
    if (!r && text) r = makeMessage(d, conference, &text, 0, &message);
    if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_CONFERENCE, conference);
    if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_CONTACT, contact);
    if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_MESSAGE, message);
    TQReleaseMessage(&message);
    tqContactRelease(&contact);
    TQReleaseConference(&conference);
    tqMemFree(&text);
    return r;
}

// 122 and 123: a message without conference, its sender's contact set.
TQRESULT tqEvtBroadcast(TQ_DISPATCH *d)
{
    char *text = tqDispatchTakeText(d, TQ_TAG_EVENT_TEXT);
    RKMM_HANDLE sender = 0, message = 0;
    TQRESULT r = tqDispatchContact(d, d->record->sourceDn, &sender);
    if (!r) r = makeMessage(d, 0, &text, -1, &message);
    if (!r) {
        tqConfSubscribe(sender);
        tqMsgSetSender(message, sender);
        sender = 0;
        r = tqEventSetObject(d->record, TQ_EVOBJ_MESSAGE, message);
    }
    TQReleaseMessage(&message);
    tqContactRelease(&sender);
    tqMemFree(&text);
    return r;
}
