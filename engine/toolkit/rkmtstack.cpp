// Call stacks of the memory test: capture of return addresses and their
// text, one line per address, with the module, the symbol and, where the
// symbol library knows it, the source file and line.
#include <inttypes.h>
#include <stdio.h>

#include "rkmt.h"
#include "tqmem.h"
#include "../platform/tqos.h"
#include "../platform/tqosstack.h"

namespace {
constexpr int kMaxLines = 48;

// One line of the text, without its line end.
std::string stackLine(void *address)
{
    TQOS_SYMBOL s;
    tqOsSymbolLookup(address, &s);
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    std::string line;
    if (g_rkmt.msdevfmt) {
        if (s.file[0]) {
            line += rkmtFormat("%s(%d) : +%d bytes     ", s.file, (int)s.line, (int)s.lineDisplacement);
            line += rkmtFormat("%s ", s.name);
            line += rkmtFormat("%08" PRIxPTR " ", a);
            line += rkmtFormat("%-8s ", s.module);
        } else {
            line += rkmtFormat("%08" PRIxPTR " ", a);
            line += rkmtFormat("%-8s ", s.module);
            line += rkmtFormat("%s       ", s.name);
            line += rkmtFormat(" + %d bytes", (int)s.displacement);
        }
        return line;
    }
    line += rkmtFormat("%08" PRIxPTR " ", a);
    line += rkmtFormat("%-8s ", s.module);
    line += s.name;
    if (s.file[0]) line += rkmtFormat(" (%s line %d + %d bytes)", s.file, (int)s.line, (int)s.lineDisplacement);
    else line += rkmtFormat(" + %d bytes", (int)s.displacement);
    return line;
}

const char *g_library = nullptr;
} // namespace

RKMT_NOINLINE uintptr_t rkmtStackCapture(int skip)
{
    void *frames[kRkmtStackDepth + 1];
    int n = tqOsStackCapture(skip + 1, frames, kRkmtStackDepth);
    if (n <= 0) return 0;
    void **copy = static_cast<void **>(tqOsHeapAlloc((size_t)(n + 1) * sizeof(void *)));
    if (!copy) return 0;
    memcpy(copy, frames, (size_t)n * sizeof(void *));
    copy[n] = nullptr;
    return reinterpret_cast<uintptr_t>(copy);
}

void rkmtStackFree(uintptr_t stack)
{
    if (stack) tqOsHeapFree(reinterpret_cast<void *>(stack));
}

void rkmtStackFormat(void *const *frames, int count, char *text, size_t size)
{
    if (!size) return;
    rkmtSymbolsLoad(); // once per run; later calls only return
    size_t used = strlen(text);
    for (int i = 0; i < count && i < kMaxLines && frames[i]; i++) {
        std::string line = stackLine(frames[i]) + "\r\n";
        if (used + line.size() + 1 > size) break;
        memcpy(text + used, line.c_str(), line.size() + 1);
        used += line.size();
    }
}

const char *rkmtSymbolsLoad() { return g_library = tqOsSymbolsLoad(); }

const char *rkmtSymbolLibrary() { return g_library; }

void rkmtSymbolsUnload()
{
    tqOsSymbolsUnload();
    g_library = nullptr;
}

// The engine allocator's call-stack text of its caller (skip frames above
// the function that asks), in a heap block of at most 9600 bytes.
RKMT_NOINLINE static char *engineStackText(int skip)
{
    void *frames[kRkmtStackDepth];
    int n = tqOsStackCapture(skip + 1, frames, kRkmtStackDepth);
    char *text = static_cast<char *>(tqOsHeapAlloc(kRkmtStackText));
    if (!text) return nullptr;
    text[0] = 0;
    rkmtStackFormat(frames, n, text, kRkmtStackText);
    return text;
}

char *(*tqMemCaptureStackText)(int skip) = engineStackText;

RKMM_HANDLE TQAPI RkmmTestGetCallStack(void)
{
    if (!g_rkmt.stack.load()) return 0;
    void *frames[kRkmtStackDepth];
    int n = tqOsStackCapture(1, frames, kRkmtStackDepth);
    RKMM_HANDLE h = 0;
    if (_RkmemAlloc((uint32_t)kRkmtStackText, &h) != 0) return 0;
    char *text = reinterpret_cast<char *>(h);
    text[0] = 0;
    rkmtStackFormat(frames, n, text, kRkmtStackText);
    return h;
}
