// The contact tree's hover tooltip.
#include "contacttip.h"

#include "util/clutilwindows.h"
#include "contactitem.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

CContactTip::CContactTip() : m_visible(false), m_font(nullptr), m_timer(0) {}

// The timer is stopped only if the window still exists. After WM_DESTROY, OnDestroy has already
// stopped it and set m_timer to zero.
CContactTip::~CContactTip()
{
    if (m_font)
        DeleteObject(m_font);
    if (m_timer && IsWindow())
        ::KillTimer(m_hWnd, TIMER_HIDE);
}

HWND CContactTip::Create(HWND owner)
{
    RECT none = {0, 0, 0, 0};
    return CWindowImpl<CContactTip>::Create(owner, none, nullptr, WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW);
}

// The contact's own status text wins. Only when it is empty do the offline and invalid presences
// supply a word; any other presence leaves the status empty. The mobile word is then appended,
// after a "/" if there is a status before it and alone if there is none, so the result reads "name
// - status/mobile", "name - mobile" or just "name".
_bstr_t CContactTip::TextForRow(ContactTreeItem *row)
{
    _bstr_t text;
    if (row->kind == ContactTreeItem::KIND_FOLDER) {
        text = row->name;
    } else {
        row->LoadStatusText();
        _bstr_t status = row->statusText;
        if (!status.length()) {
            if (row->presence == TQPrsOffline)
                status = LoadResString(IDS_PRESENCE_OFFLINE);
            else if (row->presence == TQPrsInvalid)
                status = LoadResString(IDS_PRESENCE_INVALID);
        }
        if (row->RefreshMobile()) {
            if (status.length())
                status += L"/";
            status += LoadResString(IDS_MOBILE);
        }
        text = row->name;
        if (status.length()) {
            text += L" - ";
            text += status;
        }
    }
    // A row without a name still gives one character to measure and draw.
    if (!text.length())
        text = L" ";
    return text;
}

// Builds the font anew from the current icon title font, so a changed system setting shows at the
// next tip. The previous font is deleted first, as m_font is its only owner.
void CContactTip::MakeFont()
{
    if (m_font)
        DeleteObject(m_font);
    LOGFONTW font = {};
    SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(font), &font, 0);
    // A negative lfHeight is a character height and a positive one a cell height, so growing the
    // font means moving away from zero: -12 becomes -14, and 12 becomes 14.
    font.lfHeight = font.lfHeight < 0 ? font.lfHeight - 2 : font.lfHeight + 2;
    m_font = CreateFontIndirectW(&font);
}

void CContactTip::ShowForRow(ContactTreeItem *row)
{
    POINT at;
    GetCursorPos(&at);
    ShowText(TextForRow(row), at);
}

// Does nothing before Create has made the window. The text and font are set first because both the
// measuring here and the later OnPaint depend on them.
void CContactTip::ShowText(const _bstr_t &text, POINT at)
{
    if (!IsWindow())
        return;
    m_text = text;
    MakeFont();
    RECT measure = {0, 0, 32000, 32000};
    HDC dc = GetDC();
    HGDIOBJ old = SelectObject(dc, m_font);
    DrawTextW(dc, ItemText(m_text), -1, &measure, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    // The font must be out of the DC before it is released, since the next MakeFont deletes it.
    SelectObject(dc, old);
    ReleaseDC(dc);
    if (measure.bottom - measure.top == 0)
        return;
    RECT place;
    // The box starts 16 pixels below the point and adds 8 pixels of width and 6 of height for the
    // border and the inset. A text of 100 by 15 at (200, 300) gives left 200, top 316, right 308,
    // bottom 337.
    place.left = at.x;
    place.top = at.y + 16;
    place.right = at.x + (measure.right - measure.left) + 8;
    place.bottom = place.top + (measure.bottom - measure.top) + 6;
    FitRectToMonitor(&place, 0);
    // Shown without activation, here and in ShowWindow, so the keyboard focus stays where it was.
    SetWindowPos(HWND_TOPMOST, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOACTIVATE);
    ShowWindow(SW_SHOWNOACTIVATE);
    Invalidate();
    // Setting a timer with the same window and id replaces the running one, so a new text gets its
    // full ten seconds.
    m_timer = ::SetTimer(m_hWnd, TIMER_HIDE, 10000, nullptr);
    m_visible = true;
}

// Reached from the timer, from a mouse move over the tip and from callers. The timer has to be
// killed because WM_TIMER would otherwise keep repeating.
void CContactTip::Hide()
{
    if (!IsWindow())
        return;
    if (m_timer)
        ::KillTimer(m_hWnd, TIMER_HIDE);
    m_timer = 0;
    ShowWindow(SW_HIDE);
    m_visible = false;
}

LRESULT CContactTip::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_timer)
        ::KillTimer(m_hWnd, TIMER_HIDE);
    m_timer = 0;
    return 0;
}

LRESULT CContactTip::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_INFOBK));
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    // Falls back to a stock font when the tip's own could not be created or no text has been shown
    // yet.
    HGDIOBJ old = SelectObject(dc, m_font ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    client.left += 3;
    DrawTextW(dc, ItemText(m_text), -1, &client, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CContactTip::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &handled)
{
    // Other timer ids are left to default processing.
    if (wParam != TIMER_HIDE) {
        handled = FALSE;
        return 0;
    }
    Hide();
    return 0;
}

LRESULT CContactTip::OnMouseMove(UINT, WPARAM, LPARAM, BOOL &)
{
    Hide();
    return 0;
}
