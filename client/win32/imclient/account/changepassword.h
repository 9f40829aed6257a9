// CChangePasswordDlg: changes the signed-in user's password through the
// provider, or, in its chat-room mode, only collects a room's old and new
// password for its opener. The new password is typed twice; a failed change
// keeps the dialog open with the provider's message.
#ifndef CHANGEPASSWORD_H
#define CHANGEPASSWORD_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "signin/logindlg.h"
#include "tqatlwin.h"
#include "tqcontract.h"

class CChangePasswordDlg : public CDialogImpl<CChangePasswordDlg> {
public:
    enum { IDD = IDD_CHANGE_PASSWORD, kFieldLimit = 128 };

    CChangePasswordDlg();
    ~CChangePasswordDlg();

    BEGIN_MSG_MAP(CChangePasswordDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // The user whose password changes (one reference kept until the window
    // goes); in chat-room mode the signed-in user too.
    void SetTarget(ITQUser *target);
    void SetChatRoomMode(bool on) { m_chatRoomMode = on; }
    // Chat-room mode for a room without a password yet: no old password.
    void EnableOldPassword(bool on) { m_oldPasswordEnabled = on; }

    // After IDOK: the new password, and in chat-room mode the old one.
    const _bstr_t &GetNewPassword() const { return m_newPassword; }
    const _bstr_t &GetOldPassword() const { return m_oldPassword; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);
    // Beeps and puts the focus on the field.
    void Refuse(int id);

    _bstr_t m_newPassword;
    _bstr_t m_oldPassword;
    bool m_chatRoomMode;
    bool m_oldPasswordEnabled;
    CLoginBanner m_banner;
    DialogFont m_font;
    ITQUser *m_target;
};

// The dialog for the signed-in user over the active window, as the sign-in
// (for an expired password) and the main window's command open it: IDOK
// with the new password when it was changed.
int RunChangePasswordDialog(ITQUser *user, _bstr_t *newPassword);

#endif
