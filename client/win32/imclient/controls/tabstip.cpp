/*
 * Shows one line of text in a window sized to fit, and hides it on a timer, on a mouse move over
 * it or when Hide is called. Show needs the window to exist, because it measures with the window's
 * own device context. The font it makes there also serves Draw, so the painted text matches the
 * measured size.
 */
#include "tabstip.h"

#include "core/clientseams.h"

CTabsTip::CTabsTip() : m_shown(FALSE), m_font(nullptr), m_hideTimer(0) {}

CTabsTip::~CTabsTip()
{
    if (m_font)
        DeleteObject(m_font);
}

void CTabsTip::CreateTipFont()
{
    // Runs at creation and at each Show, so the old font is freed first and a changed system font
    // is picked up. On failure m_font stays null and the device context's own font is used.
    if (m_font)
        DeleteObject(m_font);
    m_font = nullptr;
    LOGFONTW lf = {};
    if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0))
        return;
    // A negative height counts character pixels, a positive one cell pixels; moving away from zero
    // enlarges both: -12 becomes -14, 12 becomes 14.
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - 2 : lf.lfHeight + 2;
    m_font = CreateFontIndirectW(&lf);
}

void CTabsTip::Show(const wchar_t *text)
{
    if (!text)
        return;
    m_text = *text ? text : L" ";
    CreateTipFont();
    HDC dc = GetDC();
    HGDIOBJ old = m_font ? SelectObject(dc, m_font) : nullptr;
    RECT r = {0, 0, 32000, 32000};
    int measured = DrawTextW(dc, m_text, -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(dc);
    if (!measured)
        return;
    // Of the 8 extra pixels, Draw leaves 3 to the left of the text.
    int width = r.right + 8, height = r.bottom;
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    POINT pt;
    GetCursorPos(&pt);
    if (pt.x + width > work.right)
        pt.x = work.right - width;
    if (pt.y + height + 6 > work.bottom)
        pt.y = work.bottom - height - 6;
    MoveWindow(pt.x, pt.y + 16, width, height + 6, TRUE);
    // Shown without activation, so the keyboard focus stays where it is.
    ShowWindow(SW_SHOWNOACTIVATE);
    // Setting the same timer id again restarts the full time when a tip is already showing.
    m_hideTimer = g_clientSeams.setTimer(m_hWnd, TIMER_HIDE, SHOW_MS, nullptr) ? TIMER_HIDE : 0;
    m_shown = TRUE;
}

void CTabsTip::Hide()
{
    if (m_hideTimer)
        g_clientSeams.killTimer(m_hWnd, TIMER_HIDE);
    m_hideTimer = 0;
    // The tab strip may call Hide when the tip window was never made.
    if (IsWindow()) {
        ShowWindow(SW_HIDE);
        m_shown = FALSE;
    }
}

void CTabsTip::Draw(HDC dc)
{
    RECT rc;
    GetClientRect(&rc);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_INFOBK));
    FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    HGDIOBJ old = m_font ? SelectObject(dc, m_font) : nullptr;
    rc.left += 3;
    DrawTextW(dc, m_text.length() ? (const wchar_t *)m_text : L"", -1, &rc,
              DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    if (old)
        SelectObject(dc, old);
}

LRESULT CTabsTip::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    CreateTipFont();
    return 0;
}

LRESULT CTabsTip::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    // The timer is stopped while the window handle is still valid.
    if (m_hideTimer)
        g_clientSeams.killTimer(m_hWnd, TIMER_HIDE);
    m_hideTimer = 0;
    return 0;
}

LRESULT CTabsTip::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    Draw(dc);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CTabsTip::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    Draw((HDC)wp);
    return 0;
}

LRESULT CTabsTip::OnTimer(UINT, WPARAM wp, LPARAM, BOOL &bHandled)
{
    if (wp != TIMER_HIDE) {
        bHandled = FALSE;
        return 0;
    }
    Hide();
    return 0;
}

LRESULT CTabsTip::OnMouseMove(UINT, WPARAM, LPARAM, BOOL &)
{
    Hide();
    return 0;
}
