// The conversation windows' dialogs on the bench with the English library:
// the recent chat rooms and the join dialog, the available files, the find
// dialog on a real rich-edit control, the add-name dialog and the
// invitation dialog over the fake provider; saved conversation files and
// the addresses handed to the shell.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "convdlgs/addname.h"
#include "convdlgs/availfilesdlg.h"
#include "convdlgs/findtext.h"
#include "convdlgs/invitation.h"
#include "convdlgs/invitewiring.h"
#include "core/clientwindows.h"
#include "core/eventwindows.h"
#include "convdlgs/joinchat.h"
#include "convdlgs/recentrooms.h"
#include "convdlgs/savedconv.h"
#include "convdlgs/shelllinks.h"
#include "mainwnd/mainwnd.h"
#include "support/provtest.h"
#include "util/clutilsound.h"
#include "util/clutilsoundplayer.h"
#include "util/postpayload.h"

namespace {

// The buffer starts out empty, so a window without text gives an empty string. Texts longer than
// 1023 characters are cut.
std::wstring Text(HWND window)
{
    wchar_t text[1024] = L"";
    ::GetWindowTextW(window, text, 1024);
    return text;
}

// Runs a modal dialog; `drive` gets its window once it is up and answers
// the command to end it with.
template <class D> INT_PTR RunModal(D &dialog, HWND owner, std::function<int(HWND)> drive)
{
    // The handler has to be in place before DoModal, which does not return until the dialog has
    // ended. A drive function that ended the dialog itself, or posted the command for it, returns
    // 0.
    wb::SetDialogHandler(drive);
    INT_PTR result = dialog.DoModal(owner);
    // The drive function often captures locals of the test by reference, so it must not stay
    // installed once they are gone. The handler put back here leaves later modeless dialogs open.
    wb::SetDialogHandler([](HWND) { return 0; });
    return result;
}

// Message boxes shown since the last wb::ClearBoxes (dialogs not counted).
size_t MessageBoxes()
{
    size_t n = 0;
    for (const wb::BoxRecord &b : wb::Boxes())
        n += b.messageBox ? 1 : 0;
    return n;
}

// Common ground of the dialog tests: seams in place of the shell, sounds and timers, message boxes
// answered with OK, and a host window as owner. Derived fixtures call this SetUp first and this
// TearDown last.
class ConvDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wb::InstallClientSeams();
        wb::AnswerBoxes(IDOK);
        // Drops boxes recorded by earlier tests, so counts and index 0 refer to this test.
        wb::ClearBoxes();
        // Modeless dialogs stay open; modal runs set their own handler.
        wb::SetDialogHandler([](HWND) { return 0; });
    }
    void TearDown() override
    {
        wb::SetDialogHandler(nullptr);
        wb::RestoreClientSeams();
    }
    // Belongs to the base class, so it outlives the members of derived fixtures; their handlers on
    // it have to be taken off in TearDown.
    wb::Host host;
};

// ---- recent chat rooms ----

TEST(RecentRooms, TheNameGoesFirstAndTheListKeepsFourWithoutCaseDuplicates)
{
    // One character over the limit of 64.
    const std::wstring long65(65, L'r');
    struct Case {
        const wchar_t *name, *list, *expected;
        bool changed;
    } const cases[] = {
        {L"gamma", L"alpha~~beta~~gamma~~delta", L"gamma~~alpha~~beta~~delta", true},
        {L"epsilon", L"alpha~~beta~~gamma~~delta", L"epsilon~~alpha~~beta~~gamma", true},
        {L"ALPHA", L"alpha~~beta", L"ALPHA~~beta", true},
        {L"Alpha", L"alpha", L"alpha", false},
        {L"room", L"", L"room", true},
        {L"b", L"a", L"b~~a", true},
    };
    for (const Case &c : cases) {
        _bstr_t list(c.list);
        // The list is changed in place and the result says whether it changed. A known room moves
        // to the front in its new spelling, and a fifth room pushes out the last. When the first
        // room is the sole entry and differs in case alone, the list stays as it was and the
        // result is false.
        EXPECT_EQ(c.changed, AddRecentChatRoom(c.name, list)) << c.name << " into " << c.list;
        EXPECT_STREQ(c.expected, (const wchar_t *)list) << c.name << " into " << c.list;
    }
    // A name longer than a room name's room is cut, in the list and when read.
    _bstr_t list(L"");
    AddRecentChatRoom(long65.c_str(), list);
    EXPECT_EQ(64u, list.length());
    // Reading cuts names as well, so a stored list holding an overlong name still gives names of
    // at most 64 characters.
    std::vector<std::wstring> names = SplitRecentRooms((L"a~~" + long65).c_str());
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ(64u, names[1].size());
    EXPECT_TRUE(SplitRecentRooms(L"").empty());
}

TEST_F(ConvDlgTest, JoinDialogStartsDisabledWhenEmptyAndTakesATypedName)
{
    CJoinChatRoom empty;
    // Starts with the value the test does not expect, so a drive function that did not run is
    // noticed.
    bool okEnabled = true;
    int entries = -1;
    // The drive function sends OK with an empty field and then answers Cancel. Had the OK ended
    // the dialog, DoModal would have returned IDOK.
    EXPECT_EQ(IDCANCEL, RunModal(empty, host.hwnd(), [&](HWND d) {
                  okEnabled = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
                  entries = (int)::SendDlgItemMessageW(d, IDC_RECENT_ROOMS, CB_GETCOUNT, 0, 0);
                  // Enter with nothing typed does not end it.
                  ::SendMessageW(d, WM_COMMAND, IDOK, 0);
                  return IDCANCEL;
              }));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(0, entries);
    EXPECT_EQ(0u, empty.m_roomName.length());

    struct Case {
        const wchar_t *recent, *typed, *expected;
    } const cases[] = {
        {L"alpha~~beta~~gamma~~delta", L"gamma", L"gamma~~alpha~~beta~~delta"},
        {L"alpha~~beta~~gamma~~delta", L"epsilon", L"epsilon~~alpha~~beta~~gamma"},
        {L"alpha~~beta", L"ALPHA", L"ALPHA~~beta"},
    };
    for (const Case &c : cases) {
        CJoinChatRoom dialog;
        // The stored list goes in through this member and comes back through it, updated by the
        // OK.
        dialog.m_recentRooms = c.recent;
        std::wstring first;
        EXPECT_EQ(IDOK, RunModal(dialog, host.hwnd(), [&](HWND d) {
                      HWND box = ::GetDlgItem(d, IDC_RECENT_ROOMS);
                      // Read before the new text is set, as it shows what the dialog filled in by
                      // itself.
                      first = Text(box);
                      ::SetWindowTextW(box, c.typed);
                      ::SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                      // The OK sent just above has already ended the dialog, so no further command
                      // is needed.
                      return 0;
                  }));
        EXPECT_EQ(L"alpha", first) << "the most recent room is in the field";
        EXPECT_STREQ(c.typed, (const wchar_t *)dialog.m_roomName);
        EXPECT_STREQ(c.expected, (const wchar_t *)dialog.m_recentRooms);
    }
}

TEST_F(ConvDlgTest, JoinDialogFieldTakesSixtyFourCharactersAndEnablesJoin)
{
    CJoinChatRoom dialog;
    std::wstring typed;
    bool enabledAfter = false;
    RunModal(dialog, host.hwnd(), [&](HWND d) {
        HWND box = ::GetDlgItem(d, IDC_RECENT_ROOMS);
        // The child of the combo box is its edit field, and that is where typed characters have to
        // go.
        HWND edit = ::GetWindow(box, GW_CHILD);
        // A text limit on an edit field holds for typing, not for text set by the program. The
        // characters are therefore sent one by one: 65 go in and 64 stay.
        for (int i = 0; i < 65; i++)
            ::SendMessageW(edit, WM_CHAR, L'a' + i % 26, 1);
        typed = Text(box);
        enabledAfter = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
        return IDCANCEL;
    });
    EXPECT_EQ(64u, typed.size());
    EXPECT_TRUE(enabledAfter);
}

// ---- available files ----

class AvailFilesTest : public ConvDlgTest {
protected:
    // Appends rows whose values follow from their position: row 3 is file3.txt with number 103.
    // The objects are made with new and belong to the list from then on.
    void Fill(int count)
    {
        for (int i = 0; i < count; i++) {
            CAvailFile *f = new CAvailFile;
            f->m_fileName = (L"file" + std::to_wstring(i) + L".txt").c_str();
            f->m_number = 100 + i;
            f->m_thirdText = L"Bob";
            files.Add(f);
        }
    }
    void TearDown() override
    {
        // Frees the rows a test left in the list, before the base class takes the bench down.
        files.DeleteAll();
        ConvDlgTest::TearDown();
    }
    static void Select(HWND list, int row)
    {
        ListView_SetItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
    }
    CAvailFiles files;
};

TEST_F(AvailFilesTest, ConfirmedRowsLeaveTheListAndTheOthersKeepTheirOrder)
{
    Fill(5);
    // The dialog works on the fixture's list through the pointer, so confirmed rows vanish from it
    // directly and the test can read the result there.
    CAvailFilesDlg dialog(&files);
    std::wstring number;
    bool okBefore = true, okAfter = false;
    EXPECT_EQ(IDOK, RunModal(dialog, host.hwnd(), [&](HWND d) {
                  HWND list = ::GetDlgItem(d, IDC_FILE_LIST);
                  wchar_t cell[32] = L"";
                  // Column 1 shows the number, so row 3 reads 103.
                  ListView_GetItemText(list, 3, 1, cell, 32);
                  number = cell;
                  okBefore = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
                  // Two rows that are not neighbours make the order of removal matter. Taking out
                  // row 1 first moves file3 to index 2; removing index 3 afterwards without
                  // allowing for that would take file4 instead.
                  Select(list, 1);
                  Select(list, 3);
                  okAfter = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
                  return IDOK;
              }));
    EXPECT_EQ(L"103", number);
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    // An ASSERT, because the three lines below read the entries 0 to 2.
    ASSERT_EQ(3, files.GetCount());
    EXPECT_STREQ(L"file0.txt", (const wchar_t *)files.GetAt(0)->m_fileName);
    EXPECT_STREQ(L"file2.txt", (const wchar_t *)files.GetAt(1)->m_fileName);
    EXPECT_STREQ(L"file4.txt", (const wchar_t *)files.GetAt(2)->m_fileName);
}

TEST_F(AvailFilesTest, CancelAndADoubleClickOnNothingLeaveTheListAlone)
{
    Fill(2);
    CAvailFilesDlg dialog(&files);
    int rows = -1;
    EXPECT_EQ(IDCANCEL, RunModal(dialog, host.hwnd(), [&](HWND d) {
                  HWND list = ::GetDlgItem(d, IDC_FILE_LIST);
                  rows = ListView_GetItemCount(list);
                  // A hand-made notification; the dialog is told of a double-click while no row is
                  // selected.
                  NMHDR dbl = {list, IDC_FILE_LIST, (UINT)NM_DBLCLK};
                  ::SendMessageW(d, WM_NOTIFY, IDC_FILE_LIST, (LPARAM)&dbl);
                  // The pump has to run before the row is selected. A wrongly posted OK would
                  // otherwise arrive later, with a selection, and blur what is being tested.
                  wb::Pump(); // an OK would have been posted
                  // Cancel must leave the list alone even when a row is selected.
                  Select(list, 0);
                  return IDCANCEL;
              }));
    EXPECT_EQ(2, rows);
    EXPECT_EQ(2, files.GetCount());

    // With no rows there is nothing to select, so OK has to stay disabled.
    CAvailFiles none;
    CAvailFilesDlg emptyDialog(&none);
    bool ok = true;
    RunModal(emptyDialog, host.hwnd(), [&](HWND d) {
        rows = ListView_GetItemCount(::GetDlgItem(d, IDC_FILE_LIST));
        ok = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
        return IDCANCEL;
    });
    EXPECT_EQ(0, rows);
    EXPECT_FALSE(ok);
}

TEST_F(AvailFilesTest, DoubleClickWithASelectionConfirmsIt)
{
    Fill(2);
    CAvailFilesDlg dialog(&files);
    EXPECT_EQ(IDOK, RunModal(dialog, host.hwnd(), [&](HWND d) {
                  HWND list = ::GetDlgItem(d, IDC_FILE_LIST);
                  Select(list, 0);
                  // The dialog answers the double-click by posting OK rather than ending at once,
                  // so the message loop of DoModal gets to see it after this function returns.
                  NMHDR dbl = {list, IDC_FILE_LIST, (UINT)NM_DBLCLK};
                  ::SendMessageW(d, WM_NOTIFY, IDC_FILE_LIST, (LPARAM)&dbl);
                  return 0; // the posted OK ends it
              }));
    ASSERT_EQ(1, files.GetCount());
    EXPECT_STREQ(L"file1.txt", (const wchar_t *)files.GetAt(0)->m_fileName);
}

// ---- find ----

class FindTest : public ConvDlgTest {
protected:
    void SetUp() override
    {
        ConvDlgTest::SetUp();
        ::LoadLibraryW(L"riched20.dll");
        // The RichEdit20W window class exists once riched20.dll has been loaded, so the load has
        // to come before this call.
        HWND view = CreateWindowExW(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 300, 100,
                                    host.hwnd(), (HMENU)1, nullptr, nullptr);
        ASSERT_TRUE(view);
        ASSERT_TRUE(edit.SubclassWindow(view));
        edit.SelectAll();
        // The hits in this text are easy to name: abc starts at 0 and 8, xyz at 4 and 12.
        edit.ReplaceSelection(L"abc xyz abc xyz");
        // Counts the notices by which the find window tells its owner that it is gone.
        host.onMessage = [this](UINT msg, WPARAM, LPARAM, LRESULT *) {
            if (msg == WM_FIND_DIALOG_CLOSED)
                closedNotices++;
            return false;
        };
    }
    void TearDown() override
    {
        // The handler captures this fixture, but the host belongs to the base class and is
        // destroyed after the counter. Messages sent while the host goes down must not reach the
        // handler.
        host.onMessage = nullptr;
        ConvDlgTest::TearDown();
    }
    HWND Open()
    {
        HWND d = find.Create(host.hwnd());
        EXPECT_TRUE(d);
        return d;
    }
    void Type(HWND d, const wchar_t *text) { ::SetDlgItemTextW(d, IDC_FIND_TEXT, text); }
    // The rich edit's own message gives the range in full 32-bit positions. A hit is selected, so
    // cpMin is where it starts.
    CHARRANGE Selection()
    {
        CHARRANGE r = {};
        edit.SendMessage(EM_EXGETSEL, 0, (LPARAM)&r);
        return r;
    }
    CMyRichEdit edit;
    // Takes the address of the edit control, which is why that member is declared above it.
    CFindText find{&edit};
    int closedNotices = 0;
};

TEST_F(FindTest, FindNextIsOnlyEnabledWithTextAndFindsEachHitDownwards)
{
    HWND d = Open();
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d, IDOK)));
    EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(d, IDC_FIND_DOWN));
    Type(d, L"xyz");
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(d, IDOK)));
    ::SendMessageW(d, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(4, Selection().cpMin);
    ::SendMessageW(d, WM_COMMAND, IDOK, 0);
    // The second search goes on after the first hit, which is still selected, and reaches the next
    // one at 12.
    EXPECT_EQ(12, Selection().cpMin);
    Type(d, L"");
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d, IDOK)));
    ::DestroyWindow(d);
    // Lets a posted closing notice arrive; there must be exactly one for one window.
    wb::Pump();
    EXPECT_EQ(1, closedNotices);
}

TEST_F(FindTest, MatchCaseAndReopeningStartsAtTheWholeTextAgain)
{
    HWND d = Open();
    Type(d, L"ABC");
    ::CheckDlgButton(d, IDC_MATCH_CASE, BST_CHECKED);
    ::SendMessageW(d, WM_COMMAND, IDOK, 0);
    // The text has abc in small letters, so the search for capitals finds nothing, and the dialog
    // says so in a message box instead of moving the selection.
    ASSERT_EQ(1u, MessageBoxes()) << "no hit with the case matched";
    ::CheckDlgButton(d, IDC_MATCH_CASE, BST_UNCHECKED);
    Type(d, L"abc");
    ::SendMessageW(d, WM_COMMAND, IDOK, 0);
    ::SendMessageW(d, WM_COMMAND, IDOK, 0);
    // Without case matching the two searches go to 0 and then 8.
    EXPECT_EQ(8, Selection().cpMin);
    ::SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(::IsWindow(d));
    // The same CFindText object is used again, so anything it remembers of the last search has to
    // be reset when its window is created.
    d = Open();
    Type(d, L"abc");
    ::SendMessageW(d, WM_COMMAND, IDOK, 0);
    // The old hit at 8 is still selected in the text. A search that carried on from there would
    // not find the abc at 0.
    EXPECT_EQ(0, Selection().cpMin) << "a new window searches from the start";
    ::DestroyWindow(d);
}

// ---- saved conversation files ----

TEST(SavedConversation, DefaultNameTextAndFileBytes)
{
    SYSTEMTIME d = {};
    d.wYear = 2026;
    d.wMonth = 12;
    d.wDay = 2;
    // The name is TQ, then two digits each for year, month and day: 2026, 12 and 2 give 261202.
    EXPECT_EQ(L"TQ261202.txt", DefaultSavedFileName(d));

    // The expected text is put together from the same resource strings, so a change of wording
    // does not break the test; the order and the line ends are what is checked.
    std::wstring started = (const wchar_t *)LoadResString(IDS_STARTED_BY);
    std::wstring names = (const wchar_t *)LoadResString(IDS_PARTICIPANTS_PREFIX);
    std::wstring saved = (const wchar_t *)LoadResString(IDS_SAVED_AT);
    std::wstring text = BuildSavedConversationText(L"Bob", {L"Alice", L"Bob"}, L"hi\r\n", L"now");
    EXPECT_EQ(started + L"Bob\r\n" + names + L"Alice, Bob\r\n\r\nhi\r\n" + saved + L"(now)\r\n", text);
    // An empty writer drops the whole first line, while an empty time still leaves its brackets.
    EXPECT_EQ(names + L"Alice\r\n\r\n" + saved + L"()\r\n", BuildSavedConversationText(L"", {L"Alice"}, L"", L""))
        << "no first line without a first writer";

    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The accented letter in the name shows that the path is kept in wide characters all the way.
    std::wstring path = std::wstring(folder) + L"tq-saved-\u00e9.txt";
    ASSERT_TRUE(WriteSavedConversation(path.c_str(), L"caf\u00e9 \u4e2d"));
    // Binary mode, so the comparison sees the bytes as they lie on disk, line ends and byte order
    // mark included.
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the same path is written again, since an open handle could stand in the way of
    // replacing the file.
    in.close();
    // A UTF-8 byte order mark, then two bytes for the accented letter and three for the Chinese
    // one. The literal is split after BF because c, a and f are hex digits and would be read as
    // part of the escape.
    EXPECT_EQ(std::string("\xEF\xBB\xBF" "caf\xC3\xA9 \xE4\xB8\xAD"), bytes);
    ASSERT_TRUE(WriteSavedConversation(path.c_str(), L"x")) << "an existing file is replaced";
    std::ifstream again(path.c_str(), std::ios::binary);
    std::string second((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    again.close();
    // The second text is shorter than the first, so leftovers of the old content would show up
    // here.
    EXPECT_EQ(std::string("\xEF\xBB\xBFx"), second);
    DeleteFileW(path.c_str());

    // Empty text is refused even though the path can be written.
    EXPECT_FALSE(WriteSavedConversation(path.c_str(), L"")) << "nothing to save";
    EXPECT_FALSE(WriteSavedConversation((std::wstring(folder) + L"no-such-folder\\x.txt").c_str(), L"x"));
}

TEST_F(ConvDlgTest, LogFolderIsTheStoredOneOrLogFilesInDocuments)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // A stored folder that exists comes back exactly as given.
    EXPECT_STREQ(temp, (const wchar_t *)ResolveLogFolder(temp));
    _bstr_t fallback = ResolveLogFolder(L"C:\\no\\such\\folder\\");
    std::wstring f = fallback.length() ? (const wchar_t *)fallback : L"";
    // The check below takes the last ten characters, the length of the expected ending, and a
    // shorter string would make substr throw.
    ASSERT_GT(f.size(), 10u);
    EXPECT_EQ(L"\\LogFiles\\", f.substr(f.size() - 10));
    DWORD attributes = GetFileAttributesW(f.c_str());
    // The fallback folder has to exist when the function returns, so a file can be saved there at
    // once.
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(ConvDlgTest, SavedFileOpensInTheSystemEditorByItsFullPathWithTheFileQuoted)
{
    ASSERT_TRUE(OpenSavedConversation(host.hwnd(), L"C:\\logs\\my file & more.txt"));
    ASSERT_EQ(1u, wb::ShellLaunches().size());
    const wb::ShellRecord &r = wb::ShellLaunches()[0];
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // The editor is named by its full path, so the shell does not search for a program of that
    // name.
    EXPECT_EQ(std::wstring(system) + L"\\notepad.exe", r.file);
    // The quotes keep a name with spaces as one argument.
    EXPECT_EQ(L"\"C:\\logs\\my file & more.txt\"", r.parameters);
    EXPECT_EQ(SW_SHOWNORMAL, r.show);
    EXPECT_EQ(host.hwnd(), r.owner);
    // A quote inside the name would end the quoted argument early and turn the rest, here -x, into
    // arguments of its own. Such names are refused, not escaped.
    EXPECT_FALSE(OpenSavedConversation(host.hwnd(), L"C:\\a\" -x \"b.txt"));
    EXPECT_FALSE(OpenSavedConversation(host.hwnd(), nullptr));
    // Still one launch: both refusals happened before the shell was called.
    EXPECT_EQ(1u, wb::ShellLaunches().size());
}

// ---- addresses handed to the shell ----

TEST(ShellLinks, OnlyWebAndMailAddressesExactlyAsGiven)
{
    // Each row is an address and whether it may go to the shell. A known scheme alone is not
    // enough: a space, a quote or nothing after the scheme also leads to refusal.
    struct Case {
        const wchar_t *address;
        bool safe;
    } const cases[] = {
        {L"https://example.org/feedback?a=1&b=2", true},
        {L"http://example.org", true},
        {L"mailto:bob@example.org", true},
        {L"www.example.org", false},          // would be opened as another address
        {L"file:///C:/Windows/system32/calc.exe", false},
        {L"C:\\Windows\\system32\\calc.exe", false},
        {L"javascript:alert(1)", false},
        {L"http://example.org/a b", false},
        {L"http://example.org/\"x", false},
        {L"http://", false},
        {L"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.safe, IsShellSafeAddress(c.address)) << c.address;
}

TEST_F(ConvDlgTest, MailLinksTakeOnlyPlainAddressesAndRefusedOnesNeverReachTheShell)
{
    // Two of the seven entries are kept, in their order and joined by a comma. The others fail for
    // a question mark, which would add fields to the mail, a comma, no at sign, nothing before it,
    // or two of them.
    EXPECT_EQ(L"mailto:bob@example.org,carol@example.org",
              BuildMailtoLink({L"bob@example.org", L"x@y.org?attach=C:\\secret", L"carol@example.org", L"a,b@c.org",
                               L"no-at-sign", L"@example.org", L"d@e@f"}));
    // When no entry is left the result is empty, not a bare scheme.
    EXPECT_EQ(L"", BuildMailtoLink({L"bad address@example.org"}));
    EXPECT_FALSE(OpenAddressWithShell(host.hwnd(), L"file:///C:/x.exe", L"open"));
    // The refusal has to come before the shell call, so there is not even a failed launch on
    // record.
    EXPECT_TRUE(wb::ShellLaunches().empty());
    EXPECT_TRUE(OpenAddressWithShell(host.hwnd(), L"https://example.org/", L"open"));
    ASSERT_EQ(1u, wb::ShellLaunches().size());
    EXPECT_EQ(L"https://example.org/", wb::ShellLaunches()[0].file);
    EXPECT_EQ(L"open", wb::ShellLaunches()[0].verb);
    wb::SetShellSucceeds(false);
    // With an accepted address the result is the shell's own, so a failed launch gives false.
    EXPECT_FALSE(OpenAddressWithShell(host.hwnd(), L"https://example.org/", nullptr));
    wb::SetShellSucceeds(true);
}

// ---- add-name dialog over the fake provider ----

class AddNameTest : public ConvDlgTest {
protected:
    void SetUp() override
    {
        ConvDlgTest::SetUp();
        // The folder list is asked of the signed-in user, so a test without a sign-in would find
        // no folders at all.
        ASSERT_EQ(S_OK, world.SignIn());
    }
    // The root with Team and Friends, answered once in this order.
    void ScriptFolders()
    {
        CComPtr<ITQFolder> root = world.script.Make<ITQFolder>(L"root");
        // Always gives the same reply to every call, and Out fills the parameter at the given
        // index.
        world.script.Always(L"root", "GetIsRoot", FakeReply().Out(0, 1L));
        world.script.Always(L"root", "GetFolderCount", FakeReply().Out(0, 2L));
        const wchar_t *names[] = {L"Team", L"Friends"};
        for (int i = 0; i < 2; i++) {
            std::wstring tag = L"folder" + std::to_wstring(i);
            CComPtr<ITQFolder> sub = world.script.Make<ITQFolder>(tag);
            world.script.Always(tag, "GetIsRoot", FakeReply().Out(0, 0L));
            world.script.Always(tag, "GetName", FakeReply().Out(0, names[i]));
            // Once queues a single reply, so the first call gets Team and the second Friends. The
            // replies are used up by one opening of the dialog. The object is at index 1 because
            // the folder's number comes before it.
            world.script.Once(L"root", "GetFolder", FakeReply().Out(1, ObjectValue(sub)));
        }
        world.script.Always(kUserTag, "GetRootFolder", FakeReply().Out(0, ObjectValue(root)));
    }
    HolderWorld world;
};

TEST_F(AddNameTest, ListsRootAndSubFoldersPreselectsByExactNameAndAnswersTheChoice)
{
    struct Case {
        const wchar_t *preselect;
        int selected; // the row selected when the dialog opens
        int choose;   // the row the user picks
        const wchar_t *answer;
    } const cases[] = {
        {L"", 0, 2, L"Friends"},
        {L"Team", 1, 0, L""},
        {L"team", -1, 1, L"Team"}, // case counts
    };
    for (const Case &c : cases) {
        // Scripted anew in each round, as the previous dialog has consumed the two GetFolder
        // replies.
        ScriptFolders();
        CConvAddName dialog;
        dialog.m_folderName = c.preselect;
        std::vector<std::wstring> rows;
        // A list box reports -1 when no row is selected, so the starting value has to be a
        // different one.
        int selected = -2;
        EXPECT_EQ(IDOK, RunModal(dialog, host.hwnd(), [&](HWND d) {
                      HWND list = ::GetDlgItem(d, IDC_FOLDER_LIST);
                      for (int i = 0; i < (int)::SendMessageW(list, LB_GETCOUNT, 0, 0); i++) {
                          wchar_t row[128] = L"";
                          ::SendMessageW(list, LB_GETTEXT, i, (LPARAM)row);
                          rows.push_back(row);
                      }
                      // Read before a row is chosen, since it shows what the dialog selected by
                      // itself. LB_SETCURSEL sends no notification, so the selection change and
                      // the double-click, which confirms the choice, are sent by hand after it.
                      selected = (int)::SendMessageW(list, LB_GETCURSEL, 0, 0);
                      ::SendMessageW(list, LB_SETCURSEL, c.choose, 0);
                      ::SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_LIST, LBN_SELCHANGE), (LPARAM)list);
                      ::SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_LIST, LBN_DBLCLK), (LPARAM)list);
                      return 0;
                  }))
            << c.preselect;
        // An ASSERT, as the next lines read the rows 0 to 2: the root first, then its two folders.
        ASSERT_EQ(3u, rows.size());
        EXPECT_EQ((const wchar_t *)LoadResString(IDS_ROOT_FOLDER), rows[0]);
        EXPECT_EQ(L"Team", rows[1]);
        EXPECT_EQ(L"Friends", rows[2]);
        EXPECT_EQ(c.selected, selected) << c.preselect;
        // The root is answered as an empty name, not by its displayed text. An empty _bstr_t may
        // give a null pointer, so it is replaced by an empty string for the comparison.
        EXPECT_STREQ(c.answer, dialog.m_folderName.length() ? (const wchar_t *)dialog.m_folderName : L"");
    }
}

TEST_F(AddNameTest, WithNobodySignedInTheListStaysEmpty)
{
    // Ends the session that SetUp began, before the dialog asks for the folders.
    world.holder->ReleaseUser();
    CConvAddName dialog;
    int rows = -1;
    RunModal(dialog, host.hwnd(), [&](HWND d) {
        rows = (int)::SendDlgItemMessageW(d, IDC_FOLDER_LIST, LB_GETCOUNT, 0, 0);
        return IDCANCEL;
    });
    EXPECT_EQ(0, rows);
}

// ---- invitation dialog over the fake provider ----

class InvitationTest : public ConvDlgTest {
protected:
    void SetUp() override
    {
        ConvDlgTest::SetUp();
        ASSERT_EQ(S_OK, world.SignIn());
        settings = world.script.Make<ITQUserSettings>(L"settings");
        world.script.Always(kUserTag, "GetUserSettings", FakeReply().Out(0, ObjectValue(settings)));
        // Available is the default state here, in which an invitation makes a sound; a test can
        // script another reply over it.
        world.script.Always(kUserTag, "GetAvailability", FakeReply().Out(0, (long)TQPrsAvailable));
        // The host plays the main window and notes each answer with the object it came with. It
        // does not close the dialogs, so the tests can go on using them.
        host.onMessage = [this](UINT msg, WPARAM, LPARAM lp, LRESULT *) {
            if (msg == WM_MAIN_ACCEPT_INVITE || msg == WM_MAIN_DECLINE_INVITE || msg == WM_MAIN_ACCEPT_CHAT ||
                msg == WM_MAIN_DECLINE_CHAT) {
                // The message carries a payload together with a reference to the object. Taking it
                // hands that reference over, and the Release below gives it up.
                IUnknown *object = static_cast<IUnknown *>(TakePostedPayload(PostedInvitation, lp));
                answers.push_back(msg);
                // The pointer is kept for comparing identities and must not be used to call the
                // object, as its reference is released right after.
                answered.push_back(object);
                if (object)
                    object->Release();
                return true;
            }
            return false;
        };
    }
    void TearDown() override
    {
        // The windows have to go while the host, their owner, still exists and the script can
        // still answer them.
        registry.DestroyAll();
        host.onMessage = nullptr;
        ConvDlgTest::TearDown();
    }
    CComPtr<ITQConference> Conference(const std::wstring &tag, bool chat)
    {
        CComPtr<ITQConference> c = world.script.Make<ITQConference>(tag);
        world.script.Always(tag, "IsChat", FakeReply().Out(0, chat ? 1L : 0L));
        return c;
    }
    // Creates an invitation as the client does: the object and the texts are set first, then it is
    // entered in the registry, then its window is made. The registry takes over the dialog, so
    // tests must not delete it.
    CInvitationDlg *Show(ITQConference *conference, ITQNotification *meeting, const wchar_t *name, const wchar_t *text)
    {
        CInvitationDlg *d = new CInvitationDlg;
        // A conference and a meeting notification are alternatives; each test passes null for one
        // of them.
        if (conference)
            d->SetConference(conference);
        if (meeting)
            d->SetChat(meeting);
        d->m_inviterName = name;
        d->m_text = text;
        d->m_owner = host.hwnd();
        AddInvitation(registry, d);
        EXPECT_TRUE(CreateInvitationWindow(d));
        // Its sound played before another dialog's replaces it.
        EXPECT_TRUE(WaitSoundPlayerIdle(10000));
        return d;
    }
    HolderWorld world;
    CComPtr<ITQUserSettings> settings;
    CInvWindows registry;
    std::vector<UINT> answers;
    std::vector<IUnknown *> answered;
};

TEST_F(InvitationTest, ShowsTheInviterAsSentTheDefaultTextAndTheRoomTitle)
{
    CComPtr<ITQConference> plain = Conference(L"conf", false), room = Conference(L"room", true);
    CInvitationDlg *d = Show(plain, nullptr, L"Bob %s %d 100%", L"");
    // With the name used as a format string, %s and %d would be replaced or read arguments that
    // are not there.
    EXPECT_NE(std::wstring::npos, Text(::GetDlgItem(d->m_hWnd, IDC_INVITATION_BANNER)).find(L"Bob %s %d 100%"))
        << "the name goes in as it was sent, never as a format";
    // An empty invitation text is replaced by the default one.
    EXPECT_EQ((const wchar_t *)LoadResString(IDS_DEFAULT_INVITATION), Text(::GetDlgItem(d->m_hWnd, IDC_DETAIL_TEXT)));
    EXPECT_FALSE(Text(::GetDlgItem(d->m_hWnd, IDC_RECEIVED_AT)).empty());
    EXPECT_EQ(L"Conversation Invitation", Text(d->m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(d->m_hWnd));
    // The style bit is read instead of IsWindowVisible, since it belongs to the box itself and
    // does not depend on its parent being shown.
    EXPECT_TRUE(::GetWindowLongW(::GetDlgItem(d->m_hWnd, IDC_DONT_ASK_AGAIN), GWL_STYLE) & WS_VISIBLE);
    CInvitationDlg *r = Show(room, nullptr, L"Carol", L"{\\rtf1 come {\\object{\\objdata 0102}}in}");
    EXPECT_EQ((const wchar_t *)LoadResString(IDS_ROOM_INVITATION_TITLE), Text(r->m_hWnd));
    EXPECT_EQ(L"come in", Text(::GetDlgItem(r->m_hWnd, IDC_DETAIL_TEXT))) << "rich text rendered, an object dropped";
    EXPECT_EQ(2u, wb::Sounds().size()) << "the first-message sound for each while not busy";
}

TEST_F(InvitationTest, NoSoundWhileBusyAndFlashingOnlyWhileAnotherWindowIsInFront)
{
    // Replaces the reply scripted in SetUp, so both dialogs of this test find the user busy.
    world.script.Always(kUserTag, "GetAvailability", FakeReply().Out(0, (long)TQPrsBusy));
    CComPtr<ITQConference> c = Conference(L"conf", false);

    ::SetForegroundWindow(host.hwnd());
    // Windows may refuse to change the foreground window, and the checks below would mean nothing
    // then, so the test stops here.
    ASSERT_EQ(host.hwnd(), ::GetForegroundWindow());
    CInvitationDlg *quiet = Show(c, nullptr, L"Bob", L"");
    EXPECT_TRUE(wb::Sounds().empty());
    EXPECT_FALSE(wb::HasTimer(quiet->m_hWnd, INVITATION_FLASH_TIMER)) << "the main window is in front";

    // A second top-level window takes the part of another program that the user is working in.
    wb::Host other(200, 100, L"another program");
    ::SetForegroundWindow(other.hwnd());
    ASSERT_EQ(other.hwnd(), ::GetForegroundWindow());
    CInvitationDlg *d = Show(c, nullptr, L"Bob", L"");
    ASSERT_TRUE(wb::HasTimer(d->m_hWnd, INVITATION_FLASH_TIMER));
    EXPECT_EQ(other.hwnd(), ::GetForegroundWindow()) << "the user's window keeps the foreground";
    // The state is already 1 when the window has been created, and each firing of the timer
    // switches it, so the next value is 0.
    EXPECT_EQ(1, d->GetFlashState());
    wb::FireTimer(d->m_hWnd, INVITATION_FLASH_TIMER);
    EXPECT_EQ(0, d->GetFlashState());
    ::SetForegroundWindow(d->m_hWnd);
    wb::FireTimer(d->m_hWnd, INVITATION_FLASH_TIMER);
    // The timer has to fire once more after the window has come to the front: it is this firing
    // that sees the change and ends the timer.
    EXPECT_FALSE(wb::HasTimer(d->m_hWnd, INVITATION_FLASH_TIMER)) << "flashing ends once it is in front";
}

TEST_F(InvitationTest, AnswersGoToTheMainWindowAndAlwaysAcceptIsStoredOnlyWhenTicked)
{
    CComPtr<ITQConference> a = Conference(L"a", false), b = Conference(L"b", false);
    CInvitationDlg *da = Show(a, nullptr, L"Bob", L"");
    CInvitationDlg *db = Show(b, nullptr, L"Carol", L"");
    ::SendMessageW(da->m_hWnd, WM_COMMAND, IDYES, 0);
    ::SendMessageW(db->m_hWnd, WM_COMMAND, IDNO, 0);
    ::SendMessageW(db->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    wb::Pump();
    // Closing with Cancel counts as declining, so the second dialog gives the same message twice.
    EXPECT_EQ((std::vector<UINT>{WM_MAIN_ACCEPT_INVITE, WM_MAIN_DECLINE_INVITE, WM_MAIN_DECLINE_INVITE}), answers);
    // The conference b comes back twice, so the dialog keeps its own reference and each posted
    // answer carries a further one.
    EXPECT_EQ((std::vector<IUnknown *>{a.p, b.p, b.p}), answered);
    EXPECT_TRUE(::IsWindow(da->m_hWnd) && ::IsWindow(db->m_hWnd)) << "the main window closes them";
    // Accepting alone stores nothing; the setting is written if the box is ticked when Yes is
    // pressed.
    EXPECT_EQ(0u, world.script.CountCalls(L"settings", "SetClientSetting"));

    ::CheckDlgButton(da->m_hWnd, IDC_DONT_ASK_AGAIN, BST_CHECKED);
    ::SendMessageW(da->m_hWnd, WM_COMMAND, IDYES, 0);
    wb::Pump();
    EXPECT_EQ(1u, world.script.CountCalls(L"settings", "SetClientSetting"));

    // The registry finds each by its conference; removing one leaves the other.
    world.script.Always(L"a", "ConferenceIsEqual", FakeReply().Out(1, 0L));
    // The fakes are asked whether they equal the one searched for. With a answering no and b yes,
    // the search has to pass over the first dialog and return the second.
    world.script.Always(L"b", "ConferenceIsEqual", FakeReply().Out(1, 1L));
    EXPECT_EQ(db, FindInvitationByConference(registry, b));
    world.script.Always(L"b", "ConferenceIsEqual", FakeReply(E_FAIL));
    EXPECT_EQ(nullptr, FindInvitationByConference(registry, b)) << "a failed call is not equal";
    // The window handle is kept before the removal, after which the dialog must not be used any
    // more.
    HWND gone = da->m_hWnd;
    RemoveInvitation(registry, da);
    EXPECT_FALSE(::IsWindow(gone));
    EXPECT_EQ(1, registry.GetCount());
    EXPECT_TRUE(::IsWindow(db->m_hWnd));
}

// Accepting a web meeting opens the address the meeting service gives;
// otherwise the message says why: the meeting is not running (or the key is
// wrong), the join failed otherwise, or the address could not be opened.
TEST_F(InvitationTest, AcceptingAMeetingOpensItsAddressOrSaysWhyNot)
{
    CComPtr<ITQWebConferencing> meeting = world.script.Make<ITQWebConferencing>(L"meeting");
    world.script.Always(kProviderTag, "InitializeWebConferencing", FakeReply().Out(0, ObjectValue(meeting)));
    // The reply scripted above has to be there before this call, which fetches the meeting service
    // from the provider.
    ASSERT_EQ(S_OK, world.holder->InitWebConferencing(L"https://meet.example.org"));
    const wchar_t *join = L"https://meet.example.org/join";
    const struct {
        const char *what;
        const wchar_t *address;
        // The provider's last error, which tells the reasons apart when the join gives no address.
        // Two different codes lead to the same message about a meeting that is not running.
        long error;
        bool shellWorks;
        UINT message; // 0: none, the address opened
    } cases[] = {
        {"joined", join, 0, true, 0},
        {"not running", L"", WebConferencingErrMeetingNotRunning, true, IDS_MEETING_NOT_RUNNING},
        {"a wrong attendee key", L"", WebConferencingErrInvalidAttendeeKey, true, IDS_MEETING_NOT_RUNNING},
        {"another failure", L"", TQErrTCPIP, true, IDS_MEETING_JOIN_FAILED},
        {"the shell cannot open it", join, 0, false, IDS_MEETING_OPEN_FAILED},
        {"not a web address", L"file:///c:/run.exe", 0, true, IDS_MEETING_OPEN_FAILED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The call itself succeeds in every row; a failed join shows as an empty address.
        world.script.Always(L"meeting", "JoinMeeting", FakeReply().Out(2, c.address));
        world.script.Always(kProviderTag, "GetLastError", FakeReply().Out(0, c.error));
        wb::SetShellSucceeds(c.shellWorks);
        wb::ClearBoxes();
        // The launches are not cleared between rows, so the check compares with the count before
        // the answer.
        const size_t launches = wb::ShellLaunches().size();
        CComPtr<ITQNotification> note = world.script.Make<ITQNotification>(L"note");
        note.p->AddRef(); // the answer takes over the poster's reference
        AnswerInvitation(host.hwnd(), WM_MAIN_ACCEPT_CHAT, note);
        // An opened address must show no message and add one launch with the address unchanged.
        if (!c.message) {
            EXPECT_TRUE(wb::Boxes().empty());
            ASSERT_EQ(launches + 1, wb::ShellLaunches().size());
            EXPECT_EQ(join, wb::ShellLaunches().back().file);
            EXPECT_EQ(L"open", wb::ShellLaunches().back().verb);
            continue;
        }
        ASSERT_EQ(1u, wb::Boxes().size());
        EXPECT_EQ((const wchar_t *)LoadResString(c.message), wb::Boxes()[0].text);
        // Each failure is told as information, whatever its reason.
        EXPECT_TRUE(wb::Boxes()[0].flags & MB_ICONINFORMATION);
    }
    wb::SetShellSucceeds(true);
    world.script.Forget(kProviderTag, "InitializeWebConferencing");
    world.script.Forget(kProviderTag, "GetLastError");
}

// A meeting invitation that names no sender shows nothing.
TEST_F(InvitationTest, AMeetingInvitationWithoutASenderShowsNothing)
{
    CComPtr<ITQNotification> meeting = world.script.Make<ITQNotification>(L"nobody");
    // The sender cannot be found out, so there would be no name to show in the invitation.
    world.script.Always(L"nobody", "GetSender", FakeReply(E_FAIL));
    ShowMeetingInvitation(meeting);
    wb::Pump();
    // ShowMeetingInvitation works with the client's global registry, not with the fixture's, so
    // that is the one to look into.
    EXPECT_EQ(0, g_invWindows.GetCount());
}

TEST_F(InvitationTest, AMeetingInvitationHidesAlwaysAcceptAndIsFoundByItsNotification)
{
    CComPtr<ITQNotification> meeting = world.script.Make<ITQNotification>(L"meeting");
    CInvitationDlg *d = Show(nullptr, meeting, L"Bob", L"");
    EXPECT_EQ((const wchar_t *)LoadResString(IDS_MEETING_INVITATION_TITLE), Text(d->m_hWnd));
    // A meeting has no setting for accepting without a question, so the tick box is hidden.
    EXPECT_FALSE(::GetWindowLongW(::GetDlgItem(d->m_hWnd, IDC_DONT_ASK_AGAIN), GWL_STYLE) & WS_VISIBLE);
    ::CheckDlgButton(d->m_hWnd, IDC_DONT_ASK_AGAIN, BST_CHECKED);
    ::SendMessageW(d->m_hWnd, WM_COMMAND, IDYES, 0);
    ::SendMessageW(d->m_hWnd, WM_COMMAND, IDNO, 0);
    wb::Pump();
    EXPECT_EQ((std::vector<UINT>{WM_MAIN_ACCEPT_CHAT, WM_MAIN_DECLINE_CHAT}), answers);
    // The test ticks the hidden box from code, and accepting still stores nothing. The choice
    // therefore depends on the kind of invitation and not just on the box.
    EXPECT_EQ(0u, world.script.CountCalls(L"settings", "SetClientSetting")) << "never AlwaysAccept";
    EXPECT_EQ(d, FindInvitationByChat(registry, meeting));
    ::DestroyWindow(d->m_hWnd);
    // The dialog is still in the registry, but its notification is now null. A plain comparison
    // would take it for a match with the null searched for, so a search for null has to find
    // nothing.
    EXPECT_EQ(nullptr, FindInvitationByChat(registry, nullptr));
    // The dialog object outlives its window, which is why it can still be asked here.
    EXPECT_EQ(nullptr, d->GetChat()) << "the window's end releases the notification";
}

} // namespace
