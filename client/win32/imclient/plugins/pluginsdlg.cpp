// The plug-ins dialog (see pluginsdlg.h).
#include "pluginsdlg.h"

#include "core/tqrestext.h"
#include "plugins/plugin.h"
#include "util/bstrtext.h"

namespace {

// Fills a report list with the plug-in records and sorts it by its visible text. OnInitDialog sets
// up the columns and rows once; after that a heading click goes through SortBy, which records
// column and direction in the dialog before the list view calls CompareRows. The comparison reads
// both cells back through this helper, which cuts text at 511 characters.
std::wstring ItemText(HWND list, int item, int column)
{
    wchar_t text[512] = L"";
    ListView_GetItemText(list, item, column, text, 512);
    return text;
}

} // namespace

LRESULT CPluginsDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    m_list.SubclassWindow(GetDlgItem(IDC_PLUGIN_LIST));
    m_list.SetWindowLongPtr(GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT |
                                           LVS_SHOWSELALWAYS | LVS_NOLABELWRAP);
    m_list.SetWindowLongPtr(GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(m_list.m_hWnd,
                                      LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    RECT client;
    m_list.GetClientRect(&client);
    const UINT headings[] = {IDS_COLUMN_PLUGIN, IDS_COLUMN_CREATOR, IDS_COLUMN_FILE};
    for (int i = 0; i < 3; i++) {
        _bstr_t heading = LoadResString(headings[i]);
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        // The three columns share the width equally, rounded down: 400 pixels give 133 for each.
        column.cx = client.right / 3;
        column.pszText = const_cast<wchar_t *>(Text(heading));
        ListView_InsertColumn(m_list.m_hWnd, i, &column);
    }
    int row = 0;
    for (CPlugin *p = FirstPlugin(); p; p = p->next) {
        // One row per plug-in name (the list's search ignores case).
        LVFINDINFOW find = {};
        find.flags = LVFI_STRING;
        find.psz = Text(p->name);
        // A plug-in with several actions or tabs has several records of one name; the first in
        // list order supplies the creator and file shown.
        if (ListView_FindItem(m_list.m_hWnd, -1, &find) >= 0)
            continue;
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = row;
        item.pszText = const_cast<wchar_t *>(Text(p->name));
        item.lParam = (LPARAM)p;
        // The other columns are set at the index the list answers, which is where the row really
        // went.
        int at = ListView_InsertItem(m_list.m_hWnd, &item);
        ListView_SetItemText(m_list.m_hWnd, at, 1, const_cast<wchar_t *>(Text(p->creator)));
        ListView_SetItemText(m_list.m_hWnd, at, 2, const_cast<wchar_t *>(Text(p->file)));
        row++;
    }
    return TRUE;
}

LRESULT CPluginsDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_list.m_hWnd)
        m_list.UnsubclassWindow();
    return 0;
}

// ListView_SortItemsEx passes the rows' current positions, not their lParam, which is why a and b
// can be used to fetch cell text.
int CALLBACK CPluginsDlg::CompareRows(LPARAM a, LPARAM b, LPARAM dialog)
{
    CPluginsDlg *self = reinterpret_cast<CPluginsDlg *>(dialog);
    HWND list = self->m_list.m_hWnd;
    int order = lstrcmpW(ItemText(list, (int)a, self->m_sortColumn).c_str(),
                         ItemText(list, (int)b, self->m_sortColumn).c_str());
    return self->m_descending ? -order : order;
}

void CPluginsDlg::SortBy(int column)
{
    // Compared before m_sortColumn is overwritten. From the initial -1, clicking column 0 sorts
    // ascending, clicking it again descending, and then column 2 ascending.
    m_descending = column == m_sortColumn ? !m_descending : false;
    m_sortColumn = column;
    ListView_SortItemsEx(m_list.m_hWnd, CompareRows, (LPARAM)this);
}

LRESULT CPluginsDlg::OnColumnClick(int, LPNMHDR header, BOOL &)
{
    SortBy(reinterpret_cast<NMLISTVIEW *>(header)->iSubItem);
    return 0;
}

LRESULT CPluginsDlg::OnEnd(WORD, WORD id, HWND, BOOL &)
{
    EndDialog(id);
    return 0;
}
