// The signed-in user's own status record: the own DN in the status cache,
// so that the rest of the engine reads the user's presence like any other.
#include <string>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

bool tqStatusIsOwn(RKMM_HANDLE record, RKMM_HANDLE *user)
{
    TQ_STATUS *s = nullptr;
    *user = 0;
    if (RKMEM_LOCK(record, &s) || !s) return false;
    *user = s->user;
    // The DN is set at creation and never changes: read without the record lock.
    bool own = tqUserIsOwnDn(*user, s->dn);
    RKMM_UNLOCK(record);
    return own;
}

TQRESULT tqUserOwnStatusGet(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    bool missing = !u->ownStatusRecord && u->ownDn && *u->ownDn;
    std::string dn = missing ? u->ownDn : "";
    tqUserUnlock(user);
    if (!missing) return 0;
    RKMM_HANDLE record = 0;
    r = tqStatusGet(user, dn.c_str(), true, &record);
    if (r) return r;
    r = tqUserLock(user, &u);
    if (!r) {
        // Another thread may have made it meanwhile: one record is kept.
        if (!u->ownStatusRecord) {
            u->ownStatusRecord = record;
            record = 0;
        }
        tqUserUnlock(user);
    }
    tqStatusRelease(&record);
    return r;
}

TQRESULT tqUserOwnStatusStore(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    RKMM_HANDLE record = u->ownStatusRecord;
    uint16_t status = u->ownStatus, kind = u->locationKind;
    uint32_t capabilities = u->capabilities;
    std::string dn = u->ownDn ? u->ownDn : "", text, location, title;
    bool hasText = u->ownStatusText != nullptr;
    if (hasText) text = u->ownStatusText;
    if (u->location) location = u->location;
    if (u->title) title = u->title;
    if (record) r = tqStatusAddRef(record);
    tqUserUnlock(user);
    if (r || !record) return r;
    r = tqStatusSet(user, record, dn.c_str(), status, hasText ? text.c_str() : nullptr, &capabilities);
    if (!r) r = tqStatusSetLocation(record, location.c_str(), kind, title.c_str());
    tqStatusRelease(&record);
    return r;
}

void tqUserOwnStatusRelease(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u)) return;
    RKMM_HANDLE record = u->ownStatusRecord;
    u->ownStatusRecord = 0;
    tqUserUnlock(user);
    tqStatusRelease(&record);
}
