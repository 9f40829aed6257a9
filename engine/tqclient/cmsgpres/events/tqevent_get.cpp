// The exported accessors of an event. Each locks the event for the call.
#include <string.h>

#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqevent.h"

namespace {
// Locks the event after the common argument checks.
TQRESULT lockEvent(RKMM_HANDLE event, const void *out, TQ_EVENT **e)
{
    // Both pointers are checked before the lock, so a caller that gets an error here has nothing
    // to unlock, and after success may write to its output.
    if (!event || !out) return TQ_ERR_ARG;
    return RKMEM_LOCK(event, e);
}

// The text of a field record, or null when it holds none.
const char *fieldText(const RKF_FIELD *f)
{
    // A record with type 0 carries no type of its own and takes the default of its tag.
    uint8_t type = f->type ? f->type : tqFieldDefaultType(f->tag);
    if (type != RKF_TYPE_TEXT && type != RKF_TYPE_DN) return nullptr;
    return reinterpret_cast<const char *>(f->value);
}

// A new reference on one object member; `absent` when the event names none.
int getObject(RKMM_HANDLE event, RKMM_HANDLE *out, TQ_EVENT_OBJECT kind, TQRESULT absent)
{
    TQ_EVENT *e = nullptr;
    TQRESULT r = lockEvent(event, out, &e);
    // The output is not touched when the event cannot be locked.
    if (r) return r;
    *out = 0;
    RKMM_HANDLE object = e->objects[kind];
    // The value of `absent` decides what a missing object means: an error code for conference and
    // contact, or 0 for the other kinds, whose callers must test the handle as well as the result.
    if (!object) r = absent;
    else if (!(r = tqEventObjectAddRef(kind, object))) *out = object;
    // The object's reference was taken while the event was still locked. It belongs to the caller,
    // who can go on using the object after releasing the event.
    RKMM_UNLOCK(event);
    return r;
}

template <typename T, typename F> int getValue(RKMM_HANDLE event, T *out, F read)
{
    TQ_EVENT *e = nullptr;
    TQRESULT r = lockEvent(event, out, &e);
    if (r) return r;
    *out = read(e);
    RKMM_UNLOCK(event);
    return 0;
}
} // namespace

int TQAPI TQGetEventType(RKMM_HANDLE event, uint32_t *code)
{
    return getValue(event, code, [](TQ_EVENT *e) { return e->code; });
}

int TQAPI TQGetEventGMT(RKMM_HANDLE event, uint32_t *time)
{
    return getValue(event, time, [](TQ_EVENT *e) { return e->time; });
}

int TQAPI TQGetEventReason(RKMM_HANDLE event, uint16_t *reason)
{
    // Zeroed before the event is checked, so even a failed call leaves 0 here, unlike the other
    // number accessors, which leave the output alone.
    if (reason) *reason = 0;
    return getValue(event, reason, [](TQ_EVENT *e) { return e->reason; });
}

int TQAPI TQGetEventFlags(RKMM_HANDLE event, uint32_t *flags)
{
    return getValue(event, flags, [](TQ_EVENT *e) { return e->flags; });
}

int TQAPI TQGetEventSource(RKMM_HANDLE event, void *buffer, uint32_t size)
{
    if (!size) return TQ_ERR_ARG;
    TQ_EVENT *e = nullptr;
    TQRESULT r = lockEvent(event, buffer, &e);
    if (r) return r;
    // An event without a source DN gives an empty string and result 0.
    r = tqApiTextGet(e->sourceDn, buffer, size);
    RKMM_UNLOCK(event);
    return r;
}

int TQAPI TQGetEventAttribute(RKMM_HANDLE event, uint16_t *id, uint8_t *operation, void *buffer,
                              uint32_t size)
{
    if (!id || !operation || !size) return TQ_ERR_ARG;
    TQ_EVENT *e = nullptr;
    TQRESULT r = lockEvent(event, buffer, &e);
    if (r) return r;
    *id = 0;
    *operation = RKF_METHOD_OMIT;
    // The defaults for an event without an attribute: id 0, the omit operation, an empty text and
    // result 0.
    r = tqApiTextGet(nullptr, buffer, size);
    const RKF_FIELD *f = e->attribute;
    if (f && f->tag) {
        *id = f->tag;
        *operation = f->method;
        // A value that is not text gives an empty string, while id and operation still describe
        // the record. A text that does not fit gives TQ_ERR_TOO_LONG with both of them set as
        // well.
        r = tqApiTextGet(fieldText(f), buffer, size);
    }
    RKMM_UNLOCK(event);
    return r;
}

int TQAPI TQGetEventOldChatName(RKMM_HANDLE event, void *buffer, uint32_t size)
{
    if (!size) return TQ_ERR_ARG;
    TQ_EVENT *e = nullptr;
    TQRESULT r = lockEvent(event, buffer, &e);
    if (r) return r;
    tqApiTextGet(nullptr, buffer, size);
    const RKF_FIELD *f = e->attribute;
    // The attribute list serves several event codes, so its first record is taken as the old name
    // only for event 130 and only under tag 1.
    const char *name = e->code == TQ_EVT_CHAT_NAME && f && f->tag == 1 ? fieldText(f) : nullptr;
    r = name ? tqApiTextGet(name, buffer, size) : TQ_ERR_MISSING;
    RKMM_UNLOCK(event);
    return r;
}

int TQAPI TQGetEventConference(RKMM_HANDLE event, RKMM_HANDLE *conference)
{
    return getObject(event, conference, TQ_EVOBJ_CONFERENCE, TQ_ERR_NO_CONFERENCE);
}

int TQAPI TQGetEventContact(RKMM_HANDLE event, RKMM_HANDLE *contact)
{
    return getObject(event, contact, TQ_EVOBJ_CONTACT, TQ_ERR_NO_CONTACT);
}

int TQAPI TQGetEventChat(RKMM_HANDLE event, RKMM_HANDLE *chat)
{
    // An event without a chat is no error: the result is 0 and the handle is 0.
    return getObject(event, chat, TQ_EVOBJ_CHAT, 0);
}

int TQAPI TQGetEventNotification(RKMM_HANDLE event, RKMM_HANDLE *notification)
{
    return getObject(event, notification, TQ_EVOBJ_NOTIFICATION, 0);
}

int TQAPI TQGetEventMessage(RKMM_HANDLE event, RKMM_HANDLE *message)
{
    return getObject(event, message, TQ_EVOBJ_MESSAGE, 0);
}

int TQAPI TQGetEventFile(RKMM_HANDLE event, RKMM_HANDLE *file)
{
    return getObject(event, file, TQ_EVOBJ_FILE, 0);
}

int TQAPI TQGetEventHistoryFile(RKMM_HANDLE event, RKMM_HANDLE *historyFile)
{
    return getObject(event, historyFile, TQ_EVOBJ_HISTORY_FILE, 0);
}

int TQAPI TQGetEventCertificate(RKMM_HANDLE event, uint32_t *size, uint8_t *buffer)
{
    TQ_EVENT *e = nullptr;
    TQRESULT r = lockEvent(event, size, &e);
    if (r) return r;
    TQ_EVENT_CERTIFICATE *c = nullptr;
    if (e->certificate && (r = RKMEM_LOCK(e->certificate, &c)) == 0) {
        // A null buffer asks for the length alone. For a certificate of 1200 bytes it returns 0
        // with *size 1200; a buffer of 1000 gets TQ_ERR_TOO_LONG, no bytes, and again *size 1200,
        // so the caller can allocate and call once more.
        if (buffer && *size < c->length) r = TQ_ERR_TOO_LONG;
        else if (buffer && c->length) memcpy(buffer, c->der, c->length);
        *size = c->length;
        RKMM_UNLOCK(e->certificate);
    }
    RKMM_UNLOCK(event);
    return r;
}
