// Small modal questions, each with a do-not-ask-again box (1428) whose
// answer the opener stores as a setting:
//   CConnectToInternet  a web link in a message is about to open the
//                       browser; Yes or No only (Escape does nothing)
//   COfflineEmailDlg    the contact to talk to is not online: write an
//                       e-mail or start the conversation anyway
//   CSaveLogQuery       a conversation with text in it closes: save it?
// The close notice of the main window is mainwnd/closewnd.h.
#ifndef NOTICEDLGS_H
#define NOTICEDLGS_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "tqcontract.h"

// A question whose answer buttons end it with their id. The ask-again
// flag is 1 from WM_INITDIALOG on and 0 once the box is ticked when an
// answer ends the dialog.
template <class T> class CAskAgainDialog : public CDialogImpl<T> {
public:
    int AskAgain() const { return m_askAgain; }

protected:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
    {
        m_font.Apply(this->m_hWnd);
        m_askAgain = 1;
        this->CheckDlgButton(IDC_DONT_ASK_AGAIN, BST_UNCHECKED);
        return TRUE;
    }
    LRESULT OnAnswer(WORD, WORD id, HWND, BOOL &)
    {
        m_askAgain = this->IsDlgButtonChecked(IDC_DONT_ASK_AGAIN) == BST_CHECKED ? 0 : 1;
        this->EndDialog(id);
        return 0;
    }
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &)
    {
        this->EndDialog(IDCANCEL);
        return 0;
    }

    int m_askAgain = 1;
    DialogFont m_font;
};

// Yes or No only: Escape and the close box leave it open.
class CConnectToInternet : public CAskAgainDialog<CConnectToInternet> {
public:
    enum { IDD = IDD_CONNECT_INTERNET };

    BEGIN_MSG_MAP(CConnectToInternet)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDYES, OnAnswer)
    COMMAND_ID_HANDLER(IDNO, OnAnswer)
    END_MSG_MAP()
};

// Yes, No or Cancel; after Cancel the flag stays 1 (and is not stored).
class CSaveLogQuery : public CAskAgainDialog<CSaveLogQuery> {
public:
    enum { IDD = IDD_SAVE_QUESTION };

    BEGIN_MSG_MAP(CSaveLogQuery)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDYES, OnAnswer)
    COMMAND_ID_HANDLER(IDNO, OnAnswer)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()
};

class COfflineEmailDlg : public CDialogImpl<COfflineEmailDlg> {
public:
    enum { IDD = IDD_OFFLINE_EMAIL };
    enum Choice { kNone = 0, kEmail = 1, kConversation = 2 };

    // The contact's display name and availability: only an offline (1)
    // contact may be talked to anyway.
    COfflineEmailDlg(const wchar_t *name, TQPresenceState availability)
        : m_name(name ? name : L""), m_availability(availability)
    {
    }

    BEGIN_MSG_MAP(COfflineEmailDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    Choice GetChoice() const { return m_choice; }
    int AskAgain() const { return m_askAgain; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    _bstr_t m_name;
    TQPresenceState m_availability;
    int m_askAgain = 1;
    Choice m_choice = kNone;
    DialogFont m_font;
};

#endif
