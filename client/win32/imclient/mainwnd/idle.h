// CIdle: tells an owner window when the user has not touched keyboard or
// mouse anywhere on the desktop for a set number of minutes, and when the
// user is back. A hidden window checks the last-input time once a second
// and posts each change once: message 1040 with lParam 1 (idle) or 0
// (active again).
#ifndef IDLE_H
#define IDLE_H

#include <windows.h>

#include "tqatlwin.h"

class CIdle : public CWindowImpl<CIdle, CWindow, CWinTraits<0, 0>> {
public:
    enum { WM_IDLE_NOTICE = WM_USER + 16, TIMER_CHECK = 5001, CHECK_MS = 1000 };

    BEGIN_MSG_MAP(CIdle)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    END_MSG_MAP()

    // Creates the hidden window.
    CIdle();
    // Destroys it.
    virtual ~CIdle();

    // Watches for `minutes` without input on behalf of `owner`; 0 minutes
    // switches detection off. A restart forgets an idle notice already sent.
    void Start(HWND owner, UINT minutes);
    // Stops watching; no notice follows.
    void Stop();

    // Milliseconds since the last input, safe across the tick counter's
    // wrap-around.
    DWORD GetIdleSeconds() const;
    bool IsIdle() const;
    // One check, as each timer tick does it.
    void Check();

    bool IsWatching() const { return m_watching; }
    bool IsIdleReported() const { return m_idleReported; }
    DWORD GetThreshold() const { return m_threshold; }

private:
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &bHandled);
    void StartTimer();
    void NotifyOwner(bool idle);

    HWND m_owner;
    DWORD m_threshold;
    bool m_idleReported;
    bool m_watching;
};

#endif
