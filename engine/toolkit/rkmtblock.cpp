// The memory test's full form: every block is a guarded heap block whose
// address is the handle (header, data, trailer), entered in the slot table,
// verified by every operation and, with shuffling, kept at a different place
// while unlocked than while locked.
#include "rkmt.h"

#include "../platform/tqos.h"

namespace {
// In this form the handle is the address of the header itself, not of the data, so callers need a
// lock to learn where the data is.
unsigned char *bytesOf(RKMM_HANDLE h) { return reinterpret_cast<unsigned char *>(h); }

uint32_t wholeSize(const unsigned char *b) { return rkmtGet32(b, kRkmtOffSize); }
uint32_t lockCount(const unsigned char *b) { return rkmtGet32(b, kRkmtOffLocks); }

// Where the data lies now: behind the pad while unlocked with shuffling.
unsigned char *dataNow(unsigned char *b)
{
    // The lock count alone decides the place. With a pad of 16 and the 64-byte header, data starts
    // at offset 80 while unlocked and at 64 while locked.
    return b + kRkmtHeader + (lockCount(b) == 0 ? g_rkmt.pad : 0);
}

// Sum of the 32-bit little-endian words starting at every byte offset from
// the data's start to 17 bytes before the block's end.
uint32_t checksumOf(const unsigned char *b)
{
    // The last word starts at the byte just before the trailer and so takes in three trailer
    // bytes. For 10 data bytes and no pad the size is 90: words start at 64 to 73, and the last
    // three reach into the trailer. Trailer and pad must therefore be in place before the sum is
    // taken. The sum wraps modulo 2^32.
    uint32_t size = wholeSize(b), sum = 0;
    for (size_t off = kRkmtHeader; off + 17 <= size; off++)
        sum += (uint32_t)b[off] | (uint32_t)b[off + 1] << 8 | (uint32_t)b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
    return sum;
}

// Has to come last whenever header fields change, after the data checksum is stored too, because
// rkmtFullCheck recomputes this byte and reports RKMT_P_CHECK if it differs.
void sealHeader(unsigned char *b) { b[kRkmtOffCheck] = rkmtCheckByte(b); }

// Verifies the block and reports the first failure; true when it is sound.
bool verify(RKMM_HANDLE h, const char *op, const char *file, uint32_t line)
{
    const unsigned char *b = bytesOf(h);
    int problem = rkmtFullCheck(b, true);
    if (!problem) return true;
    // With a damaged header the stored places and numbers mean nothing, so this report goes out
    // without block details.
    if (problem == RKMT_P_HEADER) {
        rkmtReport(problem, 1, op, nullptr, file, line);
    } else {
        RKMT_BLOCK_INFO info = rkmtBlockInfo(h, b);
        rkmtReport(problem, 1, op, &info, file, line);
    }
    return false;
}

// Problems 7, 26 and 27 for a locked block that may not be freed or resized.
void reportLocked(RKMM_HANDLE h, const char *op, const char *file, uint32_t line)
{
    // One snapshot of the header serves three reports: the first names the caller's place, the
    // other two the places stored at allocation and at locking.
    RKMT_BLOCK_INFO info = rkmtBlockInfo(h, bytesOf(h));
    rkmtReport(RKMT_P_LOCKED, 1, op, &info, file, line);
    rkmtReport(RKMT_P_ALLOCATED_AT, 1, op, &info, info.allocFile, info.allocLine);
    rkmtReport(RKMT_P_LOCKED_AT, 1, op, &info, info.lockFile, info.lockLine);
}

// Moves the data of a block whose lock count just became 0 behind the pad
// and stores a fresh checksum.
void settleUnlocked(unsigned char *b)
{
    uint32_t data = rkmtFullDataSize(b);
    // The data has to move before the pad is filled, or the fill would overwrite its first bytes.
    // With 100 data bytes and a pad of 16, offsets 64 to 163 go to 80 to 179, then 64 to 79 become
    // 0x0A; the trailer at 180 stays put. The ranges can overlap, hence memmove.
    if (g_rkmt.shuffle && g_rkmt.pad) {
        memmove(b + kRkmtHeader + g_rkmt.pad, b + kRkmtHeader, data);
        memset(b + kRkmtHeader, 0x0A, g_rkmt.pad);
    }
    // Taken from the final unlocked layout, which is what the next first lock compares. The caller
    // still has to seal the header.
    if (g_rkmt.checksum) rkmtPut32(b, kRkmtOffSum, checksumOf(b));
}

// Reports a null handle; true when the operation must stop.
bool nullRefused(RKMM_HANDLE handle, const char *op, const char *file, uint32_t line)
{
    if (handle) return false;
    rkmtReport(RKMT_P_NULL, 1, op, nullptr, file, line);
    return true;
}

bool sizeRefused(uint32_t size, const char *op, const char *file, uint32_t line)
{
    if (size == 0) {
        rkmtReport(RKMT_P_ZERO, 3, op, nullptr, file, line);
        return true;
    }
    // Added in 64 bits, since a huge request would wrap: 0xFFFFFFF0 plus 80 is only 64 in 32 bits
    // and would pass as a small block.
    if ((uint64_t)size + kRkmtOverhead + g_rkmt.pad > kRkmtLargest) {
        rkmtReport(RKMT_P_TOO_LARGE, 3, op, nullptr, file, line);
        return true;
    }
    return false;
}

// Releases the state lock on every return path, including the early error returns inside the
// operations.
struct StateLock {
    StateLock() { rkmtLockState(); }
    ~StateLock() { rkmtUnlockState(); }
};

// A new heap block of `whole` bytes, entered in the slot table and counted
// in use with `data` bytes of data; null after reporting where the heap or
// the table is full. Called under the state lock.
unsigned char *takeBlock(uint32_t whole, uint32_t data, uint32_t *slot, uint32_t *number, const char *op,
                         const char *file, uint32_t line)
{
    unsigned char *b = static_cast<unsigned char *>(tqOsHeapAlloc(whole));
    if (!b) {
        rkmtReport(RKMT_P_NOMEM, 3, op, nullptr, file, line);
        return nullptr;
    }
    // The table entry comes before the counters, so a failure here only has to give the heap block
    // back and leaves the numbers and totals unchanged.
    if (!rkmtSlotTake(reinterpret_cast<RKMM_HANDLE>(b), slot)) {
        tqOsHeapFree(b);
        rkmtReport(RKMT_P_FULL, 2, op, nullptr, file, line);
        return nullptr;
    }
    *number = g_rkmt.allocs++;
    g_rkmt.inUse++;
    g_rkmt.bytesInUse += data;
    return b;
}
} // namespace

uint32_t rkmtFullDataSize(const unsigned char *b)
{
    // Independent of the lock count, since the pad is part of the block in both layouts: 196 bytes
    // with a pad of 16 hold 100 bytes of data. The size field must have passed rkmtFullCheck, or
    // the subtraction could wrap.
    return wholeSize(b) - (uint32_t)kRkmtOverhead - g_rkmt.pad;
}

const unsigned char *rkmtFullData(const unsigned char *b)
{
    return dataNow(const_cast<unsigned char *>(b));
}

// Returns 0 for a sound block, otherwise the first problem found. The order matters: the guard is
// compared before any field is used, and the size is checked before it serves to find the pad and
// trailer.
int rkmtFullCheck(const unsigned char *b, bool checkSlot)
{
    if (memcmp(b, kRkmtHeaderGuard, 16) != 0) return RKMT_P_HEADER;
    uint32_t size = wholeSize(b);
    // A size that does not fit the heap block would lead the other checks
    // outside it: the header is damaged.
    if (size < kRkmtOverhead + g_rkmt.pad || size > tqOsHeapSize(b)) return RKMT_P_HEADER;
    if (g_rkmt.checksum && b[kRkmtOffCheck] != rkmtCheckByte(b)) return RKMT_P_CHECK;
    if (g_rkmt.shuffle && g_rkmt.pad) {
        uint32_t data = size - (uint32_t)kRkmtOverhead - g_rkmt.pad;
        // The pad is in front of the data while unlocked and behind it while locked. A changed pad
        // byte is reported as damage to its neighbour, the header in the first case and the
        // trailer in the second.
        bool front = rkmtGet32(b, kRkmtOffLocks) == 0;
        const unsigned char *pad = b + kRkmtHeader + (front ? 0 : data);
        for (uint32_t i = 0; i < g_rkmt.pad; i++)
            if (pad[i] != 0x0A) return front ? RKMT_P_HEADER : RKMT_P_TRAILER;
    }
    if (memcmp(b + size - kRkmtTrailer, kRkmtTrailerGuard, kRkmtTrailer) != 0) return RKMT_P_TRAILER;
    // The slot named in the header must point back to this very block. If it is empty or belongs
    // to another block, the handle counts as freed.
    if (checkSlot && rkmtSlotGet(rkmtGet32(b, kRkmtOffSlot)) != reinterpret_cast<RKMM_HANDLE>(b)) return RKMT_P_FREED;
    return 0;
}

RKMT_NOINLINE TQRESULT rkmtFullAlloc(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr, int zero, const char *op,
                                     const char *file, uint32_t line)
{
    *outHandle = 0;
    // Both outputs are cleared first, so a refused request leaves no stale handle or pointer with
    // the caller. outHandle must not be null; outPtr may be.
    if (outPtr) *outPtr = nullptr;
    if (sizeRefused(size, op, file, line)) return RKMM_ERR;
    uint32_t whole = size + (uint32_t)kRkmtOverhead + g_rkmt.pad;
    RKMM_HANDLE h = 0;
    {
        StateLock guard;
        uint32_t slot = 0, number = 0;
        unsigned char *b = takeBlock(whole, size, &slot, &number, op, file, line);
        if (!b) return RKMM_ERR;
        h = reinterpret_cast<RKMM_HANDLE>(b);
        // Fills the header area as well, so it has to precede the header fields. Only the value 1
        // for zero gives zeroed data; with other values the data starts as 0x42 bytes.
        memset(b, zero == 1 ? 0 : 0x42, whole);
        // Asking for a pointer means the block is born locked with a count of 1, and the caller
        // owes one unlock. Without outPtr it starts unlocked.
        bool locked = outPtr != nullptr;
        memcpy(b, kRkmtHeaderGuard, 16);
        rkmtPut32(b, kRkmtOffSize, whole);
        rkmtPut32(b, kRkmtOffSlot, slot);
        rkmtPut32(b, kRkmtOffAlloc, number);
        rkmtPut32(b, kRkmtOffLocks, locked ? 1 : 0);
        rkmtPut32(b, kRkmtOffSum, 0);
        rkmtPut32(b, kRkmtOffLine, line);
        rkmtPutPtr(b, kRkmtOffFile, reinterpret_cast<uintptr_t>(file));
        rkmtPut32(b, kRkmtOffLockLine, locked ? line : 0);
        rkmtPutPtr(b, kRkmtOffLockFile, reinterpret_cast<uintptr_t>(locked && file ? file : ""));
        rkmtPutPtr(b, kRkmtOffStack, g_rkmt.stack.load() ? rkmtStackCapture(3) : 0);
        memset(b + kRkmtOffReserved, 0, kRkmtHeader - kRkmtOffReserved);
        // Follows the layout rkmtFullCheck expects: behind the data for a block born locked, in
        // front of it otherwise.
        if (g_rkmt.pad) memset(b + kRkmtHeader + (locked ? size : 0), 0x0A, g_rkmt.pad);
        memcpy(b + whole - kRkmtTrailer, kRkmtTrailerGuard, kRkmtTrailer);
        if (g_rkmt.checksum) rkmtPut32(b, kRkmtOffSum, checksumOf(b));
        sealHeader(b);
        if (outPtr) *outPtr = b + kRkmtHeader;
    }
    // The callback runs after the inner scope has released the state lock.
    rkmtCallback(1, h, size);
    *outHandle = h;
    return 0;
}

TQRESULT rkmtFullLock(RKMM_HANDLE handle, void **outPtr, const char *op, const char *file, uint32_t line)
{
    if (!outPtr) return RKMM_ERR;
    *outPtr = nullptr;
    if (nullRefused(handle, op, file, line)) return RKMM_ERR;
    StateLock guard;
    if (!verify(handle, op, file, line)) return RKMM_ERR;
    unsigned char *b = bytesOf(handle);
    uint32_t locks = lockCount(b);
    // Compared only on the first lock, because while locked the data may legally change and the
    // stored sum is out of date. It must also happen before the move below, as the sum belongs to
    // the unlocked layout. On a mismatch the count stays 0.
    if (locks == 0 && g_rkmt.checksum && rkmtGet32(b, kRkmtOffSum) != checksumOf(b)) {
        RKMT_BLOCK_INFO info = rkmtBlockInfo(handle, b);
        rkmtReport(RKMT_P_CHANGED, 1, op, &info, file, line);
        return RKMM_ERR;
    }
    rkmtPut32(b, kRkmtOffLocks, locks + 1);
    // The reverse of settleUnlocked: with 100 data bytes and a pad of 16, offsets 80 to 179 return
    // to 64, and 164 to 179 become the pad. Further locks leave the data alone, so earlier
    // pointers stay valid.
    if (locks == 0 && g_rkmt.shuffle && g_rkmt.pad) {
        uint32_t data = rkmtFullDataSize(b);
        memmove(b + kRkmtHeader, b + kRkmtHeader + g_rkmt.pad, data);
        memset(b + kRkmtHeader + data, 0x0A, g_rkmt.pad);
    }
    sealHeader(b);
    *outPtr = b + kRkmtHeader;
    return 0;
}

TQRESULT rkmtFullUnlock(RKMM_HANDLE handle, const char *file, uint32_t line)
{
    const char *op = "RkmmUnlock";
    if (nullRefused(handle, op, file, line)) return RKMM_ERR;
    StateLock guard;
    if (!verify(handle, op, file, line)) return RKMM_ERR;
    unsigned char *b = bytesOf(handle);
    uint32_t locks = lockCount(b);
    if (locks == 0) {
        RKMT_BLOCK_INFO info = rkmtBlockInfo(handle, b);
        rkmtReport(RKMT_P_UNLOCKED, 1, op, &info, file, line);
        rkmtReport(RKMT_P_ALLOCATED_AT, 1, op, &info, info.allocFile, info.allocLine);
        return RKMM_ERR;
    }
    rkmtPut32(b, kRkmtOffLocks, locks - 1);
    // Only the step from 1 to 0 moves the data. Going from 3 to 2 leaves it in place for the
    // remaining holders.
    if (locks == 1) settleUnlocked(b);
    sealHeader(b);
    return 0;
}

TQRESULT rkmtFullFree(RKMM_HANDLE handle, bool refuseLocked, const char *op, const char *file, uint32_t line)
{
    uint32_t whole = 0;
    bool leaked = false;
    {
        StateLock guard;
        if (!verify(handle, op, file, line)) return RKMM_ERR;
        unsigned char *b = bytesOf(handle);
        // Without refuseLocked a block is freed whatever its lock count.
        if (refuseLocked && lockCount(b) != 0) {
            reportLocked(handle, op, file, line);
            return RKMM_ERR;
        }
        uint64_t n = rkmtGet32(b, kRkmtOffAlloc);
        // With leakFirst 0 and leakStep 1000, allocations 0, 1000, 2000 and so on up to leakLast
        // stay allocated, at most 1000 of them. The caller still gets success, but frees and inUse
        // do not change, so the block still counts as in use.
        if (g_rkmt.leak && g_rkmt.leaked < 1000 && n >= g_rkmt.leakFirst && n <= g_rkmt.leakLast &&
            (n + g_rkmt.leakFirst) % g_rkmt.leakStep == 0) {
            // A forced leak for testing the shutdown report: the block stays.
            g_rkmt.leaked++;
            leaked = true;
        } else {
            // Size, stack and slot are read from the header, so all of this has to precede the
            // 0x46 fill. The fill also destroys the header guard.
            whole = wholeSize(b);
            g_rkmt.bytesInUse -= rkmtFullDataSize(b);
            rkmtStackFree(rkmtGetPtr(b, kRkmtOffStack));
            rkmtSlotRelease(rkmtGet32(b, kRkmtOffSlot));
            memset(b, 0x46, whole);
            tqOsHeapFree(b);
            g_rkmt.frees++;
            g_rkmt.inUse--;
        }
    }
    rkmtCallback(2, handle, leaked ? 0 : whole);
    return 0;
}

RKMT_NOINLINE TQRESULT rkmtFullRealloc(uint32_t newSize, RKMM_HANDLE *handle, const char *file, uint32_t line)
{
    const char *op = "RkmmRealloc";
    // A null handle turns the call into a plain allocation, unlocked and not zeroed.
    if (!*handle) return rkmtFullAlloc(newSize, handle, nullptr, 0, op, file, line);
    if (sizeRefused(newSize, op, file, line)) return RKMM_ERR;
    RKMM_HANDLE old = *handle, h = 0;
    uint32_t oldWhole = 0, whole = newSize + (uint32_t)kRkmtOverhead + g_rkmt.pad;
    {
        StateLock guard;
        if (!verify(old, op, file, line)) return RKMM_ERR;
        unsigned char *b = bytesOf(old);
        // A locked block has a data pointer in use, which a move would leave dangling. Being
        // unlocked also puts the pad in front, so the data offset is the same before and after the
        // resize.
        if (lockCount(b) != 0) {
            reportLocked(old, op, file, line);
            return RKMM_ERR;
        }
        oldWhole = wholeSize(b);
        uint32_t oldData = rkmtFullDataSize(b);
        // Cleared so that no old guard survives inside a grown block or in memory the heap leaves
        // behind after a move.
        memset(b + oldWhole - kRkmtTrailer, 0, kRkmtTrailer);
        unsigned char *nb = static_cast<unsigned char *>(tqOsHeapRealloc(b, whole));
        if (!nb) {
            // The old block stays as it was.
            memcpy(b + oldWhole - kRkmtTrailer, kRkmtTrailerGuard, kRkmtTrailer);
            rkmtReport(RKMT_P_NOMEM, 3, op, nullptr, file, line);
            return RKMM_ERR;
        }
        h = reinterpret_cast<RKMM_HANDLE>(nb);
        rkmtStackFree(rkmtGetPtr(nb, kRkmtOffStack));
        // A resize counts as one free and one allocation with a new number, while inUse stays the
        // same.
        g_rkmt.frees++;
        uint32_t number = g_rkmt.allocs++;
        // Shrinking from 100 to 50 bytes gives a wrapped unsigned difference, and adding it still
        // lowers the total by 50.
        g_rkmt.bytesInUse += (uint64_t)newSize - oldData;
        // The block keeps its slot number; only the address stored there changes. Without this the
        // next check would report the block as freed.
        rkmtSlotSet(rkmtGet32(nb, kRkmtOffSlot), h);
        rkmtPut32(nb, kRkmtOffSize, whole);
        rkmtPut32(nb, kRkmtOffAlloc, number);
        rkmtPut32(nb, kRkmtOffLine, line);
        rkmtPutPtr(nb, kRkmtOffFile, reinterpret_cast<uintptr_t>(file));
        rkmtPutPtr(nb, kRkmtOffStack, g_rkmt.stack.load() ? rkmtStackCapture(3) : 0);
        memcpy(nb + whole - kRkmtTrailer, kRkmtTrailerGuard, kRkmtTrailer);
        if (g_rkmt.checksum) rkmtPut32(nb, kRkmtOffSum, checksumOf(nb));
        sealHeader(nb);
    }
    rkmtCallback(2, old, oldWhole);
    rkmtCallback(1, h, whole);
    *handle = h;
    return 0;
}

TQRESULT rkmtFullSize(RKMM_HANDLE handle, uint32_t *outSize, const char *file, uint32_t line)
{
    const char *op = "RkmmSize";
    if (outSize) *outSize = 0;
    if (nullRefused(handle, op, file, line)) return RKMM_ERR;
    if (!outSize) return RKMM_ERR;
    StateLock guard;
    if (!verify(handle, op, file, line)) return RKMM_ERR;
    *outSize = rkmtFullDataSize(bytesOf(handle));
    return 0;
}

RKMT_NOINLINE TQRESULT rkmtFullDup(RKMM_HANDLE handle, RKMM_HANDLE *outHandle, const char *file, uint32_t line)
{
    const char *op = "RkmmDup";
    *outHandle = 0;
    if (nullRefused(handle, op, file, line)) return RKMM_ERR;
    // A lock and unlock verify the source, its checksum included.
    void *p = nullptr;
    // Both calls take the state lock themselves, so it must not be held here. A source that is
    // already locked just gains and loses one count, without a move or a checksum comparison.
    if (rkmtFullLock(handle, &p, op, file, line) != 0 || rkmtFullUnlock(handle, file, line) != 0) {
        rkmtReport(RKMT_P_TEMPLOCK, 2, op, nullptr, file, line);
        return RKMM_ERR;
    }
    RKMM_HANDLE h = 0;
    uint32_t whole = 0;
    {
        StateLock guard;
        const unsigned char *src = bytesOf(handle);
        if (rkmtFullCheck(src, true) != 0) { // freed between the unlock and here
            rkmtReport(RKMT_P_TEMPLOCK, 2, op, nullptr, file, line);
            return RKMM_ERR;
        }
        whole = wholeSize(src);
        uint32_t slot = 0, number = 0;
        unsigned char *b = takeBlock(whole, rkmtFullDataSize(src), &slot, &number, op, file, line);
        if (!b) return RKMM_ERR;
        // Copies header, pad, data and trailer in one go; the fields that must differ are then
        // overwritten.
        memcpy(b, src, whole);
        h = reinterpret_cast<RKMM_HANDLE>(b);
        // Read from the copied header before the count is set to 0, since it tells which layout
        // the copied bytes have.
        bool wasLocked = lockCount(b) != 0;
        rkmtPut32(b, kRkmtOffSlot, slot);
        rkmtPut32(b, kRkmtOffAlloc, number);
        rkmtPut32(b, kRkmtOffLocks, 0);
        rkmtPut32(b, kRkmtOffLine, line);
        rkmtPutPtr(b, kRkmtOffFile, reinterpret_cast<uintptr_t>(file));
        rkmtPut32(b, kRkmtOffLockLine, line);
        rkmtPutPtr(b, kRkmtOffLockFile, reinterpret_cast<uintptr_t>(file ? file : ""));
        rkmtPutPtr(b, kRkmtOffStack, g_rkmt.stack.load() ? rkmtStackCapture(3) : 0);
        // A locked source has its data in front of the pad, but the copy is unlocked, so the data
        // must move behind it. An unlocked source already has the right layout.
        if (wasLocked) settleUnlocked(b);
        else if (g_rkmt.checksum) rkmtPut32(b, kRkmtOffSum, checksumOf(b));
        sealHeader(b);
    }
    rkmtCallback(1, h, whole);
    *outHandle = h;
    return 0;
}
