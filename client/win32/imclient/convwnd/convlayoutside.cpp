// The side panel's own background (see convlayoutside.h).
#include "convlayoutside.h"

#include <algorithm>

#include "controls/bitmapimage.h"
#include "util/clutilcolors.h"

// Paints the part of the side panel that no pane covers, by taking over a plain static control.
// WM_PAINT and WM_PRINTCLIENT both go through Draw; erasing is suppressed, so Draw has to fill the
// whole client area itself. The control is created hidden and without size, so the parent must
// place and show it; a colour set before creation is kept for the first painting.
bool CConvSideBack::CreateBack(HWND parent)
{
    HWND back = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr, tqatl::ModuleInstance(),
                                nullptr);
    return back && SubclassWindow(back);
}

void CConvSideBack::SetColor(COLORREF workspace)
{
    m_workspace = workspace;
    if (m_hWnd)
        Invalidate();
}

COLORREF CConvSideBack::GetFillColor() const { return WindowsColorsMode ? GetSysColor(COLOR_WINDOW) : m_workspace; }

void CConvSideBack::Draw(HDC dc)
{
    RECT client = {};
    GetClientRect(&client);
    HBRUSH brush = CreateSolidBrush(GetFillColor());
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    if (WindowsColorsMode)
        return;
    BitmapImage &picture = ContactsBackgroundImage();
    int width = 0, height = 0;
    if (!picture.GetBitmap() || !picture.GetSize(&width, &height))
        return;
    // A picture larger than the client area starts at 0 and not at a negative offset, so its
    // top-left part is what shows.
    const int x = std::max(0, (int)client.right - width), y = std::max(0, (int)client.bottom - height);
    // Drawn with its key colour left out, as in the contact list.
    picture.DrawFirstFrame(dc, x, y);
}

LRESULT CConvSideBack::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    Draw(dc);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CConvSideBack::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    Draw((HDC)wp);
    return 0;
}
