// The user record: its lock and the members it owns.
#include "tquser.h"

#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/contacts/tqfolder.h"
#include "tqclient/cmsgpres/core/tqlockrank.h"

// On failure the output is null and no rank is entered, so tqUserUnlock must follow a success
// only.
TQRESULT tqUserLockToRead(RKMM_HANDLE handle, TQ_USER **user)
{
    if (!user) return TQ_ERR_ARG;
    void *p = nullptr;
    TQRESULT r = tqObjectLock(handle, TQ_USER_LOCK_OFFSET, &p);
    *user = r ? nullptr : static_cast<TQ_USER *>(p);
    if (!r) tqRankEnter(TQ_RANK_USER);
    return r;
}

TQRESULT tqUserLock(RKMM_HANDLE handle, TQ_USER **user)
{
    TQRESULT r = tqUserLockToRead(handle, user);
    // Whoever takes the lock this way may change the stored list.
    if (!r) (*user)->listRevision++;
    return r;
}

void tqUserUnlock(RKMM_HANDLE handle)
{
    // The rank is left while the lock is still held, the reverse of the order in which they were
    // taken.
    tqRankLeave(TQ_RANK_USER);
    tqObjectUnlock(handle, TQ_USER_LOCK_OFFSET);
}

bool tqUserOwnsDn(const TQ_USER *u, const char *dn)
{
    return u && u->ownDn && dn && UTF8CompareNoCase(u->ownDn, dn, 0) == 0;
}

bool tqUserIsOwnDn(RKMM_HANDLE user, const char *dn)
{
    TQ_USER *u = nullptr;
    // A failed lock gives the same answer as a foreign DN.
    if (tqUserLockToRead(user, &u)) return false;
    bool own = tqUserOwnsDn(u, dn);
    tqUserUnlock(user);
    return own;
}

// Takes no lock, so the caller must keep others away. TQReleaseUser has already freed some of
// these lists, which relies on a freed list being harmless to free again.
void tqUserFreeMembers(TQ_USER *user)
{
    if (!user) return;
    RKF_FIELD **lists[] = {&user->stored, &user->contacts, &user->conferences, &user->privacyContacts,
                           &user->devices};
    for (RKF_FIELD **l : lists) tqFieldListFree(l);
    tqMemFree(&user->held);
    // Count and capacity go to 0 with their array, so neither describes freed memory.
    user->heldCount = user->heldCapacity = 0;
    tqMemFree(&user->members);
    user->memberCount = user->memberCapacity = 0;
    char **texts[] = {&user->ownDn, &user->clientName, &user->ownStatusText, &user->location,
                      &user->title};
    for (char **t : texts) tqMemFree(t);
    tqListIndexFree(user);
    tqContactRegistryIndexFree(user);
}
