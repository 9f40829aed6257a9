// The conference exports that read a conference or change its membership
// locally: identity, name, topic, flags, members, rights, ignoring.
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/contacts/userstat.h"

namespace {

// Reads one flag bit of a conference; 0 when it cannot be locked.
int flagOf(RKMM_HANDLE conference, uint32_t bit)
{
    TQ_CONFERENCE *c = nullptr;
    if (tqConfLock(conference, &c)) return 0;
    int on = (c->flags & bit) ? 1 : 0;
    tqConfUnlock(conference);
    return on;
}

// A failed lock is returned as an error here, where flagOf answers 0, so a caller can tell a clear
// flag from a conference that could not be read.
TQRESULT flagOut(RKMM_HANDLE conference, uint32_t bit, int *out)
{
    if (!conference || !out) return TQ_ERR_ARG;
    *out = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    *out = (c->flags & bit) ? 1 : 0;
    tqConfUnlock(conference);
    return 0;
}

// The index-th entry holding a contact of a member list, as a new reference.
TQRESULT memberAt(RKMM_HANDLE conference, bool invitees, uint32_t index, RKMM_HANDLE *contact)
{
    if (!conference || !contact) return TQ_ERR_ARG;
    *contact = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    uint32_t i = 0;
    // The index counts entries that hold a contact handle, not raw positions: with A, an entry
    // without a value, and B, index 1 passes A, skips the empty entry and yields B. An index past
    // the end leaves *contact at 0, which becomes TQ_ERR_NO_MEMBER below.
    for (RKF_FIELD *e = invitees ? c->invitees : c->participants; e && e->tag; e++) {
        if (e->type != RKF_TYPE_OBJECT || !e->value) continue;
        // The reference is taken while the conference is locked; once it is unlocked, another
        // thread may remove the entry and release the list's own reference.
        if (i++ == index) {
            *contact = TQCopyContact(e->value);
            break;
        }
    }
    tqConfUnlock(conference);
    return *contact ? 0 : TQ_ERR_NO_MEMBER;
}

TQRESULT countOf(RKMM_HANDLE conference, bool invitees, uint32_t *count)
{
    if (!conference || !count) return TQ_ERR_ARG;
    *count = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    *count = tqConfListActive(invitees ? c->invitees : c->participants);
    tqConfUnlock(conference);
    return 0;
}

// A block of (n + 1) handle slots holding new references to the list's
// contacts, or an error with nothing made.
TQRESULT arrayOf(RKF_FIELD *list, RKMM_HANDLE *block, uint32_t *count)
{
    uint32_t n = tqFieldCount(list);
    RKMM_HANDLE *slots = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((n + 1) * (uint32_t)sizeof(RKMM_HANDLE), block, &slots);
    if (r) return r;
    uint32_t used = 0;
    for (RKF_FIELD *e = list; e && e->tag && !r; e++) {
        if (!e->value || e->method == RKF_METHOD_OMIT || e->type != RKF_TYPE_OBJECT) continue;
        slots[used] = TQCopyContact(e->value);
        if (!slots[used]) r = TQ_ERR_NO_MEMBER;
        else used++;
    }
    // All or nothing: when one contact cannot be referenced, the references already made go back
    // with the block. If the third copy fails, used is 2 and slots 0 and 1 are released.
    if (r) {
        for (uint32_t i = 0; i < used; i++) tqContactRelease(&slots[i]);
        RKMEM_FREE(block);
        *block = 0;
        return r;
    }
    RKMM_UNLOCK(*block);
    *count = n;
    return 0;
}

// Undoes a finished arrayOf: the references are given back up to the first 0 slot, then the block
// is freed. A block of 0, left by an empty list or a failed arrayOf, is passed over.
void releaseBlock(RKMM_HANDLE *block)
{
    RKMM_HANDLE *slots = nullptr;
    if (!*block || RKMEM_LOCK(*block, &slots) || !slots) return;
    for (RKMM_HANDLE *k = slots; *k; k++) tqContactRelease(k);
    RKMEM_FREE(block);
    *block = 0;
}

// The DN of a recipient text: a DN as it stands, or user id@domain looked
// up in the status cache, else through the server.
TQRESULT resolveRecipient(RKMM_HANDLE conference, const void *text, RKMM_HANDLE *contact)
{
    *contact = 0;
    // A system broadcast takes no recipients, so it is refused before the text is read or a lookup
    // is spent on it.
    TQRESULT r = tqConfRefuseSystem(conference);
    if (r) return r;
    RKMM_HANDLE user = 0;
    // The owner stays pinned through the lookups below, which all work on the user; each path from
    // here on leaves through the RKMM_UNLOCK at the end.
    if ((r = tqConfPinOwner(conference, &user)) != 0) return r;
    char dn[384];
    r = tqApiTextToBuffer(text, dn, sizeof dn);
    if (!r && strchr(dn, '@')) {
        // The text is cut in place at its first @, so dn reads as the user id and at + 1 as the
        // domain. The @ is put back afterwards because TQGetStatus takes the whole text.
        char *at = strchr(dn, '@');
        *at = 0;
        char found[384];
        r = tqStatusCacheFind(user, dn, at + 1, found);
        *at = '@';
        // All three buffers' worth of text has one size, 384 bytes, so the found DN can be copied
        // over the input as a block. Only TQ_ERR_NO_MEMBER, a cache miss, leads on to TQGetStatus;
        // another cache error ends the lookup.
        if (!r) memcpy(dn, found, sizeof dn);
        else if (r == TQ_ERR_NO_MEMBER) {
            uint16_t status = 0;
            r = (TQRESULT)TQGetStatus(user, dn, found, sizeof found, &status, nullptr, 0);
            if (!r) memcpy(dn, found, sizeof dn);
        }
    }
    // By now dn holds a DN on both routes. The contact comes back as a reference that the
    // recipient exports release when they are done.
    if (!r) r = tqContactGetForDN(user, dn, contact);
    RKMM_UNLOCK(user);
    return r;
}

} // namespace

extern "C" int TQAPI TQGetConferenceCount(RKMM_HANDLE user, uint32_t *count)
{
    if (!user || !count) return TQ_ERR_ARG;
    *count = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    *count = tqConfListActive(u->conferences);
    tqUserUnlock(user);
    return 0;
}

extern "C" int TQAPI TQGetConference(RKMM_HANDLE user, uint32_t index, RKMM_HANDLE *conference)
{
    if (!user || !conference) return TQ_ERR_ARG;
    *conference = 0;
    TQ_USER *u = nullptr;
    // The conference list belongs to the user record, so the user lock guards it, not a conference
    // lock.
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    uint32_t i = 0;
    r = TQ_ERR_NO_INDEX;
    for (RKF_FIELD *e = u->conferences; e && e->tag; e++) {
        if (!e->value || e->method == RKF_METHOD_OMIT) continue;
        // Vacated entries do not use up an index: with A, a vacated entry and B, index 1 is B.
        // This matches TQGetConferenceCount, which counts active entries. The reference is added
        // under the user lock, which the last release of a conference also needs, and user before
        // conference is the required lock order.
        if (i++ != index) continue;
        *conference = tqConfAddRef(e->value);
        r = *conference ? 0 : TQ_ERR_NO_MEMBER;
        break;
    }
    tqUserUnlock(user);
    return r;
}

// Hands out the owner handle as stored, adding no reference. After the user was released the owner
// is 0, and the call still succeeds.
extern "C" int TQAPI TQConferenceGetUser(RKMM_HANDLE conference, RKMM_HANDLE *user)
{
    if (!conference || !user) return TQ_ERR_ARG;
    *user = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    *user = c->owner.load();
    tqConfUnlock(conference);
    return 0;
}

// Two server conferences are equal when their GUIDs match, two local ones when their serials
// match; a local and a server conference never are. A null handle or a failed lock also gives 0.
extern "C" int TQAPI TQAreConferencesEqual(RKMM_HANDLE a, RKMM_HANDLE b)
{
    TQ_GUID ga, gb;
    uint32_t sa = 0, sb = 0;
    TQ_CONFERENCE *c = nullptr;
    if (!a || !b || tqConfLock(a, &c)) return 0;
    // Identity is copied out under one lock at a time. Holding both would need an order between
    // two conferences, and would lock the same one twice when a and b are the same handle.
    ga = c->guid, sa = c->serial;
    tqConfUnlock(a);
    if (tqConfLock(b, &c)) return 0;
    gb = c->guid, sb = c->serial;
    tqConfUnlock(b);
    bool setA = tqConfGuidIsSet(&ga), setB = tqConfGuidIsSet(&gb);
    if (setA && setB) return tqConfGuidCompare(&ga, &gb) == 0;
    if (!setA && !setB) return sa == sb;
    return 0;
}

extern "C" int TQAPI TQIsConferenceInstantiated(RKMM_HANDLE conference)
{
    TQ_CONFERENCE *c = nullptr;
    if (!conference || tqConfLock(conference, &c)) return 0;
    int live = tqConfIsLive(c);
    tqConfUnlock(conference);
    return live;
}

// This export and the next answer 0 for a conference that cannot be locked; the logged and chat
// exports below return that error instead.
extern "C" int TQAPI TQIsConferenceBroadcast(RKMM_HANDLE conference) { return flagOf(conference, TQ_CONF_BROADCAST); }
extern "C" int TQAPI TQIsConferenceSystemBroadcast(RKMM_HANDLE conference)
{
    return flagOf(conference, TQ_CONF_SYSTEM);
}
extern "C" int TQAPI TQIsConferenceLogged(RKMM_HANDLE conference, int *logged)
{
    return flagOut(conference, TQ_CONF_LOGGED, logged);
}
extern "C" int TQAPI TQIsConferenceChat(RKMM_HANDLE conference, int *chat) { return flagOut(conference, TQ_CONF_CHAT, chat); }

extern "C" int TQAPI TQCopyConferenceGUID(void) { return TQ_ERR_NOT_SUPPORTED; }

extern "C" int TQAPI TQReplaceConference(RKMM_HANDLE other, RKMM_HANDLE *conference)
{
    if (!other || !conference || !*conference) return TQ_ERR_ARG;
    // Only a conference that is not live, local or closed, may be swapped for another; a live one
    // is left untouched.
    if (TQIsConferenceInstantiated(*conference)) return TQ_ERR_NOT_SUPPORTED;
    TQReleaseConference(conference);
    *conference = tqConfAddRef(other);
    return 0;
}

// A local conference is not refused: its GUID is all zero and is returned as text like any other.
extern "C" int TQAPI TQGetConferenceGUID(RKMM_HANDLE conference, void *buffer, uint32_t size)
{
    if (!conference || !buffer || !size) return TQ_ERR_ARG;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    char text[TQ_GUID_TEXT_SIZE];
    // The text is made in a local array under the lock, so the size check and the copy to the
    // caller need no lock.
    tqGuidToText(text, &c->guid);
    tqConfUnlock(conference);
    // The buffer is written only on success.
    if (size < TQ_GUID_TEXT_SIZE) return TQ_ERR_TOO_LONG;
    return tqApiTextGet(text, buffer, size);
}

extern "C" int TQAPI TQGetConferenceName(RKMM_HANDLE conference, void *buffer, uint32_t size)
{
    if (!conference || !buffer || !size) return TQ_ERR_ARG;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    r = tqApiTextGet(c->name, buffer, size);
    tqConfUnlock(conference);
    return r;
}

// Changes the name in the local record only; no request is sent. The text is converted before the
// lock is taken, so a text that fails to convert leaves the old name in place.
extern "C" int TQAPI TQSetConferenceName(RKMM_HANDLE conference, const void *name)
{
    if (!conference || !name) return TQ_ERR_ARG;
    char text[TQ_CONF_NAME_SIZE];
    TQRESULT r = tqApiTextToBuffer(name, text, sizeof text);
    if (r) return r;
    TQ_CONFERENCE *c = nullptr;
    if ((r = tqConfLock(conference, &c)) != 0) return r;
    memcpy(c->name, text, sizeof text);
    tqConfUnlock(conference);
    return 0;
}

extern "C" int TQAPI TQGetConferenceTopic(RKMM_HANDLE conference, void *buffer, uint32_t size)
{
    if (!conference || !buffer) return TQ_ERR_ARG;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    // A conference without a topic reads as an empty text, not as an error.
    r = tqApiTextGet(c->topic ? c->topic : "", buffer, size);
    tqConfUnlock(conference);
    return r;
}

extern "C" int TQAPI TQGetConferenceContactRights(RKMM_HANDLE conference, RKMM_HANDLE contact, uint32_t *rights)
{
    if (!conference || !contact || !rights) return TQ_ERR_ARG;
    *rights = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    RKF_FIELD *e = tqConfListFindHandle(c->participants, contact);
    // Stored rights of 0 mean the default, 3, unless the conference has a chat room, where 0 is
    // returned as 0. The contact is looked up by handle, not by DN.
    if (!e) r = TQ_ERR_NO_MEMBER;
    else *rights = (!e->flags && !c->chat) ? TQ_CONF_RIGHTS_DEFAULT : e->flags;
    tqConfUnlock(conference);
    return r;
}

extern "C" int TQAPI TQIsConferenceSecure(RKMM_HANDLE conference, int *secure)
{
    if (!conference || !secure) return TQ_ERR_ARG;
    *secure = 0;
    RKMM_HANDLE user = 0;
    TQRESULT r = tqConfPinOwner(conference, &user);
    if (r) return r;
    TQ_USER *u = nullptr;
    TQ_CONN *conn = nullptr;
    // Without a connection the answer is 0 and the call still succeeds. tqConnPut belongs to a
    // successful tqConnGet only, so it stays inside the branch.
    if (tqConnGet(user, &u, &conn) == 0) {
        *secure = conn->tls ? 1 : 0;
        tqConnPut(user, conn);
    }
    RKMM_UNLOCK(user);
    return 0;
}

// Succeeds even when the conference cannot be locked; the limit is then the ordinary 32.
extern "C" int TQAPI TQGetParticipantLimit(RKMM_HANDLE conference, uint32_t *limit)
{
    if (!conference || !limit) return TQ_ERR_ARG;
    *limit = TQ_CONF_LIMIT;
    TQ_CONFERENCE *c = nullptr;
    if (tqConfLock(conference, &c)) return 0;
    *limit = tqConfLimit(c->flags);
    tqConfUnlock(conference);
    return 0;
}

// The user's own contact counts too when it is in the list, as it is in conferences made by
// tqConfEventCreate.
extern "C" int TQAPI TQGetParticipantCount(RKMM_HANDLE conference, uint32_t *count)
{
    return countOf(conference, false, count);
}
extern "C" int TQAPI TQGetInviteeCount(RKMM_HANDLE conference, uint32_t *count) { return countOf(conference, true, count); }
extern "C" int TQAPI TQGetParticipant(RKMM_HANDLE conference, uint32_t index, RKMM_HANDLE *contact)
{
    return memberAt(conference, false, index, contact);
}
extern "C" int TQAPI TQGetInvitee(RKMM_HANDLE conference, uint32_t index, RKMM_HANDLE *contact)
{
    return memberAt(conference, true, index, contact);
}

extern "C" int TQAPI TQGetConferenceContacts(RKMM_HANDLE conference, RKMM_HANDLE *participants,
                                              uint32_t *participantCount, RKMM_HANDLE *invitees,
                                              uint32_t *inviteeCount)
{
    // Each list is optional, but its block and count come as a pair: passing just one of the two
    // is an argument error, as is asking for neither list.
    bool wantP = participants || participantCount, wantI = invitees || inviteeCount;
    if (!conference || (!wantP && !wantI)) return TQ_ERR_ARG;
    if ((wantP && !(participants && participantCount)) || (wantI && !(invitees && inviteeCount))) return TQ_ERR_ARG;
    if (wantP) *participants = 0, *participantCount = 0;
    if (wantI) *invitees = 0, *inviteeCount = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    if (c->flags & TQ_CONF_SYSTEM) r = TQ_ERR_NOT_SUPPORTED;
    // An empty list makes no block: its handle and count keep the zeros set above and the call
    // succeeds.
    if (!r && wantP && c->participants) r = arrayOf(c->participants, participants, participantCount);
    if (!r && wantI && c->invitees) r = arrayOf(c->invitees, invitees, inviteeCount);
    tqConfUnlock(conference);
    // If the invitees fail after the participants were built, the finished participants block is
    // undone, so an error leaves the caller nothing to free.
    if (r && wantP) {
        releaseBlock(participants);
        *participantCount = 0;
    }
    return r;
}

extern "C" int TQAPI TQIsUserInConference(RKMM_HANDLE conference, int selector, int *in)
{
    if (!conference || !in) return TQ_ERR_ARG;
    *in = 0;
    RKMM_HANDLE user = 0, own = 0;
    TQRESULT r = tqConfPinOwner(conference, &user);
    // The own contact is fetched before the conference is locked, since the user comes before the
    // conference in the lock order.
    if (!r) r = tqConfOwnContact(user, &own);
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        r = tqConfHasContact(c, own, selector, in);
        tqConfUnlock(conference);
    }
    tqContactRelease(&own);
    if (user) RKMM_UNLOCK(user);
    return r;
}

// Adds a contact in one of two ways: straight into the participants when tqConfAddsLocally allows
// it, or through the server. The conference is locked twice with gaps between, because the
// archiving check and the subscription must run unlocked.
extern "C" int TQAPI TQAddConferenceContact(RKMM_HANDLE conference, RKMM_HANDLE contact, const void *message)
{
    if (!conference || !contact) return TQ_ERR_ARG;
    uint32_t flags = 0;
    RKMM_HANDLE user = 0;
    TQRESULT r = tqConfPinOwnerUnless(conference, TQ_CONF_SYSTEM, &flags, &user);
    if (r) return r;
    TQ_CONFERENCE *c = nullptr;
    char *own = nullptr;
    r = tqConfOwnDn(user, &own);
    // The user cannot be added to a conference of their own; the DN is compared, so another handle
    // for the same contact is caught too.
    if (!r && tqConfContactIsDn(contact, own)) r = TQ_ERR_SELF;
    tqMemFree(&own);
    uint16_t status = 0;
    if (!r) r = (TQRESULT)TQGetContactStatus(contact, &status, nullptr, 0);
    if (!r && status == 6) r = TQ_ERR_INVALID_USER;
    bool local = false;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        uint32_t count = tqConfSeatsTaken(c);
        // The new member must still fit: with a limit of 32, 31 seats taken gives 32 and passes,
        // 32 taken gives 33 and is refused.
        if (count + 1 > tqConfLimit(c->flags)) r = TQ_ERR_CONF_LIMIT;
        local = tqConfAddsLocally(c->flags, count);
        tqConfUnlock(conference);
    }
    // May fetch contact details from the server, so it has to run between the two locks.
    if (!r && local) r = tqConfMarkLoggedIfArchiving(conference, &contact, 1);
    if (!r && local) {
        int found = 0;
        bool added = false;
        if ((r = tqConfLock(conference, &c)) == 0) {
            // Membership is tested under the same lock as the append, since the list may have
            // changed in the gap. A contact already present is a success that adds nothing and
            // subscribes to nothing.
            r = tqConfHasContact(c, contact, 0, &found);
            if (!r && !found) {
                RKMM_HANDLE ref = TQCopyContact(contact);
                // The list entry takes over this new reference; if the append fails it is still
                // ours and goes back.
                r = ref ? tqConfListAppend(&c->participants, ref, TQ_CONF_RIGHTS_DEFAULT) : TQ_ERR_NO_REFERENCE;
                if (r) tqContactRelease(&ref);
                added = !r;
            }
            tqConfUnlock(conference);
        }
        if (added) r = tqConfSubscribe(contact);
    } else if (!r) {
        // The server route needs a contact whose status is neither 0 nor 1; the local route above
        // has no such condition.
        r = (status == 0 || status == 1) ? TQ_ERR_OFFLINE : tqConfAddContactOnServer(conference, contact, message);
    }
    RKMM_UNLOCK(user);
    return r;
}

// Only broadcasts and notification carriers lose members this way. A contact that is not in the
// list is no error, and the match is by handle.
extern "C" int TQAPI TQRemoveConferenceContact(RKMM_HANDLE conference, RKMM_HANDLE contact)
{
    if (!conference || !contact) return TQ_ERR_ARG;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    RKMM_HANDLE gone = 0;
    if (!(c->flags & (TQ_CONF_BROADCAST | TQ_CONF_NOTIFY))) r = TQ_ERR_NOT_SUPPORTED;
    RKF_FIELD *e = r ? nullptr : tqConfListFindHandle(c->participants, contact);
    if (e) {
        // The handle is saved first because removal moves later entries up into this slot. The
        // entry's reference passes to gone.
        gone = e->value;
        tqConfListRemove(&c->participants, e);
    }
    tqConfUnlock(conference);
    // Giving up the subscription waits until the conference is unlocked; the reference goes last
    // because tqConfUnsubscribe still uses the contact.
    if (gone) {
        tqConfUnsubscribe(gone);
        tqContactRelease(&gone);
    }
    return r;
}

extern "C" int TQAPI TQAddConferenceRecipient(RKMM_HANDLE conference, const void *id, const void *message)
{
    if (!conference || !id) return TQ_ERR_ARG;
    RKMM_HANDLE contact = 0;
    TQRESULT r = resolveRecipient(conference, id, &contact);
    if (!r) r = (TQRESULT)TQAddConferenceContact(conference, contact, message);
    tqContactRelease(&contact);
    return r;
}

extern "C" int TQAPI TQRemoveConferenceRecipient(RKMM_HANDLE conference, const void *id)
{
    if (!conference || !id) return TQ_ERR_ARG;
    RKMM_HANDLE contact = 0;
    TQRESULT r = resolveRecipient(conference, id, &contact);
    if (!r) r = (TQRESULT)TQRemoveConferenceContact(conference, contact);
    tqContactRelease(&contact);
    return r;
}

// A value of 1 ignores the contact; every other value ends the ignoring, which succeeds even if
// the contact was not ignored.
extern "C" int TQAPI TQIgnoreConferenceParticipant(RKMM_HANDLE conference, RKMM_HANDLE contact, int ignore)
{
    if (!conference || !contact) return TQ_ERR_ARG;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    RKF_FIELD *e = tqConfListFindHandle(c->ignored, contact);
    RKMM_HANDLE gone = 0;
    if (ignore == 1) {
        // Only a current participant can be ignored. Ignoring one twice succeeds without a second
        // entry, so a single removal is enough to undo it.
        if (!tqConfListFindHandle(c->participants, contact)) r = TQ_ERR_NO_REFERENCE;
        else if (!e) {
            // The ignored list holds a reference of its own, apart from the one in the
            // participants list.
            RKMM_HANDLE ref = TQCopyContact(contact);
            r = ref ? tqConfListAppend(&c->ignored, ref, 0) : TQ_ERR_NO_REFERENCE;
            if (r) tqContactRelease(&ref);
        }
    } else if (e) {
        gone = e->value;
        tqConfListRemove(&c->ignored, e);
    }
    tqConfUnlock(conference);
    tqContactRelease(&gone);
    return r;
}

extern "C" int TQAPI TQIsConferenceParticipantIgnored(RKMM_HANDLE conference, RKMM_HANDLE contact, int *ignored)
{
    if (!conference || !contact || !ignored) return TQ_ERR_ARG;
    *ignored = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    *ignored = tqConfListFindHandle(c->ignored, contact) ? 1 : 0;
    tqConfUnlock(conference);
    return 0;
}
