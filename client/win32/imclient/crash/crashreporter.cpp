// The filter itself: installing it, the course of one failure, the files
// and the formatted output.
#include "crashreporter.h"

#include "crashsysinfo.h"
#include "debughelp.h"

#include <new>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

CCrashReporter *g_reporter;
const wchar_t *g_debugHelpFirst = L"DbgHelp.dll";
const wchar_t *g_debugHelpSecond = L"IMAGEHLP.DLL";
void (*g_probe)();

// The three lines that begin every report, in the file's ANSI text.
std::string Banner()
{
    std::string rule(66, '-');
    return rule + "\r\n-" + std::string(64, ' ') + "-\r\n-" + std::string(13, ' ') +
           "Tarnwick Quillet Unhandled Exception Report" + std::string(8, ' ') + "-";
}

bool ReadAt(HANDLE file, LONGLONG offset, std::string &bytes)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD got = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           ReadFile(file, &bytes[0], (DWORD)bytes.size(), &got, nullptr) && got == bytes.size();
}

// Room kept after a final path for the suffix of its new file's name.
const size_t kNewSuffixRoom = 32;

// A file that did not exist before, beside `finalPath`, under a name of
// its own ("<final>.<process id>-<n>.new"); its name goes to `path`. It may
// be renamed while open.
HANDLE CreateNewBeside(const wchar_t *finalPath, wchar_t path[MAX_PATH], DWORD flags)
{
    const DWORD pid = GetCurrentProcessId(), tick = GetTickCount();
    for (DWORD n = 0; n < 100; n++) {
        if (__mingw_snwprintf(path, MAX_PATH, L"%ls.%lu-%lu.new", finalPath, pid, tick + n) <= 0)
            break;
        HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return h;
    }
    path[0] = 0;
    return INVALID_HANDLE_VALUE;
}

// The earlier reports, opened for reading only when the name holds a
// plain file with no other name: a link or a reparse point planted there
// is never read (and the new file replaces it).
HANDLE OpenEarlierReports(const wchar_t *path)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// The new file takes the final name (replacing whatever entry is there,
// never writing through it).
void MoveIntoPlace(const wchar_t *newPath, const wchar_t *finalPath)
{
    MoveFileExW(newPath, finalPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

} // namespace

void SetCrashDebugHelpLibraries(const wchar_t *first, const wchar_t *second)
{
    g_debugHelpFirst = first ? first : L"DbgHelp.dll";
    g_debugHelpSecond = first ? second : L"IMAGEHLP.DLL";
}

void SetCrashReportProbe(void (*probe)()) { g_probe = probe; }

bool BuildCrashReportPaths(const wchar_t *program, const wchar_t *tempFolder, wchar_t report[MAX_PATH],
                           wchar_t dump[MAX_PATH])
{
    report[0] = dump[0] = 0;
    if (!program || !tempFolder || !*tempFolder)
        return false;
    const wchar_t *name = program;
    for (const wchar_t *p = program; *p; p++)
        if (*p == L'\\' || *p == L'/' || *p == L':')
            name = p + 1;
    const wchar_t *dot = wcsrchr(name, L'.');
    std::wstring stem(name, dot ? dot - name : wcslen(name));
    if (stem.empty())
        return false;
    std::wstring folder(tempFolder);
    if (folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    std::wstring rpt = folder + stem + L".RPT", dmp = folder + stem + L".dmp";
    if (rpt.size() + kNewSuffixRoom >= MAX_PATH || dmp.size() + kNewSuffixRoom >= MAX_PATH)
        return false;
    wcscpy(report, rpt.c_str());
    wcscpy(dump, dmp.c_str());
    return true;
}

CCrashReporter::CCrashReporter()
    : m_sysInfo(nullptr), m_loader(nullptr), m_underWay(0), m_process(nullptr), m_processId(0), m_thread(nullptr),
      m_framesWithoutSymbol(0), m_previous(nullptr), m_file(INVALID_HANDLE_VALUE)
{
    m_reportPath[0] = m_dumpPath[0] = m_newReportPath[0] = 0;
    g_reporter = this;
    m_previous = SetUnhandledExceptionFilter(&CCrashReporter::UnhandledFilter);
}

CCrashReporter::~CCrashReporter()
{
    SetUnhandledExceptionFilter(m_previous);
    g_reporter = nullptr;
    delete m_sysInfo;
    delete m_loader;
}

LONG WINAPI CCrashReporter::UnhandledFilter(EXCEPTION_POINTERS *info)
{
    return g_reporter ? g_reporter->Filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

LONG CCrashReporter::PreviousVerdict(EXCEPTION_POINTERS *info)
{
    return m_previous ? m_previous(info) : EXCEPTION_CONTINUE_SEARCH;
}

LONG CCrashReporter::Filter(EXCEPTION_POINTERS *info)
{
    if (InterlockedExchange(&m_underWay, 1)) {
        // A failure inside the reporter, or on another thread while a
        // report is written: note it in the report and leave what that
        // report uses alone.
        static const char kNested[] = "Error: The Unhandled Exception handler caused an Exception\r\n";
        DWORD wrote = 0;
        HANDLE file = m_file;
        if (file != INVALID_HANDLE_VALUE)
            WriteFile(file, kNested, sizeof kNested - 1, &wrote, nullptr);
        return PreviousVerdict(info);
    }
    m_process = GetCurrentProcess();
    m_processId = GetCurrentProcessId();
    m_thread = GetCurrentThread();
    m_sysInfo = new (std::nothrow) SystemInfoRecord;
    if (m_sysInfo)
        FillSystemInfo(*m_sysInfo);
    m_loader = new (std::nothrow) DebugHelpLoader(m_process, g_debugHelpFirst, g_debugHelpSecond);
    if (m_sysInfo && m_loader) {
        m_loader->Start();
        wchar_t program[MAX_PATH], temp[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
        DWORD t = GetTempPathW(MAX_PATH, temp);
        if (!n || n >= MAX_PATH || !t || t >= MAX_PATH ||
            !BuildCrashReportPaths(program, temp, m_reportPath, m_dumpPath))
            m_reportPath[0] = m_dumpPath[0] = 0;
    }
    OpenReportFile();
    if (m_file != INVALID_HANDLE_VALUE) {
        WriteReport(info);
        CloseReportFile();
    }
    if (m_loader && m_loader->CanWriteDump())
        WriteDump(info);
    delete m_sysInfo;
    m_sysInfo = nullptr;
    delete m_loader;
    m_loader = nullptr;
    InterlockedExchange(&m_underWay, 0);
    return PreviousVerdict(info);
}

// The new file takes the earlier reports and then the final name, before
// the new report is written into it: whatever of the report is written
// before the process ends is found there.
void CCrashReporter::OpenReportFile()
{
    m_file = INVALID_HANDLE_VALUE;
    m_newReportPath[0] = 0;
    if (!m_reportPath[0])
        return;
    m_file = CreateNewBeside(m_reportPath, m_newReportPath, FILE_FLAG_WRITE_THROUGH);
    if (m_file == INVALID_HANDLE_VALUE)
        return;
    DropOldReports();
    MoveIntoPlace(m_newReportPath, m_reportPath);
}

void CCrashReporter::CloseReportFile()
{
    FlushFileBuffers(m_file);
    HANDLE file = m_file;
    m_file = INVALID_HANDLE_VALUE;
    CloseHandle(file);
}

// The earlier reports go into the new file first, as long as they are not
// above the size limit; above it only the newest reports that stay within
// it, found by their banners (ANSI text, as they were written). Reports
// that cannot be told apart are dropped.
void CCrashReporter::DropOldReports()
{
    HANDLE earlier = OpenEarlierReports(m_reportPath);
    if (earlier == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size;
    std::string kept;
    if (GetFileSizeEx(earlier, &size) && size.QuadPart > 0) {
        if (size.QuadPart <= kSizeLimit) {
            kept.assign((size_t)size.QuadPart, '\0');
            if (!ReadAt(earlier, 0, kept))
                kept.clear();
        } else {
            // The reports that stay begin within the last kSizeLimit - 1
            // bytes: read those and find the first banner among them.
            std::string tail(kSizeLimit - 1, '\0');
            size_t keep = ReadAt(earlier, size.QuadPart - (LONGLONG)tail.size(), tail) ? tail.find(Banner())
                                                                                      : std::string::npos;
            if (keep != std::string::npos)
                kept = tail.substr(keep);
        }
    }
    CloseHandle(earlier);
    DWORD wrote = 0;
    if (!kept.empty())
        WriteFile(m_file, kept.data(), (DWORD)kept.size(), &wrote, nullptr);
}

void CCrashReporter::Out(const wchar_t *format, ...)
{
    if (m_file == INVALID_HANDLE_VALUE)
        return;
    const int capacity = sizeof m_buffer / sizeof m_buffer[0];
    va_list args;
    va_start(args, format);
    int n = __mingw_vsnwprintf(m_buffer, capacity, format, args);
    va_end(args);
    if (n < 0 || n >= capacity)
        n = (int)wcsnlen(m_buffer, capacity - 1);
    WriteText(m_buffer, n);
}

void CCrashReporter::WriteText(const wchar_t *text, int length)
{
    if (m_file == INVALID_HANDLE_VALUE || length <= 0)
        return;
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, m_ansi, sizeof m_ansi, nullptr, nullptr);
    DWORD wrote = 0;
    if (bytes > 0)
        WriteFile(m_file, m_ansi, (DWORD)bytes, &wrote, nullptr);
}

void CCrashReporter::WriteDump(EXCEPTION_POINTERS *info)
{
    if (!m_dumpPath[0])
        return;
    wchar_t fresh[MAX_PATH];
    HANDLE dump = CreateNewBeside(m_dumpPath, fresh, 0);
    if (dump == INVALID_HANDLE_VALUE)
        return;
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = info;
    exception.ClientPointers = FALSE;
    BOOL written = m_loader->Fn().miniDumpWriteDump(m_process, m_processId, dump, MiniDumpNormal,
                                                    info ? &exception : nullptr, nullptr, nullptr);
    CloseHandle(dump);
    if (written)
        MoveIntoPlace(fresh, m_dumpPath);
    else
        DeleteFileW(fresh);
}

void CCrashReporter::WriteReport(EXCEPTION_POINTERS *info)
{
    WriteHeader();
    if (info && info->ExceptionRecord)
        WriteException(info->ExceptionRecord);
    WriteSystemInfo();
    if (g_probe)
        g_probe();
    if (!m_loader || !m_loader->Start()) {
        Out(L"Error: %ls", L"Unable to load imagehlp.dll\r\n");
        return;
    }
    SetSymbolSearchPath();
    WriteModules();
    if (info && info->ContextRecord) {
        WriteRegisters(info->ContextRecord);
        WriteRawStack(info->ContextRecord);
        WriteCallStack(info->ContextRecord);
        if (m_framesWithoutSymbol)
            Out(L"Note: the debug-help library found no symbols for %d of these frames; each of them gives its "
                L"module's section and the offset in it (<No Symbols> section:offset module).\r\n",
                m_framesWithoutSymbol);
    }
}
