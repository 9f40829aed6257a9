// The archive search dialog on the real stack: participants added through
// the picker (and their order, which decides who goes to the search
// first), words and dates as the archive service receives them, the end
// date taking in its whole day, dates typed into the fields, dates that
// are no calendar day or end before they start, and the dialog's buttons.
#include "arclive.h"

#include <algorithm>

#include "TKDateCtrls.h"
#include "archive/arcdates.h"
#include "core/tqrestext.h"
#include "provcalls.h"

namespace {

// The value of "key": in the archive's log of the last search.
std::string LastSearchValue(const std::string &seen, const std::string &key)
{
    const size_t search = seen.rfind("\"command\":\"searcharchive\"");
    if (search == std::string::npos)
        return "";
    const size_t begin = seen.rfind('{', search), end = seen.find('}', search);
    const std::string one = seen.substr(begin, end - begin);
    const size_t at = one.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "";
    size_t v = at + key.size() + 3;
    size_t stop = one[v] == '[' ? one.find(']', v) + 1 : one.find_first_of(",}", v);
    return one.substr(v, stop - v);
}

int CountOf(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

std::wstring RowText(HWND list, int row, int column)
{
    wchar_t text[260] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
    return text;
}

int SelectedRow(HWND list) { return (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }

class ArchiveSearch : public ArchiveLive {};

// Participants added one after another are listed in reverse order; the
// top row goes to the search first, the others follow from the second row
// down; the end date takes in its whole day. Opening the dialog again on
// the same criteria reverses the list.
TEST_F(ArchiveSearch, SendsParticipantsWordsAndTheWholeDateRange)
{
    SearchCriteria c;
    c.participants = {L"ann", L"bob"};
    c.start = Day(2023, 3, 1);
    c.end = Day(2023, 3, 31);
    std::vector<std::wstring> shown;
    c.inspect = [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_SEARCH_PARTICIPANTS);
        for (int i = 0; i < (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0); i++)
            shown.push_back(RowText(list, i, 0) + L" " + RowText(list, i, 1) + L" " + RowText(list, i, 2));
        // The dialog is activated before it shows.
        ShowWindow(dialog, SW_SHOWNA);
        EXPECT_TRUE(wb::PrintWindowsPng({dialog}, wb::ScreenshotDir() + "/archive-search.png"));
    };
    ASSERT_NE(nullptr, OpenResults(c));
    EXPECT_EQ((std::vector<std::wstring>{L"Bob Brown bob", L"Ann Example ann"}), shown);
    std::string seen = ArchiveSeen();
    EXPECT_EQ((std::vector<std::wstring>{L"lunch plans"}), RowTexts()) << seen;
    EXPECT_EQ("[\"cn=bob,o=quillet\",\"cn=ann,o=quillet\"]", LastSearchValue(seen, "participants")) << seen;
    EXPECT_EQ("1677628800", LastSearchValue(seen, "start"));  // 2023-03-01 00:00:00
    EXPECT_EQ("1680307199", LastSearchValue(seen, "end"));    // 2023-03-31 23:59:59
    EXPECT_EQ("", LastSearchValue(seen, "text")) << "no words: no text criterion";

    SearchCriteria again;
    again.keepParticipants = true;
    again.start = c.start;
    again.end = c.end;
    Search(again);
    seen = ArchiveSeen();
    EXPECT_EQ("[\"cn=ann,o=quillet\",\"cn=bob,o=quillet\"]", LastSearchValue(seen, "participants")) << seen;
    EXPECT_EQ((std::vector<std::wstring>{L"lunch plans"}), RowTexts());
}

// Sessions of a day are found by a search from that day to that day; an
// open start goes as 0 and the words as the text criterion.
TEST_F(ArchiveSearch, ADayToTheSameDayFindsThatDaysSessions)
{
    SearchCriteria c;
    c.words = L"budget";
    c.start = c.end = Day(2023, 3, 20);
    ASSERT_NE(nullptr, OpenResults(c));
    EXPECT_EQ((std::vector<std::wstring>{L"quarterly budget"}), RowTexts());
    std::string seen = ArchiveSeen();
    EXPECT_EQ("\"budget\"", LastSearchValue(seen, "text"));
    EXPECT_EQ("1679270400", LastSearchValue(seen, "start"));
    EXPECT_EQ("1679356799", LastSearchValue(seen, "end"));

    SearchCriteria open;
    open.words = L"budget";
    open.end = Day(2023, 3, 20);
    Search(open);
    seen = ArchiveSeen();
    EXPECT_EQ("0", LastSearchValue(seen, "start"));
    EXPECT_EQ((std::vector<std::wstring>{L"quarterly budget"}), RowTexts());
}

// The buttons: Remove follows the selection, OK is enabled by words, an
// added or a removed participant; a user chosen twice is listed once, the
// same name with another DN twice; removing the last row selects the new
// last row, removing every row leaves none selected. Cancelling the first
// search closes the window and signs the archive session out.
TEST_F(ArchiveSearch, ButtonsFollowTheCriteriaAndCancelClosesTheWindow)
{
    struct Seen {
        bool removeAtStart = true, removeWithSelection = false, okAfterWords = false, okAfterRemoval = false;
        int rowsAfterChoosing = 0;
        std::vector<std::wstring> dns;
        int selectedAfterRemovingLast = -2, selectedAfterRemovingAll = -2;
        int picks = 0;
    } seen;
    SearchCriteria c;
    c.cancel = true;
    c.inspect = [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_SEARCH_PARTICIPANTS), remove = GetDlgItem(dialog, IDC_REMOVE_USERS),
             ok = GetDlgItem(dialog, IDOK);
        seen.removeAtStart = IsWindowEnabled(remove) != FALSE;
        EnableWindow(ok, FALSE);
        SetDlgItemTextW(dialog, IDC_SEARCH_WORDS, L"x");
        seen.okAfterWords = IsWindowEnabled(ok) != FALSE;

        SearchParticipant annA{L"Ann", L"Example", L"ann", L"cn=ann,o=quillet"};
        SearchParticipant annB{L"Ann", L"Example", L"ann2", L"cn=ann,o=elsewhere"};
        g_testPicker.chosen = {annA, annA, annB};
        SendMessageW(dialog, WM_COMMAND, IDC_FIND_USERS, (LPARAM)GetDlgItem(dialog, IDC_FIND_USERS));
        g_testPicker.chosen = {annA};
        SendMessageW(dialog, WM_COMMAND, IDC_FIND_USERS, (LPARAM)GetDlgItem(dialog, IDC_FIND_USERS));
        g_testPicker.chosen.clear();
        seen.picks = g_testPicker.runs;
        seen.rowsAfterChoosing = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < seen.rowsAfterChoosing; i++)
            seen.dns.push_back(RowText(list, i, 2));
        seen.removeWithSelection = IsWindowEnabled(remove) != FALSE;

        // The last row removed: the new last row is selected.
        LVITEMW none = {};
        none.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
        LVITEMW pick = {};
        pick.state = pick.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, 1, (LPARAM)&pick);
        SetDlgItemTextW(dialog, IDC_SEARCH_WORDS, L"");
        EnableWindow(ok, FALSE);
        SendMessageW(dialog, WM_COMMAND, IDC_REMOVE_USERS, (LPARAM)remove);
        seen.okAfterRemoval = IsWindowEnabled(ok) != FALSE;
        seen.selectedAfterRemovingLast = SelectedRow(list);
        SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&pick);
        SendMessageW(dialog, WM_COMMAND, IDC_REMOVE_USERS, (LPARAM)remove);
        seen.selectedAfterRemovingAll = SelectedRow(list);
    };
    EXPECT_EQ(nullptr, OpenResults(c));
    EXPECT_FALSE(seen.removeAtStart);
    EXPECT_TRUE(seen.okAfterWords);
    EXPECT_EQ(2, seen.picks);
    EXPECT_EQ(2, seen.rowsAfterChoosing);
    EXPECT_EQ((std::vector<std::wstring>{L"ann2", L"ann"}), seen.dns) << "newest on top, the same DN once";
    EXPECT_TRUE(seen.removeWithSelection);
    EXPECT_TRUE(seen.okAfterRemoval) << "the date fields always report a text";
    EXPECT_EQ(0, seen.selectedAfterRemovingLast);
    EXPECT_EQ(-1, seen.selectedAfterRemovingAll);

    EXPECT_TRUE(results() == nullptr || !results()->m_hWnd) << "the first search cancelled: no window";
    EXPECT_TRUE(PumpUntil([&] { return server.Send("archive log").find("logout") != std::string::npos; }))
        << "the archive session was signed out";
    EXPECT_EQ(std::string::npos, ArchiveSeen().find("searcharchive"));
}

// What the fields answer for typed text: an empty text unchecks the field,
// a date is taken, anything else gets message 229 naming the field, keeps
// the field's focus and is not taken.
TEST_F(ArchiveSearch, TypedDatesAreReadOrRefusedWithTheFieldsName)
{
    struct Answer {
        int accept, empty, year, month, day;
        bool focused;
    };
    std::vector<Answer> answers;
    SearchCriteria c;
    c.cancel = true;
    c.inspect = [&](HWND dialog) {
        struct Typed {
            int field;
            const wchar_t *text;
        } typed[] = {{IDC_START_DATE, L""}, {IDC_START_DATE, L"2023-03-14"}, {IDC_END_DATE, L"2023-02-30"},
                     {IDC_START_DATE, L"Smarch 45"}};
        for (const Typed &t : typed) {
            HWND picker = GetDlgItem(dialog, t.field);
            SetFocus(GetDlgItem(dialog, IDOK));
            std::wstring text = t.text;
            DatePickerNotify n = {};
            n.hdr.hwndFrom = picker;
            n.hdr.idFrom = (UINT_PTR)t.field;
            n.hdr.code = 3;
            n.text = &text[0];
            n.textLength = (int)text.size();
            SendMessageW(dialog, WM_NOTIFY, (WPARAM)t.field, (LPARAM)&n);
            answers.push_back({n.accept, n.empty, n.year, n.month, n.day, GetFocus() == picker});
        }
    };
    EXPECT_EQ(nullptr, OpenResults(c));
    ASSERT_EQ(4u, answers.size());
    EXPECT_EQ(1, answers[0].accept);
    EXPECT_EQ(1, answers[0].empty);
    EXPECT_EQ(1, answers[1].accept);
    EXPECT_EQ(2023, answers[1].year);
    EXPECT_EQ(3, answers[1].month);
    EXPECT_EQ(14, answers[1].day);
    for (int i : {2, 3}) {
        EXPECT_EQ(0, answers[(size_t)i].accept) << i;
        EXPECT_TRUE(answers[(size_t)i].focused) << i;
    }
    std::vector<wb::BoxRecord> boxes = MessageBoxes();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(ResFormat(IDS_BAD_DATE, "s", Res(IDS_END_FIELD).c_str()), boxes[0].text);
    EXPECT_EQ(ResFormat(IDS_BAD_DATE, "s", Res(IDS_START_FIELD).c_str()), boxes[1].text);
    EXPECT_EQ((UINT)MB_ICONEXCLAMATION, boxes[1].flags & MB_ICONMASK);
}

// Stored criteria rebuilt without the dialog: a day that is no calendar day
// never reaches the search (message 229), an end before the start gets
// message 523 and no search; an open start, an open end and equal days are
// searched.
TEST_F(ArchiveSearch, StoredDatesAreCheckedBeforeASearchIsMade)
{
    SearchCriteria none;
    none.words = L"no such words anywhere";
    ASSERT_NE(nullptr, OpenResults(none));
    ArchiveSeen();
    struct Case {
        const char *name;
        SYSTEMTIME start, end;
        bool built;
        UINT message;
    } cases[] = {
        {"month 13", Day(2023, 13, 1), {}, false, IDS_BAD_DATE},
        {"30 February", {}, Day(2023, 2, 30), false, IDS_BAD_DATE},
        {"end before start", Day(2023, 3, 20), Day(2023, 3, 1), false, IDS_END_BEFORE_START},
        {"open start", {}, Day(2023, 3, 1), true, 0},
        {"open end", Day(2023, 3, 1), {}, true, 0},
        {"equal days", Day(2023, 3, 1), Day(2023, 3, 1), true, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        wb::ClearBoxes();
        CLogSearchDlg hidden;
        CUserList participants;
        hidden.SetParticipants(&participants);
        hidden.SetWords(L"lunch");
        hidden.SetDates(k.start, k.end);
        // The results window's archive session, as FetchAllSessions lends it.
        ITQUser *archive = results()->GetArchiveUser();
        ASSERT_TRUE(archive);
        archive->AddRef();
        hidden.SetArchiveUser(archive);
        EXPECT_EQ(k.built, hidden.BuildArchiveSearch());
        std::vector<wb::BoxRecord> boxes = MessageBoxes();
        if (k.message) {
            ASSERT_EQ(1u, boxes.size());
            const std::wstring field = Res(k.start.wMonth == 13 ? IDS_START_FIELD : IDS_END_FIELD);
            EXPECT_EQ(k.message == IDS_BAD_DATE ? ResFormat(IDS_BAD_DATE, "s", field.c_str()) : Res(IDS_END_BEFORE_START),
                      boxes[0].text);
        }
        EXPECT_EQ(0, CountOf(ArchiveSeen(), "searcharchive"));
    }
}

} // namespace
