// The user's live conferences as the login reply lists them (tag 246),
// rebuilt once after the login.
#include <string.h>

#include "base/fields/fbasestore.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/chat/tqchat.h"
#include "tqclient/cmsgpres/chat/tqchat_conf.h"
#include "tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/core/tqseams.h"

namespace {

// Takes the 246 list out of the stored login reply: the record becomes a
// left-out deleted entry, so that a later rebuild finds nothing.
RKF_FIELD *takeList(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    // A user that cannot be locked gives null, which tqConfRestoreFromLogin treats like a reply
    // without conferences: it returns 0 and builds nothing.
    if (tqUserLock(user, &u)) return nullptr;
    RKF_FIELD *f = tqConfNested(u->stored, TQ_TAG_CONFERENCES);
    RKF_FIELD *list = reinterpret_cast<RKF_FIELD *>(tqFieldTakeValue(f));
    tqUserUnlock(user);
    return list;
}

// Whether a member list (records of 210 {153}) names the DN.
bool lists(RKF_FIELD *records, const char *dn)
{
    // The list ends at the first record with tag 0, and a null list names nobody. Each record's
    // value is itself a field list holding the DN, which is compared without regard to case.
    for (RKF_FIELD *rec = records; rec && rec->tag; rec++) {
        if (rec->type != RKF_TYPE_LIST || !rec->value) continue;
        const char *d = tqFieldText(reinterpret_cast<RKF_FIELD *>(rec->value), TQ_TAG_DN);
        if (d && UTF8CompareNoCase(d, dn, 0) == 0) return true;
    }
    return false;
}

// Rebuilds one conference from its record. The user's own contact goes in first, then the flags,
// the topic and the members.
TQRESULT restoreOne(RKMM_HANDLE user, RKF_FIELD *items, const char *own)
{
    const char *text = tqFieldText(items, TQ_TAG_OBJECT_ID);
    TQ_GUID guid = {};
    // A record without a usable GUID is passed over with 0, not with an error, because an error
    // would end the caller's loop and lose the conferences behind it.
    if (!text || tqGuidFromText(text, &guid) || !tqConfGuidIsSet(&guid)) return 0;
    RKMM_HANDLE conference = 0, self = 0;
    TQRESULT r = tqContactGetForDN(user, own, &self);
    if (!r) r = tqConfCreate(user, &guid, &conference);
    TQ_CONFERENCE *c = nullptr;
    RKF_FIELD *watch = nullptr;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        r = tqConfListAppend(&c->participants, self, 0);
        // The second reference is taken while self is still set. It is needed when the user turns
        // out to be just an invitee and has to stand in the invitee list as well.
        RKMM_HANDLE invitedSelf = r ? 0 : TQCopyContact(self);
        // After the append the reference belongs to the participant list. Clearing self keeps the
        // release further down from giving it back a second time.
        if (!r) self = 0;
        const char *f = tqFieldText(items, TQ_TAG_CONF_FLAGS);
        if (f) c->flags = tqConfDecimal(f);
        const char *topic = tqFieldText(items, TQ_TAG_TOPIC);
        if (topic) tqStrDup(&c->topic, topic, 0);
        RKF_FIELD *invitees = tqConfNestedList(items, TQ_TAG_INVITEES);
        bool onlyInvited = lists(invitees, own);
        // When the record lists the user among the invitees, neither member list is applied, and
        // the user's own contact is the one invitee added.
        if (!r && !onlyInvited)
            r = tqConfApplyMembers(user, c, tqConfNestedList(items, TQ_TAG_PARTICIPANTS), false, own, &watch);
        if (!r && onlyInvited && invitedSelf && tqConfListAppend(&c->invitees, invitedSelf, 0) == 0) invitedSelf = 0;
        if (!r && !onlyInvited) r = tqConfApplyMembers(user, c, invitees, true, own, &watch);
        tqContactRelease(&invitedSelf);
        tqConfUnlock(conference);
    }
    // The contacts gathered in watch are handed on after the conference has been unlocked, also
    // when an earlier step failed.
    tqConfWatchList(user, &watch);
    tqContactRelease(&self);
    // A room's conference carries the room's record.
    if (!r) r = tqConfSetChatFromRecord(user, conference, tqConfNested(items, TQ_TAG_CHAT_ROOM));
    // The table's reference keeps the conference.
    TQReleaseConference(&conference);
    return r;
}

} // namespace

TQRESULT tqConfRestoreFromLogin(RKMM_HANDLE user)
{
    void *pinned = nullptr;
    // This lock pins the user until the matching unlock at the end, across the steps that lock and
    // unlock the user on their own.
    if (!user || RKMEM_LOCK(user, &pinned) || !pinned) return TQ_ERR_ARG;
    RKF_FIELD *list = takeList(user);
    char *own = nullptr;
    TQRESULT r = list ? tqConfOwnDn(user, &own) : 0;
    // The first error ends the loop. The list has already left the stored reply by then, so a
    // second call does not pick up the remaining records.
    for (RKF_FIELD *e = list; !r && e && e->tag; e++)
        if (e->tag == TQ_TAG_CONF && e->type == RKF_TYPE_LIST && e->value)
            r = restoreOne(user, reinterpret_cast<RKF_FIELD *>(e->value), own);
    tqFieldListFree(&list);
    tqMemFree(&own);
    RKMM_UNLOCK(user);
    return r;
}
