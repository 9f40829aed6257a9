// The contact list control's header band: the caption over the tree with
// the current filter's picture beside it, its tooltip, and the view menu
// that chooses the filter.
#include "contactsctrl.h"

#include <algorithm>
#include <commctrl.h>
#include <windowsx.h>

#include "controls/bitmapimage.h"
#include "core/clientseams.h"
#include "util/clutilcolors.h"
#include "util/clutilfonts.h"
#include "settings/prefsstore.h"
#include "core/tqrestext.h"
#include "util/clutilwindows.h"

// Paints the strip above the tree from a cached bitmap and opens the view menu from clicks.
// InvalidateBand empties the remembered rectangle, so the next OnPaint finds a mismatch and has
// DrawBand fill a new bitmap; other paints only copy the old one. ShowViewMenu blocks while the
// menu is open and then leaves m_menuJustClosed set until OnTimer clears it, which OnLButtonUp
// reads to tell a closing click from a new one. The mouse handlers also feed the tooltip.
void CContactsCtrl::MakeBandFonts()
{
    _bstr_t face;
    GetDefaultLogFont(face);
    LOGFONTW font = {};
    font.lfHeight = FontHeightOrDefault(10);
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(font.lfFaceName, face.length() ? static_cast<const wchar_t *>(face) : L"", LF_FACESIZE);
    // Both fonts come from one description and differ only in weight. A font from an earlier call
    // is deleted before its replacement is made.
    for (HFONT *made : {&m_fontMedium, &m_fontBold}) {
        if (*made)
            DeleteObject(*made);
        font.lfWeight = made == &m_fontMedium ? FW_MEDIUM : FW_BOLD;
        *made = CreateFontIndirectW(&font);
    }
    if (m_tree.IsWindow())
        m_tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_fontMedium), FALSE);
}

void CContactsCtrl::CreateBandTip()
{
    m_bandTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | WS_BORDER, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
    // The control works without the tooltip; m_bandTip then stays null, which OnSize and OnDestroy
    // test for.
    if (!m_bandTip)
        return;
    _bstr_t text = LoadResString(IDS_CONTACTS_BAND_TIP);
    // The tool begins with an empty rectangle and gets the band's area in OnSize. TTF_SUBCLASS is
    // not set, so the tooltip sees mouse messages only through RelayToBandTip.
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_hWnd;
    tool.uId = BAND_TOOL_ID;
    tool.lpszText = const_cast<wchar_t *>(ItemText(text));
    ::SendMessageW(m_bandTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CContactsCtrl::RelayToBandTip(UINT msg, WPARAM wParam, LPARAM lParam)
{
    RelayToTooltip(m_bandTip, m_hWnd, msg, wParam, lParam);
}

void CContactsCtrl::InvalidateBand()
{
    // Emptied even without a window or a band, since the cached picture is out of date all the
    // same.
    SetRectEmpty(&m_bandRect);
    if (IsWindow() && m_band) {
        RECT client;
        GetClientRect(&client);
        RECT band = {0, 0, client.right, BAND_HEIGHT};
        // No background erase is asked for: OnPaint covers the whole band with the bitmap, and
        // erasing first would flicker.
        InvalidateRect(&band, FALSE);
    }
}

LRESULT CContactsCtrl::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    // Needed even when there is no band to draw, because BeginPaint validates the update region;
    // otherwise WM_PAINT would keep coming.
    HDC screen = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    RECT band = {0, 0, client.right, BAND_HEIGHT};
    if (m_band && band.right > 0) {
        // Drawn again only when the band's rectangle changed or was
        // invalidated.
        HDC dc = CreateCompatibleDC(screen);
        if (!EqualRect(&band, &m_bandRect) || !m_bandBitmap) {
            if (m_bandBitmap)
                DeleteObject(m_bandBitmap);
            // Made compatible with the screen DC: a new memory DC holds a monochrome bitmap, and
            // one made to match it would lose the colours.
            m_bandBitmap = CreateCompatibleBitmap(screen, band.right, band.bottom);
            HGDIOBJ old = SelectObject(dc, m_bandBitmap);
            DrawBand(dc, band);
            SelectObject(dc, old);
            m_bandRect = band;
        }
        HGDIOBJ old = SelectObject(dc, m_bandBitmap);
        BitBlt(screen, 0, 0, band.right, band.bottom, dc, 0, 0, SRCCOPY);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

void CContactsCtrl::DrawBand(HDC dc, const RECT &band)
{
    COLORREF background = WindowsColorsMode ? GetSysColor(COLOR_APPWORKSPACE) : CurrentFrameTextColor;
    COLORREF text = WindowsColorsMode ? GetSysColor(COLOR_CAPTIONTEXT) : CurrentFrameColor;
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &band, brush);
    DeleteObject(brush);
    HGDIOBJ oldFont = SelectObject(dc, m_fontBold ? m_fontBold : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, background);
    SetTextColor(dc, text);
    RECT captionRect = band;
    DRAWTEXTPARAMS params = {sizeof(params), 3, 2, 10, 0};
    DrawTextExW(dc, const_cast<wchar_t *>(ItemText(m_caption)), -1, &captionRect,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_TABSTOP, &params);
    // The filter's picture just right of the centred caption, or at the
    // right edge when the margin is too small for it.
    RECT measure = band;
    // Only measures the caption; nothing is drawn, and just the width is used below.
    DrawTextW(dc, ItemText(m_caption), -1, &measure, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    BitmapImage picture;
    if (picture.LoadFromResources(m_tree.GetFilterMode() != 0 ? IDB_FILTER_ONLINE : IDB_FILTER_ALL, false)) {
        int width = band.right - band.left;
        int margin = (width - (measure.right - measure.left)) / 2;
        // In a band 300 wide with a caption 100 wide, margin is 100, so a picture 16 wide starts
        // at 201, just past the caption's end at 200. With a caption 280 wide, margin is 10, too
        // small for the picture, and it starts at 283.
        int left = picture.GetWidth() + 1 < margin ? width - margin + 1 : width - picture.GetWidth() - 1;
        RECT place = {left, band.top, band.right, band.bottom};
        place.right = left + picture.GetWidth();
        picture.DrawCentered(dc, place);
    }
    SelectObject(dc, oldFont);
}

LRESULT CContactsCtrl::OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    RelayToBandTip(msg, wParam, lParam);
    if (m_band)
        SetCursor(LoadCursorW(nullptr, GET_Y_LPARAM(lParam) < BAND_HEIGHT ? IDC_HAND : IDC_ARROW));
    return 0;
}

LRESULT CContactsCtrl::OnButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    RelayToBandTip(msg, wParam, lParam);
    return 0;
}

LRESULT CContactsCtrl::OnLButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    RelayToBandTip(msg, wParam, lParam);
    if (!m_band)
        return 0;
    if (m_menuJustClosed) {
        // The click that closed the menu does not open it again.
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return 0;
    }
    if (GET_Y_LPARAM(lParam) <= BAND_HEIGHT)
        ShowViewMenu(false);
    return 0;
}

LRESULT CContactsCtrl::OnRButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    RelayToBandTip(msg, wParam, lParam);
    ShowViewMenu(true);
    return 0;
}

LRESULT CContactsCtrl::OnTimer(UINT, WPARAM id, LPARAM, BOOL &handled)
{
    if (id != TIMER_MENU_CLOSED) {
        handled = FALSE;
        return 0;
    }
    // A window timer repeats until it is killed; this one is meant to fire once per closed menu.
    g_clientSeams.killTimer(m_hWnd, TIMER_MENU_CLOSED);
    m_menuTimer = 0;
    m_menuJustClosed = false;
    return 0;
}

void CContactsCtrl::ShowViewMenu(bool rightButton)
{
    // The menu runs its own message loop, so another click can arrive here before the first call
    // has returned.
    if (m_menuOpen)
        return;
    HMENU menu = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_CONTACT_VIEW));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    HBITMAP all = nullptr, online = nullptr;
    if (popup) {
        BitmapImage allImage, onlineImage;
        COLORREF menuColor = GetSysColor(COLOR_MENU);
        if (allImage.LoadFromResources(IDB_FILTER_ALL, false))
            all = allImage.CreateFrameBitmap1(menuColor);
        if (onlineImage.LoadFromResources(IDB_FILTER_ONLINE, false))
            online = onlineImage.CreateFrameBitmap1(menuColor);
        SetMenuItemBitmaps(popup, ID_FILTER_ALL, MF_BYCOMMAND, all, all);
        SetMenuItemBitmaps(popup, ID_FILTER_ONLINE, MF_BYCOMMAND, online, online);
        CheckMenuRadioItem(popup, ID_FILTER_ALL, ID_FILTER_ALL + 3,
                           m_tree.GetFilterMode() == 1 ? ID_FILTER_ONLINE : ID_FILTER_ALL, MF_BYCOMMAND);
        RECT client;
        GetClientRect(&client);
        // The lower right corner of the band. With TPM_RIGHTALIGN the menu's right edge sits there
        // and the menu extends to the left.
        POINT anchor = {client.right, client.top + BAND_HEIGHT};
        ClientToScreen(&anchor);
        m_menuOpen = true;
        // TPM_RETURNCMD is not passed, so the choice comes as a WM_COMMAND message to this window
        // and not as a result here.
        g_clientSeams.trackPopupMenu(popup, TPM_RIGHTALIGN | (rightButton ? TPM_RIGHTBUTTON : 0), anchor.x,
                                     anchor.y, 0, m_hWnd, nullptr);
        m_menuOpen = false;
        m_menuJustClosed = true;
        // The closing click counts as such for one double-click time. m_menuTimer records the
        // running timer so that OnDestroy can stop it.
        if (g_clientSeams.setTimer(m_hWnd, TIMER_MENU_CLOSED, GetDoubleClickTime(), nullptr))
            m_menuTimer = TIMER_MENU_CLOSED;
    }
    if (menu)
        DestroyMenu(menu);
    // A menu does not own its item bitmaps, so they are deleted here, once the menu that used them
    // is gone.
    for (HBITMAP bitmap : {all, online})
        if (bitmap)
            DeleteObject(bitmap);
}
