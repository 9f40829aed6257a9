// Results pages of a session search and the summaries of their hits.
#include <stddef.h>
#include <string.h>

#include <new>

#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqarc.h"

namespace {
// Set by tqArcSetSessionFetch. While it is null, a summary that has no session yet answers
// TQ_ERR_ARC_NO_SESSION.
std::atomic<TQ_ARC_FETCH_SESSION> g_fetch{nullptr};

// Called by tqArcRelease with the record still locked; the block itself is freed there afterwards.
void destroyResults(void *record)
{
    tqFieldListFree(&static_cast<TQ_ARC_RESULTS *>(record)->hits);
}

void destroySummary(void *record)
{
    TQ_ARC_SUMMARY *s = static_cast<TQ_ARC_SUMMARY *>(record);
    tqFieldListFree(&s->participants);
    tqMemFree(&s->hit);
    tqMemFree(&s->summaryText);
    // Gives up only the summary's own reference, so a session the caller still holds lives on. If
    // none was ever fetched the handle is zero and this does nothing.
    TQArcReleaseSession(&s->session);
}

// Adds one hit text to the page's list.
TQRESULT addHit(void *context, const char *hit, uint32_t length)
{
    RKF_FIELD **hits = static_cast<RKF_FIELD **>(context);
    // The hit is a slice of the results XML without a terminator. The extra byte lets later
    // readers treat the value as a C string, while the field's length leaves it out.
    char *text = static_cast<char *>(tqMemAlloc(length + 1));
    if (!text) return TQ_ERR_NOMEM;
    memcpy(text, hit, length);
    text[length] = 0;
    TQRESULT r = tqFieldAdd(hits, TQ_TAG_ARC_HIT, length, 0, 0, (uintptr_t)text, RKF_TYPE_TEXT);
    if (r) tqMemFree(&text);
    return r;
}

// The hit texts numbered 1, 2, ... until one is missing or unreadable.
TQRESULT collectHits(const char *xml, RKF_FIELD **hits) { return tqArcXmlEachHit(xml, addHit, hits); }

// Works on its own copy of the hit, so the summary stays usable after the results page is
// released.
TQRESULT makeSummary(RKMM_HANDLE arcUser, const char *hit, RKMM_HANDLE *summary)
{
    char *copy = nullptr;
    TQRESULT r = tqStrDup(&copy, hit ? hit : "", 0);
    if (r) return r;
    RKF_FIELD *participants = nullptr;
    r = tqArcXmlReadParticipants(copy, &participants);
    if (r == TQ_ERR_ARC_NOT_XML) r = 0; // no participants; its getters say the rest
    TQ_ARC_SUMMARY *s = nullptr;
    if (!r) r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_ARC_SUMMARY), summary, &s);
    // No record owns the list and the copy yet, so both are freed here. This also covers a
    // participant list that was only partly read.
    if (r) {
        tqFieldListFree(&participants);
        tqMemFree(&copy);
        return r;
    }
    // The block is raw memory, so the atomic is constructed in place. The single reference belongs
    // to the caller.
    new (&s->references) std::atomic<uint16_t>(1);
    s->arcUser = arcUser;
    s->hit = copy;
    s->participants = participants;
    RKMM_UNLOCK(*summary);
    return 0;
}

// Runs `body` on the summary's participants, or on its session's when the
// hit names none.
template <typename F> int withParticipants(TQ_ARC_SUMMARY *s, F body)
{
    // A hit that names participants is answered locally. Otherwise the session is needed, and the
    // first such call may run the fetch function.
    if (tqArcEntryCount(s->participants, TQ_TAG_PARTICIPANT)) return body(s->participants);
    RKMM_HANDLE session = 0;
    TQRESULT r = tqArcSummaryGetSession(s, &session);
    if (r) return r;
    // `body` runs inside this call because the list belongs to the session record.
    r = tqArcWith<TQ_ARC_SESSION>(session, &session, [&](TQ_ARC_SESSION *rec) {
        RKF_FIELD *list = nullptr;
        TQRESULT e = tqArcSessionParticipants(rec, &list);
        return e ? e : (TQRESULT)body(list);
    });
    // Returns the reference taken above. The summary keeps its own, so the next call reuses the
    // session instead of fetching it again.
    TQArcReleaseSession(&session);
    return r;
}

// Shared by the four participant getters, which differ only in the tag they ask for.
int summaryParticipantText(RKMM_HANDLE summary, uint32_t index, uint16_t tag, void *buffer, uint32_t size)
{
    return tqArcWith<TQ_ARC_SUMMARY>(summary, buffer, [&](TQ_ARC_SUMMARY *s) {
        tqApiTextGet(nullptr, buffer, size);
        return (TQRESULT)withParticipants(
            s, [&](RKF_FIELD *list) { return tqArcParticipantText(list, index, tag, buffer, size); });
    });
}
} // namespace

void tqArcSetSessionFetch(TQ_ARC_FETCH_SESSION fetch) { g_fetch.store(fetch); }

// availHits is stored as given and not checked against the hits found in the XML, so the two can
// differ. Without XML the page is still created, with no hits.
TQRESULT tqArcResultsCreate(RKMM_HANDLE arcUser, uint32_t availHits, const char *resultsXml, RKMM_HANDLE *results)
{
    if (!results) return TQ_ERR_ARG;
    *results = 0;
    RKF_FIELD *hits = nullptr;
    TQRESULT r = resultsXml ? collectHits(resultsXml, &hits) : 0;
    TQ_ARC_RESULTS *page = nullptr;
    if (!r) r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_ARC_RESULTS), results, &page);
    // Hits collected before a failure have no page to own them.
    if (r) {
        tqFieldListFree(&hits);
        return r;
    }
    new (&page->references) std::atomic<uint16_t>(1);
    page->arcUser = arcUser;
    page->availHits = availHits;
    page->hits = hits;
    RKMM_UNLOCK(*results);
    return 0;
}

// Expects a locked summary. The first successful call fetches and parses the session, later ones
// only add a reference; either way the caller must release the handle it gets.
TQRESULT tqArcSummaryGetSession(TQ_ARC_SUMMARY *summary, RKMM_HANDLE *session)
{
    *session = 0;
    if (summary->session) {
        TQRESULT r = tqArcSessionAddRef(summary->session);
        if (!r) *session = summary->session;
        return r;
    }
    if (!summary->hit) return TQ_ERR_ARC_NOT_XML;
    char *request = nullptr;
    TQRESULT r = tqArcMakeSessionRequest(summary->hit, &request);
    if (r) return r;
    // Loaded once, so the null test and the call use the same function even if another one is set
    // in between.
    TQ_ARC_FETCH_SESSION fetch = g_fetch.load();
    char *xml = nullptr;
    r = fetch ? fetch(summary->arcUser, request, &xml) : TQ_ERR_ARC_NO_SESSION;
    tqMemFree(&request);
    // A fetch that reports success but delivers no text counts as no session.
    if (!r && !xml) r = TQ_ERR_ARC_NO_SESSION;
    // The summary keeps one reference, the caller gets the other.
    RKMM_HANDLE made = 0;
    // tqArcSessionCreate copies the XML, so the fetched text can be freed whatever the outcome.
    if (!r) r = tqArcSessionCreate(summary->arcUser, xml, 2, &made);
    tqMemFree(&xml);
    // summary->session is still unset here, so a later call tries the fetch again.
    if (r) return r;
    summary->session = made;
    *session = made;
    return 0;
}

int TQAPI TQArcGetAvailHits(RKMM_HANDLE results, uint32_t *hits)
{
    return tqArcWith<TQ_ARC_RESULTS>(results, hits, [&](TQ_ARC_RESULTS *page) {
        *hits = page->availHits;
        return (TQRESULT)0;
    });
}

// Each call builds a new summary, which the caller frees with TQArcReleaseSearchResult. Index 0 is
// the hit numbered 1 in the XML.
int TQAPI TQArcGetSearchResult(RKMM_HANDLE results, uint32_t index, RKMM_HANDLE *summary)
{
    if (summary) *summary = 0;
    return tqArcWith<TQ_ARC_RESULTS>(results, summary, [&](TQ_ARC_RESULTS *page) {
        // A page without any hits gives TQ_ERR_ARG, not the index error.
        if (!page->hits) return (TQRESULT)TQ_ERR_ARG;
        RKF_FIELD *hit = tqArcEntryAt(page->hits, TQ_TAG_ARC_HIT, index);
        if (!hit) return (TQRESULT)TQ_ERR_ARC_INDEX;
        return makeSummary(page->arcUser, reinterpret_cast<const char *>(hit->value), summary);
    });
}

int TQAPI TQArcReleaseResults(RKMM_HANDLE *results)
{
    return tqArcRelease(results, offsetof(TQ_ARC_RESULTS, references), destroyResults);
}

int TQAPI TQArcGetSessionStartTime(RKMM_HANDLE summary, uint32_t *time)
{
    if (time) *time = 0;
    return tqArcWith<TQ_ARC_SUMMARY>(summary, time, [&](TQ_ARC_SUMMARY *s) {
        if (!s->hit) return (TQRESULT)TQ_ERR_ARC_NOT_XML;
        char value[TQ_ARC_TIME_SIZE];
        TQRESULT r = tqArcXmlConvAttribute(s->hit, "time", value, sizeof value, nullptr);
        // The attribute is hexadecimal: "1A" gives 26.
        if (!r) RkTextToNumber(time, value, RK_RADIX_HEX, (uint16_t)strlen(value));
        return r;
    });
}

int TQAPI TQArcGetConferenceType(RKMM_HANDLE summary, uint32_t *type)
{
    // The default that stands when the hit carries no type.
    if (type) *type = 1;
    return tqArcWith<TQ_ARC_SUMMARY>(summary, type, [&](TQ_ARC_SUMMARY *s) {
        if (!s->hit) return (TQRESULT)TQ_ERR_ARC_NOT_XML;
        char value[TQ_ARC_TYPE_SIZE];
        TQRESULT r = tqArcXmlConvAttribute(s->hit, "type", value, sizeof value, nullptr);
        if (r == TQ_ERR_TOO_LONG) return r; // refused, not cut
        if (!r) RkTextToNumber(type, value, RK_RADIX_DEC, (uint16_t)strlen(value));
        // A missing type attribute, a missing conv element and a hit that is not XML all end here
        // as success with type 1.
        return (TQRESULT)0;
    });
}

// Counts the same list the participant getters index, so it too may have to fetch the session.
int TQAPI TQArcGetParticipantCount(RKMM_HANDLE summary, uint32_t *count)
{
    if (count) *count = 0;
    return tqArcWith<TQ_ARC_SUMMARY>(summary, count, [&](TQ_ARC_SUMMARY *s) {
        return (TQRESULT)withParticipants(s, [&](RKF_FIELD *list) {
            *count = tqArcEntryCount(list, TQ_TAG_PARTICIPANT);
            return (TQRESULT)0;
        });
    });
}

int TQAPI TQArcGetParticipant(RKMM_HANDLE summary, uint32_t index, void *buffer, uint32_t size)
{
    return summaryParticipantText(summary, index, TQ_TAG_DN, buffer, size);
}

int TQAPI TQArcGetParticipantFirstName(RKMM_HANDLE summary, uint32_t index, void *buffer, uint32_t size)
{
    return summaryParticipantText(summary, index, TQ_TAG_FIRST_NAME, buffer, size);
}

int TQAPI TQArcGetParticipantLastName(RKMM_HANDLE summary, uint32_t index, void *buffer, uint32_t size)
{
    return summaryParticipantText(summary, index, TQ_TAG_LAST_NAME, buffer, size);
}

int TQAPI TQArcGetParticipantFullName(RKMM_HANDLE summary, uint32_t index, void *buffer, uint32_t size)
{
    return summaryParticipantText(summary, index, TQ_TAG_FULL_NAME, buffer, size);
}

int TQAPI TQArcGetSummaryText(RKMM_HANDLE summary, void *buffer, uint32_t size)
{
    return tqArcWith<TQ_ARC_SUMMARY>(summary, buffer, [&](TQ_ARC_SUMMARY *s) {
        tqApiTextGet(nullptr, buffer, size);
        if (!s->hit) return (TQRESULT)TQ_ERR_ARC_NOT_XML;
        // The text is decoded on first use and kept until the summary is destroyed. A failure
        // leaves it null, so the next call tries again.
        if (!s->summaryText) {
            TQRESULT r = tqArcMakeSummaryText(s->hit, &s->summaryText);
            if (r) return r;
        }
        return tqApiTextGet(s->summaryText, buffer, size);
    });
}

// The caller's reference is separate from the summary's and must be released with
// TQArcReleaseSession, before or after the summary.
int TQAPI TQArcGetSession(RKMM_HANDLE summary, RKMM_HANDLE *session)
{
    if (session) *session = 0;
    return tqArcWith<TQ_ARC_SUMMARY>(summary, session,
                                     [&](TQ_ARC_SUMMARY *s) { return tqArcSummaryGetSession(s, session); });
}

int TQAPI TQArcReleaseSearchResult(RKMM_HANDLE *summary)
{
    return tqArcRelease(summary, offsetof(TQ_ARC_SUMMARY, references), destroySummary);
}
