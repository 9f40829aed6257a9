// The conference of a chat room: made from the join reply, entered into the
// user's table, and the room a conference carries.
//
// Lock order: chat table, conference, chat. A room record is turned into a
// chat (which takes the chat table) before the conference is locked.
#include "base/fields/fbase.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqchat.h"
#include "tqchat_conf.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/session/tqsession.h"

// A join reply that names no conference.
#define TQ_ERR_NO_GUID 0xD143

namespace {

// Fills a locked conference from the join reply's conference items. The
// user's own entry is already a participant; the invitees are replaced.
TQRESULT applyJoin(RKMM_HANDLE user, TQ_CONFERENCE *c, RKF_FIELD *items, const char *own, RKF_FIELD **watch,
                   RKMM_HANDLE **gone, uint32_t *goneCount)
{
    const char *guid = tqFieldText(items, TQ_TAG_OBJECT_ID);
    if (guid && tqGuidFromText(guid, &c->guid)) return TQ_ERR_ARG;
    const char *flags = tqFieldText(items, TQ_TAG_CONF_FLAGS);
    if (flags) c->flags = tqConfDecimal(flags);
    tqMemFree(&c->topic);
    const char *topic = tqFieldText(items, TQ_TAG_TOPIC);
    TQRESULT r = topic ? tqStrDup(&c->topic, topic, 0) : 0;
    RKF_FIELD *members = tqConfNestedList(items, TQ_TAG_PARTICIPANTS);
    if (!r && members && !own) r = TQ_ERR_ARG;
    if (!r) r = tqConfApplyMembers(user, c, members, false, own, watch);
    tqConfListTake(&c->invitees, gone, goneCount);
    RKF_FIELD *invitees = tqConfNestedList(items, TQ_TAG_INVITEES);
    if (!r && invitees && !own) r = TQ_ERR_ARG;
    if (!r) r = tqConfApplyMembers(user, c, invitees, true, own, watch);
    return r;
}

} // namespace

TQRESULT tqConfFromChatJoin(RKMM_HANDLE user, RKMM_HANDLE chat, RKF_FIELD *record, RKMM_HANDLE *conference)
{
    if (!conference) return TQ_ERR_ARG;
    *conference = 0;
    if (!user || !chat) return TQ_ERR_ARG;
    RKMM_HANDLE h = 0;
    TQRESULT r = (TQRESULT)TQCreateConference(user, &h);
    if (r) return r;
    char *own = nullptr;
    RKF_FIELD *items = record && tqFieldIsNested(record) ? reinterpret_cast<RKF_FIELD *>(record->value) : nullptr;
    // A missing own DN is only an error when the reply lists members.
    if (items) tqConfOwnDn(user, &own);
    RKMM_HANDLE roomRef = 0;
    r = tqChatAddRef(chat, &roomRef);
    RKF_FIELD *watch = nullptr;
    RKMM_HANDLE *gone = nullptr;
    uint32_t goneCount = 0;
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(h, &c)) == 0) {
        if (items) r = applyJoin(user, c, items, own, &watch, &gone, &goneCount);
        if (!r) {
            c->chat = roomRef;
            roomRef = 0;
        }
        tqConfUnlock(h);
    }
    tqChatRelease(&roomRef);
    tqConfContactsRelease(&gone, goneCount);
    tqConfWatchList(user, &watch);
    tqMemFree(&own);
    if (r) TQReleaseConference(&h);
    *conference = h;
    return r;
}

TQRESULT tqConfRegisterJoined(RKMM_HANDLE user, RKMM_HANDLE conference)
{
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    TQ_GUID guid = c->guid;
    tqConfUnlock(conference);
    // A reply without a conference identity cannot be registered.
    if (!tqConfGuidIsSet(&guid)) return TQ_ERR_NO_GUID;
    return tqConfTableAdd(user, &guid, conference);
}

void tqConfReleaseJoined(RKMM_HANDLE *conference) { TQReleaseConference(conference); }

TQRESULT tqConfFindChat(RKMM_HANDLE user, const TQ_GUID *guid, RKMM_HANDLE *conference, RKMM_HANDLE *chat)
{
    if (!conference || !chat) return TQ_ERR_ARG;
    *conference = 0;
    *chat = 0;
    TQRESULT r = tqConfTableFind(user, guid, conference);
    if (!r) r = tqConfGetChat(*conference, chat);
    if (r) TQReleaseConference(conference);
    return r;
}

TQRESULT tqConfGetChat(RKMM_HANDLE conference, RKMM_HANDLE *chat)
{
    if (!chat) return TQ_ERR_ARG;
    *chat = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    if (c->chat) r = tqChatAddRef(c->chat, chat);
    tqConfUnlock(conference);
    return r;
}

TQRESULT tqConfSetChatFromRecord(RKMM_HANDLE user, RKMM_HANDLE conference, RKF_FIELD *room)
{
    if (!room || !tqFieldIsNested(room) || !room->value) return 0;
    RKMM_HANDLE chat = 0;
    TQRESULT r = tqChatFromRecord(user, nullptr, room, 0, 1, &chat);
    if (r) return r;
    TQ_CHAT *ch = nullptr;
    if ((r = tqChatLock(chat, &ch)) == 0) {
        ch->detailsLoaded = 1;
        tqChatUnlock(chat);
    }
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        RKMM_HANDLE old = c->chat;
        c->chat = chat;
        chat = old;
        tqConfUnlock(conference);
    }
    tqChatRelease(&chat);
    return r;
}

extern "C" int TQAPI TQGetConferenceChat(RKMM_HANDLE conference, RKMM_HANDLE *chat)
{
    if (!conference || !chat) return TQ_ERR_ARG;
    return tqConfGetChat(conference, chat);
}

extern "C" int TQAPI TQGetConferenceRights(RKMM_HANDLE conference, uint32_t *rights)
{
    if (!conference || !rights) return TQ_ERR_ARG;
    *rights = 0;
    RKMM_HANDLE chat = 0;
    TQRESULT r = tqConfGetChat(conference, &chat);
    if (r) return r;
    // A conversation gives read and send; a room's rights are the room's,
    // read with no conference lock held since they may need the server.
    if (!chat) {
        *rights = TQ_CONF_RIGHTS_DEFAULT;
        return 0;
    }
    r = (TQRESULT)TQGetChatRights(chat, rights);
    tqChatRelease(&chat);
    return r;
}

extern "C" int TQAPI TQLeaveChat(RKMM_HANDLE *conference, uint32_t reserved)
{
    return TQLeaveConference(conference, reserved, 0);
}
