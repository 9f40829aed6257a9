// The one broadcast window and what the main window asks of it (see
// bcastwnd.h, core/eventwindows.h).
#include "bcastwnd.h"

#include "core/eventwindows.h"
#include "core/appcontrollerlink.h"
#include "settings/prefsstore.h"

namespace {

// Keeps at most one broadcast window, created when the first broadcast arrives and found through
// g_window by the functions here. Only GetBroadcastWindow creates it; the others do nothing
// without one. The destructor clears g_window, so a later broadcast gets a new window.
CBroadcastWnd *g_window = nullptr;

// Whether the window is an open conversation window of the registry.
bool IsConversationWindow(HWND hwnd)
{
    for (int n = 0; hwnd && n < g_imWindows.GetCount(); n++)
        if (static_cast<CClosableWindow *>(g_imWindows.GetAt(n))->GetHandle() == hwnd)
            return true;
    return false;
}

} // namespace

void (*g_saveReceivedBroadcast)(const CBroadcastEntry &entry) = nullptr;

CBroadcastWnd *FindBroadcastWindow() { return g_window; }

CBroadcastWnd *GetBroadcastWindow(HWND mainWindow)
{
    if (g_window)
        return g_window;
    CBroadcastWnd *window = new CBroadcastWnd;
    // Read before Create, which may itself change the foreground window.
    HWND foreground = ::GetForegroundWindow();
    if (!window->Create(nullptr)) {
        delete window;
        return nullptr;
    }
    g_window = window;
    SetBroadcastWindow(window);
    // SetWindowPos places the window below the one named, so a conversation in use stays in front
    // of it. SWP_NOACTIVATE leaves the focus where it is.
    HWND after = HWND_BOTTOM;
    if (g_prefsStore.GetBroadcastAlwaysOnTop())
        after = HWND_TOPMOST;
    else if (foreground && foreground == mainWindow)
        after = HWND_TOP;
    else if (IsConversationWindow(foreground))
        after = foreground;
    ::SetWindowPos(window->m_hWnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return window;
}

void ShowBroadcastWindow()
{
    if (!g_window)
        return;
    g_window->ShowWindow(SW_SHOWNORMAL);
    ::BringWindowToTop(g_window->m_hWnd);
    ::SetForegroundWindow(g_window->m_hWnd);
}

void SetBroadcastWindowOffline(bool offline)
{
    if (g_window)
        g_window->SetOffline(offline);
}

CBroadcastWnd::~CBroadcastWnd()
{
    // Cleared before DestroyWindow, so code run by the destruction no longer finds this window.
    if (g_window == this)
        g_window = nullptr;
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

// The main window's calls (core/eventwindows.h).
void AddReceivedBroadcast(ITQReceiveInstantMessage *message, bool system)
{
    if (CBroadcastWnd *window = GetBroadcastWindow(MainWindowHandle()))
        window->AddBroadcast(message, system);
}

void RefreshBroadcastWindow(ITQContact *contact)
{
    // The contact is not matched to rows: the whole list is repainted, and OnDrawItem reads each
    // sender's presence anew.
    if (g_window && contact)
        ::InvalidateRect(g_window->GetList(), nullptr, FALSE);
}

void ShowReceivedBroadcasts() { ShowBroadcastWindow(); }
