// The handle interface in plain mode.
#include <gtest/gtest.h>
#include <string.h>

#include "toolkit/rkmemory.h"

TEST(RkmemPlain, AllocLockUnlockFree)
{
    RKMM_HANDLE h = 0;
    void *p = nullptr;
    // The 1 asks for zeroed memory, which the loop below checks byte by byte; DuplicateCopiesData
    // passes 0 and fills the block itself.
    ASSERT_EQ(0, RkmemTestAllocLocked(100, &h, &p, 1, RKMM_AT));
    ASSERT_NE(0u, h);
    EXPECT_EQ(reinterpret_cast<void *>(h), p) << "plain mode: the pointer is the handle";
    for (int i = 0; i < 100; i++) ASSERT_EQ(0, static_cast<unsigned char *>(p)[i]);
    memset(p, 0x5A, 100);
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));

    void *q = nullptr;
    // A second lock of the same handle has to give the same address as the allocation did.
    ASSERT_EQ(0, RkmemTestLock(h, &q, RKMM_AT));
    EXPECT_EQ(p, q);
    // locks nest; unlock is a no-op in plain mode
    EXPECT_EQ(q, RkmmTestLock(h, RKMM_AT));
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));

    uint32_t size = 0;
    EXPECT_EQ(0, RkmemTestSize(h, &size, RKMM_AT));
    EXPECT_EQ(100u, size);

    // This call takes the address of the handle and sets it to 0 once the block is freed. That is
    // why the repeated call below sees a zero handle and not a stale pointer.
    EXPECT_EQ(0, RkmemTestFreeLocked(&h, RKMM_AT));
    EXPECT_EQ(0u, h);
    EXPECT_EQ(0, RkmemTestFreeLocked(&h, RKMM_AT)) << "a zero handle is left alone";
    EXPECT_EQ(0u, h);
}

TEST(RkmemPlain, NullHandlesAndOutputs)
{
    // Starts non-null, so the null check below proves that a failed lock clears its output. The 7
    // in size and the 5 in dup serve the same purpose further down.
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(0x8101, RkmemTestLock(0, &p, RKMM_AT));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0, RkmmTestUnlock(0, RKMM_AT));
    EXPECT_EQ(0, RkmmTestUnlock(12345, RKMM_AT)) << "plain unlock checks nothing";

    uint32_t size = 7;
    EXPECT_EQ(0x8101, RkmemTestSize(0, &size, RKMM_AT));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0x8101, _RkmemSize(0, &size));

    // Without a place to store the handle, the allocating calls report the same 0x8101 as the
    // calls given a zero handle.
    EXPECT_EQ(0x8101, _RkmemAlloc(10, nullptr));
    EXPECT_EQ(0x8101, _RkmemAllocLocked(10, nullptr, &p));
    EXPECT_EQ(0x8101, _RkmemCalloc(10, nullptr));
    RKMM_HANDLE dup = 5;
    EXPECT_EQ(0x8101, RkmemTestDup(0, &dup, RKMM_AT));
    EXPECT_EQ(0u, dup);
}

TEST(RkmemPlain, ReallocKeepsDataAndReplacesHandle)
{
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, RkmemTestAlloc(8, &h, 0, RKMM_AT));
    // Eight bytes take in the terminator, so the string comparison after the resize is valid.
    memcpy(reinterpret_cast<void *>(h), "abcdefg", 8);
    // In plain mode the handle is the pointer, so a block that moves gets a new handle. It is
    // passed by address to be replaced, and copies of the old value must not be used afterwards.
    // The new size is also beyond 16 bits, which the size check below confirms is kept whole.
    ASSERT_EQ(0, RkmemTestRealloc(100000, &h, RKMM_AT));
    EXPECT_STREQ("abcdefg", reinterpret_cast<char *>(h));
    uint32_t size = 0;
    RkmemTestSize(h, &size, RKMM_AT);
    EXPECT_EQ(100000u, size);
    RkmemTestFreeLocked(&h, RKMM_AT);

    RKMM_HANDLE fresh = 0;
    EXPECT_EQ(0, RkmemTestRealloc(16, &fresh, RKMM_AT)) << "handle 0 allocates";
    EXPECT_NE(0u, fresh);
    RkmemTestFreeLocked(&fresh, RKMM_AT);
}

TEST(RkmemPlain, DuplicateCopiesData)
{
    RKMM_HANDLE h = 0;
    void *p;
    ASSERT_EQ(0, RkmemTestAllocLocked(32, &h, &p, 0, RKMM_AT));
    // Every byte gets a different value, 0 to 31, so a shifted or partial copy would fail the
    // comparison.
    for (int i = 0; i < 32; i++) static_cast<unsigned char *>(p)[i] = (unsigned char)i;
    RkmmTestUnlock(h, RKMM_AT);

    RKMM_HANDLE d = 0;
    ASSERT_EQ(0, RkmemTestDup(h, &d, RKMM_AT));
    ASSERT_NE(h, d);
    EXPECT_EQ(0, memcmp(reinterpret_cast<void *>(h), reinterpret_cast<void *>(d), 32));
    // This form returns the new handle itself, with 0 for failure, where RkmemTestDup returns a
    // status and fills an output. The result is a copy of a copy and still reports 32 bytes.
    RKMM_HANDLE d2 = RkmmTestDup(d, RKMM_AT);
    ASSERT_NE(0u, d2);
    EXPECT_EQ(32, RkmmTestSize(d2, RKMM_AT));
    RkmemTestFreeLocked(&h, RKMM_AT);
    RkmemTestFreeLocked(&d, RKMM_AT);
    EXPECT_EQ(0, RkmmTestFree(d2, RKMM_AT));
}

TEST(RkmmPlain, SixteenBitSizes)
{
    // The cast cuts the number before the call, so the allocator is asked for 70000 - 65536 = 4464
    // bytes.
    RKMM_HANDLE h = _RkmmAlloc((uint16_t)70000);
    ASSERT_NE(0u, h);
    EXPECT_EQ(4464, _RkmmSize(h)) << "70000 modulo 65536";
    // The resized handle is the return value and must be stored, since the old one may no longer
    // be valid.
    h = _RkmmRealloc(h, 10);
    ASSERT_NE(0u, h);
    EXPECT_EQ(10, _RkmmSize(h));
    // The handle goes in by value here, so h keeps its old number and must not be used again. A
    // zero handle, tried next, has size 0 and frees without error.
    EXPECT_EQ(0, _RkmmFree(h));
    EXPECT_EQ(0, _RkmmSize(0));
    EXPECT_EQ(0, _RkmmFree(0));

    RKMM_HANDLE h2 = 0;
    // Here the pointer is the result and the handle comes back through the output, the reverse of
    // the status-returning form.
    void *p = RkmmTestAllocLocked(20, &h2, 1, RKMM_AT);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(reinterpret_cast<void *>(h2), p);
    EXPECT_EQ(0, RkmmTestFreeLocked(h2, RKMM_AT));
}

TEST(RkmemPlain, CallocZeroesAndSetsOutputsOnSuccess)
{
    RKMM_HANDLE h = 0;
    void *p = nullptr;
    ASSERT_EQ(0, _RkmemCallocLocked(64, &h, &p));
    EXPECT_EQ(reinterpret_cast<void *>(h), p);
    for (int i = 0; i < 64; i++) ASSERT_EQ(0, static_cast<unsigned char *>(p)[i]);
    EXPECT_EQ(0, _RkmemFree(&h));
    EXPECT_EQ(0u, h);
}

TEST(RkmemControl, TestSwitchWithoutTablesKeepsPlainPath)
{
    EXPECT_EQ(0, RkmemIsMemTstEnabled());
    EXPECT_EQ(0x8101, RkmmTestCleanup(RKMM_AT)) << "cleanup without init";
    EXPECT_EQ(0, RkmmTestInit());
    EXPECT_EQ(0, RkmmTestCleanup(RKMM_AT));
    // Each call returns the level that was set before it. The first returns 3 and sets 1, the
    // second returns 1 and turns 9 into 3, and the third returns that 3, so the level ends as it
    // began.
    EXPECT_EQ(3, RkmmTestLevel(1));
    EXPECT_EQ(1, RkmmTestLevel(9));
    EXPECT_EQ(3, RkmmTestLevel(3)) << "an out-of-range level sets 3";
}
