// CFindText: the modeless dialog that searches a transcript. The search and
// its stored start position belong to the rich-edit wrapper; the dialog
// reads the text, the case and the direction and asks for the next hit.
// When its window goes it posts WM_USER+19 to its parent, which forgets it.
#ifndef FINDTEXT_H
#define FINDTEXT_H

#include <windows.h>

#include "controls/dialogfont.h"
#include "controls/myrichedit.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

#define WM_FIND_DIALOG_CLOSED (WM_USER + 19)

class CFindText : public CDialogImpl<CFindText> {
public:
    enum { IDD = IDD_FIND };

    explicit CFindText(CMyRichEdit *target) : m_target(target) {}

    BEGIN_MSG_MAP(CFindText)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDC_FIND_TEXT, EN_CHANGE, OnTextChange)
    COMMAND_HANDLER(IDC_FIND_UP, BN_CLICKED, OnUp)
    COMMAND_HANDLER(IDC_FIND_DOWN, BN_CLICKED, OnDown)
    COMMAND_ID_HANDLER(IDOK, OnFindNext)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTextChange(WORD, WORD, HWND, BOOL &);
    LRESULT OnUp(WORD, WORD, HWND, BOOL &);
    LRESULT OnDown(WORD, WORD, HWND, BOOL &);
    LRESULT OnFindNext(WORD, WORD, HWND, BOOL &);
    LRESULT OnClose(WORD, WORD, HWND, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);

    DialogFont m_font;
    CMyRichEdit *m_target; // not owned
};

#endif
