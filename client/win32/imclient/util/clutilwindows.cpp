/*
 * Places windows and rectangles on the screen and covers a few small needs of menus, cursors and
 * tooltips. FitRectToMonitor works on a rectangle and its nearest monitor; CenterWindowEx moves a
 * window, first bringing the window, its reference and the allowed area into one coordinate system
 * so that Place can handle each axis alone.
 */
#include "clutilwindows.h"

#include <commctrl.h>

#include "clutilsystem.h"
#include "tqatlwinbase.h"
#include "core/tqclres.h"

namespace {

// Left or top edge: centred on the reference, kept inside [low, high).
LONG Place(LONG refLow, LONG refHigh, LONG size, LONG low, LONG high)
{
    // A size of 200 on a reference from 0 to 800 gives 400 - 100 = 300.
    LONG at = (refLow + refHigh) / 2 - size / 2;
    if (at < low)
        return low;
    if (at + size > high)
        return high - size;
    return at;
}

} // namespace

void FitRectToMonitor(RECT *rect, UINT flags)
{
    if (!rect)
        return;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoW(MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST), &mi))
        return;
    const RECT &area = (flags & FIT_RECT_WORK_AREA) ? mi.rcWork : mi.rcMonitor;
    LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
    LONG left, top;
    if (flags & FIT_RECT_CENTER) {
        left = area.left + (area.right - area.left - width) / 2;
        top = area.top + (area.bottom - area.top - height) / 2;
    } else {
        // Only as far as needed; a rectangle larger than the area keeps its
        // left or top edge on the area's.
        left = rect->left < area.right - width ? rect->left : area.right - width;
        top = rect->top < area.bottom - height ? rect->top : area.bottom - height;
        // This test comes last so that it wins: in an area from 0 to 1000 a width of 1200 first
        // gives -200, then 0.
        if (left < area.left)
            left = area.left;
        if (top < area.top)
            top = area.top;
    }
    SetRect(rect, left, top, left + width, top + height);
}

bool CenterWindowEx(HWND window, HWND centerOn)
{
    LONG style = GetWindowLongW(window, GWL_STYLE);
    HWND parent = (style & WS_CHILD) ? GetParent(window) : nullptr;
    RECT self, area, ref;
    GetWindowRect(window, &self);
    if (parent) {
        if (!centerOn)
            centerOn = parent;
        GetClientRect(parent, &area);
        GetClientRect(centerOn, &ref);
        // SetWindowPos takes a child's position in its parent's client coordinates, so the
        // reference and the window are both converted to them.
        MapWindowPoints(centerOn, parent, reinterpret_cast<POINT *>(&ref), 2);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&self), 2);
    } else {
        if (!centerOn)
            centerOn = GetWindow(window, GW_OWNER);
        // A hidden or minimized owner has no useful place on the screen, so the whole area becomes
        // the reference.
        if (centerOn && (!IsWindowVisible(centerOn) || IsIconic(centerOn)))
            centerOn = nullptr;
        if (IsOldWindowsNT()) {
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        } else {
            area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
            area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
            area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
            area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        }
        if (centerOn)
            GetWindowRect(centerOn, &ref);
        else
            ref = area;
    }
    LONG width = self.right - self.left, height = self.bottom - self.top;
    LONG x = Place(ref.left, ref.right, width, area.left, area.right);
    LONG y = Place(ref.top, ref.bottom, height, area.top, area.bottom);
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

// GetMenuState returns -1 for a missing item.
bool MenuHasItem(HMENU menu, UINT command) { return GetMenuState(menu, command, MF_BYCOMMAND) != (UINT)-1; }

HCURSOR LoadCursorCompat(LPCWSTR id)
{
    HCURSOR cursor = LoadCursorW(nullptr, id);
    // Older Windows versions have no hand cursor of their own, so the program's resource stands
    // in.
    if (!cursor && id == IDC_HAND)
        cursor = LoadCursorW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDCUR_HAND));
    return cursor;
}

void RelayToTooltip(HWND tooltip, HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!tooltip)
        return;
    // The message is sent, not posted, so this local record lives until the tooltip has read it.
    MSG relayed = {window, msg, wp, lp, 0, {0, 0}};
    ::SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}
