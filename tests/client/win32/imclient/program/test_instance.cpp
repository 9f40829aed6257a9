// One client per session, with real processes: tqinststub.exe starts as the
// client does and plays the first instance with its main window; further
// starts hand over their command (a "tqim:" URL, the import switch) or bring
// the first to the front, as their options say, and end. Then the hand-over
// block within one process: a block of that name already there and too
// small, a block without a terminator, and two senders at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program/singleinst.h"
#include "winbench.h"

namespace {

// The names shared by this process and the stubs, used by position: 0 the instance block, 1 the
// command block, 2 the lock, 3 the main window's class. g_singleInstanceNames keeps pointers into
// these strings, so they must not change once SetUpTestSuite has stored them.
std::wstring g_names[4];

// Keeps the trailing backslash, so callers append a file name directly.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

enum WindowState { Shown, Minimized, Hidden };

// Visibility is tested first because a window can be minimized and hidden at once; such a window
// counts as Hidden.
WindowState StateOf(HWND w)
{
    if (!IsWindowVisible(w))
        return Hidden;
    return IsIconic(w) ? Minimized : Shown;
}

class Instances : public testing::Test {
protected:
    // Both environment variables must be set before the first Start, because a stub gets a copy of
    // this process's environment when it is created. The process id in the suffix keeps test
    // programs running at the same time apart.
    static void SetUpTestSuite()
    {
        wb::Prepare();
        // Names no running client uses, shared with the stubs.
        std::wstring suffix = L"-test-" + std::to_wstring(GetCurrentProcessId());
        g_names[0] = L"OstrelQuilletMap" + suffix;
        g_names[1] = L"URLCommandMap" + suffix;
        g_names[2] = L"OstrelQuilletURLCommandLock" + suffix;
        g_names[3] = L"TQMain" + suffix;
        g_singleInstanceNames = {g_names[0].c_str(), g_names[1].c_str(), g_names[2].c_str(), g_names[3].c_str()};
        SetEnvironmentVariableW(L"TQ_INSTANCE_NAMES", suffix.c_str());
        s_log = ProgramFolder() + L"instances" + suffix + L".log";
        SetEnvironmentVariableW(L"TQ_INSTANCE_LOG", s_log.c_str());
    }
    // The log's path is the same for the whole suite, so each test removes the file to begin with
    // no lines.
    void SetUp() override { DeleteFileW(s_log.c_str()); }
    // Stubs still running, say after a failed assertion, are asked to close and are ended by force
    // after 20 seconds. Otherwise their windows and blocks would be found by the next test, which
    // uses the same names.
    void TearDown() override
    {
        for (PROCESS_INFORMATION &p : m_started) {
            if (WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) {
                if (HWND w = WindowOf(p.dwProcessId))
                    PostMessageW(w, WM_CLOSE, 0, 0);
                if (WaitForSingleObject(p.hProcess, 20000) != WAIT_OBJECT_0)
                    TerminateProcess(p.hProcess, 1);
            }
            CloseHandle(p.hProcess);
            CloseHandle(p.hThread);
        }
        DeleteFileW(s_log.c_str());
    }

    // Starts the stub with these arguments.
    PROCESS_INFORMATION Start(const std::wstring &args)
    {
        // The arguments are appended as they stand, so a case that needs quotes brings its own.
        // The line is a writable string because CreateProcessW may modify the buffer it is given.
        std::wstring line = L"\"" + ProgramFolder() + L"tqinststub.exe\" " + args;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        EXPECT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            << GetLastError();
        m_started.push_back(pi);
        return pi;
    }
    // Its exit code once it ended; -1 when it did not end.
    static int ExitCode(const PROCESS_INFORMATION &p)
    {
        if (WaitForSingleObject(p.hProcess, 30000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(p.hProcess, &code);
        return (int)code;
    }
    // All stubs register the same window class, so the walk goes on from each match to the next
    // until the owning process is the one asked for.
    static HWND WindowOf(DWORD pid)
    {
        for (HWND w = FindWindowExW(nullptr, nullptr, g_names[3].c_str(), nullptr); w;
             w = FindWindowExW(nullptr, w, g_names[3].c_str(), nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == pid)
                return w;
        }
        return nullptr;
    }
    // Returns null when no window appeared within 30 seconds, so callers assert on the result.
    static HWND WaitForWindow(const PROCESS_INFORMATION &p)
    {
        HWND w = nullptr;
        wb::PumpUntil([&] { return (w = WindowOf(p.dwProcessId)) != nullptr; }, 30000);
        return w;
    }
    // A stub that ran as a client ends with 0, while one that found another instance ends with 10;
    // the exit code therefore tells the two apart.
    static void Close(const PROCESS_INFORMATION &p)
    {
        PostMessageW(WindowOf(p.dwProcessId), WM_CLOSE, 0, 0);
        EXPECT_EQ(0, ExitCode(p));
    }
    // A log that does not exist yet gives an empty list, since the first getline fails.
    static std::vector<std::wstring> Log()
    {
        std::vector<std::wstring> lines;
        std::ifstream in(s_log.c_str(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            std::wstring wide(line.size(), L'\0');
            // UTF-8 never has fewer bytes than the UTF-16 text has units, so the byte count is a
            // large enough buffer; the returned length then cuts it down.
            wide.resize(MultiByteToWideChar(CP_UTF8, 0, line.data(), (int)line.size(), &wide[0], (int)wide.size()));
            lines.push_back(wide);
        }
        return lines;
    }
    // The process id the instance block names.
    static DWORD BlockProcessId()
    {
        // The block is opened, never created, and closed again below, so looking at it neither
        // makes one nor keeps one alive.
        HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, g_names[0].c_str());
        if (!block)
            return 0;
        const wchar_t *view = static_cast<const wchar_t *>(MapViewOfFile(block, FILE_MAP_READ, 0, 0, 0));
        // The id is decimal text that may lack a terminator. Ten characters hold the largest
        // DWORD, 4294967295, so the read stops there.
        DWORD id = view ? (DWORD)wcstoul(std::wstring(view, wcsnlen(view, 10)).c_str(), nullptr, 10) : 0;
        if (view)
            UnmapViewOfFile(view);
        CloseHandle(block);
        return id;
    }

    static std::wstring s_log;
    std::vector<PROCESS_INFORMATION> m_started;
};

std::wstring Instances::s_log;

struct SecondStart {
    const wchar_t *args;
    WindowState before;
    const wchar_t *received; // what the first instance took over; null: nothing
    WindowState after;
};

TEST_F(Instances, ASecondStartHandsOverItsCommandOrRaisesTheFirst)
{
    PROCESS_INFORMATION first = Start(L"");
    HWND window = WaitForWindow(first);
    ASSERT_TRUE(window);
    EXPECT_EQ(first.dwProcessId, BlockProcessId());
    const std::wstring url = L"url " + std::to_wstring(first.dwProcessId) + L" ";

    // A command leaves the window as it was, whatever its state; a start without one raises it,
    // unless /Back is given. The received text shows the URL's outer quotes removed and the import
    // switch rewritten.
    const SecondStart starts[] = {
        {L"\"tqim:startIm?username=bob&message=hi+there\"", Minimized, L"tqim:startIm?username=bob&message=hi+there",
         Minimized},
        {L"tqim:login", Shown, L"tqim:login", Shown},
        {L"/import C:\\lists\\team.tqx", Hidden, L"tqim:import?filename=C:\\lists\\team.tqx", Hidden},
        {L"", Minimized, nullptr, Shown},
        {L"", Hidden, nullptr, Shown},
        {L"/Back", Minimized, nullptr, Minimized},
        {L"/Back /L-DE", Hidden, nullptr, Hidden},
        // A registration run meets the running instance first.
        {L"/RegServer", Minimized, nullptr, Shown},
    };
    for (const SecondStart &s : starts) {
        ShowWindow(window, s.before == Shown ? SW_SHOWNORMAL : s.before == Minimized ? SW_MINIMIZE : SW_HIDE);
        ASSERT_TRUE(wb::PumpUntil([&] { return StateOf(window) == s.before; })) << s.args;
        // Lines logged so far are counted before the start, so that only what this start adds is
        // compared.
        size_t logged = Log().size();

        PROCESS_INFORMATION second = Start(s.args);
        EXPECT_EQ(10, ExitCode(second)) << s.args;
        std::vector<std::wstring> log = Log();
        // The smaller of the two counts keeps the iterator in range should the log be shorter than
        // before.
        std::vector<std::wstring> added(log.begin() + std::min(logged, log.size()), log.end());
        std::vector<std::wstring> expected;
        if (s.received)
            expected.push_back(url + s.received);
        EXPECT_EQ(expected, added) << s.args;
        EXPECT_TRUE(wb::PumpUntil([&] { return StateOf(window) == s.after; })) << s.args;
    }
    EXPECT_EQ(first.dwProcessId, BlockProcessId());
    Close(first);
}

TEST_F(Instances, WithMultiBothRunAndALaterStartFindsTheOneLeft)
{
    PROCESS_INFORMATION first = Start(L"");
    ASSERT_TRUE(WaitForWindow(first));
    PROCESS_INFORMATION second = Start(L"/Multi");
    ASSERT_TRUE(WaitForWindow(second));
    // The block still names the first.
    EXPECT_EQ(first.dwProcessId, BlockProcessId());

    // With the first gone, the block keeps its id; the search falls back to
    // the main window that is left.
    Close(first);
    PROCESS_INFORMATION third = Start(L"\"tqim:open\"");
    EXPECT_EQ(10, ExitCode(third));
    EXPECT_EQ(first.dwProcessId, BlockProcessId());
    std::vector<std::wstring> log = Log();
    ASSERT_FALSE(log.empty());
    // The process id in the line proves that the second instance took the URL, although the block
    // still names the first.
    EXPECT_EQ(L"url " + std::to_wstring(second.dwProcessId) + L" tqim:open", log.back());
    Close(second);
}

TEST_F(Instances, WithoutAnyMainWindowTheNextStartRuns)
{
    // A block whose instance has no window (it ended, or has not made one).
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, g_names[0].c_str());
    ASSERT_TRUE(block);
    void *view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0);
    // Copies ten characters of two bytes each without the terminator, which fills the 20 bytes
    // asked for exactly. The handle and view stay open until the stub has ended, so it finds the
    // block in place.
    memcpy(view, L"4000000000", 20);

    PROCESS_INFORMATION start = Start(L"\"tqim:open\"");
    ASSERT_TRUE(WaitForWindow(start));
    EXPECT_EQ(std::vector<std::wstring>{L"running " + std::to_wstring(start.dwProcessId)}, Log());
    // It does not claim the block.
    EXPECT_EQ(4000000000u, BlockProcessId());
    Close(start);
    UnmapViewOfFile(view);
    CloseHandle(block);
}

// The receiving side of the hand-over on a window of this thread.
class Receiver {
public:
    Receiver()
    {
        // The text is fetched while the message is handled, since reading fails once no command
        // block exists. The lambda holds this object's address, so a Receiver must stay where it
        // was built.
        m_host.onMessage = [this](UINT msg, WPARAM, LPARAM, LRESULT *result) {
            if (msg != WM_URL_FROM_INSTANCE)
                return false;
            std::wstring text;
            EXPECT_TRUE(ReadHandedOverCommand(&text));
            received.push_back(text);
            *result = 0;
            return true;
        };
    }
    HWND hwnd() const { return m_host.hwnd(); }
    std::vector<std::wstring> received;

private:
    wb::Host m_host;
};

// The caller owns the handle; the named block lasts until the last handle and view on it are
// closed.
HANDLE CommandBlock(DWORD bytes)
{
    return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, g_names[1].c_str());
}

TEST_F(Instances, AnExistingCommandBlockIsWrittenOnlyWhenTheTextFits)
{
    Receiver receiver;
    HANDLE small = CommandBlock(4096);
    ASSERT_TRUE(small);
    // 3000 characters need 6000 bytes, more than the block's 4096, so nothing may arrive.
    SendUrlToRunningInstance(receiver.hwnd(), std::wstring(3000, L'x').c_str());
    EXPECT_TRUE(receiver.received.empty());

    SendUrlToRunningInstance(receiver.hwnd(), L"\"tqim:startIm?username=bob\"");
    EXPECT_EQ(std::vector<std::wstring>{L"tqim:startIm?username=bob"}, receiver.received);
    // Closing the last handle frees the name, so the next send cannot meet the small block again.
    CloseHandle(small);

    // Once no block is left, a new one takes any length.
    SendUrlToRunningInstance(receiver.hwnd(), std::wstring(3000, L'x').c_str());
    ASSERT_EQ(2u, receiver.received.size());
    EXPECT_EQ(std::wstring(3000, L'x'), receiver.received[1]);
}

TEST_F(Instances, TheReaderStaysWithinTheBlock)
{
    std::wstring text;
    // Without a block the reader reports failure; this must run before the block is created below.
    EXPECT_FALSE(ReadHandedOverCommand(&text));

    HANDLE block = CommandBlock(4096);
    ASSERT_TRUE(block);
    wchar_t *view = static_cast<wchar_t *>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_TRUE(view);
    // 2048 characters of two bytes fill all 4096 bytes and leave no room for a terminator, so only
    // the block's size can end the read.
    std::fill(view, view + 2048, L'A');
    EXPECT_TRUE(ReadHandedOverCommand(&text));
    EXPECT_EQ(std::wstring(2048, L'A'), text);
    UnmapViewOfFile(view);
    CloseHandle(block);
}

TEST_F(Instances, TwoSendersAtOnceHandOverEveryTextWhole)
{
    Receiver receiver;
    std::vector<std::wstring> sent[2];
    // Letter and index make each text unique, and the lengths differ widely: the shortest is 501
    // characters, the longest (t = 1, i = 24) 500 + 97 * 24 * 2 + 2 = 5158. Text mixed from two
    // senders, or cut short, would match none of them.
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 25; ++i)
            sent[t].push_back(std::wstring(500 + 97 * i * (t + 1), (wchar_t)(L'a' + t)) + std::to_wstring(i));
    std::vector<std::thread> senders;
    for (int t = 0; t < 2; ++t)
        senders.emplace_back([&, t] {
            for (const std::wstring &text : sent[t])
                SendUrlToRunningInstance(receiver.hwnd(), text.c_str());
        });
    // The receiving window belongs to this thread, so its messages are handled only while this
    // thread pumps. Joining the senders first could leave them waiting for a window that never
    // answers. The handler also runs on this thread, so the received list needs no lock.
    EXPECT_TRUE(wb::PumpUntil([&] { return receiver.received.size() >= 50; }, 60000));
    for (std::thread &s : senders)
        s.join();

    std::vector<std::wstring> all = sent[0];
    all.insert(all.end(), sent[1].begin(), sent[1].end());
    // The order in which the two senders' texts arrive is not fixed, so both lists are sorted
    // before they are compared.
    std::sort(all.begin(), all.end());
    std::sort(receiver.received.begin(), receiver.received.end());
    EXPECT_TRUE(all == receiver.received);
}

} // namespace
