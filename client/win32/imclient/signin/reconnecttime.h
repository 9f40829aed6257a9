// The countdown below the reconnect banner: while a reconnect is pending it
// tells that the client will sign in again shortly, counting the seconds
// down by a one-second timer, and that it is signing in once none remain.
// Stopped, it shows only its background.
#ifndef RECONNECTTIME_H
#define RECONNECTTIME_H

#include "tqatlwin.h"

class CReconnectTime : public CWindowImpl<CReconnectTime> {
public:
    CReconnectTime();
    ~CReconnectTime() override;

    BEGIN_MSG_MAP(CReconnectTime)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_NCPAINT, OnNcPaint)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // A visible child of `parent`, stopped.
    HWND Create(HWND parent);
    // Counts down from `seconds` (replacing a countdown that runs); 0 or
    // less tells at once that the client is signing in.
    void Start(int seconds);
    // Shows nothing but the background.
    void Stop();

    int GetRemaining() const { return m_remaining; }
    bool IsStopped() const { return m_stopped; }
    bool IsCounting() const { return m_timer != 0; }
    // What the countdown shows: string 420 with the seconds left, string
    // 263 when none are left, nothing while stopped.
    std::wstring GetText() const;

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnNcPaint(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);

    void Draw(HDC dc);
    void KillCountdown();

    int m_remaining;
    bool m_stopped;
    UINT_PTR m_timer;
    HFONT m_font;
};

#endif
