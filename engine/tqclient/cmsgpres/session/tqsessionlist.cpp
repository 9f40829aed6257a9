// The process's list of logged-in sessions: {copy of the DN, user handle},
// released by the engine's last stop when their users were never released.
#include "toolkit/tqmem.h"
#include "toolkit/rklist.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqsession.h"

TQRESULT tqLoginRegisterSession(const char *dn, RKMM_HANDLE user)
{
    // A missing DN or handle is a success that lists nothing.
    if (!dn || !user) return 0;
    // The lock has no handle when the engine start could not set up the list.
    if (!tqSessionListLock.handle) return SV_ERR_SEM_WAIT;
    TQRESULT r = svSemaphoreWait(&tqSessionListLock, SV_WAIT_INFINITE);
    if (r) return r;
    bool listed = false;
    for (TQ_SESSION_ENTRY *e = static_cast<TQ_SESSION_ENTRY *>(RklstFirst(tqSessionList)); e;
         e = static_cast<TQ_SESSION_ENTRY *>(RklstNext(e))) {
        if (e->user == user) {
            listed = true;
            // The entry is still locked when the walk is left early, so it is unlocked here. Its
            // earlier DN stays.
            RklstUnlock(e);
            break;
        }
    }
    if (!listed) {
        char *copy = nullptr;
        r = tqStrDup(&copy, dn, 0);
        TQ_SESSION_ENTRY *e = r ? nullptr : static_cast<TQ_SESSION_ENTRY *>(RklstAppend(tqSessionList));
        if (e) {
            e->dn = copy;
            e->user = user;
            RklstUnlock(e);
        } else {
            // Either the copy or the append failed. The copy was not handed to an entry, so it is
            // freed; r is still 0 only when the append failed.
            tqMemFree(&copy);
            if (!r) r = TQ_ERR_NOMEM;
        }
    }
    svSemaphoreRelease(&tqSessionListLock);
    return r;
}

void tqSessionDrop(RKMM_HANDLE user)
{
    if (!user || !tqSessionListLock.handle || svSemaphoreWait(&tqSessionListLock, SV_WAIT_INFINITE)) return;
    for (TQ_SESSION_ENTRY *e = static_cast<TQ_SESSION_ENTRY *>(RklstFirst(tqSessionList)); e;
         e = static_cast<TQ_SESSION_ENTRY *>(RklstNext(e))) {
        if (e->user == user) {
            // The DN copy is freed before the entry that points at it goes. Stopping here is
            // enough, as registering keeps one entry per handle.
            tqMemFree(&e->dn);
            RklstRemove(tqSessionList, e);
            break;
        }
    }
    svSemaphoreRelease(&tqSessionListLock);
}
