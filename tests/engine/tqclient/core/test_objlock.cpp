// The recursive object lock: nested holds on one thread, exclusion across
// threads, and a lock that is gone.
#include <gtest/gtest.h>
#include <stddef.h>

#include <atomic>

#include "platform/tqos.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqobjlock.h"

namespace {
// An object record as the engine keeps them: a lock near the start.
struct Record {
    uint32_t kind;
    SV_LOCK lock;
    uint32_t counter;
};
// Every call names the lock by the object's handle plus this offset, so the same value must go to
// the take and to its release.
const size_t kLock = offsetof(Record, lock);

class ObjectLock : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Record *r = nullptr;
        ASSERT_EQ(0, RkmemTestAllocLocked(sizeof(Record), &object, reinterpret_cast<void **>(&r), 1, RKMM_AT));
        ASSERT_EQ(0, svLockCreate(&r->lock));
        // Kept past the unlock below, so the tests can read the lock's count and owner directly
        // without taking the object.
        record = r;
        RkmmTestUnlock(object, RKMM_AT);
    }
    void TearDown() override
    {
        // Also runs after AGoneLockIsRefusedAtOnce, which has already destroyed the lock, so a
        // second destroy has to be accepted.
        svLockDestroy(&record->lock);
        RkmemTestFreeLocked(&object, RKMM_AT);
    }
    RKMM_HANDLE object = 0;
    Record *record = nullptr;
};

// Lives on the test's stack, so the thread must be joined before the test returns. Only stage is
// polled while the thread runs; the plain fields are read after the join.
struct Contender {
    RKMM_HANDLE object;
    std::atomic<int> stage{0}; // 1 waiting, 2 holding, 3 done
    uint32_t ownerSeen = 0;
    uint32_t self = 0;
};

void contend(void *arg)
{
    Contender *c = static_cast<Contender *>(arg);
    c->self = tqOsThreadId();
    // Set before the call, so 1 means about to wait or waiting. A failed take leaves it at 1,
    // which the final check for 3 catches.
    c->stage = 1;
    void *p = nullptr;
    if (tqObjectLock(c->object, kLock, &p) != 0) return;
    c->stage = 2;
    // Read while still holding, because the last release sets the owner back to 0.
    c->ownerSeen = static_cast<Record *>(p)->lock.owner.load();
    tqObjectUnlock(c->object, kLock);
    c->stage = 3;
}

void count(void *arg)
{
    RKMM_HANDLE object = *static_cast<RKMM_HANDLE *>(arg);
    for (int i = 0; i < 2000; i++) {
        void *p = nullptr;
        if (tqObjectLock(object, kLock, &p) != 0) return;
        void *again = nullptr;
        tqObjectLock(object, kLock, &again); // nested, must not block
        // A plain, non-atomic increment at depth two: if both threads were ever inside together,
        // updates could be lost and the total fall short of 2 x 2000 = 4000.
        static_cast<Record *>(p)->counter++;
        tqObjectUnlock(object, kLock);
        tqObjectUnlock(object, kLock);
    }
}
} // namespace

TEST_F(ObjectLock, NestsOnOneThread)
{
    void *p = nullptr;
    for (uint32_t depth = 1; depth <= 3; depth++) {
        ASSERT_EQ(0, tqObjectLock(object, kLock, &p));
        EXPECT_EQ(static_cast<void *>(record), p);
        EXPECT_EQ(depth, record->lock.count);
        EXPECT_EQ(tqOsThreadId(), record->lock.owner.load());
    }
    for (uint32_t depth = 3; depth >= 1; depth--) tqObjectUnlock(object, kLock);
    EXPECT_EQ(0u, record->lock.count);
    EXPECT_EQ(0u, record->lock.owner.load());
    // One release too many changes nothing.
    tqObjectUnlock(object, kLock);
    EXPECT_EQ(0u, record->lock.count);
    ASSERT_EQ(0, tqObjectLock(object, kLock, &p));
    tqObjectUnlock(object, kLock);
}

TEST_F(ObjectLock, ExcludesOtherThreadsUntilTheLastRelease)
{
    void *p = nullptr;
    ASSERT_EQ(0, tqObjectLock(object, kLock, &p));
    ASSERT_EQ(0, tqObjectLock(object, kLock, &p));
    Contender c;
    c.object = object;
    TQOS_THREAD t = tqOsThreadStart(contend, &c, 0);
    ASSERT_NE(nullptr, t);
    while (c.stage.load() < 1) tqOsSleep(1);
    // Stage 1 comes just before the take, so the pause gives a broken lock time to let the thread
    // in.
    tqOsSleep(20);
    EXPECT_EQ(1, c.stage.load()) << "took a lock another thread holds";
    // One of our two holds still keeps it out.
    tqObjectUnlock(object, kLock);
    tqOsSleep(20);
    EXPECT_EQ(1, c.stage.load());
    tqObjectUnlock(object, kLock);
    // Returns only once the second release has let the waiting thread through.
    tqOsThreadJoin(t);
    tqOsThreadClose(t);
    EXPECT_EQ(3, c.stage.load());
    EXPECT_EQ(c.self, c.ownerSeen);
    EXPECT_EQ(0u, record->lock.owner.load());
}

TEST_F(ObjectLock, NestedHoldsOnTwoThreadsNeverOverlap)
{
    TQOS_THREAD a = tqOsThreadStart(count, &object, 0);
    TQOS_THREAD b = tqOsThreadStart(count, &object, 0);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    tqOsThreadJoin(a);
    tqOsThreadJoin(b);
    tqOsThreadClose(a);
    tqOsThreadClose(b);
    EXPECT_EQ(4000u, record->counter);
}

TEST_F(ObjectLock, AGoneLockIsRefusedAtOnce)
{
    svLockDestroy(&record->lock);
    // A non-null marker, to show that a refused take leaves the caller's pointer untouched.
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(TQ_ERR_RELEASED, tqObjectLock(object, kLock, &p));
    EXPECT_EQ(reinterpret_cast<void *>(1), p);
    EXPECT_EQ(TQ_ERR_RELEASED, svLockTake(&record->lock));
    tqObjectUnlock(object, kLock); // harmless
    EXPECT_EQ(TQ_ERR_ARG, tqObjectLock(0, kLock, &p));
    // The lock is already gone here, yet the argument error comes back: arguments are checked
    // before the lock's state.
    EXPECT_EQ(TQ_ERR_ARG, tqObjectLock(object, kLock, nullptr));
}
