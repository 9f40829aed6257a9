// The crash reporter end to end: crashprobe.exe installs it as the client
// does and fails on purpose, and so does the client program's test build
// on its switch, with the temporary folder set to one of the test's; the
// report and the minidump left there are read back.
#include "util/clutiltest.h"

#include "support/clientfilestest.h"
#include "crash/crashreporter.h"

#include <dbghelp.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

namespace {

using cft::Count;
using clt::TempFolder;

// Converts to the ANSI code page, in which the tests below expect names in the report, so that
// wide paths and user names can be searched for in its bytes.
std::string Ansi(const std::wstring &text) { return cft::Bytes(text, CP_ACP); }

// The folder of the running test program with its closing backslash, so that a file name can be
// appended directly: C:\t\tests.exe gives C:\t\. Without a backslash, npos + 1 wraps to 0 and the
// result is empty.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// A frame row is 66 characters wide, 68 bytes with its line break; the offsets in the header
// checks count in these 68 bytes. It must stay above kBanner, which is built from it when the
// program starts.
const std::string kRule(66, '-');
// Three rows of 68 bytes, 204 in all: the rule, an empty row and the title. The title's 43 letters
// with 13 spaces before and 8 after fill the 64 columns between the dashes, so a changed title
// needs other padding.
const std::string kBanner = kRule + "\r\n-" + std::string(64, ' ') + "-\r\n-" + std::string(13, ' ') +
                            "Tarnwick Quillet Unhandled Exception Report" + std::string(8, ' ') + "-\r\n";

// The text from `what` to the end of its line (without the line break).
std::string LineOf(const std::string &text, const std::string &what)
{
    // The "(none)" returned for a missing text cannot be mistaken for a report line, so callers
    // may compare with it or simply let their own comparison fail.
    size_t at = text.find(what);
    if (at == std::string::npos)
        return "(none)";
    // On a last line without a break, find_first_of gives npos; npos - at is still larger than
    // what is left, and substr then takes the rest of the text.
    return text.substr(at, text.find_first_of("\r\n", at) - at);
}

// The exception record of a minidump: code and address; false when the
// dump has no exception stream.
bool DumpException(const std::string &dump, DWORD &code, ULONG64 &address)
{
    // The structures are copied out with memcpy, since nothing aligns them inside the string's
    // bytes. Each copy follows a check that the bytes are there, so a cut-off dump gives false
    // instead of a read past the end. On false, code and address keep the caller's values.
    MINIDUMP_HEADER header;
    if (dump.size() < sizeof header)
        return false;
    memcpy(&header, dump.data(), sizeof header);
    if (header.Signature != 0x504D444D /* "MDMP" */)
        return false;
    // The directory is an array of equal entries at StreamDirectoryRva, so entry i lies i entry
    // sizes further on. The streams may come in any order, hence the search by type.
    for (ULONG32 i = 0; i < header.NumberOfStreams; i++) {
        MINIDUMP_DIRECTORY entry;
        size_t at = header.StreamDirectoryRva + i * sizeof entry;
        if (at + sizeof entry > dump.size())
            return false;
        memcpy(&entry, dump.data() + at, sizeof entry);
        MINIDUMP_EXCEPTION_STREAM stream;
        // The type is tested first, because another stream may well be shorter than an exception
        // stream. An exception stream that does not fit into the file is passed over like a
        // foreign one, and the function ends with false.
        if (entry.StreamType != ExceptionStream || entry.Location.Rva + sizeof stream > dump.size())
            continue;
        memcpy(&stream, dump.data() + entry.Location.Rva, sizeof stream);
        code = stream.ExceptionRecord.ExceptionCode;
        address = stream.ExceptionRecord.ExceptionAddress;
        return true;
    }
    return false;
}

// Runs a failing program in a process of its own and reads what it left. Googletest makes a new
// fixture, and so a new `dir`, for each test; two runs within one test share the folder, which the
// tests of appending and of old reports rely on.
class CrashReports : public ::testing::Test {
protected:
    // Runs the probe with these arguments and the test's folder as its
    // temporary folder; its exit code.
    DWORD RunProbe(const std::wstring &arguments) { return Run(probe, arguments); }
    // Starts the program with a copy of this process's environment in which only TMP and TEMP
    // differ, waits for it and returns its exit code. When it cannot be started the result is 0,
    // which no caller expects, so the caller's own check fails as well.
    DWORD Run(const std::wstring &program, const std::wstring &arguments)
    {
        std::wstring environment;
        LPWCH own = GetEnvironmentStringsW();
        // The block is a row of zero-terminated strings ended by an empty one, where *p is 0 and
        // the loop stops. The old TMP and TEMP are left out whatever their case; the "=" in the
        // comparison keeps longer names such as TMPDIR. The + 1 copies each string's zero too.
        for (const wchar_t *p = own; *p; p += wcslen(p) + 1)
            if (_wcsnicmp(p, L"TMP=", 4) && _wcsnicmp(p, L"TEMP=", 5))
                environment.append(p, wcslen(p) + 1);
        FreeEnvironmentStringsW(own);
        // Both names are set because the system's search for the temporary folder looks at TMP
        // before TEMP, and programs may read either one.
        for (const wchar_t *name : {L"TMP=", L"TEMP="})
            environment.append(name + dir.path() + L"\\").push_back(0);
        // The empty string that ends the block; without it the system would read on past the last
        // variable.
        environment.push_back(0);
        // The quotes keep a path with spaces together as the first argument. CreateProcessW may
        // write into the command line, so it gets this string's own buffer and not a constant.
        std::wstring line = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // Without CREATE_UNICODE_ENVIRONMENT the wide block would be read as ANSI text, and its
        // first zero byte would end the first string after one letter.
        if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                            &environment[0], nullptr, &si, &pi)) {
            ADD_FAILURE() << "cannot start the probe: " << GetLastError();
            return 0;
        }
        // A program that hangs is ended after two minutes, so that it neither blocks the test run
        // nor outlives it holding files in the folder.
        if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the probe did not end";
            TerminateProcess(pi.hProcess, 1);
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return code;
    }
    // The reporter names its files after the failing program, so crashprobe.exe leaves
    // crashprobe.RPT and crashprobe.dmp.
    std::string Report() { return dir.read(L"crashprobe.RPT"); }
    std::string Dump() { return dir.read(L"crashprobe.dmp"); }
    // Only the final files are left: no new file stays behind.
    void ExpectOnly(std::vector<std::wstring> names)
    {
        // Both lists are sorted, since a folder is listed in no promised order. The whole lists
        // are compared, so a missing file fails as much as an extra one.
        std::vector<std::wstring> left = dir.names();
        std::sort(left.begin(), left.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, left);
    }

    TempFolder dir;
    // The probe has to lie beside the test program.
    const std::wstring probe = ProgramFolder() + L"crashprobe.exe";
};

// Checks the path building alone, without starting a process. Only the last extension is replaced
// (tq.v2.exe gives tq.v2.RPT), a name without one gets it appended, and a temporary folder without
// its closing backslash is given one. An empty base name or folder is refused.
TEST(CrashPaths, NamedAfterTheProgramInTheTemporaryFolder)
{
    // 3 + 250 + 1 = 254 characters still fit into MAX_PATH (260), but with the 10 of TQCL32.RPT
    // the path has 264 and must be refused.
    const std::wstring deep = L"C:\\" + std::wstring(250, L'd') + L"\\";
    const struct {
        const wchar_t *program, *temp;
        bool built;
        const wchar_t *report, *dump;
    } cases[] = {
        {L"C:\\Program Files\\Quillet\\TQCL32.exe", L"C:\\Temp\\", true, L"C:\\Temp\\TQCL32.RPT", L"C:\\Temp\\TQCL32.dmp"},
        {L"C:\\a\\TQCL32.exe", L"D:\\Users\\me\\Temp", true, L"D:\\Users\\me\\Temp\\TQCL32.RPT",
         L"D:\\Users\\me\\Temp\\TQCL32.dmp"},
        {L"C:\\a\\tq.v2.exe", L"C:\\T\\", true, L"C:\\T\\tq.v2.RPT", L"C:\\T\\tq.v2.dmp"},
        {L"C:\\a\\plain", L"C:\\T\\", true, L"C:\\T\\plain.RPT", L"C:\\T\\plain.dmp"},
        {L"C:\\a\\.exe", L"C:\\T\\", false, L"", L""},
        {L"C:\\a\\", L"C:\\T\\", false, L"", L""},
        {L"C:\\a\\TQCL32.exe", L"", false, L"", L""},
        {L"C:\\a\\TQCL32.exe", deep.c_str(), false, L"", L""},
    };
    for (const auto &c : cases) {
        // Both buffers start as "x", so the empty strings expected after a refusal show that the
        // function cleared them and did not just leave them alone.
        wchar_t report[MAX_PATH] = L"x", dump[MAX_PATH] = L"x";
        EXPECT_EQ(c.built, BuildCrashReportPaths(c.program, c.temp, report, dump)) << c.program;
        EXPECT_STREQ(c.report, report);
        EXPECT_STREQ(c.dump, dump);
    }
}

// Follows one access violation through the whole report and then the dump. The fault address from
// the exception section is the thread through it: the first frame of the call stack and the dump's
// exception record must both give the same address.
TEST_F(CrashReports, ReportAndDumpOfAnAccessViolation)
{
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, RunProbe(L"access"));
    const std::string report = Report();
    // An ASSERT, because the header checks below count their offsets from the end of this banner.
    ASSERT_EQ(0u, report.find(kBanner)) << report.substr(0, 400);

    // The header: the time over the "Generated on" line, inside its frame.
    SYSTEMTIME now;
    GetLocalTime(&now);
    // One row of the frame: 66 columns and the line break. The label takes the first 28, the six
    // numbers of the time follow, and column 65 holds the closing dash.
    std::string generated = report.substr(kBanner.size(), 68);
    EXPECT_EQ("-              Generated on ", generated.substr(0, 28));
    int month = 0, day = 0, year = 0, hour = -1, minute = -1, second = -1;
    EXPECT_EQ(6, sscanf(generated.c_str() + 28, "%d/%d/%d at %d:%d:%d", &month, &day, &year, &hour, &minute, &second))
        << generated;
    EXPECT_EQ(now.wYear, year);
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && minute >= 0 && second >= 0);
    EXPECT_EQ("-\r\n", generated.substr(65));
    // After the banner come the row with the time and one more row, 68 bytes each; the closing
    // rule must start right behind them. The search begins after the first of the two, so the rule
    // inside the banner is not found.
    EXPECT_EQ(kBanner.size() + 68 + 68, report.find(kRule + "\r\n", kBanner.size() + 68));

    EXPECT_NE(std::string::npos, report.find("\r\n Exception code: C0000005 EXCEPTION_ACCESS_VIOLATION\r\n"));
    unsigned long long fault = 0;
    unsigned section = 0, offset = 0;
    // The address is followed by its section and the offset in it, all hexadecimal. It is an
    // ASSERT since `fault` is compared again further down.
    ASSERT_EQ(3, sscanf(LineOf(report, "  Fault Address: ").c_str(), "  Fault Address: %llX %X:%X", &fault, &section,
                        &offset))
        << LineOf(report, "  Fault Address: ");
    // Sections are counted from 1, so 0 would mean that the address was not found in any section.
    EXPECT_GE(section, 1u);
    EXPECT_EQ("           File: " + Ansi(probe), LineOf(report, "           File: "));
    EXPECT_NE("(none)", LineOf(report, " File TimeStamp: "));

    // The machine.
    wchar_t computer[256], user[256];
    DWORD size = 256;
    GetComputerNameW(computer, &size);
    // GetComputerNameW has replaced the size with the length of the name, so the buffer's size has
    // to be set again before the next call.
    size = 256;
    GetUserNameW(user, &size);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // Each text runs from the section's heading into its values, so the order within the section
    // is checked too. The last one is wrapped in std::string because the list's elements must all
    // have one type.
    for (const std::string &line :
         {"\r\n--------------Network----------------------\r\n\r\n         Computer Name: " + Ansi(computer) +
              "\r\n             User Name: " + Ansi(user) + "\r\n",
          "\r\n--------------Hardware---------------------\r\n\r\n  Number of Processors: " +
              std::to_string(system.dwNumberOfProcessors) + "\n",
          std::string("\r\n--------------Operating System-------------\r\n\r\n              Platform: Windows NT\r\n")})
        EXPECT_NE(std::string::npos, report.find(line)) << line;

    // The modules, sorted by address, the probe among them.
    size_t modules = report.find("\r\n--------------Process Modules--------------\r\n\r\n"), registers =
                                                                                           report.find("\nRegisters:\r\n");
    ASSERT_NE(std::string::npos, modules);
    ASSERT_NE(std::string::npos, registers);
    // Only the part between the two headings is searched, so that an address or path in the
    // registers or the call stack cannot stand in for a module row.
    std::string table = report.substr(modules, registers - modules);
    EXPECT_NE(std::string::npos, table.find("  " + Ansi(probe) + " - ")) << table;
    EXPECT_NE(std::string::npos, table.find("ntdll")) << table;
    unsigned long long previous = 0;
    int rows = 0;
    // Steps from line break to line break and tries to read each following line as a module row.
    // Lines that do not yield all four fields, such as the paths and the blank lines, are skipped.
    // Moving `at` past the break also keeps the search from finding it again.
    for (size_t at = 0; (at = table.find("\r\n", at)) != std::string::npos;) {
        at += 2;
        int number = 0;
        char name[64];
        unsigned long long base = 0, end = 0;
        // %63s leaves room for the closing zero in name[64].
        if (sscanf(table.c_str() + at, "%3d %63s %llx - %llx", &number, name, &base, &end) != 4)
            continue;
        rows++;
        EXPECT_GT(end, base);
        EXPECT_GE(base, previous) << "sorted by base address";
        previous = base;
    }
    EXPECT_GE(rows, 3);

    // Registers, raw stack and call stack.
    EXPECT_NE(std::string::npos, report.find(sizeof(void *) == 8 ? "\r\nCS:RIP:" : "\r\nCS:EIP:", registers));
    EXPECT_NE(std::string::npos, report.find("\r\nFlags:", registers));
    const std::string rawHead = "\r\n--------------Raw Stack Dump---------------\r\n\r\n";
    size_t raw = report.find(rawHead), calls = report.find("-----------------Call Stack----------------------\r\n\r\n"
                                                           "Address  Frame    Param#1  Param#2  Param#3  Param#4\r\n"
                                                           "-------- -------- -------- -------- -------- --------\r\n");
    ASSERT_NE(std::string::npos, raw);
    ASSERT_NE(std::string::npos, calls);
    // Starts behind the heading and ends at the call stack, so the two counts below see the dump's
    // own lines only.
    std::string stack = report.substr(raw + rawHead.size(), calls - raw - rawHead.size());
    EXPECT_EQ(65u, Count(stack, "\r\n")) << "64 lines and a blank one";
    EXPECT_EQ(64u, Count(stack, " - "));
    std::string frames = report.substr(calls);
    unsigned long long first = 0;
    const std::string rule = "-------- -------- -------- -------- -------- --------\r\n";
    ASSERT_EQ(1, sscanf(frames.c_str() + frames.find(rule) + rule.size(), "%llX", &first)) << frames;
    EXPECT_EQ(fault, first) << "the walk starts at the fault";
    EXPECT_TRUE(frames.find("<No Symbols>") != std::string::npos || frames.find(" byte(s)") != std::string::npos)
        << frames;
    // Frames without a symbol give their module and offset, and the note
    // at the end says so; the report ends with it or with the blank line.
    const std::string note = "Note: the debug-help library found no symbols for ";
    // The note's last occurrence must come right after a blank line, whose two breaks are the 4
    // bytes added. If the note is missing, the left side wraps from npos to 3 while the right
    // stays npos, so the comparison fails then too.
    if (frames.find("<No Symbols>") != std::string::npos)
        EXPECT_EQ(report.rfind("\r\n\r\n" + note) + 4, report.rfind(note)) << frames;
    else
        EXPECT_EQ("\r\n\r\n", report.substr(report.size() - 4));

    // The dump holds the same exception.
    DWORD code = 0;
    ULONG64 address = 0;
    ASSERT_TRUE(DumpException(Dump(), code, address));
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, code);
    EXPECT_EQ(fault, address);
}

// Two failures in one folder: the report grows by a second part behind the first, while the dump
// is replaced.
TEST_F(CrashReports, LaterFailuresAppendTheirReport)
{
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, RunProbe(L"access"));
    const DWORD unnamed = 0xC0000017; // not in the table: the system's text for it
    EXPECT_EQ(unnamed, RunProbe(L"raise C0000017"));
    const std::string report = Report();
    EXPECT_EQ(2u, Count(report, kBanner));
    // Searching from 1 passes over the first banner, which starts at 0, and so finds where the
    // second report begins.
    size_t second = report.find(kBanner, 1);
    EXPECT_NE(std::string::npos, report.find("EXCEPTION_ACCESS_VIOLATION"));
    EXPECT_LT(report.find("EXCEPTION_ACCESS_VIOLATION"), second);
    wchar_t text[256] = L"";
    // The expected text comes from ntdll's own message table on this machine, so the test does not
    // depend on the system's language.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"NTDLL.DLL"), unnamed, 0, text, 256, nullptr);
    // The system's messages end in line breaks, but LineOf stops before the first one, so they are
    // cut off here.
    while (n && (text[n - 1] == L'\r' || text[n - 1] == L'\n'))
        text[--n] = 0;
    EXPECT_EQ(" Exception code: C0000017 " + Ansi(text), LineOf(report.substr(second), " Exception code: "));

    // The dump holds only the latest failure.
    DWORD code = 0;
    ULONG64 address = 0;
    ASSERT_TRUE(DumpException(Dump(), code, address));
    EXPECT_EQ(unnamed, code);
}

// Puts a prepared report in place before each run and checks which of the old ones stay. 80000
// bytes stay whole; of 120000 the first 30000 go, which leaves 90000; a last report of 100001
// takes everything before it along.
TEST_F(CrashReports, OldReportsMakeRoom)
{
    // A made-up report of n bytes whose body is the letter.
    auto made = [](char letter, size_t n) {
        // n counts the banner too and must be at least its 204 bytes, or the subtraction would
        // wrap: made('a', 300) is the banner and 96 letters.
        std::string r = kBanner;
        r.append(n - r.size(), letter);
        return r;
    };
    const struct {
        const char *what;
        std::string before, kept;
    } cases[] = {
        {"within the limit", made('a', 40000) + made('b', 40000), made('a', 40000) + made('b', 40000)},
        {"the oldest reports go", made('a', 30000) + made('b', 30000) + made('c', 30000) + made('d', 30000),
         made('b', 30000) + made('c', 30000) + made('d', 30000)},
        {"a last report alone over the limit goes too", made('a', 300) + made('b', 100001), ""},
        {"reports that cannot be told apart", std::string(150000, 'x'), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces what the case before left, so each case starts from its own text alone.
        dir.write(L"crashprobe.RPT", c.before);
        // Without debug help: the reports are short and quickly written.
        EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, RunProbe(L"nolib"));
        std::string report = Report();
        // The new report must add something to the kept part; this also makes sure that the
        // comparison below has enough text.
        ASSERT_GT(report.size(), c.kept.size());
        EXPECT_TRUE(report.compare(0, c.kept.size(), c.kept) == 0) << report.substr(0, 200);
        // The difference is 0 only if a banner starts exactly where the kept text ends. It is not
        // 0 for stray bytes between them, nor for a missing banner.
        EXPECT_EQ(0u, report.find(kBanner, c.kept.size()) - c.kept.size()) << "the new report follows";
        EXPECT_EQ(Count(c.kept, kBanner) + 1, Count(report, kBanner));
    }
}

// The probe names two libraries that do not exist. The parts that need no such library are still
// written, then comes the error line, and neither the module list nor a dump follows.
TEST_F(CrashReports, WithoutDebugHelpTheReportStopsAndNoDumpIsWritten)
{
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, RunProbe(L"nolib"));
    const std::string report = Report();
    EXPECT_EQ(0u, report.find(kBanner));
    EXPECT_NE(std::string::npos, report.find(" Exception code: C0000005 EXCEPTION_ACCESS_VIOLATION\r\n"));
    EXPECT_NE(std::string::npos, report.find("Platform: Windows NT\r\n"));
    // The text is fixed: it names imagehlp.dll although the probe made the reporter look for other
    // names.
    const std::string error = "\r\nError: Unable to load imagehlp.dll\r\n";
    // The first place of the error is also the end of the text, so it appears once and nothing
    // comes after it.
    EXPECT_EQ(report.size() - error.size(), report.find(error)) << "the report ends with the error";
    EXPECT_EQ(std::string::npos, report.find("Process Modules"));
    EXPECT_EQ("(missing)", Dump());
}

// The first failing thread waits without limit for the second one inside the reporter, so the
// process can end only through the second failure. What was written before it must survive, with
// the error line after it.
TEST_F(CrashReports, FailureWhileReporting)
{
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, RunProbe(L"nested"));
    const std::string report = Report();
    EXPECT_EQ(0u, report.find(kBanner));
    size_t system = report.find("--------------Operating System-------------");
    size_t error = report.find("Error: The Unhandled Exception handler caused an Exception\r\n");
    ASSERT_NE(std::string::npos, error) << report;
    // Also fails when the section is missing, as npos is larger than any position.
    EXPECT_LT(system, error);
}

// A hard link is a second name for the same file, so writing into it in place would change the
// file in the other folder. The reporter must put new files at these names instead, which leaves
// the others as they were.
TEST_F(CrashReports, NothingPlantedAtTheFinalNamesIsWrittenThrough)
{
    // Second names of files elsewhere stand at the report's and the dump's
    // names.
    TempFolder elsewhere;
    // It begins with a real banner, so it looks like an earlier report that would normally be
    // kept; the count of one below shows that it was not.
    const std::string kept = kBanner + "someone else's report\r\n";
    elsewhere.write(L"report", kept);
    elsewhere.write(L"dump", "someone else's dump");
    // An ASSERT, because without the links the test would pass without having tried anything. Both
    // folders must be on one volume, as hard links cannot cross volumes.
    ASSERT_TRUE(CreateHardLinkW(dir.file(L"crashprobe.RPT").c_str(), elsewhere.file(L"report").c_str(), nullptr));
    ASSERT_TRUE(CreateHardLinkW(dir.file(L"crashprobe.dmp").c_str(), elsewhere.file(L"dump").c_str(), nullptr));

    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, RunProbe(L"access"));
    EXPECT_EQ(kept, elsewhere.read(L"report"));
    EXPECT_EQ("someone else's dump", elsewhere.read(L"dump"));
    const std::string report = Report();
    EXPECT_EQ(0u, report.find(kBanner)) << "a new report, nothing carried from the other file";
    EXPECT_EQ(1u, Count(report, kBanner));
    DWORD code = 0;
    ULONG64 address = 0;
    EXPECT_TRUE(DumpException(Dump(), code, address));
    ExpectOnly({L"crashprobe.RPT", L"crashprobe.dmp"});
}

// Wine's own crash dialog stays away while the test's programs fail; the
// value it had comes back afterwards.
class NoCrashDialog {
public:
    // Remembers the present value and sets it to 0. If the key cannot be opened, m_key stays null
    // and the destructor has nothing to undo. The key is made where it is missing, and stays
    // afterwards; only the value is restored.
    NoCrashDialog()
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &m_key, nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = sizeof m_old;
        m_had = RegQueryValueExW(m_key, L"ShowCrashDialog", nullptr, nullptr, (BYTE *)&m_old, &size) == ERROR_SUCCESS;
        DWORD off = 0;
        RegSetValueExW(m_key, L"ShowCrashDialog", 0, REG_DWORD, (const BYTE *)&off, sizeof off);
    }
    // Writes the old value back or, if there was none, removes the one set here, so that the
    // default applies again.
    ~NoCrashDialog()
    {
        if (!m_key)
            return;
        if (m_had)
            RegSetValueExW(m_key, L"ShowCrashDialog", 0, REG_DWORD, (const BYTE *)&m_old, sizeof m_old);
        else
            RegDeleteValueW(m_key, L"ShowCrashDialog");
        RegCloseKey(m_key);
    }

private:
    HKEY m_key = nullptr;
    // Means something only while m_had is true.
    DWORD m_old = 0;
    bool m_had = false;
};

// The same way through the real program: its switch makes it fail, and the files carry its name,
// TQCL32, instead of the probe's.
TEST_F(CrashReports, TheClientProgramFailingInItsTestBuildLeavesReportAndDump)
{
    // Must exist before the program starts and lasts to the end of the test, where its destructor
    // also runs after a failed ASSERT.
    NoCrashDialog quiet;
    const std::wstring client = ProgramFolder() + L"crashtest\\TQCL32.exe";
    const DWORD exitCode = Run(client, L"/TestCrash");
    // No filter of the program's own: the system ends the process for the
    // exception.
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, exitCode);

    const std::string report = dir.read(L"TQCL32.RPT");
    ASSERT_EQ(0u, report.find(kBanner)) << report.substr(0, 400);
    EXPECT_NE(std::string::npos, report.find("\r\n Exception code: C0000005 EXCEPTION_ACCESS_VIOLATION\r\n"));
    EXPECT_EQ("           File: " + Ansi(client), LineOf(report, "           File: "));
    EXPECT_NE(std::string::npos, report.find("Process Modules"));
    const size_t calls = report.find("-----------------Call Stack----------------------");
    ASSERT_NE(std::string::npos, calls);
    // Each frame has its symbol or else its module's section and offset
    // (Wine's debug-help library knows only some of MinGW's symbols, and
    // none of the system's libraries); the closing note counts the latter.
    const std::string frames = report.substr(calls);
    // The 0 is the first digit of the section number, so only frames that go on with section and
    // offset are counted.
    const size_t unnamed = Count(frames, ", <No Symbols> 0");
    // The closing note is written only when some frame has no symbol, so the checks below need at
    // least one.
    ASSERT_GT(unnamed, 0u) << frames;
    EXPECT_NE(std::string::npos, frames.find(", <No Symbols> 0001:")) << frames;
    const std::string note = "Note: the debug-help library found no symbols for " + std::to_string(unnamed) +
                             " of these frames;";
    // The note must begin with exactly this count. Without a note LineOf gives "(none)", and the
    // search fails.
    EXPECT_EQ(0u, LineOf(frames, "Note: ").find(note)) << frames;
    const std::string dump = dir.read(L"TQCL32.dmp");
    ASSERT_GE(dump.size(), 4u);
    EXPECT_EQ("MDMP", dump.substr(0, 4));
    DWORD code = 0;
    ULONG64 address = 0;
    ASSERT_TRUE(DumpException(dump, code, address));
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, code);
    ExpectOnly({L"TQCL32.RPT", L"TQCL32.dmp"});

    // The switch is the test build's only: the deliverable has no trace of it.
    std::string deliverable;
    // The empty wide literal in front makes the path macro, a plain string literal, wide as well.
    HANDLE h = CreateFileW(L"" TQ_DELIVERED_CLIENT, GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // A file that could not be opened would leave an empty text, in which the switch would be
    // missing for the wrong reason.
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    deliverable.resize(GetFileSize(h, nullptr));
    DWORD got = 0;
    ReadFile(h, &deliverable[0], (DWORD)deliverable.size(), &got, nullptr);
    CloseHandle(h);
    const std::wstring word = L"/TestCrash";
    // Searched as raw bytes in both forms a program can hold it: 10 UTF-16 characters, which are
    // 20 bytes, and then the plain 8-bit text.
    EXPECT_EQ(std::string::npos, deliverable.find(std::string((const char *)word.c_str(), word.size() * 2)));
    EXPECT_EQ(std::string::npos, deliverable.find("/TestCrash"));
}

} // namespace
