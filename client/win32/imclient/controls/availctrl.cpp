/*
 * Shows the signed-in user's picture, name and presence text on one strip, and opens a menu of
 * saved statuses when clicked. Painting goes through the buffer to Draw, which also works out
 * where the menu is to hang, so ShowMenu depends on the last drawing for its position. ShowMenu
 * loads the menu and has BuildMenu fill it from the control host. User data is fetched from the
 * host for each drawing and each menu rather than kept here. After the menu closes, a flag and a
 * timer keep the left button from opening it again at once.
 */
#include "availctrl.h"

#include <commctrl.h>
#include <wctype.h>

#include <string>

#include "core/clientseams.h"
#include "util/clutilcolors.h"
#include "util/clutilfonts.h"
#include "controlfont.h"
#include "controlhost.h"
#include "presenceimage.h"
#include "core/tqrestext.h"
#include "util/clutilwindows.h"
#include "util/bstrtext.h"

namespace {

const UINT kToolId = 60;
const int kMenuBitmapWidth = 22;
const UINT kTextFlags = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
// Leaves out the ellipsis flag, so the width measured is that of the whole text, even when drawing
// will shorten it.
const UINT kMeasureFlags = DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;

// The upper-case letters given to the entries of the menu being built.
wchar_t g_usedMnemonics[100];

// The comparison is exact, so callers pass upper-case letters.
bool IsUsed(wchar_t letter) { return wcschr(g_usedMnemonics, letter) != nullptr; }

void MarkUsed(wchar_t letter)
{
    size_t n = wcslen(g_usedMnemonics);
    // One place is kept for the terminating zero. When the array is full, a further letter is not
    // recorded, and the text stays terminated.
    if (n + 1 < sizeof g_usedMnemonics / sizeof g_usedMnemonics[0]) {
        g_usedMnemonics[n] = letter;
        g_usedMnemonics[n + 1] = 0;
    }
}

int TextWidth(HDC dc, HFONT font, const wchar_t *text)
{
    HGDIOBJ old = SelectObject(dc, font);
    RECT r = {0, 0, 0, 0};
    // With DT_CALCRECT nothing is drawn; the call only widens the empty rectangle to fit the text.
    DrawTextW(dc, text, -1, &r, kMeasureFlags);
    SelectObject(dc, old);
    return r.right - r.left;
}

void DrawTextIn(HDC dc, HFONT font, COLORREF color, const wchar_t *text, RECT *rect)
{
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, color);
    DrawTextW(dc, text, -1, rect, kTextFlags);
    SelectObject(dc, old);
}

// Loads the picture just to learn its width. Draw takes its indents from such bitmaps, so
// replacing one of them moves the text.
int BitmapWidth(UINT id)
{
    BitmapImage image;
    image.LoadFromResources(id, false);
    int width = image.GetWidth();
    image.Free();
    return width;
}

// The user's presence text, or the signed-out text while offline.
_bstr_t PresenceText(const OwnUserView &user)
{
    return user.availability == TQPrsOffline ? LoadResString(IDS_PRESENCE_SIGNED_OUT) : user.availabilityText;
}

} // namespace

// Has to run before the entries of a new menu are added, or the letters of the previous menu still
// count as taken.
void ResetMnemonics() { g_usedMnemonics[0] = 0; }

// Marks the first free letter of the title, so "Away" becomes "&Away" and a following "At lunch"
// becomes "A&t lunch". If the title has no usable letter, a free one from A to Z is added in
// brackets at the end. Ampersands of the title are doubled so that the menu shows them: "R&D"
// becomes "&R&&D".
_bstr_t AddMnemonic(const wchar_t *title)
{
    if (!title)
        title = L"";
    wchar_t letter = 0;
    bool inTitle = false;
    // An ampersand cannot be a mnemonic: it is the marker itself.
    for (const wchar_t *p = title; *p && !letter; p++) {
        wchar_t upper = (wchar_t)towupper(*p);
        // Characters from 0x2000 up are passed over, so a title wholly in Chinese or Japanese gets
        // a Latin letter at its end.
        if (*p != L' ' && *p != L'&' && *p < 0x2000 && !IsUsed(upper)) {
            letter = upper;
            inTitle = true;
        }
    }
    if (!letter) {
        for (wchar_t c = L'a'; c <= L'z' && !letter; c++) {
            if (!IsUsed((wchar_t)towupper(c)))
                letter = (wchar_t)towupper(c);
        }
    }
    if (letter) {
        MarkUsed(letter);
    } else {
        // With no letter left, the title's first character is used a second time. Windows then
        // steps between the entries that share it.
        letter = (wchar_t)towupper(title[0]);
        inTitle = true;
    }
    std::wstring out;
    // A letter that goes at the end counts as placed from the start, so the loop puts no marker
    // inside the title.
    bool placed = !inTitle;
    for (const wchar_t *p = title; *p; p++) {
        if (!placed && *p != L'&' && (wchar_t)towupper(*p) == letter) {
            out += L'&';
            placed = true;
        }
        out += *p;
        if (*p == L'&')
            out += L'&';
    }
    if (!inTitle) {
        out += L"(&";
        out += letter;
        out += L')';
    }
    return _bstr_t(out.c_str());
}

CAvailCtrl::CAvailCtrl()
    : m_nameFont(nullptr), m_statusFont(nullptr), m_menuAnchorX(0), m_guardTimer(0), m_notify(nullptr),
      m_tooltip(nullptr), m_menuJustClosed(FALSE), m_menuOpen(FALSE), m_availableBitmap(nullptr),
      m_busyBitmap(nullptr), m_awayBitmap(nullptr), m_offlineBitmap(nullptr)
{
}

CAvailCtrl::~CAvailCtrl()
{
    if (m_nameFont)
        DeleteObject(m_nameFont);
    if (m_statusFont)
        DeleteObject(m_statusFont);
    // OnDestroy may already have done this step and the next. Both clear what they release, so a
    // second run does nothing.
    KillGuardTimer();
    DeleteMenuBitmaps();
    m_buffer.Free();
    m_arrow.Free();
}

HWND CAvailCtrl::Create(HWND parent, const RECT &rect)
{
    m_notify = parent;
    if (!CWindowImpl<CAvailCtrl>::Create(parent, rect, nullptr, WS_CHILD | WS_VISIBLE, 0, (UINT)IDC_AVAIL))
        return nullptr;
    CreateFont();
    m_tooltip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | WS_BORDER | TTS_NOPREFIX, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                  tqatl::ModuleInstance(), nullptr);
    if (m_tooltip) {
        _bstr_t tip = LoadResString(IDS_PRESENCE_TIP);
        TTTOOLINFOW tool = {};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = m_hWnd;
        tool.uId = kToolId;
        // A placeholder of one pixel; OnSize replaces it with the whole client area.
        SetRect(&tool.rect, 0, 0, 1, 1);
        tool.hinst = tqatl::ModuleInstance();
        tool.lpszText = (LPWSTR)Text(tip);
        ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, (LPARAM)&tool);
    }
    return m_hWnd;
}

// To be called once per object, as it overwrites the font handles without deleting earlier fonts.
void CAvailCtrl::CreateFont()
{
    m_nameFont = CreateInterfaceFont(FontHeightOrDefault(12), FW_BOLD);
    m_statusFont = CreateInterfaceFont(FontHeightOrDefault(10), FW_NORMAL);
}

void CAvailCtrl::Invalidate(bool contentChanged) { m_buffer.Invalidate(m_hWnd, contentChanged); }

void CAvailCtrl::Relay(UINT msg, WPARAM wp, LPARAM lp)
{
    RelayToTooltip(m_tooltip, m_hWnd, msg, wp, lp);
}

void CAvailCtrl::KillGuardTimer()
{
    if (m_guardTimer)
        g_clientSeams.killTimer(m_hWnd, TIMER_MENU_CLOSED);
    m_guardTimer = 0;
}

void CAvailCtrl::DeleteMenuBitmaps()
{
    // Works through pointers to the members so that each handle is also set to null, which makes
    // BuildMenu create the pictures again.
    for (HBITMAP *bitmap : {&m_availableBitmap, &m_busyBitmap, &m_awayBitmap, &m_offlineBitmap}) {
        if (*bitmap)
            DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
}

int CAvailCtrl::BuildMenu(HMENU menu)
{
    // Removes entries of an earlier build, so that filling the same menu twice does not double
    // them. Ids that are not in the menu are simply not found.
    for (UINT id = ID_SAVED_STATUS_FIRST; id <= ID_SAVED_STATUS_LAST; id++)
        DeleteMenu(menu, id, MF_BYCOMMAND);
    ControlHost &host = GetControlHost();
    OwnUserView user;
    if (!host.GetOwnUser(&user))
        return 1;
    _bstr_t current = PresenceText(user);
    // One handle stands for all four, since they are made and deleted together. They are kept in
    // the object because a menu does not own its item bitmaps: they must outlive it, and
    // DestroyMenu does not free them.
    if (!m_availableBitmap) {
        struct {
            UINT id;
            HBITMAP *bitmap;
        } pictures[] = {{IDB_PRESENCE_AVAILABLE, &m_availableBitmap},
                        {IDB_PRESENCE_AWAY, &m_awayBitmap},
                        {IDB_PRESENCE_BUSY, &m_busyBitmap},
                        {IDB_PRESENCE_OFFLINE, &m_offlineBitmap}};
        for (auto &picture : pictures) {
            BitmapImage image;
            image.LoadFromResources(picture.id, false);
            *picture.bitmap = image.CreateFrameBitmap(GetSysColor(COLOR_MENU), 0, kMenuBitmapWidth);
            image.Free();
        }
    }
    ResetMnemonics();
    long count = host.GetSavedStatusCount();
    if (count > MAX_SAVED_STATES)
        count = MAX_SAVED_STATES;
    // This value stays if no saved title equals the current presence text, and then no entry gets
    // the radio mark.
    UINT marked = (UINT)-1;
    for (long i = 0; i < count; i++) {
        SavedStateView state;
        host.GetSavedStatus(i, &state);
        HBITMAP bitmap;
        // Idle shares the away picture, and states not named here get the available one.
        switch (state.state) {
        case TQPrsOffline:
            bitmap = m_offlineBitmap;
            break;
        case TQPrsBusy:
            bitmap = m_busyBitmap;
            break;
        case TQPrsAway:
        case TQPrsIdle:
            bitmap = m_awayBitmap;
            break;
        default:
            bitmap = m_availableBitmap;
            break;
        }
        UINT id = ID_SAVED_STATUS_FIRST + (UINT)i;
        _bstr_t item = AddMnemonic(Text(state.title));
        // Inserting at position i puts the saved statuses in the host's order ahead of the entries
        // already in the menu resource.
        InsertMenuW(menu, (UINT)i, MF_BYPOSITION | MF_STRING, id, Text(item));
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_BITMAP;
        info.hbmpItem = bitmap;
        SetMenuItemInfoW(menu, id, FALSE, &info);
        // Compares the plain title, not the item text with its marker. If two saved statuses have
        // the same title, the later one is marked.
        if (!wcscmp(Text(state.title), Text(current)))
            marked = id;
    }
    CheckMenuRadioItem(menu, ID_SAVED_STATUS_FIRST, ID_SAVED_STATUS_LAST, marked, MF_BYCOMMAND);
    return 1;
}

void CAvailCtrl::ShowMenu(bool rightButton)
{
    // Messages are still handled while the menu is being tracked, so another click can get here
    // before the first call returns.
    if (m_menuOpen)
        return;
    HMENU menu = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_PRESENCE));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (popup) {
        BuildMenu(popup);
        RECT rc;
        GetClientRect(&rc);
        // The menu hangs below the strip with its right edge at the arrow, at the position the
        // last Draw stored.
        POINT anchor = {m_menuAnchorX, rc.bottom};
        ClientToScreen(&anchor);
        m_menuOpen = TRUE;
        g_clientSeams.trackPopupMenu(popup, TPM_RIGHTALIGN | (rightButton ? TPM_RIGHTBUTTON : 0), anchor.x,
                                     anchor.y, 0, m_hWnd, nullptr);
        m_menuOpen = FALSE;
        // The click that closed the menu must not open it again.
        m_menuJustClosed = TRUE;
        // The flag holds for one double-click time, until OnTimer clears it. Only OnLButtonUp
        // looks at it, so the right button can open the menu again at once.
        if (g_clientSeams.setTimer(m_hWnd, TIMER_MENU_CLOSED, GetDoubleClickTime(), nullptr))
            m_guardTimer = TIMER_MENU_CLOSED;
    }
    if (menu)
        DestroyMenu(menu);
}

void CAvailCtrl::Draw(HDC dc)
{
    OwnUserView user;
    if (!GetControlHost().GetOwnUser(&user))
        return;
    RECT client, r;
    GetClientRect(&client);
    r = client;
    // The lowest two pixels belong to the edge line, so text and pictures are centred in what is
    // above them.
    r.bottom -= 2;
    SetBkMode(dc, TRANSPARENT);
    RECT edge = {r.left, r.bottom, r.right, r.bottom + 2};
    COLORREF textColor;
    int secureFrame;
    if (GetControlHost().WindowsColorsMode()) {
        textColor = GetSysColor(COLOR_WINDOWTEXT);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        FillRect(dc, &edge, GetSysColorBrush(COLOR_APPWORKSPACE));
        secureFrame = 1;
    } else {
        textColor = 0xFFFFFF;
        HBRUSH frame = CreateSolidBrush(CurrentFrameColor);
        FillRect(dc, &client, frame);
        FillRect(dc, &r, frame);
        FillRect(dc, &edge, frame);
        DeleteObject(frame);
        secureFrame = 5;
    }
    int indent = BitmapWidth(IDB_AVAIL_INDENT);
    int reserved = 1;
    if (user.secure) {
        reserved = BitmapWidth(IDB_SECURE_SPACE);
        BitmapImage strip;
        strip.LoadFromResources(IDB_STATUS_STRIP, true);
        int h = strip.GetHeight();
        // The mark's area begins half a frame height left of the middle of the reserved space:
        // with a strip 200 wide, 20 reserved and frames 16 high, at 182.
        RECT mark = {r.right - reserved / 2 - h / 2, r.top, r.right, r.bottom};
        strip.DrawFrameCentered(dc, mark, secureFrame);
        strip.Free();
    }
    // The arrow is loaded once and kept, unlike the status strip above, which is loaded and freed
    // at each drawing.
    if (!m_arrow.GetBitmap())
        m_arrow.LoadFromResources(IDB_AVAIL_ARROW, false);
    reserved += m_arrow.GetWidth();
    RECT image = {r.left + 6, r.top, r.right, r.bottom};
    DrawPresenceImage(user.availability, dc, image);
    _bstr_t name = user.displayName;
    // An empty name or a single space would leave the strip blank, so the user id stands in for
    // it.
    if (!name.length() || !wcscmp(Text(name), L" "))
        name = user.displayUserId;
    int nameWidth = TextWidth(dc, m_nameFont, Text(name));
    _bstr_t presence = PresenceText(user);
    int presenceWidth = TextWidth(dc, m_statusFont, Text(presence));
    RECT t = {r.left + indent, r.top, r.right - reserved, r.bottom};
    DrawTextIn(dc, m_nameFont, textColor, Text(name), &t);
    t.left += nameWidth + 5;
    // A long name can use up all the room; the presence text is then left out rather than drawn
    // into a reversed rectangle.
    if (t.left < t.right)
        DrawTextIn(dc, m_statusFont, textColor, Text(presence), &t);
    // With a width of 200, an indent of 30 and 30 reserved, a name of 60 puts the presence text at
    // 95. A text of 40 puts the arrow at 140; one of 100 would put it at 200, so it is held at
    // 170, where the reserved space begins.
    int arrowX = t.left + presenceWidth + 5;
    if (arrowX > r.right - reserved)
        arrowX = r.right - reserved;
    m_menuAnchorX = arrowX < r.right ? arrowX : r.right;
    if (arrowX < r.right) {
        RECT arrow = {arrowX, r.top, r.right, r.bottom};
        m_arrow.DrawCentered(dc, arrow);
    }
}

LRESULT CAvailCtrl::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    KillGuardTimer();
    DeleteMenuBitmaps();
    return 0;
}

LRESULT CAvailCtrl::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    Invalidate(false);
    if (m_tooltip) {
        TTTOOLINFOW tool = {};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = m_hWnd;
        tool.uId = kToolId;
        GetClientRect(&tool.rect);
        ::SendMessageW(m_tooltip, TTM_NEWTOOLRECTW, 0, (LPARAM)&tool);
    }
    return 0;
}

LRESULT CAvailCtrl::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    m_buffer.Paint(m_hWnd, [this](HDC dc) { Draw(dc); }, false);
    return 0;
}

LRESULT CAvailCtrl::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    // Draws straight into the caller's DC, past the buffer, and like a normal paint it updates the
    // menu position.
    Draw((HDC)wp);
    return 0;
}

LRESULT CAvailCtrl::OnContextMenu(UINT msg, WPARAM wp, LPARAM lp, BOOL &)
{
    Relay(msg, wp, lp);
    // The message's coordinates are not used for the menu, so a request from the keyboard opens it
    // at the same place as the mouse.
    ShowMenu(true);
    return 0;
}

// Sent rather than posted, so the parent has dealt with the command when this returns;
// notification code and control handle are passed on unchanged.
LRESULT CAvailCtrl::OnForwardCommand(WORD code, WORD id, HWND control, BOOL &)
{
    ::SendMessageW(m_notify, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)control);
    return 0;
}

LRESULT CAvailCtrl::OnTimer(UINT, WPARAM wp, LPARAM, BOOL &bHandled)
{
    if (wp != TIMER_MENU_CLOSED) {
        // Leaves other timers to the default processing.
        bHandled = FALSE;
        return 0;
    }
    m_menuJustClosed = FALSE;
    // A Windows timer repeats until it is killed, and this one is meant to fire once.
    g_clientSeams.killTimer(m_hWnd, TIMER_MENU_CLOSED);
    m_guardTimer = 0;
    return 0;
}

LRESULT CAvailCtrl::OnInitMenuPopup(UINT, WPARAM wp, LPARAM, BOOL &)
{
    // ShowMenu loads a new menu each time, so the entry never has to be enabled again here.
    if (!GetControlHost().CanModifySavedStatusList())
        EnableMenuItem((HMENU)wp, ID_CUSTOM_STATUS, MF_BYCOMMAND | MF_GRAYED);
    return 0;
}

LRESULT CAvailCtrl::OnMouseMove(UINT msg, WPARAM wp, LPARAM lp, BOOL &)
{
    ShowCursor(TRUE);
    Relay(msg, wp, lp);
    return 0;
}

LRESULT CAvailCtrl::OnRelay(UINT msg, WPARAM wp, LPARAM lp, BOOL &)
{
    Relay(msg, wp, lp);
    return 0;
}

LRESULT CAvailCtrl::OnLButtonUp(UINT msg, WPARAM wp, LPARAM lp, BOOL &)
{
    Relay(msg, wp, lp);
    // The tooltip has been told of the click by now, even if the menu is held back.
    if (!m_menuJustClosed)
        ShowMenu(false);
    return 0;
}

// Handling the message here keeps it from the default window procedure, which would turn it into
// WM_CONTEXTMENU and so ask for the menu twice.
LRESULT CAvailCtrl::OnRButtonUp(UINT msg, WPARAM wp, LPARAM lp, BOOL &)
{
    Relay(msg, wp, lp);
    ShowMenu(true);
    return 0;
}
