/*
 * Shows the conversation's list as rows of three columns and, on OK, removes the selected entries
 * from that same list. The rows are filled once and stay in place while the dialog is open, and
 * OnOK finds an entry by its row number, so the list must not change in the meantime. The OK
 * button follows the selection, and a double click is turned into an ordinary OK command so that
 * both ways run the same code.
 */
#include "availfilesdlg.h"

#include "core/tqrestext.h"
#include "util/clutilhelp.h"

namespace {

void AddColumn(HWND list, int index, UINT textId, int width)
{
    _bstr_t text = LoadResString(textId);
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<wchar_t *>(text.length() ? (const wchar_t *)text : L"");
    column.iSubItem = index;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, (WPARAM)index, (LPARAM)&column);
}

// LVM_SETITEMTEXTW takes the row from its first parameter, so the item needs only the sub-item and
// the text. A null text gives an empty cell.
void SetCell(HWND list, int row, int column, const wchar_t *text)
{
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t *>(text ? text : L"");
    ::SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
}

} // namespace

LRESULT CAvailFilesDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    HWND list = GetDlgItem(IDC_FILE_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    RECT client = {};
    ::GetClientRect(list, &client);
    AddColumn(list, 0, IDS_FILES_NAME_COLUMN, 100);
    AddColumn(list, 1, IDS_FILES_NUMBER_COLUMN, 70);
    // The last column takes the width the first two leave, 100 + 70 = 170: a client width of 400
    // gives it 230.
    AddColumn(list, 2, IDS_START_FIELD, client.right - 170);
    int count = m_list ? m_list->GetCount() : 0;
    for (int i = 0; i < count; i++) {
        CAvailFile *file = m_list->GetAt(i);
        if (!file)
            continue;
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<wchar_t *>(file->m_fileName.length() ? (const wchar_t *)file->m_fileName : L"");
        int row = (int)::SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
        wchar_t number[16];
        // A 32-bit number needs at most 11 characters and the terminator, as in -2147483648, so 16
        // are enough.
        wsprintfW(number, L"%d", file->m_number);
        SetCell(list, row, 1, number);
        SetCell(list, row, 2, file->m_thirdText.length() ? (const wchar_t *)file->m_thirdText : L"");
    }
    ::EnableWindow(GetDlgItem(IDOK), FALSE);
    return TRUE;
}

LRESULT CAvailFilesDlg::OnItemChanged(int, NMHDR *, BOOL &)
{
    ::EnableWindow(GetDlgItem(IDOK), ListView_GetSelectedCount(GetDlgItem(IDC_FILE_LIST)) > 0);
    return 0;
}

LRESULT CAvailFilesDlg::OnDoubleClick(int, NMHDR *, BOOL &)
{
    // A double click on empty space also arrives here, possibly with nothing selected. The command
    // is posted so that the list finishes its notification before the dialog ends.
    if (ListView_GetSelectedCount(GetDlgItem(IDC_FILE_LIST)) > 0)
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(IDOK));
    return 0;
}

LRESULT CAvailFilesDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    HWND list = GetDlgItem(IDC_FILE_LIST);
    int removed = 0;
    // Rows keep their places while entries leave the list: each row's
    // entry has moved up by the number removed before it.
    for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0 && m_list;
         row = ListView_GetNextItem(list, row, LVNI_SELECTED)) {
        // With rows 1 and 3 selected, the first pass removes entry 1 and the second removes entry
        // 3 - 1 = 2, which was entry 3 before.
        delete m_list->RemoveAt(row - removed);
        removed++;
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CAvailFilesDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CAvailFilesDlg::OnHelp(WORD, WORD, HWND, BOOL &)
{
    OpenHelpPage();
    return 0;
}
