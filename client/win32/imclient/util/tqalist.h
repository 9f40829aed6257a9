// CAList: a doubly linked list of untyped item pointers with one built-in
// cursor. It owns its nodes, never its items; a user whose items need
// freeing empties the list with RemoveHead first. Nearly every caller walks
// it through the cursor, so where each operation leaves the cursor is part
// of its contract (see the comments below). Positions run from 0 (head) to
// GetCount() - 1 (tail); items are never null.
//
// Not virtual: window registries and queues derive from it as a plain base.
#ifndef TQALIST_H
#define TQALIST_H

// Negative when a belongs before b, zero when equal, positive after.
typedef int (*CAListCompare)(void *a, void *b);

class CAList {
public:
    CAList();
    // Frees the nodes, never the items.
    ~CAList();
    CAList(const CAList &) = delete;
    CAList &operator=(const CAList &) = delete;

    int GetCount() const { return m_count; }

    // Inserts answer the new element's position, or -1 when no node could
    // be allocated; the cursor rests on the new node unless said otherwise.
    int AddHead(void *item);
    int AddTail(void *item);
    // n <= 0 adds at the head, n >= count at the tail. In between the cursor
    // rests on the node before the new one, so GetNext answers the new item.
    int InsertAt(void *item, int n);
    // An absent reference appends at the tail.
    int InsertAfter(void *item, void *ref);
    int InsertBefore(void *item, void *ref);

    // Cursor on the head / tail (null when empty).
    void *GetFirst();
    void *GetLast();
    // From the cursor's neighbour; with no cursor from the head (GetNext) or
    // the tail (GetPrev). Walking off an end answers null and clears it.
    void *GetNext();
    void *GetPrev();
    // The item at n from the nearer end (a tie walks from the tail); out of
    // range answers null and leaves the cursor alone.
    void *GetAt(int n);
    // The item's node (non-null) with the cursor on it, or null with no
    // cursor. Items are compared by pointer.
    void *Find(void *item);

    // The cursor moves to the following element (the new tail when the tail
    // went; null when the item was absent).
    void Remove(void *item);
    // Null when n is out of range; cursor as for Remove.
    void *RemoveAt(int n);
    // Cursor on the new head / tail.
    void *RemoveHead();
    void *RemoveTail();

    // Quicksort by position with the last element as pivot; compare is
    // called with an element first and the pivot second. Answers whether
    // any element changed place; the cursor is left anywhere.
    bool Sort(CAListCompare compare);

private:
    struct Node {
        Node *next;
        Node *prev;
        void *item;
    };

    Node *NewNode(void *item);
    Node *FindNode(void *item, int *pos);
    void RemoveNode(Node *node);
    void LinkAfter(Node *at, Node *node);
    void QuickSort(int lo, int hi);
    int Partition(int start, int end);
    void Swap(int a, int b);

    Node *m_head;
    Node *m_tail;
    Node *m_cursor;
    int m_count;
    bool m_moved;
    CAListCompare m_compare;
};

#endif
