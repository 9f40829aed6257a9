// The directory search on the real stack (broker, provider, engine, test
// server with contacts/contactlive-users.json): the add-contact wizard
// finding people on the server and adding one into the list's folder, a
// user id typed instead, the user picker's pages, the result list's
// columns, sorting and hover card, and the benchmark of a search with 5,000
// results.
#include "support/contactlive.h"

#include <commctrl.h>
#include <prsht.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "core/tqclres.h"
#include "directory/searchresults.h"
#include "directory/searchwizard.h"
#include "directory/userpicker.h"
#include "settings/prefsstore.h"
#include "support/livepeer.h"
#include "support/srvcontrol.h"

namespace {

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

bool Shown(HWND window) { return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE); }

// The DNs of the result rows, in row order.
std::vector<std::wstring> ResultDNs()
{
    std::vector<std::wstring> dns;
    int count = ListView_GetItemCount(g_searchResults.m_hWnd);
    for (int i = 0; i < count; ++i)
        dns.push_back(Str(ProvContactGetDN(g_searchResults.ContactAt(i))));
    return dns;
}

void SelectResult(HWND list, const wchar_t *dn)
{
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    int count = ListView_GetItemCount(list);
    for (int i = 0; i < count; ++i)
        if (Str(ProvContactGetDN(g_searchResults.ContactAt(i))) == dn)
            ListView_SetItemState(list, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// The results page once its search has ended and its rows are in.
bool WaitForResults(HWND sheet, DWORD ms = 30000)
{
    return wb::PumpUntil(
        [&] {
            HWND page = CurrentPage(sheet);
            return page && page == WizardResultsPage() && !WizardSearching() &&
                   Shown(GetDlgItem(page, IDC_RESULT_COUNT));
        },
        ms);
}

class Directory : public LiveContacts {
protected:
    void TearDown() override
    {
        wb::SetDialogHandler(nullptr);
        LiveContacts::TearDown();
    }
};

// A search by name on the server's directory, one of its results added to
// the folder of the selected contact; the list shows it, and so does a
// second sign-in.
TEST_F(Directory, AddContactWizardFindsPeopleAndAddsTheChosenOne)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"wiz"));
    tree().SelectAndReveal(Row(L"Bob"));  // in Work: the wizard adds there
    std::wstring finish, count;
    std::vector<std::wstring> found;
    bool optionHidden = false;
    wb::SetDialogHandler([&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        SetDlgItemTextW(page, IDC_NAME, L"Fin");
        wb::Pump();
        finish = TextOf(GetDlgItem(sheet, SHEET_FINISH));
        PropSheet_PressButton(sheet, PSBTN_NEXT);
        if (!WaitForResults(sheet))
            return IDCANCEL;
        page = CurrentPage(sheet);
        found = ResultDNs();
        count = TextOf(GetDlgItem(page, IDC_RESULT_COUNT));
        optionHidden = !Shown(GetDlgItem(page, IDC_ADD));
        UpdateWindow(sheet);
        wb::SavePng(wb::PrintWindows({sheet}), wb::ScreenshotDir() + "/add-contact-wizard.png");
        SelectResult(GetDlgItem(page, IDC_LIST), L"cn=frank,o=quillet");
        wb::Pump();
        PropSheet_PressButton(sheet, PSBTN_FINISH);
        return wb::PumpUntil([&] { return !IsWindow(sheet); }, 5000) ? 0 : IDCANCEL;
    });
    ASSERT_TRUE(ctrl.AddContactDialog());
    EXPECT_EQ(Str(LoadResString(IDS_ADD_CONTACT_FINISH)), finish);
    // Both Finders, by first name; the first one selected.
    EXPECT_EQ((std::vector<std::wstring>{L"cn=frank,o=quillet", L"cn=gina,o=quillet"}), found);
    EXPECT_EQ(L"2 found, 1 selected", count);
    EXPECT_TRUE(optionHidden);
    ContactTreeItem *frank = RowByDN(L"cn=frank,o=quillet");
    ASSERT_TRUE(frank);
    ASSERT_TRUE(frank->parent);
    EXPECT_EQ(L"Work", Str(frank->parent->name));
    EXPECT_EQ(frank, tree().GetCaret());
    // The chosen users are let go after the run.
    EXPECT_EQ(0, WizardChosenUsers().GetCount());

    // A user id typed on the first page is added without a search.
    tree().ClearSelection();
    bool finishShown = false;
    wb::SetDialogHandler([&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        CheckRadioButton(page, IDC_BY_NAME, IDC_BY_USERID, IDC_BY_USERID);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_BY_USERID, BN_CLICKED), 0);
        SetDlgItemTextW(page, IDC_USERID, L"gina");
        wb::Pump();
        finishShown = Shown(GetDlgItem(sheet, SHEET_FINISH)) && !Shown(GetDlgItem(sheet, SHEET_NEXT));
        PropSheet_PressButton(sheet, PSBTN_FINISH);
        return wb::PumpUntil([&] { return !IsWindow(sheet); }, 5000) ? 0 : IDCANCEL;
    });
    ASSERT_TRUE(ctrl.AddContactDialog());
    EXPECT_TRUE(finishShown);
    ContactTreeItem *gina = RowByDN(L"cn=gina,o=quillet");
    ASSERT_TRUE(gina);
    EXPECT_EQ(nullptr, gina->parent);

    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"wiz"));
    ASSERT_TRUE(RowByDN(L"cn=frank,o=quillet"));
    EXPECT_EQ(L"Work", Str(RowByDN(L"cn=frank,o=quillet")->parent->name));
    EXPECT_TRUE(RowByDN(L"cn=gina,o=quillet"));
}

// Criteria that hold only "*" count as empty; Back during a search stops it
// and shows nothing; coming back starts a new search.
TEST_F(Directory, CriteriaAndBackDuringASearch)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"wiz"));
    TestServerControl control;
    ASSERT_TRUE(control.Connect(controlPort));
    bool nextWithStars = true, nextWithName = false, emptyAfterBack = false;
    int rowsAgain = 0;
    std::vector<std::wstring> warnings;
    wb::SetDialogHandler([&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        HWND next = GetDlgItem(sheet, SHEET_NEXT);
        SetDlgItemTextW(page, IDC_NAME, L"**");
        wb::Pump();
        nextWithStars = IsWindowEnabled(next) != FALSE;
        SetDlgItemTextW(page, IDC_NAME, L"Fin*");
        wb::Pump();
        nextWithName = IsWindowEnabled(next) != FALSE;
        // The search waits at the server: Back ends it with nothing shown.
        control.Send("set {\"command\":\"getresults\",\"times\":1,\"delay_ms\":1500}");
        PropSheet_PressButton(sheet, PSBTN_NEXT);
        wb::PumpUntil([&] { return WizardSearching(); }, 5000);
        PropSheet_PressButton(sheet, PSBTN_BACK);
        wb::Pump();
        emptyAfterBack = ListView_GetItemCount(g_searchResults.m_hWnd) == 0;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
        if (WaitForResults(sheet))
            rowsAgain = ListView_GetItemCount(g_searchResults.m_hWnd);
        return IDCANCEL;
    });
    EXPECT_FALSE(ctrl.AddContactDialog());
    EXPECT_FALSE(nextWithStars);
    EXPECT_TRUE(nextWithName);
    EXPECT_TRUE(emptyAfterBack);
    EXPECT_EQ(2, rowsAgain);
    // The "*" was not needed: the user was told so each time.
    size_t told = 0;
    for (const wb::BoxRecord &box : wb::Boxes())
        if (box.messageBox && box.text.find(Str(LoadResString(IDS_WILDCARD))) == 0)
            ++told;
    EXPECT_EQ(2u, told);
}

// The user picker: its first page shows the contact list (all of it when
// nobody is online), preselects the main list's selection only when one of
// them is online, finishes with the page's selection; the directory pages
// give a typed user id.
TEST_F(Directory, UserPickerChoosesFromTheListOrByTypedUserId)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"picker"));
    tree().SelectAndReveal(Row(L"Dave"));
    UserPicker picker;
    bool daveSelected = true;
    size_t shownContacts = 0;
    wb::SetDialogHandler([&](HWND sheet) {
        wb::Pump();
        CContactsTree &list = picker.list->Tree();
        for (ContactTreeItem *row : list.Rows())
            shownContacts += row->kind == ContactTreeItem::KIND_CONTACT;
        daveSelected = list.GetNextSelected(nullptr) && Str(list.GetNextSelected(nullptr)->name) == L"Dave";
        list.SelectAndReveal(list.FindRowByDN(L"cn=bob,o=quillet"));
        wb::Pump();
        PropSheet_PressButton(sheet, PSBTN_FINISH);
        return wb::PumpUntil([&] { return !IsWindow(sheet); }, 5000) ? 0 : IDCANCEL;
    });
    ResetWizardSearch();
    ASSERT_TRUE(RunUserPickerWizard(&picker, host.hwnd()));
    EXPECT_EQ(nullptr, picker.list);
    // Nobody is online: the list shows everyone; Dave was offline, so the
    // first row is selected, not Dave.
    EXPECT_EQ(4u, shownContacts);
    EXPECT_FALSE(daveSelected);
    ASSERT_EQ(1, GetPickedUserCount());
    CComPtr<ITQContact> picked;
    picked.Attach(GetPickedUser(0));
    EXPECT_EQ(L"cn=bob,o=quillet", Str(ProvContactGetDN(picked)));
    EXPECT_EQ(nullptr, GetPickedUser(1));
    EndWizardSearch();
    EXPECT_EQ(0, GetPickedUserCount());

    // Dave online: he is preselected; a double click finishes at once.
    Peer dave;
    ASSERT_EQ(S_OK, dave.SignIn(L"dave", L"dave-pw", tls));
    ASSERT_EQ(S_OK, ProvUserSetAvailability(dave.user, TQPrsAvailable, L"", L""));
    ASSERT_TRUE(PumpPresenceUntil([&] { return Row(L"Dave") && Row(L"Dave")->presence == TQPrsAvailable; }));
    tree().SelectAndReveal(Row(L"Dave"));
    wb::SetDialogHandler([&](HWND sheet) {
        wb::Pump();
        CContactsTree &list = picker.list->Tree();
        daveSelected = list.GetNextSelected(nullptr) && Str(list.GetNextSelected(nullptr)->name) == L"Dave";
        RECT r;
        list.UpdateWindow();
        list.GetRowRect(list.GetNextSelected(nullptr), false, &r);
        wb::DoubleClick(list.m_hWnd, 60, (r.top + r.bottom) / 2);
        return wb::PumpUntil([&] { return !IsWindow(sheet); }, 5000) ? 0 : IDCANCEL;
    });
    ResetWizardSearch();
    ASSERT_TRUE(RunUserPickerWizard(&picker, host.hwnd()));
    EXPECT_TRUE(daveSelected);
    ASSERT_EQ(1, GetPickedUserCount());
    EndWizardSearch();

    // To the directory pages, and a typed user id.
    wb::SetDialogHandler([&](HWND sheet) {
        SendMessageW(CurrentPage(sheet), WM_COMMAND, MAKEWPARAM(IDC_SEARCH_DIRECTORY, BN_CLICKED), 0);
        wb::Pump();
        HWND page = CurrentPage(sheet);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_BY_USERID, BN_CLICKED), 0);
        SetDlgItemTextW(page, IDC_USERID, L"frank");
        wb::Pump();
        PropSheet_PressButton(sheet, PSBTN_FINISH);
        return wb::PumpUntil([&] { return !IsWindow(sheet); }, 5000) ? 0 : IDCANCEL;
    });
    ResetWizardSearch();
    ASSERT_TRUE(RunUserPickerWizard(&picker, host.hwnd()));
    EXPECT_EQ(0, GetPickedUserCount());
    CComPtr<ITQContact> typed;
    typed.Attach(LookupTypedUser());
    ASSERT_TRUE(typed);
    EXPECT_EQ(L"cn=frank,o=quillet", Str(ProvContactGetDN(typed)));
    EndWizardSearch();
}

// The result list on a window of the case's own, its rows the people of a
// search: columns from the settings, their order and widths kept, sorting
// by any column both ways, by presence in its own order, the column
// chooser and the hover card.
class ResultList : public Directory {
protected:
    void Attach()
    {
        RECT client;
        GetClientRect(page.hwnd(), &client);
        HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED, 0, 0,
                                    client.right, client.bottom, page.hwnd(),
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_LIST)), nullptr, nullptr);
        ASSERT_TRUE(list);
        ASSERT_TRUE(g_searchResults.Create(page.hwnd(), IDC_LIST));
    }
    // The people a search for `name` finds, as rows (each holding a
    // reference).
    void Fill(const wchar_t *name)
    {
        CComPtr<ITQUserSearch> search;
        ASSERT_EQ(S_OK, ProvUserCreateUserSearch(User(), &search));
        long count = 0;
        ASSERT_EQ(S_OK, ProvUserSearchBasicSearch(search, name, &count));
        for (long i = 0; i < count; ++i) {
            ITQContact *contact = nullptr;
            ASSERT_EQ(S_OK, ProvUserSearchGetResult(search, i, &contact));
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = i;
            item.pszText = const_cast<wchar_t *>(L"");
            item.lParam = reinterpret_cast<LPARAM>(contact);
            SendMessageW(g_searchResults.m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
    void Detach()
    {
        int count = ListView_GetItemCount(g_searchResults.m_hWnd);
        for (int i = 0; i < count; ++i)
            g_searchResults.ContactAt(i)->Release();
        ListView_DeleteAllItems(g_searchResults.m_hWnd);
        DestroyWindow(g_searchResults.m_hWnd);
    }
    std::vector<int> Types()
    {
        std::vector<int> types;
        for (const SearchColumnEntry &c : g_searchResults.ShownColumns())
            types.push_back(c.type);
        return types;
    }
    ResultList()
    {
        page.onMessage = [](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
            if (wParam != IDC_LIST || (msg != WM_DRAWITEM && msg != WM_MEASUREITEM))
                return false;
            if (msg == WM_DRAWITEM)
                g_searchResults.OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
            else
                g_searchResults.OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lParam));
            *result = TRUE;
            return true;
        };
    }
    wb::Host page{480, 300, L"Results"};
};

TEST_F(ResultList, ColumnsFromTheSettingsAndBackIntoThem)
{
    BenchSeams seams;
    ASSERT_EQ(S_OK, SignIn(L"picker"));  // a list no other case adds to
    struct Case {
        const char *what;
        const wchar_t *order, *widths;
        std::vector<int> types;
        bool fitted;
    } cases[] = {
        {"nothing stored: the default", L"", L"",
         {IDS_COLUMN_PRESENCE, IDS_COLUMN_FIRST_NAME, IDS_COLUMN_LAST_NAME, IDS_COLUMN_USERID}, true},
        {"a stored order and widths", L"Full Name,,User ID", L"120,,80", {IDS_COLUMN_FULL_NAME, IDS_COLUMN_USERID},
         false},
        {"an unknown title: the default", L"Full Name,Vollst\u00e4ndiger Name", L"120,80",
         {IDS_COLUMN_PRESENCE, IDS_COLUMN_FIRST_NAME, IDS_COLUMN_LAST_NAME, IDS_COLUMN_USERID}, false},
        {"a width of 0: fitted", L"Full Name,User ID", L"0,80", {IDS_COLUMN_FULL_NAME, IDS_COLUMN_USERID}, true},
        {"a width over 2000: fitted", L"Full Name,User ID", L"2001,80", {IDS_COLUMN_FULL_NAME, IDS_COLUMN_USERID},
         true},
        {"eight titles: the default", L"Status,Status,Status,Status,Status,Status,Status,Status", L"",
         {IDS_COLUMN_PRESENCE, IDS_COLUMN_FIRST_NAME, IDS_COLUMN_LAST_NAME, IDS_COLUMN_USERID}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_prefsStore.SetSearchColumnOrder(c.order);
        g_prefsStore.SetSearchColumnWidths(c.widths);
        ASSERT_NO_FATAL_FAILURE(Attach());
        EXPECT_EQ(c.types, Types());
        std::vector<SearchColumnEntry> shown = g_searchResults.ShownColumns();
        if (c.fitted) {
            RECT client;
            GetClientRect(g_searchResults.m_hWnd, &client);
            int total = 0;
            for (const SearchColumnEntry &e : shown)
                total += e.width;
            EXPECT_GE(total, client.right - GetSystemMetrics(SM_CXVSCROLL) - static_cast<int>(shown.size()));
            if (shown.front().type == IDS_COLUMN_PRESENCE) {
                EXPECT_EQ(20, shown.front().width);
            }
        } else if (!shown.empty() && shown.front().type == IDS_COLUMN_FULL_NAME) {
            EXPECT_EQ(120, shown.front().width);
        }
        Detach();
    }
    // What the list shows at the end is stored: titles and widths.
    g_prefsStore.SetSearchColumnOrder(L"");
    g_prefsStore.SetSearchColumnWidths(L"");
    ASSERT_NO_FATAL_FAILURE(Attach());
    g_searchResults.OnToggleColumn(ID_RESULT_COLUMN_FIRST);      // the presence column goes
    g_searchResults.OnToggleColumn(ID_RESULT_COLUMN_FIRST + 6);  // the title comes
    ListView_SetColumnWidth(g_searchResults.m_hWnd, g_searchResults.ColumnOfType(IDS_COLUMN_TITLE), 77);
    Detach();
    EXPECT_EQ(L"First Name,Last Name,User ID,Title", Str(g_prefsStore.GetSearchColumnOrder()));
    std::wstring widths = Str(g_prefsStore.GetSearchColumnWidths());
    EXPECT_EQ(L",77", widths.substr(widths.rfind(L',')));
    // A column over 2000 pixels wide stores nothing.
    ASSERT_NO_FATAL_FAILURE(Attach());
    ListView_SetColumnWidth(g_searchResults.m_hWnd, 1, 2100);
    Detach();
    EXPECT_EQ(L"First Name,Last Name,User ID,Title", Str(g_prefsStore.GetSearchColumnOrder()));
    g_prefsStore.SetSearchColumnOrder(L"");
    g_prefsStore.SetSearchColumnWidths(L"");
}

TEST_F(ResultList, SortingChooserAndHoverCard)
{
    BenchSeams seams;
    ASSERT_EQ(S_OK, SignIn(L"picker"));  // a list no other case adds to
    // Four people with four presences.
    Peer bob, carol, dave;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));
    ASSERT_EQ(S_OK, dave.SignIn(L"dave", L"dave-pw", tls));
    ASSERT_EQ(S_OK, ProvUserSetAvailability(bob.user, TQPrsBusy, L"", L""));
    ASSERT_EQ(S_OK, ProvUserSetAvailability(carol.user, TQPrsAway, L"", L""));
    ASSERT_EQ(S_OK, ProvUserSetAvailability(dave.user, TQPrsAvailable, L"", L""));
    g_prefsStore.SetSearchColumnOrder(L"");
    g_prefsStore.SetSearchColumnWidths(L"");
    ASSERT_NO_FATAL_FAILURE(Attach());
    ASSERT_NO_FATAL_FAILURE(Fill(L"Works"));   // nobody: names only
    ASSERT_NO_FATAL_FAILURE(Fill(L"Bob"));
    ASSERT_NO_FATAL_FAILURE(Fill(L"Carol"));
    ASSERT_NO_FATAL_FAILURE(Fill(L"Dave"));
    ASSERT_NO_FATAL_FAILURE(Fill(L"Erin"));
    ASSERT_EQ(4, ListView_GetItemCount(g_searchResults.m_hWnd));
    // The first column is the presence: the sort takes the next one.
    g_searchResults.SortByFirstColumn();
    EXPECT_EQ(IDS_COLUMN_FIRST_NAME, g_searchResults.SortType());
    const std::vector<std::wstring> byName = {L"cn=bob,o=quillet", L"cn=carol,o=quillet", L"cn=dave,o=quillet",
                                              L"cn=erin,o=quillet"};
    EXPECT_EQ(byName, ResultDNs());
    // A click on the same header twice reverses the order.
    const int first = g_searchResults.ColumnOfType(IDS_COLUMN_FIRST_NAME);
    g_searchResults.SortByColumn(first);
    EXPECT_EQ(std::vector<std::wstring>(byName.rbegin(), byName.rend()), ResultDNs());
    g_searchResults.SortByColumn(first);
    EXPECT_EQ(byName, ResultDNs());
    // By presence: Available, Busy, Away, then Offline.
    g_searchResults.SortByColumn(g_searchResults.ColumnOfType(IDS_COLUMN_PRESENCE));
    EXPECT_EQ((std::vector<std::wstring>{L"cn=dave,o=quillet", L"cn=bob,o=quillet", L"cn=carol,o=quillet",
                                         L"cn=erin,o=quillet"}),
              ResultDNs());
    // Hiding the sort column: the first column in display order sorts.
    g_searchResults.SortByColumn(g_searchResults.ColumnOfType(IDS_COLUMN_LAST_NAME));
    g_searchResults.RemoveColumn(IDS_COLUMN_LAST_NAME);
    g_searchResults.RemoveColumn(IDS_COLUMN_PRESENCE);
    g_searchResults.Sort();
    EXPECT_EQ(byName, ResultDNs());
    // The chooser lists the seven titles, the shown ones checked.
    g_searchResults.ShowColumnChooser({10, 10});
    const wb::PopupRecord &menu = wb::PopupMenus().back();
    ASSERT_EQ(7u, menu.ids.size());
    EXPECT_EQ(static_cast<UINT>(ID_RESULT_COLUMN_FIRST), menu.ids[0]);
    EXPECT_FALSE(menu.states[0] & MFS_CHECKED);  // presence, hidden now
    EXPECT_TRUE(menu.states[1] & MFS_CHECKED);   // first name
    UpdateWindow(page.hwnd());
    EXPECT_GT(wb::PrintWindows({page.hwnd()}).PaintedShare(), 0.01);
    // The hover card: the display name, with e-mail and telephone when the
    // user has them (a looked-up user carries the directory's attributes).
    CComPtr<ITQContact> frank, gina;
    ASSERT_EQ(S_OK, ProvUserLookupUser(User(), L"frank", &frank));
    ASSERT_EQ(S_OK, ProvUserLookupUser(User(), L"gina", &gina));
    EXPECT_EQ(L"Frank Finder\r\nfrank@example.org\r\n555-0199", Str(CResultsTip::TextFor(frank)));
    EXPECT_EQ(L"Gina Finder", Str(CResultsTip::TextFor(gina)));
    Detach();
    g_prefsStore.SetSearchColumnOrder(L"");
    g_prefsStore.SetSearchColumnWidths(L"");
}

// A directory search that finds 5,000 people: the search itself through
// the engine and the server, and the result list filling and sorting them
// (goal: under half a second). Times reported, not asserted.
TEST_F(Directory, BenchFiveThousandResults)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"wiz"));
    auto now = [] { return std::chrono::steady_clock::now(); };
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    double search = 0, fill = 0, resort = 0;
    int rows = 0;
    wb::SetDialogHandler([&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        SetDlgItemTextW(page, IDC_NAME, L"Contact");
        wb::Pump();
        auto a = now();
        PropSheet_PressButton(sheet, PSBTN_NEXT);
        if (!WaitForResults(sheet, 120000))
            return IDCANCEL;
        search = ms(a, now());
        page = CurrentPage(sheet);
        // The page's own fetch once more: the rows go, come back, sorted.
        a = now();
        SendMessageW(page, WM_COMMAND, IDC_STOP, 0);
        fill = ms(a, now());
        rows = ListView_GetItemCount(g_searchResults.m_hWnd);
        a = now();
        g_searchResults.SortByColumn(g_searchResults.ColumnOfType(IDS_COLUMN_LAST_NAME));
        resort = ms(a, now());
        return IDCANCEL;
    });
    ctrl.AddContactDialog();
    EXPECT_EQ(5000, rows);
    std::printf("[bench] directory search finding %d people: the search and the first fill %.0f ms; the list "
                "filled and sorted %.0f ms (goal under 500 ms); sorted again by last name %.0f ms\n",
                rows, search, fill, resort);
}

} // namespace
