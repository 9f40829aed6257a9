// Stack capture, symbols and report files for Windows. The debugging
// library is loaded at run time ("DBGHELP.DLL", else "IMAGEHLP.DLL") so that
// the engine runs where neither is present; stacks are then still captured
// but their text carries no names.
#include "tqosstack.h"

#include <windows.h>
#include <dbghelp.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

namespace {
// Captures call stacks and describes addresses through a debugging library whose functions are
// found by name at run time, which is why their types are spelled out here. tqOsSymbolsLoad fills
// g_sym, tqOsSymbolLookup uses it, and tqOsSymbolsUnload resets it, each under g_symLock.
// Capturing needs neither the library nor the lock. A lookup without the library can still get the
// module's name from the loader.
typedef DWORD(WINAPI *SymGetOptionsFn)(void);
typedef DWORD(WINAPI *SymSetOptionsFn)(DWORD);
typedef BOOL(WINAPI *SymInitializeFn)(HANDLE, PCSTR, BOOL);
typedef BOOL(WINAPI *SymCleanupFn)(HANDLE);
typedef BOOL(WINAPI *SymFromAddrFn)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);
typedef BOOL(WINAPI *SymGetLineFromAddr64Fn)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64);
typedef BOOL(WINAPI *SymGetModuleInfo64Fn)(HANDLE, DWORD64, PIMAGEHLP_MODULE64);

// Once ready is true, module, name and cleanup are set. The three lookup pointers may still be
// null, so each is tested before use.
struct SymbolLibrary {
    HMODULE module = nullptr;
    const char *name = nullptr;
    bool ready = false;
    SymCleanupFn cleanup = nullptr;
    SymFromAddrFn fromAddr = nullptr;
    SymGetLineFromAddr64Fn lineFromAddr = nullptr;
    SymGetModuleInfo64Fn moduleInfo = nullptr;
};
SymbolLibrary g_sym;
// The debugging library is single-threaded: every call goes through this.
std::mutex g_symLock;

// The executable's directory, the system directory and the Windows
// directory's symbols folder.
void searchPath(char *path, size_t size)
{
    char exe[MAX_PATH] = "", sys[MAX_PATH] = "", win[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // A result of MAX_PATH means the path was cut, so it is dropped rather than searched.
    if (n > 0 && n < MAX_PATH) {
        char *slash = strrchr(exe, '\\');
        if (slash) *slash = 0;
    } else {
        exe[0] = 0;
    }
    GetSystemDirectoryA(sys, MAX_PATH);
    GetWindowsDirectoryA(win, MAX_PATH);
    snprintf(path, size, "%s;%s;%s\\symbols", exe, sys, win);
}

// Asks the loader which module holds the address. On failure out is left as it was, so the caller
// must have emptied it.
void moduleFromLoader(void *address, char *out, size_t size)
{
    HMODULE m = nullptr;
    char path[MAX_PATH];
    // The address may lie anywhere in the module. The reference count stays unchanged, so no
    // FreeLibrary is owed for m.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &m))
        return;
    DWORD n = GetModuleFileNameA(m, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const char *base = strrchr(path, '\\');
    base = base ? base + 1 : path;
    snprintf(out, size, "%s", base);
    // Drops only the last extension: "game.exe" becomes "game".
    char *dot = strrchr(out, '.');
    if (dot) *dot = 0;
}
} // namespace

__attribute__((noinline)) int tqOsStackCapture(int skip, void **frames, int max)
{
    if (max <= 0 || skip < 0) return 0;
    enum { kMax = 62 }; // the capture's own limit on older systems
    void *all[kMax];
    int n = RtlCaptureStackBackTrace(0, kMax, all, nullptr);
    // Whether the capture lists this function's own frame first depends on
    // the system (Wine's 32-bit capture starts at its caller): find it by
    // address, then skip it and the frames asked for.
    int own = -1;
    uintptr_t self = reinterpret_cast<uintptr_t>(&tqOsStackCapture);
    for (int i = 0; i < n && i < 3; i++) {
        uintptr_t a = reinterpret_cast<uintptr_t>(all[i]);
        // A return address in this function lies shortly after its start, and 1024 bytes is the
        // limit for taking it as its own.
        if (a > self && a - self < 1024) {
            own = i;
            break;
        }
    }
    int count = 0;
    // With skip 1, copying starts at all[2] when this frame was found at index 0, and at all[1]
    // when it was not listed and own stayed -1.
    for (int i = own + 1 + skip; i < n && count < max; i++) frames[count++] = all[i];
    // This frame stays on the stack while the capture walks it: no tail call.
    __asm__ __volatile__("" ::: "memory");
    return count;
}

const char *tqOsSymbolsLoad(void)
{
    std::lock_guard<std::mutex> guard(g_symLock);
    // A repeated call must not initialise the handler for this process again.
    if (g_sym.ready) return g_sym.name;
    const char *names[] = {"DBGHELP.DLL", "IMAGEHLP.DLL"};
    for (const char *name : names) {
        HMODULE m = LoadLibraryA(name);
        if (!m) continue;
        auto getOptions = reinterpret_cast<SymGetOptionsFn>(reinterpret_cast<void *>(GetProcAddress(m, "SymGetOptions")));
        auto setOptions = reinterpret_cast<SymSetOptionsFn>(reinterpret_cast<void *>(GetProcAddress(m, "SymSetOptions")));
        auto init = reinterpret_cast<SymInitializeFn>(reinterpret_cast<void *>(GetProcAddress(m, "SymInitialize")));
        // Filled locally and copied to g_sym only after everything succeeded, so a rejected
        // library leaves no half-set state behind.
        SymbolLibrary lib;
        lib.module = m;
        lib.name = name;
        lib.cleanup = reinterpret_cast<SymCleanupFn>(reinterpret_cast<void *>(GetProcAddress(m, "SymCleanup")));
        lib.fromAddr = reinterpret_cast<SymFromAddrFn>(reinterpret_cast<void *>(GetProcAddress(m, "SymFromAddr")));
        lib.lineFromAddr =
            reinterpret_cast<SymGetLineFromAddr64Fn>(reinterpret_cast<void *>(GetProcAddress(m, "SymGetLineFromAddr64")));
        lib.moduleInfo =
            reinterpret_cast<SymGetModuleInfo64Fn>(reinterpret_cast<void *>(GetProcAddress(m, "SymGetModuleInfo64")));
        // Only these functions are required. A missing lookup function costs just its own part of
        // the result.
        if (!getOptions || !setOptions || !init || !lib.cleanup) {
            FreeLibrary(m);
            continue;
        }
        // Set before the handler starts, since TRUE in the call below makes it go through the
        // modules already loaded. Deferred loading puts off reading their symbols until they are
        // needed.
        setOptions(getOptions() | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES |
                   SYMOPT_OMAP_FIND_NEAREST);
        // Room for three paths; the two semicolons, "\symbols" and the terminator take 11 of the
        // 16 extra bytes.
        char path[3 * MAX_PATH + 16];
        searchPath(path, sizeof path);
        if (!init(GetCurrentProcess(), path, TRUE)) {
            FreeLibrary(m);
            continue;
        }
        lib.ready = true;
        g_sym = lib;
        // The name is a string literal, so the pointer stays valid after the library is unloaded.
        return g_sym.name;
    }
    return nullptr;
}

void tqOsSymbolsUnload(void)
{
    std::lock_guard<std::mutex> guard(g_symLock);
    if (!g_sym.ready) return;
    // The handler has to end first, because this pointer leads into the library that is freed
    // next.
    g_sym.cleanup(GetCurrentProcess());
    FreeLibrary(g_sym.module);
    // Clearing ready lets a later tqOsSymbolsLoad start afresh, and lookups fall back to the
    // loader until then.
    g_sym = SymbolLibrary();
}

void tqOsSymbolLookup(void *address, TQOS_SYMBOL *out)
{
    memset(out, 0, sizeof *out);
    {
        // The guard ends with this block, so the loader fallback further down runs without the
        // lock.
        std::lock_guard<std::mutex> guard(g_symLock);
        if (g_sym.ready) {
            HANDLE process = GetCurrentProcess();
            DWORD64 addr = (DWORD64)(uintptr_t)address;
            if (g_sym.moduleInfo) {
                IMAGEHLP_MODULE64 mod;
                memset(&mod, 0, sizeof mod);
                // The library reads the size to tell which layout of the structure the caller has.
                mod.SizeOfStruct = sizeof mod;
                if (g_sym.moduleInfo(process, addr, &mod)) snprintf(out->module, sizeof out->module, "%s", mod.ModuleName);
            }
            if (g_sym.fromAddr) {
                // SYMBOL_INFO ends in a one-character name array that the library writes past, so
                // the union adds the space behind it. The limit of 255 characters plus a
                // terminator also fits out->name.
                union {
                    SYMBOL_INFO info;
                    char bytes[sizeof(SYMBOL_INFO) + 256];
                } sym;
                memset(&sym, 0, sizeof sym);
                sym.info.SizeOfStruct = sizeof(SYMBOL_INFO);
                sym.info.MaxNameLen = 255;
                DWORD64 disp = 0;
                if (g_sym.fromAddr(process, addr, &disp, &sym.info)) {
                    snprintf(out->name, sizeof out->name, "%s", sym.info.Name);
                    out->displacement = disp;
                }
            }
            if (g_sym.lineFromAddr) {
                IMAGEHLP_LINE64 line;
                memset(&line, 0, sizeof line);
                line.SizeOfStruct = sizeof line;
                DWORD disp = 0;
                if (g_sym.lineFromAddr(process, addr, &disp, &line) && line.FileName) {
                    snprintf(out->file, sizeof out->file, "%s", line.FileName);
                    out->line = line.LineNumber;
                    out->lineDisplacement = disp;
                }
            }
        }
    }
    // Covers a library that is not loaded as well as one that does not know the module.
    if (!out->module[0]) moduleFromLoader(address, out->module, sizeof out->module);
    // The unsigned cast matters because toupper is undefined for negative values other than EOF.
    for (char *c = out->module; *c; c++) *c = (char)toupper((unsigned char)*c);
}

int tqOsTempDir(char *buffer, size_t size)
{
    DWORD n = GetTempPathA((DWORD)size, buffer);
    // When the buffer is too small the call returns the size it needs, which fails the n < size
    // test.
    return n > 0 && n < size;
}

int tqOsExecutablePath(char *buffer, size_t size)
{
    DWORD n = GetModuleFileNameA(nullptr, buffer, (DWORD)size);
    // A path that was cut returns size itself, so it counts as a failure.
    return n > 0 && n < size;
}

void tqOsDebugOutput(const char *text) { OutputDebugStringA(text); }
