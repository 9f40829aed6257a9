// Running a search: starting it with "createsearch", polling it with
// "getresults", and handing out a result as a contact with its details.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqsearch.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcp.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/contacts/userstat.h"

namespace {

const uint32_t kNoIndex = 0xFFFFFFFFu;

// Appends the search id as decimal text.
TQRESULT addSearchId(RKF_FIELD **list, uint32_t id)
{
    char text[12];
    snprintf(text, sizeof text, "%u", (unsigned)id);
    return tqFieldAddText(list, TQ_TAG_OBJECT_ID, text);
}

bool counted(const RKF_FIELD *entry) { return entry->tag != RKF_TAG_DELETED && entry->method != RKF_METHOD_OMIT; }

uint32_t resultCount(RKF_FIELD *results)
{
    uint32_t n = 0;
    for (RKF_FIELD *f = results; f && f->tag; f++) n += counted(f);
    return n;
}

// The result at the index, counting only the entries that count.
RKF_FIELD *resultAt(RKF_FIELD *results, uint32_t index)
{
    for (RKF_FIELD *f = results; f && f->tag; f++) {
        if (!counted(f)) continue;
        if (!index--) return f;
    }
    return nullptr;
}

// The contact of a result: the one object of its DN, whose status record
// takes a copy of the result's details.
TQRESULT resultContact(RKMM_HANDLE user, RKF_FIELD *entry, RKMM_HANDLE *out)
{
    RKF_FIELD *details = tqFieldIsNested(entry) ? reinterpret_cast<RKF_FIELD *>(entry->value) : nullptr;
    const char *dn = tqFieldText(details, TQ_TAG_DN);
    if (!dn || !*dn) return 0;
    RKMM_HANDLE contact = 0;
    TQRESULT r = tqContactGetForDN(user, dn, &contact);
    if (r) return r;
    TQ_CONTACT *c = nullptr;
    r = tqContactLock(contact, &c);
    if (!r) {
        RKMM_HANDLE status = 0;
        RKF_FIELD *copy = nullptr;
        r = tqContactStatusRecord(contact, &status);
        if (!r) r = tqFieldListCopy(&copy, details, 0);
        if (!r) r = tqStatusAttachDetails(status, false, copy);
        tqFieldListFree(&copy);
        tqStatusRelease(&status);
        tqContactUnlock(contact);
    }
    if (r) tqContactRelease(&contact);
    *out = contact;
    return r;
}

} // namespace

TQRESULT tqSearchTakeReply(TQ_SEARCH *s, RKF_FIELD *reply)
{
    RKF_FIELD *status = tqFieldFind(TQ_TAG_STATUS, reply);
    uint16_t newStatus = s->status;
    if (status && status->method != RKF_METHOD_OMIT && status->value) {
        if (!RkDecimalToShort(tqFieldText(reply, TQ_TAG_STATUS), &newStatus)) return TQ_ERR_BAD_REPLY;
    }
    RKF_FIELD *results = tqFieldFind(TQ_TAG_REPLY_DATA, reply);
    // An empty list replaces the results too: a search that found nothing
    // must not show what an earlier run found.
    if (results && results->method != RKF_METHOD_OMIT) {
        if (!tqFieldIsNested(results)) return TQ_ERR_BAD_REPLY;
        RKF_FIELD *copy = nullptr;
        TQRESULT r = tqFieldListCopy(&copy, reinterpret_cast<RKF_FIELD *>(results->value), 0);
        if (r) return r;
        tqFieldListFree(&s->results);
        s->results = copy;
    }
    s->status = newStatus;
    return 0;
}

extern "C" int TQAPI TQSearch(RKMM_HANDLE search)
{
    TQ_SEARCH *s = nullptr;
    TQRESULT r = tqSearchLock(search, &s);
    if (r) return r;
    if (!s->user) r = TQ_ERR_ARG;
    else if (s->status == TQ_SEARCH_RUNNING || s->starting) r = TQ_ERR_SEARCH_RUNNING;
    else if (!s->query) r = TQ_ERR_NO_QUERY;
    RKF_FIELD *request = nullptr;
    uint32_t id = 0;
    RKMM_HANDLE user = s->user;
    if (!r) r = tqFieldListCopy(&request, s->query, 0);
    if (!r) r = tqSearchNextId(user, &id);
    if (!r) r = addSearchId(&request, id);
    if (r) {
        tqFieldListFree(&request);
        tqSearchUnlock(search, s);
        return r;
    }
    // The reply is awaited without the search's mutex.
    s->starting = 1;
    s->references++;
    tqSearchUnlock(search, s);
    r = tqTcpRequest(user, "createsearch", request, nullptr, TQ_REPLY_NEEDED);
    tqFieldListFree(&request);
    tqSearchLock(search, &s);
    s->starting = 0;
    if (!r) {
        s->id = id;
        s->status = TQ_SEARCH_RUNNING;
    }
    tqSearchUnlockRelease(search, s);
    return r;
}

extern "C" int TQAPI TQGetSearchResults(RKMM_HANDLE search, uint32_t index, uint16_t *status,
                                        RKMM_HANDLE *contact, uint32_t *count)
{
    if (contact) *contact = 0;
    TQ_SEARCH *s = nullptr;
    TQRESULT r = tqSearchLock(search, &s);
    if (r) return r;
    if (!s->user || !s->query) r = TQ_ERR_ARG;
    bool held = false;
    if (!r && s->status == TQ_SEARCH_RUNNING) {
        RKF_FIELD *request = nullptr, *reply = nullptr;
        uint32_t id = s->id;
        RKMM_HANDLE user = s->user;
        r = addSearchId(&request, id);
        // The reply is awaited without the search's mutex.
        if (!r) {
            held = true;
            s->references++;
            tqSearchUnlock(search, s);
            r = tqTcpRequest(user, "getresults", request, &reply, TQ_REPLY_NEEDED);
            tqSearchLock(search, &s);
        }
        // A failed poll leaves the status and results as they were, and so
        // does one answered after the search was stopped or started anew.
        if (!r && s->status == TQ_SEARCH_RUNNING && s->id == id) r = tqSearchTakeReply(s, reply);
        tqFieldListFree(&request);
        tqFieldListFree(&reply);
    }
    if (!r) {
        uint32_t n = resultCount(s->results);
        if (status) *status = s->status;
        if (count) *count = n;
        if (index != kNoIndex && contact && index < n) r = resultContact(s->user, resultAt(s->results, index), contact);
    }
    if (held) tqSearchUnlockRelease(search, s);
    else tqSearchUnlock(search, s);
    return r;
}

extern "C" int TQAPI TQGetSearchStatus(RKMM_HANDLE search, uint16_t *status)
{
    if (!status) return TQ_ERR_ARG;
    return TQGetSearchResults(search, kNoIndex, status, nullptr, nullptr);
}
