// The main window's sign-in and reconnection: the sign-in commands and the
// dialog loop, what a sign-in sets up and a sign-out takes down, the
// certificate question, the reconnect worker with its retry timer, banner
// and countdown, suspend and resume, and the keep-alive timer.
#include "mainwnd.h"

#include <vector>

#include "program/appcontroller.h"
#include "signin/certquestion.h"
#include "automation/clientapievents.h"
#include "core/clientseams.h"
#include "util/clutilcolors.h"
#include "program/cmdline.h"
#include "contacts/contactsctrl.h"
#include "signin/logindlg.h"
#include "history/historypending.h"
#include "loginhooks.h"
#include "core/msgevents.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "core/provholder.h"
#include "signin/signinworker.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "util/postpayload.h"
#include "util/waitcursor.h"


namespace {

const DWORD kFirstReconnectDelay = 15000;
const DWORD kReconnectDelayStep = 15000;
const DWORD kReconnectDelayCap = 60000;
const DWORD kLoginThreadWait = 4 * 250;

// The results after which a retry of the series is worth making.
bool IsRetryable(TQErrorCode result)
{
    switch ((long)result) {
    case TQErrNone: case TQErrServerResponse: case TQErrServerBusy: case TQErrTCPIP:
    case TQErrConnectionRefused: case TQErrUnknownHost: case TQErrHostNotReachable:
        return true;
    default:
        return false;
    }
}

struct OwnedPopups {
    HWND owner;
    std::vector<HWND> found;
};

// Top-level windows owned by the main window that look like dialogs.
BOOL CALLBACK CollectOwnedPopup(HWND w, LPARAM lp)
{
    OwnedPopups *popups = reinterpret_cast<OwnedPopups *>(lp);
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    const LONG dialog = WS_POPUP | WS_BORDER | WS_SYSMENU;
    if (GetWindow(w, GW_OWNER) == popups->owner && (style & dialog) == dialog)
        popups->found.push_back(w);
    return TRUE;
}

std::vector<HWND> OwnedPopupsOf(HWND owner)
{
    OwnedPopups popups = {owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), CollectOwnedPopup, reinterpret_cast<LPARAM>(&popups));
    return popups.found;
}

} // namespace

// The sign-in commands ------------------------------------------------------

void CMainWindow::RunLogin()
{
    if (g_shuttingDown || !m_hWnd)
        return;
    ::SetForegroundWindow(m_hWnd);
    if (m_user)
        return;
    if (!IsWindowEnabled()) {
        // A modal dialog runs: it comes to the front instead.
        BringOwnedPopupsToFront();
        return;
    }
    // The first sign-in of the process takes the start options; the
    // command line's user and password are handed out once by the dialog.
    const bool first = m_firstLogin;
    const bool show = first ? !m_startHidden : true;
    const bool forceDialog = first ? m_forceDialog != 0 : false;
    if (m_sessionActive)
        StartLoginThread(true);
    else
        RunLogin(show, forceDialog, first);
    m_firstLogin = false;
}

void CMainWindow::RunLogin(bool show, bool forceDialog, bool first)
{
    if (m_user || m_loginOpen || g_shuttingDown)
        return;
    m_loginOpen = true;
    HWND self = m_hWnd;
    // No reconnect starts while the person chooses who signs in.
    KillReconnectTimer();
    if (m_reconnectTime.m_hWnd)
        m_reconnectTime.Stop();
    EnableWindow(FALSE);
    Layout();
    CLoginDlg *dialog = new CLoginDlg;
    m_loginDialog = dialog;
    ITQUser *user = dialog->Run(self, show, forceDialog, first);
    m_loginDialog = nullptr;
    delete dialog;
    m_loginOpen = false;
    m_forceDialog = 0;
    // The window may have gone while the dialog ran (the exit command).
    if (!::IsWindow(self) || m_hWnd != self || g_shuttingDown) {
        if (user) {
            ProvUserLogout(user);
            if (g_providerHolder)
                g_providerHolder->ReleaseUser();
            user->Release();
        }
        return;
    }
    EnableWindow(TRUE);
    if (user) {
        AfterLogin(user);
        user->Release();
    } else {
        // The user gave up: the client ends.
        if (g_providerHolder)
            g_providerHolder->ReleaseUser();
        PostMessage(WM_CLOSE);
    }
    m_startHidden = 0;
    Layout();
}

void CMainWindow::CancelLogin()
{
    if (!m_loginDialog)
        return;
    // The connecting window needs nothing: the quit message ends its wait.
    // The dialog is cancelled also when it is made but not shown yet (the
    // exit came while it started): it would show and wait for the person.
    HWND dialog = m_loginDialog->GetVisibleWindow();
    if (!dialog)
        dialog = m_loginDialog->m_hWnd;
    if (dialog && ::GetDlgItem(dialog, IDC_USERID))
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// The banner's link and Enter while signed out: retry at once while a
// session waits to reconnect, else the sign-in dialog.
LRESULT CMainWindow::OnLogInNow(WORD, WORD, HWND, BOOL &)
{
    if (g_shuttingDown || m_user)
        return 0;
    if (m_sessionActive)
        StartLoginThread(true);
    else
        RunLogin(true, false, false);
    return 0;
}

LRESULT CMainWindow::OnEnterKey(WORD code, WORD id, HWND control, BOOL &handled)
{
    if (m_user) {
        handled = FALSE; // Enter means something else to a signed-in window
        return 0;
    }
    return OnLogInNow(code, id, control, handled);
}

LRESULT CMainWindow::OnSignInDialog(WORD, WORD, HWND, BOOL &)
{
    if (!g_shuttingDown)
        RunLogin(true, true, false);
    return 0;
}

LRESULT CMainWindow::OnCancelConnect(WORD, WORD, HWND, BOOL &)
{
    if (m_loginThread)
        SetConnectCancel(true);
    return 0;
}

LRESULT CMainWindow::OnSignOut(WORD, WORD, HWND, BOOL &)
{
    if (!g_shuttingDown)
        LogOut();
    return 0;
}

// The provider's certificate question, sent while its connecting thread
// waits: only an explicit yes of the user (or a certificate trusted
// before for this server) accepts it.
LRESULT CMainWindow::OnVerifyServerCertificate(UINT, WPARAM, LPARAM lp, BOOL &)
{
    auto *certificate = static_cast<ITQSSLCertificate *>(const_cast<void *>(BorrowPayload(PostedCertificate, lp)));
    if (g_shuttingDown || !certificate)
        return CERT_ANSWER_REFUSED;
    return AnswerServerCertificate(m_hWnd, GetSignInServerAddress(), certificate, m_sessionCertificate);
}

// Signed in and signed out ----------------------------------------------------

void CMainWindow::AfterLogin(ITQUser *user)
{
    if (!user)
        return;
    m_tabPaneCount = LoginHooks::CountPluginTabPanes();
    user->AddRef();
    if (m_user)
        m_user->Release();
    m_user = user;
    m_sessionActive = true;
    KillReconnectTimer();
    if (m_reconnectTime.m_hWnd)
        m_reconnectTime.Stop();

    RebuildActions();
    LoginHooks::ApplyContactViewSettings(*this);
    m_actionsCollapsed = g_prefsStore.GetCollapseActions() != 0;
    ShowActionsPane(g_prefsStore.GetShowActions() != 0);
    Layout();
    SetAlwaysOnTop(g_prefsStore.GetOnTop() != 0);
    if (!m_startHidden) {
        ShowWindow(SW_SHOWNORMAL);
        ::SetForegroundWindow(m_hWnd);
        ::SetActiveWindow(m_hWnd);
        UpdateWindow();
    }
    {
        WaitCursor wait;
        ReloadAllContactTrees();
        Invalidate(TRUE);

        // The start presence, or the one the server keeps for another device
        // of the user; then the colour and idle settings.
        OnSignedIn();
        UpdateTray();
        LoginHooks::ForgetRecentChatRooms();
        RunPendingCommands();
        if (m_user != user)
            return; // a command signed out
        StartKeepAliveTimer();
        LoginHooks::FillPluginTabPanes();
        g_clientApiEvents.FireLoggedIn();
        LoginHooks::CreatePersonalHistory(*this);
        UpdateWindow();
        OpenPendingChats();
    }
    if (m_user == user && ProvUserCanModifyContactList(user) && LoginHooks::ShowBadContacts(*this))
        ReloadAllContactTrees();
}

void CMainWindow::AfterLogout(ITQUser *user, bool disconnected)
{
    if (m_user) {
        WaitCursor wait;
        if (!disconnected) {
            g_prefsStore.SetShowActions(m_actionsShown ? 1 : 0);
            g_prefsStore.SetCollapseActions(m_actionsCollapsed ? 1 : 0);
            g_prefsStore.SetOnTop(m_alwaysOnTop ? 1 : 0);
            g_prefsStore.SetWindowsColors(WindowsColorsMode ? 1 : 0);
            SetAlwaysOnTop(m_alwaysOnTop);
        }
        DestroyOwnedPopups();
        LoginHooks::CloseReceivedBroadcasts();
        ClearAllContactTrees();
        LoginHooks::HideNotificationPopup();
        InitDefaultColors();
        LoginHooks::DestroyArchiveResults();
        LoginHooks::DestroyChatRooms();
        LoginHooks::SaveRecentChatRooms(!disconnected);
        if (m_backgroundBitmap) {
            DeleteObject(m_backgroundBitmap);
            m_backgroundBitmap = nullptr;
        }
        Invalidate(TRUE);
    } else {
        if (g_providerHolder)
            g_providerHolder->ReleaseUser();
        if (!user)
            return;
    }

    WaitCursor wait;
    CComPtr<ITQUser> leaving = user ? user : m_user;
    if (leaving)
        ProvUserLogout(leaving);
    leaving.Release();
    ForgetUser();
    if (g_providerHolder)
        g_providerHolder->ReleaseUser();
    m_sessionActive = false;
    KillReconnectTimer();
    if (m_keepAliveTimer) {
        g_clientSeams.killTimer(m_hWnd, kKeepAliveTimer);
        m_keepAliveTimer = 0;
    }
    if (m_reconnectTime.m_hWnd)
        m_reconnectTime.Stop();
    m_reconnect.SetState(false);
    UpdateLoginLink();
    m_presence = TQPrsOffline;
    m_statusText = _bstr_t();
    Layout();
    Invalidate(TRUE);
    UpdateTray();
    OnSignedOut(); // the idle detector stops, the automatic presence ends
    g_clientApiEvents.FireLoggedOut();
}

bool CMainWindow::LogOut()
{
    if (CContactsCtrl *contacts = GetContactsCtrl())
        contacts->SaveCollapsedFolders();
    if (!LoginHooks::CloseConversationWindows())
        return false;
    LoginHooks::CloseInvitationDialogs();
    LoginHooks::CloseHistoryWindows();
    if (m_user) {
        AfterLogout(nullptr, false);
        return true;
    }
    // Waiting to reconnect: signing out ends the session, so nothing signs
    // in again.
    if (m_sessionActive)
        EndSession();
    if (g_providerHolder)
        g_providerHolder->ReleaseUser();
    return false;
}

void CMainWindow::EndSession()
{
    m_sessionActive = false;
    KillReconnectTimer();
    if (m_reconnectTime.m_hWnd)
        m_reconnectTime.Stop();
    // A reconnect still running stops connecting; a user it brings all the
    // same is signed out when its result comes.
    if (m_loginThread)
        SetConnectCancel(true);
    m_reconnect.SetState(false);
    UpdateLoginLink();
    Layout();
    Invalidate(TRUE);
}

// Rights, web meetings and the action pane of the signed-in user.
void CMainWindow::RebuildActions()
{
    if (!m_user)
        return;
    m_rights.searchArchive = ProvUserCanSearchArchive(m_user) != 0;
    m_rights.broadcast = ProvUserCanUserBroadcast(m_user) != 0;
    m_rights.systemBroadcast = ProvUserCanUserSystemBroadcast(m_user) != 0;
    m_rights.chatRooms = ProvUserCanChat(m_user) != 0;
    m_rights.fileTransfer = ProvUserIsFileTransferEnabled(m_user) != 0;

    bool meetings = false;
    if (g_providerHolder && ProvUserIsConferencingEnabled(m_user)) {
        BSTR url = nullptr;
        if (SUCCEEDED(ProvUserGetConferencingURL(m_user, &url))) {
            _bstr_t address(url, false);
            meetings = SUCCEEDED(g_providerHolder->InitWebConferencing(address));
        }
        if (ITQWebConferencing *meeting = g_providerHolder->GetWebConferencing())
            ProvWebConferencingSetDisplayName(meeting, ProvContactGetDisplayName(m_user));
    }
    g_webMeetingsAvailable = meetings ? 1 : 0;
    LoginHooks::RebuildActionPane(*this);
}

void CMainWindow::UpdateLoginLink()
{
    _bstr_t text = LoadResString(IDS_SIGN_IN_LINK);
    if (g_providerHolder && g_providerHolder->GetCachedSavePassword())
        text += LoadResString(IDS_SIGN_IN_LINK_OTHER);
    m_loginLinkText = text;
    if (m_hWnd)
        if (HWND link = GetDlgItem(ID_SIGN_IN_DIALOG))
            ::SetWindowTextW(link, text.length() ? (const wchar_t *)text : L"");
}

// Keep-alive --------------------------------------------------------------

void CMainWindow::StartKeepAliveTimer()
{
    if (m_keepAliveTimer) {
        g_clientSeams.killTimer(m_hWnd, kKeepAliveTimer);
        m_keepAliveTimer = 0;
    }
    if (!m_user)
        return;
    long minutes = ProvUserGetServerKeepAlive(m_user);
    if (g_keepAliveOverride > 0 && g_keepAliveOverride < minutes)
        minutes = g_keepAliveOverride;
    if (minutes <= 0)
        return;
    // A server's large value must not wrap the period round to a short one.
    const ULONGLONG ms = (ULONGLONG)minutes * 60000;
    const UINT period = ms > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM : (UINT)ms;
    m_keepAliveTimer = g_clientSeams.setTimer(m_hWnd, kKeepAliveTimer, period, nullptr);
}

LRESULT CMainWindow::OnKeepAliveTimer(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    if (wp != kKeepAliveTimer) {
        handled = FALSE;
        return 0;
    }
    if (m_user && !g_shuttingDown)
        ProvUserKeepAlive(m_user);
    return 0;
}

// Losing the connection -------------------------------------------------------

// The provider's disconnect event. Signed out at the station or by an
// administrator: no reconnect. An address that came back: a waiting
// reconnect tries at once. Otherwise the signed-in user's connection is
// re-established in the background.
void CMainWindow::OnUserDisconnected(TQDisconnectReason reason, ITQUser *user)
{
    if (g_shuttingDown)
        return;
    if (reason == TQDiscAddrAdded) {
        if (m_reconnectTimer && !m_user && m_sessionActive)
            StartLoginThread(true);
        return;
    }
    // Another user's connection (the archive's) is not the window's.
    if (m_user && user && user != m_user)
        return;
    LoginHooks::SetConversationWindowsOffline(true);
    LoginHooks::DestroyArchiveResults();
    DestroyOwnedPopups();
    if (reason == TQDiscStation || reason == TQDiscAdmin) {
        LoginHooks::DestroyConversationWindows();
        LoginHooks::CloseInvitationDialogs();
        LoginHooks::CloseReceivedBroadcasts();
        AfterLogout(nullptr, true);
        ShowMessageBox(LoadResString(IDS_SIGNED_OUT_BY_SERVER), MB_ICONINFORMATION);
        return;
    }
    if (m_user) {
        OnConnectionLost();
        return;
    }
    // Nobody signed in: the holder's user goes, unless a reconnect runs.
    if (!m_loginThread && g_providerHolder)
        g_providerHolder->ReleaseUser();
}

// The signed-in user's connection dropped: the session stays, the lists
// empty, the banner and the countdown show, and the retry timer starts.
void CMainWindow::OnConnectionLost()
{
    LoginHooks::HideNotificationPopup();
    ForgetUser();
    if (g_providerHolder)
        g_providerHolder->ReleaseUser();
    KeepFolderStatesInAllTrees();
    ClearAllContactTrees();
    if (m_keepAliveTimer) {
        g_clientSeams.killTimer(m_hWnd, kKeepAliveTimer);
        m_keepAliveTimer = 0;
    }
    m_reconnect.SetUserName(g_providerHolder ? (const wchar_t *)g_providerHolder->GetCachedUserID() : L"");
    m_reconnect.SetState(true);
    Layout();
    Invalidate(TRUE);
    LoginHooks::CloseInvitationDialogs();
    LoginHooks::DestroyChatRooms();
    UpdateTray();
    CMainPresence::OnConnectionLost(); // the idle detector stops
    m_reconnectDelay = RandomDelay(kFirstReconnectDelay);
    StartReconnectTimer();
}

// The machine suspends: the user is signed out on the provider, the session
// stays, and resume reconnects.
void CMainWindow::OnDisconnected()
{
    if (g_shuttingDown)
        return;
    LoginHooks::SetConversationWindowsOffline(true);
    LoginHooks::DestroyArchiveResults();
    DestroyOwnedPopups();
    if (m_user)
        ProvUserLogout(m_user);
    ForgetUser();
    KeepFolderStatesInAllTrees();
    ClearAllContactTrees();
    LoginHooks::HideNotificationPopup();
    if (g_providerHolder)
        g_providerHolder->ReleaseUser();
    if (m_keepAliveTimer) {
        g_clientSeams.killTimer(m_hWnd, kKeepAliveTimer);
        m_keepAliveTimer = 0;
    }
    if (m_sessionActive) {
        m_reconnect.SetState(true);
        Layout();
    }
    LoginHooks::CloseInvitationDialogs();
    UpdateTray();
    CMainPresence::OnConnectionLost(); // the idle detector stops
}

LRESULT CMainWindow::OnPowerBroadcast(UINT, WPARAM wp, LPARAM, BOOL &)
{
    switch (wp) {
    case PBT_APMSUSPEND:
        OnDisconnected();
        break;
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
        if (!g_shuttingDown)
            ScheduleReconnect();
        break;
    }
    return TRUE;
}

// Reconnecting ------------------------------------------------------------

DWORD CMainWindow::RandomDelay(DWORD base) const
{
    DWORD delay = base + (DWORD)(g_clientSeams.random() % 24000) - 12000;
    return delay > kReconnectDelayCap ? kReconnectDelayCap : delay;
}

void CMainWindow::StartReconnectTimer()
{
    KillReconnectTimer();
    m_reconnectTimer = g_clientSeams.setTimer(m_hWnd, kReconnectTimer, m_reconnectDelay, nullptr);
    if (m_reconnectTime.m_hWnd)
        m_reconnectTime.Start((int)(m_reconnectDelay / 1000));
}

void CMainWindow::KillReconnectTimer()
{
    if (!m_reconnectTimer)
        return;
    g_clientSeams.killTimer(m_hWnd, kReconnectTimer);
    m_reconnectTimer = 0;
}

void CMainWindow::ScheduleReconnect()
{
    if (!m_sessionActive || m_user || m_loginThread)
        return;
    m_reconnectDelay = RandomDelay(kFirstReconnectDelay);
    StartReconnectTimer();
    StartLoginThread(false);
}

void CMainWindow::StartLoginThread(bool requested)
{
    if (m_user || !m_sessionActive || m_loginThread || m_loginOpen || !g_providerHolder)
        return;
    if (!requested && !CAppController::IsNetworkAlive())
        return; // the running timer tries again
    m_reconnectSeries = m_reconnectTimer != 0;
    KillReconnectTimer();
    m_loginRequested = requested;
    if (m_reconnectTime.m_hWnd) {
        m_reconnectTime.Start(0);
        m_reconnectTime.UpdateWindow();
    }
    SetConnectCancel(false);
    SetSignInServerAddress(g_providerHolder->GetCachedServerAddress());
    CComPtr<ITQIMProvider> provider = g_providerHolder->GetProvider();
    m_loginThread = provider ? StartReconnectWorker(provider, m_hWnd, WM_MAIN_LOGIN_DONE) : nullptr;
    Layout(); // the banner hides while the worker runs
    if (!m_loginThread) {
        SetSignInServerAddress(L"");
        HandleLoginFailure(TQErrTCPIP);
    }
}

LRESULT CMainWindow::OnLoginDone(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ReconnectWork *work = m_loginThread;
    m_loginThread = nullptr;
    CComPtr<ITQUser> brought;
    brought.Attach(FinishReconnectWorker(work));
    SetSignInServerAddress(L"");
    if (g_shuttingDown || !m_sessionActive || !g_providerHolder || m_user || m_loginOpen) {
        // Signed out while the reconnect ran, or someone signed in (or is
        // signing in) through the dialog meanwhile: a user the reconnect
        // brought goes again, and the window is left as it is.
        if (brought && brought.p != m_user)
            ProvUserLogout(brought);
        if (!m_loginOpen)
            Layout();
        return 0;
    }
    if (brought)
        g_providerHolder->AdoptUser(brought);
    if (!g_providerHolder->HasUser()) {
        HandleLoginFailure((TQErrorCode)lp);
        return 0;
    }
    if (m_reconnectTime.m_hWnd)
        m_reconnectTime.Stop();
    DestroyOwnedPopups();
    EnableWindow(TRUE);

    bool updateNow = false, mustExit = false, updateRequired = false;
    if (g_loginLinks.checkClientUpdate)
        g_loginLinks.checkClientUpdate(m_hWnd, nullptr, &updateNow, &mustExit, &updateRequired);
    if (updateNow || mustExit || updateRequired) {
        LoginHooks::DestroyConversationWindows();
        if ((updateNow || mustExit) && g_loginLinks.runUpdaterOrWarn && g_loginLinks.runUpdaterOrWarn()) {
            SendMessage(WM_CLOSE);
            return 0;
        }
        if (updateRequired) {
            AfterLogout(g_providerHolder->GetUser(), false);
            return 0;
        }
    }

    CComPtr<ITQUser> user = g_providerHolder->GetUser();
    if (!user) {
        HandleLoginFailure(TQErrNone);
        return 0;
    }
    user.p->AddRef();
    if (m_user)
        m_user->Release();
    m_user = user;

    // The presence from before the loss (unless another device of the user
    // keeps one on the server), the colour and idle settings, and Available
    // again when the user asked for the attempt while Idle.
    if (m_presence == TQPrsOffline)
        m_presence = m_startPresence;
    OnReconnected(m_loginRequested);
    if (m_user != user)
        return 0;
    StartKeepAliveTimer();
    RebuildActions();
    ReloadAllContactTrees();
    Layout();
    Invalidate(TRUE);
    LoginHooks::SetConversationWindowsOffline(false);
    // History kept while the connection was down is written now.
    WriteKeptHistoryAfterSignIn();
    UpdateTray();
    Layout();
    return 0;
}

void CMainWindow::HandleLoginFailure(TQErrorCode result)
{
    if (m_reconnectTime.m_hWnd)
        m_reconnectTime.Stop();
    if (m_reconnectSeries && IsRetryable(result)) {
        m_reconnectDelay += kReconnectDelayStep;
        if (m_reconnectDelay > kReconnectDelayCap)
            m_reconnectDelay = RandomDelay(kReconnectDelayCap);
        StartReconnectTimer();
    }
    if (result == TQInvalidLogin) {
        // The password no longer signs in: the session ends.
        m_sessionActive = false;
        if (g_providerHolder) {
            g_providerHolder->ForgetPassword();
            // Nobody is signed in: dropping the holder's copy of the
            // remembered login makes it read the forgotten password back.
            g_providerHolder->ReleaseUser();
        }
        m_reconnect.SetState(false);
        UpdateLoginLink();
    }
    Layout();
    if (m_loginRequested && !IsConnectCancelled())
        ShowProviderError(0);
}

bool CMainWindow::WaitForLoginThread()
{
    ReconnectWork *work = m_loginThread;
    m_loginThread = nullptr;
    if (!work)
        return true;
    SetConnectCancel(true);
    return AbandonReconnectWorker(work, kLoginThreadWait);
}

// Owned dialogs -----------------------------------------------------------

void CMainWindow::DestroyOwnedPopups()
{
    // The sign-in loop's own windows stay: the loop ends them.
    if (!m_hWnd || m_loginOpen)
        return;
    for (HWND popup : OwnedPopupsOf(m_hWnd))
        if (::IsWindow(popup))
            ::DestroyWindow(popup);
    EnableWindow(TRUE);
}

void CMainWindow::BringOwnedPopupsToFront()
{
    for (HWND popup : OwnedPopupsOf(m_hWnd)) {
        ::SetForegroundWindow(popup);
        ::SetActiveWindow(popup);
    }
}

