// Engine start and stop: the start count, and the memory test switched by
// MEMORYTEST at each first start.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqtest.h"

namespace {

TEST(EngineStart, TwoStartsNeedTwoStops)
{
    ASSERT_EQ(0, tqStartCount);
    // A stop without a start does nothing.
    EXPECT_EQ(0, TQDeInitialize());
    EXPECT_EQ(0, tqStartCount);

    ASSERT_EQ(0, TQInitialize());
    ASSERT_EQ(0, TQInitialize());
    EXPECT_EQ(0, TQDeInitialize());
    EXPECT_EQ(1, tqStartCount);
    EXPECT_NE(0u, tqSessionList) << "still running after one of two stops";
    EXPECT_EQ(0, TQDeInitialize());
    EXPECT_EQ(0, tqStartCount);
    EXPECT_EQ(0u, tqSessionList);
    EXPECT_EQ(nullptr, tqSessionListLock.handle);
    // And it starts again.
    ASSERT_EQ(0, TQInitialize());
    EXPECT_NE(0u, tqSessionList);
    EXPECT_EQ(0, TQDeInitialize());
}

// Providers start and stop the engine from any thread (a provider's last
// release may come on the listener's): while one start stays, the others'
// starts and stops on several threads at once never stop it, and the count
// ends where it began.
TEST(EngineStart, StartsAndStopsOnManyThreadsKeepTheCount)
{
    // Under Wine a contended lock waits in the kernel: fewer rounds there.
#ifdef _WIN32
    const int rounds = 2000;
#else
    const int rounds = 50000;
#endif
    ASSERT_EQ(0, TQInitialize());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; i++) {
                TQInitialize();
                TQDeInitialize();
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(1, tqStartCount);
    EXPECT_NE(0u, tqSessionList) << "the engine stopped while a start stayed";
    EXPECT_NE(nullptr, tqSessionListLock.handle);
    EXPECT_EQ(0, TQDeInitialize());
    EXPECT_EQ(0, tqStartCount);
}

TEST(EngineStart, MemoryTestFollowsTheVariableAtEachFirstStart)
{
    struct Case {
        const char *value; // null: unset
        int expected;      // the switch while running
    } cases[] = {
        {"off", 0}, {nullptr, 0}, {"on", 1}, {"yes", 1}, {nullptr, 1}, {"Off", 0}, {"ON", 1}, {"OFF", 0},
    };
    for (const Case &c : cases) {
        tqTestSetEnv("MEMORYTEST", c.value);
        ASSERT_EQ(0, TQInitialize());
        EXPECT_EQ(c.expected, tqMemTestIsOn()) << (c.value ? c.value : "(unset)");
        // Allocations in between go through the mode that is on.
        void *p = tqMemAlloc(16);
        ASSERT_NE(nullptr, p);
        tqMemFree(&p);
        EXPECT_EQ(0, TQDeInitialize());
    }
    tqTestSetEnv("MEMORYTEST", nullptr);
}

} // namespace
