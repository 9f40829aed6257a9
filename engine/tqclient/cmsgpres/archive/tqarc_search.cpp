// Archive searches: the query, starting and stopping a session search or a
// conference search, and polling either for its results.
#include <stddef.h>
#include <string.h>

#include <new>

#include "toolkit/rkmemory.h"
#include "toolkit/rkprotect.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqarc.h"
#include "tqclient/cmsgpres/session/tqsession.h"

namespace {

// These values go to the server in TQ_TAG_SEARCH_KIND. They are unrelated to TQ_ARC_SEARCH_KIND,
// which marks a memory block as a search record.
enum : uint16_t { KIND_SESSIONS = 1, KIND_CONFERENCE = 2 };

// Participant ids travel in at most 767 bytes of UTF-8.
#define PARTICIPANT_SIZE 768
// A conference search looks two days either side of the hit.
#define CONFERENCE_WINDOW 172800u

// Compares before adding, because the sum itself could wrap. With a = 0xFFFFFFF0 and b = 0x20 the
// limit is 0xFFFFFFDF, a is above it, and the result is 0xFFFFFFFF.
uint32_t addClamped(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }
// The lower counterpart: 1000 less 172800 gives 0 and not a huge unsigned number.
uint32_t subClamped(uint32_t a, uint32_t b) { return a < b ? 0 : a - b; }

// The times of a query travel as decimal text, unlike the range fields, which addRange sends as
// numbers. A 32-bit value has at most ten digits, so the buffer has ample room.
TQRESULT addDecimal(RKF_FIELD **list, uint16_t tag, uint32_t value)
{
    char text[40];
    TQRESULT r = RkNumberToText(value, text, RK_RADIX_DEC, 0);
    if (!r) r = tqArcAddText(list, tag, text, (uint32_t)strlen(text), RKF_TYPE_TEXT);
    return r;
}

// An interface participant id, protected, as one more 155.
TQRESULT addParticipant(RKF_FIELD **list, const void *id)
{
    char text[PARTICIPANT_SIZE];
    TQRESULT r = tqApiTextToBuffer(id, text, sizeof text);
    if (!r) r = tqArcAddProtected(list, TQ_TAG_UID, text);
    return r;
}

// The range fields of a search start: the last hit wanted, the first and
// the last of this page. Sums that would pass 32 bits end at the top.
TQRESULT addRange(RKF_FIELD **list, uint32_t first, uint32_t count, uint32_t maximum, uint16_t kind)
{
    // Hits count from 1 and both ends are included. With first 21, count 20 and maximum 100 the
    // fields are 120, 21 and 40. count and maximum must be at least 1, or the subtraction would
    // wrap; the public entry points turn 0 away.
    TQRESULT r = tqFieldAddNumber(list, TQ_TAG_LAST_WANTED, RKF_TYPE_LONG, addClamped(first, maximum - 1));
    if (!r) r = tqFieldAddNumber(list, TQ_TAG_FIRST_HIT, RKF_TYPE_LONG, first);
    if (!r) r = tqFieldAddNumber(list, TQ_TAG_LAST_HIT, RKF_TYPE_LONG, addClamped(first, count - 1));
    if (!r) r = tqFieldAddNumber(list, TQ_TAG_SEARCH_KIND, RKF_TYPE_SHORT, kind);
    return r;
}

// Whether a locked block is an archive search.
bool isSearch(RKMM_HANDLE handle, TQ_ARC_SEARCH *s)
{
    uint32_t size = 0;
    // The size is tested before kind is read, so a block smaller than a search record is not read
    // past its end.
    return s && RkmemTestSize(handle, &size, __FILE__, __LINE__) == 0 && size >= sizeof(TQ_ARC_SEARCH) &&
           s->kind == TQ_ARC_SEARCH_KIND;
}

// Runs `body` on a locked archive search; 0xD101 null handle, 0xD120 not a
// search (with `needUser`, or one without archive user).
template <typename F> int withSearch(RKMM_HANDLE search, bool needUser, F body)
{
    if (!search) return TQ_ERR_ARG;
    TQ_ARC_SEARCH *s = nullptr;
    TQRESULT r = RKMEM_LOCK(search, &s);
    if (r) return r;
    // The body runs with the record locked, server requests included, and must neither unlock nor
    // free it. Its result becomes the result of the whole call.
    if (!isSearch(search, s) || (needUser && !s->arcUser)) r = TQ_ERR_ARC_NOT_SEARCH;
    else r = body(s);
    RKMM_UNLOCK(search);
    return r;
}

void destroySearch(void *record)
{
    TQ_ARC_SEARCH *s = static_cast<TQ_ARC_SEARCH *>(record);
    // Only the field lists belong to the search. The archive user is borrowed: makeSearch takes no
    // reference on it and none is dropped here, so it has to outlive its searches.
    tqFieldListFree(&s->query);
    tqFieldListFree(&s->reply);
    // With the mark cleared the block no longer passes isSearch.
    s->kind = 0;
}

TQRESULT makeSearch(RKMM_HANDLE arcUser, RKMM_HANDLE *search)
{
    TQ_ARC_SEARCH *s = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_ARC_SEARCH), search, &s);
    if (r) return r;
    // The block comes from the memory manager without any constructor having run, so the atomic is
    // constructed in place. The count of 1 is the caller's reference, given back through
    // TQArcReleaseSearch.
    new (&s->references) std::atomic<uint16_t>(1);
    s->kind = TQ_ARC_SEARCH_KIND;
    s->arcUser = arcUser;
    RKMM_UNLOCK(*search);
    return 0;
}

// Sends "searcharchive"; a reply with a search id starts the search.
TQRESULT startSearch(TQ_ARC_SEARCH *s, RKF_FIELD *fields)
{
    RKF_FIELD *reply = nullptr;
    TQRESULT r = tqArcRequest(s->arcUser, "searcharchive", fields, &reply);
    uint32_t id = 0;
    // A reply without an id, or with id 0, is an error, since polling and stopping both need the
    // id. The search's id and state change only on success, so after a failed start it is still in
    // the state it had before.
    if (!r && (!tqFieldNumber(reply, TQ_TAG_SEARCH_ID, &id) || !id)) r = TQ_ERR_ARC_MISSING;
    if (!r) {
        s->id = id;
        s->state = TQ_ARC_SEARCHING;
    }
    tqFieldListFree(&reply);
    return r;
}

// Asks for the results of an active search; the server's status becomes
// the search's state.
TQRESULT poll(TQ_ARC_SEARCH *s, RKF_FIELD **reply)
{
    RKF_FIELD *fields = nullptr;
    TQRESULT r = tqFieldAddNumber(&fields, TQ_TAG_SEARCH_ID, RKF_TYPE_LONG, s->id);
    if (!r) r = tqArcRequest(s->arcUser, "getarcresults", fields, reply);
    tqFieldListFree(&fields);
    uint32_t status = 0;
    // A reply without a status leaves the state as it was, so the search is polled again next
    // time. Once the server reports a state that tqArcStateActive does not count as active, the
    // result calls stop sending requests.
    if (!r && tqFieldNumber(*reply, TQ_TAG_SEARCH_STATE, &status)) s->state = (uint16_t)status;
    return r;
}

uint32_t numberOr0(RKF_FIELD *reply, uint16_t tag)
{
    // A missing number and a stored 0 look the same to the callers, which is what the hit count
    // below relies on.
    uint32_t v = 0;
    return tqFieldNumber(reply, tag, &v) ? v : 0;
}

} // namespace

extern "C" int TQAPI TQArcCreateSearch(RKMM_HANDLE arcUser, RKMM_HANDLE *search)
{
    if (!arcUser || !search) return TQ_ERR_ARG;
    *search = 0;
    // Nothing is sent yet; the server first hears of a session search in TQArcRangedSearch.
    return makeSearch(arcUser, search);
}

extern "C" int TQAPI TQArcDefineQuery(RKMM_HANDLE search, const void *participant, uint32_t start, uint32_t end,
                                      const void *text)
{
    return withSearch(search, false, [&](TQ_ARC_SEARCH *s) {
        // The query can change only until a start has succeeded. A start that failed leaves the
        // state alone, so the query can then still be corrected.
        if (s->state != TQ_ARC_DEFINED) return (TQRESULT)TQ_ERR_ARC_ACTIVE;
        // The old query goes before the new one is built, participants added by
        // TQArcAddParticipant included. A define that fails does not bring it back.
        tqFieldListFree(&s->query);
        RKF_FIELD *query = nullptr;
        // An empty participant or text is left out of the query, while both times are sent even
        // when they are 0.
        TQRESULT r = tqApiTextEmpty(participant) ? 0 : addParticipant(&query, participant);
        if (!r && !tqApiTextEmpty(text)) {
            char *plain = nullptr;
            // The search text has no fixed limit here, so it is converted into allocated memory
            // and not into a stack buffer like a participant id. The plain copy is freed as soon
            // as the protected one is in the list.
            r = tqApiTextDup(text, &plain);
            if (!r) r = tqArcAddProtected(&query, TQ_TAG_TEXT, plain);
            tqMemFree(&plain);
        }
        if (!r) r = addDecimal(&query, TQ_TAG_ARC_START, start);
        if (!r) r = addDecimal(&query, TQ_TAG_ARC_END, end);
        if (r) tqFieldListFree(&query);
        s->query = query;
        return r;
    });
}

extern "C" int TQAPI TQArcAddParticipant(RKMM_HANDLE search, const void *participant)
{
    if (tqApiTextEmpty(participant)) return TQ_ERR_ARG;
    return withSearch(search, false, [&](TQ_ARC_SEARCH *s) {
        if (s->state != TQ_ARC_DEFINED) return (TQRESULT)TQ_ERR_ARC_ACTIVE;
        // Appends to the query in place, so ids add up over several calls. Call it after
        // TQArcDefineQuery, which would discard earlier ids; without a define the query holds
        // participants but no times.
        return addParticipant(&s->query, participant);
    });
}

extern "C" int TQAPI TQArcRangedSearch(RKMM_HANDLE search, uint32_t first, uint32_t count, uint32_t maximum)
{
    // Zeros are refused because hits count from 1 and addRange subtracts 1 from count and maximum.
    if (!search || !first || !count || !maximum) return TQ_ERR_ARG;
    return withSearch(search, true, [&](TQ_ARC_SEARCH *s) {
        // A search that has finished or was stopped may be started again, for instance with first
        // = 21 for a second page. It then gets a new id from the server while keeping its query.
        if (tqArcStateActive(s->state)) return (TQRESULT)TQ_ERR_ARC_ACTIVE;
        if (!s->query) return (TQRESULT)TQ_ERR_ARC_NO_QUERY;
        RKF_FIELD *fields = nullptr;
        // The range goes into a copy. Added to the stored query itself, it would pile up with each
        // further start.
        TQRESULT r = tqFieldListCopy(&fields, s->query);
        if (!r) r = addRange(&fields, first, count, maximum, KIND_SESSIONS);
        if (!r) r = startSearch(s, fields);
        tqFieldListFree(&fields);
        return r;
    });
}

extern "C" int TQAPI TQArcSearch(RKMM_HANDLE search, uint32_t count, uint32_t maximum)
{
    return TQArcRangedSearch(search, 1, count, maximum);
}

extern "C" int TQAPI TQArcStopSearch(RKMM_HANDLE search)
{
    return withSearch(search, true, [&](TQ_ARC_SEARCH *s) {
        // A search that was never started stays as it is, so its query can still be defined.
        if (s->state == TQ_ARC_DEFINED) return (TQRESULT)0;
        // Remembered before the state is overwritten, because only an active search needs a
        // request to the server. The state is set first, so the search counts as stopped here even
        // if "stopsearch" fails.
        bool wasActive = tqArcStateActive(s->state);
        s->state = TQ_ARC_STOPPED;
        if (!wasActive) return (TQRESULT)0;
        RKF_FIELD *fields = nullptr;
        TQRESULT r = tqFieldAddNumber(&fields, TQ_TAG_SEARCH_ID, RKF_TYPE_LONG, s->id);
        if (!r) r = tqArcRequest(s->arcUser, "stopsearch", fields, nullptr);
        tqFieldListFree(&fields);
        return r;
    });
}

extern "C" int TQAPI TQArcGetSearchID(RKMM_HANDLE search, uint32_t *id)
{
    if (!id) return TQ_ERR_ARG;
    *id = 0;
    // No archive user is needed to read the id, which is the one from the last start that
    // succeeded.
    return withSearch(search, false, [&](TQ_ARC_SEARCH *s) {
        *id = s->id;
        return (TQRESULT)0;
    });
}

extern "C" int TQAPI TQArcReleaseSearch(RKMM_HANDLE *search)
{
    // Releasing an empty handle counts as success, which lets the conference search below clean up
    // without knowing whether a search was made.
    if (!search || !*search) return 0;
    // Anything but a search is left alone.
    TQRESULT r = withSearch(*search, false, [](TQ_ARC_SEARCH *) { return (TQRESULT)0; });
    if (r) return r;
    // tqArcRelease finds the count by its offset within TQ_ARC_SEARCH. In another kind of block
    // that place would hold something else, hence the check above.
    return tqArcRelease(search, offsetof(TQ_ARC_SEARCH, references), destroySearch);
}

extern "C" int TQAPI TQArcCreateRangedConferenceSearch(RKMM_HANDLE summary, uint32_t first, uint32_t count,
                                                       uint32_t maximum, RKMM_HANDLE *search)
{
    // Cleared ahead of the argument check, so a refused call also leaves no old handle behind.
    if (search) *search = 0;
    if (!summary || !first || !count || !maximum || !search) return TQ_ERR_ARG;
    return tqArcWith<TQ_ARC_SUMMARY>(summary, search, [&](TQ_ARC_SUMMARY *hit) {
        // The summary must carry the XML of its hit, which supplies the conversation's id and
        // time, and the archive user that the new search will run under.
        if (!hit->hit) return (TQRESULT)TQ_ERR_ARC_NOT_XML;
        if (!hit->arcUser) return (TQRESULT)TQ_ERR_ARG;
        char cid[TQ_ARC_CID_SIZE], time[TQ_ARC_TIME_SIZE];
        uint32_t size = 0, t = 0;
        TQRESULT r = tqArcXmlConvAttribute(hit->hit, "cid", cid, sizeof cid, &size);
        if (!r) r = tqArcXmlConvAttribute(hit->hit, "time", time, sizeof time, &size);
        // The hit gives its time in hexadecimal while the query takes decimal. "3E8" becomes t =
        // 1000, and the window sent is 0 to 173800, its start held at 0.
        if (!r) RkTextToNumber(&t, time, RK_RADIX_HEX, (uint16_t)strlen(time));
        RKF_FIELD *fields = nullptr;
        if (!r) r = tqArcAddProtected(&fields, TQ_TAG_OBJECT_ID, cid);
        // The window ends at 0 and at the top of 32 bits rather than wrap.
        if (!r) r = addDecimal(&fields, TQ_TAG_ARC_START, subClamped(t, CONFERENCE_WINDOW));
        if (!r) r = addDecimal(&fields, TQ_TAG_ARC_END, addClamped(t, CONFERENCE_WINDOW));
        if (!r) r = addRange(&fields, first, count, maximum, KIND_CONFERENCE);
        RKMM_HANDLE made = 0;
        // The search gets no stored query, since its fields are sent once, right here.
        // TQArcGetResults and TQArcRangedSearch therefore refuse it; its results are read through
        // TQArcGetConferenceResults.
        if (!r) r = makeSearch(hit->arcUser, &made);
        // makeSearch leaves the record unlocked, so it is locked again through its handle for the
        // start.
        if (!r) r = withSearch(made, true, [&](TQ_ARC_SEARCH *s) { return startSearch(s, fields); });
        tqFieldListFree(&fields);
        // made is still 0 when the failure came before makeSearch, and TQArcReleaseSearch accepts
        // that.
        if (r) TQArcReleaseSearch(&made);
        *search = made;
        return r;
    });
}

extern "C" int TQAPI TQArcCreateConferenceSearch(RKMM_HANDLE summary, uint32_t count, uint32_t maximum,
                                                 RKMM_HANDLE *search)
{
    return TQArcCreateRangedConferenceSearch(summary, 1, count, maximum, search);
}

extern "C" int TQAPI TQArcGetResults(RKMM_HANDLE search, uint16_t *status, RKMM_HANDLE *results, uint32_t *count)
{
    if (!search || !status || !results || !count) return TQ_ERR_ARG;
    *results = 0;
    *status = TQ_ARC_NO_STATUS;
    *count = 0;
    return withSearch(search, true, [&](TQ_ARC_SEARCH *s) {
        // Turns away conference searches, which have no stored query.
        if (!s->query) return (TQRESULT)TQ_ERR_ARG;
        // A stopped or finished search just reports its state: the call succeeds with no results
        // handle and a count of 0, and nothing is sent.
        if (!tqArcStateActive(s->state)) {
            *status = s->state;
            return (TQRESULT)0;
        }
        RKF_FIELD *reply = nullptr;
        TQRESULT r = poll(s, &reply);
        RKF_FIELD *page = r ? nullptr : tqFieldNested(reply, TQ_TAG_REPLY_DATA);
        // Asks only whether the reply data is a nested block. A block without results XML still
        // produces a results object, with xml left null; a reply without any block produces none,
        // and the caller can poll again.
        bool hasPage = !r && tqFieldIsNested(tqFieldFind(TQ_TAG_REPLY_DATA, reply));
        char *xml = nullptr;
        const char *sealed = page ? tqFieldText(page, TQ_TAG_RESULTS_XML) : nullptr;
        if (sealed) r = tqTextUnprotect(sealed, &xml);
        uint32_t n = 0;
        if (!r && hasPage) {
            // Both ends are included, so hits 21 to 40 make 20. If either number is missing or 0
            // the count stays 0.
            uint32_t first = numberOr0(reply, TQ_TAG_FIRST_HIT), last = numberOr0(reply, TQ_TAG_LAST_HIT);
            // A last hit before the first gives no count rather than a huge one.
            if (first && last && last >= first) n = last - first + 1;
            r = tqArcResultsCreate(s->arcUser, numberOr0(reply, TQ_TAG_AVAILABLE), xml, results);
        }
        tqMemFree(&xml);
        tqFieldListFree(&reply);
        // Status and count are written only on full success. After an error the caller sees
        // TQ_ARC_NO_STATUS, even though poll may already have moved the search's own state on.
        if (r) return r;
        *count = n;
        *status = s->state;
        return (TQRESULT)0;
    });
}

extern "C" int TQAPI TQArcGetConferenceResults(RKMM_HANDLE search, uint16_t *status, RKMM_HANDLE *conference,
                                               uint32_t *count)
{
    if (!search || !status || !conference || !count) return TQ_ERR_ARG;
    *status = TQ_ARC_NO_STATUS;
    *count = 0;
    return withSearch(search, true, [&](TQ_ARC_SEARCH *s) {
        TQRESULT r = 0;
        // The handle is both input and output: the caller sets it to 0 for the first poll and
        // passes the same one again, so sessions gather in one conference. If a later step fails
        // the handle stays set, and the caller still has to release it.
        if (!*conference) r = tqArcConferenceCreate(s->arcUser, conference);
        if (!r && tqArcStateActive(s->state)) {
            // The reply is held in the record, where destroySearch would free it too, and is
            // dropped again at the end of each poll.
            r = poll(s, &s->reply);
            if (!r) r = tqArcConferenceSetAvailHits(*conference, numberOr0(s->reply, TQ_TAG_AVAILABLE));
            RKF_FIELD *page = r ? nullptr : tqFieldNested(s->reply, TQ_TAG_REPLY_DATA);
            // The nested list ends at a field with tag 0. The first error ends the loop, but
            // sessions added before it stay in the conference.
            for (RKF_FIELD *f = page; !r && f && f->tag; f++) {
                if (!tqFieldIsText(f) || !f->value) continue;
                char *xml = nullptr;
                r = tqTextUnprotect(reinterpret_cast<const char *>(f->value), &xml);
                // The conference keeps a copy of its own, so the unprotected text is freed in
                // every round.
                if (!r) r = tqArcConferenceAddSession(*conference, xml);
                tqMemFree(&xml);
            }
            tqFieldListFree(&s->reply);
        }
        // Counts all sessions gathered so far and not those of this poll: three from one poll and
        // two from the next give 5. An inactive search skips the poll and reports the total too.
        if (!r) r = tqArcConferenceSessionCount(*conference, count);
        if (r) {
            *count = 0;
            return r;
        }
        *status = s->state;
        return (TQRESULT)0;
    });
}
