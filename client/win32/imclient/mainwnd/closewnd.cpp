// The close notice (see closewnd.h).
#include "closewnd.h"

#include "core/tqrestext.h"

LRESULT CCloseWindow::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL &handled)
{
    CAskAgainDialog::OnInitDialog(message, wParam, lParam, handled);
    // Caption and notice name the application.
    ApplyAppTitleToWindowText(m_hWnd);
    ApplyAppTitleToWindowText(GetDlgItem(IDC_PROMPT));
    return TRUE;
}
