// Handle-based doubly linked lists.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/rklist.h"
#include "toolkit/rkmemory.h"

namespace {
// Collects the payloads in list order. RklstNext takes the node it is given and moves on to the
// next, so a walk that runs to null has no node left to unlock.
std::vector<int> walk(RKMM_HANDLE list)
{
    std::vector<int> out;
    for (void *p = RklstFirst(list); p; p = RklstNext(p)) out.push_back(*static_cast<int *>(p));
    return out;
}

// Copies the header while it is locked, so the fields can be read after the unlock. If the lock
// fails, the copy stays all zero and looks like an empty list.
RKLST_HEADER header(RKMM_HANDLE list)
{
    RKLST_HEADER *h = nullptr, copy{};
    if (RKMEM_LOCK(list, &h) == 0) {
        copy = *h;
        RKMM_UNLOCK(list);
    }
    return copy;
}

void append(RKMM_HANDLE list, int v)
{
    void *p = RklstAppend(list);
    // In a helper, ASSERT only leaves the helper: the calling test goes on after a failed append.
    ASSERT_NE(nullptr, p);
    *static_cast<int *>(p) = v;
    // RklstAppend returns the new node locked, so the value has to be written before this unlock.
    RklstUnlock(p);
}

// The locked payload holding v.
void *find(RKMM_HANDLE list, int v)
{
    // A match is returned still locked, and the tests pass it on to RklstRemove without unlocking
    // it. A missing value gives null with no lock held.
    for (void *p = RklstFirst(list); p; p = RklstNext(p))
        if (*static_cast<int *>(p) == v) return p;
    return nullptr;
}
} // namespace

TEST(Rklst, AppendWalkAndRemove)
{
    RKMM_HANDLE list = RklstCreate(8);
    ASSERT_NE(0u, list);
    EXPECT_EQ(nullptr, RklstFirst(list));
    for (int v : {1, 2, 3, 4}) append(list, v);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), walk(list));
    EXPECT_EQ(4, header(list).count);
    EXPECT_EQ(8, header(list).payloadSize);

    RklstRemove(list, find(list, 3)); // middle
    EXPECT_EQ((std::vector<int>{1, 2, 4}), walk(list));
    RklstRemove(list, find(list, 1)); // first
    EXPECT_EQ((std::vector<int>{2, 4}), walk(list));
    RklstRemove(list, find(list, 4)); // last
    EXPECT_EQ((std::vector<int>{2}), walk(list));
    append(list, 5); // the last node's links stayed right
    EXPECT_EQ((std::vector<int>{2, 5}), walk(list));
    RklstRemove(list, find(list, 5));

    RklstRemove(list, find(list, 2)); // the only node
    RKLST_HEADER h = header(list);
    EXPECT_EQ(0u, h.first);
    EXPECT_EQ(0u, h.last);
    EXPECT_EQ(0, h.count);
    EXPECT_EQ(nullptr, RklstFirst(list));
    append(list, 6);
    EXPECT_EQ((std::vector<int>{6}), walk(list));
    RklstDestroy(list);
}

TEST(Rklst, DestroyFreesEveryNode)
{
    // Payloads are larger than the int that append writes; only the front of each is filled.
    RKMM_HANDLE list = RklstCreate(16);
    for (int v = 0; v < 100; ++v) append(list, v);
    // A walk stopped early unlocks its node itself.
    void *p = RklstFirst(list);
    // This step also gives up the first node, which leaves just the second one to unlock.
    p = RklstNext(p);
    RklstUnlock(p);
    RklstDestroy(list); // the sanitizer's leak check sees any node left
    EXPECT_EQ(nullptr, RklstAppend(0));
    EXPECT_EQ(nullptr, RklstFirst(0));
}
