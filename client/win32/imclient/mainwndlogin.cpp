// The main window's sign-in and reconnection: the sign-in dialog loop, the
// certificate question, the reconnect worker with its retry timer and the
// banner shown while the session is being re-established.
#include "mainwnd.h"

#include <process.h>

#include "appcontroller.h"
#include "certquestion.h"
#include "clientseams.h"
#include "logindlg.h"
#include "msgevents.h"
#include "provcalls.h"
#include "provholder.h"
#include "signinworker.h"
#include "tqmsgbox.h"
#include "tqrestext.h"

namespace {

const DWORD kFirstReconnectDelay = 15000;
const DWORD kReconnectDelayStep = 15000;
const DWORD kReconnectDelayCap = 60000;
const DWORD kLoginThreadWait = 4 * 250;

// The results after which a retry of the series is worth making.
bool IsRetryable(TQErrorCode result)
{
    switch ((long)result) {
    case 0: case 14: case 23: case 24: case 54: case 55: case 56:
        return true;
    default:
        return false;
    }
}

struct LoginThreadArgs {
    HWND window;
    ProviderHolder *holder;
};

// The reconnect worker: the provider signs in again with the cached login;
// the result goes to the window as WM_MAIN_LOGIN_DONE. While the client
// shuts down nothing is posted (the window waits for the thread instead).
unsigned __stdcall LoginThreadProc(void *param)
{
    LoginThreadArgs args = *static_cast<LoginThreadArgs *>(param);
    delete static_cast<LoginThreadArgs *>(param);
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    long result = 0;
    ITQUser *user = nullptr;
    HRESULT hr = E_FAIL;
    try {
        hr = args.holder->Reconnect(&user);
    } catch (const _com_error &e) {
        hr = e.Error();
    }
    if (user)
        user->Release(); // the holder keeps its own reference
    if (FAILED(hr) || !user) {
        result = (long)args.holder->GetLastError();
        if (!result)
            result = 24; // a failure without an error is a failed connect, not a success
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    if (!g_shuttingDown)
        PostMessageW(args.window, WM_MAIN_LOGIN_DONE, 0, (LPARAM)result);
    return 0;
}

} // namespace

void CMainWindow::RunLogin()
{
    if (m_user || m_loginOpen || g_shuttingDown)
        return;
    const bool first = m_firstLogin;
    m_firstLogin = false;
    const bool show = first ? !m_startHidden : true;
    const bool forceDialog = first ? m_forceDialog != 0 : false;
    m_loginOpen = true;
    HWND self = m_hWnd;
    EnableWindow(FALSE);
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
}

void CMainWindow::CancelLogin()
{
    if (!m_loginDialog)
        return;
    // The connecting window needs nothing: the quit message ends its wait.
    HWND visible = m_loginDialog->GetVisibleWindow();
    if (visible && ::GetDlgItem(visible, IDC_USERID))
        ::PostMessageW(visible, WM_COMMAND, IDCANCEL, 0);
}

// The provider's certificate question, sent while its connecting thread
// waits: only an explicit yes of the user (or a certificate trusted
// before for this server) accepts it.
LRESULT CMainWindow::OnVerifyServerCertificate(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ITQSSLCertificate *certificate = reinterpret_cast<ITQSSLCertificate *>(lp);
    if (g_shuttingDown || !certificate)
        return CERT_ANSWER_REFUSED;
    return AnswerServerCertificate(m_hWnd, GetSignInServerAddress(), certificate, m_sessionCertificate);
}

// The banner's link: retry at once while a session waits to reconnect,
// else the sign-in dialog.
LRESULT CMainWindow::OnLogInNow(WORD, WORD, HWND, BOOL &)
{
    if (g_shuttingDown || m_user)
        return 0;
    if (m_sessionActive)
        StartLoginThread(true);
    else
        RunLogin();
    return 0;
}

// The provider's disconnect event. Signed out at the station or by an
// administrator: no reconnect. An address that came back: a waiting
// reconnect tries at once. Otherwise the signed-in user's connection is
// re-established in the background.
void CMainWindow::OnUserDisconnected(TQDisconnectReason reason, ITQUser *user)
{
    if (reason == TQDiscAddrAdded) {
        if (m_reconnectTimer && !m_user && m_sessionActive)
            StartLoginThread(true);
        return;
    }
    if (!m_user || user != m_user) {
        // Nobody signed in: the holder's user goes, unless a reconnect
        // that may just have set it runs.
        if (!m_user && !m_loginThread && g_providerHolder)
            g_providerHolder->ReleaseUser();
        return;
    }
    if (reason == TQDiscStation || reason == TQDiscAdmin) {
        if (g_providerHolder)
            g_providerHolder->ReleaseUser();
        AfterLogout();
        ShowMessageBox(LoadResString(IDS_SIGNED_OUT_BY_SERVER), MB_ICONINFORMATION);
        return;
    }
    OnConnectionLost();
}

// The signed-in user's connection dropped: the session stays, the banner
// shows, and the retry timer starts.
void CMainWindow::OnConnectionLost()
{
    ForgetUser();
    if (g_providerHolder)
        g_providerHolder->ReleaseUser();
    m_reconnect.SetUserName(g_providerHolder ? (const wchar_t *)g_providerHolder->GetCachedUserID() : L"");
    m_reconnect.SetState(true);
    ShowBanner(true);
    m_presence = TQPrsOffline;
    UpdateTray();
    m_avail.ShowWindow(SW_HIDE);
    m_reconnectDelay = RandomDelay(kFirstReconnectDelay);
    ScheduleReconnect(m_reconnectDelay);
}

void CMainWindow::ScheduleReconnect(DWORD delay)
{
    if (m_reconnectTimer)
        g_clientSeams.killTimer(m_hWnd, kReconnectTimer);
    m_reconnectTimer = g_clientSeams.setTimer(m_hWnd, kReconnectTimer, delay, nullptr);
}

DWORD CMainWindow::RandomDelay(DWORD base) const
{
    DWORD delay = base + (DWORD)(g_clientSeams.random() % 24000) - 12000;
    return delay > kReconnectDelayCap ? kReconnectDelayCap : delay;
}

void CMainWindow::StartLoginThread(bool requested)
{
    if (m_user || !m_sessionActive || m_loginThread || !g_providerHolder)
        return;
    if (!requested && !CAppController::IsNetworkAlive())
        return; // the running timer tries again
    m_reconnectSeries = m_reconnectTimer != 0;
    if (m_reconnectTimer) {
        g_clientSeams.killTimer(m_hWnd, kReconnectTimer);
        m_reconnectTimer = 0;
    }
    m_loginRequested = requested;
    SetConnectCancel(false);
    SetSignInServerAddress(g_providerHolder->GetCachedServerAddress());
    LoginThreadArgs *args = new LoginThreadArgs{m_hWnd, g_providerHolder};
    m_loginThread = (HANDLE)_beginthreadex(nullptr, 0, LoginThreadProc, args, 0, nullptr);
    if (!m_loginThread) {
        delete args;
        SetSignInServerAddress(L"");
        HandleLoginFailure((TQErrorCode)24);
    }
}

LRESULT CMainWindow::OnLoginDone(UINT, WPARAM, LPARAM lp, BOOL &)
{
    if (m_loginThread) {
        CloseHandle(m_loginThread);
        m_loginThread = nullptr;
    }
    SetSignInServerAddress(L"");
    if (g_shuttingDown)
        return 0;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!m_sessionActive) {
        // Signed out while the reconnect ran: a user it brought goes again.
        if (user) {
            ProvUserLogout(user);
            g_providerHolder->ReleaseUser();
        }
        return 0;
    }
    if (!user) {
        HandleLoginFailure((TQErrorCode)lp);
        return 0;
    }
    TQPresenceState before = m_startPresence;
    m_startPresence = m_presence == TQPrsOffline ? before : m_presence;
    m_startHidden = 1; // a reconnect does not pop the window up
    AfterLogin(user);
    m_startPresence = before;
    return 0;
}

void CMainWindow::HandleLoginFailure(TQErrorCode result)
{
    if (m_reconnectSeries) {
        if (IsRetryable(result)) {
            m_reconnectDelay += kReconnectDelayStep;
            if (m_reconnectDelay > kReconnectDelayCap)
                m_reconnectDelay = RandomDelay(kReconnectDelayCap);
            ScheduleReconnect(m_reconnectDelay);
        }
    }
    if ((long)result == 43) { // invalid login: the session ends
        m_sessionActive = false;
        if (g_providerHolder)
            g_providerHolder->ForgetPassword();
        m_reconnect.SetState(false);
    }
    ShowBanner(true);
    if (m_loginRequested && !IsConnectCancelled())
        ShowProviderError(0);
}

bool CMainWindow::WaitForLoginThread()
{
    if (!m_loginThread)
        return true;
    SetConnectCancel(true);
    // The worker's certificate question is sent to this thread: answer sent
    // messages while waiting.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= kLoginThreadWait)
            break;
        DWORD woke = MsgWaitForMultipleObjects(1, &m_loginThread, FALSE, kLoginThreadWait - spent, QS_SENDMESSAGE);
        if (woke != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    if (WaitForSingleObject(m_loginThread, 0) != WAIT_OBJECT_0)
        return false;
    CloseHandle(m_loginThread);
    m_loginThread = nullptr;
    return true;
}

void CMainWindow::ShowBanner(bool show)
{
    if (!m_reconnect.m_hWnd)
        return;
    m_reconnect.ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    Layout();
}
