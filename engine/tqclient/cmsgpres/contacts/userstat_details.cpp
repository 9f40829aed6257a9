// Directory details of a status record: fetched once with "getdetails",
// kept as the reply's 134 list without the presence parts, and read by tag
// or as custom attributes (137).
#include <string.h>

#include <initializer_list>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "userstat.h"

namespace {

// Takes every presence part (151, 156, 214) out of a details list, and
// frees the list when nothing else is left.
void stripPresence(RKF_FIELD **list)
{
    // The search repeats for each tag, so several fields of one kind all go. An absent list is
    // allowed and stays absent.
    for (uint16_t tag : {TQ_TAG_STATUS, TQ_TAG_TEXT, TQ_TAG_CAPABILITIES})
        while (*list && tqFieldFind(tag, *list)) tqFieldListRemove(list, tag);
    // A first field with tag 0 is the end mark, so nothing is left. Freeing the list matters
    // because tqStatusEnsureDetails takes a non-null list to mean that there are details.
    if (*list && !(*list)->tag) tqFieldListFree(list);
}

// Walks to the end mark even after the entry is found, because *count is the total. An index past
// the end gives null. The result points into the details, so the record must stay locked while it
// is used.
RKF_FIELD *attributeAt(RKF_FIELD *details, uint32_t index, uint32_t *count)
{
    RKF_FIELD *list = tqFieldNested(details, TQ_TAG_ATTRIBUTES);
    uint32_t n = 0;
    RKF_FIELD *found = nullptr;
    for (RKF_FIELD *e = list; e && e->tag; e++, n++)
        if (n == index) found = e;
    if (count) *count = n;
    return found;
}

// No text counts as success and leaves *out as it was, so callers set it to null first.
TQRESULT dupOrNull(char **out, const char *text) { return text ? tqStrDup(out, text, 0) : 0; }

} // namespace

// Success alone does not promise a reply: 0 can come back with *answered false, so a caller that
// needs the reply checks both. *reply is written only on success, and the caller then frees it.
TQRESULT tqStatusSend(RKMM_HANDLE user, const char *command, RKF_FIELD *req, RKF_FIELD **reply, bool *answered)
{
    *answered = false;
    RKF_FIELD *got = nullptr;
    TQRESULT r = tqTcpRequest(user, command, req, reply ? &got : nullptr, reply ? TQ_REPLY_NEEDED : TQ_REPLY_OPTIONAL);
    // A reply the listener thread cannot wait for: not asked, nothing to take in.
    if (r == TQ_ERR_NOT_NOW && reply && tqTcpMayWait(user)) return 0;
    *answered = !r;
    if (reply && !r) *reply = got;
    else tqFieldListFree(&got);
    return r;
}

// Applies a details list; the remaining details replace the record's when
// there are any, or always with `replace` (a fetch's answer).
static TQRESULT applyDetails(RKMM_HANDLE record, RKF_FIELD *details, TQ_LIST_USE use, bool replace)
{
    // Contact-list entries carry the presence alone: nothing to copy then.
    bool more = false;
    for (RKF_FIELD *f = details; f && f->tag && !more; f++)
        more = f->tag != TQ_TAG_STATUS && f->tag != TQ_TAG_TEXT && f->tag != TQ_TAG_CAPABILITIES &&
               f->tag != RKF_TAG_DELETED;
    RKF_FIELD *copy = nullptr;
    // Copied before the record lock is taken, so a failure here leaves the record untouched.
    TQRESULT r = more ? tqFieldListCopy(&copy, details, 0) : 0;
    if (!r) stripPresence(&copy);
    TQ_STATUS *s = nullptr;
    if (!r) r = tqStatusLock(record, &s);
    if (r) {
        tqFieldListFree(&copy);
        return r;
    }
    // Presence is read from the caller's list, since the copy has lost those parts.
    tqStatusApplyPresence(s, details);
    // With replace and nothing left to keep, the details become null but still count as fetched,
    // so an empty answer is not asked for again in this round.
    if (copy || replace) {
        tqFieldListFree(&s->details);
        s->details = copy;
        tqStatusDetailsMarkFetched(s);
    }
    // From 0 both uses give 1; from 2, TQ_LIST_USE_FIRST leaves 2 while TQ_LIST_USE_ONE makes it
    // 3.
    if (use == TQ_LIST_USE_ONE || (use == TQ_LIST_USE_FIRST && !s->listUses)) s->listUses++;
    tqStatusUnlock(record);
    return 0;
}

// Without replace, a list that carries presence alone leaves the earlier details and their fetched
// mark in place.
TQRESULT tqStatusApplyDetails(RKMM_HANDLE record, RKF_FIELD *details, TQ_LIST_USE use)
{
    return applyDetails(record, details, use, false);
}

TQRESULT tqStatusFetchDetails(RKMM_HANDLE user, RKMM_HANDLE record)
{
    TQ_STATUS *s = nullptr;
    TQRESULT r = tqStatusLock(record, &s);
    if (r) return r;
    RKF_FIELD *req = nullptr;
    r = tqFieldAddText(&req, TQ_TAG_DN, s->dn);
    // Released before sending, so the record is not kept locked while the server answers.
    tqStatusUnlock(record);
    RKF_FIELD *reply = nullptr;
    bool answered = false;
    if (!r) r = tqStatusSend(user, "getdetails", req, &reply, &answered);
    tqFieldListFree(&req);
    if (r == TQ_ERR_UNKNOWN_USER) {
        // The server knows no such user: the record says so.
        if (tqStatusLock(record, &s) == 0) {
            // The mark stops further requests in this round; tqStatusSet clears it when a valid
            // status arrives. This path returns 0, and tqStatusEnsureDetails then finds no list
            // and reports TQ_ERR_NO_DETAILS.
            tqStatusDetailsMarkFetched(s);
            s->status = kStatusInvalid;
            tqMemFree(&s->text);
            tqFieldListFree(&s->details);
            tqStatusUnlock(record);
        }
        return 0;
    }
    // Without an answer the record keeps what it had and gets no new mark, so the next caller that
    // needs details asks again.
    if (r || !answered) return r;
    r = applyDetails(record, tqFieldNested(reply, TQ_TAG_REPLY_DATA), TQ_LIST_USE_NONE, true);
    tqFieldListFree(&reply);
    return r;
}

TQRESULT tqStatusEnsureDetails(RKMM_HANDLE record)
{
    TQ_STATUS *s = nullptr;
    TQRESULT r = tqStatusLock(record, &s);
    if (r) return r;
    // A record marked in round 3 is out of date once the user's round is 4, even if it still has a
    // list.
    bool fetch = !tqStatusDetailsFetched(s);
    RKMM_HANDLE user = s->user;
    tqStatusUnlock(record);
    if (fetch) r = tqStatusFetchDetails(user, record);
    if (r) return r;
    r = tqStatusLock(record, &s);
    if (r) return r;
    // Details from an earlier round still pass this test when the fetch returned 0 without an
    // answer.
    bool empty = !s->details;
    tqStatusUnlock(record);
    return empty ? TQ_ERR_NO_DETAILS : 0;
}

TQRESULT tqStatusGetDetailText(RKMM_HANDLE record, uint16_t tag, char **text)
{
    *text = nullptr;
    TQRESULT r = tqStatusEnsureDetails(record);
    TQ_STATUS *s = nullptr;
    if (!r) r = tqStatusLock(record, &s);
    if (r) return r;
    const char *found = nullptr;
    // Presence tags find nothing here, because applyDetails strips them before the list is kept.
    RKF_FIELD *f = tqFieldFind(tag, s->details);
    if (f && f->method != RKF_METHOD_OMIT) tqFieldNameText(f, &found);
    // Copied under the lock, as the found text belongs to the record. A missing tag gives 0 with a
    // null text.
    r = dupOrNull(text, found);
    tqStatusUnlock(record);
    return r;
}

TQRESULT tqStatusGetAttribute(RKMM_HANDLE record, uint32_t index, char **name, char **value, uint32_t *count)
{
    *name = *value = nullptr;
    if (count) *count = 0;
    TQRESULT r = tqStatusEnsureDetails(record);
    TQ_STATUS *s = nullptr;
    if (!r) r = tqStatusLock(record, &s);
    if (r) return r;
    uint32_t n = 0;
    RKF_FIELD *e = attributeAt(s->details, index, &n);
    if (count) *count = n;
    // A caller that asks for the count may probe past the end: with 3 attributes, index 5 gives 0
    // and a count of 3, but TQ_ERR_INDEX when count is null.
    if (!count && !e) r = TQ_ERR_INDEX;
    RKF_FIELD *entry = e && tqFieldIsNested(e) ? reinterpret_cast<RKF_FIELD *>(e->value) : nullptr;
    const char *attrName = tqFieldText(entry, TQ_TAG_PAIR_NAME);
    // An entry without a name gives neither name nor value.
    if (!r && attrName) r = dupOrNull(name, attrName);
    if (!r && attrName) r = dupOrNull(value, tqFieldText(entry, TQ_TAG_PAIR_VALUE));
    tqStatusUnlock(record);
    // The name may already be copied when the value fails; on an error the caller gets neither.
    if (r) {
        tqMemFree(name);
        tqMemFree(value);
    }
    return r;
}

TQRESULT tqStatusGetAttributeByName(RKMM_HANDLE record, const char *name, char **value)
{
    *value = nullptr;
    TQRESULT r = tqStatusEnsureDetails(record);
    TQ_STATUS *s = nullptr;
    if (!r) r = tqStatusLock(record, &s);
    if (r) return r;
    for (RKF_FIELD *e = tqFieldNested(s->details, TQ_TAG_ATTRIBUTES); e && e->tag; e++) {
        RKF_FIELD *entry = tqFieldIsNested(e) ? reinterpret_cast<RKF_FIELD *>(e->value) : nullptr;
        const char *n = tqFieldText(entry, TQ_TAG_PAIR_NAME);
        // The first entry whose name matches wins. No match returns 0 with a null value, the same
        // as a match that has no value.
        if (!n || !RkAsciiEqualNoCase(n, name)) continue;
        r = dupOrNull(value, tqFieldText(entry, TQ_TAG_PAIR_VALUE));
        break;
    }
    tqStatusUnlock(record);
    return r;
}

TQRESULT tqStatusLookupDN(RKMM_HANDLE user, const char *id, char dn[TQ_STATUS_DN_SIZE], RKMM_HANDLE *record)
{
    *record = 0;
    dn[0] = 0;
    RKF_FIELD *req = nullptr, *reply = nullptr;
    bool answered = false;
    TQRESULT r = tqFieldAddText(&req, TQ_TAG_UID, id);
    if (!r) r = tqStatusSend(user, "getdetails", req, &reply, &answered);
    tqFieldListFree(&req);
    // Here a missing answer is an error, because there would be no DN to hand back.
    if (!r && !answered) r = TQ_ERR_NOT_NOW;
    RKF_FIELD *details = r ? nullptr : tqFieldNested(reply, TQ_TAG_REPLY_DATA);
    const char *found = tqFieldText(details, TQ_TAG_DN);
    if (!r && (!found || !*found)) r = TQ_ERR_BAD_REPLY;
    // The size includes the closing zero, so a DN of exactly TQ_STATUS_DN_SIZE characters is
    // already too long for strcpy.
    if (!r && strlen(found) >= TQ_STATUS_DN_SIZE) r = TQ_ERR_TOO_LONG;
    if (!r) {
        strcpy(dn, found);
        r = tqStatusGet(user, dn, true, record);
    }
    // The same reply fills the record, which saves a second request. The details and the found DN
    // point into the reply, so it is freed last.
    if (!r) r = applyDetails(*record, details, TQ_LIST_USE_NONE, true);
    // On success the reference passes to the caller; on failure it is given back and *record
    // becomes 0.
    if (r) tqStatusRelease(record);
    tqFieldListFree(&reply);
    return r;
}

TQRESULT tqStatusFetchForList(RKMM_HANDLE user, RKF_FIELD *contacts)
{
    RKF_FIELD *req = nullptr, *reply = nullptr;
    TQRESULT r = 0;
    // Gathers the DNs of all contacts with out-of-date details into one request. Contacts without
    // a status record are passed over.
    for (RKF_FIELD *f = contacts; !r && f && f->tag; f++) {
        if (f->type != RKF_TYPE_OBJECT || !f->value) continue;
        RKMM_HANDLE record = 0;
        if (tqContactStatusRecord(f->value, &record)) continue;
        TQ_STATUS *s = nullptr;
        if (tqStatusLock(record, &s) == 0) {
            if (!tqStatusDetailsFetched(s)) r = tqFieldAddText(&req, TQ_TAG_DN, s->dn);
            tqStatusUnlock(record);
        }
        tqStatusRelease(&record);
    }
    bool answered = false;
    // When no DN was gathered there is no request and the result is 0.
    if (!r && req) r = tqStatusSend(user, "getdetails", req, &reply, &answered);
    tqFieldListFree(&req);
    for (RKF_FIELD *f = reply; !r && answered && f && f->tag; f++) {
        if (f->tag != TQ_TAG_REPLY_DATA || !tqFieldIsNested(f) || f->method == RKF_METHOD_OMIT) continue;
        RKF_FIELD *details = reinterpret_cast<RKF_FIELD *>(f->value);
        const char *dn = tqFieldText(details, TQ_TAG_DN);
        RKMM_HANDLE record = 0;
        // Answers are matched to records by their DN, not by their order. A record made here has
        // just this one reference, so the release below removes it again.
        if (!dn || !*dn || tqStatusGet(user, dn, true, &record)) continue;
        r = applyDetails(record, details, TQ_LIST_USE_NONE, true);
        tqStatusRelease(&record);
    }
    tqFieldListFree(&reply);
    return r;
}

TQRESULT tqStatusGetOfDN(RKMM_HANDLE user, RKMM_HANDLE record, const char *dn, uint16_t *status, char **text)
{
    if (!status) return TQ_ERR_ARG;
    *status = 0;
    if (text) *text = nullptr;
    RKMM_HANDLE own = 0;
    if (!record) {
        if (!dn) return TQ_ERR_ARG;
        // A DN that is not in the cache is no error: the status stays 0, and neither a record nor
        // a request is made.
        if (tqStatusGet(user, dn, false, &own)) return 0;
        record = own;
    }
    TQ_STATUS *s = nullptr;
    TQRESULT r = tqStatusLock(record, &s);
    if (!r) {
        *status = s->status;
        if (text && s->text) r = tqStrDup(text, s->text, 0);
        tqStatusUnlock(record);
    }
    // Gives back just the reference taken here; a record passed in by the caller leaves own at 0,
    // and the release does nothing.
    tqStatusRelease(&own);
    return r;
}
