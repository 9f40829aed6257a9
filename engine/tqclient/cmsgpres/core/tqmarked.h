// Records that start with a 16-bit kind marker and guard their fields with
// a mutex of their own (searches, history objects, history files): locking
// one checks the marker first, so a stale or foreign handle is refused.
#ifndef TQMARKED_H
#define TQMARKED_H

#include <stddef.h>

#include "svrtk/multi/svthread.h"
#include "tqenv2.h"

// Locks the handle, checks the marker, takes the mutex at `mutexOffset`;
// *record points at the record until tqMarkedUnlock. 0xD101 for a null
// handle; `wrongKind` for another marker or a record being destroyed.
TQRESULT tqMarkedLock(RKMM_HANDLE handle, uint16_t kind, size_t mutexOffset, TQRESULT wrongKind, void **record);
void tqMarkedUnlock(RKMM_HANDLE handle, void *record, size_t mutexOffset);

#endif
