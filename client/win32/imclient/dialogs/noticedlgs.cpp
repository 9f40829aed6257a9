// The small questions (see noticedlgs.h).
#include "noticedlgs.h"

#include "core/tqrestext.h"
#include "dialogs/dialogtools.h"
#include "settings/prefsstore.h"
#include "util/clutilwindows.h"

LRESULT COfflineEmailDlg::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL &handled)
{
    CAskAgainDialog::OnInitDialog(message, wParam, lParam, handled);
    SetAppBigIcon(m_hWnd);
    // The question names the contact.
    wchar_t format[519] = L"", text[519] = L"";
    GetDlgItemText(IDC_OFFLINE_QUESTION, format, 519);
    FormatResText(text, 519, format, "s", m_name.length() ? (const wchar_t *)m_name : L"");
    SetDlgItemText(IDC_OFFLINE_QUESTION, text);
    // A contact the server does not know, or whose presence is not known
    // yet, can only be written to: the e-mail is chosen then, whatever the
    // setting says.
    const bool canTalk = m_availability == TQPrsOffline;
    const bool email = !canTalk || g_prefsStore.GetEmailWhenOffline() != 0;
    CheckDlgButton(IDC_OFFLINE_EMAIL, email ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_OFFLINE_CONVERSATION, email ? BST_UNCHECKED : BST_CHECKED);
    if (!canTalk)
        ::EnableWindow(GetDlgItem(IDC_OFFLINE_CONVERSATION), FALSE);
    CenterWindow(GetParent());
    _bstr_t title = LoadAppTitle();
    SetWindowText(title.length() ? (const wchar_t *)title : L"");
    ::SetFocus(GetDlgItem(IDC_OFFLINE_EMAIL));
    return FALSE;
}

LRESULT COfflineEmailDlg::OnOK(WORD code, WORD id, HWND control, BOOL &handled)
{
    m_choice = IsDlgButtonChecked(IDC_OFFLINE_EMAIL) == BST_CHECKED ? kEmail : kConversation;
    return OnAnswer(code, id, control, handled);
}
