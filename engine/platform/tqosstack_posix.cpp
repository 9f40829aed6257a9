// Stack capture, symbols and report files for the native build: the C
// library's backtrace and the dynamic loader's address lookup.
#include "tqosstack.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <ctype.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Captures return addresses with backtrace and describes them through dladdr, beside small
// services for paths and debug text. There is no symbol library to load, so tqOsSymbolLookup works
// whether or not tqOsSymbolsLoad was called. The noinline attribute gives the capture a frame of
// its own, which it looks for by address.
__attribute__((noinline)) int tqOsStackCapture(int skip, void **frames, int max)
{
    if (max <= 0 || skip < 0) return 0;
    enum { kMax = 128 };
    void *all[kMax];
    int n = backtrace(all, kMax);
    // The capture may start inside an interceptor of backtrace (sanitizers):
    // find this function's own frame, then skip it and the frames asked for.
    int own = 0;
    uintptr_t self = reinterpret_cast<uintptr_t>(&tqOsStackCapture);
    for (int i = 0; i < n && i < 4; i++) {
        uintptr_t a = reinterpret_cast<uintptr_t>(all[i]);
        // A return address inside this function lies a little past its start; 1024 bytes is the
        // distance still accepted as its own.
        if (a > self && a - self < 1024) {
            own = i;
            break;
        }
    }
    // With own 1 and skip 2, copying starts at all[4].
    int first = own + 1 + skip;
    int count = 0;
    for (int i = first; i < n && count < max; i++) frames[count++] = all[i];
    return count;
}

const char *tqOsSymbolsLoad(void) { return "backtrace"; }

void tqOsSymbolsUnload(void) {}

static void copyText(char *to, size_t size, const char *from)
{
    if (!from) from = "";
    snprintf(to, size, "%s", from);
}

void tqOsSymbolLookup(void *address, TQOS_SYMBOL *out)
{
    memset(out, 0, sizeof *out);
    Dl_info info;
    if (!dladdr(address, &info)) return;
    if (info.dli_fname) {
        const char *base = strrchr(info.dli_fname, '/');
        base = base ? base + 1 : info.dli_fname;
        size_t i = 0;
        // Stops at the first dot, so "libfoo.so.6" becomes "LIBFOO".
        for (; base[i] && base[i] != '.' && i + 1 < sizeof out->module; i++)
            out->module[i] = (char)toupper((unsigned char)base[i]);
        out->module[i] = 0;
    }
    if (info.dli_sname) {
        int status = -1;
        // Names that are not mangled C++ make this fail, and the raw name is used. The result is
        // allocated with malloc, hence the free below.
        char *plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        copyText(out->name, sizeof out->name, status == 0 && plain ? plain : info.dli_sname);
        free(plain);
        out->displacement = (uint64_t)((uintptr_t)address - (uintptr_t)info.dli_saddr);
    } else if (info.dli_fbase) {
        // With no symbol found, the displacement counts from the module's load address.
        out->displacement = (uint64_t)((uintptr_t)address - (uintptr_t)info.dli_fbase);
    }
}

int tqOsTempDir(char *buffer, size_t size)
{
    const char *dir = getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    size_t n = strlen(dir);
    bool slash = dir[n - 1] == '/';
    // "/tmp" needs 6 bytes: four characters, the added slash and the terminator.
    if (n + (slash ? 1 : 2) > size) return 0;
    snprintf(buffer, size, "%s%s", dir, slash ? "" : "/");
    return 1;
}

int tqOsExecutablePath(char *buffer, size_t size)
{
    if (size < 2) return 0;
    ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    if (n <= 0) return 0;
    // readlink writes no terminator; size - 1 above left room for it.
    buffer[n] = 0;
    return 1;
}

void tqOsDebugOutput(const char *text) { fputs(text, stderr); }
