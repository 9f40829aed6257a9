// A record's presence: taken from contact-list and reply details while it
// is unknown, and asked of the server with "getstatus" at most once per
// interval.
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "toolkit/tqmem.h"
#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqapi.h"
#include "tqsession.h"
#include "tqtcpconn.h"
#include "userstat.h"

namespace {

enum { TAG_STATUS = 151, TAG_DN = 153, TAG_STATUS_TEXT = 156, TAG_CAPABILITIES = 214 };

uint32_t clockGMT(void)
{
    uint32_t now = 0;
    RkdateGetGMT(&now, 0);
    return now;
}

// Stores 151, 156 and 214 of the list while the status is unknown. The
// record lock is held. Fields of the wrong wire type count as absent.
void applyPresence(TQ_STATUS *s, RKF_FIELD *list)
{
    if (s->status) return;
    const char *code = tqFieldText(list, TAG_STATUS, true);
    if (!code) return;
    char *end = nullptr;
    unsigned long n = strtoul(code, &end, 10);
    if (!*code || *end || n > 0xFFFF) return;
    s->status = (uint16_t)n;
    tqMemFree(&s->text);
    const char *text = tqFieldText(list, TAG_STATUS_TEXT, true);
    if (text) tqStrDup(&s->text, text, 0);
    uint32_t caps = 0;
    if (tqFieldNumber(list, TAG_CAPABILITIES, &caps)) s->capabilities = caps;
}

} // namespace

uint32_t (*tqStatusClock)(void) = clockGMT;

TQRESULT tqStatusAttachDetails(RKMM_HANDLE record, bool listUse, RKF_FIELD *details)
{
    TQ_STATUS *s = nullptr;
    TQRESULT r = tqStatusLock(record, &s);
    if (r) return r;
    applyPresence(s, details);
    // Details beyond the presence replace the record's (a search result's).
    bool more = false;
    for (RKF_FIELD *f = details; f && f->tag && !more; f++)
        more = f->tag != TAG_STATUS && f->tag != TAG_STATUS_TEXT && f->tag != TAG_CAPABILITIES &&
               f->tag != RKF_TAG_DELETED;
    RKF_FIELD *rest = nullptr;
    if (more) r = tqFieldListCopy(&rest, details, 0);
    for (uint16_t tag : {TAG_STATUS, TAG_STATUS_TEXT, TAG_CAPABILITIES})
        while (!r && tqFieldFind(tag, rest)) r = tqFieldListRemove(&rest, tag);
    if (rest && !rest->tag) tqFieldListFree(&rest);
    if (!r && rest) {
        tqFieldListFree(&s->details);
        s->details = rest;
        s->detailsFetched = 1;
    } else {
        tqFieldListFree(&rest);
    }
    if (!r && listUse) s->listUses++;
    tqStatusUnlock(record);
    return r;
}

TQRESULT tqStatusRefresh(RKMM_HANDLE record, uint16_t *status, char *text, uint32_t size)
{
    if (!record || !status) return TQ_ERR_ARG;
    *status = 0;
    if (text && size) text[0] = 0;
    TQ_STATUS *s = nullptr;
    TQRESULT r = RKMEM_LOCK(record, &s);
    if (r || !s) return TQ_ERR_ARG;
    RKMM_HANDLE user = s->user;
    RKMM_UNLOCK(record);

    // The own DN, read before the record lock (the user lock comes first).
    char *own = nullptr;
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u) == 0) {
        if (u->ownDn) tqStrDup(&own, u->ownDn, 0);
        tqUserUnlock(user);
    }
    char *dn = nullptr;
    r = tqStatusLock(record, &s);
    if (r) {
        tqMemFree(&own);
        return r;
    }
    uint32_t now = tqStatusClock();
    if (!s->status && !(own && UTF8CompareNoCase(own, s->dn, 0) == 0) &&
        (!s->lastRefresh || (uint32_t)(now - s->lastRefresh) > TQ_STATUS_REFRESH_AFTER)) {
        s->lastRefresh = now;
        tqStrDup(&dn, s->dn, 0);
    }
    tqStatusUnlock(record);
    tqMemFree(&own);

    if (dn) {
        // Sent without the record lock; a failure keeps what the record had.
        RKF_FIELD *req = nullptr, *reply = nullptr;
        TQRESULT result = 0;
        TQRESULT sent = tqFieldAdd(&req, TAG_DN, (uint32_t)strlen(dn) + 1, 0, 0, (uintptr_t)dn, RKF_TYPE_TEXT);
        if (!sent) dn = nullptr;
        else tqMemFree(&dn);
        if (!sent) sent = tqTcpSendCommandEx(user, TQ_SEND_CHECK_THREAD, "getstatus", &result, req, &reply);
        tqFieldListFree(&req);
        if (!sent && !result && reply && tqStatusLock(record, &s) == 0) {
            applyPresence(s, reply);
            tqStatusUnlock(record);
        }
        tqFieldListFree(&reply);
    }
    r = tqStatusLock(record, &s);
    if (r) return r;
    *status = s->status;
    if (text && size && s->text) {
        strncpy(text, s->text, size - 1);
        text[size - 1] = 0;
    }
    tqStatusUnlock(record);
    return 0;
}
