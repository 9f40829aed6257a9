// The recursive object lock of the user, contact, folder, conference, chat
// and file records: the thread that holds it may take it again; other
// threads wait until it is released as often as it was taken. Which
// objects take it, and how their references are counted: tqobjref.h.
#ifndef TQOBJLOCK_H
#define TQOBJLOCK_H

#include <stddef.h>

#include <atomic>

#include "svrtk/multi/svthread.h"
#include "tqenv2.h"

typedef struct SV_LOCK {
    SV_SEMAPHORE lock;           // null once the object is being released
    std::atomic<uint32_t> owner; // thread id of the holder, 0 when free
    uint32_t count;              // nested holds by the owner
} SV_LOCK;

TQRESULT svLockCreate(SV_LOCK *lock);
// Destroys the semaphore: later takes return 0xD137. The caller holds the
// lock or knows that no other thread uses it.
void svLockDestroy(SV_LOCK *lock);
// Takes the lock (waiting without limit when another thread holds it).
// 0xD137 when the lock is gone, a wait failure as it came.
TQRESULT svLockTake(SV_LOCK *lock);
// Releases one hold; the last one frees the lock for other threads. A
// release by a thread that does not hold it is ignored.
void svLockRelease(SV_LOCK *lock);

// How many object locks the calling thread holds (each hold counted once
// per object). A request must not wait for its reply while this is not 0.
uint32_t svLockHeldCount(void);

// Locks the object's handle and takes the SV_LOCK at `lockOffset` in its
// record; on success *record points at the record until tqObjectUnlock.
// 0xD101 for a null handle or record; on failure the handle is unlocked.
TQRESULT tqObjectLock(RKMM_HANDLE object, size_t lockOffset, void **record);
// Releases the object lock taken by tqObjectLock and unlocks the handle.
void tqObjectUnlock(RKMM_HANDLE object, size_t lockOffset);

#endif
