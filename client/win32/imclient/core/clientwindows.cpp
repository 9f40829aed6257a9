// The registries of the client's other windows (see clientwindows.h).
#include "clientwindows.h"

CIMWindows g_imWindows;
CIMWindows g_broadcastWindows;
CInvWindows g_invWindows;

namespace {
CClosableWindow *g_broadcastWindow = nullptr;
}

CWindowList::~CWindowList() { DestroyAll(); }

bool CWindowList::CloseAll()
{
    // The head is fetched afresh in each round, so no position in the list is held while a window
    // handles WM_CLOSE.
    while (CClosableWindow *window = static_cast<CClosableWindow *>(GetFirst())) {
        HWND hwnd = window->GetHandle();
        if (hwnd && IsWindow(hwnd)) {
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            // SendMessageW returns only after the window has handled WM_CLOSE, so its refusal can
            // be read here, while the entry is still at the head.
            if (window->IsCloseCancelled())
                return false;
        }
        RemoveHead();
        delete window;
    }
    return true;
}

void CWindowList::DestroyAll(int ask)
{
    while (CClosableWindow *window = static_cast<CClosableWindow *>(GetFirst())) {
        HWND hwnd = window->GetHandle();
        if (hwnd && IsWindow(hwnd)) {
            if (ask)
                SendMessageW(hwnd, WM_CLOSE, 0, 0);
            else
                window->StopComposeWorker();
        }
        // A window that refused to close goes all the same.
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        RemoveHead();
        // The worker may still be sending a notice about the window; it is
        // told to stop in every case, and waited for (not for ever).
        window->StopComposeWorker();
        // 5000 / 5 gives at most 1000 rounds, roughly five seconds for each window; an idle worker
        // costs no wait.
        for (int waited = 0; !window->IsComposeIdle() && waited < 5000; waited += 5)
            Sleep(5);
        delete window;
    }
}

void CIMWindows::ForEachOpen(void (CClosableWindow::*call)())
{
    // The methods passed in are virtual, so each entry runs its own override, and one without an
    // override does nothing.
    for (int i = 0; i < GetCount(); ++i) {
        CClosableWindow *window = static_cast<CClosableWindow *>(GetAt(i));
        HWND hwnd = window->GetHandle();
        if (hwnd && IsWindow(hwnd))
            (window->*call)();
    }
}

void CIMWindows::RefreshColors() { ForEachOpen(&CClosableWindow::ApplyColors); }

void CIMWindows::RefreshViewers() { ForEachOpen(&CClosableWindow::RefreshViewer); }

void CIMWindows::ApplyComposeFontAll() { ForEachOpen(&CClosableWindow::ApplyComposeFont); }

void SetBroadcastWindow(CClosableWindow *window)
{
    // Setting the window already held changes nothing, while null closes the held one and leaves
    // none. The old window is not asked, so it cannot refuse.
    if (g_broadcastWindow && g_broadcastWindow != window)
        CloseBroadcastWindow(0);
    g_broadcastWindow = window;
}

bool HasBroadcastWindow() { return g_broadcastWindow != nullptr; }

int CloseBroadcastWindow(int ask)
{
    CClosableWindow *window = g_broadcastWindow;
    if (!window)
        return 1;
    HWND hwnd = window->GetHandle();
    if (ask && hwnd && IsWindow(hwnd)) {
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        if (window->IsCloseCancelled())
            return 0;
    }
    // A window that was destroyed while handling WM_CLOSE fails this test and is only deleted.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    // Cleared before the delete, so HasBroadcastWindow already answers false while the destructor
    // runs.
    g_broadcastWindow = nullptr;
    delete window;
    return 1;
}
