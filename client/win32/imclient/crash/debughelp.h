// DebugHelpLoader: the system's debug-help library for the crash report,
// loaded from the system folder only when a report is written ("DbgHelp.dll",
// or "IMAGEHLP.DLL" where that is missing), with the symbol handler started
// for the process. The address-width-neutral ("64") entry points are used,
// which both libraries have in both builds.
#ifndef DEBUGHELP_H
#define DEBUGHELP_H

#include <windows.h>
#include <dbghelp.h>

struct DebugHelpFunctions {
    // Required: the library counts as usable only with all of these.
    BOOL(WINAPI *symInitialize)(HANDLE, PCSTR, BOOL);
    BOOL(WINAPI *symCleanup)(HANDLE);
    BOOL(WINAPI *symSetSearchPath)(HANDLE, PCSTR);
    DWORD(WINAPI *symGetOptions)(void);
    DWORD(WINAPI *symSetOptions)(DWORD);
    BOOL(WINAPI *stackWalk)(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID, PREAD_PROCESS_MEMORY_ROUTINE64,
                            PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                            PTRANSLATE_ADDRESS_ROUTINE64);
    PVOID(WINAPI *symFunctionTableAccess)(HANDLE, DWORD64);
    DWORD64(WINAPI *symGetModuleBase)(HANDLE, DWORD64);
    BOOL(WINAPI *symGetSymFromAddr)(HANDLE, DWORD64, PDWORD64, PIMAGEHLP_SYMBOL64);
    BOOL(WINAPI *symGetModuleInfo)(HANDLE, DWORD64, PIMAGEHLP_MODULE64);
    BOOL(WINAPI *symEnumerateModules)(HANDLE, PSYM_ENUMMODULES_CALLBACK64, PVOID);
    DWORD(WINAPI *getTimestampForLoadedLibrary)(HMODULE);
    // Optional: without it no source lines are shown.
    BOOL(WINAPI *symGetLineFromAddr)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64);
    // Optional: without it no minidump is written.
    BOOL(WINAPI *miniDumpWriteDump)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                    PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
};

class DebugHelpLoader {
public:
    // Loads the first of the two libraries (the system folder's files of
    // these names) that is there and binds its entry points; a library
    // without every required one is freed again.
    DebugHelpLoader(HANDLE process, const wchar_t *first, const wchar_t *second);
    // Ends the symbol handler when it was started and frees the library.
    ~DebugHelpLoader();
    DebugHelpLoader(const DebugHelpLoader &) = delete;
    DebugHelpLoader &operator=(const DebugHelpLoader &) = delete;

    // Starts the symbol handler once (deferred loading, source lines and
    // the process's modules loaded at once); a failed start is tried again
    // on the next call.
    bool Start();
    const DebugHelpFunctions &Fn() const { return m_fn; }
    bool CanWriteDump() const { return m_fn.miniDumpWriteDump != nullptr; }

private:
    bool BindRequired();

    HANDLE m_process;
    HMODULE m_library;
    DebugHelpFunctions m_fn;
    bool m_usable;
    bool m_started;
};

#endif
