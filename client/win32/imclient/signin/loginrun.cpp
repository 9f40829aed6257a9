// The sign-in loop of CLoginDlg (see logindlg.h): where the sign-in values
// come from, one pass per attempt through the connect step, and the checks
// after a sign-in.
#include "logindlg.h"

#include "cmdsignin.h"
#include "util/tqstrutil.h"
#include "core/msgevents.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "signinworker.h"
#include "core/tqmsgbox.h"
#include "util/waitcursor.h"
#include "weblogin.h"

namespace {

// Takes a sign-in from the cached login to a user that has passed the server's policies. Run
// collects the values from the cache, then the command line, then single sign-on, and loops: the
// dialog when wanted, the connect on a worker thread, then the policy steps. m_passwordSource
// remembers where the password came from, and the policy steps use it to decide whether a
// forbidden password means signing out and starting over. A failed or cancelled pass normally
// leads back to the dialog.
bool SameText(const _bstr_t &a, const _bstr_t &b)
{
    const wchar_t *x = a.length() ? static_cast<const wchar_t *>(a) : L"";
    const wchar_t *y = b.length() ? static_cast<const wchar_t *>(b) : L"";
    return wcscmp(x, y) == 0;
}

bool SameTextNoCase(const _bstr_t &a, const _bstr_t &b)
{
    const wchar_t *x = a.length() ? static_cast<const wchar_t *>(a) : L"";
    const wchar_t *y = b.length() ? static_cast<const wchar_t *>(b) : L"";
    return _wcsicmp(x, y) == 0;
}

HWND VisibleOrNone(HWND window)
{
    return window && IsWindowVisible(window) ? window : nullptr;
}

} // namespace

void CLoginDlg::LoadCachedLogin()
{
    m_login = g_providerHolder->GetCachedLogin();
    m_cachedUserId = m_login.userId;
}

void CLoginDlg::ApplyCommandLine()
{
    // The command line's values are handed out once: a later sign-in in the
    // same run no longer sees them.
    CommandLineSignIn given;
    TakeCommandLineSignIn(&given);
    // The DN belongs to the cached user, so another user id must drop it. Case is ignored: "ABC"
    // given for a cached "abc" changes nothing.
    if (!given.userId.empty() && !SameTextNoCase(given.userId.c_str(), m_login.userId)) {
        m_login.userId = given.userId.c_str();
        m_login.userDN = L"";
    }
    if (!given.password.empty()) {
        m_password = given.password.c_str();
        m_passwordSource = kPasswordCommandLine;
    }
    // Must follow the copy into m_password, since it clears the source.
    WipeText(given.password);
    if (!given.server.empty() && !SameTextNoCase(given.server.c_str(), m_login.serverAddress))
        m_login.serverAddress = given.server.c_str();
    if (given.port && given.port != m_login.serverPort) m_login.serverPort = given.port;
}

// Does more than answer: when single sign-on supplies a password, it also replaces the user id,
// password and password source, and the first pass then connects without the dialog.
bool CLoginDlg::ShowsDialogFirst(bool forceDialog)
{
    if (m_login.userId.length() && (m_password.length() || m_login.savePassword)) return forceDialog;
    // Tested before the credentials are fetched, so a forced dialog never has its fields replaced
    // by the single sign-on ones.
    if (forceDialog || !g_prefsStore.GetUseVALTSSO()) return true;
    _bstr_t userId, password;
    if (!g_providerHolder->GetSSOCredentials(userId, password) || !password.length()) return true;
    // This comparison is case-sensitive, unlike the others: "ABC" against "abc" drops the DN here.
    if (!SameText(userId, m_login.userId)) m_login.userDN = L"";
    m_login.userId = userId;
    m_password = password;
    m_passwordSource = kPasswordSingleSignOn;
    return false;
}

bool CLoginDlg::ShowDialog(HWND parent)
{
    m_parent = parent;
    // Reset for each showing, because the same object can show the dialog once per pass.
    m_accepted = false;
    INT_PTR answer = DoModal(VisibleOrNone(parent));
    return answer == IDOK && m_accepted;
}

void CLoginDlg::OpenConnecting(HWND parent)
{
    m_connecting.Close();
    m_connecting.SetServer(m_login.serverAddress.length() ? static_cast<const wchar_t *>(m_login.serverAddress) : L"");
    m_connecting.SetNumber(m_login.serverPort);
    m_connecting.Create(VisibleOrNone(parent));
}

// Takes the caller's smart pointer by reference and empties it, so a second call does nothing.
void CLoginDlg::SignOut(CComPtr<ITQUser> &user)
{
    if (!user) return;
    ProvUserLogout(user);
    user.Release();
}

ITQUser *CLoginDlg::GiveUp(CComPtr<ITQUser> &user)
{
    SignOut(user);
    g_providerHolder->ReleaseUser();
    m_connecting.Close();
    return nullptr;
}

ITQUser *CLoginDlg::Run(HWND parent, bool showProgress, bool forceDialog, bool quiet)
{
    ProviderHolder *holder = g_providerHolder;
    if (!holder) return nullptr;
    m_advancedShown = false;
    LoadCachedLogin();
    // With a remembered password m_password stays empty and only the source is noted. This comes
    // before ApplyCommandLine so that a password given there overrides both.
    if (m_login.savePassword) {
        m_password = L"";
        m_passwordSource = kPasswordRemembered;
    }
    ApplyCommandLine();
    bool showDialog = ShowsDialogFirst(forceDialog);

    for (;;) {
        // Exit chosen while a question or message of the last pass was
        // open: no further step, no dialog again.
        if (g_shuttingDown) {
            m_connecting.Close();
            return nullptr;
        }
        // The choice holds for one pass. showDialog is set back to true at once, so each later
        // `continue` brings up the dialog unless the web sign-in clears the flag again.
        const bool passShowsDialog = showDialog;
        showDialog = true;
        // Clears a cancel left from the previous pass, which would otherwise make the check after
        // the connect discard the new user.
        SetConnectCancel(false);
        if (passShowsDialog) {
            showProgress = true;
            if (!ShowDialog(parent) || g_shuttingDown) return nullptr;
            // The user may have typed another id in the dialog; the cached DN is kept only while
            // the id still matches the cached one.
            if (m_login.userDN.length() && !SameTextNoCase(m_login.userId, m_cachedUserId)) m_login.userDN = L"";
        }
        SetSignInServerAddress(m_login.serverAddress.length() ? static_cast<const wchar_t *>(m_login.serverAddress)
                                                              : L"");
        if (showProgress) OpenConnecting(parent);

        m_connectDone = false;
        bool quit = false;
        CComPtr<ITQUser> user;
        // Attach takes over the reference that ConnectAndWait returns, without adding another.
        user.Attach(ConnectAndWait(holder, m_login, m_password, m_connecting.m_hWnd, &quit));
        m_connectDone = true;
        SetSignInServerAddress(L"");

        if (quit) {
            // The client is ending: no message, no dialog; the worker signs
            // out a user that arrives later.
            m_connecting.Close();
            return nullptr;
        }
        // A cancel can come too late to stop the provider, so a user may have arrived and must be
        // signed out. On shut-down the `continue` ends at the check at the top of the loop.
        if (IsConnectCancelled() || g_shuttingDown) {
            GiveUp(user);
            continue;
        }
        if (!user) {
            const int code = holder->GetLastError();
            // The connecting window stays open during the web sign-in, but can no longer be
            // cancelled; it is closed once that step returns.
            if (code == TQErrMoreFactorsRequired)
                m_connecting.DisableCancel();
            else
                m_connecting.Close();
            // Without a dialog in this pass and with a remembered password, a network failure says
            // nothing against the password, so Run ends instead of asking for it again.
            if (!passShowsDialog && m_login.savePassword && IsNetworkFailure(code)) {
                if (!quiet) ShowLoginError(code);
                m_connecting.Close();
                return nullptr;
            }
            // Silence covers only that first unattended attempt; later failures are reported.
            quiet = false;
            if (code == TQErrMoreFactorsRequired) {
                const bool signedInOnTheWeb = UsesWebLogin() && RunWebLogin();
                m_connecting.Close();
                if (signedInOnTheWeb) {
                    // The holder now has the access token, so the next pass connects again without
                    // asking.
                    showDialog = false;
                    continue;
                }
            }
            ShowLoginError(code);
            m_login.userDN = L"";
            continue;
        }

        // Signed in: the server's policies, each of which may ask.
        if (ApplyRememberPassword(user) == kSignInAgain) continue;
        if (g_shuttingDown) return GiveUp(user);
        long canUseSso = 0;
        if (ApplySsoChoice(user, &canUseSso) == kSignInAgain) continue;
        OfferPasswordChange(user);
        if (g_shuttingDown) return GiveUp(user);

        bool updateNow = false, mustExit = false, updateRequired = false;
        if (g_loginLinks.checkClientUpdate)
            g_loginLinks.checkClientUpdate(parent, m_connecting.m_hWnd, &updateNow, &mustExit, &updateRequired);
        m_connecting.Close();
        // Cancel is tested again because the connecting window may have stayed open through the
        // policy steps and the update check.
        if (IsConnectCancelled() || mustExit || updateRequired || g_shuttingDown) {
            WaitCursor wait;
            SignOut(user);
            // The client exits only if an exit is demanded and the updater call answers true;
            // otherwise Run just returns null with the user signed out.
            if (mustExit && g_loginLinks.runUpdaterOrWarn && g_loginLinks.runUpdaterOrWarn() &&
                g_loginLinks.exitClient)
                g_loginLinks.exitClient();
            return nullptr;
        }
        if (g_prefsStore.GetUseVALTSSO() && canUseSso) holder->SetSSOCredentials(m_login.userId, m_password);
        // Hands the reference to the caller, who must release it.
        return user.Detach();
    }
}

CLoginDlg::PolicyResult CLoginDlg::ApplyRememberPassword(CComPtr<ITQUser> &user)
{
    const long may = ProvUserCanRememberPassword(user);
    g_prefsStore.SetShowRememberPassword(may ? 1 : 0);
    // Nothing to do if the server allows remembering, or if the password was neither to be saved
    // nor taken from the remembered one.
    if (may || (!m_login.savePassword && m_passwordSource != kPasswordRemembered)) return kGoOn;
    m_connecting.Close();
    if (m_passwordSource != kPasswordRemembered) {
        ShowResMessageBox(IDS_REMEMBER_NOT_ALLOWED, MB_ICONWARNING);
        return kGoOn;
    }
    // The remembered password signed in although the server forbids
    // remembering it: forget it and ask the user.
    WaitCursor wait;
    m_password = L"";
    m_login.savePassword = 0;
    g_providerHolder->ForgetPassword();
    // The holder lets go first; `user` still holds its own reference, which the logout needs.
    g_providerHolder->ReleaseUser();
    SignOut(user);
    return kSignInAgain;
}

CLoginDlg::PolicyResult CLoginDlg::ApplySsoChoice(CComPtr<ITQUser> &user, long *canUseSso)
{
    *canUseSso = ProvUserCanUseSSO(user);
    // Turning the preference off also keeps the next ShowsDialogFirst from trying single sign-on
    // again.
    if (!*canUseSso && g_prefsStore.GetUseVALTSSO()) g_prefsStore.SetUseVALTSSO(0);
    // Only a password that came from single sign-on is rejected; one obtained otherwise stays
    // signed in.
    if (*canUseSso || m_passwordSource != kPasswordSingleSignOn) return kGoOn;
    m_connecting.Close();
    WaitCursor wait;
    m_password = L"";
    m_login.savePassword = 0;
    g_providerHolder->ReleaseUser();
    SignOut(user);
    return kSignInAgain;
}

void CLoginDlg::OfferPasswordChange(ITQUser *user)
{
    // A sign-in that succeeded can still leave this code as the last error, so it is read although
    // there is a user.
    if (g_providerHolder->GetLastError() != TQInfoPasswordExpired) return;
    if (!ProvUserCanModifyPassword(user)) {
        ShowResMessageBox(IDS_PASSWORD_EXPIRED_NOCHANGE, MB_ICONINFORMATION);
        return;
    }
    m_connecting.Close();
    if (AskYesNoRes(IDS_PASSWORD_EXPIRED_ASK) == IDYES) ChangePassword(user);
}

void CLoginDlg::ChangePassword(ITQUser *user)
{
    _bstr_t newPassword;
    if (!g_loginLinks.changePasswordDialog || g_loginLinks.changePasswordDialog(user, &newPassword) != IDOK) return;
    LoginInfo cached = g_providerHolder->GetCachedLogin();
    // Only a remembered password has to be replaced in the cache, or the next unattended sign-in
    // would use the old one.
    if (cached.savePassword) g_providerHolder->UpdateCachedLogin(cached, newPassword);
}

bool CLoginDlg::UsesWebLogin()
{
    // Fills the three members that RunWebLogin reads, so this must be called first; one empty
    // value rules the web sign-in out.
    g_providerHolder->GetAdvancedAuthenticationData(m_endpoint, m_clientId, m_signedUserId);
    return m_endpoint.length() && m_clientId.length() && m_signedUserId.length();
}

bool CLoginDlg::RunWebLogin()
{
    _bstr_t token;
    // A call that succeeds but brings an empty token counts as a failure.
    if (FAILED(GetWebLoginToken(m_signedUserId, m_endpoint, m_clientId, token)) || !token.length()) return false;
    return g_providerHolder->SetAccessToken(token);
}
