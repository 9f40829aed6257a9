// A program that installs the crash reporter as the client does and then
// fails as its argument says:
//   access          writes through a null pointer
//   raise CODE      raises the exception CODE (hexadecimal)
//   nolib           access, with no debug-help library to be found
//   nested          access, and while the report is written another thread
//                   fails too
// The reports go to the temporary folder of its environment. The filter the
// probe puts in front of the reporter ends the process as the system would
// (exit code: the exception code) without starting a debugger.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "crash/crashreporter.h"

namespace {

int *volatile g_nowhere;

__attribute__((noinline)) void WriteNowhere() { *g_nowhere = 1; }

DWORD WINAPI FailToo(void *)
{
    WriteNowhere();
    return 0;
}

// Runs while the first report is written: a second failure on another
// thread, which ends the process.
void SecondFailure()
{
    HANDLE thread = CreateThread(nullptr, 0, FailToo, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
}

LPTOP_LEVEL_EXCEPTION_FILTER g_reporter;

LONG WINAPI EndQuietly(EXCEPTION_POINTERS *info)
{
    g_reporter(info);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char **argv)
{
    g_reporter = SetUnhandledExceptionFilter(EndQuietly);
    if (!g_reporter)
        return 2;
    const char *mode = argc > 1 ? argv[1] : "";
    if (!strcmp(mode, "raise") && argc > 2)
        RaiseException(strtoul(argv[2], nullptr, 16), 0, 0, nullptr);
    if (!strcmp(mode, "nolib"))
        SetCrashDebugHelpLibraries(L"tqnodbghelp1.dll", L"tqnodbghelp2.dll");
    if (!strcmp(mode, "nested"))
        SetCrashReportProbe(SecondFailure);
    WriteNowhere();
    return 0;
}
