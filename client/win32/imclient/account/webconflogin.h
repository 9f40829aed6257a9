// CWebConferencingLogin: the user name and password of the web-meeting
// service, asked for while the service refuses the ones it was given.
#ifndef WEBCONFLOGIN_H
#define WEBCONFLOGIN_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

class CWebConferencingLogin : public CDialogImpl<CWebConferencingLogin> {
public:
    enum { IDD = IDD_WEB_MEETING_LOGIN };

    ~CWebConferencingLogin();

    BEGIN_MSG_MAP(CWebConferencingLogin)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // After IDOK: what was typed.
    const _bstr_t &GetTypedUser() const { return m_user; }
    const _bstr_t &GetTypedPassword() const { return m_password; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    _bstr_t m_user;
    _bstr_t m_password;
    DialogFont m_font;
};

// The prompt of the provider holder's web-meeting sign-in: the dialog over
// `owner`; true with the typed name and password after OK.
bool AskWebMeetingCredentials(HWND owner, _bstr_t &user, _bstr_t &password);

#endif
