// The results list's hover card (searchresults.h): a user's display name
// with the e-mail address and telephone number the directory holds.
#include "searchresults.h"

#include "provcalls.h"
#include "util/clutilwindows.h"

// Shows a small topmost card beside the mouse pointer for one contact. ShowForContact builds the
// text, sizes the window to it and starts the timer that ends in Hide; OnPaint then draws the kept
// m_text, so the contact isn't needed after the call. The font is made at the first showing,
// reused for later ones and freed here.
CResultsTip::~CResultsTip()
{
    if (m_font)
        DeleteObject(m_font);
}

_bstr_t CResultsTip::TextFor(ITQContact *contact)
{
    _bstr_t text = ProvContactGetDisplayName(contact);
    long count = ProvContactGetProperties(contact);
    for (long i = 0; i < count; ++i) {
        BSTR name = nullptr, value = nullptr;
        if (SUCCEEDED(ProvContactGetProperty(contact, i, &name, &value)) && name &&
            (wcscmp(name, L"mail") == 0 || wcscmp(name, L"telephoneNumber") == 0)) {
            // Lines follow the order in which the directory lists the properties; one without a
            // value still adds an empty line.
            text += L"\r\n";
            text += value ? value : L"";
        }
        // Both strings are freed on each pass, also for skipped properties; SysFreeString accepts
        // null.
        SysFreeString(name);
        SysFreeString(value);
    }
    if (!text.length())
        text = L" ";
    return text;
}

void CResultsTip::ShowForContact(ITQContact *contact)
{
    if (!IsWindow() || !contact)
        return;
    m_text = TextFor(contact);
    if (!m_font) {
        LOGFONTW font = {};
        SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(font), &font, 0);
        // Makes the text 2 units larger whichever sign the height has: -12 becomes -14, and 12
        // becomes 14.
        font.lfHeight += font.lfHeight < 0 ? -2 : 2;
        m_font = CreateFontIndirectW(&font);
    }
    HDC dc = GetDC();
    HGDIOBJ old = SelectObject(dc, m_font);
    RECT measure = {0, 0, 32000, 32000};
    DrawTextW(dc, ItemText(m_text), -1, &measure, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(dc);
    POINT pt;
    GetCursorPos(&pt);
    // Placed 16 pixels below the pointer with room around the text. At pointer (100, 200), text of
    // 120 by 32 gives a card from (100, 216) to (228, 254).
    RECT card = {pt.x, pt.y + 16, pt.x + measure.right + 8, pt.y + 16 + measure.bottom + 6};
    FitRectToMonitor(&card, 0);
    SetWindowPos(HWND_TOPMOST, card.left, card.top, card.right - card.left, card.bottom - card.top,
                 SWP_NOACTIVATE);
    ShowWindow(SW_SHOWNOACTIVATE);
    Invalidate();
    m_shown = true;
    // Setting the same timer id again restarts it, so a card shown anew gets its full time.
    m_timer = ::SetTimer(m_hWnd, TIMER_HIDE, SHOW_MS, nullptr);
}

void CResultsTip::Hide()
{
    if (!IsWindow())
        return;
    if (m_timer)
        ::KillTimer(m_hWnd, TIMER_HIDE);
    m_timer = 0;
    if (m_shown)
        ShowWindow(SW_HIDE);
    m_shown = false;
}

LRESULT CResultsTip::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, m_font);
    client.left += 3;
    DrawTextW(dc, ItemText(m_text), -1, &client, DT_NOPREFIX | DT_VCENTER);
    SelectObject(dc, old);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CResultsTip::OnTimer(UINT, WPARAM id, LPARAM, BOOL &handled)
{
    if (id == TIMER_HIDE)
        Hide();
    else
        handled = FALSE;
    return 0;
}

LRESULT CResultsTip::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    handled = FALSE;
    m_shown = false;
    m_timer = 0;
    return 0;
}
