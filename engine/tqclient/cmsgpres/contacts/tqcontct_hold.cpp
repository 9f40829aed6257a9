// Presence holds: the conversations that involve a contact hold its
// presence, and an offline contact that is held reads as not yet known.
// The first hold and the last drop of an offline contact tell the caller
// with event 103, on the calling thread.
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "userstat.h"

namespace {

const uint32_t kEventPresence = 103;
const uint16_t kOffline = 1;

void raisePresenceEvent(RKMM_HANDLE contact)
{
    char dn[TQ_CONTACT_NAME_SIZE];
    TQ_CONTACT *c = nullptr;
    if (tqContactLock(contact, &c)) return;
    RKMM_HANDLE user = c->user;
    memcpy(dn, c->name, sizeof dn);
    tqContactUnlock(contact);
    RKMM_HANDLE event = 0;
    TQ_EVENT *e = nullptr;
    if (tqEventCreate(kEventPresence, 1, &event, &e)) return;
    TQRESULT r = tqEventSetObject(e, TQ_EVOBJ_CONTACT, contact);
    if (!r) r = tqEventSetSource(e, dn);
    RKMM_UNLOCK(event);
    tqEventRaise(user, &event);
}

// Adds `delta` (+1 or -1) to the hold count; true when the change flips
// what an offline contact reports.
TQRESULT changeHolds(RKMM_HANDLE contact, int delta, bool *flipped)
{
    *flipped = false;
    RKMM_HANDLE record = 0;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    if (r) return r;
    TQ_STATUS *s = nullptr;
    r = tqStatusLock(record, &s);
    if (!r) {
        if (delta > 0) *flipped = ++s->holds == 1;
        else if (s->holds) *flipped = --s->holds == 0;
        *flipped = *flipped && s->status == kOffline;
        tqStatusUnlock(record);
    }
    tqStatusRelease(&record);
    return r;
}

} // namespace

TQRESULT tqContactStatusHold(RKMM_HANDLE contact)
{
    bool flipped = false;
    TQRESULT r = changeHolds(contact, 1, &flipped);
    if (!r && flipped) raisePresenceEvent(contact);
    return r;
}

TQRESULT tqContactStatusDrop(RKMM_HANDLE contact)
{
    bool flipped = false;
    TQRESULT r = changeHolds(contact, -1, &flipped);
    if (!r && flipped) raisePresenceEvent(contact);
    return r;
}
