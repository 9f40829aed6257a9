// tqenv2.dll loaded by path, started and stopped, freed, and then the
// process ends: nothing the engine leaves behind (exit handlers of the
// libraries linked into it) may run once it is gone, and a later load in
// the same process must start again.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tqenv2.h"

namespace {

typedef int(TQAPI *EngineCall)(void);
typedef int(TQAPI *HashMatchCall)(const void *path, const void *hash, uint32_t *match);

// Exit codes of the child that say which step failed.
enum { kNoDll = 2, kNoExport, kHashFailed, kStartFailed, kStopFailed, kFreeFailed, kStillLoaded };

std::wstring EnginePath()
{
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, n);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + L"tqenv2.dll";
}

template <class Fn> Fn Export(HMODULE dll, const char *name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
}

// A fault at exit ends the child with its exception code at once, instead
// of waking a debugger that would wait for a person.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS *ep)
{
    TerminateProcess(GetCurrentProcess(), ep->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Runs in the child: `loads` times the engine is loaded, hashes a file
// before it is started (so the TLS library's first use is not the start),
// is started and stopped twice (a restart within one load must work too)
// and is freed; then the process exits through the runtime's exit handlers.
void CycleThenExit(int loads)
{
    SetUnhandledExceptionFilter(EndOnFault);
    const std::wstring path = EnginePath();
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    for (int i = 0; i < loads; i++) {
        HMODULE dll = LoadLibraryW(path.c_str());
        if (!dll) exit(kNoDll);
        auto hashMatch = Export<HashMatchCall>(dll, "TQDoesHashMatch");
        auto start = Export<EngineCall>(dll, "TQInitialize");
        auto stop = Export<EngineCall>(dll, "TQDeInitialize");
        if (!hashMatch || !start || !stop) exit(kNoExport);
        uint32_t match = 1;
        if (hashMatch(self, "no such digest", &match) != 0 || match) exit(kHashFailed);
        for (int run = 0; run < 2; run++) {
            if (start() != 0) exit(kStartFailed);
            if (stop() != 0) exit(kStopFailed);
        }
        if (!FreeLibrary(dll)) exit(kFreeFailed);
        // Pinned, the engine would hide the fault this program looks for.
        if (GetModuleHandleW(path.c_str())) exit(kStillLoaded);
    }
    exit(0);
}

TEST(EngineUnload, ProcessExitsCleanlyAfterTheEngineIsFreed)
{
    for (int loads : {1, 2}) {
        SCOPED_TRACE(loads);
        EXPECT_EXIT(CycleThenExit(loads), testing::ExitedWithCode(0), "");
    }
}

} // namespace
