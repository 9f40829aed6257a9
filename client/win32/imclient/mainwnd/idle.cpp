/*
 * Turns the system-wide last-input time into idle and active notices posted to an owner window.
 * Start stores the owner and the threshold in milliseconds and sets a repeating timer on the
 * hidden window; each tick runs Check, which compares the idle state with the one last reported
 * and posts only on a change.
 */
#include "idle.h"

#include "core/clientseams.h"

CIdle::CIdle() : m_owner(nullptr), m_threshold(0), m_idleReported(false), m_watching(false)
{
    Create(nullptr);
}

CIdle::~CIdle()
{
    // The timer belongs to the window, so it is killed while the handle is still valid.
    Stop();
    if (m_hWnd)
        DestroyWindow();
}

void CIdle::Start(HWND owner, UINT minutes)
{
    m_owner = owner;
    m_idleReported = false;
    // Minutes beyond what fits 32-bit milliseconds mean "never".
    m_threshold = minutes > 0xFFFFFFFFu / 60000u ? 0xFFFFFFFFu : minutes * 60000u;
    StartTimer();
}

void CIdle::StartTimer()
{
    // A restart with 0 minutes must also end a timer left from an earlier Start.
    if (m_threshold == 0) {
        Stop();
        return;
    }
    if (m_hWnd)
        m_watching = g_clientSeams.setTimer(m_hWnd, TIMER_CHECK, CHECK_MS, nullptr) != 0;
}

void CIdle::Stop()
{
    if (m_watching && m_hWnd)
        g_clientSeams.killTimer(m_hWnd, TIMER_CHECK);
    m_watching = false;
}

DWORD CIdle::GetIdleSeconds() const
{
    LASTINPUTINFO info = {sizeof(info), 0};
    if (!g_clientSeams.getLastInputInfo(&info))
        return 0; // unknown: never counts as idle
    // Unsigned subtraction survives the wrap: input at 0xFFFFFF00 and a tick count of 0x100 give
    // 0x200, 512 ms.
    return g_clientSeams.getTickCount() - info.dwTime;
}

bool CIdle::IsIdle() const
{
    return m_threshold != 0 && GetIdleSeconds() >= m_threshold;
}

void CIdle::Check()
{
    bool idle = IsIdle();
    if (idle && !m_idleReported) {
        NotifyOwner(true);
        m_idleReported = true;
    } else if (!idle && m_idleReported) {
        NotifyOwner(false);
        m_idleReported = false;
    }
}

void CIdle::NotifyOwner(bool idle)
{
    if (m_owner)
        ::PostMessageW(m_owner, WM_IDLE_NOTICE, 0, idle ? 1 : 0);
}

LRESULT CIdle::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
    if (wParam != TIMER_CHECK) {
        bHandled = FALSE;
        return 0;
    }
    Check();
    return 0;
}
