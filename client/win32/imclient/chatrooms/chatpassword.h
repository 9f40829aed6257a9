// The two small modal dialogs of the chat rooms.
//
// CChatRoomPassword (template 2030) asks for a room's password and has a
// target window try it (message 1092); a refused password keeps the
// dialog open. The typed password is wiped from the field and from every
// buffer it went through once it was tried; it is never shown back.
//
// CChatTopic (template 2032) edits a conversation's topic.
#ifndef CHATPASSWORD_H
#define CHATPASSWORD_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

class CChatRoomPassword : public CDialogImpl<CChatRoomPassword> {
public:
    enum { IDD = IDD_CHAT_PASSWORD, kPasswordLimit = 128 };

    CChatRoomPassword() = default;
    ~CChatRoomPassword() override;
    CChatRoomPassword(const CChatRoomPassword &) = delete;
    CChatRoomPassword &operator=(const CChatRoomPassword &) = delete;

    BEGIN_MSG_MAP(CChatRoomPassword)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    void SetRoomName(const _bstr_t &name) { m_roomName = name; }
    // The window that tries the password; none: the dialog only collects it.
    void SetTarget(HWND target) { m_target = target; }
    // The target's answer to the accepted password (for a join, the
    // conference joined, whose reference passes to the caller with
    // TakeResult); 0 before.
    LRESULT Result() const { return m_result; }
    LRESULT TakeResult()
    {
        LRESULT result = m_result;
        m_result = 0;
        return result;
    }
    // Without a target, the password typed; the caller wipes it (WipeText).
    _bstr_t TakePassword();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    DialogFont m_font;
    _bstr_t m_roomName;
    _bstr_t m_password;
    HWND m_target = nullptr;
    LRESULT m_result = 0;
};

class CChatTopic : public CDialogImpl<CChatTopic> {
public:
    enum { IDD = IDD_CHAT_TOPIC };

    BEGIN_MSG_MAP(CChatTopic)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // Set before the run; after IDOK the text as typed.
    _bstr_t m_topic;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    DialogFont m_font;
};

#endif
