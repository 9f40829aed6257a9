// Conference results: the sessions of one conversation that a conference
// search found, gathered over its polls.
#include <stddef.h>
#include <string.h>

#include <new>

#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqarc.h"

namespace {
void destroyConference(void *record)
{
    TQ_ARC_CONFERENCE *c = static_cast<TQ_ARC_CONFERENCE *>(record);
    // arcUser is not released, because tqArcConferenceCreate only stores the handle and takes no
    // reference.
    tqFieldListFree(&c->sessions);
    tqFieldListFree(&c->participants);
}

// Whether `entry`'s id equals, ignoring case, the id of one of the first
// `held` entries of the list.
bool alreadyHeld(RKF_FIELD *list, uint32_t held, RKF_FIELD *entry)
{
    const char *id = tqArcEntryText(entry, TQ_TAG_DN);
    // An entry without an id cannot be matched, so it is treated as new and gets added.
    if (!id) return false;
    for (uint32_t i = 0; i < held; i++) {
        const char *other = tqArcEntryText(tqArcEntryAt(list, TQ_TAG_PARTICIPANT, i), TQ_TAG_DN);
        if (other && UTF8CompareNoCase(id, other, 0) == 0) return true;
    }
    return false;
}

// Built once, when there are sessions and no participants yet: each
// session's participants in order, leaving out those already held before
// that session. A session text that cannot be read adds no one.
TQRESULT buildParticipants(TQ_ARC_CONFERENCE *c)
{
    // A list that exists is not extended, so sessions arriving after the first participant request
    // add no one. Read the participants once polling is done.
    if (c->participants || !tqArcEntryCount(c->sessions, TQ_TAG_ARC_SESSION)) return 0;
    for (uint32_t i = 0; RKF_FIELD *s = tqArcEntryAt(c->sessions, TQ_TAG_ARC_SESSION, i); i++) {
        RKF_FIELD *found = nullptr;
        TQRESULT r = tqArcXmlReadParticipants(reinterpret_cast<const char *>(s->value), &found);
        // Fixed before this session adds anyone, so only people from earlier sessions are left
        // out. With A, B in the first session and b, C, C in the second, held is 2: b is dropped
        // and both Cs stay, giving A, B, C, C.
        uint32_t held = tqArcEntryCount(c->participants, TQ_TAG_PARTICIPANT);
        for (RKF_FIELD *f = found; !r && f && f->tag; f++) {
            if (alreadyHeld(c->participants, held, f)) continue;
            // found is freed after each session, so the entry needs a copy with a value of its
            // own. The list owns that value once tqFieldAdd succeeds; until then it has to be
            // cleared here.
            RKF_FIELD copy;
            memset(&copy, 0, sizeof copy);
            r = tqFieldCopyValue(f, &copy);
            if (!r) r = tqFieldAdd(&c->participants, copy.tag, copy.length, 0, 0, copy.value, copy.type);
            if (r) tqFieldClear(&copy);
        }
        tqFieldListFree(&found);
        // Running out of memory or list space gives up and drops the partial list, so the next
        // call builds it anew and does not take half a list for a whole one. Any other error only
        // ends this session's share, and the loop goes on.
        if (r == TQ_ERR_NOMEM || r == RKF_ERR_FULL) {
            tqFieldListFree(&c->participants);
            return r;
        }
    }
    return 0;
}

int participantText(RKMM_HANDLE conference, uint32_t index, uint16_t tag, void *buffer, uint32_t size)
{
    return tqArcWith<TQ_ARC_CONFERENCE>(conference, buffer, [&](TQ_ARC_CONFERENCE *c) {
        tqApiTextGet(nullptr, buffer, size);
        // The first request for any participant detail builds the list; later ones find it ready.
        TQRESULT r = buildParticipants(c);
        return r ? r : tqArcParticipantText(c->participants, index, tag, buffer, size);
    });
}

// The "time" of the first or last session text, read once and kept; 0
// while there are no sessions.
int sessionTime(RKMM_HANDLE conference, uint32_t *time, bool last)
{
    if (time) *time = 0;
    return tqArcWith<TQ_ARC_CONFERENCE>(conference, time, [&](TQ_ARC_CONFERENCE *c) {
        // References to the flag and the value let one body serve both ends of the conference,
        // each kept separately.
        uint8_t &read = last ? c->endTimeRead : c->startTimeRead;
        uint32_t &kept = last ? c->endTime : c->startTime;
        if (!read) {
            uint32_t n = tqArcEntryCount(c->sessions, TQ_TAG_ARC_SESSION);
            // Nothing is marked as read here, so a call made before the first session arrived does
            // not fix the time at 0.
            if (!n) return (TQRESULT)0;
            // First and last go by the order in which sessions were added; the times themselves
            // are not compared. Once the end time has been read, a session added later does not
            // change it.
            RKF_FIELD *s = tqArcEntryAt(c->sessions, TQ_TAG_ARC_SESSION, last ? n - 1 : 0);
            char value[TQ_ARC_TIMES_SIZE];
            TQRESULT r = tqArcXmlConvAttribute(reinterpret_cast<const char *>(s->value), "time", value,
                                               sizeof value, nullptr);
            // A failure is not remembered, so the next call tries the text again.
            if (r) return r;
            // The attribute is hexadecimal: "5F" gives 95.
            RkTextToNumber(&kept, value, RK_RADIX_HEX, (uint16_t)strlen(value));
            read = 1;
        }
        *time = kept;
        return (TQRESULT)0;
    });
}
} // namespace

TQRESULT tqArcConferenceCreate(RKMM_HANDLE arcUser, RKMM_HANDLE *conference)
{
    if (!conference) return TQ_ERR_ARG;
    *conference = 0;
    TQ_ARC_CONFERENCE *c = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_ARC_CONFERENCE), conference, &c);
    if (r) return r;
    // Constructed in place because the allocation runs no constructor. The count of 1 belongs to
    // the caller, who gives it back through TQArcReleaseConference.
    new (&c->references) std::atomic<uint16_t>(1);
    c->arcUser = arcUser;
    RKMM_UNLOCK(*conference);
    return 0;
}

TQRESULT tqArcConferenceSetAvailHits(RKMM_HANDLE conference, uint32_t availHits)
{
    // tqArcWith takes an output pointer before the body. There is no output here, so the address
    // of the parameter stands in, which cannot be null.
    return tqArcWith<TQ_ARC_CONFERENCE>(conference, &conference, [&](TQ_ARC_CONFERENCE *c) {
        // Each poll overwrites the figure, so it is the server's latest one and not a sum.
        c->availHits = availHits;
        return (TQRESULT)0;
    });
}

TQRESULT tqArcConferenceAddSession(RKMM_HANDLE conference, const char *sessionXml)
{
    return tqArcWith<TQ_ARC_CONFERENCE>(conference, sessionXml, [&](TQ_ARC_CONFERENCE *c) {
        char *copy = nullptr;
        // The caller frees its own text right after this call, so the conference stores a
        // duplicate. The list owns it once it is added; otherwise it is freed below.
        TQRESULT r = tqStrDup(&copy, sessionXml, 0);
        if (!r) r = tqFieldAdd(&c->sessions, TQ_TAG_ARC_SESSION, (uint32_t)strlen(copy), 0, 0, (uintptr_t)copy,
                               RKF_TYPE_TEXT);
        if (r) tqMemFree(&copy);
        return r;
    });
}

TQRESULT tqArcConferenceSessionCount(RKMM_HANDLE conference, uint32_t *count)
{
    return TQArcConferenceGetSessionCount(conference, count);
}

int TQAPI TQArcConferenceGetAvailHits(RKMM_HANDLE conference, uint32_t *hits)
{
    return tqArcWith<TQ_ARC_CONFERENCE>(conference, hits, [&](TQ_ARC_CONFERENCE *c) {
        *hits = c->availHits;
        return (TQRESULT)0;
    });
}

int TQAPI TQArcConferenceGetStartTime(RKMM_HANDLE conference, uint32_t *time)
{
    return sessionTime(conference, time, false);
}

int TQAPI TQArcConferenceGetEndTime(RKMM_HANDLE conference, uint32_t *time)
{
    return sessionTime(conference, time, true);
}

int TQAPI TQArcConferenceGetParticipantCount(RKMM_HANDLE conference, uint32_t *count)
{
    if (count) *count = 0;
    return tqArcWith<TQ_ARC_CONFERENCE>(conference, count, [&](TQ_ARC_CONFERENCE *c) {
        TQRESULT r = buildParticipants(c);
        // The count stays 0 if the list could not be built.
        if (!r) *count = tqArcEntryCount(c->participants, TQ_TAG_PARTICIPANT);
        return r;
    });
}

int TQAPI TQArcConferenceGetParticipant(RKMM_HANDLE conference, uint32_t index, void *buffer, uint32_t size)
{
    return participantText(conference, index, TQ_TAG_DN, buffer, size);
}

int TQAPI TQArcConferenceGetParticipantFirstName(RKMM_HANDLE conference, uint32_t index, void *buffer,
                                                 uint32_t size)
{
    return participantText(conference, index, TQ_TAG_FIRST_NAME, buffer, size);
}

int TQAPI TQArcConferenceGetParticipantLastName(RKMM_HANDLE conference, uint32_t index, void *buffer,
                                                uint32_t size)
{
    return participantText(conference, index, TQ_TAG_LAST_NAME, buffer, size);
}

int TQAPI TQArcConferenceGetParticipantFullName(RKMM_HANDLE conference, uint32_t index, void *buffer,
                                                uint32_t size)
{
    return participantText(conference, index, TQ_TAG_FULL_NAME, buffer, size);
}

int TQAPI TQArcConferenceGetSessionCount(RKMM_HANDLE conference, uint32_t *count)
{
    if (count) *count = 0;
    return tqArcWith<TQ_ARC_CONFERENCE>(conference, count, [&](TQ_ARC_CONFERENCE *c) {
        *count = tqArcEntryCount(c->sessions, TQ_TAG_ARC_SESSION);
        return (TQRESULT)0;
    });
}

int TQAPI TQArcConferenceGetSession(RKMM_HANDLE conference, uint32_t index, RKMM_HANDLE *session)
{
    if (session) *session = 0;
    return tqArcWith<TQ_ARC_CONFERENCE>(conference, session, [&](TQ_ARC_CONFERENCE *c) {
        // The index starts at 0 and follows the order in which the polls delivered the sessions.
        // Past the end there is no entry, which gives TQ_ERR_ARC_INDEX.
        RKF_FIELD *s = tqArcEntryAt(c->sessions, TQ_TAG_ARC_SESSION, index);
        if (!s) return (TQRESULT)TQ_ERR_ARC_INDEX;
        if (!s->value) return (TQRESULT)0; // a record without text gives no session
        // The session is made from the XML already held, under the archive user of the search that
        // found it.
        return tqArcSessionCreate(c->arcUser, reinterpret_cast<const char *>(s->value), 1, session);
    });
}

int TQAPI TQArcReleaseConference(RKMM_HANDLE *conference)
{
    return tqArcRelease(conference, offsetof(TQ_ARC_CONFERENCE, references), destroyConference);
}
