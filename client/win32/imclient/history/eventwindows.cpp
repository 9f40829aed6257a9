// Where provider events find their windows (see core/eventwindows.h). The
// conversation windows answer in convwnd/convwindows.cpp, the chat-room
// windows in convwnd/convroom.cpp, the invitations in
// convdlgs/invitewiring.cpp, the broadcast window in broadcast/bcastglobal.cpp;
// the history windows here, by the history id they show.
#include "core/eventwindows.h"

#include "historywnd.h"

HWND FindHistoryWindow(const wchar_t *historyId)
{
    CHistoryWnd *window = historyId && *historyId ? FindHistoryWindowByKey(historyId) : nullptr;
    return window && window->m_hWnd ? window->m_hWnd : nullptr;
}

void SetHistoryStatusText(HWND window, const wchar_t *text)
{
    HWND status = nullptr;
    for (void *item = g_histWindows.GetFirst(); item && !status; item = g_histWindows.GetNext()) {
        CHistoryWnd *w = dynamic_cast<CHistoryWnd *>(static_cast<CClosableWindow *>(item));
        if (w && w->m_hWnd == window)
            status = w->StatusBar();
    }
    if (status)
        ::SetWindowTextW(status, text ? text : L"");
}
