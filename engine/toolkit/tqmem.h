// The engine allocator for texts and field values.
#ifndef TQMEM_H
#define TQMEM_H

#include <atomic>

#include "tqenv2.h"

#define TQ_ERR_NOMEM 0xAB01
#define TQ_ERR_NULLARG 0xAB06

void *tqMemAlloc(size_t size);
TQRESULT tqMemCalloc(size_t size, void **out);
// Frees the block the pointer names and sets the pointer to null.
void tqMemFree(void **ptr);
template <typename T> inline void tqMemFree(T **ptr) { tqMemFree(reinterpret_cast<void **>(ptr)); }

// Clears a secret (a key, a pass phrase, a credential) before its memory is
// freed or goes out of scope; unlike memset, the stores cannot be dropped.
void tqMemWipe(void *p, size_t n);

// Test mode, switched by MEMORYTEST at engine start: guarded blocks in a
// table, checked on free and reported when left at shutdown.
// Reads MEMORYTEST ("on"/"off", any case; else keeps the state) and, with
// the test mode on, creates the mutex and the block table. 0 or 0xAB01.
TQRESULT tqMemTestStart(void);
// Reports every block still in the table, frees them and tears down.
void tqMemReportLeaks(void);
int tqMemTestIsOn(void);

// Seams of the memory test: a test sees every allocation of the engine
// allocator before it is made (true refuses it, as if the heap had) and
// every block with its size before it is freed.
typedef struct TQ_MEM_SEAMS {
    std::atomic<bool (*)(size_t size)> refuse{nullptr};
    std::atomic<void (*)(const void *block, size_t size)> freeing{nullptr};
} TQ_MEM_SEAMS;
extern TQ_MEM_SEAMS tqMemSeams;

// The call-stack text of a block, made by the memory test's stack capture
// when it is present (null otherwise); freed with tqOsHeapFree.
extern char *(*tqMemCaptureStackText)(int skip);

#endif
