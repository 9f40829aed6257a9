// CLoginDlg: signing the user in. Run gathers the sign-in values (the
// remembered login, the command line, the credential store or the dialog),
// runs the provider's sign-in on a worker while the GUI thread keeps
// serving its windows (signinworker.h), and repeats until a user comes back
// or the user gives up; after a sign-in it applies the server's policies on
// remembered passwords and single sign-on, offers a password change when
// the password has expired, and runs the client-update check.
//
// The main window's sign-in command makes one CLoginDlg per sign-in, calls
// Run with itself as the parent and deletes it afterwards; a null user
// means the user gave up, and the client closes.
#ifndef LOGINDLG_H
#define LOGINDLG_H

#include <windows.h>
#include <comdef.h>

#include "controls/bitmapimage.h"
#include "connecting.h"
#include "controls/dialogfont.h"
#include "core/provholder.h"
#include "tqatlwin.h"
#include "core/tqclres.h"

// Where the password of a sign-in comes from.
enum LoginPasswordSource {
    kPasswordTyped = 0,
    kPasswordCommandLine = 1,
    kPasswordRemembered = 2, // the provider uses the one it remembers
    kPasswordSingleSignOn = 3,
};

// What the sign-in asks of parts of the client built elsewhere; an empty
// entry means: no update to make, no change-password dialog, no updater.
struct LoginLinks {
    // The client-update check with its two owners; sets the three answers.
    void (*checkClientUpdate)(HWND parent, HWND connecting, bool *updateNow, bool *mustExit, bool *updateRequired);
    // The change-password dialog for the user (owner: the active window);
    // IDOK with the new password when it was changed.
    int (*changePasswordDialog)(ITQUser *user, _bstr_t *newPassword);
    // Starts the updater, or warns that it could not; whether it started.
    bool (*runUpdaterOrWarn)(void);
    // Asks the client to exit.
    void (*exitClient)(void);
};
extern LoginLinks g_loginLinks;

// The default port when the dialog's port field is empty or 0.
const long kDefaultServerPort = 8300;

// The banner at the top of the dialog: bitmap 3002 of the language library
// centred over the dialog's width, never mirrored.
class CLoginBanner : public CWindowImpl<CLoginBanner> {
public:
    BEGIN_MSG_MAP(CLoginBanner)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    END_MSG_MAP()

    BitmapImage &Image() { return m_image; }

private:
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &);
    void Paint(HDC dc);

    BitmapImage m_image;
};

class CLoginDlg : public CDialogImpl<CLoginDlg> {
public:
    enum { IDD = IDD_LOGIN };

    CLoginDlg();

    BEGIN_MSG_MAP(CLoginDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_CTLCOLORDLG, OnCtlColorDlg)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_ADVANCED, OnAdvanced)
    END_MSG_MAP()

    // The sign-in loop. `parent` owns the dialog and the connecting window
    // while it is visible; `showProgress` shows the connecting window
    // (always once the dialog has been shown); `forceDialog` shows the
    // dialog even when the remembered login could sign in by itself;
    // `quiet` keeps the first network failure of a sign-in without the
    // dialog from showing its message. The user with a reference for the
    // caller, or null when the user gave up or the client is quitting.
    ITQUser *Run(HWND parent, bool showProgress, bool forceDialog, bool quiet);
    // The connecting window when it is visible, else the dialog when it is
    // visible, else null: what the main window brings to the front.
    HWND GetVisibleWindow();
    // The change-password dialog for the user; with the password
    // remembered, the new one is stored with the remembered login.
    void ChangePassword(ITQUser *user);

    // The values the dialog and the loop work on (for the main window's
    // tests and the connect step).
    const LoginInfo &GetLogin() const { return m_login; }
    LoginPasswordSource GetPasswordSource() const { return m_passwordSource; }

private:
    // The dialog.
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCtlColorDlg(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);
    LRESULT OnAdvanced(WORD, WORD, HWND, BOOL &);
    // Shows or hides the server and port rows; `first` when laid out at
    // WM_INITDIALOG, where the template shows them.
    void UpdateControls(bool first);
    void StretchBanner();
    _bstr_t ReadField(int id);
    // What OK refuses: a field longer than it takes, a port past 65535.
    // Refuse tells why and puts the focus on the field; both answer false.
    bool CheckFields();
    bool Refuse(int id, const wchar_t *text);

    // The loop's steps (loginrun.cpp).
    void LoadCachedLogin();
    void ApplyCommandLine();
    bool ShowsDialogFirst(bool forceDialog);
    bool ShowDialog(HWND parent);
    void OpenConnecting(HWND parent);
    // What a policy step leaves to the loop.
    enum PolicyResult { kGoOn, kSignInAgain };
    PolicyResult ApplyRememberPassword(CComPtr<ITQUser> &user);
    PolicyResult ApplySsoChoice(CComPtr<ITQUser> &user, long *canUseSso);
    void OfferPasswordChange(ITQUser *user);
    void SignOut(CComPtr<ITQUser> &user);
    // Signs a user of this pass out, drops it from the holder and closes the
    // connecting window; null, for the loop to return.
    ITQUser *GiveUp(CComPtr<ITQUser> &user);
    bool UsesWebLogin();
    bool RunWebLogin();

    bool m_advancedShown;
    bool m_connectDone;
    bool m_accepted;
    bool m_showRemember;
    LoginPasswordSource m_passwordSource;
    _bstr_t m_password;
    LoginInfo m_login;
    _bstr_t m_cachedUserId; // the remembered login's user id, as loaded
    CLoginBanner m_banner;
    CConnecting m_connecting;
    _bstr_t m_signedUserId, m_endpoint, m_clientId;
    HWND m_parent;
    DialogFont m_font;
};

// The provider's message for a failed sign-in (its last error when `code`
// is 0); nothing for no error and for a refused server certificate, which
// the user has just been asked about.
void ShowLoginError(int code);
// The failures of reaching the server at all (no error, no server response,
// server busy, TCP/IP error, connection refused, unknown host, host not
// reachable): a remembered sign-in without the dialog stops on them.
bool IsNetworkFailure(int code);

#endif
