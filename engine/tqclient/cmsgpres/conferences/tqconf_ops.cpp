// What a conference does with the server: creating it, inviting, joining,
// rejecting, leaving, typing, the topic and removing a participant. Every
// request is built under the conference lock and sent without it.
#include <stdio.h>
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/chat/tqchat.h"
#include "tqclient/cmsgpres/chat/tqchat_conf.h"
#include "tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/contacts/userstat.h"

namespace {

// Method value put on the topic field by TQSetConferenceTopic; the other text fields built here
// leave tqConfAddText's method at its default.
const uint8_t kMethodTopic = 6;
// Bit set in the flags of the caller's list entries for contacts that really went in.
// tqConfInviteContacts and tqConfAddContactsLocally set it, and tqConfAddContactList reads it back
// to decide which contacts to report. It is OR-ed in, so other bits of an entry stay.
const uint8_t kMarkAdded = 32;

// Sends a request (freed here) and gives the transport's error or the
// server's result; the reply goes to *reply when asked for. Requests
// whose reply makes or fills the conference need it; the others leave it
// as it is whatever the server answers.
TQRESULT request(RKMM_HANDLE user, const char *command, RKF_FIELD **req, TQ_REPLY_USE use,
                 RKF_FIELD **reply = nullptr)
{
    // The request is freed whether or not the transport succeeded. Callers free their pointer once
    // more at the end for the paths that never reach this call, so the pointer must come back
    // cleared.
    TQRESULT r = tqTcpRequest(user, command, *req, reply, use);
    tqFieldListFree(req);
    return r;
}

TQRESULT addDnOf(RKF_FIELD **req, RKMM_HANDLE contact)
{
    // On failure the request keeps the fields added earlier; the caller still has to free it.
    char *dn = nullptr;
    TQRESULT r = tqConfContactDn(contact, &dn);
    if (!r) r = tqConfAddText(req, TQ_TAG_DN, dn);
    tqMemFree(&dn);
    return r;
}

// The one-field request naming a conference: 128 {146}.
TQRESULT guidRequest(TQ_CONFERENCE *c, RKF_FIELD **req) { return tqConfAddRef128(req, &c->guid); }

// Locks a conference that must be live for a request to name it; 0xD12B
// when it is not, 0xD10A for the kinds in `refused`.
TQRESULT lockLive(RKMM_HANDLE conference, uint32_t refused, TQ_CONFERENCE **c)
{
    // On success the conference is returned locked and the caller must unlock it. On failure the
    // lock is already given back and *c must not be used.
    TQRESULT r = tqConfLock(conference, c);
    if (r) return r;
    // The kind is tested before liveness, so a refused kind that is also not live gives 0xD10A,
    // not 0xD12B.
    if ((*c)->flags & refused) r = TQ_ERR_NOT_SUPPORTED;
    else if (!tqConfIsLive(*c)) r = TQ_ERR_NOT_LIVE;
    if (r) tqConfUnlock(conference);
    return r;
}

// Builds a request for a live conference and sends it through its owner
// with no conference lock held.
TQRESULT simpleRequest(RKMM_HANDLE conference, uint32_t refused, const char *command, RKF_FIELD *extraBefore,
                       RKF_FIELD *extraAfter)
{
    RKMM_HANDLE user = 0;
    // The owner is pinned before the conference lock is taken and stays pinned until the request
    // is done, since the request goes out through that user after the conference is unlocked.
    TQRESULT r = tqConfPinOwner(conference, &user);
    if (r) return r;
    TQ_CONFERENCE *c = nullptr;
    RKF_FIELD *req = nullptr;
    if ((r = lockLive(conference, refused, &c)) == 0) {
        // The extra fields are passed along for the places before and after the GUID. They stay
        // the caller's, which frees its own lists afterwards.
        r = tqConfAddRef128(&req, &c->guid, extraBefore, extraAfter);
        tqConfUnlock(conference);
    }
    if (!r) r = request(user, command, &req, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&req);
    RKMM_UNLOCK(user);
    return r;
}

// A member taken out of a conference's participants while it is being created on the server. The
// list's reference moves in here with the contact, and the rights are kept so that a failed
// invitation can restore the entry as it was.
struct Moved {
    RKMM_HANDLE contact;
    uint8_t rights;
};

// Invites contacts through the server. A local conference first gives up
// its members other than the user, which are invited with them once the
// server made the conference; when the creation or the invitation fails
// they are put back. `onlyNew` leaves out contacts already invited.
TQRESULT invite(RKMM_HANDLE conference, RKMM_HANDLE *contacts, uint32_t n, const void *text, bool onlyNew,
                RKF_FIELD *marks)
{
    char *message = nullptr;
    TQRESULT r = text ? tqApiTextDup(text, &message) : 0;
    if (r) return r;
    // Empty text counts as no message, so no text field is sent for it.
    if (message && !*message) tqMemFree(&message);
    RKMM_HANDLE user = 0;
    if ((r = tqConfPinOwner(conference, &user)) != 0) {
        tqMemFree(&message);
        return r;
    }
    char *own = nullptr;
    r = tqConfOwnDn(user, &own);
    RKF_FIELD *req = nullptr, *waiting = nullptr;
    Moved *moved = nullptr;
    uint32_t movedCount = 0;
    TQ_CONFERENCE *c = nullptr;
    if (!r) r = tqConfLock(conference, &c);
    bool locked = !r;
    if (!r && !tqConfIsLive(c)) {
        // Room for every participant is reserved before the first one is taken out, so recording a
        // removed member can't fail halfway.
        uint32_t total = tqFieldCount(c->participants);
        if (total) moved = static_cast<Moved *>(tqMemAlloc(total * sizeof(Moved)));
        if (total && !moved) r = TQ_ERR_NOMEM;
        // The list is tested again on each turn because removing its last entry frees it, and the
        // index stays put after a removal. With A, the user, B: A goes at index 0, the user moves
        // down to 0 and is passed over, then B goes at index 1, leaving only the user.
        for (uint32_t i = 0; !r && c->participants && c->participants[i].tag;) {
            RKF_FIELD *e = &c->participants[i];
            if (e->type != RKF_TYPE_OBJECT || !e->value || tqConfContactIsDn(e->value, own)) {
                i++;
                continue;
            }
            // The DN is added before the member is taken out, so a failure here leaves this member
            // in the list and only the earlier ones need putting back.
            if ((r = addDnOf(&req, e->value)) != 0) break;
            moved[movedCount].contact = e->value;
            moved[movedCount++].rights = e->flags;
            // Later entries move up into this slot; an emptied list is freed.
            tqConfListRemove(&c->participants, e);
        }
        // The lock must be open here: tqConfCreateOnServer locks the conference itself and waits
        // for the server. With the other members taken out, its request does not name them; they
        // are invited afterwards instead.
        tqConfUnlock(conference);
        locked = false;
        if (!r) r = tqConfCreateOnServer(user, conference);
        if (!r && (r = tqConfLock(conference, &c)) == 0) {
            locked = true;
            // Creation also returns 0 when the reply brought no usable GUID, and the conference
            // was unlocked in between, so liveness has to be checked again before the GUID is
            // used.
            if (!tqConfIsLive(c)) r = TQ_ERR_NOT_LIVE;
        }
    }
    if (!r) r = guidRequest(c, &req);
    if (!r && message) r = tqConfAddText(&req, TQ_TAG_TEXT, message);
    for (uint32_t i = 0; !r && i < n; i++) {
        int already = 0;
        // Only the invitees are checked. A contact who is already a participant is still named in
        // the request, but is not made an invitee when the result is applied.
        if (onlyNew && (r = tqConfHasContact(c, contacts[i], 1, &already)) != 0) break;
        if (already) continue;
        // The new reference goes into `waiting`, which keeps the contact alive while the request
        // is out and later supplies the invitees' reference.
        RKMM_HANDLE ref = TQCopyContact(contacts[i]);
        if (!ref) r = TQ_ERR_NO_REFERENCE;
        if (!r) r = addDnOf(&req, ref);
        if (!r) r = tqConfListAppend(&waiting, ref, 0);
        if (r) tqContactRelease(&ref);
    }
    if (locked) tqConfUnlock(conference);
    if (!r) r = request(user, "sendinvite", &req, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);

    RKMM_HANDLE *fresh = nullptr;
    uint32_t freshCount = 0;
    // The lock is taken again after a failure too, because members moved out above have to go back
    // into the conference.
    if (tqConfLock(conference, &c) == 0) {
        if (!r) {
            // The invited and the moved members become invitees.
            uint32_t invitedCount = tqFieldCount(waiting);
            // Moved members are appended behind the newly invited ones, so an index below
            // invitedCount tells the two apart. With two invited and one moved, entries 0 and 1
            // are subscribed later and entry 2 is not.
            for (uint32_t i = 0; i < movedCount; i++) tqConfListAppend(&waiting, moved[i].contact, 0);
            // Clearing the count keeps the release loop below from dropping references that
            // `waiting` now holds.
            movedCount = 0;
            fresh = static_cast<RKMM_HANDLE *>(tqMemAlloc((tqFieldCount(waiting) + 1) * sizeof(RKMM_HANDLE)));
            for (RKF_FIELD *e = waiting; e && e->tag; e++) {
                int p = 0, i = 0;
                tqConfHasContact(c, e->value, 0, &p);
                tqConfHasContact(c, e->value, 1, &i);
                // Someone may have joined or been invited while the lock was open. Such an entry
                // is not added twice; it keeps its reference in `waiting` and is released with it.
                if (p || i || tqConfListAppend(&c->invitees, e->value, 0)) continue;
                for (RKF_FIELD *m = marks; m && m->tag; m++)
                    if (m->value == e->value) m->flags |= kMarkAdded;
                // Moved members were subscribed as participants already.
                if (fresh && (uint32_t)(e - waiting) < invitedCount) fresh[freshCount++] = e->value;
                // The reference now belongs to the invitees; zeroing the entry keeps the cleanup
                // of `waiting` from releasing it.
                e->value = 0;
            }
        } else {
            // The creation or invitation failed, so the moved members return with their old
            // rights. One who came back as a participant in the meantime is left alone, and the
            // spare reference is released below.
            for (uint32_t i = 0; i < movedCount; i++) {
                int p = 0;
                tqConfHasContact(c, moved[i].contact, 0, &p);
                if (!p && tqConfListAppend(&c->participants, moved[i].contact, moved[i].rights) == 0)
                    moved[i].contact = 0;
            }
        }
        tqConfUnlock(conference);
    }
    for (uint32_t i = 0; i < movedCount; i++) tqContactRelease(&moved[i].contact);
    tqMemFree(&moved);
    // Subscribing waits until the conference is unlocked.
    for (uint32_t i = 0; i < freshCount; i++) tqConfSubscribe(fresh[i]);
    tqMemFree(&fresh);
    RKMM_HANDLE *left = nullptr;
    uint32_t leftCount = 0;
    // What remains in `waiting` was not taken over by the conference: everything after a failure,
    // or the contacts that were already members.
    tqConfListTake(&waiting, &left, &leftCount);
    tqConfContactsRelease(&left, leftCount);
    tqMemFree(&own);
    tqMemFree(&message);
    RKMM_UNLOCK(user);
    return r;
}

} // namespace

TQRESULT tqConfCreateOnServer(RKMM_HANDLE user, RKMM_HANDLE conference)
{
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    // Creating a live conference succeeds without a request, so callers may call this without
    // checking first.
    if (tqConfIsLive(c)) {
        tqConfUnlock(conference);
        return 0;
    }
    RKF_FIELD *req = nullptr, *reply = nullptr;
    // The GUID comes from the server's reply, so the request carries a zero one in its place.
    TQ_GUID zero = {};
    char flags[16];
    snprintf(flags, sizeof flags, "%u", (unsigned)c->flags);
    r = tqConfAddRef128(&req, &zero);
    if (!r) r = tqConfAddText(&req, TQ_TAG_CONF_FLAGS, flags);
    // Participants are named unless the conference is one-shot. A contact whose DN can't be had is
    // left out of the request; only running out of memory stops the creation.
    if (!(c->flags & TQ_CONF_ONE_SHOT))
        for (RKF_FIELD *e = c->participants; !r && e && e->tag; e++)
            if (e->type == RKF_TYPE_OBJECT && e->value && addDnOf(&req, e->value) == TQ_ERR_NOMEM) r = TQ_ERR_NOMEM;
    tqConfUnlock(conference);
    if (!r) r = request(user, "createconf", &req, TQ_REPLY_NEEDED, &reply);
    tqFieldListFree(&req);
    // A successful reply without a conference record changes nothing and the result stays 0, so
    // success alone does not prove that the conference is live.
    RKF_FIELD *conf = r ? nullptr : tqConfNested(reply, TQ_TAG_CONF);
    bool enter = false;
    TQ_GUID guid = {};
    if (conf && (r = tqConfLock(conference, &c)) == 0) {
        RKF_FIELD *items = reinterpret_cast<RKF_FIELD *>(conf->value);
        const char *f = tqFieldText(items, TQ_TAG_CONF_FLAGS);
        if (f) c->flags = tqConfDecimal(f);
        const char *g = tqFieldText(items, TQ_TAG_OBJECT_ID);
        // A GUID that can't be parsed or is zero is ignored, and the conference is then not
        // entered in the table. A good one also clears `closed`, which lets a conference closed
        // earlier be used again.
        if (g && tqGuidFromText(g, &guid) == 0 && tqConfGuidIsSet(&guid)) {
            c->guid = guid;
            c->closed = 0;
            enter = true;
        }
        tqConfUnlock(conference);
    }
    tqFieldListFree(&reply);
    // The table is updated after the conference lock is released, from the local copy of the GUID.
    if (enter) r = tqConfTableAdd(user, &guid, conference);
    return r;
}

TQRESULT tqConfAddContactOnServer(RKMM_HANDLE conference, RKMM_HANDLE contact, const void *text)
{
    // The contact is named even if already invited, so this can repeat an invitation.
    return invite(conference, &contact, 1, text, false, nullptr);
}

TQRESULT tqConfInviteContacts(RKMM_HANDLE conference, RKF_FIELD *contacts, const void *text)
{
    uint32_t n = 0;
    // The extra slot keeps the size above zero for an empty list. The handles are borrowed: invite
    // takes its own references.
    RKMM_HANDLE *list = static_cast<RKMM_HANDLE *>(tqMemAlloc((tqFieldCount(contacts) + 1) * sizeof(RKMM_HANDLE)));
    if (!list) return TQ_ERR_NOMEM;
    for (RKF_FIELD *e = contacts; e && e->tag; e++)
        if (e->value) list[n++] = e->value;
    // The caller's list is passed a second time as the marks, so the contacts that became invitees
    // are flagged in it.
    TQRESULT r = invite(conference, list, n, text, true, contacts);
    tqMemFree(&list);
    return r;
}

TQRESULT tqConfAddContactsLocally(RKMM_HANDLE conference, RKF_FIELD *contacts)
{
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    RKF_FIELD *added = nullptr;
    for (RKF_FIELD *e = contacts; !r && e && e->tag; e++) {
        int found = 0;
        // The list being checked grows in this loop, so a contact given twice is added once.
        // Contacts already present are skipped without a mark and are therefore not reported as
        // added.
        if (!e->value || (r = tqConfHasContact(c, e->value, 0, &found)) != 0 || found) continue;
        RKMM_HANDLE ref = TQCopyContact(e->value);
        r = ref ? tqConfListAppend(&c->participants, ref, TQ_CONF_RIGHTS_DEFAULT) : TQ_ERR_NO_REFERENCE;
        if (r) {
            tqContactRelease(&ref);
            break;
        }
        e->flags |= kMarkAdded;
        // `added` only notes the handles for the subscriptions made after unlocking; no reference
        // is taken for it. The loop below also runs after a failure, so contacts added before the
        // failing one are still subscribed.
        tqConfListAppend(&added, e->value, 0);
    }
    tqConfUnlock(conference);
    for (RKF_FIELD *e = added; e && e->tag; e++) tqConfSubscribe(e->value);
    tqFieldListFree(&added);
    return r;
}

TQRESULT tqConfRefuseSystem(RKMM_HANDLE conference)
{
    // The lock is held just long enough to read the flag. A failure to lock is returned as it is,
    // ahead of the answer about the kind.
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    bool system = c->flags & TQ_CONF_SYSTEM;
    tqConfUnlock(conference);
    return system ? TQ_ERR_NOT_SUPPORTED : 0;
}

TQRESULT tqConfMarkLoggedIfArchiving(RKMM_HANDLE conference, const RKMM_HANDLE *contacts, uint32_t n)
{
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    bool logged = c->flags & TQ_CONF_LOGGED;
    tqConfUnlock(conference);
    int archiving = 0;
    // The contacts are asked with the conference unlocked. The loop stops at the first one that
    // archives, and asks none when the conference is logged already. The flag is only set here,
    // never cleared.
    for (uint32_t i = 0; !r && !logged && !archiving && i < n; i++)
        if (contacts[i]) r = (TQRESULT)TQIsContactArchiving(contacts[i], &archiving);
    if (!r && archiving && (r = tqConfLock(conference, &c)) == 0) {
        c->flags |= TQ_CONF_LOGGED;
        tqConfUnlock(conference);
    }
    return r;
}

// Adds the usable ones of a list of contacts: not the user, presence
// known and valid, online unless a broadcast, within the limit. The
// contacts added get new references in `added` (count + 1 slots, caller's).
TQRESULT tqConfAddContactList(RKMM_HANDLE conference, const RKMM_HANDLE *contacts, uint32_t n, const void *text,
                              RKMM_HANDLE **added, uint32_t *addedCount)
{
    // The outputs are cleared first, so they are defined on each early return.
    if (addedCount) *addedCount = 0;
    if (added) *added = nullptr;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    uint32_t flags = c->flags;
    bool large = flags & (TQ_CONF_BROADCAST | TQ_CONF_NOTIFY);
    // Seats and flags are read once under the lock, and the choices below work from this snapshot.
    uint32_t count = tqConfSeatsTaken(c);
    uint32_t limit = tqConfLimit(flags);
    tqConfUnlock(conference);
    if (flags & TQ_CONF_SYSTEM) return TQ_ERR_NOT_SUPPORTED;
    RKMM_HANDLE user = 0;
    if ((r = tqConfPinOwner(conference, &user)) != 0) return r;
    char *own = nullptr;
    r = tqConfOwnDn(user, &own);
    RKF_FIELD *taken = nullptr;
    for (uint32_t i = 0; !r && i < n; i++) {
        if (!contacts[i] || tqConfContactIsDn(contacts[i], own)) continue;
        uint16_t status = 0;
        // A contact is passed over without an error when its status can't be read or is 0 or 6.
        // Status 1 is accepted only for broadcast and notify conferences.
        if (TQGetContactStatus(contacts[i], &status, nullptr, 0) || status == 6 || status == 0) continue;
        if (status == 1 && !large) continue;
        // Contacts over the limit are dropped silently. With 3 seats taken and a limit of 5, the
        // first gives 3+0+1=4 and the second 3+1+1=5, so both fit; a third gives 6 and is skipped.
        if (count + tqFieldCount(taken) + 1 > limit) continue;
        RKMM_HANDLE ref = TQCopyContact(contacts[i]);
        if (ref && tqConfListAppend(&taken, ref, 0)) tqContactRelease(&ref);
    }
    // Both ways mark the entries of `taken` that went in. The choice uses the seat count from
    // before this call.
    if (!r && taken)
        r = tqConfAddsLocally(flags, count) ? tqConfAddContactsLocally(conference, taken)
                                            : tqConfInviteContacts(conference, taken, text);
    uint32_t marked = 0;
    RKMM_HANDLE *markedList = nullptr;
    if (!r && taken) {
        markedList = static_cast<RKMM_HANDLE *>(tqMemAlloc((tqFieldCount(taken) + 1) * sizeof(RKMM_HANDLE)));
        if (!markedList) r = TQ_ERR_NOMEM;
    }
    for (RKF_FIELD *e = taken; !r && e && e->tag; e++)
        if (e->flags & kMarkAdded) markedList[marked++] = e->value;
    // The added contacts still hold their references in `taken` here.
    if (!r && marked) tqConfMarkLoggedIfArchiving(conference, markedList, marked);
    tqMemFree(&markedList);
    if (!r && added) {
        *added = static_cast<RKMM_HANDLE *>(tqMemAlloc((marked + 1) * sizeof(RKMM_HANDLE)));
        if (!*added) r = TQ_ERR_NOMEM;
        uint32_t i = 0;
        // The references move from `taken` to the caller's array, and zeroing the entries keeps
        // the cleanup below from releasing them. The array ends with a zero handle, which is what
        // the extra slot is for.
        for (RKF_FIELD *e = taken; !r && e && e->tag; e++)
            if (e->flags & kMarkAdded) {
                (*added)[i++] = e->value;
                e->value = 0;
            }
        if (*added) (*added)[i] = 0;
    }
    if (!r && addedCount) *addedCount = marked;
    RKMM_HANDLE *left = nullptr;
    uint32_t leftCount = 0;
    // Releases what was not handed over: contacts that were not added, or all of them when the
    // caller asked for no list.
    tqConfListTake(&taken, &left, &leftCount);
    tqConfContactsRelease(&left, leftCount);
    tqMemFree(&own);
    RKMM_UNLOCK(user);
    return r;
}

TQRESULT tqConfApplyMembers(RKMM_HANDLE user, TQ_CONFERENCE *c, RKF_FIELD *records, bool invitees, const char *ownDn,
                            RKF_FIELD **watch)
{
    // The caller must hold the conference lock, since the member lists are changed directly. An
    // error stops the loop but keeps the members already added.
    TQRESULT r = 0;
    for (RKF_FIELD *rec = records; !r && rec && rec->tag; rec++) {
        if (rec->type != RKF_TYPE_LIST || !rec->value) continue;
        RKF_FIELD *items = reinterpret_cast<RKF_FIELD *>(rec->value);
        const char *dn = tqFieldText(items, TQ_TAG_DN);
        // Records without a DN are skipped, and so is the user's own, so the user is neither added
        // nor watched through here.
        if (!dn || !*dn || (ownDn && UTF8CompareNoCase(dn, ownDn, 0) == 0)) continue;
        uint8_t rights = invitees ? 0 : (uint8_t)tqConfDecimal(tqFieldText(items, TQ_TAG_RIGHTS));
        RKMM_HANDLE contact = 0;
        if ((r = tqContactGetForDN(user, dn, &contact)) != 0) break;
        int found = 0;
        // A contact already in the list keeps its entry and its rights; the record's rights are
        // used only for a new participant.
        r = tqConfHasContact(c, contact, invitees ? 1 : 0, &found);
        if (!r && !found) {
            r = tqConfListAppend(invitees ? &c->invitees : &c->participants, contact, rights);
            // The watch list needs a reference of its own beside the member list's. If the append
            // fails, the one just taken is given back and the member stays, only unwatched.
            if (!r && watch && tqContactAddRef(contact) && tqConfListAppend(watch, contact, 0)) {
                RKMM_HANDLE extra = contact;
                tqContactRelease(&extra);
            }
            // The member list owns the reference now, so the release below must find nothing.
            if (!r) contact = 0;
        }
        tqContactRelease(&contact);
    }
    return r;
}

void tqConfWatchList(RKMM_HANDLE user, RKF_FIELD **watch)
{
    // Each member is held; their presence is asked for in one "notify" and
    // the details they lack in one "getdetails".
    if (*watch) {
        // Callers run this after unlocking the conference, as it makes requests to the server.
        for (RKF_FIELD *e = *watch; e->tag; e++)
            if (e->type == RKF_TYPE_OBJECT && e->value) tqContactStatusHold(e->value);
        tqStatusSubscribeContacts(user, *watch);
        tqStatusFetchForList(user, *watch);
    }
    // The watch list is used up: its references are dropped here, while the status holds taken
    // above remain.
    RKMM_HANDLE *list = nullptr;
    uint32_t n = 0;
    tqConfListTake(watch, &list, &n);
    tqConfContactsRelease(&list, n);
}

extern "C" int TQAPI TQJoinConference(RKMM_HANDLE conference, uint32_t)
{
    if (!conference) return TQ_ERR_ARG;
    uint32_t flags = 0;
    RKMM_HANDLE user = 0;
    TQRESULT r = tqConfPinOwnerUnless(conference, TQ_CONF_ONE_SHOT, &flags, &user);
    if (r) return r;
    TQ_CONFERENCE *c = nullptr;
    // A chat conference needs the user's chat right, which is checked before anything is sent.
    if (flags & TQ_CONF_CHAT) {
        uint32_t chat = 0;
        r = (TQRESULT)TQCanUserChat(user, &chat);
        if (!r && !chat) r = TQ_ERR_NO_RIGHT;
    }
    RKF_FIELD *req = nullptr, *reply = nullptr;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        // Unlike the requests that go through lockLive, joining does not require the conference to
        // be live.
        r = guidRequest(c, &req);
        tqConfUnlock(conference);
    }
    if (!r) r = request(user, "joinconf", &req, TQ_REPLY_NEEDED, &reply);
    char *own = nullptr;
    RKF_FIELD *conf = r ? nullptr : tqConfNested(reply, TQ_TAG_CONF);
    if (conf) r = tqConfOwnDn(user, &own);
    RKF_FIELD *watch = nullptr;
    RKMM_HANDLE *gone = nullptr;
    uint32_t goneCount = 0;
    if (conf && !r && (r = tqConfLock(conference, &c)) == 0) {
        RKF_FIELD *items = reinterpret_cast<RKF_FIELD *>(conf->value);
        const char *f = tqFieldText(items, TQ_TAG_CONF_FLAGS);
        if (f) c->flags = tqConfDecimal(f);
        // The old topic goes even when the reply has none, so the local topic follows the
        // server's.
        tqMemFree(&c->topic);
        const char *topic = tqFieldText(items, TQ_TAG_TOPIC);
        if (topic) tqStrDup(&c->topic, topic, 0);
        RKF_FIELD *p = tqConfNestedList(items, TQ_TAG_PARTICIPANTS);
        // Participants are merged into those already known, while the invitees are replaced: the
        // old list is taken out before the reply's is applied. That way someone who is no longer
        // invited does not linger.
        if (p) r = tqConfApplyMembers(user, c, p, false, own, &watch);
        tqConfListTake(&c->invitees, &gone, &goneCount);
        RKF_FIELD *i = tqConfNestedList(items, TQ_TAG_INVITEES);
        if (!r && i) r = tqConfApplyMembers(user, c, i, true, own, &watch);
        tqConfUnlock(conference);
    }
    // The reply's room record becomes the conference's room.
    if (!r) r = tqConfSetChatFromRecord(user, conference, tqConfNested(reply, TQ_TAG_CHAT_ROOM));
    // The old invitees are released only now, outside the conference lock.
    tqConfContactsRelease(&gone, goneCount);
    // This also runs after a failure, so members added before the error are still watched.
    tqConfWatchList(user, &watch);
    tqFieldListFree(&req);
    tqFieldListFree(&reply);
    tqMemFree(&own);
    RKMM_UNLOCK(user);
    return r;
}

extern "C" int TQAPI TQRejectConference(RKMM_HANDLE *conference)
{
    if (!conference || !*conference) return TQ_ERR_ARG;
    RKMM_HANDLE h = *conference;
    // The server is told first. If that fails, the conference and the caller's handle stay as they
    // were and the call can be repeated.
    TQRESULT r = simpleRequest(h, TQ_CONF_ONE_SHOT, "rejectconf", nullptr, nullptr);
    if (r) return r;
    RKMM_HANDLE user = 0;
    TQ_CONFERENCE *c = nullptr;
    if (tqConfLock(h, &c) == 0) {
        c->closed = 1;
        // simpleRequest has already let go of its pinned user, so the owner is read again under
        // the lock for the table removal.
        user = c->owner.load();
        tqConfUnlock(h);
    }
    if (user) tqConfTableRemove(user, h);
    TQReleaseConference(conference);
    return 0;
}

extern "C" int TQAPI TQLeaveConference(RKMM_HANDLE *conference, uint32_t, int localOnly)
{
    if (!conference || !*conference) return TQ_ERR_ARG;
    RKMM_HANDLE h = *conference, user = 0;
    TQRESULT r = tqConfPinOwner(h, &user);
    if (r) return r;
    char *own = nullptr;
    r = tqConfOwnDn(user, &own);
    TQ_CONFERENCE *c = nullptr;
    if (!r) r = tqConfLock(h, &c);
    if (r) {
        tqMemFree(&own);
        RKMM_UNLOCK(user);
        return r;
    }
    bool live = tqConfIsLive(c);
    bool oneShot = c->flags & TQ_CONF_ONE_SHOT;
    RKF_FIELD *req = nullptr;
    const char *command = nullptr;
    if (live) {
        // The conference is closed under the lock before the request goes out, not after the
        // answer. With localOnly, or for a one-shot conference, nothing is sent but the cleanup
        // below still happens.
        c->closed = 1;
        if (!localOnly && !oneShot) {
            r = guidRequest(c, &req);
            command = "leaveconf";
        }
    } else if (!oneShot && !localOnly && tqConfListActive(c->participants) == 2 && !tqConfListActive(c->invitees)) {
        // A two-party conversation that is not live on the server: the
        // other party is named instead of the conference.
        for (RKF_FIELD *e = c->participants; e && e->tag; e++) {
            // Omitted entries were not counted among the two active participants, so they can't be
            // the other party.
            if (e->type != RKF_TYPE_OBJECT || !e->value || e->method == RKF_METHOD_OMIT) continue;
            if (tqConfContactIsDn(e->value, own)) continue;
            // The other party's DN is wrapped in a conference list inside the request. Once
            // tqFieldAdd succeeds the request owns that list, so `dn` is cleared before the free.
            RKF_FIELD *dn = nullptr;
            if (addDnOf(&dn, e->value) == 0 && tqFieldAdd(&req, TQ_TAG_CONF, 1, 0, 0, (uintptr_t)dn, RKF_TYPE_LIST) == 0)
                dn = nullptr;
            tqFieldListFree(&dn);
            command = req ? "leaveconf" : nullptr;
            break;
        }
    }
    tqConfUnlock(h);
    if (!r && command) {
        TQRESULT sent = request(user, command, &req, TQ_REPLY_OPTIONAL);
        // A "not live" answer means there is nothing left to leave and counts as success. For a
        // conversation that was not live, the result of the request is ignored altogether.
        if (live && sent && sent != TQ_ERR_NOT_LIVE) r = sent;
    }
    tqFieldListFree(&req);
    if (r) {
        // The conference stays closed, in the table and the caller's.
        tqMemFree(&own);
        RKMM_UNLOCK(user);
        return r;
    }
    RKMM_HANDLE *members = nullptr, *invited = nullptr, *ignored = nullptr;
    uint32_t memberCount = 0, invitedCount = 0, ignoredCount = 0;
    RKMM_HANDLE chat = 0;
    // The lists and the chat are detached under the lock and released after it. Once detached,
    // they no longer depend on the conference, whose handle is released before they are used.
    if (tqConfLock(h, &c) == 0) {
        tqConfListTake(&c->ignored, &ignored, &ignoredCount);
        tqConfListTake(&c->participants, &members, &memberCount);
        tqConfListTake(&c->invitees, &invited, &invitedCount);
        chat = c->chat;
        c->chat = 0;
        tqConfUnlock(h);
    }
    tqChatRelease(&chat);
    if (live) tqConfTableRemove(user, h);
    TQReleaseConference(conference);
    // Watches are dropped while the member references are still held. The user is skipped, as the
    // user's own contact is not watched as a member.
    for (uint32_t i = 0; i < memberCount; i++)
        if (!tqConfContactIsDn(members[i], own)) tqConfUnwatch(members[i]);
    for (uint32_t i = 0; i < invitedCount; i++) tqConfUnwatch(invited[i]);
    tqConfContactsRelease(&ignored, ignoredCount);
    tqConfContactsRelease(&members, memberCount);
    tqConfContactsRelease(&invited, invitedCount);
    tqMemFree(&own);
    RKMM_UNLOCK(user);
    return 0;
}

extern "C" int TQAPI TQUninstantiate2WayConference(RKMM_HANDLE conference, uint32_t)
{
    if (!conference) return TQ_ERR_ARG;
    RKMM_HANDLE user = 0;
    TQRESULT r = tqConfPinOwner(conference, &user);
    if (r) return r;
    TQ_CONFERENCE *c = nullptr;
    RKF_FIELD *req = nullptr;
    if ((r = tqConfLock(conference, &c)) == 0) {
        // Only a live, ordinary conversation with exactly two active participants and no invitee
        // list qualifies.
        if (!tqConfIsLive(c) || (c->flags & (TQ_CONF_ONE_SHOT | TQ_CONF_CHAT)) || c->invitees ||
            tqConfListActive(c->participants) != 2)
            r = TQ_ERR_NOT_TWO_PARTY;
        if (!r) {
            // Closed before the request, as in TQLeaveConference. A failed request leaves it
            // closed but still in the table. The members and the caller's handle are kept in
            // either case.
            c->closed = 1;
            r = guidRequest(c, &req);
        }
        tqConfUnlock(conference);
    }
    if (!r) r = request(user, "leaveconf", &req, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&req);
    if (!r) tqConfTableRemove(user, conference);
    RKMM_UNLOCK(user);
    return r;
}

extern "C" int TQAPI TQSendTyping(RKMM_HANDLE conference, int typing)
{
    if (!conference) return TQ_ERR_ARG;
    RKF_FIELD *state = nullptr;
    TQRESULT r = tqConfAddText(&state, TQ_TAG_KIND, typing ? "112" : "113");
    // The state goes after the GUID. One-shot conferences are refused with 0xD10A.
    if (!r) r = simpleRequest(conference, TQ_CONF_ONE_SHOT, "sendtyping", nullptr, state);
    tqFieldListFree(&state);
    return r;
}

extern "C" int TQAPI TQSetConferenceTopic(RKMM_HANDLE conference, const void *topic)
{
    if (!conference) return TQ_ERR_ARG;
    char *text = nullptr;
    TQRESULT r = topic ? tqApiTextDup(topic, &text) : 0;
    if (r) return r;
    // Null and empty topics are treated alike: both end with a null local topic once the server
    // has accepted.
    if (text && !*text) tqMemFree(&text);
    RKF_FIELD *field = nullptr;
    r = tqConfAddText(&field, TQ_TAG_TOPIC, text, kMethodTopic);
    if (!r) r = simpleRequest(conference, 0, "topic", field, nullptr);
    tqFieldListFree(&field);
    TQ_CONFERENCE *c = nullptr;
    // The local topic changes only after the server accepted the new one. The conference takes
    // over `text`, which is cleared so that the free below leaves it alone.
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        tqMemFree(&c->topic);
        c->topic = text;
        text = nullptr;
        tqConfUnlock(conference);
    }
    tqMemFree(&text);
    return r;
}

extern "C" int TQAPI TQRemoveConferenceParticipant(RKMM_HANDLE conference, RKMM_HANDLE contact, const void *text)
{
    if (!conference || !contact) return TQ_ERR_ARG;
    char *reason = nullptr;
    TQRESULT r = text ? tqApiTextDup(text, &reason) : 0;
    RKF_FIELD *dn = nullptr, *after = nullptr;
    if (!r) r = addDnOf(&dn, contact);
    // An empty reason is left out of the request, just like a null one.
    if (!r && reason && *reason) r = tqConfAddText(&after, TQ_TAG_TEXT, reason);
    // The DN goes before the GUID and the reason after it. The local participant list is not
    // changed here.
    if (!r) r = simpleRequest(conference, 0, "removepart", dn, after);
    tqFieldListFree(&dn);
    tqFieldListFree(&after);
    tqMemFree(&reason);
    return r;
}
