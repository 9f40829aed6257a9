// The list dialog of the saved custom states (see customstates.h).
#include "customstates.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "program/appcontroller.h"
#include "util/clutilwindows.h"
#include "customedit.h"
#include "provcalls.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "util/waitcursor.h"
#include "util/bstrtext.h"

namespace {

// Offline and invalid last, Available first, the others by number.
int Rank(TQPresenceState presence)
{
    if (presence == TQPrsOffline || presence == TQPrsInvalid)
        return 2;
    return presence == TQPrsAvailable ? 0 : 1;
}

// ListView_SortItems passes the lParam of two rows, which LoadList set to their entries; every row
// must therefore carry a valid entry when sorting starts.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM)
{
    return CCustomStateDlg::CompareSavedStatusRows(*reinterpret_cast<CCustomStateDlg::SavedStatusEntry *>(a),
                                                   *reinterpret_cast<CCustomStateDlg::SavedStatusEntry *>(b));
}

} // namespace

bool CustomStatusListChanged()
{
    // Without a controller the list counts as unchanged.
    return g_appController && g_appController->HasCustomStatusListChanged();
}

int CCustomStateDlg::CompareSavedStatusRows(const SavedStatusEntry &a, const SavedStatusEntry &b)
{
    // Equal presences are settled first, so the last line compares two different values and cannot
    // miss a tie. Offline and invalid share a rank and are ordered there by number. Titles
    // differing just in case, such as "Lunch" and "lunch", compare as equal.
    if (a.presence == b.presence)
        return lstrcmpiW(Text(a.title), Text(b.title));
    if (Rank(a.presence) != Rank(b.presence))
        return Rank(a.presence) < Rank(b.presence) ? -1 : 1;
    return a.presence < b.presence ? -1 : 1;
}

CCustomStateDlg::CCustomStateDlg(ITQUser *user) : m_user(user)
{
    if (m_user)
        m_user->AddRef();
}

CCustomStateDlg::~CCustomStateDlg()
{
    if (m_user)
        m_user->Release();
}

CComPtr<ITQUserSettings> CCustomStateDlg::Settings() const
{
    // Yields an empty pointer when there is no user, so callers test the result before using it.
    return m_user ? ProvUserGetUserSettings(m_user) : CComPtr<ITQUserSettings>();
}

CCustomStateDlg::SavedStatusEntry *CCustomStateDlg::EntryAt(int row) const
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // Row -1, which ListView_GetNextItem returns when it finds nothing, makes this call fail and
    // so gives null. The entry still belongs to the row; do not delete it or keep it across a
    // Refresh.
    if (!ListView_GetItem(GetList(), &item))
        return nullptr;
    return reinterpret_cast<SavedStatusEntry *>(item.lParam);
}

LRESULT CCustomStateDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    CenterWindowEx(m_hWnd, GetParent());
    ::EnableWindow(GetDlgItem(IDC_EDIT_ITEM), FALSE);
    ::EnableWindow(GetDlgItem(IDC_DELETE_ITEM), FALSE);
    HWND list = GetList();
    RECT r;
    ::GetClientRect(list, &r);
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = r.right - r.left;
    column.pszText = const_cast<wchar_t *>(L"");
    // The column has to exist before LoadList, which sets its width again once the titles are
    // measured.
    ListView_InsertColumn(list, 0, &column);
    LoadList();
    UpdateButtons();
    return TRUE;
}

void CCustomStateDlg::LoadList()
{
    CComPtr<ITQUserSettings> settings = Settings();
    // Leaving here keeps the changed flag set, since nothing was read.
    if (!settings)
        return;
    long count = ProvUserSettingsGetSavedStatusCount(settings);
    if (count == 0 && !ProvUserSettingsGetCustomCreated(settings)) {
        // A user who never had custom states gets the two defaults once.
        ProvUserSettingsCreateSavedStatus(settings, TQPrsAway, LoadResString(IDS_PRESENCE_AWAY), L"");
        ProvUserSettingsCreateSavedStatus(settings, TQPrsBusy, LoadResString(IDS_PRESENCE_BUSY), L"");
        // This mark tells a new user from one who deleted every state. Without it, the Refresh
        // after deleting the last state would create the two defaults again.
        ProvUserSettingsSetCustomCreated(settings, 1);
        // Counted again instead of assuming 2, because creating either default may have failed.
        count = ProvUserSettingsGetSavedStatusCount(settings);
    }
    HWND list = GetList();
    HDC dc = ::GetDC(list);
    HGDIOBJ oldFont = SelectObject(dc, (HFONT)::SendMessageW(list, WM_GETFONT, 0, 0));
    int widest = 0;
    for (long i = 0; i < count; i++) {
        // The provider position is stored in the entry because sorting below separates it from the
        // row number; Edit and Delete address states by this index.
        SavedStatusEntry *entry = new SavedStatusEntry{i, TQPrsInvalid, L"", L""};
        BSTR title = nullptr, reply = nullptr;
        ProvUserSettingsGetSavedStatus(settings, i, &entry->presence, &title, &reply);
        // The false argument makes the _bstr_t take over the returned string without copying it,
        // and free it later.
        entry->title = _bstr_t(title, false);
        entry->autoReply = _bstr_t(reply, false);
        RECT measure = {0, 0, 0, 0};
        DrawTextW(dc, Text(entry->title), -1, &measure, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
        widest = std::max(widest, (int)(measure.right - measure.left));
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        item.iItem = (int)i;
        item.pszText = const_cast<wchar_t *>(Text(entry->title));
        item.lParam = reinterpret_cast<LPARAM>(entry);
        // Selects the first state in the provider's order. The selection belongs to the item and
        // moves with it when the rows are sorted.
        if (i == 0) {
            item.state = LVIS_SELECTED | LVIS_FOCUSED;
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        }
        // An entry whose row was not inserted has no owner to free it later, so it is deleted at
        // once.
        if (ListView_InsertItem(list, &item) < 0)
            delete entry;
    }
    SelectObject(dc, oldFont);
    ::ReleaseDC(list, dc);
    ListView_SortItems(list, CompareRows, 0);
    RECT r;
    ::GetClientRect(list, &r);
    // DrawStateRow starts the text 28 pixels in, and 3 more are left after it. With a widest title
    // of 200 pixels and a client width of 180, the column becomes 231; with a title of 100 it
    // fills the 180.
    ListView_SetColumnWidth(list, 0, std::max(widest + 31, (int)(r.right - r.left)));
    if (g_appController)
        g_appController->ClearCustomStatusListChanged();
}

void CCustomStateDlg::Refresh()
{
    // Removing the rows frees their entries through OnDeleteItem, so entry pointers fetched
    // earlier are invalid after this.
    ListView_DeleteAllItems(GetList());
    LoadList();
    UpdateButtons();
}

void CCustomStateDlg::UpdateButtons()
{
    if (!m_user)
        return;
    CComPtr<ITQUserSettings> settings = Settings();
    // Without settings the right counts as missing and all three buttons are disabled. With it,
    // New stops at 30 rows, Delete takes one or more selected rows and Edit exactly one.
    bool mayModify = settings && ProvUserSettingsCanModifySavedStatusList(settings) != 0;
    HWND list = GetList();
    int rows = ListView_GetItemCount(list);
    int selected = (int)ListView_GetSelectedCount(list);
    ::EnableWindow(GetDlgItem(IDC_ADD), mayModify && rows < MAX_STATES);
    ::EnableWindow(GetDlgItem(IDC_DELETE_ITEM), mayModify && selected >= 1);
    ::EnableWindow(GetDlgItem(IDC_EDIT_ITEM), mayModify && selected == 1);
}

bool CCustomStateDlg::IsStateInUse(const SavedStatusEntry &entry) const
{
    if (!m_user)
        return false;
    // Both parts must match, and the text is compared with case: with "Lunch" set, a saved "lunch"
    // of the same presence is not in use.
    return ProvContactGetAvailability(m_user) == entry.presence &&
           wcscmp(Text(ProvContactGetAvailabilityText(m_user)), Text(entry.title)) == 0;
}

LRESULT CCustomStateDlg::OnSelectionNotice(int, LPNMHDR, BOOL &)
{
    UpdateButtons();
    return 0;
}

LRESULT CCustomStateDlg::OnDoubleClick(int, LPNMHDR, BOOL &)
{
    // The Edit button's state stands for the right and the single selection, so a double click
    // does no more than the button would.
    if (::IsWindowEnabled(GetDlgItem(IDC_EDIT_ITEM))) {
        BOOL handled = TRUE;
        OnEdit(0, IDC_EDIT_ITEM, nullptr, handled);
    }
    return 0;
}

LRESULT CCustomStateDlg::OnDeleteItem(int, LPNMHDR header, BOOL &)
{
    const NMLISTVIEW *notice = reinterpret_cast<const NMLISTVIEW *>(header);
    // The one place where an inserted row's entry is freed; code that removes rows must not free
    // it as well.
    delete reinterpret_cast<SavedStatusEntry *>(notice->lParam);
    return 0;
}

void CCustomStateDlg::RefreshAfterEdit(INT_PTR result)
{
    // Cancel also reloads if the server's list changed meanwhile, because the indexes held by the
    // rows may be out of date.
    if (result == IDOK || CustomStatusListChanged())
        Refresh();
}

LRESULT CCustomStateDlg::OnNew(WORD, WORD, HWND, BOOL &)
{
    CCustomEditDlg edit(m_user);
    RefreshAfterEdit(edit.DoModal(m_hWnd));
    return 0;
}

LRESULT CCustomStateDlg::OnEdit(WORD, WORD, HWND, BOOL &)
{
    HWND list = GetList();
    if (ListView_GetSelectedCount(list) != 1)
        return 0;
    SavedStatusEntry *entry = EntryAt(ListView_GetNextItem(list, -1, LVNI_SELECTED));
    if (!entry)
        return 0;
    // Refused before the dialog opens, so the user does not type changes that would be turned
    // down.
    if (IsStateInUse(*entry)) {
        ShowResMessageBox(IDS_STATE_IN_USE, MB_ICONEXCLAMATION);
        return 0;
    }
    // The row goes with a refresh: the dialog takes copies.
    CCustomEditDlg edit(m_user, true, entry->index, entry->presence, entry->title, entry->autoReply);
    RefreshAfterEdit(edit.DoModal(m_hWnd));
    return 0;
}

LRESULT CCustomStateDlg::OnDelete(WORD, WORD, HWND, BOOL &)
{
    if (!m_user)
        return 0;
    // Stored indexes may point at other states after a change on the server, so nothing is
    // deleted; the reload gives the user current rows to select from.
    if (CustomStatusListChanged()) {
        ShowResMessageBox(IDS_STATES_CHANGED, MB_ICONEXCLAMATION);
        Refresh();
        return 0;
    }
    CComPtr<ITQUserSettings> settings = Settings();
    if (!settings)
        return 0;
    bool skipped = false;
    int error = 0;
    {
        WaitCursor wait;
        HWND list = GetList();
        // Indexes are gathered before the first removal, and states in use are left out without
        // stopping the rest.
        std::vector<long> indexes;
        for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
             row = ListView_GetNextItem(list, row, LVNI_SELECTED)) {
            SavedStatusEntry *entry = EntryAt(row);
            if (!entry)
                continue;
            if (IsStateInUse(*entry))
                skipped = true;
            else
                indexes.push_back(entry->index);
        }
        // Highest first, so that the positions still to go do not shift.
        std::sort(indexes.begin(), indexes.end(), [](long a, long b) { return a > b; });
        // For indexes 1 and 3 the calls are 3, then 1; the other way round, old 3 would have moved
        // to 2. A failure does not end the loop, and the last error read is reported once
        // afterwards.
        for (long index : indexes) {
            if (FAILED(settings->RemoveSavedStatus(index)) && g_providerHolder)
                error = g_providerHolder->GetLastError();
        }
        Refresh();
        ::SetFocus(list);
    }
    // The wait cursor's scope has ended before a message appears. The notice about skipped states
    // takes precedence over a removal error.
    if (skipped)
        ShowResMessageBox(IDS_STATES_IN_USE, MB_ICONEXCLAMATION);
    else if (error)
        ShowProviderError(error);
    return 0;
}

LRESULT CCustomStateDlg::OnClose(WORD, WORD, HWND, BOOL &)
{
    // OK and Cancel both end here, since changes were stored as they were made and there is
    // nothing left to save or undo.
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CCustomStateDlg::OnDrawItem(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    const DRAWITEMSTRUCT *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
    if (!item || wp != IDC_LIST) {
        handled = FALSE;
        return FALSE;
    }
    if (item->itemID == (UINT)-1)
        return TRUE;
    const SavedStatusEntry *entry = reinterpret_cast<const SavedStatusEntry *>(item->itemData);
    // For a list view row, itemData is the row's lParam, hence its entry. The focus rectangle is
    // asked for while the list itself has the keyboard focus.
    if (entry)
        DrawStateRow(*item, entry->presence, Text(entry->title), ::GetFocus() == item->hwndItem);
    return TRUE;
}

LRESULT CCustomStateDlg::OnMeasureItem(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    MEASUREITEMSTRUCT *item = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
    if (!item || wp != IDC_LIST) {
        handled = FALSE;
        return FALSE;
    }
    HWND list = GetList();
    item->itemHeight = (UINT)StateRowHeight(list ? list : m_hWnd);
    if (list) {
        RECT r;
        ::GetClientRect(list, &r);
        item->itemWidth = (UINT)(r.right - r.left);
    }
    return TRUE;
}
