// Message objects, their exports and the send, with the one re-creation
// of a two-party conference the server no longer knows.
#include "tqmsg.h"

#include <new>
#include <stdio.h>
#include <string.h>

#include "base/fields/fbase.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

namespace {

// Lets an event hold a message. A message whose last reference is already gone refuses, and the
// caller gets an error instead of a dying object.
TQRESULT messageEventAddRef(RKMM_HANDLE message)
{
    TQ_MESSAGE *m = nullptr;
    if (RKMEM_LOCK(message, &m) || !m) return TQ_ERR_ARG;
    bool held = tqRefAcquire(m->references);
    RKMM_UNLOCK(message);
    return held ? 0 : TQ_ERR_RELEASED;
}
void messageEventRelease(RKMM_HANDLE *message) { TQReleaseMessage(message); }
// The comma expression registers both functions while static data is initialised, before any event
// can carry a message through them; the value itself is just true.
const bool g_messageRefsInstalled = (tqEventSetObjectRefs(TQ_EVOBJ_MESSAGE, messageEventAddRef, messageEventRelease), true);

// Bytes of UTF-8 an interface text takes, terminator included.
uint32_t utf8Size(const void *text)
{
    if (tqApiEncoding() == TQ_TEXT_UTF16) return UnicodeUTF8Size(static_cast<const TQWCHAR *>(text));
    return (uint32_t)strlen(static_cast<const char *>(text)) + 1;
}

// A lock that succeeds but yields no memory counts as an error too. After a 0 the pointer can be
// used, and the caller must unlock the message.
TQRESULT lockMessage(RKMM_HANDLE message, TQ_MESSAGE **m)
{
    *m = nullptr;
    if (!message) return TQ_ERR_ARG;
    TQRESULT r = RKMEM_LOCK(message, m);
    return r ? r : (*m ? 0 : TQ_ERR_ARG);
}

// Whether the server's 0xD12B may be answered by making the conference
// anew: a plain two-party conversation without invitees. On yes the
// conference is closed and *owner gets its user.
bool mayRecreate(RKMM_HANDLE message, RKMM_HANDLE *owner)
{
    TQ_MESSAGE *m = nullptr;
    if (lockMessage(message, &m)) return false;
    RKMM_HANDLE conference = m->conference;
    // The message is unlocked before its conference is locked, so the two locks are not held
    // together here.
    RKMM_UNLOCK(message);
    TQ_CONFERENCE *c = nullptr;
    if (!conference || tqConfLock(conference, &c)) return false;
    // One-shot and chat conferences are ruled out by their flags; the rest need exactly two active
    // participants and no active invitee. With three participants, or two and one invitee, the
    // answer is no and the conference stays as it is.
    bool ok = !(c->flags & (TQ_CONF_ONE_SHOT | TQ_CONF_CHAT)) && tqConfListActive(c->participants) == 2 &&
              !tqConfListActive(c->invitees);
    if (ok) {
        c->closed = 1;
        *owner = c->owner.load();
    }
    tqConfUnlock(conference);
    return ok && *owner;
}

} // namespace

// Builds a message with one reference for the caller. On failure the half-made message is released
// again and *out becomes 0.
TQRESULT tqMsgCreate(RKMM_HANDLE conference, char *senderDn, char *text, uint32_t time, int32_t type, RKMM_HANDLE *out)
{
    *out = 0;
    RKMM_HANDLE h = 0;
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED(sizeof(TQ_MESSAGE), &h, &m);
    if (r) return r;
    // Placement new starts the life of the atomic counter in the raw memory and sets the other
    // fields to zero, so the release on the error path meets null pointers.
    new (m) TQ_MESSAGE();
    m->references = 1;
    m->type = type;
    m->time = time;
    if (conference && !(m->conference = tqConfAddRef(conference))) r = TQ_ERR_RELEASED;
    // The texts are taken over only by a message that is made.
    if (!r) {
        m->senderDn = senderDn;
        m->text = text;
    }
    RKMM_UNLOCK(h);
    // Runs after the unlock, because the release locks the message itself. The texts have not been
    // stored at this point and remain with the caller.
    if (r) TQReleaseMessage(&h);
    *out = h;
    return r;
}

void tqMsgSetSender(RKMM_HANDLE message, RKMM_HANDLE contact)
{
    TQ_MESSAGE *m = nullptr;
    // The contact is consumed in either case: a message that cannot be locked releases it,
    // otherwise it replaces the former sender, whose reference is given back.
    if (lockMessage(message, &m)) {
        tqContactRelease(&contact);
        return;
    }
    tqContactRelease(&m->sender);
    m->sender = contact;
    RKMM_UNLOCK(message);
}

extern "C" int TQAPI TQCreateMessage(RKMM_HANDLE conference, RKMM_HANDLE *message)
{
    if (!conference || !message) return TQ_ERR_ARG;
    // The type starts at -1 and there is no text yet; both are usually set by
    // TQSetMessageTextAndType.
    return tqMsgCreate(conference, nullptr, nullptr, 0, -1, message);
}

extern "C" int TQAPI TQSetMessageTextAndType(RKMM_HANDLE message, const void *text, const void *alternate, int32_t type)
{
    if (!message || !text) return TQ_ERR_ARG;
    // The limit counts UTF-8 bytes with the terminator: 4095 bytes of text give 4096 and pass,
    // 4096 bytes give 4097 and are refused. This happens before the message is locked or changed.
    if (utf8Size(text) > TQ_MSG_TEXT_LIMIT) return TQ_ERR_MSG_TOO_LONG;
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = lockMessage(message, &m);
    if (r) return r;
    m->type = type;
    tqMemFree(&m->alternate);
    // A size of 1 is just the terminator, so an empty alternate is treated like none, and the
    // former one is already gone.
    if (alternate && utf8Size(alternate) > 1) {
        if (utf8Size(alternate) > TQ_MSG_TEXT_LIMIT) r = TQ_ERR_MSG_TOO_LONG;
        else r = tqApiTextDup(alternate, &m->alternate);
    }
    char *copy = nullptr;
    if (!r) r = tqApiTextDup(text, &copy);
    if (!r) {
        // The old text is freed only once the copy exists, so a failed copy leaves the message
        // with its former text.
        tqMemFree(&m->text);
        m->text = copy;
    }
    RKMM_UNLOCK(message);
    return r;
}

extern "C" int TQAPI TQSetMessageText(RKMM_HANDLE message, const void *text)
{
    // Passing no alternate also drops one that was set earlier.
    return TQSetMessageTextAndType(message, text, nullptr, TQ_MSG_RTF);
}

extern "C" int TQAPI TQGetMessageSize(RKMM_HANDLE message, uint32_t *size)
{
    if (!message || !size) return TQ_ERR_ARG;
    *size = 0;
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = lockMessage(message, &m);
    if (r) return r;
    // A message without text reports size 0.
    if (m->text) *size = tqApiTextSize(m->text);
    RKMM_UNLOCK(message);
    return 0;
}

extern "C" int TQAPI TQGetMessageText(RKMM_HANDLE message, void *buffer, uint32_t size)
{
    if (!message || !buffer || !size) return TQ_ERR_ARG;
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = lockMessage(message, &m);
    if (r) return r;
    // A message without text reads as an empty string, not as an error.
    r = tqApiTextGet(m->text ? m->text : "", buffer, size);
    RKMM_UNLOCK(message);
    return r;
}

extern "C" int TQAPI TQGetSenderDN(RKMM_HANDLE message, void *buffer, uint32_t size)
{
    if (!message || !buffer || !size) return TQ_ERR_ARG;
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = lockMessage(message, &m);
    if (r) return r;
    r = tqApiTextGet(m->senderDn ? m->senderDn : "", buffer, size);
    RKMM_UNLOCK(message);
    return r;
}

extern "C" int TQAPI TQGetSender(RKMM_HANDLE message, RKMM_HANDLE *sender)
{
    if (!message || !sender) return TQ_ERR_ARG;
    *sender = 0;
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = lockMessage(message, &m);
    // From here on every failure is reported as TQ_ERR_NO_MEMBER, also a message that cannot be
    // locked.
    if (r) return TQ_ERR_NO_MEMBER;
    TQ_CONFERENCE *c = nullptr;
    // In a conference the sender is looked up by DN among the current participants, so someone who
    // is no longer in that list is not found. Without a conference the contact stored by
    // tqMsgSetSender is used. Either way the caller gets a contact from TQCopyContact to release.
    if (m->conference && m->senderDn && tqConfLock(m->conference, &c) == 0) {
        for (RKF_FIELD *e = c->participants; e && e->tag && !*sender; e++)
            if (e->type == RKF_TYPE_OBJECT && e->value && tqConfContactIsDn(e->value, m->senderDn))
                *sender = TQCopyContact(e->value);
        tqConfUnlock(m->conference);
    } else if (!m->conference && m->sender) {
        *sender = TQCopyContact(m->sender);
    }
    RKMM_UNLOCK(message);
    return *sender ? 0 : TQ_ERR_NO_MEMBER;
}

extern "C" int TQAPI TQGetMessageConference(RKMM_HANDLE message, RKMM_HANDLE *conference)
{
    if (!message || !conference) return TQ_ERR_ARG;
    *conference = 0;
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = lockMessage(message, &m);
    if (r) return r;
    *conference = tqConfAddRef(m->conference);
    RKMM_UNLOCK(message);
    return 0;
}

extern "C" int TQAPI TQGetMessageGMT(RKMM_HANDLE message, uint32_t *time)
{
    if (!message || !time) return TQ_ERR_ARG;
    *time = 0;
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = lockMessage(message, &m);
    if (r) return r;
    *time = m->time;
    RKMM_UNLOCK(message);
    return 0;
}

extern "C" int TQAPI TQGetMessageType(RKMM_HANDLE message, int32_t *type)
{
    if (!message || !type) return TQ_ERR_ARG;
    *type = -1;
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = lockMessage(message, &m);
    if (r) return r;
    // An undetermined type is worked out from the start of the text and stored, so later calls
    // return it directly. A text beginning "<html>" gives TQ_MSG_HTML, as case is ignored, and
    // "Hello" gives TQ_MSG_PLAIN. Without text the type stays -1.
    if (m->type == -1 && m->text) {
        if (RkAsciiStartsNoCase(m->text, "\\rtf")) m->type = TQ_MSG_RTF;
        else if (RkAsciiStartsNoCase(m->text, "<HTML>")) m->type = TQ_MSG_HTML;
        else m->type = TQ_MSG_PLAIN;
    }
    *type = m->type;
    RKMM_UNLOCK(message);
    return 0;
}

extern "C" int TQAPI TQReleaseMessage(RKMM_HANDLE *message)
{
    if (!message || !*message) return TQ_ERR_ARG;
    // The handle is copied first because the caller's variable is cleared even when other
    // references remain: each holder gives up its own handle.
    RKMM_HANDLE h = *message;
    TQ_MESSAGE *m = nullptr;
    if (lockMessage(h, &m)) return 0;
    *message = 0;
    // Only the release that drops the last reference goes on to free the texts, the conference
    // reference, the sender and the memory.
    if (!tqRefRelease(m->references)) {
        RKMM_UNLOCK(h);
        return 0;
    }
    tqMemFree(&m->text);
    tqMemFree(&m->senderDn);
    tqMemFree(&m->alternate);
    TQReleaseConference(&m->conference);
    tqContactRelease(&m->sender);
    RKMEM_FREE(&h);
    return 0;
}

// Works in three stages that do not hold the message and conference locks together: the body is
// built under the message lock, the conference is then made ready on the server, and the request
// is put together under the conference lock.
TQRESULT tqMsgSend(RKMM_HANDLE message, uint16_t notificationType, RKF_FIELD *attributes, const char *description)
{
    TQ_MESSAGE *m = nullptr;
    TQRESULT r = lockMessage(message, &m);
    if (r) return r;
    RKF_FIELD *body = nullptr;
    char type[16];
    snprintf(type, sizeof type, "%d", (int)m->type);
    if (!m->text || !*m->text) r = TQ_ERR_MSG_EMPTY;
    else if (strlen(m->text) + 1 > TQ_MSG_TEXT_LIMIT) r = TQ_ERR_MSG_TOO_LONG;
    if (!r) r = tqConfAddText(&body, TQ_TAG_TEXT, m->text);
    if (!r) r = tqFieldAddNumber(&body, TQ_TAG_TEXT_TYPE, RKF_TYPE_LONG, (uint32_t)m->type);
    if (!r && m->alternate) r = tqConfAddText(&body, TQ_TAG_PLAIN_TEXT, m->alternate);
    if (!r && notificationType) r = tqFieldAddNumber(&body, TQ_TAG_NOTIFY_TYPE, RKF_TYPE_SHORT, notificationType);
    if (!r && attributes) {
        // The body frees its nested lists, so it gets a copy and the caller keeps its attributes.
        // If the copy cannot be attached, it is freed here.
        RKF_FIELD *copy = nullptr;
        r = tqFieldListCopy(&copy, attributes, 1);
        if (!r) r = tqFieldAdd(&body, TQ_TAG_MESSAGE_ATTRIBUTES, tqFieldCount(copy), 0, 0, (uintptr_t)copy, RKF_TYPE_LIST);
        if (r) tqFieldListFree(&copy);
    }
    if (!r && description) r = tqConfAddText(&body, TQ_TAG_DESCRIPTION, description);
    // The handle is read under the lock and used after it; the reference held by the message keeps
    // the conference alive while the caller holds the message.
    RKMM_HANDLE conference = m->conference;
    RKMM_UNLOCK(message);
    if (r) {
        tqFieldListFree(&body);
        return r;
    }

    RKMM_HANDLE user = 0;
    if ((r = tqConfPinOwner(conference, &user)) != 0) {
        tqFieldListFree(&body);
        return r;
    }
    // Making the conference on the server needs the reply, which cannot be
    // read inside the callback: refused there before anything changes.
    TQRESULT mayWait = tqTcpMayWait(user);
    // A broadcast or notification is a new server conference every time.
    TQ_CONFERENCE *c = nullptr;
    if ((r = tqConfLock(conference, &c)) != 0) {
        tqFieldListFree(&body);
        RKMM_UNLOCK(user);
        return r;
    }
    bool oneShot = c->flags & TQ_CONF_ONE_SHOT, live = tqConfIsLive(c);
    // A refusal to wait matters only if a conference has to be made. An ordinary live conference
    // ignores it and sends.
    if ((oneShot || !live) && mayWait) r = mayWait;
    // A one-shot conference that is still live from an earlier send is closed and taken out of the
    // table, so that this send gets a new one. The removal follows the unlock, as it takes the
    // user and table locks.
    bool leave = !r && oneShot && live;
    if (leave) c->closed = 1;
    tqConfUnlock(conference);
    if (leave) tqConfTableRemove(user, conference);
    if (!r) r = tqConfCreateOnServer(user, conference);

    RKF_FIELD *req = nullptr;
    // Locked again after the creation step, so the GUID and the participants are read as that step
    // left them.
    if (!r && (r = tqConfLock(conference, &c)) == 0) {
        r = tqConfAddRef128(&req, &c->guid);
        if (!r) r = tqFieldAdd(&req, TQ_TAG_MESSAGE, tqFieldCount(body), 0, 0, (uintptr_t)body, RKF_TYPE_LIST);
        // The request now owns the body. Clearing the pointer keeps the shared cleanup below from
        // freeing it twice; when the add failed, that cleanup still frees it.
        if (!r) body = nullptr;
        for (RKF_FIELD *e = c->participants; !r && e && e->tag; e++) {
            if (e->type != RKF_TYPE_OBJECT || !e->value) continue;
            char *dn = nullptr;
            // A contact that cannot be locked is left out.
            if (tqConfContactDn(e->value, &dn)) continue;
            r = tqConfAddText(&req, TQ_TAG_DN, dn);
            tqMemFree(&dn);
        }
        tqConfUnlock(conference);
    }
    tqFieldListFree(&body);
    // In a live conference the message goes out from inside the callback
    // too: nothing here waits for its answer.
    if (!r) r = tqTcpRequest(user, "sendmessage", req, nullptr, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&req);
    RKMM_UNLOCK(user);
    return r;
}

extern "C" int TQAPI TQSendMessage(RKMM_HANDLE message)
{
    if (!message) return TQ_ERR_ARG;
    TQRESULT r = tqMsgSend(message, 0, nullptr, nullptr);
    // Any result other than TQ_ERR_NOT_LIVE, success included, is final.
    if (r != TQ_ERR_NOT_LIVE) return r;
    // The server forgot the conference: a two-party conversation is made
    // anew, once.
    RKMM_HANDLE owner = 0, conference = 0;
    if (!mayRecreate(message, &owner)) return r;
    TQ_MESSAGE *m = nullptr;
    if (lockMessage(message, &m) == 0) {
        conference = m->conference;
        RKMM_UNLOCK(message);
    }
    void *pinned = nullptr;
    // The owner is pinned while the old entry leaves its table. If that is not possible, the error
    // of the first attempt is returned.
    if (RKMEM_LOCK(owner, &pinned) || !pinned) return r;
    tqConfTableRemove(owner, conference);
    RKMM_UNLOCK(owner);
    // The second result is returned as it is, so another TQ_ERR_NOT_LIVE does not start a further
    // round.
    return tqMsgSend(message, 0, nullptr, nullptr);
}
