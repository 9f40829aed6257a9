// The close notice: closing the main window only hid it in the notification
// area. Its check box asks not to show the notice again; the opener stores
// the answer (ShowAgain) in "ShowCloseMessage".
#ifndef CLOSEWND_H
#define CLOSEWND_H

#include <windows.h>

#include "dialogs/askagaindlg.h"

class CCloseWindow : public CAskAgainDialog<CCloseWindow> {
public:
    enum { IDD = IDD_CLOSE_NOTICE };
    // Cancel ends with 0.
    enum { kCancelResult = 0 };

    BEGIN_MSG_MAP(CCloseWindow)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnAnswer)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // 0 once the user ticked the box and answered OK; Cancel keeps 1.
    int ShowAgain() const { return AskAgain(); }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
};

#endif
