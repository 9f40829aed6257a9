// The engine allocator (tqMemAlloc, tqMemCalloc, tqMemFree) with its own test
// mode: each block carries a magic header and a trailer and sits in a table,
// so that a bad free is caught and leaks are listed at shutdown.
#include "tqmem.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "../platform/tqos.h"
#include "rkmt.h"

namespace {
constexpr uint32_t kMagic = 0x4B5344FF;
constexpr uint32_t kTrailer = 0xFF44534B;
// Stored in every test header together with this file's own name, so the reports show the same
// place for each block whoever asked for it. The captured stack text is what tells callers apart.
constexpr uint16_t kOwnLine = 2757;
constexpr uint32_t kTableStep = 64;

// 32 bytes in the Windows build, as the block layout has it; wider natively.
struct BlockHeader {
    uint32_t magic;
    uint32_t serial;
    uint32_t slot;
    const char *file;
    uint16_t line;
    uint8_t reserved[6];
    uint32_t size;
    char *stack;
};
// Rounded up to a multiple of 8 so that the data keeps 8-byte alignment relative to the block
// start. With 8-byte pointers the struct is already 48 bytes and stays 48.
constexpr size_t kHeader = (sizeof(BlockHeader) + 7) & ~size_t(7);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(kHeader == 32, "the header of a tested block is 32 bytes");
#endif

std::atomic<int> g_on{0};
// Guards the table, the cursor and the counters while blocks are taken and freed. Start and
// shutdown touch them without it, so no other thread may use the allocator during either.
TQOS_SEM g_mutex = nullptr;
BlockHeader **g_table = nullptr;
uint32_t g_tableSize = 0;
uint32_t g_cursor = 0;
uint32_t g_serial = 0;
uint32_t g_allocs = 0;
uint32_t g_frees = 0;

void lock() { tqOsSemWait(g_mutex, TQOS_WAIT_INFINITE); }
void unlock() { tqOsSemRelease(g_mutex); }

unsigned char *dataOf(BlockHeader *b) { return reinterpret_cast<unsigned char *>(b) + kHeader; }

// Finds the trailer through the size in the header, so the header must be checked first. The copy
// is needed because the trailer may be unaligned: a 5-byte block has it at data offset 5.
bool trailerIntact(BlockHeader *b)
{
    uint32_t t;
    memcpy(&t, dataOf(b) + b->size, 4);
    return t == kTrailer;
}

// Takes a free table slot, growing the table when it is full.
bool takeSlot(BlockHeader *b)
{
    // The search starts at the cursor and wraps, so a cursor equal to the table size is valid: 64
    // in a table of 64 starts at slot 0.
    for (uint32_t i = 0; i < g_tableSize; i++) {
        uint32_t s = (g_cursor + i) % g_tableSize;
        if (!g_table[s]) {
            g_table[s] = b;
            b->slot = s;
            g_cursor = s + 1;
            return true;
        }
    }
    uint32_t n = g_tableSize + kTableStep;
    BlockHeader **t = static_cast<BlockHeader **>(tqOsHeapRealloc(g_table, n * sizeof *t));
    if (!t) return false;
    // Only the added slots are cleared, as the old ones hold live blocks. Growing from 64 to 128
    // puts the new block in slot 64 and the cursor at 65.
    memset(t + g_tableSize, 0, kTableStep * sizeof *t);
    b->slot = g_tableSize;
    t[g_tableSize] = b;
    g_cursor = g_tableSize + 1;
    g_table = t;
    g_tableSize = n;
    return true;
}

__attribute__((noinline)) void *testAlloc(size_t size)
{
    // The upper bound keeps header, data and trailer together within 32 bits, as the size field is
    // 32 bits wide. Size 0 gives null in test mode.
    if (size == 0 || size > 0xFFFFFFF0u - kHeader) return nullptr;
    lock();
    BlockHeader *b = static_cast<BlockHeader *>(tqOsHeapAlloc(kHeader + size + 4));
    if (!b) {
        unlock();
        return nullptr;
    }
    memset(b, 0, kHeader);
    b->magic = kMagic;
    b->serial = g_serial++;
    b->file = __FILE__;
    b->line = kOwnLine;
    b->size = (uint32_t)size;
    b->stack = tqMemCaptureStackText ? tqMemCaptureStackText(2) : nullptr;
    // A non-zero fill makes reads of unset memory show; untouched bytes appear as "X" in the leak
    // report.
    memset(dataOf(b), 0x58, size);
    memcpy(dataOf(b) + size, &kTrailer, 4);
    if (!takeSlot(b)) {
        tqOsHeapFree(b->stack);
        tqOsHeapFree(b);
        unlock();
        return nullptr;
    }
    g_allocs++;
    unlock();
    return dataOf(b);
}

void report(const char *text)
{
    if (tqOsMessageBox(text, "Memory Testing", TQOS_MB_OKCANCEL) == TQOS_ID_CANCEL) tqOsDebugBreak();
}

// A block that fails a check is neither freed nor counted and keeps its table slot. The lock is
// released before each message box, so other threads can go on allocating while it is open.
void testFree(void *p)
{
    BlockHeader *b = reinterpret_cast<BlockHeader *>(static_cast<unsigned char *>(p) - kHeader);
    char text[512];
    lock();
    if (g_frees == g_allocs) {
        unlock();
        report("\n Hey clown, you've already freed everything\n");
        return;
    }
    // The slot is range-checked before it indexes the table, and the table must name this very
    // block; a matching magic alone is not enough.
    if (b->slot >= g_tableSize || g_table[b->slot] != b || b->magic != kMagic) {
        unlock();
        snprintf(text, sizeof text, "A Bad Memory Header has been detected. File %s line %d\n", __FILE__, __LINE__);
        report(text);
        return;
    }
    if (!trailerIntact(b)) {
        unlock();
        snprintf(text, sizeof text,
                 "A Bad Memory Trailer has been detected. File %s line %d\r\nThe memory was allocated at File %s line %d",
                 __FILE__, __LINE__, b->file, b->line);
        report(text);
        return;
    }
    g_table[b->slot] = nullptr;
    tqOsHeapFree(b->stack);
    tqOsHeapFree(b);
    g_frees++;
    unlock();
}
} // namespace

TQ_MEM_SEAMS tqMemSeams;

void *tqMemAlloc(size_t size)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if a test changes
    // the seam meanwhile.
    bool (*refuse)(size_t) = tqMemSeams.refuse.load(std::memory_order_relaxed);
    if (refuse && refuse(size)) return nullptr;
    if (g_on.load()) return testAlloc(size);
    return tqOsHeapAlloc(size);
}

TQRESULT tqMemCalloc(size_t size, void **out)
{
    if (!out) return TQ_ERR_NULLARG;
    *out = tqMemAlloc(size);
    if (!*out) return TQ_ERR_NOMEM;
    memset(*out, 0, size);
    return 0;
}

// The mode must be the same as when the block was allocated, since only test blocks have a header
// in front of the data. The caller's pointer becomes null even when the test mode refuses the
// free.
void tqMemFree(void **ptr)
{
    if (!ptr || !*ptr) return;
    void (*freeing)(const void *, size_t) = tqMemSeams.freeing.load(std::memory_order_relaxed);
    if (freeing) {
        size_t size = g_on.load() ? reinterpret_cast<BlockHeader *>(static_cast<unsigned char *>(*ptr) - kHeader)->size
                                  : tqOsHeapSize(*ptr);
        freeing(*ptr, size);
    }
    if (g_on.load()) testFree(*ptr);
    else tqOsHeapFree(*ptr);
    *ptr = nullptr;
}

int tqMemTestIsOn(void) { return g_on.load(); }

TQRESULT tqMemTestStart(void)
{
    char value[16];
    if (tqOsGetEnv("MEMORYTEST", value, sizeof value)) {
        for (char *c = value; *c; c++)
            if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
        if (strcmp(value, "on") == 0) g_on = 1;
        else if (strcmp(value, "off") == 0) g_on = 0;
    }
    // A second start keeps the existing table and its blocks.
    if (!g_on.load() || g_table) return 0;
    if (!(g_mutex = tqOsSemCreate(1, 1))) {
        // Without its mutex or table the test mode is switched off again, so later allocations
        // take the plain heap.
        g_on = 0;
        return TQ_ERR_NOMEM;
    }
    g_table = static_cast<BlockHeader **>(tqOsHeapAlloc(kTableStep * sizeof(BlockHeader *)));
    if (!g_table) {
        tqOsSemClose(g_mutex);
        g_mutex = nullptr;
        g_on = 0;
        return TQ_ERR_NOMEM;
    }
    memset(g_table, 0, kTableStep * sizeof(BlockHeader *));
    g_tableSize = kTableStep;
    g_cursor = 0;
    return 0;
}

void tqMemWipe(void *p, size_t n)
{
    if (!p) return;
    volatile unsigned char *v = static_cast<volatile unsigned char *>(p);
    while (n--) *v++ = 0;
}

void tqMemReportLeaks(void)
{
    if (!g_table) return;
    char text[1024];
    bool boxes = true;
    if (g_allocs != g_frees) {
        snprintf(text, sizeof text, "\nMemory testing has detected an error:\n%d Unfreed memory handles ",
                 (int)(g_allocs - g_frees));
        int answer = tqOsMessageBox(text, "Memory Testing; Abort to debug, retry continues", TQOS_MB_ABORTRETRYIGNORE);
        if (answer == TQOS_ID_ABORT) tqOsDebugBreak();
        // Only Retry keeps the boxes coming. Abort breaks into the debugger and then, like Ignore,
        // silences the rest, but the loop still frees every block.
        boxes = answer == TQOS_ID_RETRY;
    }
    for (uint32_t i = 0; i < g_tableSize; i++) {
        BlockHeader *b = g_table[i];
        if (!b) continue;
        // A damaged block gets no box, as its size and texts cannot be relied on.
        bool intact = b->magic == kMagic && trailerIntact(b);
        if (boxes && intact) {
            int n = snprintf(text, sizeof text, "\nMalloc #%u\nFile: %s     Line %d\nSize: %u", b->serial, b->file,
                             b->line, b->size);
            if (b->size) {
                n += snprintf(text + n, sizeof text - n, "\nString: ");
                // Previews at most 16 bytes, with a dot for each unprintable one: the bytes 61 62
                // 00 show as "ab.".
                for (uint32_t k = 0; k < b->size && k < 16 && n < (int)sizeof text - 1; k++) {
                    unsigned char c = dataOf(b)[k];
                    text[n++] = (c >= 0x20 && c <= 0x7E) ? (char)c : '.';
                }
                text[n] = 0;
            }
            if (b->stack) snprintf(text + n, sizeof text - n, "\n%s", b->stack);
            int answer = tqOsMessageBox(text, "Memory Testing; Abort to debug, retry continues", TQOS_MB_ABORTRETRYIGNORE);
            if (answer == TQOS_ID_ABORT) tqOsDebugBreak();
            if (answer != TQOS_ID_RETRY) boxes = false;
        }
        // Freed directly and not counted in g_frees, so the comparison after the loop still sees
        // the leak.
        g_table[i] = nullptr;
        tqOsHeapFree(b->stack);
        tqOsHeapFree(b);
    }
    // The module section of the leak report goes to its own ".mrt" file.
    if (g_allocs != g_frees) rkmtWriteModuleReport("mrt");
    tqOsHeapFree(g_table);
    g_table = nullptr;
    g_tableSize = 0;
    // The serial is not reset, so block numbers continue after a new start.
    g_allocs = g_frees = 0;
    tqOsSemClose(g_mutex);
    g_mutex = nullptr;
    rkmtSymbolsUnload();
}
