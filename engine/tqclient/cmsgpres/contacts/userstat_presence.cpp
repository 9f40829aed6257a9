// A record's presence: taken from contact-list and reply details while it
// is unknown, and asked of the server with "getstatus" at most once per
// interval.
#include <stdlib.h>
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "userstat.h"

namespace {

} // namespace

// Fields of the wrong wire type count as absent.
void tqStatusApplyPresence(TQ_STATUS *s, RKF_FIELD *list)
{
    if (s->status) return;
    uint16_t status = 0;
    if (!RkDecimalToShort(tqFieldText(list, TQ_TAG_STATUS), &status)) return;
    s->status = status;
    tqMemFree(&s->text);
    const char *text = tqFieldText(list, TQ_TAG_TEXT);
    if (text) tqStrDup(&s->text, text, 0);
    uint32_t caps = 0;
    if (tqFieldNumber(list, TQ_TAG_CAPABILITIES, &caps)) s->capabilities = caps;
}

uint32_t (*tqStatusClock)(void) = RkdateNowGMT;

TQRESULT tqStatusAttachDetails(RKMM_HANDLE record, bool listUse, RKF_FIELD *details)
{
    return tqStatusApplyDetails(record, details, listUse ? TQ_LIST_USE_ONE : TQ_LIST_USE_NONE);
}

TQRESULT tqStatusAttachListed(RKMM_HANDLE record, bool added, RKF_FIELD *details)
{
    return tqStatusApplyDetails(record, details, added ? TQ_LIST_USE_ONE : TQ_LIST_USE_FIRST);
}

TQRESULT tqStatusRefresh(RKMM_HANDLE record, uint16_t *status, char *text, uint32_t size)
{
    if (!record || !status) return TQ_ERR_ARG;
    *status = 0;
    if (text && size) text[0] = 0;
    // Whether it is the own DN, asked before the record lock (the user lock
    // comes first).
    RKMM_HANDLE user = 0;
    bool own = tqStatusIsOwn(record, &user);
    if (!user) return TQ_ERR_ARG;
    TQ_STATUS *s = nullptr;
    char *dn = nullptr;
    TQRESULT r = tqStatusLock(record, &s);
    if (r) return r;
    uint32_t now = tqStatusClock(), before = s->lastRefresh;
    if (!s->status && !own &&
        (!s->lastRefresh || (uint32_t)(now - s->lastRefresh) > TQ_STATUS_REFRESH_AFTER)) {
        s->lastRefresh = now;
        tqStrDup(&dn, s->dn, 0);
    }
    tqStatusUnlock(record);

    if (dn) {
        // Sent without the record lock; a failure keeps what the record had.
        RKF_FIELD *req = nullptr, *reply = nullptr;
        bool answered = false;
        TQRESULT sent = tqFieldAddText(&req, TQ_TAG_DN, dn);
        tqMemFree(&dn);
        if (!sent) sent = tqStatusSend(user, "getstatus", req, &reply, &answered);
        tqFieldListFree(&req);
        if (tqStatusLock(record, &s) == 0) {
            if (!sent && answered) tqStatusApplyPresence(s, reply);
            // Sent from the listener thread without a reply: nothing changed.
            else if (!sent && s->lastRefresh == now) s->lastRefresh = before;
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
