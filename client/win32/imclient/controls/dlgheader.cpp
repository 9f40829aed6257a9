/*
 * Turns a placeholder control of a dialog into a banner painted from three bitmaps and a wrapped
 * text. Create loads the images, subclasses the control and takes over its place and text; from
 * then on its messages arrive at the handlers here, and WM_PAINT and WM_PRINTCLIENT share Paint.
 * The drawn text is m_text, which SetText changes directly and OnSetText changes along with the
 * window's own text.
 */
#include "dlgheader.h"

#include "core/tqclres.h"

CDlgHeader::CDlgHeader() : m_titleId(0) {}

void CDlgHeader::Create(HWND dialog, int placeholderId)
{
    HWND placeholder = ::GetDlgItem(dialog, placeholderId);
    if (!placeholder)
        return;
    // The title id is read only here, so SetTitleId has an effect only before Create.
    m_title.LoadFromResources(m_titleId ? m_titleId : IDB_HEADER_TITLE, false);
    m_middle.LoadFromResources(IDB_HEADER_MIDDLE, false);
    m_right.LoadFromResources(IDB_HEADER_RIGHT, false);
    if (!SubclassWindow(placeholder))
        return;
    RECT r;
    // GetWindowRect answers screen coordinates, while SetWindowPos takes a child's place in its
    // parent's client area, hence the mapping of both corners.
    GetWindowRect(&r);
    ::MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    SetWindowPos(nullptr, r.left, r.top, r.right - r.left, m_right.GetHeight(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    int len = GetWindowTextLength();
    _bstr_t text;
    if (len > 0) {
        // SysAllocStringLen adds room for a terminator beyond len, so GetWindowText may be given
        // len + 1. Attach then passes the string to text, which frees it.
        BSTR buf = SysAllocStringLen(nullptr, (UINT)len);
        if (!buf)
            _com_issue_error(E_OUTOFMEMORY);
        GetWindowText(buf, len + 1);
        text.Attach(buf);
    }
    m_text = text;
    Invalidate();
}

void CDlgHeader::SetText(const wchar_t *text)
{
    m_text = text;
    if (m_hWnd)
        Invalidate();
}

LRESULT CDlgHeader::OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &)
{
    // A nonzero answer tells Windows that the erasing is done, so the old picture is not wiped
    // before Paint draws over it.
    return 1;
}

LRESULT CDlgHeader::OnNcPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    return 0;
}

// The window's text changes as well (the default processing stores it), so
// that SetWindowText succeeds and GetWindowText reads what is drawn.
LRESULT CDlgHeader::OnSetText(UINT, WPARAM, LPARAM lp, BOOL &bHandled)
{
    SetText((const wchar_t *)lp);
    bHandled = FALSE;
    return 0;
}

LRESULT CDlgHeader::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    Paint(dc);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CDlgHeader::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    Paint((HDC)wp);
    return 0;
}

void CDlgHeader::Paint(HDC dc)
{
    RECT rc;
    GetClientRect(&rc);
    SetBkMode(dc, TRANSPARENT);
    int w1 = m_title.GetWidth();
    int w2 = m_right.GetWidth();
    m_title.DrawCentered(dc, rc);
    RECT right = rc;
    right.left = rc.right - w2;
    m_right.DrawCentered(dc, right);
    RECT middle = {rc.left + w1, rc.top, rc.right - w2, rc.bottom};
    if (middle.right > middle.left && m_middle.GetBitmap())
        m_middle.Tile(dc, middle);

    const wchar_t *text = m_text.length() ? (const wchar_t *)m_text : L"";
    HFONT font = GetFont();
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, RGB(0, 0, 0));
    RECT box = {rc.left + w1 + 4, rc.top, rc.right - w2 - 2, rc.bottom};
    RECT measure = box;
    DrawTextW(dc, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK);
    int height = measure.bottom - measure.top;
    // Centres the measured text vertically: in a banner 60 pixels high, 26 pixels of text start at
    // 0 + 30 - 13 = 17.
    box.top = rc.top + (rc.bottom - rc.top) / 2 - height / 2;
    DrawTextW(dc, text, -1, &box, DT_WORDBREAK);
    if (font)
        SelectObject(dc, oldFont);
}
