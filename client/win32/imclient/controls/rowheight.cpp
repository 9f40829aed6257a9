/*
 * Measures a sample line with DrawTextW and DT_CALCRECT, which draws nothing, in the window's own
 * font; a rectangle that stays empty yields the minimum.
 */
#include "rowheight.h"

UINT FontRowHeight(HWND window, UINT minimum)
{
    HDC dc = GetDC(window);
    HFONT font = window ? reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) : nullptr;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT r = {0, 0, 0, 0};
    DrawTextW(dc, L"Dummy", -1, &r, DT_CALCRECT | DT_SINGLELINE);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(window, dc);
    const UINT height = r.bottom > r.top ? static_cast<UINT>(r.bottom - r.top) : 0;
    return height > minimum ? height : minimum;
}
