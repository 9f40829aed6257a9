/*
 * Gives one window its own accelerator keys by watching the messages its thread takes from the
 * queue. Installing fills the shared window, hook and table variables, and the hook procedure
 * reads them to translate key messages aimed at that window or below it. Whether translated or
 * not, a message goes on to the next hook.
 */
#include "accelhook.h"

#include "tqatlwinbase.h"

namespace {

// The hook belongs to the GUI thread; nothing is locked.
HWND g_accelWindow;
HHOOK g_accelHook;
HACCEL g_accelTable;

} // namespace

bool IsWindowOrChild(HWND hwnd, HWND ancestor)
{
    // For a popup GetParent gives the owner, so windows owned by the ancestor count too.
    for (HWND h = hwnd; h; h = GetParent(h)) {
        if (h == ancestor)
            return true;
    }
    return false;
}

int InstallAccelHook(HWND hwnd, UINT tableId)
{
    // The variable holds one handle; overwriting it would leave the older hook impossible to
    // remove.
    RemoveAccelHook();
    g_accelHook = SetWindowsHookExW(WH_GETMESSAGE, &AccelHookProc, tqatl::ModuleInstance(), GetCurrentThreadId());
    if (!g_accelHook)
        return 0;
    g_accelTable = LoadAcceleratorsW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(tableId));
    g_accelWindow = hwnd;
    return 1;
}

void RemoveAccelHook()
{
    if (g_accelHook)
        UnhookWindowsHookEx(g_accelHook);
    g_accelHook = nullptr;
}

LRESULT CALLBACK AccelHookProc(int code, WPARAM removal, LPARAM lp)
{
    MSG *msg = (MSG *)lp;
    // A message that is only peeked at stays in the queue and comes by again, so acting without
    // PM_REMOVE could run a command twice.
    if (code >= 0 && removal == PM_REMOVE && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
        IsWindow(g_accelWindow) && g_accelTable && IsWindowOrChild(msg->hwnd, g_accelWindow) &&
        TranslateAcceleratorW(g_accelWindow, g_accelTable, msg)) {
        msg->hwnd = nullptr;
        msg->message = 0;
        msg->wParam = 0;
        msg->lParam = 0;
    }
    return CallNextHookEx(g_accelHook, code, removal, lp);
}
