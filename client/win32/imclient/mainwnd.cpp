// The main window (see mainwnd.h).
#include "mainwnd.h"

#include <shellapi.h>

#include "appcontroller.h"
#include "clientapievents.h"
#include "clientseams.h"
#include "msgevents.h"
#include "provcalls.h"
#include "prefsstore.h"
#include "provholder.h"
#include "provrecord.h"
#include "singleinst.h"
#include "tqclres.h"
#include "tqlanglib.h"
#include "tqrestext.h"

// Drives the client's top-level window from its creation to the end of the message loop: tray
// icon, start of sign-in, provider events, URL commands and the presence on show. CreateMain makes
// the window and the On handlers then take its messages. m_user tells signed in from signed out:
// with a user, URL commands go straight to g_urlCommandRunner, without one they wait in m_pending
// for RunPendingCommands. The handlers for the tray, timers, provider events and URL commands test
// g_shuttingDown before they act. OnDestroy stops sign-in and timers; OnFinalMessage then logs
// out, drops the references and quits.
volatile LONG g_shuttingDown = 0;
// Both hooks may stay null: a URL command is then dropped, and a sign-in request without an active
// session does nothing.
UrlCommandRunner g_urlCommandRunner = nullptr;
SignInStarter g_signInStarter = nullptr;

namespace {

const UINT_PTR kTrayClickTimer = 550;

} // namespace

// The null pointers and zero timer ids mean "none" to the tests elsewhere in the class.
// m_taskbarCreated holds 0xFFFF as a placeholder until OnCreate registers the message.
CMainWindow::CMainWindow()
    : m_user(nullptr), m_history(nullptr), m_pendingConversation(nullptr), m_taskbarCreated(0xFFFF),
      m_trayTimer(0), m_lastOpenTick(0), m_trayClick{0, 0}, m_presence(TQPrsOffline),
      m_startPresence(TQPrsAvailable), m_background(0), m_startHidden(0), m_multi(0), m_forceDialog(0), m_lab(0),
      m_embedding(0), m_alwaysOnTop(false), m_actionsShown(true), m_savedStatusChanged(false),
      m_privacyChanged(false), m_firstLogin(true), m_loginOpen(false), m_sessionActive(false),
      m_loginRequested(false), m_reconnectSeries(false), m_loginThread(nullptr), m_loginDialog(nullptr), m_backgroundBitmap(nullptr), m_reconnectTimer(0),
      m_reconnectDelay(0)
{
}

CMainWindow::~CMainWindow()
{
    if (m_history)
        m_history->Release();
    if (m_user)
        m_user->Release();
    if (m_hWnd)
        DestroyWindow();
}

// Has to run before CreateMain, because OnCreate already reads m_embedding while the window is
// being made.
void CMainWindow::Init(int background, int multi, int forceDialog, int lab, int embedding,
                       TQPresenceState startPresence)
{
    m_background = background;
    m_startHidden = g_prefsStore.GetMinimized() || background;
    m_multi = multi;
    // Running several clients implies the dialog: multi 1 with forceDialog 0 still gives 1.
    m_forceDialog = forceDialog || multi;
    m_lab = lab;
    m_embedding = embedding;
    // TQPrsInvalid means that no presence was asked for, so the constructor's TQPrsAvailable
    // stays.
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
        // A menu passes to the window only when creation succeeds; after a failure it still
        // belongs to this method.
        if (menu)
            DestroyMenu(menu);
        return nullptr;
    }
    // The class carries the application icon at both sizes.
    HICON big = (HICON)LoadImageW(res, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    // LR_SHARED leaves the icons to the system, so nothing here may destroy them. An icon that
    // fails to load leaves the class entry as it was.
    HICON smallIcon = (HICON)LoadImageW(res, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 16, 16, LR_SHARED);
    if (big)
        SetClassLongPtrW(hwnd, GCLP_HICON, (LONG_PTR)big);
    if (smallIcon)
        SetClassLongPtrW(hwnd, GCLP_HICONSM, (LONG_PTR)smallIcon);
    return hwnd;
}

// Takes one pair of quotes off the command line and queues the rest: "abc" in quotes becomes abc,
// an opening quote without a closing one is also removed, but a lone closing quote stays. Unlike
// QueueCommand it posts no command 1551.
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
    // The action pane is not part of the window yet: nothing to lay out.
}

// Runs inside CreateMain's Create call, so m_hWnd is valid here although CreateMain has not
// returned yet.
LRESULT CMainWindow::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    ShowWindow(SW_HIDE);
    _bstr_t title = LoadAppTitle();
    SetWindowText(title.length() ? (const wchar_t *)title : L"");
    AdviseProviderEvents(m_hWnd);
    m_tray.Add(m_hWnd, WM_MAIN_TRAY);
    UpdateTray();
    // Explorer broadcasts this registered message when it makes the taskbar anew, for example
    // after a restart, when the notification icons are gone.
    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    // The presence selector on top; the reconnect banner below it, shown
    // only while a lost connection is being re-established.
    RECT none = {0, 0, 0, 0};
    m_avail.Create(m_hWnd, none);
    m_avail.ShowWindow(SW_HIDE); // shown while a user is signed in
    m_reconnect.Create(m_hWnd);
    m_reconnect.ShowWindow(SW_HIDE);
    Layout();
    // An embedded start neither posts the command nor shows the window. Otherwise the command is
    // posted rather than sent, so that it runs after creation has finished; without a network the
    // window comes up instead.
    if (!m_embedding) {
        if (CAppController::IsNetworkAlive())
            PostMessage(WM_COMMAND, 1551, 0);
        else
            BringToFront();
    }
    return 0;
}

// The flag goes up first, so that handlers which still run during the teardown drop their work.
// The timers are killed while m_hWnd still names the window they belong to.
LRESULT CMainWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    InterlockedExchange(&g_shuttingDown, 1);
    SetConnectCancel(true);
    CancelLogin();
    ShowWindow(SW_HIDE);
    if (m_backgroundBitmap) {
        DeleteObject(m_backgroundBitmap);
        m_backgroundBitmap = nullptr;
    }
    m_tray.Remove();
    g_clientApiEvents.FireShuttingDown();
    if (m_reconnectTimer) {
        g_clientSeams.killTimer(m_hWnd, kReconnectTimer);
        m_reconnectTimer = 0;
    }
    if (m_trayTimer) {
        g_clientSeams.killTimer(m_hWnd, kTrayClickTimer);
        m_trayTimer = 0;
    }
    return 0;
}

// ATL calls this after the window's last message, so no handler can use m_user or m_history any
// more.
void CMainWindow::OnFinalMessage(HWND)
{
    if (m_user) {
        // Logging out needs the live object, so it comes before Release.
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
    // Posted last, so that the message loop ends after the user is logged out and the references
    // are dropped.
    PostQuitMessage(0);
}

// WM_CLOSE really ends the window, while the close button arrives as SC_CLOSE in OnSysCommand and
// just hides it.
LRESULT CMainWindow::OnClose(UINT, WPARAM, LPARAM, BOOL &)
{
    DestroyWindow();
    return 0;
}

LRESULT CMainWindow::OnSysCommand(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    // Windows uses the low four bits of wp itself, so they are masked off: 0xF063 from a mouse
    // click becomes 0xF060, which is SC_CLOSE. Other system commands go on to the default handling
    // through handled.
    if ((wp & 0xFFF0) != SC_CLOSE) {
        handled = FALSE;
        return 0;
    }
    CloseToTray();
    return 0;
}

LRESULT CMainWindow::OnEndSession(UINT, WPARAM wp, LPARAM, BOOL &)
{
    // wp is zero when the end of the session was called off; the client then keeps running.
    if (wp)
        PostMessage(WM_CLOSE);
    return 0;
}

LRESULT CMainWindow::OnExit(WORD, WORD, HWND, BOOL &)
{
    // Set before DestroyWindow, so it already holds for whatever the destruction triggers.
    // OnDestroy sets it again, which changes nothing.
    InterlockedExchange(&g_shuttingDown, 1);
    DestroyWindow();
    return 0;
}

LRESULT CMainWindow::OnCloseCommand(WORD, WORD, HWND, BOOL &)
{
    CloseToTray();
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
    // An active session signs in again on the login thread without the sign-in window; otherwise
    // the hook opens the way to sign in.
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
        // The release that ends a double click must not start another timer. With a double-click
        // time of 500 ms, an open at tick 1000 and a release at 1200 are 200 apart, so the release
        // is ignored; one at 1600 counts as a new click.
        if (g_clientSeams.getTickCount() - m_lastOpenTick >= GetDoubleClickTime()) {
            GetCursorPos(&m_trayClick);
            m_trayTimer = g_clientSeams.setTimer(m_hWnd, kTrayClickTimer, GetDoubleClickTime(), nullptr);
        }
        break;
    case WM_LBUTTONDOWN:
        // With no timer running this is the first press, and the release decides what happens.
        if (!m_trayTimer)
            break;
        // A second click while the first one's timer runs: a double click.
        [[fallthrough]];
    case WM_LBUTTONDBLCLK:
        if (m_trayTimer) {
            g_clientSeams.killTimer(m_hWnd, kTrayClickTimer);
            m_trayTimer = 0;
        }
        // Noted before the window opens, as the release that follows is measured against it.
        m_lastOpenTick = g_clientSeams.getTickCount();
        BringToFront();
        break;
    }
    return 0;
}

LRESULT CMainWindow::OnTimer(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    // The reconnect timer is left running here. The false passed on tells this attempt from the
    // one a user starts in OnSignIn, which passes true.
    if (wp == kReconnectTimer) {
        if (!g_shuttingDown)
            StartLoginThread(false);
        return 0;
    }
    if (wp != kTrayClickTimer) {
        handled = FALSE;
        return 0;
    }
    // A Windows timer repeats until it is killed. Clearing m_trayTimer as well makes the next
    // press count as a first click again.
    g_clientSeams.killTimer(m_hWnd, kTrayClickTimer);
    m_trayTimer = 0;
    // The tray menu comes with the menu commands; until then a single click
    // opens the window as a double click does.
    if (!g_shuttingDown)
        BringToFront();
    return 0;
}

// The area below the controls in the window's colour (the class has no
// brush).
LRESULT CMainWindow::OnEraseBackground(UINT, WPARAM wp, LPARAM, BOOL &)
{
    RECT r;
    GetClientRect(&r);
    FillRect((HDC)wp, &r, GetSysColorBrush(COLOR_WINDOW));
    // A nonzero answer tells Windows that the background is done, so it does not erase again.
    return 1;
}

// The background as a bitmap of the client area's size, made again when
// the size changed.
LRESULT CMainWindow::OnGetBackground(UINT, WPARAM, LPARAM, BOOL &)
{
    RECT r;
    GetClientRect(&r);
    BITMAP info = {};
    // The client rectangle starts at 0,0, so right and bottom are its width and height and compare
    // directly with the bitmap's.
    if (m_backgroundBitmap && GetObjectW(m_backgroundBitmap, sizeof info, &info) &&
        (info.bmWidth != r.right || info.bmHeight != r.bottom)) {
        DeleteObject(m_backgroundBitmap);
        m_backgroundBitmap = nullptr;
    }
    // An empty client area, as in a minimized window, gets no bitmap, and the answer is then null.
    if (!m_backgroundBitmap && r.right > 0 && r.bottom > 0) {
        HDC screen = ::GetDC(m_hWnd);
        // Made from the window's DC, because a bitmap compatible with a fresh memory DC would be
        // monochrome.
        m_backgroundBitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, m_backgroundBitmap);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        // The bitmap has to be out of the DC before the DC is deleted and the handle is given
        // away.
        SelectObject(dc, old);
        DeleteDC(dc);
        ::ReleaseDC(m_hWnd, screen);
    }
    // The window keeps ownership: the caller must not delete the bitmap, and the handle is good
    // until the next request after a size change or until OnDestroy.
    return (LRESULT)m_backgroundBitmap;
}

LRESULT CMainWindow::OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL &)
{
    UpdateTray();
    return 0;
}

void CMainWindow::UpdateTray()
{
    // Both tests are needed: ForgetUser clears m_user but leaves m_presence, which may still say
    // available.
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
    // This list decides whose lp is treated as an owned record. A message added to the sink with a
    // record must be added here too, or the record is not freed.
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

// Every posted record is freed here, also for the events whose windows are
// not part of the client yet. A lost connection of the signed-in user signs
// the window out.
LRESULT CMainWindow::OnProviderEvent(UINT msg, WPARAM wp, LPARAM lp, BOOL &handled)
{
    // Has to come before the record is taken, since lp of another message need not point to a
    // record.
    if (!IsPostedProviderEvent(msg)) {
        handled = FALSE;
        return 0;
    }
    // Taken even during shutdown, so that the smart pointer frees the record on each way out.
    ProviderEventRecordPtr record = TakeProviderEventRecord(lp);
    if (g_shuttingDown || !record)
        return 0;
    // wp carries the reason. The user pointer is borrowed from the record, which lives until this
    // handler returns.
    if (msg == WM_PROV_DISCONNECTED)
        OnUserDisconnected((TQDisconnectReason)wp, record->user.p);
    return 0;
}

// URL commands ----------------------------------------------------------

LRESULT CMainWindow::OnUrlCommand(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // The poster hands over a text from malloc, which is freed here even when it is not run. That
    // is fine for a queued command, because QueueCommand keeps a copy of its own.
    wchar_t *text = reinterpret_cast<wchar_t *>(lp);
    if (text && !g_shuttingDown)
        RunUrlCommand(text, true);
    free(text);
    return 0;
}

LRESULT CMainWindow::OnUrlFromInstance(UINT, WPARAM, LPARAM, BOOL &)
{
    // A pointer from another process would mean nothing here, so the message carries none and the
    // text is fetched separately.
    std::wstring text;
    if (g_shuttingDown || !ReadHandedOverCommand(&text))
        return 0;
    RunUrlCommand(text.c_str(), false);
    return 0;
}

void CMainWindow::RunUrlCommand(const wchar_t *text, bool fromAutomation)
{
    if (!text || !*text)
        return;
    // A signed-in user without a runner loses the command; it is not queued, as nothing would be
    // waiting for a sign-in.
    if (m_user) {
        if (g_urlCommandRunner)
            g_urlCommandRunner(text, fromAutomation);
        return;
    }
    QueueCommand(text, fromAutomation);
}

void CMainWindow::QueueCommand(const std::wstring &text, bool fromAutomation)
{
    // The message is handled once control is back in the message loop, so on the window's thread
    // the command is in m_pending by then.
    PostMessage(WM_COMMAND, 1551, 0);
    m_pending.push_back({text, fromAutomation});
}

void CMainWindow::RunPendingCommands()
{
    // A command may sign out or queue again: run a snapshot.
    std::vector<PendingCommand> commands;
    // The swap leaves m_pending empty, so commands queued during the loop wait for the next run
    // and cannot disturb the iteration. Without a runner the snapshot is simply dropped.
    commands.swap(m_pending);
    for (const PendingCommand &c : commands)
        if (g_urlCommandRunner && !g_shuttingDown)
            g_urlCommandRunner(c.text.c_str(), c.fromAutomation);
}

LRESULT CMainWindow::OnJoinChat(UINT, WPARAM wp, LPARAM, BOOL &)
{
    // Owned like the text in OnUrlCommand; JoinChatRoom gets a _bstr_t copy, so the buffer can be
    // freed right after.
    wchar_t *name = reinterpret_cast<wchar_t *>(wp);
    if (name && !g_shuttingDown && m_user)
        JoinChatRoom(name);
    free(name);
    return 0;
}

// Sign-in state -----------------------------------------------------------

void CMainWindow::ForgetUser()
{
    // Drops the references without logging out, unlike OnFinalMessage. Once m_user is null, URL
    // commands queue again and the tray shows signed out at its next update.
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
    ShowWindow(SW_SHOWNORMAL);
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
    return true;
}

void CMainWindow::CloseToTray()
{
    ShowWindow(SW_HIDE);
    ::SetFocus(GetDesktopWindow());
}

void CMainWindow::SetAlwaysOnTop(bool top)
{
    // Kept even when there is no window to apply it to.
    m_alwaysOnTop = top;
    if (m_hWnd)
        SetWindowPos(top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

bool CMainWindow::SetAvailability(TQPresenceState state, const _bstr_t &status, const _bstr_t &autoReply,
                                  bool localOnly)
{
    if (!m_user)
        return false;
    // The provider is asked first, so a refusal leaves the shown presence untouched. With
    // localOnly the provider is not told, and autoReply goes unused.
    if (!localOnly && FAILED(ProvUserSetAvailability(m_user, state, status, autoReply)))
        return false;
    m_presence = state;
    m_statusText = status;
    UpdateTray();
    m_avail.Invalidate(true);
    // Fired after the new state is stored, so that listeners do not read the old one.
    g_clientApiEvents.FirePresenceChanged();
    return true;
}

bool CMainWindow::GetAvailability(TQPresenceState *state, _bstr_t *status)
{
    if (!m_user)
        return false;
    // Reads the provider's values, not m_presence, so the two can differ after a localOnly change.
    // Either pointer may be null.
    if (state)
        *state = ProvContactGetAvailability(m_user);
    if (status)
        *status = ProvContactGetAvailabilityText(m_user);
    return true;
}

bool CMainWindow::ComposeEmail(const _bstr_t &address)
{
    std::wstring target = L"mailto:";
    if (address.length())
        target += (const wchar_t *)address;
    HINSTANCE result = g_clientSeams.shellExecute(m_hWnd, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32: 2, file not found, gives false and 42
    // gives true.
    return (INT_PTR)result > 32;
}

void CMainWindow::RepaintAll()
{
    if (m_hWnd)
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CMainWindow::ShowActionsPane(bool show)
{
    m_actionsShown = show;
}

void CMainWindow::OnHistoryAddString(ITQHistoryFile *)
{
    // The history store comes with the history windows; nothing is kept yet.
}

long CMainWindow::OnHistoryWriteFile(ITQHistoryFile *)
{
    // Nothing was written: the provider hears a failure, not a success.
    return -1;
}

// The windows and controls behind these are not part of the client yet:
// they do nothing and answer that nothing was done.
void CMainWindow::SelectTab(CPlugin *) {}
bool CMainWindow::AddFolder(const _bstr_t &, int) { return false; }
void CMainWindow::UpdateContactInBroadcasts(ITQContact *) {}
void CMainWindow::UpdateContactInConversations(ITQContact *) {}
bool CMainWindow::JoinChatRoom(const _bstr_t &) { return false; }
void CMainWindow::ShowChatRooms() {}
bool CMainWindow::ExportContacts(const _bstr_t &) { return false; }
bool CMainWindow::ImportContacts(const _bstr_t &) { return false; }
// Callers must expect null from this and from the conversation openers below.
ITQContact *CMainWindow::GetSelectedContact(int) { return nullptr; }
ITQFolder *CMainWindow::GetSelectedFolder(int) { return nullptr; }
CConversationWnd *CMainWindow::StartConversation(const _bstr_t &, const _bstr_t &) { return nullptr; }
CConversationWnd *CMainWindow::OpenConversationWith(ITQContact *, const _bstr_t &, int) { return nullptr; }
CConversationWnd *CMainWindow::OpenConversation(ITQContact *) { return nullptr; }
CConversationWnd *CMainWindow::ShowSystemBroadcastWindow() { return nullptr; }
void CMainWindow::ApplyHistorySettings() {}
bool CMainWindow::SendFile(const _bstr_t &, const _bstr_t &) { return false; }
bool CMainWindow::StartConversationWithSelection(CContactsCtrl *) { return false; }
void CMainWindow::SetShowOnlyOnline(bool) {}
void CMainWindow::SetSort(int) {}
bool CMainWindow::RestartIdleDetector(bool) { return false; }
