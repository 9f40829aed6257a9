// Doubly linked lists whose nodes are memory handles. Callers see payload
// pointers only; a payload pointer is valid while its node is locked.
#ifndef RKLIST_H
#define RKLIST_H

#include "tqenv2.h"

// The block behind a list handle.
typedef struct RKLST_HEADER {
    RKMM_HANDLE first;
    RKMM_HANDLE last;
    uint16_t count;
    uint16_t payloadSize;
} RKLST_HEADER;

RKMM_HANDLE RklstCreate(uint16_t payloadSize);
// The new last node's payload (not zeroed), its node left locked.
void *RklstAppend(RKMM_HANDLE list);
// The first payload, locked; null for an empty list.
void *RklstFirst(RKMM_HANDLE list);
// Unlocks the payload's node and returns the next payload locked, or null.
void *RklstNext(void *payload);
void RklstUnlock(void *payload);
// Unlinks and frees the node of a payload locked exactly once.
void RklstRemove(RKMM_HANDLE list, void *payload);
void RklstDestroy(RKMM_HANDLE list);

#endif
