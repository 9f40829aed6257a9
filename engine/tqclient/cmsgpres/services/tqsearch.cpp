// Search objects: creating and releasing them, defining their queries and
// stopping them.
#include "tqsearch.h"

#include <stddef.h>
#include <string.h>

#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqmarked.h"
#include "tqclient/cmsgpres/session/tqsession.h"

namespace {

// An API text as UTF-8 without its "*"; null when the text is null, empty
// or made of "*" only.
TQRESULT criterionText(const void *text, char **out)
{
    *out = nullptr;
    // A zero result can still come with a null *out, so callers test both the result and the text
    // before they use it.
    char *copy = nullptr;
    TQRESULT r = tqApiTextDup(text, &copy);
    if (r || !copy) return r;
    char *to = copy;
    // Compacts in place: to never gets ahead of from, so no unread character is overwritten.
    // "Jo*hn*" becomes "John", and "**" becomes an empty text, which is freed below.
    for (const char *from = copy; *from; from++)
        if (*from != '*') *to++ = *from;
    *to = 0;
    if (*copy) *out = copy;
    else tqMemFree(&copy);
    return 0;
}

// Appends the text as a criterion; the list owns the text on success.
TQRESULT addCriterion(RKF_FIELD **list, uint16_t tag, uint8_t method, char *text)
{
    // The length counts the terminating zero, so "Ann" is added with length 4.
    return tqFieldAdd(list, tag, (uint32_t)strlen(text) + 1, method, 0, reinterpret_cast<uintptr_t>(text),
                      RKF_TYPE_TEXT);
}

// Locks a search that may be defined: not running.
TQRESULT lockForDefine(RKMM_HANDLE search, TQ_SEARCH **s)
{
    TQRESULT r = tqSearchLock(search, s);
    if (r) return r;
    // The starting flag covers the time when "createsearch" is out and the mutex is free, but the
    // status does not say running yet. Without it the query could be replaced under a request
    // already sent.
    if ((*s)->status == TQ_SEARCH_RUNNING || (*s)->starting) {
        tqSearchUnlock(search, *s);
        return TQ_ERR_SEARCH_RUNNING;
    }
    // The old query goes before the new texts are read, so a define that fails later leaves the
    // search without one. Success returns with the search still locked, and the caller must unlock
    // it.
    tqFieldListFree(&(*s)->query);
    return 0;
}


} // namespace

uint32_t (*tqSearchClock)(void) = RkdateNowGMT;

TQRESULT tqSearchLock(RKMM_HANDLE search, TQ_SEARCH **s)
{
    void *p = nullptr;
    TQRESULT r = tqMarkedLock(search, TQ_SEARCH_MARKER, offsetof(TQ_SEARCH, mutex), TQ_ERR_NOT_SEARCH, &p);
    *s = static_cast<TQ_SEARCH *>(p);
    return r;
}

void tqSearchUnlock(RKMM_HANDLE search, TQ_SEARCH *s) { tqMarkedUnlock(search, s, offsetof(TQ_SEARCH, mutex)); }

TQRESULT tqSearchNextId(RKMM_HANDLE user, uint32_t *id)
{
    TQ_USER *u = nullptr;
    // The user lock spans both the read and the update of lastSearchId, so two threads cannot draw
    // the same id.
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    // With a last id of 1000, a clock at 1005 gives 1005, while a clock at 1000 or set back to 990
    // gives 1001.
    uint32_t now = tqSearchClock();
    *id = now > u->lastSearchId ? now : u->lastSearchId + 1;
    u->lastSearchId = *id;
    tqUserUnlock(user);
    return 0;
}

extern "C" int TQAPI TQCreateSearch(RKMM_HANDLE user, RKMM_HANDLE *search)
{
    if (search) *search = 0;
    if (!user || !search) return TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    // Only the exact text "1" permits searching; a missing field counts as a refusal. The text
    // belongs to the stored list, so it is compared before the unlock.
    const char *may = tqFieldText(u->stored, TQ_TAG_MAY_SEARCH);
    bool allowed = may && !strcmp(may, "1");
    tqUserUnlock(user);
    if (!allowed) return TQ_ERR_NOT_ALLOWED;

    RKMM_HANDLE h = 0;
    TQ_SEARCH *s = nullptr;
    r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_SEARCH), &h, &s);
    if (r) return r;
    // Until the mutex exists tqSearchUnlockRelease cannot be used, so a failure here undoes the
    // allocation by hand.
    r = svSemaphoreCreate(&s->mutex);
    if (r) {
        RKMM_UNLOCK(h);
        RKMEM_FREE(&h);
        return r;
    }
    s->marker = TQ_SEARCH_MARKER;
    s->user = user;
    s->status = TQ_SEARCH_IDLE;
    // This reference stands for the caller's handle and is given back by TQReleaseSearch.
    s->references = 1;
    RKMM_UNLOCK(h);
    *search = h;
    return 0;
}

extern "C" int TQAPI TQDefineBasicQuery(RKMM_HANDLE search, const void *name)
{
    if (!search || tqApiTextEmpty(name)) return TQ_ERR_ARG;
    TQ_SEARCH *s = nullptr;
    TQRESULT r = lockForDefine(search, &s);
    if (r) return r;
    char *text = nullptr;
    r = criterionText(name, &text);
    // A name of "*" only gives no text and no error: the call returns 0, the query stays undefined
    // and TQSearch then answers TQ_ERR_NO_QUERY.
    if (!r && text) {
        // The same text as first, last and full name, inside one group.
        RKF_FIELD *group = nullptr;
        static const uint16_t tags[] = {TQ_TAG_FIRST_NAME, TQ_TAG_LAST_NAME, TQ_TAG_FULL_NAME};
        for (uint16_t tag : tags) {
            // Each criterion needs its own copy, because the list owns the text it is given.
            char *copy = nullptr;
            r = tqStrDup(&copy, text, 0);
            if (!r) r = addCriterion(&group, tag, TQ_SEARCH_BASIC_OPERATOR, copy);
            if (r) {
                tqMemFree(&copy);
                break;
            }
        }
        // On success the group belongs to the query and must not be freed here; on failure it is
        // still ours, with the criteria added so far.
        if (!r) r = tqFieldAdd(&s->query, TQ_TAG_SEARCH_GROUP, tqFieldCount(group), TQ_SEARCH_GROUP_METHOD, 0,
                               reinterpret_cast<uintptr_t>(group), RKF_TYPE_LIST);
        if (r) tqFieldListFree(&group);
    }
    tqMemFree(&text);
    tqSearchUnlock(search, s);
    return r;
}

extern "C" int TQAPI TQDefineFullQuery(RKMM_HANDLE search, const void *firstName, uint8_t firstOp,
                                       const void *lastName, uint8_t lastOp, const void *userId, uint8_t userIdOp,
                                       const void *title, uint8_t titleOp, const void *department,
                                       uint8_t departmentOp)
{
    if (!search) return TQ_ERR_ARG;
    TQ_SEARCH *s = nullptr;
    TQRESULT r = lockForDefine(search, &s);
    if (r) return r;
    const struct {
        const void *text;
        uint8_t op;
        uint16_t tag;
    } parts[] = {{firstName, firstOp, TQ_TAG_FIRST_NAME}, {lastName, lastOp, TQ_TAG_LAST_NAME},
                 {userId, userIdOp, TQ_TAG_UID},     {title, titleOp, TQ_TAG_SEARCH_TITLE},
                 {department, departmentOp, TQ_TAG_SEARCH_DEPARTMENT}};
    // The criteria are gathered in a local list, so an error partway never leaves half a query in
    // the search. Unlike the basic query, they are added directly, without a group.
    RKF_FIELD *query = nullptr;
    for (const auto &p : parts) {
        char *text = nullptr;
        // Skipped parts add no criterion. When all five are empty the call still returns 0, with
        // no query defined.
        if (tqApiTextEmpty(p.text)) continue;
        r = criterionText(p.text, &text);
        if (!r && text) r = addCriterion(&query, p.tag, p.op, text);
        if (r) {
            tqMemFree(&text);
            tqFieldListFree(&query);
            break;
        }
    }
    s->query = query;
    tqSearchUnlock(search, s);
    return r;
}

extern "C" int TQAPI TQDefineQuery(RKMM_HANDLE search, uint8_t op, const void *userId, const void *firstName,
                                   const void *lastName)
{
    // The null title and department are skipped, so their operator 0 is never sent.
    return TQDefineFullQuery(search, firstName, op, lastName, op, userId, op, nullptr, 0, nullptr, 0);
}

extern "C" int TQAPI TQStopSearch(RKMM_HANDLE search)
{
    TQ_SEARCH *s = nullptr;
    TQRESULT r = tqSearchLock(search, &s);
    if (r) return r;
    // Only the local status changes, and other states are kept. A poll waiting for its reply finds
    // the search no longer running and drops what it received.
    if (s->status == TQ_SEARCH_RUNNING) s->status = TQ_SEARCH_STOPPED;
    tqSearchUnlock(search, s);
    return 0;
}

TQRESULT tqSearchUnlockRelease(RKMM_HANDLE search, TQ_SEARCH *s)
{
    // The test keeps the 16-bit count from wrapping to 65535.
    if (s->references) s->references--;
    // If the handle is released during a poll, the count goes from 2 to 1 and the record stays;
    // the poll's own release then frees it. The caller must not touch s after this call.
    if (s->references) {
        tqSearchUnlock(search, s);
        return 0;
    }
    // A running search is not stopped on the server.
    tqFieldListFree(&s->query);
    tqFieldListFree(&s->results);
    s->marker = 0;
    // The caller's lock is still held here, so the mutex is released before it is destroyed, and
    // the block is unlocked before it is freed.
    svSemaphoreRelease(&s->mutex);
    svSemaphoreDestroy(&s->mutex);
    RKMM_UNLOCK(search);
    return RKMEM_FREE(&search);
}

extern "C" int TQAPI TQReleaseSearch(RKMM_HANDLE *search)
{
    // Releasing a null handle succeeds and does nothing. If the lock fails, the caller's handle is
    // left as it was.
    if (!search || !*search) return 0;
    TQ_SEARCH *s = nullptr;
    TQRESULT r = tqSearchLock(*search, &s);
    if (r) return r;
    RKMM_HANDLE h = *search;
    *search = 0;
    return tqSearchUnlockRelease(h, s);
}
