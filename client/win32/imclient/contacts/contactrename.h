// The in-place rename of a contact tree row: a single-line edit (control id
// 1225) over the row's text that applies on Enter, on losing the focus and
// on TVM_ENDEDITLABELNOW, and is dropped on Escape. Applying sends the tree
// TVN_ENDLABELEDITW with the text. Names never hold ";" (the setting
// "CollapsedFolders" separates folder names with it): the edit swallows it.
#ifndef CONTACTRENAME_H
#define CONTACTRENAME_H

#include <windows.h>
#include <commctrl.h>

#include "tqatlwin.h"

class CContactRename : public CWindowImpl<CContactRename> {
public:
    enum { CONTROL_ID = 1225, MAX_CHARS = 64, MAX_READ = 128 };

    BEGIN_MSG_MAP(CContactRename)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnApply)
    MESSAGE_HANDLER(TVM_ENDEDITLABELNOW, OnApply)
    MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // Creates the edit over `rect` of the tree with the tree's font and the
    // text, all of it selected.
    bool Open(HWND tree, const RECT &rect, HFONT font, const wchar_t *text);
    bool IsDone() const { return m_done; }

private:
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnApply(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL &) { return DLGC_WANTALLKEYS | DLGC_WANTCHARS; }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    void Apply();

    bool m_done = false;
};

#endif
