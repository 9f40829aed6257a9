// Sessions: one archived conversation with its events and participants.
#include <stddef.h>
#include <string.h>

#include <new>

#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqarc.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

namespace {
// Runs under tqArcRelease's lock once the last reference is gone, whether the caller or a summary
// held it.
void destroySession(void *record)
{
    TQ_ARC_SESSION *s = static_cast<TQ_ARC_SESSION *>(record);
    tqFieldListFree(&s->events);
    tqFieldListFree(&s->participants);
    tqMemFree(&s->text);
}

// The first call for a session parses its participants; later calls use the stored list.
int sessionParticipantText(RKMM_HANDLE session, uint32_t index, uint16_t tag, void *buffer, uint32_t size)
{
    return tqArcWith<TQ_ARC_SESSION>(session, buffer, [&](TQ_ARC_SESSION *s) {
        tqApiTextGet(nullptr, buffer, size);
        RKF_FIELD *list = nullptr;
        TQRESULT r = tqArcSessionParticipants(s, &list);
        return r ? r : tqArcParticipantText(list, index, tag, buffer, size);
    });
}

// With `last` set the given index is ignored and replaced: three events give index 2. The count is
// tested first because n - 1 would wrap round for an empty list.
int getEvent(RKMM_HANDLE session, RKMM_HANDLE *event, bool last, uint32_t index)
{
    if (event) *event = 0;
    return tqArcWith<TQ_ARC_SESSION>(session, event, [&](TQ_ARC_SESSION *s) {
        if (last) {
            uint32_t n = tqArcEntryCount(s->events, TQ_TAG_ARC_EVENT);
            if (!n) return (TQRESULT)TQ_ERR_ARC_NO_EVENTS;
            index = n - 1;
        }
        RKF_FIELD *entry = tqArcEntryAt(s->events, TQ_TAG_ARC_EVENT, index);
        if (!entry) return (TQRESULT)TQ_ERR_ARC_INDEX;
        RKF_FIELD *list = nullptr;
        // Makes sure the session's participants are read before the event is created; if that
        // fails, no event is made. The list itself is not passed on, only the session record.
        TQRESULT r = tqArcSessionParticipants(s, &list);
        return r ? r : tqArcEventCreate(session, s, entry, event);
    });
}
} // namespace

// `references` is the number of holders at the start. A summary passes 2, one for itself and one
// for its caller, which saves a separate add-reference step.
TQRESULT tqArcSessionCreate(RKMM_HANDLE arcUser, const char *sessionXml, uint16_t references, RKMM_HANDLE *session)
{
    if (!session || !sessionXml) return TQ_ERR_ARG;
    *session = 0;
    char *text = nullptr;
    // The copy stays with the session because participants and start time are read from it only
    // when asked for.
    TQRESULT r = tqStrDup(&text, sessionXml, 0);
    if (r) return r;
    RKF_FIELD *events = nullptr;
    // Events are parsed at once, so a text the parser rejects never becomes a session. Events
    // added before the error are freed below.
    r = tqArcXmlParseSession(text, &events);
    TQ_ARC_SESSION *s = nullptr;
    if (!r) r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_ARC_SESSION), session, &s);
    if (r) {
        tqFieldListFree(&events);
        tqMemFree(&text);
        return r;
    }
    new (&s->references) std::atomic<uint16_t>(references);
    s->arcUser = arcUser;
    s->events = events;
    s->text = text;
    RKMM_UNLOCK(*session);
    return 0;
}

// Fails with TQ_ERR_RELEASED when the count can no longer be raised, and the caller then holds no
// reference.
TQRESULT tqArcSessionAddRef(RKMM_HANDLE session)
{
    return tqArcWith<TQ_ARC_SESSION>(session, &session, [](TQ_ARC_SESSION *s) {
        return tqRefAcquire(s->references) ? (TQRESULT)0 : (TQRESULT)TQ_ERR_RELEASED;
    });
}

// Expects a locked session. The list stays the session's property, so callers must neither free it
// nor use it after the session is gone.
TQRESULT tqArcSessionParticipants(TQ_ARC_SESSION *session, RKF_FIELD **participants)
{
    // A flag is needed because an empty list alone could not tell "read, nobody found" from "not
    // read yet".
    if (!session->participantsRead) {
        TQRESULT r = tqArcXmlReadParticipants(session->text, &session->participants);
        if (r && r != TQ_ERR_ARC_NOT_XML) {
            // Entries read before the error are dropped and the flag stays clear. Otherwise the
            // next attempt would append to them and list the same users twice.
            tqFieldListFree(&session->participants);
            return r;
        }
        session->participantsRead = 1;
    }
    *participants = session->participants;
    return 0;
}

int TQAPI TQArcSessionGetStartTime(RKMM_HANDLE session, uint32_t *time)
{
    if (time) *time = 0;
    return tqArcWith<TQ_ARC_SESSION>(session, time, [&](TQ_ARC_SESSION *s) {
        // The flag marks the value as known, since a start time of 0 could be a real one. An error
        // leaves it clear, so the attribute is looked up again next time.
        if (!s->startTimeRead) {
            char value[TQ_ARC_TIMES_SIZE];
            TQRESULT r = tqArcXmlConvAttribute(s->text, "time", value, sizeof value, nullptr);
            if (r) return r;
            // Read as hexadecimal, like the time of an event: "FF" gives 255.
            RkTextToNumber(&s->startTime, value, RK_RADIX_HEX, (uint16_t)strlen(value));
            s->startTimeRead = 1;
        }
        *time = s->startTime;
        return (TQRESULT)0;
    });
}

int TQAPI TQArcSessionGetParticipantCount(RKMM_HANDLE session, uint32_t *count)
{
    if (count) *count = 0;
    return tqArcWith<TQ_ARC_SESSION>(session, count, [&](TQ_ARC_SESSION *s) {
        RKF_FIELD *list = nullptr;
        TQRESULT r = tqArcSessionParticipants(s, &list);
        // On failure the count keeps the 0 set above.
        if (!r) *count = tqArcEntryCount(list, TQ_TAG_PARTICIPANT);
        return r;
    });
}

// The index starts at 0 and follows the order of the usr elements in the part element; users
// without an id or any name are not counted.
int TQAPI TQArcSessionGetParticipant(RKMM_HANDLE session, uint32_t index, void *buffer, uint32_t size)
{
    return sessionParticipantText(session, index, TQ_TAG_DN, buffer, size);
}

int TQAPI TQArcSessionGetParticipantFirstName(RKMM_HANDLE session, uint32_t index, void *buffer, uint32_t size)
{
    return sessionParticipantText(session, index, TQ_TAG_FIRST_NAME, buffer, size);
}

int TQAPI TQArcSessionGetParticipantLastName(RKMM_HANDLE session, uint32_t index, void *buffer, uint32_t size)
{
    return sessionParticipantText(session, index, TQ_TAG_LAST_NAME, buffer, size);
}

int TQAPI TQArcSessionGetParticipantFullName(RKMM_HANDLE session, uint32_t index, void *buffer, uint32_t size)
{
    return sessionParticipantText(session, index, TQ_TAG_FULL_NAME, buffer, size);
}

// Can be lower than the number of evt elements in the text: the parser adds no entry for one
// without type or time, or whose pidx lies past the known users.
int TQAPI TQArcGetEventCount(RKMM_HANDLE session, uint32_t *count)
{
    if (count) *count = 0;
    return tqArcWith<TQ_ARC_SESSION>(session, count, [&](TQ_ARC_SESSION *s) {
        *count = tqArcEntryCount(s->events, TQ_TAG_ARC_EVENT);
        return (TQRESULT)0;
    });
}

int TQAPI TQArcGetEvent(RKMM_HANDLE session, uint32_t index, RKMM_HANDLE *event)
{
    return getEvent(session, event, false, index);
}

// In a session without events this gives TQ_ERR_ARC_INDEX, while TQArcSessionGetEndEvent gives
// TQ_ERR_ARC_NO_EVENTS.
int TQAPI TQArcSessionGetStartEvent(RKMM_HANDLE session, RKMM_HANDLE *event)
{
    return getEvent(session, event, false, 0);
}

int TQAPI TQArcSessionGetEndEvent(RKMM_HANDLE session, RKMM_HANDLE *event)
{
    return getEvent(session, event, true, 0);
}

// Clears the caller's handle. A session obtained from a summary stays alive while the summary
// still holds its own reference.
int TQAPI TQArcReleaseSession(RKMM_HANDLE *session)
{
    return tqArcRelease(session, offsetof(TQ_ARC_SESSION, references), destroySession);
}
