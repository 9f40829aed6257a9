// Ending a session and freeing a user object.
#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

extern "C" int TQAPI TQLogout(RKMM_HANDLE *user)
{
    if (!user || !*user) return TQ_ERR_ARG;
    RKMM_HANDLE h = *user;
    tqSessionDrop(h);
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(h, &u) || !u) return TQ_ERR_ARG;
    // On the listener thread (inside the callback) the request goes out
    // without waiting and the disconnect only asks the listener to stop.
    TQRESULT r = tqTcpRequest(h, "logout", nullptr, nullptr, TQ_REPLY_OPTIONAL);
    tqTcpDisconnect(h);
    RKMM_UNLOCK(h);
    return r;
}

extern "C" int TQAPI TQReleaseUser(RKMM_HANDLE *user)
{
    if (!user) return TQ_ERR_ARG;
    RKMM_HANDLE h = *user;
    if (!h) return 0;
    TQ_USER *u = nullptr;
    TQRESULT r = RKMEM_LOCK(h, &u);
    if (r || !u) return r ? r : TQ_ERR_ARG;
    // Inside one of this user's callbacks the code that raised the event
    // (the listener, a request that saw the drop, a transfer) goes on using
    // the object when the callback returns: nothing is freed from there.
    if (tqEventInCallbackOf(h)) {
        RKMM_UNLOCK(h);
        return TQ_ERR_IN_CALLBACK;
    }
    tqSessionDrop(h);

    // Stopping the connection first keeps server events away from the
    // object while it is taken apart.
    if (u->releaseLock.handle) svSemaphoreWait(&u->releaseLock, SV_WAIT_INFINITE);
    tqConnDestroy(h);
    if (u->releaseLock.handle) {
        svSemaphoreRelease(&u->releaseLock);
        svSemaphoreDestroy(&u->releaseLock);
    }
    tqFileStopUserTransfers(h);
    tqConfTableFree(h);
    tqUserReleaseConferences(h);
    tqUserReleaseContacts(h);
    tqChatTableFree(h);
    tqUserOwnStatusRelease(h);
    tqStatusCacheFree(h);

    // From here on other threads get 0xD137 from the user lock.
    if (svLockTake(&u->lock) == 0) {
        tqFieldListFree(&u->stored);
        svLockDestroy(&u->lock);
    }
    bool listLock = u->contactListLock.handle && svSemaphoreWait(&u->contactListLock, SV_WAIT_INFINITE) == 0;
    tqFieldListFree(&u->contacts);
    u->registryRevision++; // the registry's indexes no longer hold
    tqFieldListFree(&u->devices);
    if (listLock) svSemaphoreRelease(&u->contactListLock);
    svSemaphoreDestroy(&u->contactListLock);
    tqUserFreeMembers(u);
    u->locationKind = 0;
    u->capabilities = 0;
    tqServerRelease(&u->server);
    RKMEM_FREE(&h);
    *user = 0;
    return 0;
}
