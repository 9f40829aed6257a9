// The close notice: closing the main window only hid it in the notification
// area. Its check box asks not to show the notice again; the opener stores
// the answer (ShowAgain) in "ShowCloseMessage".
#ifndef CLOSEWND_H
#define CLOSEWND_H

#include <windows.h>

#include "controls/dialogfont.h"
#include "tqatlwin.h"
#include "core/tqclres.h"

class CCloseWindow : public CDialogImpl<CCloseWindow> {
public:
    enum { IDD = IDD_CLOSE_NOTICE };

    CCloseWindow() : m_showAgain(1) {}

    BEGIN_MSG_MAP(CCloseWindow)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // 0 once the user ticked the box and answered OK; Cancel keeps 1.
    int ShowAgain() const { return m_showAgain; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    int m_showAgain;
    DialogFont m_font;
};

#endif
