// CExeModule: the client program's module as an out-of-process automation
// server. Its lock count is held by the main routine and by each living
// automation object; when it drops to zero the shutdown monitor thread,
// after a second without new activity, posts the quit message to the GUI
// thread, so that a program started by COM alone ends when its last
// client lets go.
#ifndef EXEMODULE_H
#define EXEMODULE_H

#include <windows.h>

#include "tqatlmodule.h"

class CExeModule : public CComModule {
public:
    CExeModule();
    ~CExeModule() override;

    LONG Unlock() override;
    // Creates the shutdown event and the monitor thread; whether both exist.
    bool StartMonitor();
    // Runs on the monitor thread; returns once it has posted the quit
    // message.
    void MonitorShutdown();
    // Waits for the monitor thread to end and closes its handle.
    void CloseMonitor();

    // Registers the object map's class objects with COM (stopping at the
    // first failure) and revokes them.
    HRESULT RegisterClassObjects();
    void RevokeClassObjects();

    DWORD m_mainThreadId;
    // How long the monitor waits for new activity before it ends the run.
    DWORD m_idleMs;

private:
    static DWORD WINAPI MonitorThreadProc(LPVOID module);

    HANDLE m_shutdownEvent;
    HANDLE m_monitorThread;
    volatile LONG m_activity;
    volatile LONG m_stopMonitor;
    std::vector<DWORD> m_cookies;
};

// Removes every pending quit message of the calling thread.
void DrainQuitMessages();

#endif
