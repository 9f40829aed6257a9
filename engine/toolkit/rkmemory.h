// Internal view of the engine's memory manager: the test-mode hooks that the
// handle interface routes to while the memory test is on.
#ifndef RKMEMORY_H
#define RKMEMORY_H

#include "tqenv2.h"

// Result code of every failure of the handle interface.
#define RKMM_ERR 0x8101

// True while the memory test's tables exist and every handle call must go
// through the test-mode functions below.
bool rkmtActive();

// Test-mode operations; the operation name is the one reports print.
TQRESULT rkmtAlloc(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr, int zero, const char *op,
                   const char *file, uint32_t line);
TQRESULT rkmtLock(RKMM_HANDLE handle, void **outPtr, const char *op, const char *file, uint32_t line);
TQRESULT rkmtUnlock(RKMM_HANDLE handle, const char *file, uint32_t line);
TQRESULT rkmtFree(RKMM_HANDLE handle, bool refuseLocked, const char *op, const char *file, uint32_t line);
TQRESULT rkmtRealloc(uint32_t newSize, RKMM_HANDLE *handle, const char *file, uint32_t line);
TQRESULT rkmtSize(RKMM_HANDLE handle, uint32_t *outSize, const char *file, uint32_t line);
TQRESULT rkmtDup(RKMM_HANDLE handle, RKMM_HANDLE *outHandle, const char *file, uint32_t line);

// Engine code's shorthand for the handle calls with the caller's position.
#define RKMEM_ALLOC_LOCKED(size, ph, pp) RkmemTestAllocLocked((size), (ph), (void **)(pp), 1, __FILE__, __LINE__)
#define RKMEM_LOCK(h, pp) RkmemTestLock((h), (void **)(pp), __FILE__, __LINE__)
#define RKMM_UNLOCK(h) RkmmTestUnlock((h), __FILE__, __LINE__)
#define RKMEM_FREE(ph) RkmemTestFreeLocked((ph), __FILE__, __LINE__)

#endif
