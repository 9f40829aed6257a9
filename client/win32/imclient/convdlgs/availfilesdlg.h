// CAvailFilesDlg: the modal list of a conversation's available files. The
// rows the user picks and confirms leave the conversation's list and are
// deleted; Cancel leaves the list as it was.
#ifndef AVAILFILESDLG_H
#define AVAILFILESDLG_H

#include <windows.h>
#include <commctrl.h>

#include "controls/dialogfont.h"
#include "conversation/availfiles.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

class CAvailFilesDlg : public CDialogImpl<CAvailFilesDlg> {
public:
    enum { IDD = IDD_AVAILABLE_FILES };

    explicit CAvailFilesDlg(CAvailFiles *list = nullptr) : m_list(list) {}

    BEGIN_MSG_MAP(CAvailFilesDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    NOTIFY_HANDLER(IDC_FILE_LIST, LVN_ITEMCHANGED, OnItemChanged)
    NOTIFY_HANDLER(IDC_FILE_LIST, NM_DBLCLK, OnDoubleClick)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_HELP_BUTTON, OnHelp)
    END_MSG_MAP()

    // The conversation window's list (not owned).
    CAvailFiles *m_list;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnItemChanged(int, NMHDR *, BOOL &);
    LRESULT OnDoubleClick(int, NMHDR *, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);
    LRESULT OnHelp(WORD, WORD, HWND, BOOL &);

    DialogFont m_font;
};

#endif
