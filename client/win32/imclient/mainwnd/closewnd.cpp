// The close notice (see closewnd.h).
#include "closewnd.h"

#include "core/tqrestext.h"

LRESULT CCloseWindow::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    m_showAgain = 1;
    // Caption and notice name the application.
    ApplyAppTitleToWindowText(m_hWnd);
    ApplyAppTitleToWindowText(GetDlgItem(IDC_PROMPT));
    CheckDlgButton(IDC_DONT_ASK_AGAIN, BST_UNCHECKED);
    return TRUE;
}

LRESULT CCloseWindow::OnOK(WORD, WORD, HWND, BOOL &)
{
    if (IsDlgButtonChecked(IDC_DONT_ASK_AGAIN) == BST_CHECKED)
        m_showAgain = 0;
    EndDialog(IDOK);
    return 0;
}

LRESULT CCloseWindow::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(0);
    return 0;
}
