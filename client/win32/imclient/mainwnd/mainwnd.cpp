// The main window (see mainwnd.h).
#include "mainwnd.h"

#include <objbase.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include "program/appcontroller.h"
#include "archive/arcwindow.h"
#include "broadcast/bcastwindows.h"
#include "chatrooms/roomprops.h"
#include "convdlgs/invitewiring.h"
#include "mainwnd/loginhooks.h"
#include "convwnd/convroom.h"
#include "convdlgs/shelllinks.h"
#include "controls/bitmapimage.h"
#include "automation/clientapievents.h"
#include "core/clientseams.h"
#include "core/clientwindows.h"
#include "closewnd.h"
#include "util/clutilcolors.h"
#include "util/clutilfiles.h"
#include "util/clutilsound.h"
#include "util/postpayload.h"
#include "conversation/fulltextwnd.h"
#include "history/historyconv.h"
#include "history/historyfiles.h"
#include "history/historyloader.h"
#include "history/historypending.h"
#include "history/historystore.h"
#include "history/histwindows.h"
#include "mainplacement.h"
#include "core/msgevents.h"
#include "controls/notification.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "core/provholder.h"
#include "core/provrecord.h"
#include "plugins/browserctl.h"
#include "plugins/plugintabs.h"
#include "preferences/prefsdlg.h"
#include "program/singleinst.h"
#include "signin/logindlg.h"
#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqrestext.h"
#include "tqatlwinax.h"

volatile LONG g_shuttingDown = 0;
UrlCommandRunner g_urlCommandRunner = nullptr;
SignInStarter g_signInStarter = nullptr;
DroppedMessageHook g_droppedMessageHook = nullptr;

namespace {

const UINT_PTR kTrayClickTimer = CMainWindow::kTrayClickTimer;

// The random generator's seed from a fresh GUID, its four 32-bit words
// mixed so that every part counts.
void SeedRandomFromGuid()
{
    GUID guid = {};
    if (FAILED(CoCreateGuid(&guid)))
        return;
    const unsigned w0 = guid.Data1;
    const unsigned w1 = ((unsigned)guid.Data3 << 16) | guid.Data2;
    unsigned w2 = 0, w3 = 0;
    memcpy(&w2, guid.Data4, 4);
    memcpy(&w3, guid.Data4 + 4, 4);
    srand(w1 * 1369u + w0 * 50653u + w2 * 37u + w3);
}

// The program's folder as its App Paths entry names it becomes the current
// folder; nothing changes without one.
void EnterProgramFolder()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\TQCL32.exe", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    wchar_t path[MAX_PATH + 1] = {};
    DWORD type = 0, size = MAX_PATH * sizeof(wchar_t);
    if (RegQueryValueExW(key, L"path", nullptr, &type, (BYTE *)path, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        path[size / sizeof(wchar_t)] = 0;
        if (path[0])
            SetCurrentDirectoryW(path);
    }
    RegCloseKey(key);
}

// A library of the system folder, never one found beside the program or in
// the current folder.
HMODULE LoadSystemLibrary(const wchar_t *name)
{
    wchar_t path[MAX_PATH];
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (!length || length + 1 + wcslen(name) >= MAX_PATH)
        return nullptr;
    std::wstring full(path, length);
    full += L'\\';
    full += name;
    return LoadLibraryW(full.c_str());
}

// Session notifications through WTSAPI32.DLL when it and its exports exist.
void RegisterSessionNotifications(HWND window, bool on)
{
    HMODULE wts = LoadSystemLibrary(L"WTSAPI32.DLL");
    if (!wts)
        return;
    if (on) {
        typedef BOOL(WINAPI * RegisterFn)(HWND, DWORD);
        RegisterFn fn = (RegisterFn)(void *)GetProcAddress(wts, "WTSRegisterSessionNotification");
        if (fn)
            fn(window, 0 /* NOTIFY_FOR_THIS_SESSION */);
    } else {
        typedef BOOL(WINAPI * UnregisterFn)(HWND);
        UnregisterFn fn = (UnregisterFn)(void *)GetProcAddress(wts, "WTSUnRegisterSessionNotification");
        if (fn)
            fn(window);
    }
    FreeLibrary(wts);
}

} // namespace

CMainWindow::CMainWindow()
    : m_user(nullptr), m_history(nullptr), m_taskbarCreated(0xFFFF),
      m_trayTimer(0), m_lastOpenTick(0), m_trayClick{0, 0}, m_presence(TQPrsOffline),
      m_startPresence(TQPrsAvailable), m_background(0), m_startHidden(0), m_multi(0), m_forceDialog(0), m_lab(0),
      m_embedding(0), m_alwaysOnTop(false), m_actionsShown(true), m_savedStatusChanged(false),
      m_privacyChanged(false), m_firstLogin(true), m_loginOpen(false), m_sessionActive(false),
      m_loginRequested(false), m_reconnectSeries(false), m_loginThread(nullptr), m_loginDialog(nullptr), m_backgroundBitmap(nullptr), m_backgroundRect{0, 0, 0, 0},
      m_actionsCollapsed(false), m_tabPaneCount(0), m_selectedTab(nullptr), m_richEdit20(nullptr),
      m_msftEdit(nullptr), m_reconnectTimer(0), m_reconnectDelay(0)
{
    InstallHistoryLoader();
}

CMainWindow::~CMainWindow()
{
    if (m_history)
        m_history->Release();
    if (m_user)
        m_user->Release();
    if (m_hWnd)
        DestroyWindow();
    if (m_backgroundBitmap)
        DeleteObject(m_backgroundBitmap);
}

void CMainWindow::Init(int background, int multi, int forceDialog, int lab, int embedding,
                       TQPresenceState startPresence)
{
    m_background = background;
    m_startHidden = g_prefsStore.GetMinimized() || background;
    m_multi = multi;
    m_forceDialog = forceDialog || multi;
    m_lab = lab;
    m_embedding = embedding;
    if (startPresence != TQPrsInvalid)
        m_startPresence = startPresence;
}

HWND CMainWindow::CreateMain()
{
    HINSTANCE res = tqatl::ResourceInstance();
    HMENU menu = LoadMenuW(res, MAKEINTRESOURCEW(IDM_MAIN));
    DWORD exStyle = g_rightToLeft ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0;
    HWND hwnd = Create(nullptr, tqatl::RectArg(), nullptr, 0, exStyle, tqatl::MenuOrId(menu));
    if (!hwnd) {
        if (menu)
            DestroyMenu(menu);
        return nullptr;
    }
    // The class carries the application icon at both sizes.
    HICON big = (HICON)LoadImageW(res, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    HICON smallIcon = (HICON)LoadImageW(res, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 16, 16, LR_SHARED);
    if (big)
        SetClassLongPtrW(hwnd, GCLP_HICON, (LONG_PTR)big);
    if (smallIcon)
        SetClassLongPtrW(hwnd, GCLP_HICONSM, (LONG_PTR)smallIcon);
    return hwnd;
}

void CMainWindow::QueueStartupCommand(const wchar_t *commandLine)
{
    if (!commandLine)
        return;
    std::wstring text(commandLine);
    if (!text.empty() && text[0] == L'"') {
        text.erase(0, 1);
        if (!text.empty() && text.back() == L'"')
            text.pop_back();
    }
    m_pending.push_back({text, false});
}

void CMainWindow::RefreshActions()
{
    m_actions.Rebuild();
    Layout();
}

LRESULT CMainWindow::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    SeedRandomFromGuid();
    ShowWindow(SW_HIDE);
    _bstr_t title = LoadAppTitle();
    SetWindowText(title.length() ? (const wchar_t *)title : L"");
    EnterProgramFolder();

    CNotification *popup = new CNotification;
    if (popup->Create()) {
        g_notification = popup;
    } else {
        delete popup;
    }
    AdviseProviderEvents(m_hWnd);
    InstallHistoryHooks();
    InstallRoomPropertiesSheet();

    RECT none = {0, 0, 0, 0};
    m_contacts.Create(m_hWnd, none, true);
    _bstr_t listName = LoadResString(IDS_TAB_CONTACTS);
    if (m_contacts.m_hWnd)
        m_contacts.SetWindowText(listName.length() ? (const wchar_t *)listName : L"");
    m_tray.Add(m_hWnd, WM_MAIN_TRAY);
    UpdateTray();

    m_reconnect.Create(m_hWnd);
    m_reconnectTime.Create(m_hWnd);
    m_reconnect.SetState(false);

    m_loginLink.SetTextId(IDS_SIGN_IN_LINK);
    m_loginLink.SetImageId(IDB_SIGN_IN_LINK);
    m_loginLink.SetTransparent(TRUE);
    m_loginLink.Create(m_hWnd, none, nullptr, WS_CHILD | WS_VISIBLE, 0, (UINT)kLoginLinkId);
    UpdateLoginLink();

    m_actions.Create(m_hWnd);
    m_avail.Create(m_hWnd, none);
    m_tabs.Create(m_hWnd);

    AtlAxWinInit();
    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    RestorePlacement();
    m_richEdit20 = LoadSystemLibrary(L"RichEd20.Dll");
    m_msftEdit = LoadSystemLibrary(L"msftedit.dll");
    RegisterSessionNotifications(m_hWnd, true);
    Layout();
    if (!m_embedding) {
        if (CAppController::IsNetworkAlive())
            PostMessage(WM_COMMAND, 1551, 0);
        else
            BringToFront();
    }
    return 0;
}

LRESULT CMainWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    InterlockedExchange(&g_shuttingDown, 1);
    SetConnectCancel(true);
    CancelLogin();
    DiscardQueuedMessages(m_hWnd);

    // Every other window of the client goes; none is asked.
    g_imWindows.CloseAll();
    CloseBroadcastWindow(0);
    g_broadcastWindows.CloseAll();
    g_invWindows.CloseAll();
    g_histWindows.CloseAll();
    g_historyFiles.CloseAll();
    // History that could not be written yet gets a last try.
    WriteKeptHistoryAtExit();
    DestroyArchiveResults();
    LoginHooks::SaveRecentChatRooms(true);

    ShowWindow(SW_HIDE);
    if (g_notification)
        g_notification->Destroy();
    LoginHooks::DestroyChatRooms();
    if (m_history) {
        m_history->Release();
        m_history = nullptr;
    }

    RegisterSessionNotifications(m_hWnd, false);
    m_tray.Remove();
    if (m_contacts.m_hWnd)
        m_contacts.SaveCollapsedFolders();
    OnSignedOut(); // stops the idle detector

    // A reconnect worker gets a bounded wait; one still inside the provider
    // keeps its handle so that shut-down leaves the holder to it.
    WaitForLoginThread();
    g_clientApiEvents.FireShuttingDown();

    delete g_notification;
    g_notification = nullptr;

    if (m_trayTimer) {
        g_clientSeams.killTimer(m_hWnd, kTrayClickTimer);
        m_trayTimer = 0;
    }
    if (m_reconnectTimer) {
        g_clientSeams.killTimer(m_hWnd, kReconnectTimer);
        m_reconnectTimer = 0;
    }
    g_clientSeams.killTimer(m_hWnd, kKeepAliveTimer);
    SaveMainPlacement(m_hWnd);
    if (m_richEdit20) {
        FreeLibrary(m_richEdit20);
        m_richEdit20 = nullptr;
    }
    if (m_msftEdit) {
        FreeLibrary(m_msftEdit);
        m_msftEdit = nullptr;
    }
    return 0;
}

// Windows asks whether the session may end: only when every other window
// of the client agreed to close, asked in this order.
LRESULT CMainWindow::OnQueryEndSession(UINT, WPARAM, LPARAM, BOOL &)
{
    SaveMainPlacement(m_hWnd);
    return g_imWindows.CloseAll() && g_invWindows.CloseAll() && g_broadcastWindows.CloseAll() &&
           CloseBroadcastWindow(1) && g_histWindows.CloseAll() && g_historyFiles.CloseAll();
}

LRESULT CMainWindow::OnConversationCount(UINT, WPARAM, LPARAM, BOOL &) { return g_imWindows.GetCount(); }

void CMainWindow::OnFinalMessage(HWND window)
{
    // What was posted while the window went.
    DiscardQueuedMessages(window);
    if (m_user) {
        ProvUserLogout(m_user);
        m_user->Release();
        m_user = nullptr;
    }
    if (m_history) {
        m_history->Release();
        m_history = nullptr;
    }
    if (g_providerHolder)
        g_providerHolder->ReleaseUser();
    PostQuitMessage(0);
}

LRESULT CMainWindow::OnClose(UINT, WPARAM, LPARAM, BOOL &)
{
    // The archive results window fetching a page closes first and then
    // exits the client.
    if (DeferExitToArchiveResults())
        return 0;
    DestroyWindow();
    return 0;
}

LRESULT CMainWindow::OnSysCommand(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    if ((wp & 0xFFF0) != SC_CLOSE) {
        handled = FALSE;
        return 0;
    }
    CloseToTray();
    return 0;
}

LRESULT CMainWindow::OnEndSession(UINT, WPARAM wp, LPARAM, BOOL &)
{
    if (wp)
        PostMessage(WM_CLOSE);
    return 0;
}

// Every conversation window is asked first (it may keep its conversation);
// then the received-broadcasts window. A refusal leaves the client running.
LRESULT CMainWindow::OnExit(WORD, WORD, HWND, BOOL &)
{
    if (g_shuttingDown || !g_imWindows.CloseAll())
        return 0;
    InterlockedExchange(&g_shuttingDown, 1);
    if (!CloseBroadcastWindow(1)) {
        InterlockedExchange(&g_shuttingDown, 0);
        return 0;
    }
    g_broadcastWindows.CloseAll();
    PostMessage(WM_CLOSE);
    return 0;
}

LRESULT CMainWindow::OnCloseCommand(WORD, WORD, HWND, BOOL &)
{
    CloseToTray();
    return 0;
}

// The action pane's header was clicked.
LRESULT CMainWindow::OnToggleActionsCollapsed(WORD, WORD, HWND, BOOL &)
{
    SetActionsCollapsed(!m_actionsCollapsed);
    g_prefsStore.SetCollapseActions(m_actionsCollapsed ? 1 : 0);
    return 0;
}

LRESULT CMainWindow::OnOpenCommand(WORD, WORD, HWND, BOOL &)
{
    BringToFront();
    return 0;
}

LRESULT CMainWindow::OnSignIn(WORD, WORD, HWND, BOOL &)
{
    if (g_shuttingDown || m_user)
        return 0;
    if (m_sessionActive)
        StartLoginThread(true);
    else if (g_signInStarter)
        g_signInStarter(m_hWnd);
    return 0;
}

// A single click shows the tray menu after the double-click time; a double
// click brings the window to the front.
LRESULT CMainWindow::OnTrayNotify(UINT, WPARAM, LPARAM lp, BOOL &)
{
    if (g_shuttingDown)
        return 0;
    switch ((UINT)lp) {
    case WM_LBUTTONUP:
        if (g_clientSeams.getTickCount() - m_lastOpenTick >= GetDoubleClickTime()) {
            GetCursorPos(&m_trayClick);
            m_trayTimer = g_clientSeams.setTimer(m_hWnd, kTrayClickTimer, GetDoubleClickTime(), nullptr);
        }
        break;
    case WM_LBUTTONDOWN:
        if (!m_trayTimer)
            break;
        // A second click while the first one's timer runs: a double click.
        [[fallthrough]];
    case WM_LBUTTONDBLCLK:
        if (m_trayTimer) {
            g_clientSeams.killTimer(m_hWnd, kTrayClickTimer);
            m_trayTimer = 0;
        }
        m_lastOpenTick = g_clientSeams.getTickCount();
        BringToFront();
        break;
    case WM_RBUTTONUP: {
        POINT at;
        GetCursorPos(&at);
        ShowTrayMenu(at, true);
        break;
    }
    }
    return 0;
}

void CMainWindow::ShowTrayMenu(POINT at, bool rightButton)
{
    UpdateTray();
    HMENU menu = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_TRAY));
    if (!menu)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup) {
        // The presence entries, the sign-in items and the check marks come
        // with WM_INITMENUPOPUP, as for the menu bar's sub-menus.
        SetMenuDefaultItem(popup, ID_SHOW_MAIN_WINDOW, FALSE);
        // A foreground window of this thread lets the menu close when the
        // user clicks elsewhere.
        HWND anchor = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, GetDesktopWindow(), nullptr,
                                      tqatl::ModuleInstance(), nullptr);
        if (anchor)
            ::SetForegroundWindow(anchor);
        UINT flags = TPM_BOTTOMALIGN | TPM_RIGHTALIGN | (rightButton ? TPM_RIGHTBUTTON : 0);
        g_clientSeams.trackPopupMenu(popup, flags, at.x, at.y, 0, m_hWnd, nullptr);
        PostMessage(WM_NULL);
        if (anchor)
            ::DestroyWindow(anchor);
    }
    DestroyMenu(menu);
}

LRESULT CMainWindow::OnTimer(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    if (wp == kReconnectTimer) {
        if (!g_shuttingDown)
            StartLoginThread(false);
        return 0;
    }
    if (wp != kTrayClickTimer) {
        handled = FALSE;
        return 0;
    }
    g_clientSeams.killTimer(m_hWnd, kTrayClickTimer);
    m_trayTimer = 0;
    // A single click without a second one: the tray menu where it was.
    if (!g_shuttingDown)
        ShowTrayMenu(m_trayClick, false);
    return 0;
}

// Painting -----------------------------------------------------------------

// Erasing draws nothing: the paint covers the whole client area.
LRESULT CMainWindow::OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }

LRESULT CMainWindow::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    PaintBackground(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CMainWindow::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    PaintBackground((HDC)wp);
    return 0;
}

void CMainWindow::PaintBackground(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    HDC screen = ::GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    if (!m_backgroundBitmap || !EqualRect(&client, &m_backgroundRect)) {
        if (m_backgroundBitmap)
            DeleteObject(m_backgroundBitmap);
        m_backgroundBitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        m_backgroundRect = client;
        HGDIOBJ old = SelectObject(memory, m_backgroundBitmap);
        DrawBackground(memory, client);
        SelectObject(memory, old);
    }
    HGDIOBJ old = SelectObject(memory, m_backgroundBitmap);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

// The system's window colour in Windows-colours mode; else white with the
// client's background picture in the bottom-right corner.
void CMainWindow::DrawBackground(HDC dc, const RECT &client)
{
    if (WindowsColorsMode) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        return;
    }
    FillRect(dc, &client, (HBRUSH)GetStockObject(WHITE_BRUSH));
    BitmapImage &picture = ContactsBackgroundImage();
    if (!picture.GetBitmap())
        picture.LoadWithOverride(IDB_BACKGROUND, false);
    int width = 0, height = 0;
    if (picture.GetSize(&width, &height))
        picture.DrawFirstFrame(dc, client.right - width, client.bottom - height);
}

// Transparent children copy their background from the last paint's bitmap
// (null before the first paint).
LRESULT CMainWindow::OnGetBackground(UINT, WPARAM, LPARAM, BOOL &) { return (LRESULT)m_backgroundBitmap; }

LRESULT CMainWindow::OnSysColorChange(UINT, WPARAM, LPARAM, BOOL &)
{
    RepaintAll();
    return 0;
}

// Placement ----------------------------------------------------------------

void CMainWindow::RestorePlacement()
{
    const bool multi = CommandLineHasMulti(GetCommandLineW());
    RECT r = ComputeMainPlacement(CurrentPlacementScreen(), multi, multi ? StoredPlacement() : ReadStoredPlacement(),
                                  multi ? OtherMainWindows(m_hWnd) : std::vector<RECT>());
    SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CMainWindow::OnWindowPosChanged(UINT, WPARAM, LPARAM lp, BOOL &handled)
{
    const WINDOWPOS *pos = reinterpret_cast<const WINDOWPOS *>(lp);
    if (pos && (pos->flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE))
        SaveMainPlacement(m_hWnd);
    handled = FALSE;
    return 0;
}

LRESULT CMainWindow::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lp, BOOL &)
{
    MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(lp);
    if (info) {
        info->ptMinTrackSize.x = 50;
        info->ptMinTrackSize.y += GetSystemMetrics(SM_CYMENUSIZE) + 31;
    }
    return 0;
}

// Layout -------------------------------------------------------------------

LRESULT CMainWindow::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    InvalidateRect(nullptr, FALSE);
    Layout();
    return 0;
}

void CMainWindow::Layout()
{
    if (!m_hWnd || !m_avail.m_hWnd)
        return;
    RECT client;
    GetClientRect(&client);
    if (m_user)
        LayoutSignedIn(client);
    else
        LayoutSignedOut(client);
}

namespace {

void Place(CWindow &window, const RECT &r, bool show)
{
    if (!window.m_hWnd)
        return;
    window.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    window.ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

void Hide(CWindow &window)
{
    if (window.m_hWnd)
        window.ShowWindow(SW_HIDE);
}

} // namespace

// The presence selector across the top, the action pane at the bottom, the
// tab strip on the left when plug-in panes exist, and the contact list (or
// the selected pane) in what remains.
void CMainWindow::LayoutSignedIn(const RECT &client)
{
    Hide(m_reconnect);
    Hide(m_reconnectTime);
    Hide(m_loginLink);
    const int width = client.right - client.left;
    const int top = client.top + kAvailHeight;
    Place(m_avail, {client.left, client.top, client.right, top}, true);
    int bottom = client.bottom;
    if (m_actionsShown) {
        const int height = m_actionsCollapsed ? m_actions.GetRowHeight() : m_actions.GetNeededHeight();
        int actionsTop = client.bottom - height;
        if (actionsTop < top)
            actionsTop = top;
        Place(m_actions, {client.left, actionsTop, client.right, client.bottom}, true);
        bottom = actionsTop;
    } else {
        Hide(m_actions);
    }
    int left = client.left;
    if (m_tabPaneCount > 0 && width > 0) {
        Place(m_tabs, {client.left, top, client.left + kTabWidth, bottom}, true);
        left += kTabWidth;
    } else {
        Hide(m_tabs);
    }
    Place(m_contacts, {left, top, client.right, bottom}, m_selectedTab == nullptr);
    if (m_selectedTab)
        ShowPluginPane(m_selectedTab, {left, top, client.right, bottom}, true, false);
}

// The countdown and the banner stacked in the middle with the sign-in link
// below; which of them show depends on the reconnect state.
void CMainWindow::LayoutSignedOut(const RECT &client)
{
    Hide(m_avail);
    Hide(m_actions);
    Hide(m_contacts);
    Hide(m_tabs);
    HidePluginPane(m_selectedTab);
    const int b = (client.bottom - client.top) / 2;
    RECT countdown = {client.left + 5, b - 137, client.right - 5, b - 71};
    RECT banner = {client.left + 5, b - 66, client.right - 5, b};
    if (client.top + 5 >= b - 137) {
        countdown.top = client.top + 6;
        countdown.bottom = client.top + 72;
        banner.top = client.top + 75;
        banner.bottom = client.top + 141;
    }
    const RECT link = {banner.left, banner.bottom + 5, banner.right, banner.bottom + 71};
    if (m_loginOpen) {
        Hide(m_reconnect);
        Hide(m_reconnectTime);
        Hide(m_loginLink);
    } else if (m_sessionActive) {
        Place(m_reconnect, banner, m_loginThread == nullptr);
        Place(m_reconnectTime, countdown, true);
        Hide(m_loginLink);
    } else {
        Hide(m_reconnectTime);
        if (g_providerHolder && g_providerHolder->GetCachedSavePassword()) {
            Place(m_reconnect, banner, true);
            Place(m_loginLink, link, true);
        } else {
            Hide(m_reconnect);
            Place(m_loginLink, banner, true);
        }
    }
    InvalidateRect(nullptr, FALSE);
}

LRESULT CMainWindow::OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL &)
{
    UpdateTray();
    return 0;
}

void CMainWindow::UpdateTray()
{
    if (m_presence == TQPrsOffline || !m_user)
        m_tray.Update(TQPrsOffline, LoadResString(IDS_TRAY_SIGNED_OUT));
    else
        m_tray.Update(m_presence, m_statusText);
}

// Provider events ---------------------------------------------------------

namespace {

// The events the sink posts with a record the window owns.
bool IsPostedProviderEvent(UINT msg)
{
    switch (msg) {
    case WM_PROV_AUTOREPLY: case WM_PROV_MESSAGE: case WM_PROV_DISCONNECTED: case WM_PROV_PRESENCE:
    case WM_PROV_CONTACTS: case WM_PROV_ERROR: case WM_PROV_STARTEDTYPING: case WM_PROV_STOPPEDTYPING:
    case WM_PROV_FILERECEIVED: case WM_PROV_PARTICIPANTLEFT: case WM_PROV_PARTICIPANTJOINED:
    case WM_PROV_INVITATION: case WM_PROV_INVITATIONNOTIFY: case WM_PROV_INVITATIONREJECTED:
    case WM_PROV_UNDELIVERABLE: case WM_PROV_CONFERENCECLOSED: case WM_PROV_BROADCAST:
    case WM_PROV_SYSBROADCAST: case WM_PROV_TOPIC: case WM_PROV_RIGHTS: case WM_PROV_CONFERENCEUPDATE:
    case WM_PROV_REMOVAL: case WM_PROV_CHATNAME: case WM_PROV_CHATOWNER: case WM_PROV_NOTIFICATION:
    case WM_PROV_SETTINGSCHANGED: case WM_PROV_FILEPROGRESS:
        return true;
    default:
        return false;
    }
}

} // namespace

void CMainWindow::DiscardQueuedMessages(HWND window)
{
    if (!window)
        return;
    MSG msg;
    while (PeekMessageW(&msg, window, WM_USER, 0x7FFF, PM_REMOVE)) {
        if (IsPostedProviderEvent(msg.message)) {
            TakeProviderEventRecord(msg.lParam);
            continue;
        }
        switch (msg.message) {
        case WM_MAIN_URL_COMMAND: free(TakePostedPayload(PostedUrlCommand, msg.lParam)); break;
        case WM_MAIN_JOIN_CHAT: free(TakePostedPayload(PostedChatName, msg.wParam)); break;
        case WM_MAIN_ACCEPT_INVITE:
        case WM_MAIN_DECLINE_INVITE:
        case WM_MAIN_ACCEPT_CHAT:
        case WM_MAIN_DECLINE_CHAT:
            if (IUnknown *object = static_cast<IUnknown *>(TakePostedPayload(PostedInvitation, msg.lParam)))
                object->Release();
            break;
        default: break;
        }
    }
}

// Every posted record is freed here, also for the events no window takes.
// A lost connection of the signed-in user signs
// the window out.
LRESULT CMainWindow::OnProviderEvent(UINT msg, WPARAM wp, LPARAM lp, BOOL &handled)
{
    if (!IsPostedProviderEvent(msg)) {
        handled = FALSE;
        return 0;
    }
    ProviderEventRecordPtr record = TakeProviderEventRecord(lp);
    if (g_shuttingDown || !record)
        return 0;
    if (msg == WM_PROV_DISCONNECTED)
        OnUserDisconnected((TQDisconnectReason)wp, record->user.p);
    return 0;
}

LRESULT CMainWindow::OnDropped(UINT msg, WPARAM wp, LPARAM lp, BOOL &handled)
{
    if (g_droppedMessageHook)
        g_droppedMessageHook(msg, wp, lp);
    handled = FALSE;
    return 0;
}

// Preferences -----------------------------------------------------------

void CMainWindow::ShowPreferences(int page)
{
    if (!IsWindowEnabled())
        return;
    m_contacts.SaveCollapsedFolders();
    CPrefsDlg dialog;
    dialog.DoModal(m_hWnd, page);
    if (!g_shuttingDown)
        RepaintAll();
}

LRESULT CMainWindow::OnSetFocus(UINT, WPARAM, LPARAM, BOOL &handled)
{
    handled = FALSE;
    if (g_shuttingDown || !m_user)
        return 0;
    if (m_selectedTab) {
        if (m_selectedTab->pane && m_selectedTab->pane->m_hWnd)
            m_selectedTab->pane->FocusBrowser();
    } else if (m_contacts.m_hWnd) {
        m_contacts.FocusTree();
    }
    return 0;
}

LRESULT CMainWindow::OnPreferencesAt(UINT, WPARAM wp, LPARAM, BOOL &)
{
    BringToFront();
    ShowPreferences((int)wp);
    return 0;
}

LRESULT CMainWindow::OnPreferences(WORD, WORD, HWND, BOOL &)
{
    ShowPreferences(CPrefsDlg::GENERAL);
    return 0;
}

// URL commands ----------------------------------------------------------

// The text of a command of the automation interface, by its id: a post
// from another program names no text and runs nothing.
LRESULT CMainWindow::OnUrlCommand(UINT, WPARAM, LPARAM lp, BOOL &)
{
    wchar_t *text = static_cast<wchar_t *>(TakePostedPayload(PostedUrlCommand, lp));
    if (text && !g_shuttingDown)
        RunUrlCommand(text, true);
    free(text);
    return 0;
}

// Sent by a second instance, which waits in SendMessage and holds the
// hand-over lock meanwhile: the text is copied and the command runs later,
// questions and all, from this window's own queue.
LRESULT CMainWindow::OnUrlFromInstance(UINT, WPARAM, LPARAM, BOOL &)
{
    std::wstring text;
    if (g_shuttingDown || !ReadHandedOverCommand(&text) || text.empty())
        return 0;
    m_handedOver.push_back(text);
    if (!PostMessage(WM_MAIN_RUN_HANDED_OVER))
        m_handedOver.pop_back();
    return 0;
}

LRESULT CMainWindow::OnRunHandedOver(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_handedOver.empty())
        return 0;
    std::wstring text = m_handedOver.front();
    m_handedOver.pop_front();
    if (!g_shuttingDown)
        RunUrlCommand(text.c_str(), false);
    return 0;
}

void CMainWindow::RunUrlCommand(const wchar_t *text, bool fromAutomation)
{
    if (!text || !*text)
        return;
    if (m_user) {
        if (g_urlCommandRunner)
            g_urlCommandRunner(text, fromAutomation);
        return;
    }
    QueueCommand(text, fromAutomation);
}

void CMainWindow::QueueCommand(const std::wstring &text, bool fromAutomation)
{
    PostMessage(WM_COMMAND, 1551, 0);
    m_pending.push_back({text, fromAutomation});
}

void CMainWindow::RunPendingCommands()
{
    // A command may sign out or queue again: run a snapshot.
    std::vector<PendingCommand> commands;
    commands.swap(m_pending);
    for (const PendingCommand &c : commands)
        if (g_urlCommandRunner && !g_shuttingDown)
            g_urlCommandRunner(c.text.c_str(), c.fromAutomation);
}

LRESULT CMainWindow::OnJoinChat(UINT, WPARAM wp, LPARAM, BOOL &)
{
    wchar_t *name = static_cast<wchar_t *>(TakePostedPayload(PostedChatName, wp));
    if (name && !g_shuttingDown && m_user)
        JoinChatRoom(name);
    free(name);
    return 0;
}

// An invitation accepted or declined (the id of a conference or meeting
// notification in lParam, with a reference of the poster's, which the
// answer takes over).
LRESULT CMainWindow::OnInvitationAnswer(UINT msg, WPARAM, LPARAM lp, BOOL &)
{
    AnswerInvitation(m_hWnd, msg, static_cast<IUnknown *>(TakePostedPayload(PostedInvitation, lp)));
    return 0;
}

// Sign-in state -----------------------------------------------------------

void CMainWindow::ForgetUser()
{
    if (m_history) {
        m_history->Release();
        m_history = nullptr;
    }
    if (m_user) {
        m_user->Release();
        m_user = nullptr;
    }
}

// What the controller forwards -------------------------------------------

bool CMainWindow::BringToFront()
{
    if (!m_hWnd)
        return false;
    // While the sign-in runs, its own window comes forward.
    if (HWND signIn = m_loginDialog ? m_loginDialog->GetVisibleWindow() : nullptr) {
        ::ShowWindow(signIn, SW_SHOWNORMAL);
        ::SetForegroundWindow(signIn);
        ::SetFocus(signIn);
        return true;
    }
    ShowWindow(SW_SHOWNORMAL);
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
    return true;
}

// The close box and command 1781 only hide the window; the notice tells the
// user so until they ask not to see it again.
void CMainWindow::CloseToTray()
{
    ShowWindow(SW_HIDE);
    if (g_prefsStore.GetShowCloseMessage()) {
        CCloseWindow notice;
        notice.DoModal(m_hWnd);
        g_prefsStore.SetShowCloseMessage(notice.ShowAgain());
    }
    ::SetFocus(GetDesktopWindow());
}

void CMainWindow::SetAlwaysOnTop(bool top)
{
    m_alwaysOnTop = top;
    if (m_hWnd)
        SetWindowPos(top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

// A new message to a plain address (none for an empty one); an address
// that would add recipients, headers or parameters is refused.
bool CMainWindow::ComposeEmail(const _bstr_t &address)
{
    if (!address.length()) {
        HINSTANCE result = g_clientSeams.shellExecute(m_hWnd, nullptr, L"mailto:", nullptr, nullptr, SW_SHOWNORMAL);
        return (INT_PTR)result > 32;
    }
    std::wstring link = BuildMailtoLink({std::wstring((const wchar_t *)address)});
    return !link.empty() && OpenAddressWithShell(m_hWnd, link.c_str(), nullptr);
}

// The colours or fonts changed: the background is drawn again, every
// contact list takes the contact-list font, the conversation and broadcast
// windows their colours, and everything is painted at once.
void CMainWindow::RepaintAll()
{
    SetRectEmpty(&m_backgroundRect);
    if (!m_hWnd)
        return;
    m_actions.Invalidate();
    m_avail.Invalidate(true);
    m_contacts.ApplyFontToAllContactTrees();
    g_imWindows.RefreshColors();
    g_broadcastWindows.RefreshColors();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CMainWindow::ShowActionsPane(bool show)
{
    m_actionsShown = show;
    Layout();
}

void CMainWindow::SetActionsCollapsed(bool collapsed)
{
    m_actionsCollapsed = collapsed;
    Layout();
}

void CMainWindow::SetWindowsColors(bool on)
{
    WindowsColorsMode = on ? 1 : 0;
    RepaintAll();
}

// A plug-in tab's pane takes the contact list's place (filled first, shown
// and focused while a user is signed in); none brings the list back.
void CMainWindow::SelectTab(CPlugin *plugin)
{
    if (m_selectedTab && m_selectedTab != plugin)
        HidePluginPane(m_selectedTab);
    m_selectedTab = plugin;
    if (m_contacts.m_hWnd) {
        RECT area;
        m_contacts.GetWindowRect(&area);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&area), 2);
        m_contacts.ShowWindow(SW_HIDE);
        if (plugin)
            ShowPluginPane(plugin, area, m_user != nullptr, true);
        else if (m_user) {
            m_contacts.ShowWindow(SW_SHOWNA);
            m_contacts.FocusTree();
        }
    }
    if (m_tabs.m_hWnd)
        m_tabs.Invalidate(true);
}

void CMainWindow::SetShowOnlyOnline(bool on)
{
    if (m_contacts.m_hWnd)
        m_contacts.SetFilter(on ? 1 : 0);
}

void CMainWindow::SetSort(int mode)
{
    if (m_contacts.m_hWnd)
        m_contacts.SetSort(mode);
}

// The n-th selected row of its kind, in row order.
ITQContact *CMainWindow::GetSelectedContact(int index)
{
    int seen = 0;
    for (ContactTreeItem *row : m_contacts.Tree().Rows())
        if (row->selected && row->kind == ContactTreeItem::KIND_CONTACT && seen++ == index)
            return row->object;
    return nullptr;
}

ITQFolder *CMainWindow::GetSelectedFolder(int index)
{
    int seen = 0;
    for (ContactTreeItem *row : m_contacts.Tree().Rows())
        if (row->selected && row->kind == ContactTreeItem::KIND_FOLDER && seen++ == index)
            return row->folder;
    return nullptr;
}

bool CMainWindow::CanBroadcast() { return m_user && ProvUserCanUserBroadcast(m_user); }
bool CMainWindow::CanTransferFiles() { return m_user && ProvUserIsFileTransferEnabled(m_user); }
bool CMainWindow::CanChat() { return m_user && ProvUserCanChat(m_user); }
bool CMainWindow::CanSearchArchive() { return m_user && ProvUserCanSearchArchive(m_user); }
bool CMainWindow::CanSystemBroadcast() { return m_user && ProvUserCanUserSystemBroadcast(m_user); }
bool CMainWindow::CanModifyPassword() { return m_user && ProvUserCanModifyPassword(m_user); }

void CMainWindow::OnHistoryAddString(ITQHistoryFile *file) { HandleHistoryAddMessage(file); }

long CMainWindow::OnHistoryWriteFile(ITQHistoryFile *file) { return SaveOpenHistoryFile(file); }

LRESULT CMainWindow::OnHistoryWindowClosed(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    g_histWindows.Forget(reinterpret_cast<HWND>(wParam));
    return 0;
}

LRESULT CMainWindow::OnHistoryLoaded(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
    // The job may have been replaced or its window closed meanwhile: it is
    // found by the serial number of its start, never by an address.
    HWND viewer = reinterpret_cast<HWND>(lParam);
    if (HistoryJob *job = FindCurrentHistoryJob((unsigned long)wParam, viewer))
        ReplaceEmoticonsInViewer(job, viewer);
    return 0;
}

void CMainWindow::ApplyHistorySettings()
{
    if (!m_user)
        return;
    if (m_history) {
        m_history->Release();
        m_history = nullptr;
    }
    _bstr_t id = ProvUserGetAuthId(m_user);
    std::wstring lower(id.length() ? (const wchar_t *)id : L"");
    if (!lower.empty())
        CharLowerBuffW(&lower[0], (DWORD)lower.size());
    _bstr_t base(lower.c_str());
    SanitizeFileName(base);
    ProvUserCreatePersonalHistory(m_user, g_prefsStore.GetHistoryPath(), base, &m_history);
    // What could not be written while signed out (or while a file was
    // held) is written now.
    if (m_history)
        g_historyPending.WriteKept();
}

// The contact list's folders, export and import (contactcommands.h).
bool CMainWindow::AddFolder(const _bstr_t &name, int flag) { return AddFolderToContactList(*this, name, flag); }
bool CMainWindow::ExportContacts(const _bstr_t &file) { return ExportContactList(*this, file); }
bool CMainWindow::ImportContacts(const _bstr_t &file) { return ImportContactList(*this, file); }

// A renamed contact's new name reaches the open windows through their
// registries.
void CMainWindow::UpdateContactInBroadcasts(ITQContact *contact, const wchar_t *oldName, const wchar_t *newName)
{
    g_broadcastWindows.UpdateContact(contact, oldName, newName);
}

void CMainWindow::UpdateContactInConversations(ITQContact *contact, const wchar_t *oldName, const wchar_t *newName)
{
    g_imWindows.UpdateContact(contact, oldName, newName);
}
bool CMainWindow::JoinChatRoom(const _bstr_t &name)
{
    return m_user && OpenChatWindowByName(m_user, name.length() ? (const wchar_t *)name : L"", kConvFront);
}
CConversationWnd *CMainWindow::OpenConversation(ITQContact *contact)
{
    return m_user && contact && CheckContactReachable(contact) ? OpenBroadcastWindow(contact) : nullptr;
}
CConversationWnd *CMainWindow::ShowSystemBroadcastWindow() { return m_user ? ::ShowSystemBroadcastWindow() : nullptr; }
