// The move contacts dialog (template 2042): the contacts selected in a
// contact list control go into another folder of the signed-in user's
// list, chosen from a drop-down list in which the root folder is named by
// string 485.
#ifndef MOVECONTACTS_H
#define MOVECONTACTS_H

#include <vector>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "tqcontract.h"

class CContactsCtrl;

class CMoveContactDlg : public CDialogImpl<CMoveContactDlg> {
public:
    enum { IDD = IDD_MOVE_CONTACTS };

    ~CMoveContactDlg();

    BEGIN_MSG_MAP(CMoveContactDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // Runs over the active window; after OK every contact tree is brought
    // up to date and the answer is true.
    bool DoModal(CContactsCtrl *control);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);
    void FillFolders();

    DialogFont m_font;
    CContactsCtrl *m_control = nullptr;
    // The selected contacts, one reference each.
    std::vector<ITQContact *> m_contacts;
};

#endif
