// The action pane (see actionsctrl.h).
#include "actionsctrl.h"

#include <commctrl.h>

#include "util/clutilcolors.h"
#include "util/clutilfonts.h"
#include "controls/controlfont.h"
#include "provcalls.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "util/clutilwindows.h"
#include "util/bstrtext.h"

// Shown reads this only while buttons are being built, so a change has no visible effect until the
// next Rebuild.
int g_webMeetingsAvailable = 0;

namespace {

const COLORREF kBandColor = RGB(237, 238, 236);

enum Condition { ALWAYS, WEB_MEETINGS, FILE_TRANSFER, BROADCAST };

// One row the pane can offer by itself. The command must also have a COMMAND_ID_HANDLER entry in
// the class's message map, or the click is not passed on to the parent.
struct BuiltIn {
    UINT text;
    UINT bitmap;
    UINT command;
    Condition shownWhen;
};

// The order here is the order of the rows. The number of entries has to match BUILT_IN_COUNT, from
// which BuildActions works out its capacity.
const BuiltIn kBuiltIns[] = {
    {IDS_ACTION_CONVERSATION, IDB_ACTION_CONVERSATION, 1778, ALWAYS},
    {IDS_ACTION_WEB_MEETING, IDB_ACTION_WEB_MEETING, 1774, WEB_MEETINGS},
    {IDS_ACTION_SEND_FILE, IDB_ACTION_SEND_FILE, 1896, FILE_TRANSFER},
    {IDS_ACTION_BROADCAST, IDB_ACTION_BROADCAST, 1922, BROADCAST},
    {IDS_ACTION_ADD_CONTACT, IDB_ACTION_ADD_CONTACT, 1788, ALWAYS},
    {IDS_ACTION_NEW_FOLDER, IDB_ACTION_NEW_FOLDER, 1792, ALWAYS},
};

// The conditions on the user are asked only while a user is signed in.
bool Shown(Condition condition, ITQUser *user)
{
    switch (condition) {
    case ALWAYS:
        return true;
    case WEB_MEETINGS:
        return user && g_webMeetingsAvailable;
    case FILE_TRANSFER:
        return user && ProvUserIsFileTransferEnabled(user);
    case BROADCAST:
        return user && ProvUserCanUserBroadcast(user);
    }
    return false;
}

} // namespace

CActionsCtrl::CActionsCtrl()
    : m_count(0), m_headerFont(nullptr), m_tooltip(nullptr), m_parent(nullptr), m_headerDrawn{0, 0, 0, 0},
      m_headerBitmap(nullptr), m_drawnFrame(-1)
{
}

CActionsCtrl::~CActionsCtrl()
{
    // Destroying the window first runs OnDestroy while the members are still alive. The
    // DestroyButtons call below covers a pane that never had a window; after OnDestroy it finds an
    // empty list and does nothing.
    if (m_hWnd)
        DestroyWindow();
    DestroyButtons();
    if (m_headerFont)
        DeleteObject(m_headerFont);
    if (m_headerBitmap)
        DeleteObject(m_headerBitmap);
}

HWND CActionsCtrl::Create(HWND parent)
{
    // This is the window that later gets the header clicks and the forwarded button commands.
    m_parent = parent;
    // The pane starts with no size, and its owner has to place it. A tooltip that cannot be
    // created is tolerated; only a missing pane window makes the call fail.
    RECT none = {0, 0, 0, 0};
    if (!CWindowImpl::Create(parent, none, nullptr, 0, 0, (UINT)CONTROL_ID))
        return nullptr;
    m_tooltip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | WS_BORDER | TTS_NOPREFIX, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                  tqatl::ModuleInstance(), nullptr);
    if (m_tooltip) {
        _bstr_t tip = LoadResString(IDS_ACTIONS_TIP);
        TTTOOLINFOW tool = {};
        // The V2 size leaves out the last field of the structure, so common controls before
        // version 6 accept it too.
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = m_hWnd;
        tool.uId = TOOL_ID;
        // The tool has no width yet, so the tip cannot appear until OnSize gives it the width of
        // the pane.
        SetRect(&tool.rect, 0, 0, 0, HEADER_HEIGHT);
        tool.hinst = tqatl::ModuleInstance();
        tool.lpszText = (LPWSTR)Text(tip);
        ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, (LPARAM)&tool);
    }
    return m_hWnd;
}

LRESULT CActionsCtrl::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    CreateFonts();
    return 0;
}

LRESULT CActionsCtrl::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    DestroyButtons();
    if (m_tooltip) {
        ::DestroyWindow(m_tooltip);
        // OnSize skips the tooltip when the handle is null, so a late size message does not reach
        // a destroyed window.
        m_tooltip = nullptr;
    }
    return 0;
}

// The default UI face at 10 points, bold.
void CActionsCtrl::CreateFonts()
{
    if (!m_headerFont)
        m_headerFont = CreateInterfaceFont(PointsToFontHeight(10), FW_BOLD);
}

// The order matters: the new buttons are created with an empty rectangle and stay invisible until
// Layout places them.
void CActionsCtrl::Rebuild()
{
    DestroyButtons();
    BuildActions();
    Layout();
}

void CActionsCtrl::DestroyButtons()
{
    // Each window goes before its object, because the window procedure runs on that object. The
    // count is reset with the list, since GetButton checks an index against m_count alone.
    for (CActionButton *button : m_buttons) {
        if (button->m_hWnd)
            button->DestroyWindow();
        delete button;
    }
    m_buttons.clear();
    m_count = 0;
}

void SetUpPaneActionButton(CActionButton &button, const PaneAction &action)
{
    button.SetText(Text(action.text));
    if (action.imageFile.length())
        button.SetImageFile(action.imageFile);
    if (action.url.length()) {
        button.SetActionKind(CActionButton::ACTION_OPEN);
        button.SetTarget(action.url);
    } else {
        button.SetActionKind(CActionButton::ACTION_CALL_LIBRARY);
        button.SetDllAction(Text(action.library), Text(action.function));
    }
}

void CActionsCtrl::BuildActions()
{
    const int pluginCount = (int)m_pluginActions.size();
    // The limit is 6 without plug-in actions, 7 with one, and 8 with two or more. It counts the
    // buttons really made, so hidden built-in entries leave room for plug-ins: with three built-in
    // rows shown and six plug-in actions, five are added and the sixth is dropped.
    const int capacity = pluginCount ? (BUILT_IN_COUNT + pluginCount < MAX_BUTTONS ? BUILT_IN_COUNT + pluginCount
                                                                                   : (int)MAX_BUTTONS)
                                     : (int)BUILT_IN_COUNT;
    // With no provider holder the user is null, and just the entries marked ALWAYS pass Shown.
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    for (const BuiltIn &entry : kBuiltIns) {
        if (!Shown(entry.shownWhen, user))
            continue;
        CActionButton *button = new CActionButton;
        button->SetTextId(entry.text);
        button->SetImageId(entry.bitmap);
        button->SetCommandId(entry.command);
        m_buttons.push_back(button);
    }
    for (const PaneAction &action : m_pluginActions) {
        if ((int)m_buttons.size() >= capacity)
            break;
        CActionButton *button = new CActionButton;
        SetUpPaneActionButton(*button, action);
        m_buttons.push_back(button);
    }
    // The count is set even when the pane has no window, so GetNeededHeight is already right for
    // the owner's layout.
    m_count = (int)m_buttons.size();
    if (!m_hWnd)
        return;
    RECT none = {0, 0, 0, 0};
    for (CActionButton *button : m_buttons)
        button->Create(m_hWnd, none, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, button->GetCommandId());
}

void CActionsCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client;
    GetClientRect(&client);
    // Row i starts at 33 + 30 * i, so the third button is at 93. A button whose window could not
    // be created leaves its row empty.
    for (int i = 0; i < m_count; ++i)
        if (m_buttons[i]->m_hWnd)
            m_buttons[i]->SetWindowPos(nullptr, 0, FIRST_ROW_TOP + ROW_HEIGHT * i, client.right, ROW_HEIGHT,
                                       SWP_NOZORDER | SWP_NOACTIVATE);
}

void CActionsCtrl::Invalidate()
{
    if (!m_hWnd)
        return;
    // An empty remembered rectangle never equals a real strip, so PaintHeader draws the header
    // again even at an unchanged size.
    SetRectEmpty(&m_headerDrawn);
    InvalidateRect(nullptr, TRUE);
    for (CActionButton *button : m_buttons)
        if (button->m_hWnd)
            button->Invalidate(true);
}

LRESULT CActionsCtrl::OnSize(UINT, WPARAM, LPARAM lp, BOOL &)
{
    InvalidateRect(nullptr, FALSE);
    Layout();
    if (m_tooltip) {
        TTTOOLINFOW tool = {};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = m_hWnd;
        tool.uId = TOOL_ID;
        // The low word of the parameter is the new client width; the tip covers the header strip
        // and not the buttons.
        SetRect(&tool.rect, 0, 0, LOWORD(lp), HEADER_HEIGHT);
        ::SendMessageW(m_tooltip, TTM_NEWTOOLRECTW, 0, (LPARAM)&tool);
    }
    return 0;
}

// Fills just the gaps that neither the header nor a button covers: y 30 to 33 and the last 3
// pixels. These 6 pixels and the 30 of the header are the 36 in GetNeededHeight.
void CActionsCtrl::PaintBands(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    HBRUSH brush = WindowsColorsMode ? GetSysColorBrush(COLOR_WINDOW) : CreateSolidBrush(kBandColor);
    RECT below = {0, HEADER_HEIGHT, client.right, FIRST_ROW_TOP};
    RECT bottom = {0, client.bottom - BAND, client.right, client.bottom};
    FillRect(dc, &below, brush);
    FillRect(dc, &bottom, brush);
    // The system owns the brush from GetSysColorBrush, so only the one created here is deleted.
    if (!WindowsColorsMode)
        DeleteObject(brush);
}

LRESULT CActionsCtrl::OnEraseBkgnd(UINT, WPARAM wp, LPARAM, BOOL &)
{
    PaintBands((HDC)wp);
    return 1;
}

LRESULT CActionsCtrl::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The bands are not painted here: BeginPaint sends WM_ERASEBKGND when an erase is due, and
    // OnEraseBkgnd fills them.
    PaintHeader(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CActionsCtrl::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    HDC dc = (HDC)wp;
    PaintBands(dc);
    PaintHeader(dc);
    return 0;
}

void CActionsCtrl::PaintHeader(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    RECT strip = {0, 0, client.right, HEADER_HEIGHT};
    if (strip.right <= 0)
        return;
    HDC screen = ::GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // The collapsed or expanded look depends on the pane's height, not on
    // the strip's size: draw again whenever it may have changed.
    const int frame = client.bottom >= GetNeededHeight() ? 1 : 0;
    if (!m_headerBitmap || !EqualRect(&strip, &m_headerDrawn) || frame != m_drawnFrame) {
        if (m_headerBitmap)
            DeleteObject(m_headerBitmap);
        // The bitmap is made from the screen DC. A new memory DC holds a monochrome bitmap, and
        // one compatible with it would lose the colours.
        m_headerBitmap = CreateCompatibleBitmap(screen, strip.right, strip.bottom);
        HGDIOBJ old = SelectObject(memory, m_headerBitmap);
        DrawHeader(memory, strip);
        // The bitmap must be out of the DC before it can be deleted or selected again.
        SelectObject(memory, old);
        m_headerDrawn = strip;
    }
    HGDIOBJ old = SelectObject(memory, m_headerBitmap);
    BitBlt(dc, 0, 0, strip.right, strip.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

void CActionsCtrl::DrawHeader(HDC dc, const RECT &strip)
{
    const COLORREF back = WindowsColorsMode ? GetSysColor(COLOR_APPWORKSPACE) : CurrentFrameColor;
    const COLORREF fore = WindowsColorsMode ? GetSysColor(COLOR_CAPTIONTEXT) : CurrentFrameTextColor;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &strip, brush);
    DeleteObject(brush);

    _bstr_t title = LoadResString(IDS_ACTIONS_TITLE);
    HGDIOBJ oldFont = SelectObject(dc, m_headerFont ? (HGDIOBJ)m_headerFont : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fore);
    RECT text = strip;
    text.left += 2;
    text.right -= 10;
    DrawTextW(dc, Text(title), -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SIZE extent = {0, 0};
    GetTextExtentPoint32W(dc, Text(title), (int)title.length(), &extent);
    SelectObject(dc, oldFont);

    RECT client;
    GetClientRect(&client);
    // Records the frame by the same test as PaintHeader, so the next paint finds the cached bitmap
    // current.
    m_drawnFrame = client.bottom >= GetNeededHeight() ? 1 : 0;
    if (!m_arrow.GetBitmap())
        m_arrow.LoadFromResources(IDB_PANE_ARROW, true);
    const int frameWidth = m_arrow.GetFrameWidth();
    if (!m_arrow.GetBitmap() || frameWidth <= 0)
        return;
    // Right of the centred title when there is room left of it, else at the
    // right edge.
    const int titleLeft = text.left + (text.right - text.left - extent.cx) / 2;
    // With a strip 200 wide, the text area runs from 2 to 190. A title of 80 starts at 56, and a
    // mark of 16 fits beside it at 137. A title of 170 starts at 11, which is not more than 17, so
    // the mark goes to the right edge at 183.
    const int space = titleLeft - strip.left;
    int x = space > frameWidth + 1 ? titleLeft + extent.cx + 1 : strip.right - frameWidth - 1;
    int y = (strip.bottom - m_arrow.GetHeight()) / 2;
    m_arrow.DrawFrame(dc, m_drawnFrame, x, y);
}

// The message is posted, so the button's click handling can finish before the parent acts; a
// Rebuild in between would delete that button. The parent sees the pane, not the button, as the
// sender.
LRESULT CActionsCtrl::OnForwardCommand(WORD, WORD id, HWND, BOOL &)
{
    ::PostMessageW(m_parent, WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)m_hWnd);
    return 0;
}

void CActionsCtrl::Relay(UINT msg, WPARAM wp, LPARAM lp)
{
    RelayToTooltip(m_tooltip, m_hWnd, msg, wp, lp);
}

LRESULT CActionsCtrl::OnMouseMove(UINT msg, WPARAM wp, LPARAM lp, BOOL &)
{
    // The cast to short keeps the sign, as y can be negative when the mouse is above the window.
    const int y = (short)HIWORD(lp);
    ::SetCursor(LoadCursorW(nullptr, y < HEADER_HIT ? IDC_HAND : IDC_ARROW));
    Relay(msg, wp, lp);
    return 0;
}

LRESULT CActionsCtrl::OnRelay(UINT msg, WPARAM wp, LPARAM lp, BOOL &)
{
    Relay(msg, wp, lp);
    return 0;
}

LRESULT CActionsCtrl::OnLButtonUp(UINT msg, WPARAM wp, LPARAM lp, BOOL &)
{
    Relay(msg, wp, lp);
    const int y = (short)HIWORD(lp);
    // A release at y 0 to 30 toggles the pane. The header is marked for drawing again because its
    // mark depends on the height the parent may now change.
    if (y >= 0 && y < HEADER_HIT) {
        ::PostMessageW(m_parent, WM_COMMAND, MAKEWPARAM(CONTROL_ID, 0), (LPARAM)m_hWnd);
        SetRectEmpty(&m_headerDrawn);
        InvalidateRect(nullptr, FALSE);
    }
    return 0;
}
