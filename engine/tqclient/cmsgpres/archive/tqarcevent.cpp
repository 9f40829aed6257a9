// Events of an archived session: their fields, source and target.
#include <stddef.h>
#include <string.h>

#include <new>

#include "toolkit/rktext.h"
#include "tqarc.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

namespace {
void destroyEvent(void *record)
{
    TQ_ARC_EVENT *e = static_cast<TQ_ARC_EVENT *>(record);
    tqFieldListFree(&e->fields);
    // Gives back the reference that tqArcEventCreate took. If the caller has already released the
    // session, this may be the last one and end the session as well.
    TQArcReleaseSession(&e->session);
}

const char *fieldText(RKF_FIELD *fields, uint16_t tag)
{
    RKF_FIELD *f = tqFieldFind(tag, fields);
    // Other field types keep a plain number in value, as numberField reads it, and casting that to
    // a pointer would be wrong. Such a field counts as having no text.
    if (!f || (f->type != RKF_TYPE_TEXT && f->type != RKF_TYPE_DN)) return nullptr;
    return reinterpret_cast<const char *>(f->value);
}

// The event type, taken from tag 175 on first request; false without one.
bool eventType(TQ_ARC_EVENT *e, uint32_t *type)
{
    if (!e->typeRead) {
        RKF_FIELD *f = tqFieldFind(TQ_TAG_ARC_EVENT_TYPE, e->fields);
        e->type = f ? (uint32_t)f->value : 0;
        // 0 means not looked up yet, 1 found and 2 looked up but absent. The third value keeps an
        // event without a type from being searched again and apart from one whose type is 0.
        e->typeRead = f ? 1 : 2;
    }
    *type = e->type;
    return e->typeRead == 1;
}

template <typename F> int withEvent(RKMM_HANDLE event, const void *out, F body)
{
    return tqArcWith<TQ_ARC_EVENT>(event, out, body);
}

// The source's id: for joins and rejections the first user's, else the
// event's own.
TQRESULT sourceId(TQ_ARC_EVENT *e, const char **id)
{
    *id = nullptr;
    uint32_t type = 0;
    if (!eventType(e, &type)) return TQ_ERR_ARC_NO_TYPE;
    if (type == 1 || type == 2) *id = tqArcEntryText(tqFieldFind(TQ_TAG_ARC_USERS, e->fields), TQ_TAG_DN);
    else *id = fieldText(e->fields, TQ_TAG_DN);
    // An empty id is reported as missing, just like an absent one.
    return *id && **id ? 0 : TQ_ERR_ARC_MISSING;
}

// A name of the source: from the first user of a join or rejection, else
// from the session's participant with the same id (the first that
// matches, ignoring case).
int sourceName(RKMM_HANDLE event, uint16_t tag, void *buffer, uint32_t *size)
{
    return withEvent(event, size, [&](TQ_ARC_EVENT *e) {
        uint32_t type = 0;
        if (!eventType(e, &type)) return (TQRESULT)TQ_ERR_ARC_NO_TYPE;
        if (type == 1 || type == 2) {
            const char *name = tqArcEntryText(tqFieldFind(TQ_TAG_ARC_USERS, e->fields), tag);
            return name ? tqArcTextOut(name, buffer, size) : (TQRESULT)TQ_ERR_ARC_MISSING;
        }
        const char *id = fieldText(e->fields, TQ_TAG_DN);
        if (!id) return (TQRESULT)TQ_ERR_ARC_MISSING;
        // Ordinary events carry only the source's id, so the name has to come from the session.
        // The handle is still valid here because the event holds a reference on its session.
        return (TQRESULT)tqArcWith<TQ_ARC_SESSION>(e->session, size, [&](TQ_ARC_SESSION *s) {
            RKF_FIELD *list = nullptr;
            TQRESULT r = tqArcSessionParticipants(s, &list);
            if (r) return r;
            for (uint32_t i = 0; RKF_FIELD *p = tqArcEntryAt(list, TQ_TAG_PARTICIPANT, i); i++) {
                const char *other = tqArcEntryText(p, TQ_TAG_DN);
                if (!other || UTF8CompareNoCase(id, other, 0) != 0) continue;
                const char *name = tqArcEntryText(p, tag);
                // The first match decides: if that participant lacks the wanted name the answer is
                // TQ_ERR_ARC_MISSING, even if a later entry with the same id has one.
                return name ? tqArcTextOut(name, buffer, size) : (TQRESULT)TQ_ERR_ARC_MISSING;
            }
            return (TQRESULT)TQ_ERR_ARC_MISSING;
        });
    });
}

// A field of the first target of an invitation.
int targetText(RKMM_HANDLE event, uint16_t tag, void *buffer, uint32_t *size)
{
    return withEvent(event, size, [&](TQ_ARC_EVENT *e) {
        uint32_t type = 0;
        if (!eventType(e, &type)) return (TQRESULT)TQ_ERR_ARC_NO_TYPE;
        // Targets are looked up only for type 4; any other type answers TQ_ERR_ARC_MISSING.
        if (type != 4) return (TQRESULT)TQ_ERR_ARC_MISSING;
        const char *text = tqArcEntryText(tqFieldFind(TQ_TAG_ARC_TARGETS, e->fields), tag);
        return text ? tqArcTextOut(text, buffer, size) : (TQRESULT)TQ_ERR_ARC_MISSING;
    });
}

template <typename T> int numberField(RKMM_HANDLE event, uint16_t tag, T *out)
{
    if (out) *out = 0;
    return withEvent(event, out, [&](TQ_ARC_EVENT *e) {
        RKF_FIELD *f = tqFieldFind(tag, e->fields);
        // An absent field leaves 0 and still succeeds, so the caller cannot tell it from a stored
        // 0.
        if (f) *out = (T)f->value;
        return (TQRESULT)0;
    });
}
} // namespace

TQRESULT tqArcEventCreate(RKMM_HANDLE session, TQ_ARC_SESSION *record, RKF_FIELD *entry, RKMM_HANDLE *event)
{
    *event = 0;
    RKF_FIELD *fields = nullptr;
    // The event gets its own copy of the entry's fields, which it frees by itself. An entry that
    // is not a list gives an event without fields, and so without a type.
    TQRESULT r = entry->type == RKF_TYPE_LIST ? tqFieldListCopy(&fields, reinterpret_cast<RKF_FIELD *>(entry->value))
                                              : 0;
    TQ_ARC_EVENT *e = nullptr;
    // Allocated after the copy, so one failure branch serves both steps: only the copied fields
    // can need freeing there.
    if (!r) r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_ARC_EVENT), event, &e);
    if (r) {
        tqFieldListFree(&fields);
        return r;
    }
    new (&e->references) std::atomic<uint16_t>(1);
    tqRefAcquire(record->references); // the caller's reference keeps it above 0
    // session and record must name the same session, because the reference raised through the
    // record is dropped through this handle in destroyEvent.
    e->session = session;
    e->fields = fields;
    RKMM_UNLOCK(*event);
    return 0;
}

int TQAPI TQArcGetEventType(RKMM_HANDLE event, uint32_t *type)
{
    if (type) *type = 0;
    return withEvent(event, type, [&](TQ_ARC_EVENT *e) {
        // The return value is ignored on purpose of the interface: an event without a type yields
        // 0 and success here, while the source and target calls answer TQ_ERR_ARC_NO_TYPE.
        eventType(e, type);
        return (TQRESULT)0;
    });
}

int TQAPI TQArcGetEventTime(RKMM_HANDLE event, uint32_t *time)
{
    return numberField(event, TQ_TAG_ARC_EVENT_TIME, time);
}

int TQAPI TQArcGetEventTextType(RKMM_HANDLE event, uint32_t *type)
{
    return numberField(event, TQ_TAG_TEXT_TYPE, type);
}

int TQAPI TQArcGetEventNotificationType(RKMM_HANDLE event, uint16_t *type)
{
    return numberField(event, TQ_TAG_NOTIFY_TYPE, type);
}

int TQAPI TQArcGetEventTextLength(RKMM_HANDLE event, uint32_t *length)
{
    if (length) *length = 0;
    return withEvent(event, length, [&](TQ_ARC_EVENT *e) {
        const char *text = fieldText(e->fields, TQ_TAG_TEXT);
        // An event without text keeps the length 0 and succeeds.
        if (text) *length = tqArcTextSize(text);
        return (TQRESULT)0;
    });
}

int TQAPI TQArcGetEventText(RKMM_HANDLE event, void *buffer, uint32_t size)
{
    return withEvent(event, buffer, [&](TQ_ARC_EVENT *e) {
        return tqApiTextGet(fieldText(e->fields, TQ_TAG_TEXT), buffer, size);
    });
}

int TQAPI TQArcGetEventClearText(RKMM_HANDLE event, void *buffer, uint32_t *size)
{
    return withEvent(event, size, [&](TQ_ARC_EVENT *e) {
        const char *text = fieldText(e->fields, TQ_TAG_PLAIN_TEXT);
        // Having no clear text is not an error. The buffer may be null in this case, and the
        // caller's size is left unchanged.
        if (!text) {
            if (buffer) tqApiTextGet(nullptr, buffer, *size);
            return (TQRESULT)0;
        }
        return tqArcTextOut(text, buffer, size);
    });
}

int TQAPI TQArcGetEventSourceLength(RKMM_HANDLE event, uint32_t *length)
{
    if (length) *length = 0;
    return withEvent(event, length, [&](TQ_ARC_EVENT *e) {
        const char *id = nullptr;
        TQRESULT r = sourceId(e, &id);
        // The length is taken from the same id that TQArcGetEventSource copies out, so a buffer
        // can be sized with this call first.
        if (!r) *length = tqArcTextSize(id);
        return r;
    });
}

int TQAPI TQArcGetEventSource(RKMM_HANDLE event, void *buffer, uint32_t size)
{
    return withEvent(event, buffer, [&](TQ_ARC_EVENT *e) {
        tqApiTextGet(nullptr, buffer, size);
        const char *id = nullptr;
        TQRESULT r = sourceId(e, &id);
        return r ? r : tqApiTextGet(id, buffer, size);
    });
}

int TQAPI TQArcGetEventSourceFirstName(RKMM_HANDLE event, void *buffer, uint32_t *size)
{
    return sourceName(event, TQ_TAG_FIRST_NAME, buffer, size);
}

int TQAPI TQArcGetEventSourceLastName(RKMM_HANDLE event, void *buffer, uint32_t *size)
{
    return sourceName(event, TQ_TAG_LAST_NAME, buffer, size);
}

int TQAPI TQArcGetEventSourceFullName(RKMM_HANDLE event, void *buffer, uint32_t *size)
{
    return sourceName(event, TQ_TAG_FULL_NAME, buffer, size);
}

int TQAPI TQArcGetEventTarget(RKMM_HANDLE event, void *buffer, uint32_t *size)
{
    return targetText(event, TQ_TAG_DN, buffer, size);
}

int TQAPI TQArcGetEventTargetFirstName(RKMM_HANDLE event, void *buffer, uint32_t *size)
{
    return targetText(event, TQ_TAG_FIRST_NAME, buffer, size);
}

int TQAPI TQArcGetEventTargetLastName(RKMM_HANDLE event, void *buffer, uint32_t *size)
{
    return targetText(event, TQ_TAG_LAST_NAME, buffer, size);
}

int TQAPI TQArcGetEventTargetFullName(RKMM_HANDLE event, void *buffer, uint32_t *size)
{
    return targetText(event, TQ_TAG_FULL_NAME, buffer, size);
}

int TQAPI TQArcReleaseEvent(RKMM_HANDLE *event)
{
    // The event's reference on its session is given up only when the event itself is destroyed, so
    // an event still held keeps its session alive.
    return tqArcRelease(event, offsetof(TQ_ARC_EVENT, references), destroyEvent);
}
