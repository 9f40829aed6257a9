// The change-password dialog (see changepassword.h).
#include "changepassword.h"

#include "core/clientseams.h"
#include "dialogs/dialogtools.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/waitcursor.h"

CChangePasswordDlg::CChangePasswordDlg() : m_chatRoomMode(false), m_oldPasswordEnabled(true), m_target(nullptr) {}

// Wipes the members before their buffers are freed. The target is normally gone already, released
// by OnDestroy; this covers a dialog whose window was never created.
CChangePasswordDlg::~CChangePasswordDlg()
{
    WipeText(m_newPassword);
    WipeText(m_oldPassword);
    if (m_target)
        m_target->Release();
}

// The new target is referenced before the old one is released, so passing the current target again
// cannot destroy it in between. Null just lets go.
void CChangePasswordDlg::SetTarget(ITQUser *target)
{
    if (target)
        target->AddRef();
    if (m_target)
        m_target->Release();
    m_target = target;
}

LRESULT CChangePasswordDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    SetAppBigIcon(m_hWnd);
    ShowWindow(SW_SHOWNORMAL);
    ::SetForegroundWindow(m_hWnd);
    ::SetActiveWindow(m_hWnd);
    if (!m_oldPasswordEnabled)
        ::EnableWindow(GetDlgItem(IDC_OLD_PASSWORD), FALSE);

    // The banner spans the dialog with the margin of its left edge on both
    // sides and shows bitmap 3002 as the sign-in dialog does.
    HWND banner = GetDlgItem(IDC_BANNER);
    if (banner) {
        // The mapped left edge serves as the margin on both sides: with a client width of 400 and
        // a left edge of 10 the banner becomes 380 wide.
        RECT client, r;
        GetClientRect(&client);
        ::GetWindowRect(banner, &r);
        ::MapWindowPoints(nullptr, m_hWnd, (POINT *)&r, 2);
        ::SetWindowPos(banner, nullptr, r.left, r.top, client.right - 2 * r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        m_banner.Image().LoadFromResources(IDB_LOGIN_BANNER, false);
        m_banner.Image().SetMirrored();
        m_banner.SubclassWindow(banner);
    }
    return TRUE;
}

LRESULT CChangePasswordDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    // WM_DESTROY reaches the dialog while its children still exist, so the banner can still be
    // given back its own window procedure.
    if (m_banner.m_hWnd)
        m_banner.UnsubclassWindow();
    // A dialog shown a second time needs SetTarget again, or OnOK finds no target and changes
    // nothing.
    SetTarget(nullptr);
    return 0;
}

void CChangePasswordDlg::Refuse(int id)
{
    g_clientSeams.messageBeep(MB_ICONEXCLAMATION);
    ::SetFocus(GetDlgItem(id));
}

// Checks the fields in order, then either hands the passwords to the opener or changes them at the
// provider. Each path wipes the local copies that hold text before it returns.
LRESULT CChangePasswordDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    _bstr_t oldPassword = ReadSecretField(m_hWnd, IDC_OLD_PASSWORD, kFieldLimit), newPassword, again;
    if (!m_chatRoomMode && !oldPassword.length()) {
        Refuse(IDC_OLD_PASSWORD);
        return 0;
    }
    newPassword = ReadSecretField(m_hWnd, IDC_PASSWORD, kFieldLimit);
    again = ReadSecretField(m_hWnd, IDC_NEW_PASSWORD_AGAIN, kFieldLimit);
    // Picks the first empty field, the new password before its repetition; 0 means both are
    // filled.
    int refused = !newPassword.length() ? IDC_PASSWORD : !again.length() ? IDC_NEW_PASSWORD_AGAIN : 0;
    // Compared before the repetition is wiped, and case-sensitively.
    const bool differ = !refused && wcscmp(newPassword, again) != 0;
    WipeText(again);
    if (refused) {
        WipeText(oldPassword);
        WipeText(newPassword);
        Refuse(refused);
        return 0;
    }
    if (differ) {
        WipeText(oldPassword);
        WipeText(newPassword);
        ShowResMessageBox(IDS_PASSWORDS_DIFFER, MB_ICONEXCLAMATION);
        ::SetFocus(GetDlgItem(IDC_PASSWORD));
        SendDlgItemMessage(IDC_PASSWORD, EM_SETSEL, 0, -1);
        return 0;
    }
    if (m_chatRoomMode) {
        // Plain _bstr_t assignment would share one counted buffer with the local that is wiped
        // next, hence OwnCopy.
        m_oldPassword = OwnCopy(oldPassword);
        m_newPassword = OwnCopy(newPassword);
        WipeText(oldPassword);
        WipeText(newPassword);
        EndDialog(IDOK);
        return 0;
    }
    bool changed = false;
    {
        WaitCursor wait;
        // Without a target this counts as a failed change, and the dialog stays open.
        changed = m_target && SUCCEEDED(ProvUserChangePassword(m_target, oldPassword, newPassword));
        if (changed) {
            m_newPassword = OwnCopy(newPassword);
            // The cached password follows only after the provider accepted the change; the single
            // sign-on one also needs the preference and the user's ability to use it.
            if (g_providerHolder) {
                g_providerHolder->SetCachedPassword(newPassword);
                if (g_prefsStore.GetUseVALTSSO() && ProvUserCanUseSSO(m_target))
                    g_providerHolder->SetSSOPassword(newPassword);
            }
        }
    }
    WipeText(oldPassword);
    WipeText(newPassword);
    if (changed)
        EndDialog(IDOK);
    return 0;
}

LRESULT CChangePasswordDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}

// Returns DoModal's result, and writes newPassword only on IDOK; it may be null. The text is
// copied because the dialog's destructor wipes its own.
int RunChangePasswordDialog(ITQUser *user, _bstr_t *newPassword)
{
    CChangePasswordDlg dialog;
    dialog.SetTarget(user);
    int result = (int)dialog.DoModal(GetActiveWindow());
    if (result == IDOK && newPassword)
        *newPassword = OwnCopy(dialog.GetNewPassword());
    return result;
}
