// The item list.
#include "tqalist.h"

#include <new>

CAList::CAList()
    : m_head(nullptr), m_tail(nullptr), m_cursor(nullptr), m_count(0), m_moved(false), m_compare(nullptr)
{
}

CAList::~CAList()
{
    for (Node *n = m_head; n;) {
        Node *next = n->next;
        delete n;
        n = next;
    }
}

// Answers null when memory runs out; callers test that before they touch any link, so a failed
// insert leaves the elements as they were.
CAList::Node *CAList::NewNode(void *item)
{
    Node *n = new (std::nothrow) Node;
    if (n) {
        n->next = n->prev = nullptr;
        n->item = item;
    }
    return n;
}

int CAList::AddHead(void *item)
{
    Node *n = NewNode(item);
    if (!n)
        return -1;
    n->next = m_head;
    if (m_head)
        m_head->prev = n;
    else
        m_tail = n;
    m_head = n;
    ++m_count;
    m_cursor = n;
    return 0;
}

int CAList::AddTail(void *item)
{
    Node *n = NewNode(item);
    if (!n)
        return -1;
    n->prev = m_tail;
    if (m_tail)
        m_tail->next = n;
    else
        m_head = n;
    m_tail = n;
    m_cursor = n;
    // The old count is the new tail's position: with three elements it answers 3 and the count
    // becomes 4.
    return m_count++;
}

// Links `node` after `at`, which is not the tail.
void CAList::LinkAfter(Node *at, Node *node)
{
    node->prev = at;
    node->next = at->next;
    at->next->prev = node;
    at->next = node;
    ++m_count;
}

// With the cursor cleared, the first GetNext lands on the head, so after k steps the cursor is at
// position k - 1. For three elements and n = 1, one step rests on position 0, the node is linked
// after it and 1 is returned.
int CAList::InsertAt(void *item, int n)
{
    m_cursor = nullptr;
    if (n <= 0)
        return AddHead(item);
    int walked = 0;
    while (walked < n && GetNext())
        ++walked;
    if (walked == 0)
        return AddHead(item);
    // A null cursor means the walk ran off the end. The tail goes to AddTail too, since LinkAfter
    // needs a following node and does not update m_tail.
    if (!m_cursor || m_cursor == m_tail)
        return AddTail(item);
    Node *node = NewNode(item);
    if (!node)
        return -1;
    LinkAfter(m_cursor, node);
    return walked;
}

int CAList::InsertAfter(void *item, void *ref)
{
    int pos = 0;
    Node *at = FindNode(ref, &pos);
    if (!at || at == m_tail)
        return AddTail(item);
    Node *node = NewNode(item);
    if (!node)
        return -1;
    LinkAfter(at, node);
    m_cursor = node;
    return pos + 1;
}

int CAList::InsertBefore(void *item, void *ref)
{
    int pos = 0;
    Node *at = FindNode(ref, &pos);
    if (!at)
        return AddTail(item);
    // The head has no predecessor for LinkAfter to link behind.
    if (at == m_head)
        return AddHead(item);
    Node *node = NewNode(item);
    if (!node)
        return -1;
    LinkAfter(at->prev, node);
    m_cursor = node;
    return pos;
}

void *CAList::GetFirst()
{
    m_cursor = m_head;
    return m_cursor ? m_cursor->item : nullptr;
}

void *CAList::GetLast()
{
    m_cursor = m_tail;
    return m_cursor ? m_cursor->item : nullptr;
}

void *CAList::GetNext()
{
    m_cursor = m_cursor ? m_cursor->next : m_head;
    return m_cursor ? m_cursor->item : nullptr;
}

void *CAList::GetPrev()
{
    m_cursor = m_cursor ? m_cursor->prev : m_tail;
    return m_cursor ? m_cursor->item : nullptr;
}

void *CAList::GetAt(int n)
{
    if (n < 0 || n >= m_count)
        return nullptr;
    if (n == 0)
        return GetFirst();
    // Without a cursor the first step lands on the end itself, hence one step more than the
    // distance. With five elements, n = 1 takes two steps from the head (0, 1) and n = 3 two from
    // the tail (4, 3).
    m_cursor = nullptr;
    if (n < m_count - n) {
        for (int i = 0; i <= n; ++i)
            GetNext();
    } else {
        for (int i = 0; i < m_count - n; ++i)
            GetPrev();
    }
    return m_cursor->item;
}

// Finds the first node holding the item, so of duplicates the one nearest the head. The walk ends
// because GetNext clears the cursor past the tail; on a miss the node is null and pos is the
// count.
CAList::Node *CAList::FindNode(void *item, int *pos)
{
    m_cursor = nullptr;
    for (int i = 0;; ++i) {
        GetNext();
        if (!m_cursor || m_cursor->item == item) {
            if (pos)
                *pos = i;
            return m_cursor;
        }
    }
}

void *CAList::Find(void *item)
{
    return FindNode(item, nullptr);
}

void *CAList::RemoveHead()
{
    Node *n = m_head;
    if (!n)
        return nullptr;
    m_head = n->next;
    if (m_head)
        m_head->prev = nullptr;
    else
        m_tail = nullptr;
    void *item = n->item;
    delete n;
    --m_count;
    m_cursor = m_head;
    return item;
}

void *CAList::RemoveTail()
{
    Node *n = m_tail;
    if (!n)
        return nullptr;
    m_tail = n->prev;
    if (m_tail)
        m_tail->next = nullptr;
    else
        m_head = nullptr;
    void *item = n->item;
    delete n;
    --m_count;
    m_cursor = m_tail;
    return item;
}

// The node must belong to this list. Null is ignored, which makes Remove of an absent item
// harmless. Removing an end always moves the cursor, a middle node only when the cursor stood on
// it; Remove and RemoveAt put it there first.
void CAList::RemoveNode(Node *node)
{
    if (!node)
        return;
    if (node == m_head) {
        RemoveHead();
        return;
    }
    if (node == m_tail) {
        RemoveTail();
        return;
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (m_cursor == node)
        m_cursor = node->next;
    delete node;
    --m_count;
}

void CAList::Remove(void *item)
{
    RemoveNode(FindNode(item, nullptr));
}

void *CAList::RemoveAt(int n)
{
    if (n < 0 || n >= m_count)
        return nullptr;
    void *item = GetAt(n);
    // GetAt has just left the cursor on the node at n.
    RemoveNode(m_cursor);
    return item;
}

bool CAList::Sort(CAListCompare compare)
{
    if (m_count < 2)
        return false;
    m_compare = compare;
    m_moved = false;
    QuickSort(0, m_count - 1);
    return m_moved;
}

// Partition puts one element in its final place p, so neither part includes it again.
void CAList::QuickSort(int lo, int hi)
{
    // The left part recurses, the right part loops.
    while (lo < hi) {
        int p = Partition(lo, hi);
        QuickSort(lo, p - 1);
        lo = p + 1;
    }
}

// Moves items not above the pivot to the left and the others to the right, then puts the pivot
// between them. For 3, 1, 2 the pivot is 2: 3 and 1 change places, the scans cross at position 1,
// and the last Swap gives 1, 2, 3 with 1 returned.
int CAList::Partition(int start, int end)
{
    void *pivot = GetAt(end);
    int i = start, j = end;
    for (;;) {
        while (i < end && m_compare(GetAt(i), pivot) <= 0)
            ++i;
        for (;;) {
            if (m_compare(GetAt(j), pivot) < 0)
                break;
            // j may end at start - 1, but the loop is left before that position is read, and i >=
            // j then ends the partition.
            bool atStart = j <= start;
            --j;
            if (atStart)
                break;
        }
        if (i >= j)
            break;
        Swap(i, j);
    }
    Swap(i, end);
    return i;
}

// Exchanges the items of two positions in their nodes: no node is freed or
// allocated, so a sort cannot drop an element when memory runs out.
void CAList::Swap(int a, int b)
{
    // Callers pass the lower position first. Swapping a position with itself does not set m_moved,
    // so sorting a list already in order answers false.
    if (b <= a)
        return;
    // Called for the cursor it sets, which gives the node; the returned item is not needed.
    GetAt(a);
    Node *na = m_cursor;
    GetAt(b);
    Node *nb = m_cursor;
    void *item = na->item;
    na->item = nb->item;
    nb->item = item;
    m_moved = true;
}
