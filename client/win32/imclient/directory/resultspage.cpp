// The results page of the search wizards and the search worker
// (searchwizard.h). The worker holds a reference of its own on its search
// object, taken before the thread starts, and the searching flag is set
// before it starts too; when the search returns while its object is still
// the current one and the page is shown, it posts the page the Stop
// command (1251), which fetches the results on the GUI thread.
#include "searchwizard.h"

#include <commctrl.h>
#include <prsht.h>

#include "contactdlg/contactprops.h"
#include "controls/accelhook.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "searchresults.h"
#include "wizardstate.h"

namespace {

// One search on the worker: its object (one reference of its own) and what
// it searches for.
struct SearchWork {
    // Released by RunUserSearch at its end, or by StartSearch if the thread can't be created.
    ITQUserSearch *search;
    bool advanced;
    // Copied on the GUI thread before the worker starts, so the worker doesn't read the wizard's
    // criteria while the user may be changing them.
    WizardCriterion criteria[CRIT_COUNT];
};

// Runs the blocking search call, then publishes the count under the lock if the wizard still holds
// this search. It owns work and frees it, along with the worker's reference, on its single way
// out.
void RunUserSearch(SearchWork *work)
{
    long count = 0;
    HRESULT hr;
    if (work->advanced) {
        const WizardCriterion *c = work->criteria;
        hr = ProvUserSearchSearch(work->search, c[CRIT_FIRST].op, c[CRIT_FIRST].text, c[CRIT_LAST].op,
                                  c[CRIT_LAST].text, c[CRIT_USERID].op, c[CRIT_USERID].text, c[CRIT_TITLE].op,
                                  c[CRIT_TITLE].text, c[CRIT_DEPARTMENT].op, c[CRIT_DEPARTMENT].text, &count);
    } else {
        // The basic search takes just the text of the CRIT_FIRST entry; its operator and the other
        // criteria play no part.
        hr = ProvUserSearchBasicSearch(work->search, work->criteria[CRIT_FIRST].text, &count);
    }
    // A failed search counts as one with no results, so the page is still told to end its waiting
    // state.
    if (FAILED(hr) || count < 0)
        count = 0;
    EnterCriticalSection(&g_wizard.lock);
    // Comparing addresses is enough because the worker's own reference keeps its object alive: a
    // newer search can't have been given the same address.
    const bool current = g_wizard.search == work->search;
    HWND page = nullptr;
    if (current) {
        g_wizard.resultCount = count;
        g_wizard.searching = false;
        page = g_wizard.resultsPage;
    }
    // The page is contacted after the lock is left, with a copy of its handle, and by a posted
    // message, so the worker doesn't wait for the GUI thread.
    LeaveCriticalSection(&g_wizard.lock);
    // A page that has gone or is hidden drops the results.
    if (page && IsWindow(page) && IsWindowVisible(page))
        PostMessageW(page, WM_COMMAND, IDC_STOP, 0);
    work->search->Release();
    delete work;
}

DWORD WINAPI UserSearchTick(LPVOID param)
{
    RunUserSearch(static_cast<SearchWork *>(param));
    return 0;
}

HWND ListOf(HWND page) { return GetDlgItem(page, IDC_LIST); }

long ResultCount()
{
    // The worker writes the count from its own thread, hence the lock even for a single read.
    EnterCriticalSection(&g_wizard.lock);
    long count = g_wizard.resultCount;
    LeaveCriticalSection(&g_wizard.lock);
    return count;
}

void UpdateCountText(HWND page)
{
    wchar_t text[256];
    // The two numbers are the results found and the rows selected, in that order, so the resource
    // text must take them that way.
    FormatResText(text, 256, ItemText(LoadResString(IDS_RESULT_COUNT)), "dd", static_cast<int>(ResultCount()),
                  static_cast<int>(ListView_GetSelectedCount(ListOf(page))));
    SetDlgItemTextW(page, IDC_RESULT_COUNT, text);
}

// Must run after each change of selection. With fewer than four pages this is the last one and
// Finish follows the selection; otherwise Next is shown and the buttons are put at their stored
// places.
void UpdateResultButtons(HWND page)
{
    HWND sheet = GetParent(page);
    const UINT selected = ListView_GetSelectedCount(ListOf(page));
    // Properties works on one contact, so neither an empty nor a multiple selection enables it.
    EnableWindow(GetDlgItem(page, IDC_PROPERTIES), selected == 1);
    if (g_wizard.pageCount < 4) {
        PostMessageW(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | (selected ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
        return;
    }
    ShowSheetButton(sheet, SHEET_NEXT, true);
    MoveSheetButton(sheet, SHEET_NEXT, g_wizard.middlePlace);
    MoveSheetButton(sheet, SHEET_FINISH, g_wizard.finishPlace);
    MoveSheetButton(sheet, SHEET_BACK, g_wizard.leftPlace);
}

// Replaces the rows with the results of the current search. Runs on the GUI thread and takes its
// own reference on the search under the lock, so the object outlives the loop even if the wizard
// lets go of it.
void FetchResults(HWND page)
{
    HWND list = ListOf(page);
    ListView_DeleteAllItems(list);
    EnterCriticalSection(&g_wizard.lock);
    CComPtr<ITQUserSearch> search = g_wizard.search;
    long count = g_wizard.resultCount;
    LeaveCriticalSection(&g_wizard.lock);
    // True turns drawing off and suspends sorting while the rows go in.
    g_searchResults.SetRedraw(true);
    ListView_SetItemCount(list, count);
    for (long i = 0; search && i < count; ++i) {
        ITQContact *contact = nullptr;
        // A result that can't be fetched is skipped, so the list may hold fewer rows than the
        // count shown under it.
        if (FAILED(ProvUserSearchGetResult(search, i, &contact)) || !contact)
            continue;
        wchar_t number[16];
        wsprintfW(number, L"%ld", i);
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        // After a skipped result this index lies past the end of the list, and the list view then
        // appends the row.
        item.iItem = i;
        item.pszText = number;
        item.lParam = reinterpret_cast<LPARAM>(contact); // the row's reference
        // An inserted row owns the contact until LVN_DELETEITEM releases it; a failed insert has
        // no row to do so, so the reference is dropped here.
        if (SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) < 0)
            contact->Release();
    }
    // Has to come before the sort, which does nothing while sorting is suspended.
    g_searchResults.SetRedraw(false);
    g_searchResults.SortByFirstColumn();
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Puts the page back into its resting state, with the search stopped and, if fetch is set, its
// results listed. The user's Stop button and the worker's posted command both arrive here. If the
// user stops a running search, the count is still 0 and the list stays empty; the worker's later
// command fills it once the search call has returned.
void EndSearch(HWND page, bool fetch)
{
    EnterCriticalSection(&g_wizard.lock);
    // The flag is already false when the worker has finished, so a completed search isn't told to
    // stop.
    CComPtr<ITQUserSearch> search = g_wizard.searching ? g_wizard.search : nullptr;
    LeaveCriticalSection(&g_wizard.lock);
    // Called outside the lock, since the worker needs that lock to finish.
    if (search)
        ProvUserSearchStop(search);
    if (fetch)
        FetchResults(page);
    HWND stop = GetDlgItem(page, IDC_STOP);
    EnableWindow(stop, FALSE);
    ShowWindow(stop, SW_HIDE);
    UpdateCountText(page);
    ShowWindow(GetDlgItem(page, IDC_RESULT_COUNT), SW_SHOW);
    HWND animation = GetDlgItem(page, IDC_SEARCH_ANIMATION);
    SendMessageW(animation, ACM_STOP, 0, 0);
    ShowWindow(animation, SW_HIDE);
    UpdateResultButtons(page);
}

void StartSearch(HWND page)
{
    HWND list = ListOf(page);
    ListView_DeleteAllItems(list);
    UpdateWindow(list);
    HWND animation = GetDlgItem(page, IDC_SEARCH_ANIMATION);
    RECT area, picture;
    GetWindowRect(list, &area);
    GetWindowRect(animation, &picture);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&area), 2);
    const int width = picture.right - picture.left, height = picture.bottom - picture.top;
    // Centres the animation over the list. A list from 10 to 310 and a picture 60 wide give (10 +
    // 310 - 60) / 2 = 130 as the left edge.
    SetWindowPos(animation, HWND_TOP, (area.left + area.right - width) / 2, (area.top + area.bottom - height) / 2, 0,
                 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // A branding library wins only if it really contains the clip; otherwise the client's own
    // resources supply it.
    HINSTANCE library = g_brandingLibrary && FindResourceW(g_brandingLibrary, MAKEINTRESOURCEW(IDAVI_SEARCHING), L"AVI")
                            ? g_brandingLibrary
                            : tqatl::ResourceInstance();
    if (SendMessageW(animation, ACM_OPENW, reinterpret_cast<WPARAM>(library), IDAVI_SEARCHING))
        SendMessageW(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, -1));
    HWND stop = GetDlgItem(page, IDC_STOP);
    EnableWindow(stop, TRUE);
    ShowWindow(stop, SW_SHOW);

    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    // The controls are already in their searching state here, so each early way out goes through
    // EndSearch to undo that.
    if (!user || !ProvUserCanSearch(user)) {
        ShowResMessageBox(IDS_NO_SEARCH_RIGHT, MB_ICONEXCLAMATION);
        EndSearch(page, false);
        return;
    }
    ITQUserSearch *search = nullptr;
    ResetWizardSearch();
    if (FAILED(ProvUserCreateUserSearch(user, &search)) || !search) {
        EndSearch(page, false);
        return;
    }
    SearchWork *work = new SearchWork;
    work->search = search;
    search->AddRef(); // the worker's own
    work->advanced = g_wizard.advanced;
    for (int i = 0; i < CRIT_COUNT; ++i)
        work->criteria[i] = g_wizard.criteria[i];
    // The object must be stored before the thread starts: a quick worker would otherwise find that
    // its search isn't the current one and drop the results.
    EnterCriticalSection(&g_wizard.lock);
    g_wizard.search = search;
    g_wizard.resultCount = 0;
    g_wizard.searching = true;
    LeaveCriticalSection(&g_wizard.lock);
    HANDLE thread = CreateThread(nullptr, 0, UserSearchTick, work, 0, nullptr);
    if (!thread) {
        EnterCriticalSection(&g_wizard.lock);
        // Cleared before EndSearch, so that it doesn't try to stop a search that never ran.
        g_wizard.searching = false;
        LeaveCriticalSection(&g_wizard.lock);
        // Gives back just the reference taken for the worker; the search itself stays in g_wizard.
        search->Release();
        delete work;
        EndSearch(page, false);
        return;
    }
    // Closing the handle doesn't end the thread. Nothing waits for it, which is why it must check
    // the page before posting.
    CloseHandle(thread);
}

void CollectChosen(HWND page)
{
    ContactItemList &chosen = g_wizard.chosen;
    // Emptied first, so going back and choosing again doesn't add to the earlier choice.
    chosen.DeleteAll();
    HWND list = ListOf(page);
    for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list, row, LVNI_SELECTED))
        if (ITQContact *contact = g_searchResults.ContactAt(row))
            chosen.AddContact(contact);
}

// The contact still belongs to its row, so the caller must not release it. With several rows
// selected this is the topmost one.
ITQContact *SelectedResult(HWND page)
{
    int row = ListView_GetNextItem(ListOf(page), -1, LVNI_SELECTED);
    return row >= 0 ? g_searchResults.ContactAt(row) : nullptr;
}

// A dialog procedure hands its result to the sender through DWLP_MSGRESULT; the TRUE it returns
// only says that the message was handled.
INT_PTR Answer(HWND page, LONG_PTR result)
{
    SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
    return TRUE;
}

} // namespace

INT_PTR CALLBACK ResultsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        InstallAccelHook(page, IDA_SEARCH_RESULTS);
        g_searchResults.Create(page, IDC_LIST);
        g_wizard.optionChosen = false;
        if (!g_wizard.optionEnabled)
            ShowWindow(GetDlgItem(page, IDC_ADD), SW_HIDE);
        ShowWindow(GetDlgItem(page, IDC_RESULT_COUNT), SW_HIDE);
        EnterCriticalSection(&g_wizard.lock);
        g_wizard.resultsPage = page;
        g_wizard.searching = false;
        LeaveCriticalSection(&g_wizard.lock);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        HWND sheet = GetParent(page);
        switch (header->code) {
        case PSN_SETACTIVE:
            MoveSheetButton(sheet, SHEET_BACK, g_wizard.middlePlace);
            ShowSheetButton(sheet, SHEET_NEXT, false);
            ShowSheetButton(sheet, SHEET_FINISH, true);
            ApplyFinishCaption(sheet);
            ShowWindow(GetDlgItem(page, IDC_RESULT_COUNT), SW_HIDE);
            // Runs on every activation, so returning to this page searches afresh.
            StartSearch(page);
            UpdateResultButtons(page);
            return Answer(page, 0);
        case PSN_WIZBACK:
            EndSearch(page, false);
            return Answer(page, 0);
        case PSN_WIZNEXT:
        case PSN_WIZFINISH:
            CollectChosen(page);
            return Answer(page, 0);
        case LVN_ITEMCHANGED:
        case LVN_ITEMACTIVATE:
            UpdateResultButtons(page);
            UpdateCountText(page);
            return TRUE;
        case LVN_ODSTATECHANGED:
            UpdateCountText(page);
            return TRUE;
        case LVN_COLUMNCLICK:
            g_searchResults.SortByColumn(reinterpret_cast<const NMLISTVIEW *>(lParam)->iSubItem);
            return TRUE;
        case LVN_DELETEITEM:
            // The one place where a row's reference is released, whether a single row or the whole
            // list is deleted.
            if (ITQContact *contact = reinterpret_cast<ITQContact *>(reinterpret_cast<const NMLISTVIEW *>(lParam)->lParam))
                contact->Release();
            return TRUE;
        }
        // This answer also goes to LVN_DELETEALLITEMS. TRUE there would suppress the
        // LVN_DELETEITEM for each row, and the contacts would leak.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_STOP: EndSearch(page, true); return TRUE;
        case IDC_PROPERTIES:
            if (ITQContact *contact = SelectedResult(page))
                ShowContactPropertiesFor(contact, false, ItemText(LoadResString(IDS_FOUND_USER_TITLE)));
            return TRUE;
        case IDC_ADD:
            g_wizard.optionChosen = IsDlgButtonChecked(page, IDC_ADD) == BST_CHECKED;
            UpdateResultButtons(page);
            return TRUE;
        // Also sent by the list on a double click, which thus acts like pressing Finish.
        case IDOK: PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_FINISH, 0); return TRUE;
        case ID_SELECT_ALL_RESULTS: g_searchResults.SelectAll(); return TRUE;
        }
        return FALSE;
    case WM_DRAWITEM:
        if (wParam == IDC_LIST) {
            g_searchResults.OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
            return TRUE;
        }
        return FALSE;
    case WM_MEASUREITEM:
        if (wParam == IDC_LIST) {
            g_searchResults.OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lParam));
            return TRUE;
        }
        return FALSE;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(page, IDC_SEARCH_ANIMATION)) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
            // This message is one of those whose result is returned directly and not through
            // DWLP_MSGRESULT.
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
        }
        return FALSE;
    case WM_DESTROY:
        // Done while the page still receives notifications, so that LVN_DELETEITEM can release the
        // contacts.
        ListView_DeleteAllItems(ListOf(page));
        RemoveAccelHook();
        EnterCriticalSection(&g_wizard.lock);
        // Another page may have registered itself by now, and its handle must stay.
        if (g_wizard.resultsPage == page)
            g_wizard.resultsPage = nullptr;
        LeaveCriticalSection(&g_wizard.lock);
        return FALSE;
    }
    return FALSE;
}
