// The web-meeting sign-in dialog (see webconflogin.h).
#include "webconflogin.h"

#include "dialogs/dialogtools.h"

namespace {

// The whole text of a field.
_bstr_t ItemText(HWND dialog, int id)
{
    // The field's current length is the limit, so nothing typed is cut off; a missing control
    // gives a limit of 0.
    HWND item = GetDlgItem(dialog, id);
    return ReadSecretField(dialog, id, item ? GetWindowTextLengthW(item) : 0);
}

} // namespace

CWebConferencingLogin::~CWebConferencingLogin() { WipeText(m_password); }

LRESULT CWebConferencingLogin::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    CenterWindow(GetParent());
    return TRUE;
}

// Empty fields are accepted as they are; no check is made here.
LRESULT CWebConferencingLogin::OnOK(WORD, WORD, HWND, BOOL &)
{
    m_user = ItemText(m_hWnd, IDC_USERID);
    m_password = ItemText(m_hWnd, IDC_PASSWORD);
    EndDialog(IDOK);
    return 0;
}

LRESULT CWebConferencingLogin::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}

// On cancel, or when the dialog cannot be created, both outputs keep their former values. The
// password is copied because the dialog wipes its own on destruction.
bool AskWebMeetingCredentials(HWND owner, _bstr_t &user, _bstr_t &password)
{
    CWebConferencingLogin dialog;
    if (dialog.DoModal(owner) != IDOK)
        return false;
    user = OwnCopy(dialog.GetTypedUser());
    password = OwnCopy(dialog.GetTypedPassword());
    return true;
}
