// Semaphore locks and thread objects.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>

#include "platform/tqos.h"
#include "svrtk/multi/svthread.h"
#include "toolkit/rkmemory.h"

namespace {
// Polls the state word until the start routine has marked the return.
bool waitReturned(RKMM_HANDLE h, uint32_t timeoutMs = 10000)
{
    // Time is counted in sleeps of 5 ms and not read from a clock, so the default of 10000 means
    // 2000 polls and may last somewhat longer than ten seconds.
    for (uint32_t waited = 0; waited < timeoutMs; waited += 5) {
        uint32_t state = 0;
        if (svThreadGetState(h, &state) == 0 && (state & SV_STATE_RETURNED)) return true;
        tqOsSleep(5);
    }
    return false;
}

// Gives a test direct sight of the object's fields. The handle is unlocked again before the
// return, so the pointer is to be used only while the thread object still exists, that is before
// svThreadDestroy.
SV_THREAD *peek(RKMM_HANDLE h)
{
    SV_THREAD *t = nullptr;
    RKMEM_LOCK(h, &t);
    RKMM_UNLOCK(h);
    return t;
}
} // namespace

TEST(SvSemaphore, ExcludesAcrossThreads)
{
    SV_SEMAPHORE lock = {nullptr};
    ASSERT_EQ(0, svSemaphoreCreate(&lock));
    // A new semaphore is free, so this first take succeeds at once. The next one comes from the
    // same thread and still times out: the lock is not re-entrant.
    ASSERT_EQ(0, svSemaphoreWait(&lock, SV_WAIT_INFINITE));
    EXPECT_EQ(0x8605, svSemaphoreWait(&lock, 50)) << "a second take blocks, here until its time-out";

    // A lambda converts to a plain thread function only if it captures nothing, so the flag is
    // static. It is reset by hand because a static keeps its value when the test is repeated in
    // one process.
    static std::atomic<int> entered;
    entered = 0;
    struct Arg {
        SV_SEMAPHORE *lock;
    } arg = {&lock};
    TQOS_THREAD th = tqOsThreadStart(
        [](void *p) {
            SV_SEMAPHORE *l = static_cast<Arg *>(p)->lock;
            svSemaphoreWait(l, SV_WAIT_INFINITE);
            entered = 1;
            svSemaphoreRelease(l);
        },
        &arg, 0);
    ASSERT_NE(nullptr, th);
    // Gives the other thread time to reach its wait. If it starts later than this, the next check
    // still holds, so a slow machine cannot make the test fail here.
    tqOsSleep(100);
    EXPECT_EQ(0, entered.load()) << "the other thread waits while the lock is held";
    EXPECT_EQ(0, svSemaphoreRelease(&lock));
    tqOsThreadJoin(th);
    tqOsThreadClose(th);
    EXPECT_EQ(1, entered.load());

    EXPECT_EQ(0, svSemaphoreDestroy(&lock));
    EXPECT_EQ(nullptr, lock.handle);
    EXPECT_EQ(0x8101, svSemaphoreCreate(nullptr));
    EXPECT_EQ(0x8101, svSemaphoreWait(nullptr, 0));
    EXPECT_EQ(0x8101, svSemaphoreRelease(nullptr));
    EXPECT_EQ(0x8101, svSemaphoreDestroy(nullptr));
}

// The system layer's semaphore keeps the rules of a Win32 one: creation
// limits, counts up to the maximum, a release at the maximum refused and
// changing nothing, a wait on a zero count timing out.
TEST(OsSemaphore, CountsUpToItsMaximum)
{
    // In turn: a maximum of zero, an initial count above the maximum, and two maxima beyond
    // 0x7FFFFFFF, the largest signed 32-bit value.
    struct Refused {
        uint32_t initial, maximum;
    } refused[] = {{0, 0}, {2, 1}, {0, 0x80000000u}, {1, 0xFFFFFFFFu}};
    for (const Refused &c : refused) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum);
        EXPECT_EQ(nullptr, tqOsSemCreate(c.initial, c.maximum));
    }
    TQOS_SEM widest = tqOsSemCreate(0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_NE(nullptr, widest);
    // The semaphore was created full, so the very first release is already refused.
    EXPECT_EQ(1, tqOsSemRelease(widest));
    tqOsSemClose(widest);
    // A wait answers 0 for a unit taken, 1 for a time-out and 2 for a failure such as a null
    // handle. A release knows just 0 and 1.
    EXPECT_EQ(2, tqOsSemWait(nullptr, 0));
    EXPECT_EQ(1, tqOsSemRelease(nullptr));

    // Starts at 2 of 3. Two waits bring the count to 0 and the third times out; three releases
    // fill it to 3 and the fourth is refused; three more waits empty it again.
    TQOS_SEM sem = tqOsSemCreate(2, 3);
    ASSERT_NE(nullptr, sem);
    EXPECT_EQ(0, tqOsSemWait(sem, 0));
    EXPECT_EQ(0, tqOsSemWait(sem, TQOS_WAIT_INFINITE));
    EXPECT_EQ(1, tqOsSemWait(sem, 0));
    for (int i = 0; i < 3; i++) EXPECT_EQ(0, tqOsSemRelease(sem)) << i;
    EXPECT_EQ(1, tqOsSemRelease(sem)) << "at the maximum";
    for (int i = 0; i < 3; i++) EXPECT_EQ(0, tqOsSemWait(sem, 0)) << i;
    EXPECT_EQ(1, tqOsSemWait(sem, 0)) << "the refused release added nothing";
    // A timed wait waits its time before it gives up.
    uint64_t t0 = tqOsTicks();
    EXPECT_EQ(1, tqOsSemWait(sem, 60));
    // The bound is 50 and not 60, which leaves room for a coarse tick counter.
    EXPECT_GE(tqOsTicks() - t0, 50u);
    tqOsSemClose(sem);
    tqOsSemClose(nullptr);
}

// Threads that wait, with and without a time limit, and threads that
// release: every unit released is taken exactly once, none is lost when a
// time-out meets a release, and a sleeper is woken by a release.
TEST(OsSemaphore, EveryReleaseIsTakenOnce)
{
    const int kUnits = 4000, kTakers = 4, kGivers = 2;
    // The maximum equals the total number of units, so no release can be refused even if the
    // takers have not run yet. That is why the refusal count must end at 0.
    TQOS_SEM sem = tqOsSemCreate(0, kUnits);
    ASSERT_NE(nullptr, sem);
    std::atomic<int> taken{0}, timeouts{0}, refused{0};
    struct Ctx {
        TQOS_SEM sem;
        std::atomic<int> *taken, *counter; // timeouts of a taker, refusals of a giver
        int index;
    };
    Ctx takers[kTakers], givers[kGivers];
    TQOS_THREAD threads[kTakers + kGivers];
    for (int i = 0; i < kTakers; i++) {
        takers[i] = {sem, &taken, &timeouts, i};
        threads[i] = tqOsThreadStart(
            [](void *p) {
                Ctx *c = static_cast<Ctx *>(p);
                // Half the takers sleep until woken, half wait a moment at a time.
                uint32_t limit = c->index % 2 ? TQOS_WAIT_INFINITE : 1;
                // A taker looks at the total only between waits. One that waits without limit can
                // therefore be asleep when the last unit goes to another thread, and it needs an
                // extra release to get out of the loop.
                while (c->taken->load() < kUnits) {
                    int r = tqOsSemWait(c->sem, limit);
                    if (r == 0) (*c->taken)++;
                    else if (r == 1) (*c->counter)++;
                    else break;
                }
            },
            &takers[i], 0);
        ASSERT_NE(nullptr, threads[i]);
    }
    for (int i = 0; i < kGivers; i++) {
        givers[i] = {sem, nullptr, &refused, i};
        threads[kTakers + i] = tqOsThreadStart(
            [](void *p) {
                Ctx *c = static_cast<Ctx *>(p);
                for (int n = 0; n < kUnits / kGivers; n++) {
                    if (tqOsSemRelease(c->sem) != 0) (*c->counter)++;
                    // The pause after every 64 releases lets the takers drain the count to zero,
                    // so that sleeping, waking and timing out really happen during the run.
                    if (n % 64 == 0) tqOsSleep(1);
                }
            },
            &givers[i], 0);
        ASSERT_NE(nullptr, threads[kTakers + i]);
    }
    // Only the givers can be joined at this point, since a taker may still be asleep. The loop
    // after this waits at most 20 seconds for the total, so a lost unit shows as a failed check
    // and not as a hang.
    for (int i = kTakers; i < kTakers + kGivers; i++) tqOsThreadJoin(threads[i]);
    for (uint64_t t0 = tqOsTicks(); taken.load() < kUnits && tqOsTicks() - t0 < 20000;) tqOsSleep(5);
    EXPECT_EQ(kUnits, taken.load());
    EXPECT_EQ(0, refused.load());
    EXPECT_EQ(1, tqOsSemWait(sem, 0)) << "nothing left over";
    // One unit for each taker that may still sleep lets it end.
    for (int i = 0; i < kTakers; i++) EXPECT_EQ(0, tqOsSemRelease(sem));
    // The givers were joined above and just need closing; the takers, released by the extra units,
    // are joined first.
    for (int i = 0; i < kTakers + kGivers; i++) {
        if (i < kTakers) tqOsThreadJoin(threads[i]);
        tqOsThreadClose(threads[i]);
    }
    EXPECT_GT(timeouts.load(), 0) << "the timed takers did time out meanwhile";
    tqOsSemClose(sem);
}

namespace {
// A thread function written for the model: runs until asked to stop.
uint32_t worker(RKMM_HANDLE self, uintptr_t counter, uintptr_t, uintptr_t)
{
    svThreadSetState(self, SV_STATE_RUNNING);
    for (;;) {
        uint32_t signals = 0;
        // Taking the signals also clears the word, so a stop request is seen once and has to be
        // acted on from this local copy.
        svThreadTakeSignals(self, &signals);
        if (signals & SV_SIGNAL_STOP) break;
        // The counter's address travels through the first of the three integer arguments. The
        // counter must outlive the thread, so the test waits for the return before its local
        // variable goes away.
        reinterpret_cast<std::atomic<int> *>(counter)->fetch_add(1);
        tqOsSleep(1);
    }
    svThreadSetState(self, SV_STATE_DONE);
    return 0;
}

std::atomic<uint32_t> g_startThreadId;
// Notes which thread the callback runs on, so the test can compare it with its own id and with the
// one in the thread object.
void onStart(RKMM_HANDLE) { g_startThreadId = tqOsThreadId(); }
} // namespace

TEST(SvThread, RunsSignalsAndStops)
{
    std::atomic<int> counter{0};
    RKMM_HANDLE h = 0;
    g_startThreadId = 0;
    ASSERT_EQ(0, svThreadCreate(&h, SV_THREAD_STATE_ACCUMULATE, "worker", worker, onStart, 0,
                                reinterpret_cast<uintptr_t>(&counter), 0, 0));
    ASSERT_NE(0u, h);
    EXPECT_EQ(SV_THREAD_DEFAULT_STACK, peek(h)->stackSize) << "stack size 0 means 8192";
    while (counter.load() < 3) tqOsSleep(1);
    EXPECT_NE(0u, g_startThreadId.load());
    EXPECT_NE(tqOsThreadId(), g_startThreadId.load()) << "the start callback runs on the new thread";
    EXPECT_EQ(g_startThreadId.load(), peek(h)->threadId.load());

    uint32_t state = 0;
    svThreadGetState(h, &state);
    EXPECT_TRUE(state & SV_STATE_RUNNING);
    EXPECT_EQ(0, svThreadSignal(h, SV_SIGNAL_STOP));
    ASSERT_TRUE(waitReturned(h));
    svThreadGetState(h, &state);
    // Each state set was added to the word by OR, so the bits of the whole life of the thread are
    // still there, from the initial one to the mark of the return.
    EXPECT_EQ(SV_STATE_INITIAL | SV_STATE_RUNNING | SV_STATE_DONE | SV_STATE_RETURNED, state)
        << "with flag 0x4 the state bits accumulate";
    EXPECT_EQ(0, svThreadDestroy(&h));
    EXPECT_EQ(0u, h);
}

TEST(SvThread, NamesSignalsAndStateWords)
{
    static std::atomic<int> release;
    release = 0;
    auto idle = [](RKMM_HANDLE, uintptr_t, uintptr_t, uintptr_t) -> uint32_t {
        while (!release.load()) tqOsSleep(1);
        return 0;
    };
    const char *name40 = "0123456789012345678901234567890123456789";
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, svThreadCreate(&h, 0, name40, idle, nullptr, 65536, 0, 0, 0));
    // The 40-character name is cut to its first 31 characters. A name of exactly 31, tried further
    // down, is kept whole.
    EXPECT_EQ(std::string(name40, 31), peek(h)->name);
    EXPECT_EQ(65536u, peek(h)->stackSize);

    uint32_t signals = 0;
    EXPECT_EQ(0, svThreadTakeSignals(h, &signals));
    // A new thread starts with signal word 1. The first take returns and clears it, so the second
    // one yields 0.
    EXPECT_EQ(1u, signals) << "the initial signal word";
    EXPECT_EQ(0, svThreadTakeSignals(h, &signals));
    EXPECT_EQ(0u, signals);
    svThreadSignal(h, 4);
    svThreadSignal(h, 2);
    svThreadTakeSignals(h, &signals);
    // Signals that have not been taken yet are combined by OR: 4 and 2 give 6.
    EXPECT_EQ(6u, signals);

    uint32_t state = 0;
    svThreadGetState(h, &state);
    EXPECT_EQ(16u, state);
    svThreadSetState(h, 1);
    svThreadSetState(h, 4);
    svThreadGetState(h, &state);
    EXPECT_EQ(4u, state) << "without flag 0x4 a set replaces the state";

    release = 1;
    ASSERT_TRUE(waitReturned(h));
    svThreadGetState(h, &state);
    // The mark of the return replaces the state as well: the word goes from 16 to 1, to 4 and then
    // to 8, with no older bit left.
    EXPECT_EQ(8u, state);
    svThreadDestroy(&h);

    RKMM_HANDLE h31 = 0;
    // The release flag is still 1 from the first half, so this thread returns as soon as it runs.
    ASSERT_EQ(0, svThreadCreate(&h31, SV_THREAD_NO_LOCK, "0123456789012345678901234567890", idle, nullptr, 0, 0, 0, 0));
    EXPECT_STREQ("0123456789012345678901234567890", peek(h31)->name);
    EXPECT_EQ(0, svThreadSignal(h31, 4)) << "a thread without a lock still takes signals";
    ASSERT_TRUE(waitReturned(h31));
    svThreadDestroy(&h31);
}

TEST(SvThread, SelfFreeingThreadRemovesItself)
{
    static std::atomic<int> ran;
    ran = 0;
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, svThreadCreate(
                     &h, SV_THREAD_SELF_FREE, "selffree",
                     [](RKMM_HANDLE, uintptr_t, uintptr_t, uintptr_t) -> uint32_t {
                         ran = 1;
                         return 0;
                     },
                     nullptr, 0, 0, 0, 0));
    // The test polls its own flag and leaves the handle alone, because the thread may free its
    // object at any moment and waitReturned would then read through a dead handle.
    for (int i = 0; i < 2000 && !ran.load(); i++) tqOsSleep(1);
    EXPECT_EQ(1, ran.load());
    // The object is gone afterwards; give the thread time to free it so the
    // sanitizers see the whole path.
    tqOsSleep(50);
}

TEST(SvThread, Errors)
{
    RKMM_HANDLE h = 0;
    EXPECT_EQ(0x8700, svThreadCreate(&h, 0, "none", nullptr, nullptr, 0, 0, 0, 0));
    EXPECT_EQ(0u, h);
    EXPECT_EQ(0x8101, svThreadCreate(nullptr, 0, "x", worker, nullptr, 0, 0, 0, 0));
    uint32_t v;
    EXPECT_EQ(0x8101, svThreadGetState(0, &v));
    EXPECT_EQ(0x8101, svThreadSignal(0, 4));

    // A block that is not a thread object has the wrong tag.
    RKMM_HANDLE other = 0;
    void *p;
    // The block has the size of a thread object, so it is the tag that gives it away and not its
    // length.
    RkmemTestAllocLocked(sizeof(SV_THREAD), &other, &p, 1, RKMM_AT);
    RkmmTestUnlock(other, RKMM_AT);
    EXPECT_EQ(0x8701, svThreadGetState(other, &v));
    EXPECT_EQ(0x8701, svThreadTakeSignals(other, &v));
    // svThreadDestroy clears the handle it is given even when it refuses the object. The copy
    // takes that loss, and the original stays good for the free below.
    RKMM_HANDLE copy = other;
    EXPECT_EQ(0x8701, svThreadDestroy(&copy));
    EXPECT_EQ(0u, copy);
    RkmemTestFreeLocked(&other, RKMM_AT);
}
