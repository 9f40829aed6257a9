// CConvAddName: the modal dialog in which the user picks the contact-list
// folder that receives a name: the root folder first, then the root's
// direct sub-folders in the provider's order. The folder name is the one
// to preselect on entry and the chosen one on exit, empty for the root.
#ifndef ADDNAME_H
#define ADDNAME_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "tqcontract.h"

class CConvAddName : public CDialogImpl<CConvAddName> {
public:
    enum { IDD = IDD_ADD_NAME };

    BEGIN_MSG_MAP(CConvAddName)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDC_FOLDER_LIST, LBN_SELCHANGE, OnFolderSelChange)
    COMMAND_HANDLER(IDC_FOLDER_LIST, LBN_DBLCLK, OnFolderDblClk)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    _bstr_t m_folderName;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFolderSelChange(WORD, WORD, HWND, BOOL &);
    LRESULT OnFolderDblClk(WORD, WORD, HWND, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);
    void FillFolders();
    int AddFolderName(ITQFolder *folder);

    DialogFont m_font;
};

#endif
