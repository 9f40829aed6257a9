// Small modal questions, each with a do-not-ask-again box (1428) whose
// answer the opener stores as a setting:
//   CConnectToInternet  a web link in a message is about to open the
//                       browser; Yes or No only (Escape does nothing)
//   COfflineEmailDlg    the contact to talk to is not online: write an
//                       e-mail or start the conversation anyway
//   CSaveLogQuery       a conversation with text in it closes: save it?
// The close notice of the main window is mainwnd/closewnd.h, the sort
// notice dialogs/contactdlgs.h; all stand on CAskAgainDialog (askagaindlg.h).
#ifndef NOTICEDLGS_H
#define NOTICEDLGS_H

#include <windows.h>
#include <comdef.h>

#include "dialogs/askagaindlg.h"
#include "tqcontract.h"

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

class COfflineEmailDlg : public CAskAgainDialog<COfflineEmailDlg> {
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

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);

    _bstr_t m_name;
    TQPresenceState m_availability;
    Choice m_choice = kNone;
};

#endif
