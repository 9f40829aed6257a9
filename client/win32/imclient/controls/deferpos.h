// Deferred positioning of several child windows at once (a layout pass).
// After any failed step the handle is null and every later step does
// nothing and fails.
#ifndef DEFERPOS_H
#define DEFERPOS_H

#include <windows.h>

class DeferPos {
public:
    DeferPos() : m_hdwp(nullptr) {}

    // A positioner for `count` windows.
    static DeferPos Begin(int count);

    // SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER, and SWP_NOREDRAW
    // when redraw is false; true when deferred.
    bool Move(HWND hwnd, int x, int y, int width, int height, BOOL redraw);
    bool MoveToRect(HWND hwnd, const RECT &rect, BOOL redraw);
    bool Defer(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
    // Carries out the deferred moves; EndDeferWindowPos's answer.
    BOOL End();

    HDWP m_hdwp;
};

#endif
