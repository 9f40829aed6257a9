// Engine start and stop: the memory manager and its test mode, the process
// TLS context, the file-transfer module, the worker for large frees and the
// session list. Only the
// first start and the last stop do the work. The TLS library itself stays
// set up from the engine's load until its code leaves the process, since it
// cannot start again once cleaned up.
#include <mutex>
#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rklist.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rkprotect.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

// Starts and stops run one at a time. Each provider starts the engine and
// stops it at its last release, which may come on any thread (a user object
// freed by the listener or a window's queue): a last stop that ran beside a
// new provider's first start tore down what that start had just set up. The
// lock is recursive since a stop reaches users' callbacks, which may release
// a provider on the same thread.
static std::recursive_mutex tqStartLock;

extern "C" int TQAPI TQInitialize(void)
{
    std::lock_guard<std::recursive_mutex> hold(tqStartLock);
    if (tqStartCount) {
        tqStartCount++;
        return 0;
    }
    TQRESULT r = RkmmTestInit();
    if (r) return r;
    // MEMORYTEST switches the allocator's test mode.
    if (tqMemTestStart()) {
        RkmmTestCleanup(__FILE__, __LINE__);
        return RKMM_ERR;
    }
    r = tqTcpProcessStart();
    if (!r) {
        r = tqFileModuleStart();
        if (r) tqTcpProcessStop();
    } else {
        tqTcpProcessStop();
    }
    if (r) {
        tqMemReportLeaks();
        RkmmTestCleanup(__FILE__, __LINE__);
        return r;
    }
    // Without the session list the engine still works; logins then fail to
    // register with the lock's error.
    if (svSemaphoreCreate(&tqSessionListLock) == 0) {
        tqSessionList = RklstCreate((uint16_t)sizeof(TQ_SESSION_ENTRY));
        if (!tqSessionList) svSemaphoreDestroy(&tqSessionListLock);
    }
    tqTextKeysLoad();
    // Without the worker for large frees they are made at once.
    tqFieldReclaimStart();
    tqStartCount++;
    return 0;
}

// Takes every session out of the list under its lock and destroys the
// list; the users are released afterwards, with no lock held.
static std::vector<RKMM_HANDLE> tqSessionTakeAll(void)
{
    std::vector<RKMM_HANDLE> users;
    if (!tqSessionList || !tqSessionListLock.handle) return users;
    if (svSemaphoreWait(&tqSessionListLock, SV_WAIT_INFINITE)) return users;
    for (TQ_SESSION_ENTRY *e = static_cast<TQ_SESSION_ENTRY *>(RklstFirst(tqSessionList)); e;
         e = static_cast<TQ_SESSION_ENTRY *>(RklstFirst(tqSessionList))) {
        users.push_back(e->user);
        tqMemFree(&e->dn);
        RklstRemove(tqSessionList, e);
    }
    RklstDestroy(tqSessionList);
    tqSessionList = 0;
    svSemaphoreRelease(&tqSessionListLock);
    svSemaphoreDestroy(&tqSessionListLock);
    return users;
}

extern "C" int TQAPI TQDeInitialize(void)
{
    std::lock_guard<std::recursive_mutex> hold(tqStartLock);
    // A stop without a start does nothing.
    if (!tqStartCount || --tqStartCount) return 0;
    // Transfers end first, so that their last events still reach the users'
    // callbacks and no worker outlives its user.
    tqFileModuleStop();
    for (RKMM_HANDLE user : tqSessionTakeAll()) TQReleaseUser(&user);
    // What it was given is freed before the memory manager reports leaks.
    tqFieldReclaimStop();
    tqTcpProcessStop();
    tqMemReportLeaks();
    RkmmTestCleanup(__FILE__, __LINE__);
    return 0;
}

void tqEngineLoad(void) { svSslStartLibrary(); }

void tqEngineUnload(void)
{
    // A started engine may still have threads in the library.
    if (!tqStartCount) svSslCleanup();
}
