// The test bench's own promises that later client tests build on: message
// boxes are answered and read back faithfully, and the client's seams
// answer in place of the clock, timers, dialogs, the shell and sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <shlobj.h>
#include <mmsystem.h>

#include "core/clientseams.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

// Each box is answered by the bench, then its record is compared with what was passed in. The
// flags must come back bit for bit, since client tests compare them with the flags their code
// should have used.
TEST(WinBench, MessageBoxesAreAnsweredAndTheirFlagsReadBack)
{
    wb::Host owner;
    // The rows vary the button set, icon, default button and extra style bits, so losing one of
    // these groups fails at least one row.
    const UINT cases[] = {
        MB_OK | MB_ICONHAND,
        MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
        MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON3,
        MB_YESNO | MB_ICONASTERISK,
        MB_RETRYCANCEL,
        MB_ABORTRETRYIGNORE | MB_DEFBUTTON2,
        MB_CANCELTRYCONTINUE,
        MB_OK | MB_TOPMOST,
        MB_OK | MB_HELP,
        MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING,
    };
    for (UINT flags : cases) {
        // Records pile up until cleared, so each round starts from none and the box of this round
        // is record 0.
        wb::ClearBoxes();
        wb::AnswerBoxes(IDCANCEL);
        int answer = MessageBoxW(owner.hwnd(), L"Body text", L"Caption", flags);
        // An ASSERT, because the next line takes a reference to record 0 and would read past an
        // empty list.
        ASSERT_EQ(1u, wb::Boxes().size()) << std::hex << flags;
        const wb::BoxRecord &r = wb::Boxes()[0];
        EXPECT_TRUE(r.messageBox);
        EXPECT_EQ(L"Caption", r.caption);
        EXPECT_EQ(L"Body text", r.text);
        EXPECT_EQ(owner.hwnd(), r.owner);
        EXPECT_EQ(flags, r.flags) << std::hex << flags;
        // OK, Yes/No and Abort/Retry/Ignore boxes have no Cancel button, so the answer IDCANCEL
        // cannot be expected back from them. The mask drops icon and style bits first: MB_OK with
        // MB_TOPMOST still counts as MB_OK.
        bool hasCancel = (flags & MB_TYPEMASK) != MB_OK && (flags & MB_TYPEMASK) != MB_YESNO &&
                         (flags & MB_TYPEMASK) != MB_ABORTRETRYIGNORE;
        if (hasCancel) {
            EXPECT_EQ(IDCANCEL, answer) << std::hex << flags;
        }
    }
    wb::ClearBoxes();
    wb::AnswerBoxes(IDYES);
    EXPECT_EQ(IDYES, MessageBoxW(nullptr, L"Sure?", L"Ask", MB_YESNO));
    // A box without an owner is recorded with a null owner.
    EXPECT_EQ(nullptr, wb::Boxes()[0].owner);

    // A box the program did not ask for by MessageBoxW: its flags are read
    // from the window (buttons, help and icon).
    MSGBOXPARAMSW params = {};
    params.cbSize = sizeof params;
    params.lpszText = L"Indirect";
    params.lpszCaption = L"Other";
    params.dwStyle = MB_YESNOCANCEL | MB_ICONQUESTION | MB_HELP;
    wb::ClearBoxes();
    wb::AnswerBoxes(IDNO);
    EXPECT_EQ(IDNO, MessageBoxIndirectW(&params));
    ASSERT_EQ(1u, wb::Boxes().size());
    // No default button was asked for here, so the flags read from the window must contain the
    // buttons, the icon and the help bit and nothing else.
    EXPECT_EQ((UINT)(MB_YESNOCANCEL | MB_ICONQUESTION | MB_HELP), wb::Boxes()[0].flags);
    EXPECT_EQ(L"Indirect", wb::Boxes()[0].text);
    // Leaves OK as the answer and an empty record for whatever runs next.
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
}

TEST(WinBench, TimersFireAsTheClockIsMovedAndStopWhenKilled)
{
    wb::InstallClientSeams();
    // Pairs of timer id and the tick count seen while the message was handled, so both the order
    // and the moment of each firing can be checked.
    std::vector<std::pair<UINT_PTR, DWORD>> fired;
    wb::Host host;
    host.onMessage = [&](UINT msg, WPARAM wp, LPARAM, LRESULT *) {
        if (msg == WM_TIMER)
            fired.push_back({wp, g_clientSeams.getTickCount()});
        return msg == WM_TIMER;
    };
    // All expected times are relative to this start, so the test does not depend on the clock's
    // first value.
    DWORD t0 = g_clientSeams.getTickCount();
    g_clientSeams.setTimer(host.hwnd(), 1, 100, nullptr);
    g_clientSeams.setTimer(host.hwnd(), 2, 250, nullptr);
    EXPECT_TRUE(wb::HasTimer(host.hwnd(), 2));
    // In 300 ms the 100 ms timer is due three times and the 250 ms timer once. They must fire in
    // order of due time, 100, 200, 250, 300, and the clock must stand at each due time while its
    // message is handled, not already at the end.
    wb::AdvanceClock(300);
    EXPECT_EQ((std::vector<std::pair<UINT_PTR, DWORD>>{{1, t0 + 100}, {1, t0 + 200}, {2, t0 + 250}, {1, t0 + 300}}),
              fired);
    EXPECT_EQ(t0 + 300, g_clientSeams.getTickCount());

    // Setting a timer again restarts it; a killed timer is quiet.
    fired.clear();
    // Set at t0 + 300, timer 1 is due at t0 + 400 and then at t0 + 500. Moving 120 ms on reaches
    // t0 + 420, so it fires once.
    g_clientSeams.setTimer(host.hwnd(), 1, 100, nullptr);
    EXPECT_TRUE(g_clientSeams.killTimer(host.hwnd(), 2));
    // The second kill finds no such timer and says so.
    EXPECT_FALSE(g_clientSeams.killTimer(host.hwnd(), 2));
    wb::AdvanceClock(120);
    EXPECT_EQ((std::vector<std::pair<UINT_PTR, DWORD>>{{1, t0 + 400}}), fired);
    // FireTimer delivers a timer at once, although the next due time is t0 + 500. For the killed
    // timer it returns false and sends nothing, so the record grows from one to two.
    EXPECT_TRUE(wb::FireTimer(host.hwnd(), 1));
    EXPECT_FALSE(wb::FireTimer(host.hwnd(), 2));
    EXPECT_EQ(2u, fired.size());

    // The wall clock moves with the tick count; local time has its bias.
    SYSTEMTIME start = {2024, 12, 2, 31, 23, 59, 0, 0};
    wb::SetClock(start);
    // The bias is in minutes and is added to the universal time, so 60 puts local time one hour
    // ahead. That is the opposite sign to the Bias of Windows' own time zone structure.
    wb::SetLocalBias(60);
    // 90 seconds after 23:59:00 on 31 December is 00:00:30 on 1 January 2025, and 01:00:30 in
    // local time. The step crosses minute, hour, day, month and year at once.
    wb::AdvanceClock(90 * 1000);
    SYSTEMTIME local;
    g_clientSeams.getLocalTime(&local);
    EXPECT_EQ(2025, local.wYear);
    EXPECT_EQ(1, local.wMonth);
    EXPECT_EQ(1, local.wDay);
    EXPECT_EQ(1, local.wHour);
    EXPECT_EQ(0, local.wMinute);
    EXPECT_EQ(30, local.wSecond);
    FILETIME utc;
    g_clientSeams.getSystemTimeAsFileTime(&utc);
    SYSTEMTIME u;
    FileTimeToSystemTime(&utc, &u);
    EXPECT_EQ(2025, u.wYear);
    EXPECT_EQ(0, u.wHour);

    // The structure's size has to be set before the call, as for the system function.
    LASTINPUTINFO li = {sizeof li, 0};
    wb::SetLastInputTick(wb::Tick() - 5000);
    ASSERT_TRUE(g_clientSeams.getLastInputInfo(&li));
    EXPECT_EQ(5000u, g_clientSeams.getTickCount() - li.dwTime);
    wb::SetRandomValues({7, 3});
    EXPECT_EQ(7, g_clientSeams.random());
    EXPECT_EQ(3, g_clientSeams.random());
    // The list of two values starts again after its end, so the third call gives 7.
    EXPECT_EQ(7, g_clientSeams.random());
}

TEST(WinBench, DialogsShellAndSoundsAreRecordedAndAnswered)
{
    wb::InstallClientSeams();
    // The buffer goes in with the suggested name and comes back with the chosen path, so the
    // record must copy the suggestion before it is overwritten.
    wchar_t file[MAX_PATH] = L"start.txt";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    // Filter entries are separated by null characters and closed by two; the literal's own
    // terminator is the second. The record shows the separators as bars.
    ofn.lpstrFilter = L"Text\0*.txt\0All\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = L"Save the list";
    ofn.Flags = OFN_OVERWRITEPROMPT;
    wb::AnswerFileDialog(L"C:\\out\\list.tqx");
    ASSERT_TRUE(g_clientSeams.getSaveFileName(&ofn));
    EXPECT_STREQ(L"C:\\out\\list.tqx", file);
    // Both offsets count characters from the start of the path: the name begins after the three
    // characters of the drive and the four of the folder, at 7, and the extension begins after the
    // dot, at 12.
    EXPECT_EQ(7, ofn.nFileOffset);
    EXPECT_EQ(12, ofn.nFileExtension);
    // Without an answer, or with a buffer too small, the dialog is cancelled.
    EXPECT_FALSE(g_clientSeams.getOpenFileName(&ofn));
    ofn.nMaxFile = 4;
    wb::AnswerFileDialog(L"C:\\long\\name.txt");
    EXPECT_FALSE(g_clientSeams.getOpenFileName(&ofn));
    // The two cancelled dialogs are recorded like the answered one, which makes three.
    ASSERT_EQ(3u, wb::FileDialogs().size());
    EXPECT_TRUE(wb::FileDialogs()[0].save);
    EXPECT_EQ(L"Save the list", wb::FileDialogs()[0].title);
    EXPECT_EQ(L"Text|*.txt|All|*.*", wb::FileDialogs()[0].filter);
    EXPECT_EQ(L"start.txt", wb::FileDialogs()[0].initialFile);
    EXPECT_FALSE(wb::FileDialogs()[1].save);

    BROWSEINFOW bi = {};
    bi.lpszTitle = L"Downloads";
    // A folder that exists on a Windows system, as the answer has to become an item list the shell
    // can turn back into a path.
    wb::AnswerFileDialog(L"C:\\windows");
    PIDLIST_ABSOLUTE pidl = g_clientSeams.browseForFolder(&bi);
    ASSERT_NE(nullptr, pidl);
    wchar_t chosen[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(pidl, chosen));
    // Case is ignored, because the shell may give the path back with the spelling used on disk.
    EXPECT_EQ(0, lstrcmpiW(L"C:\\windows", chosen));
    // The caller owns the item list, as with the real SHBrowseForFolder, and frees it with the COM
    // task allocator.
    CoTaskMemFree(pidl);
    EXPECT_TRUE(wb::FileDialogs().back().folder);

    SHELLEXECUTEINFOW sei = {};
    sei.cbSize = sizeof sei;
    sei.lpVerb = L"open";
    sei.lpFile = L"https://example.invalid/help";
    sei.nShow = SW_SHOWNORMAL;
    EXPECT_TRUE(g_clientSeams.shellExecuteEx(&sei));
    wb::SetShellSucceeds(false);
    // ShellExecute reports success with a value above 32, so a failure must be 32 or less. The
    // failed launch is still recorded, as the count of two below shows.
    EXPECT_LE((INT_PTR)g_clientSeams.shellExecute(nullptr, L"open", L"notepad.exe", L"a.txt", L"C:\\", SW_SHOW), 32);
    ASSERT_EQ(2u, wb::ShellLaunches().size());
    EXPECT_EQ(L"https://example.invalid/help", wb::ShellLaunches()[0].file);
    EXPECT_EQ(L"a.txt", wb::ShellLaunches()[1].parameters);
    EXPECT_EQ(SW_SHOW, wb::ShellLaunches()[1].show);

    g_clientSeams.playSound(L"C:\\sounds\\imrcv.wav", nullptr, SND_FILENAME | SND_ASYNC);
    g_clientSeams.messageBeep(MB_ICONQUESTION);
    // Files and beeps share one list in the order of the calls; the beep member tells them apart.
    ASSERT_EQ(2u, wb::Sounds().size());
    EXPECT_EQ(L"C:\\sounds\\imrcv.wav", wb::Sounds()[0].sound);
    EXPECT_EQ((DWORD)(SND_FILENAME | SND_ASYNC), wb::Sounds()[0].flags);
    EXPECT_TRUE(wb::Sounds()[1].beep);
    wb::InstallClientSeams();
}

TEST(WinBench, UserHiveKeepsATestsCurrentUserKeysToItself)
{
    // Gives a marker text if the value is absent or is not a string, so that an empty stored
    // string would not look like no value at all.
    auto read = [](const wchar_t *name) {
        wchar_t buf[64] = L"";
        // The size is in bytes, not characters: 128 for this buffer.
        DWORD size = sizeof buf;
        LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Ostrel\\Quillet", name, RRF_RT_REG_SZ, nullptr,
                                  buf, &size);
        return rc == ERROR_SUCCESS ? std::wstring(buf) : std::wstring(L"(none)");
    };
    {
        // The inner block ends the first hive's life before the next read.
        wb::UserHive hive(L"winbench-a");
        ASSERT_TRUE(hive.ok);
        // 6 is the size in bytes: two letters and the terminator, two bytes each.
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Ostrel\\Quillet", L"CurrentLanguage", REG_SZ, L"EN", 6);
        EXPECT_EQ(L"EN", read(L"CurrentLanguage"));
    }
    // The value was written while the hive was in place, so it must be gone together with it.
    EXPECT_EQ(L"(none)", read(L"CurrentLanguage"));
    // A hive under another name starts without the first one's values.
    wb::UserHive other(L"winbench-b");
    EXPECT_EQ(L"(none)", read(L"CurrentLanguage"));
}

} // namespace
