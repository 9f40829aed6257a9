// Handle-based memory manager. In plain mode a handle is the address of a
// heap block of exactly the requested size; while the memory test is on every
// call is routed to the test mode (rkmemtst.cpp).
#include "rkmemory.h"

#include <string.h>

#include "../platform/tqos.h"

// Provides the handle allocation calls in two families: Rkmem with 32-bit sizes and result codes,
// and Rkmm, which mostly returns handles, pointers or sizes directly. In plain mode handle and
// pointer are the same value, so locking is a cast and unlocking does nothing. The Test functions
// ask rkmtActive and go either to the rkmt functions or to the underscore-named primitives. The
// mode is looked up at each call and isn't recorded in the handle.
static inline void *asPtr(RKMM_HANDLE h) { return reinterpret_cast<void *>(h); }
static inline RKMM_HANDLE asHandle(void *p) { return reinterpret_cast<RKMM_HANDLE>(p); }

// ---- plain primitives, Rkmem family ---------------------------------------

TQRESULT TQAPI _RkmemAlloc(uint32_t size, RKMM_HANDLE *outHandle)
{
    if (!outHandle) return RKMM_ERR;
    *outHandle = asHandle(tqOsHeapAlloc(size));
    return *outHandle ? 0 : RKMM_ERR;
}

TQRESULT TQAPI _RkmemAllocLocked(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr)
{
    if (!outHandle) return RKMM_ERR;
    TQRESULT r = _RkmemAlloc(size, outHandle);
    // On failure _RkmemAlloc has already stored 0, so the pointer handed back is null too.
    if (outPtr) *outPtr = asPtr(*outHandle);
    return r;
}

TQRESULT TQAPI _RkmemCalloc(uint32_t size, RKMM_HANDLE *outHandle)
{
    if (!outHandle) return RKMM_ERR;
    void *p = tqOsHeapAlloc(size);
    if (!p) {
        *outHandle = 0;
        return RKMM_ERR;
    }
    // Clears the size the heap reports for the block, not the size asked for.
    memset(p, 0, tqOsHeapSize(p));
    *outHandle = asHandle(p);
    return 0;
}

TQRESULT TQAPI _RkmemCallocLocked(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr)
{
    TQRESULT r = _RkmemCalloc(size, outHandle);
    // _RkmemCalloc rejects a null outHandle without stopping this function, so it is checked again
    // before being read.
    if (outPtr) *outPtr = outHandle ? asPtr(*outHandle) : nullptr;
    return r;
}

TQRESULT TQAPI _RkmemFree(RKMM_HANDLE *handle)
{
    if (!handle) return RKMM_ERR;
    // A zero handle is accepted and gives 0. Since a freed handle is zeroed, a second free through
    // the same variable does nothing.
    if (*handle) {
        tqOsHeapFree(asPtr(*handle));
        *handle = 0;
    }
    return 0;
}

TQRESULT TQAPI _RkmemRealloc(uint32_t newSize, RKMM_HANDLE *handle)
{
    if (!handle) return RKMM_ERR;
    // On failure *handle keeps its old value. On success it can change, because the handle is the
    // block's address, so copies and pointers taken earlier must be fetched again.
    void *p = tqOsHeapRealloc(asPtr(*handle), newSize);
    if (!p) return RKMM_ERR;
    *handle = asHandle(p);
    return 0;
}

TQRESULT TQAPI _RkmemSize(RKMM_HANDLE handle, uint32_t *outSize)
{
    if (!handle) {
        if (outSize) *outSize = 0;
        return RKMM_ERR;
    }
    if (!outSize) return RKMM_ERR;
    *outSize = (uint32_t)tqOsHeapSize(asPtr(handle));
    return 0;
}

// ---- plain primitives, Rkmm family (16-bit sizes) ---------------------------

RKMM_HANDLE TQAPI _RkmmAlloc(uint16_t size) { return asHandle(tqOsHeapAlloc(size)); }

RKMM_HANDLE TQAPI _RkmmAllocLocked(uint16_t size, void **outPtr)
{
    RKMM_HANDLE h = _RkmmAlloc(size);
    if (outPtr) *outPtr = asPtr(h);
    return h;
}

TQRESULT TQAPI _RkmmFree(RKMM_HANDLE handle)
{
    if (handle) tqOsHeapFree(asPtr(handle));
    return 0;
}

RKMM_HANDLE TQAPI _RkmmRealloc(RKMM_HANDLE handle, uint16_t newSize)
{
    return asHandle(tqOsHeapRealloc(asPtr(handle), newSize));
}

// Only the low 16 bits survive: a 70000-byte block reports 4464. _RkmemSize gives the full size.
uint16_t TQAPI _RkmmSize(RKMM_HANDLE handle) { return (uint16_t)tqOsHeapSize(asPtr(handle)); }

// Goes through the Test calls, so it follows the current mode even when called directly. The size
// comes from the 32-bit call, so blocks above 65535 bytes are copied whole.
RKMM_HANDLE TQAPI _RkmmDup(RKMM_HANDLE handle)
{
    uint32_t size = 0;
    if (RkmemTestSize(handle, &size, RKMM_AT) != 0) return 0;
    void *src = nullptr;
    if (RkmemTestLock(handle, &src, RKMM_AT) != 0) return 0;
    RKMM_HANDLE copy = 0;
    void *dst = nullptr;
    // No zero fill is asked for, as memcpy overwrites all size bytes. On failure the source still
    // has to be unlocked.
    if (RkmemTestAllocLocked(size, &copy, &dst, 0, RKMM_AT) != 0) {
        RkmmTestUnlock(handle, RKMM_AT);
        return 0;
    }
    memcpy(dst, src, size);
    RkmmTestUnlock(copy, RKMM_AT);
    RkmmTestUnlock(handle, RKMM_AT);
    return copy;
}

// ---- Rkmem family ------------------------------------------------------------

TQRESULT TQAPI RkmemTestAlloc(uint32_t size, RKMM_HANDLE *outHandle, int zero, const char *file, uint32_t line)
{
    if (rkmtActive()) return rkmtAlloc(size, outHandle, nullptr, zero, "RkmmAlloc", file, line);
    return zero ? _RkmemCalloc(size, outHandle) : _RkmemAlloc(size, outHandle);
}

TQRESULT TQAPI RkmemTestAllocLocked(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr, int zero,
                                    const char *file, uint32_t line)
{
    if (rkmtActive()) return rkmtAlloc(size, outHandle, outPtr, zero, "RkmmAllocLocked", file, line);
    return zero ? _RkmemCallocLocked(size, outHandle, outPtr) : _RkmemAllocLocked(size, outHandle, outPtr);
}

TQRESULT TQAPI RkmemTestLock(RKMM_HANDLE handle, void **outPtr, const char *file, uint32_t line)
{
    if (rkmtActive()) return rkmtLock(handle, outPtr, "RkmmLock", file, line);
    if (!outPtr) return RKMM_ERR;
    *outPtr = asPtr(handle);
    // A zero handle has stored null by now, so callers can test either the result or the pointer.
    return handle ? 0 : RKMM_ERR;
}

TQRESULT TQAPI RkmmTestUnlock(RKMM_HANDLE handle, const char *file, uint32_t line)
{
    if (rkmtActive()) return rkmtUnlock(handle, file, line);
    // Plain mode keeps no lock count, so a missing or extra unlock has no effect here.
    return 0;
}

TQRESULT TQAPI RkmemTestFreeLocked(RKMM_HANDLE *handle, const char *file, uint32_t line)
{
    if (!handle) return RKMM_ERR;
    if (rkmtActive()) {
        // The caller's handle is zeroed before the free, so it is gone even when rkmtFree returns
        // an error.
        RKMM_HANDLE h = *handle;
        *handle = 0;
        // Passing false for refuseLocked is what sets this call apart from RkmmTestFree: the block
        // may still be locked.
        return h ? rkmtFree(h, false, "RkmmFreeLocked", file, line) : 0;
    }
    return _RkmemFree(handle);
}

TQRESULT TQAPI RkmemTestRealloc(uint32_t newSize, RKMM_HANDLE *handle, const char *file, uint32_t line)
{
    if (rkmtActive()) return handle ? rkmtRealloc(newSize, handle, file, line) : RKMM_ERR;
    return _RkmemRealloc(newSize, handle);
}

TQRESULT TQAPI RkmemTestSize(RKMM_HANDLE handle, uint32_t *outSize, const char *file, uint32_t line)
{
    if (rkmtActive()) return rkmtSize(handle, outSize, file, line);
    return _RkmemSize(handle, outSize);
}

TQRESULT TQAPI RkmemTestDup(RKMM_HANDLE handle, RKMM_HANDLE *outHandle, const char *file, uint32_t line)
{
    if (!outHandle) return RKMM_ERR;
    if (rkmtActive()) return rkmtDup(handle, outHandle, file, line);
    *outHandle = _RkmmDup(handle);
    return *outHandle ? 0 : RKMM_ERR;
}

// ---- Rkmm family ---------------------------------------------------------------

RKMM_HANDLE TQAPI RkmmTestAlloc(uint32_t size, int zero, const char *file, uint32_t line)
{
    RKMM_HANDLE h = 0;
    if (rkmtActive()) {
        rkmtAlloc(size, &h, nullptr, zero, "RkmmAlloc", file, line);
        return h;
    }
    // Plain mode narrows the size to 16 bits, so 0x10010 allocates 0x10 bytes. The clearing below
    // uses the same narrowed size and so stays inside the block. Test mode passes all 32 bits.
    h = _RkmmAlloc((uint16_t)size);
    if (h && zero) memset(asPtr(h), 0, (uint16_t)size);
    return h;
}

void *TQAPI RkmmTestAllocLocked(uint32_t size, RKMM_HANDLE *outHandle, int zero, const char *file, uint32_t line)
{
    void *p = nullptr;
    if (rkmtActive()) {
        // Test mode insists on a place for the handle. Plain mode can do without, because there
        // the returned pointer has the handle's value.
        if (!outHandle) return nullptr;
        return rkmtAlloc(size, outHandle, &p, zero, "RkmmAllocLocked", file, line) == 0 ? p : nullptr;
    }
    RKMM_HANDLE h = _RkmmAllocLocked((uint16_t)size, &p);
    if (h && zero) memset(p, 0, (uint16_t)size);
    if (outHandle) *outHandle = h;
    return p;
}

void *TQAPI RkmmTestLock(RKMM_HANDLE handle, const char *file, uint32_t line)
{
    if (rkmtActive()) {
        void *p = nullptr;
        return rkmtLock(handle, &p, "RkmmLock", file, line) == 0 ? p : nullptr;
    }
    return asPtr(handle);
}

TQRESULT TQAPI RkmmTestFree(RKMM_HANDLE handle, const char *file, uint32_t line)
{
    // A zero handle never reaches rkmtFree; it counts as success in both modes.
    if (rkmtActive()) return handle ? rkmtFree(handle, true, "RkmmFree", file, line) : 0;
    return _RkmmFree(handle);
}

TQRESULT TQAPI RkmmTestFreeLocked(RKMM_HANDLE handle, const char *file, uint32_t line)
{
    if (rkmtActive()) return handle ? rkmtFree(handle, false, "RkmmFreeLocked", file, line) : 0;
    return _RkmmFree(handle);
}

RKMM_HANDLE TQAPI RkmmTestRealloc(RKMM_HANDLE handle, uint32_t newSize, const char *file, uint32_t line)
{
    if (rkmtActive()) {
        // Resizing a zero handle allocates a new block, which is not cleared.
        if (!handle) return RkmmTestAlloc(newSize, 0, file, line);
        // rkmtRealloc updates this local copy, so a failure can return 0 while the caller's own
        // variable is untouched.
        RKMM_HANDLE h = handle;
        return rkmtRealloc(newSize, &h, file, line) == 0 ? h : 0;
    }
    return _RkmmRealloc(handle, (uint16_t)newSize);
}

uint16_t TQAPI RkmmTestSize(RKMM_HANDLE handle, const char *file, uint32_t line)
{
    if (rkmtActive()) {
        // Starts at 0 because the result code is dropped: a failure that writes nothing reads as
        // size 0.
        uint32_t size = 0;
        rkmtSize(handle, &size, file, line);
        return (uint16_t)size;
    }
    return _RkmmSize(handle);
}

RKMM_HANDLE TQAPI RkmmTestDup(RKMM_HANDLE handle, const char *file, uint32_t line)
{
    if (rkmtActive()) {
        RKMM_HANDLE h = 0;
        return rkmtDup(handle, &h, file, line) == 0 ? h : 0;
    }
    return _RkmmDup(handle);
}
