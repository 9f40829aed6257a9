// The memory test's light form: the same 64-byte header and 16-byte trailer
// around exactly the requested size, the data address as the handle, no
// slot table, stacks, pad or mutex. Problems make the operation fail and
// are reported only with the "log" option.
#include "rkmt.h"

#include "../platform/tqos.h"

namespace {
// Serves both as the mark in the reserved header bytes and as the fill for freed blocks.
constexpr unsigned char kReserved = 0xFE;
// Stored in the header's slot field, which has no table to refer to here; the value records how
// the block came about.
enum { kSlotNew = 1, kSlotDup = 3, kSlotResized = 4 };

// The header lies 64 bytes before the handle. Null has to be refused before this is called.
unsigned char *blockOf(RKMM_HANDLE h) { return reinterpret_cast<unsigned char *>(h) - kRkmtHeader; }
RKMM_HANDLE handleOf(unsigned char *b) { return reinterpret_cast<RKMM_HANDLE>(b + kRkmtHeader); }

void report(int problem, int severity, const char *op, const RKMT_BLOCK_INFO *info, const char *file, uint32_t line)
{
    // Without the option a problem shows only in the caller's error result.
    if (g_rkmt.log) rkmtReport(problem, severity, op, info, file, line);
}

// 0 or the problem: the header guard, three reserved bytes (the first and
// the last two), the trailer right after the data, the check byte.
int check(RKMM_HANDLE h)
{
    const unsigned char *b = blockOf(h);
    if (memcmp(b, kRkmtHeaderGuard, 16) != 0) return RKMT_P_HEADER;
    const unsigned char *r = b + kRkmtOffReserved;
    if (r[0] != kReserved || r[5] != kReserved || r[6] != kReserved) return RKMT_P_HEADER;
    // Here the size field holds the data size alone, while the full form stores the size of the
    // whole block there.
    uint32_t size = rkmtGet32(b, kRkmtOffSize);
    // Must precede the trailer comparison, whose address is computed from this size. The 64-bit
    // sum keeps a damaged size close to 2^32 from wrapping.
    if ((uint64_t)size + kRkmtOverhead > tqOsHeapSize(b)) return RKMT_P_HEADER;
    if (memcmp(b + kRkmtHeader + size, kRkmtTrailerGuard, kRkmtTrailer) != 0) return RKMT_P_TRAILER;
    if (b[kRkmtOffCheck] != rkmtCheckByte(b)) return RKMT_P_CHECK;
    return 0;
}

bool verify(RKMM_HANDLE h, const char *op, const char *file, uint32_t line)
{
    // Null is caught first, because stepping back from it to a header would give a meaningless
    // address.
    if (!h) {
        report(RKMT_P_NULL, 3, op, nullptr, file, line);
        return false;
    }
    int problem = check(h);
    if (!problem) return true;
    RKMT_BLOCK_INFO info = rkmtBlockInfo(h, blockOf(h));
    // Block details are left out for a damaged header, whose fields cannot be relied on.
    report(problem, 1, op, problem == RKMT_P_HEADER ? nullptr : &info, file, line);
    return false;
}

void seal(unsigned char *b) { b[kRkmtOffCheck] = rkmtCheckByte(b); }

// Writes everything around the data, trailer and check byte included, and never touches the data
// itself. It also takes the next allocation number, so each call counts as one allocation in
// g_rkmt.allocs; callers update the other totals.
void writeHeader(unsigned char *b, uint32_t size, uint32_t slot, uint32_t locks, const char *file, uint32_t line)
{
    memcpy(b, kRkmtHeaderGuard, 16);
    rkmtPut32(b, kRkmtOffSize, size);
    rkmtPut32(b, kRkmtOffSlot, slot);
    rkmtPut32(b, kRkmtOffAlloc, g_rkmt.allocs++);
    rkmtPut32(b, kRkmtOffLocks, locks);
    rkmtPut32(b, kRkmtOffSum, 0);
    rkmtPut32(b, kRkmtOffLine, line);
    rkmtPutPtr(b, kRkmtOffFile, reinterpret_cast<uintptr_t>(file));
    // A lock place is recorded only if the block starts with a lock count. A resized locked block
    // thus gets the place of the resize.
    rkmtPut32(b, kRkmtOffLockLine, locks ? line : 0);
    rkmtPutPtr(b, kRkmtOffLockFile, reinterpret_cast<uintptr_t>(locks && file ? file : ""));
    rkmtPutPtr(b, kRkmtOffStack, 0);
    memset(b + kRkmtOffReserved, kReserved, kRkmtHeader - kRkmtOffReserved);
    // The trailer follows the data without a gap: 10 data bytes put it at offset 74 of a 90-byte
    // block.
    memcpy(b + kRkmtHeader + size, kRkmtTrailerGuard, kRkmtTrailer);
    seal(b);
}

bool sizeRefused(uint32_t size, const char *op, const char *file, uint32_t line)
{
    if (size == 0) {
        report(RKMT_P_ZERO, 3, op, nullptr, file, line);
        return true;
    }
    // The 64-bit sum keeps the later 32-bit block sizes from wrapping.
    if ((uint64_t)size + kRkmtOverhead > kRkmtLargest) {
        report(RKMT_P_TOO_LARGE, 3, op, nullptr, file, line);
        return true;
    }
    return false;
}
} // namespace

TQRESULT rkmtLightAlloc(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr, int zero, const char *op,
                        const char *file, uint32_t line)
{
    *outHandle = 0;
    if (outPtr) *outPtr = nullptr;
    if (sizeRefused(size, op, file, line)) return RKMM_ERR;
    unsigned char *b = static_cast<unsigned char *>(tqOsHeapAlloc(size + kRkmtOverhead));
    if (!b) {
        report(RKMT_P_NOMEM, 3, op, nullptr, file, line);
        return RKMM_ERR;
    }
    // Any nonzero value clears the data, and otherwise the bytes stay as the heap delivered them.
    if (zero) memset(b + kRkmtHeader, 0, size);
    // A request for a pointer creates the block with a lock count of 1, to be matched by one
    // unlock.
    writeHeader(b, size, kSlotNew, outPtr ? 1 : 0, file, line);
    g_rkmt.inUse++;
    g_rkmt.bytesInUse += size;
    RKMM_HANDLE h = handleOf(b);
    rkmtCallback(1, h, size);
    *outHandle = h;
    if (outPtr) *outPtr = reinterpret_cast<void *>(h);
    return 0;
}

TQRESULT rkmtLightLock(RKMM_HANDLE handle, void **outPtr, const char *op, const char *file, uint32_t line)
{
    if (!outPtr) return RKMM_ERR;
    *outPtr = nullptr;
    if (!verify(handle, op, file, line)) return RKMM_ERR;
    unsigned char *b = blockOf(handle);
    // Locking only counts. The data never moves in this form, so the pointer handed out is the
    // handle itself, and changes made while unlocked are not looked for.
    rkmtPut32(b, kRkmtOffLocks, rkmtGet32(b, kRkmtOffLocks) + 1);
    seal(b);
    *outPtr = reinterpret_cast<void *>(handle);
    return 0;
}

TQRESULT rkmtLightUnlock(RKMM_HANDLE handle, const char *file, uint32_t line)
{
    const char *op = "RkmmUnlock";
    if (!verify(handle, op, file, line)) return RKMM_ERR;
    unsigned char *b = blockOf(handle);
    uint32_t locks = rkmtGet32(b, kRkmtOffLocks);
    // Refused before the subtraction, which would wrap 0 to 0xFFFFFFFF.
    if (locks == 0) {
        RKMT_BLOCK_INFO info = rkmtBlockInfo(handle, blockOf(handle));
        report(RKMT_P_UNLOCKED, 1, op, &info, file, line);
        report(RKMT_P_ALLOCATED_AT, 1, op, &info, info.allocFile, info.allocLine);
        return RKMM_ERR;
    }
    rkmtPut32(b, kRkmtOffLocks, locks - 1);
    seal(b);
    return 0;
}

TQRESULT rkmtLightFree(RKMM_HANDLE handle, bool refuseLocked, const char *op, const char *file, uint32_t line)
{
    if (!verify(handle, op, file, line)) return RKMM_ERR;
    unsigned char *b = blockOf(handle);
    // A locked block is refused only with the "log" option; without it the block is freed despite
    // its count.
    if (g_rkmt.log && rkmtGet32(b, kRkmtOffLocks) != 0) {
        RKMT_BLOCK_INFO info = rkmtBlockInfo(handle, blockOf(handle));
        report(RKMT_P_LOCKED, 1, op, &info, file, line);
        report(RKMT_P_ALLOCATED_AT, 1, op, &info, info.allocFile, info.allocLine);
        report(RKMT_P_LOCKED_AT, 1, op, &info, info.lockFile, info.lockLine);
        return RKMM_ERR;
    }
    // Read before the fill below wipes the header; the totals and the callback need it afterwards.
    uint32_t size = rkmtGet32(b, kRkmtOffSize);
    uint32_t whole = size + (uint32_t)kRkmtOverhead;
    // Overwrites the guards too, so a stale handle fails the header check as long as the memory
    // keeps this fill.
    memset(b, kReserved, whole);
    tqOsHeapFree(b);
    g_rkmt.frees++;
    g_rkmt.inUse--;
    g_rkmt.bytesInUse -= size;
    rkmtCallback(2, handle, whole);
    return 0;
}

TQRESULT rkmtLightRealloc(uint32_t newSize, RKMM_HANDLE *handle, const char *file, uint32_t line)
{
    const char *op = "RkmmRealloc";
    // A null handle makes this a plain allocation, unlocked and not zeroed.
    if (!*handle) return rkmtLightAlloc(newSize, handle, nullptr, 0, op, file, line);
    if (sizeRefused(newSize, op, file, line)) return RKMM_ERR;
    if (!verify(*handle, op, file, line)) return RKMM_ERR;
    unsigned char *b = blockOf(*handle);
    // Size and lock count are fetched now because the heap may release the old block during the
    // resize.
    uint32_t oldSize = rkmtGet32(b, kRkmtOffSize);
    uint32_t locks = rkmtGet32(b, kRkmtOffLocks);
    unsigned char *nb = static_cast<unsigned char *>(tqOsHeapRealloc(b, newSize + kRkmtOverhead));
    // The caller's handle is still unchanged here and keeps naming the old block.
    if (!nb) {
        report(RKMT_P_NOMEM, 3, op, nullptr, file, line);
        return RKMM_ERR;
    }
    RKMM_HANDLE old = *handle, h = handleOf(nb);
    // Locked blocks may be resized, and their count carries over. The block can move, so the
    // caller must take the data address from the new handle.
    writeHeader(nb, newSize, kSlotResized, locks, file, line);
    // Balances the allocation counted in writeHeader; inUse stays as it is, since one block
    // replaces another.
    g_rkmt.frees++;
    g_rkmt.bytesInUse += (uint64_t)newSize - oldSize;
    rkmtCallback(2, old, oldSize + (uint32_t)kRkmtOverhead);
    rkmtCallback(1, h, newSize + (uint32_t)kRkmtOverhead);
    *handle = h;
    return 0;
}

TQRESULT rkmtLightSize(RKMM_HANDLE handle, uint32_t *outSize, const char *file, uint32_t line)
{
    if (outSize) *outSize = 0;
    // The handle is verified first, so a bad one is reported even when outSize is null.
    if (!verify(handle, "RkmmSize", file, line) || !outSize) return RKMM_ERR;
    *outSize = rkmtGet32(blockOf(handle), kRkmtOffSize);
    return 0;
}

TQRESULT rkmtLightDup(RKMM_HANDLE handle, RKMM_HANDLE *outHandle, const char *file, uint32_t line)
{
    const char *op = "RkmmDup";
    *outHandle = 0;
    if (!verify(handle, op, file, line)) return RKMM_ERR;
    uint32_t size = rkmtGet32(blockOf(handle), kRkmtOffSize);
    unsigned char *b = static_cast<unsigned char *>(tqOsHeapAlloc(size + kRkmtOverhead));
    if (!b) {
        report(RKMT_P_NOMEM, 3, op, nullptr, file, line);
        return RKMM_ERR;
    }
    // Only the data is copied. The header is written afresh, so the duplicate starts unlocked even
    // if the source is locked.
    memcpy(b + kRkmtHeader, reinterpret_cast<const void *>(handle), size);
    writeHeader(b, size, kSlotDup, 0, file, line);
    g_rkmt.inUse++;
    g_rkmt.bytesInUse += size;
    RKMM_HANDLE h = handleOf(b);
    rkmtCallback(1, h, size + (uint32_t)kRkmtOverhead);
    *outHandle = h;
    return 0;
}
