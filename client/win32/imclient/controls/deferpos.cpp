/*
 * Collects the moves of a layout pass in one handle, which Begin makes, each deferred move
 * replaces and End uses up, so that the windows change together.
 */
#include "deferpos.h"

DeferPos DeferPos::Begin(int count)
{
    DeferPos pos;
    pos.m_hdwp = BeginDeferWindowPos(count);
    return pos;
}

bool DeferPos::Defer(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    // DeferWindowPos may answer a different handle from the one it was given, so its result must
    // replace the stored one.
    if (m_hdwp)
        m_hdwp = DeferWindowPos(m_hdwp, hwnd, insertAfter, x, y, width, height, flags);
    return m_hdwp != nullptr;
}

bool DeferPos::Move(HWND hwnd, int x, int y, int width, int height, BOOL redraw)
{
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (!redraw)
        flags |= SWP_NOREDRAW;
    return Defer(hwnd, nullptr, x, y, width, height, flags);
}

bool DeferPos::MoveToRect(HWND hwnd, const RECT &rect, BOOL redraw)
{
    return Move(hwnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, redraw);
}

BOOL DeferPos::End()
{
    HDWP hdwp = m_hdwp;
    m_hdwp = nullptr;
    return EndDeferWindowPos(hdwp);
}
