// Records the user holds for the session (presence events, array
// subscriptions, as many as there are), kept in an array under the
// contact-list lock, and storing a presence the server pushed.
#include <string.h>

#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

namespace {

// The user record with its contact-list lock taken.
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

TQRESULT tqHandlesReserve(RKMM_HANDLE **array, uint32_t *capacity, uint32_t count, size_t more)
{
    size_t need = (size_t)count + more;
    if (need <= *capacity) return 0;
    size_t grownCapacity = *capacity ? *capacity : 64;
    while (grownCapacity < need) grownCapacity *= 2;
    if (grownCapacity > UINT32_MAX) return TQ_ERR_NOMEM;
    RKMM_HANDLE *grown = static_cast<RKMM_HANDLE *>(tqMemAlloc(grownCapacity * sizeof(RKMM_HANDLE)));
    if (!grown) return TQ_ERR_NOMEM;
    if (count) memcpy(grown, *array, count * sizeof(RKMM_HANDLE));
    tqMemFree(array);
    *array = grown;
    *capacity = (uint32_t)grownCapacity;
    return 0;
}

TQRESULT tqStatusHeldAdd(RKMM_HANDLE user, const RKMM_HANDLE *records, size_t count)
{
    TQ_USER *u = heldLock(user);
    if (!u) return TQ_ERR_RELEASED;
    // All or nothing: on failure the caller still owns every reference.
    TQRESULT r = tqHandlesReserve(&u->held, &u->heldCapacity, u->heldCount, count);
    if (!r) {
        memcpy(u->held + u->heldCount, records, count * sizeof(RKMM_HANDLE));
        u->heldCount += (uint32_t)count;
    }
    heldUnlock(user, u);
    return r;
}

void tqStatusHeldRemove(RKMM_HANDLE user, const RKMM_HANDLE *records, size_t count)
{
    TQ_USER *u = heldLock(user);
    if (!u) return;
    std::vector<RKMM_HANDLE> removed;
    for (size_t i = 0; i < count; i++)
        for (uint32_t k = 0; k < u->heldCount; k++)
            if (u->held[k] == records[i]) {
                u->held[k] = u->held[--u->heldCount];
                removed.push_back(records[i]);
                break;
            }
    heldUnlock(user, u);
    // The list's references go back once the lock is released.
    for (RKMM_HANDLE h : removed) tqStatusRelease(&h);
}

void tqStatusHeldReleaseAll(RKMM_HANDLE user)
{
    TQ_USER *u = heldLock(user);
    if (!u) return;
    RKMM_HANDLE *held = u->held;
    uint32_t n = u->heldCount;
    u->held = nullptr;
    u->heldCount = u->heldCapacity = 0;
    heldUnlock(user, u);
    for (uint32_t i = 0; i < n; i++) tqStatusRelease(&held[i]);
    tqMemFree(&held);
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
        if (s->status == kStatusInvalid && status != kStatusInvalid) s->detailsFetched = 0;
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
