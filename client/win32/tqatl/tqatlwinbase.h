// The window half of the layer, part one: the module the windows belong to,
// the module dialog templates come from, and CWindow, a thin holder of a
// window handle whose members call the system for that window.
#ifndef TQATLWINBASE_H
#define TQATLWINBASE_H

#include <windows.h>

namespace tqatl {

// The module whose code this layer is linked into: window classes are
// registered under it and dialogs are owned by it.
HINSTANCE ModuleInstance();
// The module that dialog templates come from (the language library in the
// client); the layer's own module until one is set.
HINSTANCE ResourceInstance();
void SetResourceInstance(HINSTANCE inst);

// A rectangle argument that takes a RECT, a pointer to one, or nothing
// (then the system's default position and size).
struct RectArg {
    RectArg(const RECT *r = nullptr) : rect(r) {}
    RectArg(const RECT &r) : rect(&r) {}
    const RECT *rect;
};

// The menu of a top-level window or the control id of a child window.
struct MenuOrId {
    MenuOrId(HMENU menu = nullptr) : value(menu) {}
    MenuOrId(UINT id) : value((HMENU)(UINT_PTR)id) {}
    MenuOrId(int id) : value((HMENU)(INT_PTR)id) {}
    HMENU value;
};

} // namespace tqatl

class CWindow {
public:
    static RECT rcDefault;

    CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}
    CWindow &operator=(HWND hwnd)
    {
        m_hWnd = hwnd;
        return *this;
    }
    operator HWND() const { return m_hWnd; }

    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    HWND Detach()
    {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }

    HWND Create(LPCWSTR className, HWND parent, tqatl::RectArg rect = tqatl::RectArg(), LPCWSTR name = nullptr,
                DWORD style = 0, DWORD exStyle = 0, tqatl::MenuOrId menuOrId = tqatl::MenuOrId(),
                LPVOID param = nullptr);
    BOOL DestroyWindow();

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsChild(HWND child) const { return ::IsChild(m_hWnd, child); }

    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessageW(m_hWnd, msg, wp, lp); }
    BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::PostMessageW(m_hWnd, msg, wp, lp); }

    DWORD GetStyle() const { return (DWORD)::GetWindowLongPtrW(m_hWnd, GWL_STYLE); }
    DWORD GetExStyle() const { return (DWORD)::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE); }
    // Both answer whether the style changed; swpFlags, when not 0, also
    // refreshes the frame through SetWindowPos.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
    LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrW(m_hWnd, index, value); }

    BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
    int GetWindowText(LPWSTR buf, int size) const { return ::GetWindowTextW(m_hWnd, buf, size); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    BOOL SetDlgItemText(int id, LPCWSTR text) { return ::SetDlgItemTextW(m_hWnd, id, text); }
    UINT GetDlgItemText(int id, LPWSTR buf, int size) const { return ::GetDlgItemTextW(m_hWnd, id, buf, size); }
    UINT GetDlgItemInt(int id, BOOL *ok = nullptr, BOOL sign = TRUE) const
    {
        return ::GetDlgItemInt(m_hWnd, id, ok, sign);
    }
    BOOL SetDlgItemInt(int id, UINT value, BOOL sign = TRUE) { return ::SetDlgItemInt(m_hWnd, id, value, sign); }
    BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0)
    {
        return ::SendDlgItemMessageW(m_hWnd, id, msg, wp, lp);
    }

    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND SetParent(HWND parent) { return ::SetParent(m_hWnd, parent); }
    HWND GetWindow(UINT cmd) const { return ::GetWindow(m_hWnd, cmd); }
    HWND GetTopLevelParent() const;

    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }

    BOOL GetClientRect(RECT *r) const { return ::GetClientRect(m_hWnd, r); }
    BOOL GetWindowRect(RECT *r) const { return ::GetWindowRect(m_hWnd, r); }
    BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { return ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
    BOOL MoveWindow(const RECT *r, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
    }
    BOOL SetWindowPos(HWND after, int x, int y, int w, int h, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after, x, y, w, h, flags);
    }
    BOOL SetWindowPos(HWND after, const RECT *r, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after, r->left, r->top, r->right - r->left, r->bottom - r->top, flags);
    }
    BOOL ScreenToClient(POINT *p) const { return ::ScreenToClient(m_hWnd, p); }
    BOOL ScreenToClient(RECT *r) const;
    BOOL ClientToScreen(POINT *p) const { return ::ClientToScreen(m_hWnd, p); }
    BOOL ClientToScreen(RECT *r) const;
    int MapWindowPoints(HWND to, RECT *r) const { return ::MapWindowPoints(m_hWnd, to, (POINT *)r, 2); }
    int MapWindowPoints(HWND to, POINT *p, UINT n) const { return ::MapWindowPoints(m_hWnd, to, p, n); }
    // Centres the window on `over` (by default the parent of a child window,
    // the owner of a popup), or on the work area of its monitor when there is
    // none or it is hidden or minimised; a top-level window is kept inside
    // that work area.
    BOOL CenterWindow(HWND over = nullptr);

    BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL InvalidateRect(const RECT *r, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, r, erase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    void SetRedraw(BOOL redraw = TRUE) { ::SendMessageW(m_hWnd, WM_SETREDRAW, (WPARAM)redraw, 0); }
    HDC GetDC() { return ::GetDC(m_hWnd); }
    int ReleaseDC(HDC dc) { return ::ReleaseDC(m_hWnd, dc); }

    void SetFont(HFONT font, BOOL redraw = TRUE) { ::SendMessageW(m_hWnd, WM_SETFONT, (WPARAM)font, redraw); }
    HFONT GetFont() const { return (HFONT)::SendMessageW(m_hWnd, WM_GETFONT, 0, 0); }
    HICON SetIcon(HICON icon, BOOL big = TRUE)
    {
        return (HICON)::SendMessageW(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, (LPARAM)icon);
    }

    HWND m_hWnd;
};

#endif
