// Keyboard accelerators for one modeless window. The client's message loop
// translates only the main window's accelerators; a window that wants its
// own installs this hook while it is active and removes it when it is
// deactivated or destroyed. One hook exists at a time.
#ifndef ACCELHOOK_H
#define ACCELHOOK_H

#include <windows.h>

// Hooks the calling thread's messages (WH_GETMESSAGE) and loads accelerator
// table `tableId` of the language library for `hwnd`; non-zero when the hook
// is installed. A hook installed before is removed first.
int InstallAccelHook(HWND hwnd, UINT tableId);
void RemoveAccelHook();
// Key messages for the hooked window or one of its descendants that the
// table translates are blanked, so that their dispatch does nothing.
LRESULT CALLBACK AccelHookProc(int code, WPARAM removal, LPARAM msg);
// True when `hwnd` is `ancestor` or a descendant of it (following
// GetParent).
bool IsWindowOrChild(HWND hwnd, HWND ancestor);

#endif
