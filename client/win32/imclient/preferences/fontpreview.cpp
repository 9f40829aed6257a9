// The font preview window (see fontpreview.h).
#include "fontpreview.h"

namespace {

// Puts an owner-painted window in place of a dialog control, using the system's Static class with
// its window procedure replaced. CreateOverItem registers the class on first use, creates the
// window and ties it to its CFontPreview by a window property. WindowProc looks that property up
// on each message, calls the owner's function to paint, and passes what it doesn't answer to the
// Static procedure.
const wchar_t kClass[] = L"TQFontPreview";
const wchar_t kOwnerProp[] = L"TQFontPreview.Owner";
WNDPROC g_staticProc = nullptr;

} // namespace

LRESULT CALLBACK CFontPreview::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null for messages sent during creation, since the property is set only after CreateWindowExW
    // returns.
    CFontPreview *self = (CFontPreview *)::GetPropW(hwnd, kOwnerProp);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(hwnd, &paint);
        if (self && self->m_paint)
            self->m_paint(hwnd, dc, self->m_context);
        ::EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // The paint function fills the whole area.
        return 1;
    // The last message a window gets. Clearing m_hWnd here keeps the object from holding a dead
    // handle when the dialog destroys its children first.
    case WM_NCDESTROY:
        ::RemovePropW(hwnd, kOwnerProp);
        if (self)
            self->m_hWnd = nullptr;
        break;
    }
    return ::CallWindowProcW(g_staticProc, hwnd, msg, wp, lp);
}

HWND CFontPreview::CreateOverItem(HWND dialog, int id)
{
    HWND placeholder = ::GetDlgItem(dialog, id);
    if (!placeholder)
        return nullptr;
    RECT r;
    ::GetWindowRect(placeholder, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    ::DestroyWindow(placeholder);
    // Done once per process; the saved procedure must be set before the first window is created,
    // because WindowProc calls it.
    if (!g_staticProc) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        if (!::GetClassInfoExW(nullptr, L"Static", &wc))
            return nullptr;
        g_staticProc = wc.lpfnWndProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        wc.style &= ~CS_GLOBALCLASS;
        wc.lpfnWndProc = WindowProc;
        ::RegisterClassExW(&wc);
    }
    m_hWnd = ::CreateWindowExW(WS_EX_CLIENTEDGE, kClass, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, dialog, (HMENU)(INT_PTR)id,
                               ::GetModuleHandleW(nullptr), nullptr);
    if (m_hWnd)
        ::SetPropW(m_hWnd, kOwnerProp, this);
    return m_hWnd;
}

void CFontPreview::Destroy()
{
    // The property goes first, so messages sent during destruction no longer reach this object.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        ::RemovePropW(m_hWnd, kOwnerProp);
        ::DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
}
