// The base of the small notices and questions whose check box 1428 says
// "do not show (ask) again"; their openers turn the answer into a setting.
#ifndef ASKAGAINDLG_H
#define ASKAGAINDLG_H

#include <windows.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

// WM_INITDIALOG applies the dialog font, sets the ask-again flag to 1 and
// clears the box. An answer (OnAnswer, bound by the dialog to its buttons)
// sets the flag to 0 when the box is ticked and ends the dialog with the
// button's id. Cancel, where the dialog binds it, ends with T::kCancelResult
// (IDCANCEL unless T says otherwise) and leaves the flag at 1.
template <class T> class CAskAgainDialog : public CDialogImpl<T> {
public:
    int AskAgain() const { return m_askAgain; }

protected:
    enum { kCancelResult = IDCANCEL };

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
        this->EndDialog(T::kCancelResult);
        return 0;
    }

    int m_askAgain = 1;
    DialogFont m_font;
};

#endif
