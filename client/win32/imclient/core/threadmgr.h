// CThreadMgr: sends a conversation's typing notices (1 typing, 0 stopped)
// to the provider on a worker thread of its own, so that the GUI thread
// never waits for the server while the user types. Each compose area owns
// one: Create starts the worker, Post hands it the latest notice, Stop asks
// it to end.
//
// The hand-over is locked: Post stores the conference and the value under
// the lock, the worker takes both under the same lock, so it always sends a
// value with the conference it was posted for. Posts that come before the
// worker wakes collapse into the latest. The manager holds one reference
// on the conference of a pending notice until the worker has sent it.
//
// The events are unnamed, so managers never share them, within a process
// or across client instances. The destructor ends the worker and waits for
// its thread before the manager's memory goes: the worker never outlives
// what it reads.
#ifndef THREADMGR_H
#define THREADMGR_H

#include <windows.h>

#include "tqatlptr.h"
#include "tqatlsync.h"
#include "tqcontract.h"

class CThreadMgr {
public:
    CThreadMgr();
    // Stops the worker when it runs and waits until its thread has ended.
    virtual ~CThreadMgr();
    CThreadMgr(const CThreadMgr &) = delete;
    CThreadMgr &operator=(const CThreadMgr &) = delete;

    // Makes the events and starts the worker (below-normal priority); true
    // when it runs. A second call while it runs changes nothing.
    bool Create();
    // Records the notice and wakes the worker; false for a null conference
    // or when no worker runs (nothing is kept then).
    bool Post(ITQConference *conference, long typing);
    // Asks the worker to end after any notice still pending; does not wait.
    void Stop();

    // A notice is posted and not yet handled.
    bool IsPending();
    // The worker has ended through Stop.
    bool IsStopped();

private:
    static unsigned __stdcall ThreadProc(void *self);
    void Run();
    // Sends the pending notice, if any, and clears the wake unless a new
    // notice came meanwhile.
    void SendPending();
    bool IsRunning();
    void CloseHandles();

    CComCriticalSection m_lock;
    // Guarded by m_lock.
    CComPtr<ITQConference> m_target;
    long m_value;
    bool m_pending;
    bool m_running;
    bool m_stopped;
    unsigned m_posts;  // notices posted so far

    HANDLE m_work;  // manual reset: a notice is pending
    HANDLE m_kill;  // manual reset: the worker is to end
    HANDLE m_thread;
};

#endif
