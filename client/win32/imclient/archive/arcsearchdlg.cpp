// The archive search dialog: participants, words, OK and the search it
// builds (see arcsearchdlg.h; the date fields are in arcsearchdates.cpp).
#include "arcsearchdlg.h"

#include <commctrl.h>

#include <string>

#include "arcdates.h"
#include "arcpicker.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/clutilhelp.h"
#include "util/clutilwindows.h"
#include "util/waitcursor.h"
#include "util/bstrtext.h"

namespace {

// Counts the terminating null, so ListText returns at most 259 characters of a cell.
const int kTextBuffer = 260;

std::wstring ListText(HWND list, int item, int subItem)
{
    wchar_t text[kTextBuffer] = L"";
    LVITEMW lv = {};
    lv.iSubItem = subItem;
    lv.pszText = text;
    lv.cchTextMax = kTextBuffer;
    ::SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)item, (LPARAM)&lv);
    return text;
}

// The string belongs to the row: it is valid only until the row is deleted, when
// OnParticipantDeleted frees it. Null when the row can't be read.
const wchar_t *RowDn(HWND list, int item)
{
    LVITEMW lv = {};
    lv.mask = LVIF_PARAM;
    lv.iItem = item;
    if (!::SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&lv))
        return nullptr;
    return reinterpret_cast<const wchar_t *>(lv.lParam);
}

// Only the bits in `mask` change. An item of -1 applies the change to all rows, which
// OnAddParticipants uses to clear the selection.
void SetState(HWND list, int item, UINT state, UINT mask)
{
    LVITEMW lv = {};
    lv.state = state;
    lv.stateMask = mask;
    ::SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)item, (LPARAM)&lv);
}

} // namespace

void CUserList::DeleteAll()
{
    // The cast gives delete the real type of the record, so that its four strings are freed with
    // it.
    while (GetCount())
        delete static_cast<SearchParticipant *>(RemoveHead());
}

CLogSearchDlg::~CLogSearchDlg()
{
    if (m_search)
        m_search->Release();
    ReleaseArchiveUser();
}

void CLogSearchDlg::SetArchiveUser(ITQUser *archiveUser)
{
    // The old reference goes first and no new one is added, so even passing the user already held
    // needs a reference of its own.
    ReleaseArchiveUser();
    m_archiveUser = archiveUser;
}

void CLogSearchDlg::ReleaseArchiveUser()
{
    if (m_archiveUser)
        m_archiveUser->Release();
    // Cleared because both OnDestroy and the destructor come here; the second call then finds
    // nothing to release.
    m_archiveUser = nullptr;
}

ITQArchiveSearch *CLogSearchDlg::TakeSearch()
{
    // The dialog keeps its own reference until it is destroyed or builds another search, so the
    // caller has to release the one it gets.
    if (m_search)
        m_search->AddRef();
    return m_search;
}

// ---- start-up ---------------------------------------------------------------

LRESULT CLogSearchDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    HWND list = List();
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    RECT client = {};
    ::GetClientRect(list, &client);
    struct Column {
        UINT title;
        // The third column takes what the first two leave: in a list 400 wide it gets 260, and
        // together they fill the width without scrolling.
        int width;
    } columns[] = {{IDS_COLUMN_FIRST_NAME, 70}, {IDS_COLUMN_LAST_NAME, 70}, {IDS_COLUMN_USERID, client.right - 140}};
    for (int i = 0; i < 3; i++) {
        _bstr_t title = LoadResString(columns[i].title);
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.pszText = const_cast<wchar_t *>(Text(title));
        col.cx = columns[i].width;
        col.iSubItem = i;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, (WPARAM)i, (LPARAM)&col);
    }
    // Must come before the stored dates are set below, which need the field windows.
    CreateDatePickers();
    ::EnableWindow(GetDlgItem(IDC_REMOVE_USERS), FALSE);

    // A year of zero stands for no date, and the field then keeps its empty state.
    if (m_start.wYear && m_startPicker)
        ::SendMessageW(m_startPicker, DPM_SETDATE, 0, (LPARAM)&m_start);
    if (m_end.wYear && m_endPicker)
        ::SendMessageW(m_endPicker, DPM_SETDATE, 0, (LPARAM)&m_end);
    if (m_words.length())
        SetDlgItemText(IDC_SEARCH_WORDS, m_words);
    if (m_participants)
        for (int i = 0; i < m_participants->GetCount(); i++)
            AddRow(*m_participants->At(i));
    SelectRow(0);

    CenterWindowEx(m_hWnd, m_centre ? m_centre : ::GetDesktopWindow());
    RECT rc = {};
    GetClientRect(&rc);
    // Posted, so the fields, still without a size, are laid out once this handler has returned.
    PostMessage(WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
    ::SetFocus(GetDlgItem(IDC_FIND_USERS));
    // FALSE keeps the dialog manager from moving the focus that was just set.
    return FALSE;
}

LRESULT CLogSearchDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    ReleaseArchiveUser();
    // The fields are destroyed with the dialog, so their handles end here. The search object is
    // kept, because the owner fetches it with TakeSearch after the dialog has closed.
    m_startPicker = m_endPicker = nullptr;
    bHandled = FALSE;
    return 0;
}

// ---- participants -----------------------------------------------------------

void CLogSearchDlg::AddRow(const SearchParticipant &p)
{
    HWND list = List();
    const wchar_t *dn = Text(p.dn);
    const size_t size = wcslen(dn) + 1;
    // Each row owns a copy of its DN, because `p` may be a local of the caller. The copy is freed
    // when the row is deleted, or below when the insertion fails.
    wchar_t *copy = new wchar_t[size];
    wcscpy_s(copy, size, dn);
    LVITEMW lv = {};
    lv.mask = LVIF_TEXT | LVIF_PARAM;
    lv.iItem = 0;
    lv.pszText = const_cast<wchar_t *>(Text(p.firstName));
    lv.lParam = reinterpret_cast<LPARAM>(copy);
    // The other two columns are written to the index the control returns, which need not be the
    // one asked for.
    int item = (int)::SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&lv);
    if (item < 0) {
        delete[] copy;
        return;
    }
    LVITEMW sub = {};
    sub.iSubItem = 1;
    sub.pszText = const_cast<wchar_t *>(Text(p.lastName));
    ::SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)item, (LPARAM)&sub);
    sub.iSubItem = 2;
    sub.pszText = const_cast<wchar_t *>(Text(p.userId));
    ::SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)item, (LPARAM)&sub);
}

// The comparison is exact, so DNs that differ only in letter case count as different participants.
bool CLogSearchDlg::HasRowWithDn(const wchar_t *dn)
{
    HWND list = List();
    const int n = (int)::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        const wchar_t *row = RowDn(list, i);
        if (row && !wcscmp(row, dn))
            return true;
    }
    return false;
}

void CLogSearchDlg::SelectRow(int index)
{
    // An index past the end is ignored, so SelectRow(0) is harmless on an empty list. Other rows
    // keep their selection.
    if (index < (int)::SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0))
        SetState(List(), index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

LRESULT CLogSearchDlg::OnAddParticipants(WORD, WORD, HWND, BOOL &)
{
    const ArchiveUserPicker &picker = g_archiveUserPicker;
    // The picker is a set of function pointers. Nothing can be done without `collect`; each of the
    // others is checked before its call.
    if (!picker.collect)
        return 0;
    if (picker.reset)
        picker.reset();
    if (picker.collect(m_hWnd)) {
        HWND list = List();
        SetState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        const int chosen = picker.count ? picker.count() : 0;
        // Skips a participant already in the list. Since each one is added before the next is
        // checked, duplicates within one choice are caught too.
        auto add = [this](const SearchParticipant &p) {
            if (!HasRowWithDn(Text(p.dn)))
                AddRow(p);
        };
        // With a count of 3, `fields` is asked for entries 0 to 2. With a count of zero or no
        // `count` function, `lookup` is asked for a single participant instead.
        if (chosen > 0) {
            for (int i = 0; i < chosen; i++) {
                SearchParticipant p;
                if (picker.fields && picker.fields(i, p.firstName, p.lastName, p.userId, p.dn))
                    add(p);
            }
        } else {
            SearchParticipant p;
            if (picker.lookup && picker.lookup(p.firstName, p.lastName, p.userId, p.dn))
                add(p);
        }
        SelectRow(0);
    }
    // This and `end` also run when `collect` returned false.
    UpdateOkButton();
    if (picker.end)
        picker.end();
    return 0;
}

LRESULT CLogSearchDlg::OnRemoveParticipants(WORD, WORD, HWND, BOOL &)
{
    HWND list = List();
    int last = -1;
    // Each search starts from the top again, because deleting a row moves up those below it. With
    // rows 1 and 3 of five selected, row 1 goes first and the old row 3 is then found at 2.
    for (int item; (item = (int)::SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED)) >= 0;) {
        ::SendMessageW(list, LVM_DELETEITEM, (WPARAM)item, 0);
        last = item;
    }
    const int left = (int)::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    // Selects the row that moved into the last gap, or the new last row when the end of the list
    // was deleted. In the example above, last is 2 and three rows are left, so the old row 4 is
    // selected.
    if (last >= 0 && left > 0)
        SelectRow(last < left ? last : left - 1);
    ::SetFocus(list);
    UpdateOkButton();
    return 0;
}

LRESULT CLogSearchDlg::OnParticipantChanged(int, NMHDR *, BOOL &)
{
    const bool selected = ::SendMessageW(List(), LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    ::EnableWindow(GetDlgItem(IDC_REMOVE_USERS), selected);
    return 0;
}

LRESULT CLogSearchDlg::OnParticipantDeleted(int, NMHDR *header, BOOL &)
{
    // Frees the DN copy that AddRow stored in the row.
    delete[] reinterpret_cast<wchar_t *>(reinterpret_cast<NMLISTVIEW *>(header)->lParam);
    return 0;
}

// ---- OK and the search --------------------------------------------------------

void CLogSearchDlg::UpdateOkButton()
{
    // One criterion of any kind is enough to enable OK; a date field that could not be made is
    // passed over.
    bool enable = (m_endPicker && ::GetWindowTextLengthW(m_endPicker) > 0) ||
                  (m_startPicker && ::GetWindowTextLengthW(m_startPicker) > 0) ||
                  ::GetWindowTextLengthW(GetDlgItem(IDC_SEARCH_WORDS)) > 0 ||
                  ::SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0) > 0;
    ::EnableWindow(GetDlgItem(IDOK), enable);
}

LRESULT CLogSearchDlg::OnWordsChanged(WORD, WORD, HWND, BOOL &)
{
    UpdateOkButton();
    return 0;
}

LRESULT CLogSearchDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    HWND words = GetDlgItem(IDC_SEARCH_WORDS);
    const int length = ::GetWindowTextLengthW(words);
    if (length > 0) {
        std::wstring text((size_t)length + 1, L'\0');
        ::GetWindowTextW(words, &text[0], length + 1);
        // Assigned through c_str(), so that the extra place for the terminator doesn't become part
        // of the words.
        m_words = text.c_str();
    } else {
        m_words = _bstr_t();
    }
    // The end date isn't read when the start date is refused, so the user gets one message at a
    // time. The participant list is still untouched at this point.
    if (!ReadPickerDate(m_startPicker, m_start) || !ReadPickerDate(m_endPicker, m_end))
        return 0;

    if (m_participants) {
        m_participants->DeleteAll();
        HWND list = List();
        const int n = (int)::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            SearchParticipant *p = new SearchParticipant;
            p->firstName = ListText(list, i, 0).c_str();
            // Read from the row's stored copy and not from a cell, so the buffer limit of ListText
            // doesn't apply to it.
            const wchar_t *dn = RowDn(list, i);
            p->dn = dn ? dn : L"";
            p->lastName = ListText(list, i, 1).c_str();
            p->userId = ListText(list, i, 2).c_str();
            // A negative result means that the list did not take the record, which is then still
            // owned here.
            if (m_participants->AddTail(p) < 0)
                delete p;
        }
    }
    // When either step fails the dialog stays open, so the user can change the criteria and press
    // OK again.
    if (BuildArchiveSearch() && StartSearch())
        EndDialog(IDOK);
    return 0;
}

LRESULT CLogSearchDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(0);
    return 0;
}

LRESULT CLogSearchDlg::OnHelp(WORD, WORD, HWND, BOOL &)
{
    OpenHelpPage();
    return 0;
}

bool CLogSearchDlg::BuildArchiveSearch()
{
    _bstr_t firstDn;
    if (m_participants && m_participants->GetCount())
        firstDn = m_participants->At(0)->dn;
    // A stored date that is no calendar day (set before the dialog ran, or
    // read by a field that did not check it) never reaches the search.
    if ((m_start.wYear && !IsValidSearchDay(m_start)) || (m_end.wYear && !IsValidSearchDay(m_end))) {
        // Names the start field whenever its date is bad, even if both are; the end field is named
        // only when the start passes.
        ShowBadDate(!(m_start.wYear && !IsValidSearchDay(m_start)));
        return false;
    }
    const DATE start = SearchDayStart(m_start), endDay = SearchDayStart(m_end);
    // Compared only when an end date is given. The same day for both is allowed.
    if (endDay > 0.0 && endDay < start) {
        ShowResMessageBox(IDS_END_BEFORE_START, MB_ICONINFORMATION);
        return false;
    }
    // A search may be left from an earlier OK that did not close the dialog.
    if (m_search) {
        m_search->Release();
        m_search = nullptr;
    }
    if (!m_archiveUser || FAILED(ProvUserCreateArchiveSearch(m_archiveUser, &m_search)) || !m_search) {
        m_search = nullptr;
        return false;
    }
    // The end date takes in its whole day: a search from a day to the same
    // day finds that day's sessions.
    if (FAILED(ProvArchiveSearchInitSearch(m_search, firstDn, m_words, start, SearchDayEnd(m_end)))) {
        // Dropped on failure, so that a non-null m_search is one that has been given its criteria;
        // StartSearch and SearchAll test only for null.
        m_search->Release();
        m_search = nullptr;
        return false;
    }
    // Starts at 1 because participant 0 already went in with InitSearch: of three participants,
    // only 1 and 2 are added here.
    for (int i = 1; m_participants && i < m_participants->GetCount(); i++)
        ProvArchiveSearchAddParticipant(m_search, m_participants->At(i)->dn);
    return true;
}

bool CLogSearchDlg::StartSearch()
{
    if (!m_search)
        return false;
    WaitCursor wait;
    return SUCCEEDED(ProvArchiveSearchSearch(m_search, 1));
}

bool CLogSearchDlg::SearchAll(long *total)
{
    *total = 0;
    return m_search && SUCCEEDED(ProvArchiveSearchSearchAll(m_search, total));
}
