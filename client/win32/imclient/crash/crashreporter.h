// CCrashReporter: the process's unhandled-exception filter. When an
// exception escapes every handler it appends a text report (program name
// with the extension "RPT") and writes a minidump (extension "dmp") of the
// process, both in the user's own temporary folder, then hands the
// exception to the filter installed before it, so that the system's usual
// handling follows. It shows nothing; the files are for the people who
// support the client.
//
// Each file is made as a new file under a name of its own beside its final
// name and moved over the final name, so nothing already there (a file, a
// second name of another file, a reparse point) is ever written through. The earlier reports are carried into the new report only when
// the final name holds a plain file with no other name.
//
// The report is ANSI text with CR LF line ends: a banner and the time, the
// exception and the module it happened in, the machine, then with the
// system's debug-help library the loaded modules, the registers, 1 KB of
// raw stack and the call stack with symbols where the library finds them,
// else with each frame's module, section and offset, and then a closing
// note that says so. Reports accumulate in one file; above 100,000 bytes
// the oldest are dropped before the next is appended. The dump holds only
// the latest failure.
//
// The program installs it through one static object (crashinstall.cpp),
// before its main routine runs.
#ifndef CRASHREPORTER_H
#define CRASHREPORTER_H

#include <windows.h>
#include <dbghelp.h>

struct SystemInfoRecord;
class DebugHelpLoader;

class CCrashReporter {
public:
    // Installs the filter, keeping the one it replaces.
    CCrashReporter();
    // Puts the previous filter back.
    ~CCrashReporter();
    CCrashReporter(const CCrashReporter &) = delete;
    CCrashReporter &operator=(const CCrashReporter &) = delete;

    static LONG WINAPI UnhandledFilter(EXCEPTION_POINTERS *info);

    static const DWORD kSizeLimit = 100000;

private:
    LONG Filter(EXCEPTION_POINTERS *info);
    LONG PreviousVerdict(EXCEPTION_POINTERS *info);
    // The new report file: made beside the final one, given the earlier
    // reports (DropOldReports) and moved into place; closed at the end.
    void OpenReportFile();
    void CloseReportFile();
    void DropOldReports();
    void WriteReport(EXCEPTION_POINTERS *info);
    void WriteHeader();
    void WriteException(const EXCEPTION_RECORD *record);
    void WriteSystemInfo();
    void WriteModules();
    void WriteRegisters(const CONTEXT *context);
    void WriteRawStack(const CONTEXT *context);
    void WriteCallStack(const CONTEXT *context);
    void WriteFrame(const STACKFRAME64 &frame);
    void WriteDump(EXCEPTION_POINTERS *info);
    void SetSymbolSearchPath();
    // Formats one piece (at most 2048 characters) and writes it in the ANSI
    // code page; nothing while no report file is open.
    void Out(const wchar_t *format, ...);
    void WriteText(const wchar_t *text, int length);

    SystemInfoRecord *m_sysInfo;
    DebugHelpLoader *m_loader;
    volatile LONG m_underWay;
    HANDLE m_process;
    DWORD m_processId;
    HANDLE m_thread;
    wchar_t m_reportPath[MAX_PATH];
    wchar_t m_dumpPath[MAX_PATH];
    wchar_t m_newReportPath[MAX_PATH];
    // Frames of the call stack written without a symbol.
    int m_framesWithoutSymbol;
    LPTOP_LEVEL_EXCEPTION_FILTER m_previous;
    HANDLE m_file;
    wchar_t m_buffer[2048];
    char m_ansi[2048 * 2];
};

// The report and dump paths for a program: the temporary folder, the
// program's name and the extensions "RPT" and "dmp". False (nothing
// written) when the program's file name has no name part or a path, with
// the suffix of its new file's name, would not fit MAX_PATH.
bool BuildCrashReportPaths(const wchar_t *program, const wchar_t *tempFolder, wchar_t report[MAX_PATH],
                           wchar_t dump[MAX_PATH]);

// For tests: the two debug-help libraries tried in turn (null puts back
// "DbgHelp.dll" and "IMAGEHLP.DLL"), and a function called while a report
// is being written, after the system information.
void SetCrashDebugHelpLibraries(const wchar_t *first, const wchar_t *second);
void SetCrashReportProbe(void (*probe)());

#endif
