// Internal parts of the memory test: options, process-wide state, the
// guarded block layout, the slot table, reports and call stacks.
#ifndef RKMT_H
#define RKMT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <string>

#include "rkmemory.h"
#include "../platform/tqos.h"

#define RKMT_NOINLINE __attribute__((noinline))

// ---- options -------------------------------------------------------------------

enum { RKMT_SORT_SITE = 0, RKMT_SORT_RANK = 1, RKMT_SORT_ALLOC = 2 };

struct RKMT_OPTIONS {
    int on = 0;
    int stack = 0;
    int shuffle = 0;
    int checksum = 0;
    int zero = 0;
    int consolidate = 1;
    int msdevfmt = 0;
    int log = 0;
    int light = 0;
    int leak = 0;
    uint32_t leakFirst = 0, leakLast = 0xFFFFFFFFu, leakStep = 1000;
    int sort = RKMT_SORT_SITE;
};
// Applies the option text (up to 119 characters, any case) to opt.
void rkmtParseOptions(const char *text, RKMT_OPTIONS *opt);

// ---- state -----------------------------------------------------------------------

struct RKMT_STATE {
    std::atomic<int> active{0}; // tables exist and calls are routed here
    int light = 0;
    std::atomic<int> stack{0};
    int shuffle = 0;
    int checksum = 0;
    int zero = 0;
    int consolidate = 1;
    int msdevfmt = 0;
    int log = 0;
    int sort = RKMT_SORT_SITE;
    uint32_t pad = 0;
    int leak = 0;
    uint32_t leakFirst = 0, leakLast = 0, leakStep = 1;
    uint32_t leaked = 0;
    std::atomic<uint32_t> allocs{0}, frees{0}, inUse{0};
    std::atomic<uint64_t> bytesInUse{0};
    std::atomic<int> level{3};
    std::atomic<int> boxes{1};
    std::atomic<int> reported{0};
    TQOS_SEM mutex = nullptr; // null: the mode runs unserialised
    RKMM_DEBUG_CALLBACK callback = nullptr;
    uintptr_t callbackA = 0, callbackB = 0;
};
extern RKMT_STATE g_rkmt;

void rkmtLockState();
void rkmtUnlockState();
void rkmtCallback(int kind, RKMM_HANDLE handle, uint32_t size);

// ---- block layout -------------------------------------------------------------------
// Header: guard, whole size, slot, allocation number, lock count, check byte,
// checksum, line, file, lock line, lock file, call stack, 7 reserved bytes.
// 64 bytes with 32-bit pointers; 80 with 64-bit ones (the data stays aligned).
constexpr size_t kRkmtPtr = sizeof(void *);
constexpr size_t kRkmtOffSize = 16, kRkmtOffSlot = 20, kRkmtOffAlloc = 24, kRkmtOffLocks = 28, kRkmtOffCheck = 32,
                 kRkmtOffSum = 33, kRkmtOffLine = 37, kRkmtOffFile = 41, kRkmtOffLockLine = 41 + kRkmtPtr,
                 kRkmtOffLockFile = 45 + kRkmtPtr, kRkmtOffStack = 45 + 2 * kRkmtPtr,
                 kRkmtOffReserved = 45 + 3 * kRkmtPtr;
constexpr size_t kRkmtHeader = kRkmtPtr == 4 ? 64 : 80;
constexpr size_t kRkmtTrailer = 16;
constexpr size_t kRkmtOverhead = kRkmtHeader + kRkmtTrailer;
constexpr uint32_t kRkmtLargest = 0xFFFFFFE0u;
static_assert(kRkmtOffReserved + 7 <= kRkmtHeader, "the header fields fit");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(kRkmtOffReserved + 7 == 64, "the 32-bit header is 64 bytes");
#endif
extern const char kRkmtHeaderGuard[17]; // "HDR_MEM_TEST_HDR"
extern const char kRkmtTrailerGuard[17]; // "TLR_MEM_TEST_TLR"

inline uint32_t rkmtGet32(const unsigned char *b, size_t off)
{
    uint32_t v;
    memcpy(&v, b + off, 4);
    return v;
}
inline void rkmtPut32(unsigned char *b, size_t off, uint32_t v) { memcpy(b + off, &v, 4); }
inline uintptr_t rkmtGetPtr(const unsigned char *b, size_t off)
{
    uintptr_t v;
    memcpy(&v, b + off, sizeof v);
    return v;
}
inline void rkmtPutPtr(unsigned char *b, size_t off, uintptr_t v) { memcpy(b + off, &v, sizeof v); }
inline const char *rkmtFileOf(const unsigned char *b, size_t off)
{
    return reinterpret_cast<const char *>(rkmtGetPtr(b, off));
}
// Low byte of s + (s >> 8), s = size + slot + allocation number + lock count.
inline uint8_t rkmtCheckByte(const unsigned char *b)
{
    uint32_t s = rkmtGet32(b, kRkmtOffSize) + rkmtGet32(b, kRkmtOffSlot) + rkmtGet32(b, kRkmtOffAlloc) +
                 rkmtGet32(b, kRkmtOffLocks);
    return (uint8_t)(s + (s >> 8));
}

// Full form: what the header says about the block.
struct RKMT_BLOCK_INFO {
    RKMM_HANDLE handle = 0;
    int hasAlloc = 0;
    uint32_t alloc = 0;
    const char *allocFile = nullptr;
    uint32_t allocLine = 0;
    const char *lockFile = nullptr;
    uint32_t lockLine = 0;
};

// The report's view of a block from its header bytes.
inline RKMT_BLOCK_INFO rkmtBlockInfo(RKMM_HANDLE h, const unsigned char *b)
{
    RKMT_BLOCK_INFO info;
    info.handle = h;
    info.hasAlloc = 1;
    info.alloc = rkmtGet32(b, kRkmtOffAlloc);
    info.allocFile = rkmtFileOf(b, kRkmtOffFile);
    info.allocLine = rkmtGet32(b, kRkmtOffLine);
    info.lockFile = rkmtFileOf(b, kRkmtOffLockFile);
    info.lockLine = rkmtGet32(b, kRkmtOffLockLine);
    return info;
}

// ---- slot table ----------------------------------------------------------------------
bool rkmtSlotsCreate();
void rkmtSlotsDestroy();
// Takes an empty entry for the handle; false when the table is full.
bool rkmtSlotTake(RKMM_HANDLE handle, uint32_t *slot);
RKMM_HANDLE rkmtSlotGet(uint32_t slot); // 0 for an empty or unknown slot
void rkmtSlotSet(uint32_t slot, RKMM_HANDLE handle);
void rkmtSlotRelease(uint32_t slot);
uint32_t rkmtSlotCapacity(); // entries in the pages that exist

// ---- reports ----------------------------------------------------------------------------
enum {
    RKMT_P_FULL = 0, RKMT_P_NULL = 1, RKMT_P_NOMEM = 2, RKMT_P_HEADER = 3, RKMT_P_CHECK = 4, RKMT_P_TRAILER = 5,
    RKMT_P_LOCKED = 7, RKMT_P_FREED = 8, RKMT_P_UNLOCKED = 9, RKMT_P_MALLOCS = 11, RKMT_P_CLOSE_CORRUPT = 13,
    RKMT_P_CHANGED = 14, RKMT_P_TEMPLOCK = 15, RKMT_P_TOO_LARGE = 16, RKMT_P_ZERO = 17, RKMT_P_ALLOCATED_AT = 26,
    RKMT_P_LOCKED_AT = 27
};
const char *rkmtProblemText(int problem);
// A problem report: made when the severity is not above the report level.
// With a block, its allocation number and handle are shown.
void rkmtReport(int problem, int severity, const char *op, const RKMT_BLOCK_INFO *block, const char *file,
                uint32_t line);
// Problem 11 with the difference of allocations and frees.
void rkmtReportMallocs(int difference, const char *op);
// Shows (box, debugger output) and appends a finished report text.
void rkmtEmit(const std::string &text, bool alwaysBox);
// Appends a line of 16 bytes per line: hex, two spaces, characters, " \r\n".
void rkmtDump(std::string &out, const unsigned char *bytes, size_t count);
// The process name used for the report files and the box title.
void rkmtProcessName(char *out, size_t size);
// Path of the report file with the extension ("ert", "mrt"); false when
// the temporary directory is unknown.
bool rkmtReportPath(const char *extension, char *out, size_t size);
void rkmtModuleSection(std::string &out);
// Writes the module section into the ".ert" file (when open).
void rkmtReportFinish();
// The allocator's ".mrt" file: the module section on its own.
void rkmtWriteModuleReport(const char *extension);
std::string rkmtFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- call stacks ---------------------------------------------------------------------------
constexpr int kRkmtStackDepth = 47;
constexpr size_t kRkmtStackText = 9600;
// A heap array of up to 47 return addresses ending with a null entry,
// skipping skip frames above the caller of this function; 0 on failure.
uintptr_t rkmtStackCapture(int skip);
void rkmtStackFree(uintptr_t stack);
// Appends the formatted lines of the addresses (null-terminated array) to a
// text that may hold at most size bytes including its terminator.
void rkmtStackFormat(void *const *frames, int count, char *text, size_t size);
// Loads the symbol library (once per run); its name, or null.
const char *rkmtSymbolsLoad();
// The name of the loaded symbol library, or null.
const char *rkmtSymbolLibrary();
void rkmtSymbolsUnload();

// ---- the two block forms -----------------------------------------------------------------
TQRESULT rkmtFullAlloc(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr, int zero, const char *op,
                       const char *file, uint32_t line);
TQRESULT rkmtFullLock(RKMM_HANDLE handle, void **outPtr, const char *op, const char *file, uint32_t line);
TQRESULT rkmtFullUnlock(RKMM_HANDLE handle, const char *file, uint32_t line);
TQRESULT rkmtFullFree(RKMM_HANDLE handle, bool refuseLocked, const char *op, const char *file, uint32_t line);
TQRESULT rkmtFullRealloc(uint32_t newSize, RKMM_HANDLE *handle, const char *file, uint32_t line);
TQRESULT rkmtFullSize(RKMM_HANDLE handle, uint32_t *outSize, const char *file, uint32_t line);
TQRESULT rkmtFullDup(RKMM_HANDLE handle, RKMM_HANDLE *outHandle, const char *file, uint32_t line);
// Shutdown report over the slot table and freeing of what it lists.
void rkmtFullShutdown(const char *file, uint32_t line);
// Verifies a full-form block without reporting: 0 or the problem number.
int rkmtFullCheck(const unsigned char *b, bool checkSlot);
uint32_t rkmtFullDataSize(const unsigned char *b);
const unsigned char *rkmtFullData(const unsigned char *b);

TQRESULT rkmtLightAlloc(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr, int zero, const char *op,
                        const char *file, uint32_t line);
TQRESULT rkmtLightLock(RKMM_HANDLE handle, void **outPtr, const char *op, const char *file, uint32_t line);
TQRESULT rkmtLightUnlock(RKMM_HANDLE handle, const char *file, uint32_t line);
TQRESULT rkmtLightFree(RKMM_HANDLE handle, bool refuseLocked, const char *op, const char *file, uint32_t line);
TQRESULT rkmtLightRealloc(uint32_t newSize, RKMM_HANDLE *handle, const char *file, uint32_t line);
TQRESULT rkmtLightSize(RKMM_HANDLE handle, uint32_t *outSize, const char *file, uint32_t line);
TQRESULT rkmtLightDup(RKMM_HANDLE handle, RKMM_HANDLE *outHandle, const char *file, uint32_t line);

#endif
