// The progress window of a collection of every hit (see arcprogress.h).
#include "arcprogress.h"

#include <commctrl.h>
#include <process.h>

#include "controls/dlgmsghook.h"
#include "core/tqrestext.h"
#include "core/tqwaitpump.h"
#include "util/clutilwindows.h"
#include "tqatlwinbase.h"

CArcSearchDlg::~CArcSearchDlg()
{
    // The thread must have ended before m_kill is closed, because it waits on that handle.
    Close();
    if (m_searching) {
        ResetEvent(m_searching);
        CloseHandle(m_searching);
    }
    if (m_kill)
        CloseHandle(m_kill);
}

// Leaves either both events or none, so StartThread need test only m_kill.
bool CArcSearchDlg::CreateEvents()
{
    if (m_searching)
        return true;
    m_searching = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A manual-reset event stays signalled until StartThread resets it, so a kill set before the
    // thread begins to wait is not lost.
    m_kill = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_searching || !m_kill) {
        if (m_searching)
            CloseHandle(m_searching);
        if (m_kill)
            CloseHandle(m_kill);
        m_searching = m_kill = nullptr;
        return false;
    }
    SetEvent(m_searching);
    return true;
}

bool CArcSearchDlg::StartThread()
{
    // One thread at a time: m_thread stays set until Close, even when the thread has ended by
    // itself.
    if (m_thread || !m_kill)
        return false;
    // The old kill and flags are cleared before the thread exists; clearing them later could wipe
    // out what the new thread or its user has just set.
    ResetEvent(m_kill);
    InterlockedExchange(&m_ready, 0);
    InterlockedExchange(&m_cancelled, 0);
    m_thread = (HANDLE)_beginthreadex(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_thread != nullptr;
}

unsigned __stdcall CArcSearchDlg::ThreadProc(void *param)
{
    static_cast<CArcSearchDlg *>(param)->Run();
    return 0;
}

// Creates, serves and destroys the window on this one thread, since Windows lets only the owning
// thread destroy a window. If Create fails the thread simply ends, which WaitUntilReady notices.
void CArcSearchDlg::Run()
{
    if (Create(nullptr)) {
        ::SetForegroundWindow(m_hWnd);
        // Set after the window exists, because SetTotal and SetProgress on the GUI thread take
        // this flag as leave to use it.
        InterlockedExchange(&m_ready, 1);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        // The window's messages until the kill event; its keys reach it
        // through the modeless-dialog hook of this thread.
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // WAIT_OBJECT_0 is the kill event; a new message gives the next value and leads back
            // to the peek loop.
            if (MsgWaitForMultipleObjectsEx(1, &m_kill, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0)
                break;
        }
        DestroyWindow();
    }
}

bool CArcSearchDlg::WaitUntilReady(bool *quit)
{
    *quit = false;
    while (!IsReady()) {
        if (!PumpWaitingMessages()) {
            *quit = true;
            return false;
        }
        // The window may have come up while messages were served, and then there is nothing to
        // wait for.
        if (IsReady())
            break;
        // New messages, or the thread's end without a window, wake the wait.
        if (MsgWaitForMultipleObjectsEx(1, &m_thread, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0)
            return IsReady();
    }
    return true;
}

// Without a thread this returns at once, so it may be called again, as the destructor does.
void CArcSearchDlg::Close()
{
    if (!m_thread)
        return;
    SetEvent(m_kill);
    // The window's thread may send to windows of this thread while it
    // ends (activation moving back): those messages are served, nothing
    // else.
    while (MsgWaitForMultipleObjectsEx(1, &m_thread, INFINITE, QS_SENDMESSAGE, 0) != WAIT_OBJECT_0) {
        MSG msg;
        // PeekMessageW delivers waiting sent messages as a side effect; the flags leave posted
        // ones in the queue for the normal loop.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(m_thread);
    m_thread = nullptr;
    InterlockedExchange(&m_ready, 0);
}

// SetDlgItemTextW sends to the window's own thread and returns once that thread has handled it, so
// the window must still be served.
void CArcSearchDlg::ShowCount(long n)
{
    _bstr_t format = LoadResString(IDS_ARC_PROGRESS);
    wchar_t text[260];
    FormatResText(text, 260, format, "dd", (int)n, (int)m_total);
    ::SetDlgItemTextW(m_hWnd, IDC_PROGRESS_TEXT, text);
}

void CArcSearchDlg::SetTotal(long total)
{
    if (!IsReady() || !m_hWnd)
        return;
    m_total = total;
    ShowCount(0);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROGRESS, PBM_SETPOS, 0, 0);
}

void CArcSearchDlg::SetProgress(long n)
{
    if (!IsReady() || !m_hWnd)
        return;
    ShowCount(n);
    // The bar runs from 0 to 100: 30 of 120 hits puts it at 25. Without a total there is nothing
    // to divide by and only the text changes.
    if (m_total > 0) {
        HWND bar = ::GetDlgItem(m_hWnd, IDC_PROGRESS);
        ::SendMessageW(bar, PBM_SETPOS, (WPARAM)MulDiv(n, 100, m_total), 0);
        ::RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
}

LRESULT CArcSearchDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    // Done on the window's own thread, whose keys the hook serves; OnDestroy takes it back there.
    RegisterModelessDialog(m_hWnd);
    HICON icon = (HICON)::LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 0, 0,
                                     LR_DEFAULTSIZE | LR_SHARED);
    if (icon)
        SendMessage(WM_SETICON, ICON_BIG, (LPARAM)icon);
    _bstr_t searching = LoadResString(IDS_ARC_SEARCHING);
    SetDlgItemText(IDC_PROGRESS_TEXT, searching);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    CenterWindowEx(m_hWnd, nullptr);
    return TRUE;
}

LRESULT CArcSearchDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    UnregisterModelessDialog(m_hWnd);
    bHandled = FALSE;
    return 0;
}

LRESULT CArcSearchDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    // The window stays open; the collecting thread reads the flag through IsCancelled and ends the
    // window with Close.
    InterlockedExchange(&m_cancelled, 1);
    return 0;
}
