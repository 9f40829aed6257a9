// Event 103: a user's presence changed. The status cache is brought up to
// date before the callback sees the event, which names the user's contact.
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcp.h"
#include "userstat.h"

namespace {

const uint16_t kOffline = 1;

} // namespace

TQRESULT tqEvtPresence(TQ_DISPATCH *d)
{
    tqEventObjectRelease(TQ_EVOBJ_CONTACT, &d->record->objects[TQ_EVOBJ_CONTACT]);
    const char *dn = tqDispatchText(d, TQ_TAG_EVENT_SOURCE);
    if (!dn || !*dn) return TQ_ERR_BAD_REPLY;
    uint32_t status = tqDispatchNumber(d, TQ_TAG_EVENT_STATUS, kStatusInvalid);
    if (status > 0xFFFF) status = kStatusInvalid;
    const char *text = tqDispatchText(d, TQ_TAG_STATUS_TEXT);
    uint32_t capabilities = tqDispatchNumber(d, TQ_TAG_CAPABILITIES, 0);

    // "Offline" again for a user already known offline tells nothing new.
    if (status == kOffline) {
        RKMM_HANDLE record = 0;
        bool known = false;
        if (tqStatusGet(d->user, dn, false, &record) == 0) {
            TQ_STATUS *s = nullptr;
            if (tqStatusLock(record, &s) == 0) {
                known = s->status == kOffline;
                tqStatusUnlock(record);
            }
            tqStatusRelease(&record);
        }
        if (known) {
            d->suppress = 1;
            return 0;
        }
    }
    TQRESULT r = tqStatusSet(d->user, 0, dn, (uint16_t)status, text, &capabilities);
    RKMM_HANDLE contact = 0;
    if (!r) r = tqDispatchContact(d, dn, &contact);
    if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_CONTACT, contact);
    tqContactRelease(&contact);
    return r;
}
