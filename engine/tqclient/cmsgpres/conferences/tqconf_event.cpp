// Server events about conferences: the model is brought up to date before
// the event reaches the callback. Presence subscriptions and holds are
// taken after the conference lock is released.
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqconf.h"
#include "tqconf_event.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"
#include "tqmsg.h"

namespace {

// Empties a conference the server ended: its members come back through
// *gone for the caller to release once unlocked; closed, name emptied.
void closeLocked(TQ_CONFERENCE *c, RKMM_HANDLE **gone, uint32_t *count)
{
    RKMM_HANDLE *p = nullptr, *i = nullptr;
    uint32_t np = 0, ni = 0;
    tqConfListTake(&c->participants, &p, &np);
    tqConfListTake(&c->invitees, &i, &ni);
    *gone = nullptr;
    *count = 0;
    // Both lists are joined into one array, participants first: 2 participants and 1 invitee fill
    // slots 0 to 2 and *count is 3.
    if (np + ni) *gone = static_cast<RKMM_HANDLE *>(tqMemAlloc((np + ni) * sizeof(RKMM_HANDLE)));
    // Reached with no members or when the allocation failed. The references then go back here,
    // under the lock, so the caller sees a count of 0 and the conference is closed all the same.
    if (!*gone) {
        tqConfContactsRelease(&p, np);
        tqConfContactsRelease(&i, ni);
    } else {
        if (np) memcpy(*gone, p, np * sizeof(RKMM_HANDLE));
        if (ni) memcpy(*gone + np, i, ni * sizeof(RKMM_HANDLE));
        *count = np + ni;
        // Only the two arrays are freed; the references in them now belong to *gone.
        tqMemFree(&p);
        tqMemFree(&i);
    }
    // From here tqConfIsLive is false, although the GUID stays in the record. Taking the
    // conference out of the table is left to the caller, as the table lock comes before the
    // conference lock.
    c->closed = 1;
    c->name[0] = 0;
}

TQRESULT setConference(TQ_DISPATCH *d, RKMM_HANDLE conference)
{
    return tqEventSetObject(d->record, TQ_EVOBJ_CONFERENCE, conference);
}

TQRESULT setContact(TQ_DISPATCH *d, RKMM_HANDLE contact) { return tqEventSetObject(d->record, TQ_EVOBJ_CONTACT, contact); }

// Ends a handler: on success the event gets the conference and the contact
// (none when null); the handler's references to both go.
TQRESULT finish(TQ_DISPATCH *d, TQRESULT r, RKMM_HANDLE *conference, RKMM_HANDLE *contact)
{
    // An error skips the setters but not the releases, so handlers can end here whatever happened
    // before and must not use either handle afterwards.
    if (!r) r = setConference(d, *conference);
    if (!r) r = setContact(d, *contact);
    tqContactRelease(contact);
    TQReleaseConference(conference);
    return r;
}

// Fan-out setters of 128 (the one attribute) and 131 (the participant).
TQRESULT setAttribute(TQ_EVENT *rec, const RKF_FIELD *e)
{
    // The same record serves one event after another, so the attribute of the previous round is
    // freed before the next is stored.
    tqFieldListFree(&rec->attribute);
    return tqConfAddText(&rec->attribute, e->tag, reinterpret_cast<const char *>(e->value), e->method);
}

TQRESULT setRightsContact(TQ_EVENT *rec, const RKF_FIELD *e) { return tqEventSetObject(rec, TQ_EVOBJ_CONTACT, e->value); }

} // namespace

TQRESULT tqConfEventFind(TQ_DISPATCH *d, RKMM_HANDLE *conference, TQ_GUID *guidOut)
{
    *conference = 0;
    TQ_GUID guid = {};
    TQRESULT r = tqDispatchGuid(d, &guid);
    // The GUID is handed out even when the lookup fails, because the join and invite handlers
    // create a conference from it after TQ_ERR_NOT_LIVE.
    if (guidOut) *guidOut = guid;
    if (!r) r = tqConfTableFind(d->user, &guid, conference);
    return r;
}

// Makes the conference for an event that names an unknown GUID and enters the user as its first
// participant. If a later step fails, *conference may already be set, and the caller still has to
// release it.
TQRESULT tqConfEventCreate(TQ_DISPATCH *d, const TQ_GUID *guid, bool setFlags, RKMM_HANDLE *conference)
{
    RKMM_HANDLE own = 0;
    TQRESULT r = tqConfOwnContact(d->user, &own);
    if (!r) r = tqConfCreate(d->user, guid, conference);
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(*conference, &c)) == 0) {
        if (setFlags) c->flags = tqDispatchNumber(d, TQ_TAG_EVENT_FLAGS, 0);
        r = tqConfListAppend(&c->participants, own, 0);
        // The list now owns the reference, so own is cleared to keep the release below from giving
        // it back a second time.
        if (!r) own = 0;
        tqConfUnlock(*conference);
    }
    tqContactRelease(&own);
    return r;
}

// Second half of closing a conference, after closeLocked: out of the table, then the members
// released. Call it with no conference lock held, since the table comes first in the lock order.
void tqConfEventForget(RKMM_HANDLE user, RKMM_HANDLE conference, RKMM_HANDLE **gone, uint32_t count)
{
    tqConfTableRemove(user, conference);
    tqConfContactsRelease(gone, count);
}

// 102, 112, 113: the conference and the user who caused the event.
TQRESULT tqEvtConference(TQ_DISPATCH *d)
{
    RKMM_HANDLE conference = 0, contact = 0;
    TQRESULT r = tqConfEventFind(d, &conference, nullptr);
    // The event gets the conference before the contact is looked up, so it is already set if that
    // lookup fails.
    if (!r) r = setConference(d, conference);
    if (!r) r = tqDispatchContact(d, d->record->sourceDn, &contact);
    if (!r) r = setContact(d, contact);
    tqContactRelease(&contact);
    TQReleaseConference(&conference);
    return r;
}

// Only attaches the conference to the event; the record is neither closed nor taken out of the
// table here.
TQRESULT tqEvtConfClosed(TQ_DISPATCH *d)
{
    RKMM_HANDLE conference = 0;
    TQRESULT r = tqConfEventFind(d, &conference, nullptr);
    if (!r) r = setConference(d, conference);
    TQReleaseConference(&conference);
    return r;
}

TQRESULT tqEvtConfJoined(TQ_DISPATCH *d)
{
    uint32_t flags = tqDispatchNumber(d, TQ_TAG_EVENT_FLAGS, 0);
    uint8_t rights = (uint8_t)tqDispatchNumber(d, TQ_TAG_EVENT_RIGHTS, TQ_CONF_RIGHTS_DEFAULT);
    RKMM_HANDLE conference = 0, contact = 0;
    TQ_GUID guid;
    bool created = false;
    TQRESULT r = tqConfEventFind(d, &conference, &guid);
    // An unknown conference is created only for a chat room that the user has just joined. A join
    // by somebody else, or outside a chat room, keeps the TQ_ERR_NOT_LIVE.
    if (r == TQ_ERR_NOT_LIVE && (flags & TQ_CONF_CHAT) && tqUserOwnsDn(d->u, d->record->sourceDn)) {
        r = tqConfCreate(d->user, &guid, &conference);
        created = !r;
    }
    if (!r) r = tqDispatchContact(d, d->record->sourceDn, &contact);
    TQ_CONFERENCE *c = nullptr;
    bool watch = false;
    RKMM_HANDLE wasInvited = 0;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        c->flags = flags;
        // A joining invitee moves from one list to the other. The invitee entry's reference is
        // kept in wasInvited and released after the unlock, while the participant entry gets a new
        // one.
        RKF_FIELD *e = tqConfListFindHandle(c->invitees, contact);
        if (e) {
            wasInvited = e->value;
            tqConfListRemove(&c->invitees, e);
        }
        int found = 0;
        r = tqConfHasContact(c, contact, 0, &found);
        if (!r && !found) {
            // An invitee is already watched since the invitation, and in a conference created just
            // now the one joining is the user, so neither needs a new watch.
            watch = !created && !wasInvited;
            RKMM_HANDLE ref = TQCopyContact(contact);
            r = ref ? tqConfListAppend(&c->participants, ref, rights) : TQ_ERR_NO_REFERENCE;
            if (r) tqContactRelease(&ref);
        }
        tqConfUnlock(conference);
    }
    tqContactRelease(&wasInvited);
    // Many joining at once: their subscriptions go out together.
    if (watch) tqConfWatchSoon(contact);
    return finish(d, r, &conference, &contact);
}

TQRESULT tqEvtConfLeft(TQ_DISPATCH *d)
{
    uint32_t flags = tqDispatchNumber(d, TQ_TAG_EVENT_FLAGS, 0);
    RKMM_HANDLE conference = 0, contact = 0;
    TQRESULT r = tqConfEventFind(d, &conference, nullptr);
    TQ_CONFERENCE *c = nullptr;
    bool closing = false, leftOpen = false;
    RKMM_HANDLE *gone = nullptr;
    uint32_t goneCount = 0;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        c->flags = flags;
        // A conference that is not a chat room ends when fewer than 3 members are left before the
        // removal: two participants and no invitee make 2 and close it, while one more invitee
        // makes 3 and keeps it open.
        closing = !(flags & TQ_CONF_CHAT) && tqConfListActive(c->participants) + tqConfListActive(c->invitees) < 3;
        for (RKF_FIELD *e = c->participants; e && e->tag; e++) {
            // Matched by DN, since the event names its source by DN and not by a handle.
            if (e->type != RKF_TYPE_OBJECT || !e->value || !tqConfContactIsDn(e->value, d->record->sourceDn))
                continue;
            // When closing, the entry stays for closeLocked to collect, so the event needs a
            // reference of its own. Otherwise the entry is removed and its reference moves to
            // contact, which finish releases.
            if (closing) {
                contact = TQCopyContact(e->value);
            } else {
                contact = e->value;
                tqConfListRemove(&c->participants, e);
                leftOpen = true;
            }
            break;
        }
        // Removing the last participant frees the list and leaves it null, which closes even a
        // chat room.
        if (closing || !c->participants) closeLocked(c, &gone, &goneCount);
        tqConfUnlock(conference);
    }
    // Runs unlocked: a member who left an open conference is no longer watched, while for a
    // closing one the contact's status is dropped.
    if (leftOpen) tqConfUnwatch(contact);
    else if (contact) tqContactStatusDrop(contact);
    if (!r && (closing || goneCount)) tqConfEventForget(d->user, conference, &gone, goneCount);
    return finish(d, r, &conference, &contact);
}

TQRESULT tqEvtConfInviteNotify(TQ_DISPATCH *d)
{
    RKMM_HANDLE conference = 0, contact = 0;
    TQ_GUID guid;
    TQRESULT r = tqConfEventFind(d, &conference, &guid);
    // An invitation may be the first news of a conference, so an unknown one is created with the
    // user in it. The flags are left alone here (setFlags is false).
    if (r == TQ_ERR_NOT_LIVE) r = tqConfEventCreate(d, &guid, false, &conference);
    if (!r) r = tqDispatchContact(d, d->record->sourceDn, &contact);
    TQ_CONFERENCE *c = nullptr;
    bool watch = false;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        int p = 0, i = 0;
        r = tqConfHasContact(c, contact, 0, &p);
        if (!r) r = tqConfHasContact(c, contact, 1, &i);
        // Somebody already in either list is not entered again, so a repeated notice leaves one
        // entry and one watch.
        if (!r && !p && !i) {
            RKMM_HANDLE ref = TQCopyContact(contact);
            r = ref ? tqConfListAppend(&c->invitees, ref, 0) : TQ_ERR_NO_REFERENCE;
            if (r) tqContactRelease(&ref);
            watch = !r;
        }
        tqConfUnlock(conference);
    }
    // Set only after a successful append, so a failed one starts no watch; it waits for the unlock
    // because no request may go out under the lock.
    if (watch) tqConfWatch(contact);
    return finish(d, r, &conference, &contact);
}

TQRESULT tqEvtConfReject(TQ_DISPATCH *d)
{
    RKMM_HANDLE conference = 0, contact = 0;
    TQRESULT r = tqConfEventFind(d, &conference, nullptr);
    if (!r) r = tqDispatchContact(d, d->record->sourceDn, &contact);
    TQ_CONFERENCE *c = nullptr;
    RKMM_HANDLE declined = 0;
    RKMM_HANDLE *gone = nullptr;
    uint32_t goneCount = 0;
    bool closing = false;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        // Counted before the search, then lowered by one if the sender was an invitee. User and
        // one invitee make 2; the refusal leaves 1, below 2, and the conference closes unless it
        // is a chat room.
        uint32_t count = tqConfListActive(c->participants) + tqConfListActive(c->invitees);
        for (RKF_FIELD *e = c->invitees; e && e->tag; e++) {
            if (e->type != RKF_TYPE_OBJECT || !e->value || !tqConfContactIsDn(e->value, d->record->sourceDn))
                continue;
            declined = e->value;
            tqConfListRemove(&c->invitees, e);
            count--;
            break;
        }
        closing = count < 2 && !(c->flags & TQ_CONF_CHAT);
        if (closing) closeLocked(c, &gone, &goneCount);
        tqConfUnlock(conference);
    }
    // The declined contact has already left the list, so closeLocked did not collect it, and its
    // watch and reference are ended separately here.
    if (declined) tqConfUnwatch(declined);
    tqContactRelease(&declined);
    if (closing) tqConfEventForget(d->user, conference, &gone, goneCount);
    return finish(d, r, &conference, &contact);
}

TQRESULT tqEvtConfAttributes(TQ_DISPATCH *d)
{
    uint32_t flags = tqDispatchNumber(d, TQ_TAG_EVENT_FLAGS, 0);
    RKF_FIELD *changes = tqFieldFind(TQ_TAG_EVENT_LIST, d->fields);
    RKF_FIELD *kept = nullptr;
    TQRESULT r = 0;
    if (changes && (changes->type == RKF_TYPE_LIST || changes->type == RKF_TYPE_MULTI))
        for (RKF_FIELD *e = reinterpret_cast<RKF_FIELD *>(changes->value); !r && e && e->tag; e++) {
            // Only attributes 1 to 5 are passed on; others are dropped without an error.
            if (e->tag < 1 || e->tag > 5) continue;
            // A value that is not text is kept as an attribute without text, with a length of 0;
            // "abc" gets 4, its terminator included.
            const char *text = (e->type == RKF_TYPE_TEXT || e->type == RKF_TYPE_DN) ? (const char *)e->value : nullptr;
            char *copy = nullptr;
            if (text) r = tqStrDup(&copy, text, 0);
            if (!r) r = tqFieldAdd(&kept, e->tag, copy ? (uint32_t)strlen(copy) + 1 : 0, e->method, 0,
                                   (uintptr_t)copy, RKF_TYPE_TEXT);
            // The list owns the copy once it was added; only after a failed add is it freed here.
            if (r) tqMemFree(&copy);
        }
    // Nothing to report: the event is suppressed and the conference is not even looked up, so its
    // flags stay as they were.
    if (!r && !kept) {
        d->suppress = 1;
        return 0;
    }
    RKMM_HANDLE conference = 0;
    if (!r) r = tqConfEventFind(d, &conference, nullptr);
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        c->flags = flags;
        // The chat room takes the attributes while the conference is locked, and before the events
        // that report them are raised.
        if (c->chat) r = tqChatApplyConfAttributes(conference, kept);
        tqConfUnlock(conference);
    }
    if (!r) r = setConference(d, conference);
    // One event per attribute; the undivided event is not delivered.
    if (!r) r = tqDispatchRaiseEach(d, kept, setAttribute, false);
    tqFieldListFree(&kept);
    TQReleaseConference(&conference);
    return r;
}

TQRESULT tqEvtConfTopic(TQ_DISPATCH *d)
{
    char *topic = tqDispatchTakeText(d, TQ_TAG_TOPIC);
    RKMM_HANDLE conference = 0;
    TQRESULT r = tqConfEventFind(d, &conference, nullptr);
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        // The text moves into the record without a copy: the old topic is freed, then the pointer
        // is cleared so that the release below frees it only when the conference was not found or
        // locked.
        tqMemFree(&c->topic);
        c->topic = topic;
        topic = nullptr;
        tqConfUnlock(conference);
    }
    if (!r) r = setConference(d, conference);
    tqMemFree(&topic);
    TQReleaseConference(&conference);
    return r;
}

TQRESULT tqEvtConfRights(TQ_DISPATCH *d)
{
    RKF_FIELD *list = tqFieldFind(TQ_TAG_EVENT_LIST, d->fields);
    RKF_FIELD *rights = nullptr;
    bool ownGiven = false;
    uint32_t ownRights = 0;
    TQRESULT r = 0;
    bool any = false;
    if (list && (list->type == RKF_TYPE_LIST || list->type == RKF_TYPE_MULTI))
        for (RKF_FIELD *e = reinterpret_cast<RKF_FIELD *>(list->value); !r && e && e->tag; e++) {
            if (e->tag != TQ_TAG_PARTICIPANT || e->type != RKF_TYPE_LIST || !e->value) continue;
            RKF_FIELD *items = reinterpret_cast<RKF_FIELD *>(e->value);
            const char *dn = tqFieldText(items, TQ_TAG_DN);
            uint32_t value = 0;
            RKF_FIELD *f = tqFieldFind(TQ_TAG_EVENT_RIGHTS, items);
            // The rights are a number held in the value itself; for text or list types the value
            // is a pointer, so these fields are passed over and the rights stay 0.
            if (f && f->type != RKF_TYPE_TEXT && f->type != RKF_TYPE_DN && f->type != RKF_TYPE_LIST) value = (uint32_t)f->value;
            if (!dn) continue;
            // Set before the contact is looked up, so a participant unknown here still keeps the
            // event from being suppressed, and the user's own rights are still applied.
            any = true;
            // If the user is listed more than once, the first entry decides.
            if (!ownGiven && tqUserOwnsDn(d->u, dn)) {
                ownGiven = true;
                ownRights = value;
            }
            RKMM_HANDLE contact = 0;
            if (tqContactFindByDN(d->user, dn, &contact)) continue;
            // The new rights travel in the entry's flags byte, as in a participants list, and the
            // entry takes over the contact's reference.
            r = tqFieldAdd(&rights, TQ_TAG_TABLE_HANDLE, 0, 0, (uint8_t)value, contact, RKF_TYPE_OBJECT);
            if (r) tqContactRelease(&contact);
        }
    // The early return leaks nothing: entries are added to rights only after any was set.
    if (!r && !any) {
        d->suppress = 1;
        return 0;
    }
    RKMM_HANDLE conference = 0;
    if (!r) r = tqConfEventFind(d, &conference, nullptr);
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        if (ownGiven && c->chat) r = tqChatSetOwnRightsFromEvent(conference, ownRights);
        for (RKF_FIELD *e = rights; e && e->tag; e++) {
            // Updates the stored rights in place. Entries for contacts outside the participants
            // are marked as vacated, so their references stay in the list for the release at the
            // end.
            RKF_FIELD *p = tqConfListFindHandle(c->participants, e->value);
            if (p) p->flags = e->flags;
            else e->method = RKF_METHOD_OMIT; // not a participant: dropped
        }
        tqConfUnlock(conference);
    }
    if (!r) r = setConference(d, conference);
    // One event per participant whose rights changed.
    if (!r) r = tqDispatchRaiseEach(d, rights, setRightsContact, true);
    RKMM_HANDLE *held = nullptr;
    uint32_t heldCount = 0;
    // Runs on success and failure alike, and collects the contact references of rights before its
    // entries are freed.
    tqConfListTake(&rights, &held, &heldCount);
    tqConfContactsRelease(&held, heldCount);
    TQReleaseConference(&conference);
    return r;
}

TQRESULT tqEvtConfRemoved(TQ_DISPATCH *d)
{
    d->record->reason = (uint16_t)tqDispatchNumber(d, TQ_TAG_EVENT_REASON, 0);
    char *text = tqDispatchTakeText(d, TQ_TAG_EVENT_TEXT);
    RKMM_HANDLE conference = 0, contact = 0, message = 0;
    TQRESULT r = tqConfEventFind(d, &conference, nullptr);
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        // Closed by hand and not through closeLocked: the members stay in the lists, so only the
        // identity and the name are given up.
        c->closed = 1;
        c->name[0] = 0;
        tqConfUnlock(conference);
        // After the unlock, since the table lock must not be taken while a conference is locked.
        tqConfTableRemove(d->user, conference);
    }
    char *sender = nullptr;
    // A message is made only when the event carries text. It needs its own copy of the sender's
    // DN, as sourceDn remains with the event record.
    if (!r && text) r = tqStrDup(&sender, d->record->sourceDn, 0);
    if (!r && text) {
        r = tqMsgCreate(conference, sender, text, d->record->time, -1, &message);
        // The message has taken over both texts; clearing the pointers keeps the frees below from
        // touching them. After a failure they are still ours and are freed there.
        if (!r) sender = text = nullptr;
    }
    if (!r) r = tqDispatchContact(d, d->record->sourceDn, &contact);
    if (!r) r = setConference(d, conference);
    if (!r) r = setContact(d, contact);
    if (!r && message) r = tqEventSetObject(d->record, TQ_EVOBJ_MESSAGE, message);
    tqMemFree(&text);
    tqMemFree(&sender);
    TQReleaseMessage(&message);
    tqContactRelease(&contact);
    TQReleaseConference(&conference);
    return r;
}
