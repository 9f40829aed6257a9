// Records the user holds for the session (presence events, array
// subscriptions), kept in a field list under the contact-list lock, and
// storing a presence the server pushed.
#include <string.h>

#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "tqapi.h"
#include "tqcontct.h"
#include "tqsession.h"
#include "userstat.h"

namespace {

const uint16_t kTagHeld = 6006;
const uint16_t kTagGone = 0xFFFF;
const uint16_t kInvalid = 6;

// Pins the user and takes its contact-list lock.
TQ_USER *heldLock(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return nullptr;
    if (tqContactListLock(u)) {
        RKMM_UNLOCK(user);
        return nullptr;
    }
    return u;
}

void heldUnlock(RKMM_HANDLE user, TQ_USER *u)
{
    tqContactListUnlock(u);
    RKMM_UNLOCK(user);
}

} // namespace

TQRESULT tqStatusHeldAdd(RKMM_HANDLE user, const RKMM_HANDLE *records, size_t count)
{
    TQ_USER *u = heldLock(user);
    if (!u) return TQ_ERR_RELEASED;
    TQRESULT r = 0;
    size_t i = 0;
    for (; !r && i < count; i++) r = tqFieldAdd(&u->heldStatus, kTagHeld, 0, 0, 0, records[i], RKF_TYPE_OBJECT);
    heldUnlock(user, u);
    return r;
}

void tqStatusHeldRemove(RKMM_HANDLE user, const RKMM_HANDLE *records, size_t count)
{
    TQ_USER *u = heldLock(user);
    if (!u) return;
    std::vector<RKMM_HANDLE> removed;
    for (size_t i = 0; i < count; i++)
        for (RKF_FIELD *f = u->heldStatus; f && f->tag; f++)
            if (f->tag == kTagHeld && f->value == records[i]) {
                f->tag = kTagGone;
                removed.push_back(records[i]);
                break;
            }
    for (size_t i = 0; i < removed.size(); i++) tqFieldListRemove(&u->heldStatus, kTagGone);
    if (u->heldStatus && !u->heldStatus->tag) tqFieldListFree(&u->heldStatus);
    heldUnlock(user, u);
    // The list's references go back once the lock is released.
    for (RKMM_HANDLE h : removed) tqStatusRelease(&h);
}

void tqStatusHeldReleaseAll(RKMM_HANDLE user)
{
    TQ_USER *u = heldLock(user);
    if (!u) return;
    RKF_FIELD *held = u->heldStatus;
    u->heldStatus = nullptr;
    heldUnlock(user, u);
    for (RKF_FIELD *f = held; f && f->tag; f++) {
        RKMM_HANDLE h = f->value;
        tqStatusRelease(&h);
    }
    tqFieldListFree(&held);
}

TQRESULT tqStatusSet(RKMM_HANDLE user, RKMM_HANDLE record, const char *dn, uint16_t status, const char *text,
                     const uint32_t *capabilities)
{
    bool created = false;
    RKMM_HANDLE own = 0;
    if (!record) {
        RKMM_HANDLE found = 0;
        TQRESULT r = tqStatusGetEx(user, dn, true, &created, &found);
        if (r) return r;
        own = record = found;
    }
    TQ_STATUS *s = nullptr;
    TQRESULT r = tqStatusLock(record, &s);
    if (!r) {
        // A user the server knew nothing of exists now: details again.
        if (s->status == kInvalid && status != kInvalid) s->detailsFetched = 0;
        s->status = status;
        tqMemFree(&s->text);
        if (text) r = tqStrDup(&s->text, text, 0);
        if (capabilities) s->capabilities = *capabilities;
        tqStatusUnlock(record);
    }
    // A record made here stays for the session among the held records.
    if (!r && created && tqStatusHeldAdd(user, &own, 1) == 0) return 0;
    tqStatusRelease(&own);
    return r;
}
