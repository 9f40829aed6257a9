// Placing windows on the screen, menu look-ups, the hand cursor and tooltip
// mouse relaying.
#ifndef CLUTILWINDOWS_H
#define CLUTILWINDOWS_H

#include <windows.h>

// Flags of FitRectToMonitor.
enum {
    FIT_RECT_CENTER = 1,   // centre in the monitor's area instead of moving it just inside
    FIT_RECT_WORK_AREA = 2 // the monitor's work area instead of its full area
};

// Keeps the rectangle's size and moves it onto the monitor nearest to it.
void FitRectToMonitor(RECT *rect, UINT flags);
// Centres a top-level window on its owner (or `centerOn`), a child window
// on its parent, kept inside the screen or the parent's client area.
bool CenterWindowEx(HWND window, HWND centerOn);
// Whether the menu or one of its sub-menus holds the command.
bool MenuHasItem(HMENU menu, UINT command);
// The system cursor; for the hand cursor on a system without one, the
// client's own cursor 202.
HCURSOR LoadCursorCompat(LPCWSTR id);
// Hands a mouse message of `window` to its tooltip control (none: nothing).
void RelayToTooltip(HWND tooltip, HWND window, UINT msg, WPARAM wp, LPARAM lp);

#endif
