// Lists of handle-held nodes: next, previous and the node's own handle, then
// the payload.
#include "rklist.h"

#include <stddef.h>

#include "rkmemory.h"

namespace {
// Keeps a doubly linked list as a header block plus one memory block per element, joined by
// handles instead of pointers. Callers hold payload pointers, and the code steps back over the
// three handles to reach the node. A payload handed out leaves its node locked, and RklstNext,
// RklstUnlock and RklstRemove release that lock. The header stays locked only while a call works
// on it.
struct Node {
    RKMM_HANDLE next;
    RKMM_HANDLE prev;
    RKMM_HANDLE self;
};

// Payloads follow the node's three handles.
Node *nodeOf(void *payload) { return reinterpret_cast<Node *>(static_cast<char *>(payload) - sizeof(Node)); }
void *payloadOf(Node *node) { return reinterpret_cast<char *>(node) + sizeof(Node); }

// A zero handle gives null, which is how callers recognise either end of the list.
Node *lockNode(RKMM_HANDLE h)
{
    Node *n = nullptr;
    if (!h || RKMEM_LOCK(h, &n) != 0) return nullptr;
    return n;
}
} // namespace

RKMM_HANDLE RklstCreate(uint16_t payloadSize)
{
    RKMM_HANDLE h = 0;
    RKLST_HEADER *hdr = nullptr;
    if (RKMEM_ALLOC_LOCKED(sizeof(RKLST_HEADER), &h, &hdr) != 0) return 0;
    hdr->first = hdr->last = 0;
    hdr->count = 0;
    hdr->payloadSize = payloadSize;
    RKMM_UNLOCK(h);
    return h;
}

void *RklstAppend(RKMM_HANDLE list)
{
    RKLST_HEADER *hdr = nullptr;
    if (!list || RKMEM_LOCK(list, &hdr) != 0) return nullptr;
    RKMM_HANDLE h = 0;
    Node *n = nullptr;
    if (RkmemTestAllocLocked(sizeof(Node) + hdr->payloadSize, &h, (void **)&n, 0, RKMM_AT) != 0) {
        RKMM_UNLOCK(list);
        return nullptr;
    }
    n->next = 0;
    n->prev = hdr->last;
    n->self = h;
    // Has to run before hdr->last is overwritten, since it needs the old tail; in an empty list
    // that is 0 and the step is skipped.
    if (Node *last = lockNode(hdr->last)) {
        last->next = h;
        RKMM_UNLOCK(hdr->last);
    }
    hdr->last = h;
    if (!hdr->first) hdr->first = h;
    hdr->count++;
    RKMM_UNLOCK(list);
    return payloadOf(n);
}

void *RklstFirst(RKMM_HANDLE list)
{
    RKLST_HEADER *hdr = nullptr;
    if (!list || RKMEM_LOCK(list, &hdr) != 0) return nullptr;
    RKMM_HANDLE first = hdr->first;
    RKMM_UNLOCK(list);
    Node *n = lockNode(first);
    return n ? payloadOf(n) : nullptr;
}

void *RklstNext(void *payload)
{
    if (!payload) return nullptr;
    Node *cur = nodeOf(payload);
    // The link is read while the node is still locked. A walk that reaches the end has released
    // each node it visited; one that stops early needs RklstUnlock.
    RKMM_HANDLE next = cur->next;
    RKMM_UNLOCK(cur->self);
    Node *n = lockNode(next);
    return n ? payloadOf(n) : nullptr;
}

void RklstUnlock(void *payload)
{
    if (payload) RKMM_UNLOCK(nodeOf(payload)->self);
}

void RklstRemove(RKMM_HANDLE list, void *payload)
{
    RKLST_HEADER *hdr = nullptr;
    if (!payload || !list || RKMEM_LOCK(list, &hdr) != 0) return;
    Node *n = nodeOf(payload);
    RKMM_HANDLE self = n->self;
    // Removing B from A, B, C points A at C and C back at A. Where a neighbour is absent, the
    // header's first or last is updated instead.
    if (Node *prev = lockNode(n->prev)) {
        prev->next = n->next;
        RKMM_UNLOCK(n->prev);
    } else {
        hdr->first = n->next;
    }
    if (Node *next = lockNode(n->next)) {
        next->prev = n->prev;
        RKMM_UNLOCK(n->next);
    } else {
        hdr->last = n->prev;
    }
    // The lock goes first because RkmmTestFree asks the test mode to refuse locked blocks; n must
    // not be used from here on.
    RKMM_UNLOCK(self);
    RkmmTestFree(self, RKMM_AT);
    if (hdr->count) hdr->count--;
    RKMM_UNLOCK(list);
}

void RklstDestroy(RKMM_HANDLE list)
{
    RKLST_HEADER *hdr = nullptr;
    if (!list || RKMEM_LOCK(list, &hdr) != 0) return;
    RKMM_HANDLE h = hdr->first;
    while (h) {
        Node *n = lockNode(h);
        if (!n) break;
        // Saved before the free, which takes the link with it.
        RKMM_HANDLE next = n->next;
        RKMM_UNLOCK(h);
        RkmmTestFree(h, RKMM_AT);
        h = next;
    }
    RKMM_UNLOCK(list);
    RKMEM_FREE(&list);
}
