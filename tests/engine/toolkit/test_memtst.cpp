// The memory test mode: guarded blocks, shuffle, checksum, problem reports
// through the message-box hook and the ".ert" file, leak mode and the
// shutdown report, the light form, call-stack text. Each test switches the
// test mode on with TQ_MEMTST before RkmmTestInit and off again with
// RkmmTestCleanup, so no block crosses the switch.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <direct.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <unistd.h>
#endif

#include "toolkit/tqmem.h"
#include "platform/tqos.h"
#include "platform/tqosstack.h"
#include "toolkit/blowfish.h"
#include "toolkit/rkmt.h"
#include "toolkit/rkprotect.h"
#include "tqtest.h"

namespace {
// One message box as the hook received it, copied into strings so that it outlives the call.
struct Box {
    std::string text, title;
};
// Global because the hook is a plain function without a context argument. SetUp empties it, and
// tests that count boxes again clear it between their steps.
std::vector<Box> g_boxes;

// Stands in for the real message box, so no test waits for a user. Retry is the answer that means
// "continue" in the report text; a test that needs another answer installs its own hook.
int recordBox(const char *text, const char *title, int)
{
    g_boxes.push_back({text, title});
    return TQOS_ID_RETRY;
}

// A file that can't be opened reads as an empty string, which
// LevelZeroSilencesReportsButStillRefuses relies on to show that no report was written. Binary
// mode keeps the "\r\n" line ends as they are in the file.
std::string readFile(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

// Gives an empty string when the path can't be formed, so the fopen in readFile then fails and
// yields no text.
std::string reportPath(const char *ext)
{
    char path[600];
    return rkmtReportPath(ext, path, sizeof path) ? path : "";
}

bool contains(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

// Every report box of this test joined, for searching.
std::string allBoxes()
{
    std::string all;
    for (const Box &b : g_boxes) all += b.text + "\n";
    return all;
}

// A temporary directory of this program's own beside it in the build tree,
// so that its report files are not shared with other test programs and
// never land in the source tree.
void useOwnTempDir()
{
    // The environment is set once per process and stays set for later tests. The flag is raised
    // before the work, so a failure is not tried again by the next SetUp.
    static bool done = false;
    if (done) return;
    done = true;
    char exe[1024];
    ASSERT_TRUE(tqOsExecutablePath(exe, sizeof exe));
    std::string dir = exe;
    // Keeps the text up to and including the last separator of either kind: "/b/test" gives
    // "/b/memtst-tmp". Without a separator find_last_of returns npos, npos + 1 wraps to 0, and the
    // directory becomes a relative one.
    dir = dir.substr(0, dir.find_last_of("/\\") + 1) + "memtst-tmp";
#ifdef _WIN32
    // The result is not checked because the directory normally exists from an earlier run.
    _mkdir(dir.c_str());
    tqTestSetEnv("TMP", dir.c_str());
    tqTestSetEnv("TEMP", dir.c_str());
#else
    // As on Windows, an existing directory is no error here. The mode gives access to the owner
    // alone.
    mkdir(dir.c_str(), 0700);
    tqTestSetEnv("TMPDIR", dir.c_str());
#endif
}

// Holds the order the tests depend on: temporary directory, old report removed, hook installed,
// then the test mode started by the test itself through start(). TearDown goes the other way and
// ends the test mode while the hook is still in place.
class MemTst : public ::testing::Test {
  protected:
    void SetUp() override
    {
        useOwnTempDir();
        // A report left by an earlier test would satisfy a search for text, or spoil the check
        // that nothing was written. The directory must be set first, so that the path leads into
        // it.
        remove(reportPath("ert").c_str());
        g_boxes.clear();
        // Installed before the test mode can start, so that its first report already goes to
        // g_boxes.
        previous = tqOsSetMessageBoxHook(recordBox);
    }
    void TearDown() override
    {
        // Skipped when stop() has already ended the test mode or start() did not get through. It
        // comes before the hook is put back, because the cleanup may itself show a shutdown
        // report.
        if (started) {
            EXPECT_EQ(0, RkmmTestCleanup(RKMM_AT));
        }
        tqTestSetEnv("TQ_MEMTST", nullptr);
        tqOsSetMessageBoxHook(previous);
    }
    // The options go into the environment before RkmmTestInit, which takes them from there. An
    // ASSERT in a helper leaves just the helper, so after a failed start the calling test goes on,
    // with started still false.
    void start(const char *options)
    {
        tqTestSetEnv("TQ_MEMTST", options);
        ASSERT_EQ(0, RkmmTestInit());
        ASSERT_TRUE(rkmtActive());
        // Set after both checks, so that TearDown does not clean up a test mode that never came
        // up.
        started = true;
    }
    // Ends the test mode here (the shutdown report) instead of in TearDown.
    void stop(const char *file, uint32_t line)
    {
        ASSERT_TRUE(started);
        // Cleared before the cleanup, so that TearDown can't run it a second time whatever the
        // checks below find.
        started = false;
        // The caller's file and line are passed through because the shutdown report names the
        // place that called for it.
        EXPECT_EQ(0, RkmmTestCleanup(file, line));
        EXPECT_FALSE(rkmtActive());
    }
    // The hook found by SetUp. TearDown restores this one even if the test has installed another
    // in between.
    TQOS_MSGBOX_HOOK previous = nullptr;
    bool started = false;
};

// Treats a handle's value as an address. In the full form the block's header begins there and the
// data lies kRkmtHeader bytes on; in the light form the handle is the data address, so the header
// is reached by subtracting kRkmtHeader.
unsigned char *raw(RKMM_HANDLE h) { return reinterpret_cast<unsigned char *>(h); }
} // namespace

TEST(MemTstOptions, TokensApplyInOrder)
{
    // The rows fix how tokens combine. A later token overrides an earlier one ("on,off" ends off),
    // separators may be commas, semicolons, blanks or tabs, and case does not matter. "leak=3"
    // leaves the last number and the step at their defaults, a step of 0 becomes 1, and an unknown
    // sort word after "sort=rank" ends in site order. Unknown tokens change nothing.
    struct Case {
        const char *text;
        int on, stack, shuffle, checksum, light, consolidate, log, leak;
        uint32_t first, last, step;
        int sort;
    } cases[] = {
        {"all", 1, 1, 1, 1, 0, 1, 0, 0, 0, 0xFFFFFFFFu, 1000, RKMT_SORT_SITE},
        {"ALL;nostack, noshuffle\tnochecksum", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0xFFFFFFFFu, 1000, RKMT_SORT_SITE},
        {"all none", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFFFFFFFFu, 1000, RKMT_SORT_SITE},
        {"on,off", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFFFFFFFFu, 1000, RKMT_SORT_SITE},
        {"stack,log,light", 1, 0, 0, 0, 1, 0, 0, 0, 0, 0xFFFFFFFFu, 1000, RKMT_SORT_SITE},
        {"crash,log", 1, 0, 0, 0, 1, 0, 1, 0, 0, 0xFFFFFFFFu, 1000, RKMT_SORT_SITE},
        {"on,leak", 1, 0, 0, 0, 0, 1, 0, 1, 0, 0xFFFFFFFFu, 1000, RKMT_SORT_SITE},
        {"on,leak=5:5:1", 1, 0, 0, 0, 0, 1, 0, 1, 5, 5, 1, RKMT_SORT_SITE},
        {"on,leak=7:20:0,sort=rank", 1, 0, 0, 0, 0, 1, 0, 1, 7, 20, 1, RKMT_SORT_RANK},
        {"on,leak=3,sort=allocation", 1, 0, 0, 0, 0, 1, 0, 1, 3, 0xFFFFFFFFu, 1000, RKMT_SORT_ALLOC},
        {"on,noconsolidate,sort=rank,sort=descending,faalloc,64,bogus", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 1000,
         RKMT_SORT_SITE},
    };
    for (const Case &c : cases) {
        // Left uninitialised on purpose of the check: the parser has to fill the compared fields
        // itself, including those no token mentions.
        RKMT_OPTIONS o;
        rkmtParseOptions(c.text, &o);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.on, o.on);
        EXPECT_EQ(c.stack, o.stack);
        EXPECT_EQ(c.shuffle, o.shuffle);
        EXPECT_EQ(c.checksum, o.checksum);
        EXPECT_EQ(c.light, o.light);
        EXPECT_EQ(c.consolidate, o.consolidate);
        EXPECT_EQ(c.log, o.log);
        EXPECT_EQ(c.leak, o.leak);
        // The range matters in leak mode alone, so it is not compared for the other rows.
        if (c.leak) {
            EXPECT_EQ(c.first, o.leakFirst);
            EXPECT_EQ(c.last, o.leakLast);
            EXPECT_EQ(c.step, o.leakStep);
        }
        EXPECT_EQ(c.sort, o.sort);
    }
    // Only the first 119 characters count.
    std::string longText(118, ' ');
    RKMT_OPTIONS cut;
    // 118 blanks and "on" make 120 characters. The cut after 119 leaves a lone "o", which is no
    // known token, so the mode stays off.
    rkmtParseOptions((longText + "on").c_str(), &cut);
    EXPECT_EQ(0, cut.on);
    RKMT_OPTIONS fits;
    // One blank fewer gives exactly 119 characters, so the whole token is read.
    rkmtParseOptions((longText.substr(1) + "on").c_str(), &fits);
    EXPECT_EQ(1, fits.on);
}

TEST_F(MemTst, ShuffleMovesLockedDataButKeepsIt)
{
    start("all");
    RKMM_HANDLE h = 0;
    char *p = nullptr;
    ASSERT_EQ(0, RkmemTestAllocLocked(40, &h, reinterpret_cast<void **>(&p), 1, RKMM_AT));
    // While locked, the data starts directly behind the header.
    EXPECT_EQ(raw(h) + kRkmtHeader, reinterpret_cast<unsigned char *>(p));
    strcpy(p, "kept across lock and unlock");
    ASSERT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    // Unlocked, the pad lies where the data was and the data 23 bytes on.
    for (size_t i = 0; i < 23; i++) ASSERT_EQ(0x0A, raw(h)[kRkmtHeader + i]) << i;
    // The unlock has moved the text behind the 23 pad bytes, so the old pointer p now points at
    // padding.
    EXPECT_STREQ("kept across lock and unlock", reinterpret_cast<char *>(raw(h) + kRkmtHeader + 23));
    char *q = nullptr;
    ASSERT_EQ(0, RkmemTestLock(h, reinterpret_cast<void **>(&q), RKMM_AT));
    // Locking moves the data back to the front, which is why a caller sees the same address as
    // before.
    EXPECT_EQ(p, q);
    EXPECT_STREQ("kept across lock and unlock", q);
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));

    // Not zeroed: bytes 0x42 until written; the size is the size asked for.
    RKMM_HANDLE u = RkmmTestAlloc(5, 0, RKMM_AT);
    ASSERT_NE(0u, u);
    // This form returns the data pointer itself, and null on refusal, where RkmemTestLock returns
    // a status and fills in a pointer.
    unsigned char *up = static_cast<unsigned char *>(RkmmTestLock(u, RKMM_AT));
    for (int i = 0; i < 5; i++) EXPECT_EQ(0x42, up[i]);
    EXPECT_EQ(0, RkmmTestUnlock(u, RKMM_AT));
    EXPECT_EQ(5, RkmmTestSize(u, RKMM_AT));

    // Resizing keeps the data and the slot; a duplicate copies the data.
    uint32_t slot = rkmtGet32(raw(h), kRkmtOffSlot);
    // The handle's address is passed because a resize may replace the handle. The slot was
    // therefore read beforehand, and the next line works out raw(h) afresh.
    ASSERT_EQ(0, RkmemTestRealloc(4000, &h, RKMM_AT));
    EXPECT_EQ(slot, rkmtGet32(raw(h), kRkmtOffSlot));
    RKMM_HANDLE d = 0;
    ASSERT_EQ(0, RkmemTestDup(h, &d, RKMM_AT));
    ASSERT_EQ(0, RkmemTestLock(d, reinterpret_cast<void **>(&q), RKMM_AT));
    // The text was written before the resize, so finding it here covers both the resize and the
    // copy.
    EXPECT_STREQ("kept across lock and unlock", q);
    EXPECT_EQ(0, RkmmTestUnlock(d, RKMM_AT));
    uint32_t size = 0;
    EXPECT_EQ(0, RkmemTestSize(d, &size, RKMM_AT));
    // The duplicate reports the 4000 bytes asked for, without header, pad or trailer.
    EXPECT_EQ(4000u, size);

    // The block is not locked at this point: the locked free accepts an unlocked block too. This
    // form takes the handle's address and clears it.
    EXPECT_EQ(0, RkmemTestFreeLocked(&h, RKMM_AT));
    EXPECT_EQ(0u, h);
    EXPECT_EQ(0, RkmmTestFree(d, RKMM_AT));
    EXPECT_EQ(0, RkmmTestFreeLocked(u, RKMM_AT));
    // The resize and the duplicate must be counted so that both totals agree once the three blocks
    // are gone.
    EXPECT_EQ(RkmmTestGetAllocCount(), RkmmTestGetFreeCount());
    EXPECT_TRUE(g_boxes.empty()) << allBoxes();
}

TEST_F(MemTst, OptionsCallSetsPadAndChecksum)
{
    start("on");
    // Started with "on" alone, the mode neither shuffles nor checks sums; this call turns both on.
    // The data then lies 16 + 7 = 23 bytes behind its locked position.
    EXPECT_EQ(1, _RkmmTestOptions(16, 0, 0, 7));
    RKMM_HANDLE h = 0;
    unsigned char *p = nullptr;
    ASSERT_EQ(0, RkmemTestAllocLocked(4, &h, reinterpret_cast<void **>(&p), 1, RKMM_AT));
    memcpy(p, "abc", 4);
    ASSERT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_STREQ("abc", reinterpret_cast<char *>(raw(h) + kRkmtHeader + 23)) << "pad size + 7";
    raw(h)[kRkmtHeader + 23] = 'x';
    void *q = nullptr;
    EXPECT_EQ(0x8101, RkmemTestLock(h, &q, RKMM_AT)) << "checksum on";
    // The byte is put back so that the free below meets a block whose contents match its checksum.
    raw(h)[kRkmtHeader + 23] = 'a';
    EXPECT_EQ(0, RkmemTestFreeLocked(&h, RKMM_AT));
    // Made after the block is gone, so no block is unlocked under one layout and locked under
    // another.
    EXPECT_EQ(0, _RkmmTestOptions(0, 0, 1, 0));
}

TEST_F(MemTst, WriteAfterUnlockIsReportedAndRefused)
{
    start("on,checksum,shuffle");
    RKMM_HANDLE h = 0;
    unsigned char *p = nullptr;
    ASSERT_EQ(0, RkmemTestAllocLocked(16, &h, reinterpret_cast<void **>(&p), 1, RKMM_AT));
    memcpy(p, "0123456789abcdef", 16);
    ASSERT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    // Skips the header, the 23 pad bytes and three data bytes, so it points at the '3' of the
    // text. Flipping one bit there changes the contents without touching a guard, so the checksum
    // has to find it.
    unsigned char *stale = raw(h) + kRkmtHeader + 23 + 3; // where the data now lies
    *stale ^= 0x20;
    // Kept in a constant so that the call and the expected report text use the same number.
    const uint32_t line = __LINE__;
    void *q = nullptr;
    // The refused lock returns the error code and hands out no pointer, so q stays null.
    EXPECT_EQ(0x8101, RkmemTestLock(h, &q, __FILE__, line));
    EXPECT_EQ(nullptr, q);
    ASSERT_EQ(1u, g_boxes.size());
    // A reference into g_boxes: no further box may be recorded while it is in use, since growth of
    // the vector could move the element.
    const std::string &text = g_boxes[0].text;
    EXPECT_TRUE(contains(text, "Malloc#: 0, ")) << text;
    // The report names the function RkmmLock although the call went through RkmemTestLock.
    EXPECT_TRUE(contains(text, "Function: RkmmLock, Problem: Memory was changed while the handle was unlocked!\r\n"))
        << text;
    EXPECT_TRUE(contains(text, "Source -->  File: " + std::string(__FILE__) + "\t\tLine: " + std::to_string(line)))
        << text;
    EXPECT_TRUE(contains(text, "Abort==Debug, Retry==Continue, Ignore==Don't Show Any More")) << text;
    // Position 0 means that the title begins with this text.
    EXPECT_EQ(0u, g_boxes[0].title.find("Win32 MemTst -  Process: "));
    // The report also went to the file, after a time stamp line.
    std::string file = readFile(reportPath("ert"));
    EXPECT_TRUE(contains(file, "Problem: Memory was changed while the handle was unlocked!")) << file;
    // The line about the buttons belongs to the box and is left out of the file.
    EXPECT_EQ(std::string::npos, file.find("Abort==Debug"));

    *stale ^= 0x20; // undone: the block is sound again
    // The refusal changed nothing in the block, so once the byte is restored the same handle locks
    // as usual.
    ASSERT_EQ(0, RkmemTestLock(h, &q, RKMM_AT));
    EXPECT_EQ(0, memcmp(q, "0123456789abcdef", 16));
    EXPECT_EQ(0, RkmemTestFreeLocked(&h, RKMM_AT));
}

// One byte written past the data: the pad behind it (shuffling) or the
// trailer guard is damaged, and the next operation says so and is refused.
TEST_F(MemTst, OverrunIsReportedAndRefused)
{
    // The three option sets put different bytes behind the data: "all" shuffles, so the pad
    // follows it, while the other two have the trailer there. The mode is started and stopped
    // within each round because the options are read at the start.
    for (const char *options : {"all", "on,checksum", "on"}) {
        SCOPED_TRACE(options);
        g_boxes.clear();
        start(options);
        RKMM_HANDLE h = 0;
        unsigned char *p = nullptr;
        ASSERT_EQ(0, RkmemTestAllocLocked(10, &h, reinterpret_cast<void **>(&p), 0, RKMM_AT));
        // The byte just past the 10 asked for. Its value depends on the options, so it is saved
        // instead of being assumed.
        unsigned char saved = p[10];
        p[10] = 'x';
        const uint32_t line = __LINE__;
        // A refused unlock leaves the block locked; the successful unlock near the end of the
        // round depends on that.
        EXPECT_EQ(0x8101, RkmmTestUnlock(h, __FILE__, line));
        EXPECT_EQ(0x8101, RkmmTestFree(h, RKMM_AT));
        // The locked free clears the handle it is given even when it refuses, so it gets a copy
        // and h remains for the real free.
        RKMM_HANDLE copy = h;
        EXPECT_EQ(0x8101, RkmemTestFreeLocked(&copy, RKMM_AT));
        EXPECT_EQ(0u, copy) << "the caller's handle is cleared though the block stays";
        // One box for each of the three refused calls.
        ASSERT_EQ(3u, g_boxes.size());
        EXPECT_TRUE(contains(g_boxes[0].text, "Function: RkmmUnlock, Problem: A bad memory trailer (TLR_MEM_TEST_TLR) "
                                              "was detected!\r\n"))
            << g_boxes[0].text;
        EXPECT_TRUE(contains(g_boxes[0].text, "Line: " + std::to_string(line))) << g_boxes[0].text;
        EXPECT_TRUE(contains(g_boxes[1].text, "Function: RkmmFree, ")) << g_boxes[1].text;
        EXPECT_TRUE(contains(g_boxes[2].text, "Function: RkmmFreeLocked, ")) << g_boxes[2].text;
        // With the guard whole again the block can be unlocked and freed, so the shutdown at the
        // end of the round finds nothing left over.
        p[10] = saved;
        EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
        EXPECT_EQ(0, RkmmTestFree(h, RKMM_AT));
        stop(RKMM_AT);
    }
}

TEST_F(MemTst, LockCountMisuseNamesTheAllocation)
{
    start("on,checksum");
    const uint32_t allocLine = __LINE__;
    // The line is passed by hand so that the second box can be matched against the place of this
    // allocation.
    RKMM_HANDLE h = RkmmTestAlloc(8, 1, __FILE__, allocLine);
    ASSERT_NE(0u, h);
    ASSERT_NE(nullptr, RkmmTestLock(h, RKMM_AT));
    // Locks are counted: two locks take two unlocks, and the third unlock finds a count of 0.
    ASSERT_NE(nullptr, RkmmTestLock(h, RKMM_AT));
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(0x8101, RkmmTestUnlock(h, RKMM_AT));
    // One misuse gives two boxes, first the problem and then the place where the block was
    // allocated.
    ASSERT_EQ(2u, g_boxes.size());
    EXPECT_TRUE(contains(g_boxes[0].text, "Problem: The passed handle's lock count is 0.  May not be unlocked again!"));
    EXPECT_TRUE(contains(g_boxes[1].text, "Problem: ...the memory was (re-)allocated at: \r\n"));
    EXPECT_TRUE(contains(g_boxes[1].text, "Line: " + std::to_string(allocLine))) << g_boxes[1].text;

    // A locked block: the plain free refuses it (7, 26, 27), the locked free takes it.
    g_boxes.clear();
    const uint32_t lockedLine = __LINE__;
    RKMM_HANDLE l = 0;
    void *p = nullptr;
    ASSERT_EQ(0, RkmemTestAllocLocked(8, &l, &p, 1, __FILE__, lockedLine));
    EXPECT_EQ(0x8101, RkmmTestFree(l, RKMM_AT));
    // The plain free gives three boxes: the problem, the allocation, and the place where the
    // latest lock sequence began. The block was allocated already locked, so that last place is
    // the allocating line itself.
    ASSERT_EQ(3u, g_boxes.size());
    EXPECT_TRUE(contains(g_boxes[0].text, "The passed handle is still locked.  It may not be freed!"));
    EXPECT_TRUE(contains(g_boxes[2].text, "...the most recent lock-sequence originated at: "));
    EXPECT_TRUE(contains(g_boxes[2].text, "Line: " + std::to_string(lockedLine))) << g_boxes[2].text;
    // A copy, so that l still names the block even if the resize were to change its argument.
    RKMM_HANDLE big = l;
    EXPECT_EQ(0x8101, RkmemTestRealloc(100, &big, RKMM_AT)) << "a locked block is not resized";
    EXPECT_EQ(l, big);
    EXPECT_EQ(0, RkmemTestFreeLocked(&l, RKMM_AT));
    EXPECT_EQ(0, RkmmTestFree(h, RKMM_AT));
}

TEST_F(MemTst, LevelZeroSilencesReportsButStillRefuses)
{
    start("all");
    // RkmmTestLevel returns the level that applied before the call, which shows that the mode
    // starts at 3.
    EXPECT_EQ(3, RkmmTestLevel(0));
    RKMM_HANDLE h = 0;
    EXPECT_EQ(0x8101, RkmemTestAlloc(0, &h, 0, RKMM_AT)) << "size 0";
    EXPECT_EQ(0u, h);
    unsigned char *p = nullptr;
    ASSERT_EQ(0, RkmemTestAllocLocked(4, &h, reinterpret_cast<void **>(&p), 0, RKMM_AT));
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(0x8101, RkmmTestUnlock(h, RKMM_AT));
    // The block must be locked again before p is used: under "all" an unlock moves the data away
    // from that address.
    ASSERT_NE(nullptr, RkmmTestLock(h, RKMM_AT));
    // Index 4 is the first byte past the four asked for. A flipped bit always changes the byte,
    // and the same operation undoes it later.
    p[4] ^= 1;
    EXPECT_EQ(0x8101, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_TRUE(g_boxes.empty()) << allBoxes();
    // SetUp removed the old file, so empty text means that level 0 kept reports out of the file as
    // well as off the screen.
    EXPECT_EQ("", readFile(reportPath("ert")));
    // Level 3 again: the same refusal is reported.
    EXPECT_EQ(0, RkmmTestLevel(3));
    EXPECT_EQ(0x8101, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(1u, g_boxes.size());
    // Undoes the flip, so that the block can be unlocked and freed.
    p[4] ^= 1;
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(0, RkmmTestFree(h, RKMM_AT));
    // Size 0 is a severity 3 report.
    g_boxes.clear();
    EXPECT_EQ(0x8101, RkmemTestAlloc(0, &h, 0, RKMM_AT));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_TRUE(contains(g_boxes[0].text, "Function: RkmmAlloc, Problem: Requested memory size of 0!"));
    EXPECT_EQ(3, RkmmTestLevel(2));
    EXPECT_EQ(0x8101, RkmemTestAlloc(0, &h, 0, RKMM_AT));
    EXPECT_EQ(1u, g_boxes.size()) << "severity 3 is above level 2";
    // The call returns the old level 2. The next one returns 3, not 7, so a level above 3 is cut
    // to 3.
    EXPECT_EQ(2, RkmmTestLevel(7));
    EXPECT_EQ(3, RkmmTestLevel(3));
}

TEST_F(MemTst, IgnoreTurnsBoxesOffButTheFileStillGetsReports)
{
    start("on");
    // A lambda without captures converts to the plain function pointer the hook needs, and it can
    // still reach the global g_boxes. The hook it replaces is not kept; TearDown restores the one
    // saved by SetUp.
    tqOsSetMessageBoxHook([](const char *text, const char *title, int) {
        g_boxes.push_back({text, title});
        return (int)TQOS_ID_IGNORE;
    });
    RKMM_HANDLE h = 0;
    EXPECT_EQ(0x8101, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(0x8101, RkmmTestUnlock(h, RKMM_AT));
    // Both unlocks are refused, but after the answer Ignore the second one shows no box.
    EXPECT_EQ(1u, g_boxes.size());
    std::string file = readFile(reportPath("ert"));
    size_t first = file.find("A handle with a value of MM_NULL_HANDLE was passed!");
    ASSERT_NE(std::string::npos, first) << file;
    // Searching on from just past the first match finds the second report, so the file has
    // received both.
    EXPECT_NE(std::string::npos, file.find("A handle with a value of MM_NULL_HANDLE was passed!", first + 1));
}

// Leak mode: the block with allocation number 5 is never freed, and the
// shutdown report lists it with the file and line that made it.
TEST_F(MemTst, LeakModeListsTheLeakedAllocation)
{
    // First 5, last 5, step 1 select a single allocation number. Numbers count from 0, so it is
    // the sixth block, made when i is 5, with 20 + 5 = 25 bytes.
    start("on,checksum,leak=5:5:1");
    std::vector<RKMM_HANDLE> handles;
    std::vector<uint32_t> lines;
    for (int i = 0; i < 8; i++) {
        // The allocation is on the next line, hence the + 1. The two lines must stay together, or
        // the recorded number no longer matches the one in the report.
        lines.push_back(__LINE__ + 1);
        RKMM_HANDLE h = RkmmTestAlloc(20 + i, 0, __FILE__, __LINE__);
        ASSERT_NE(0u, h);
        void *p = RkmmTestLock(h, RKMM_AT);
        // A different letter per block identifies its contents: block 5 is filled with 'A' + 5 =
        // 'F', or 46 in hex, as the dump below shows.
        memset(p, 'A' + i, 20 + i);
        RkmmTestUnlock(h, RKMM_AT);
        handles.push_back(h);
    }
    // The free of block 5 also reports success. That it was held back shows in the counts below, 8
    // allocations against 7 frees.
    for (RKMM_HANDLE &h : handles) EXPECT_EQ(0, RkmemTestFreeLocked(&h, RKMM_AT));
    EXPECT_EQ(8u, RkmmTestGetAllocCount());
    EXPECT_EQ(7u, RkmmTestGetFreeCount());
    EXPECT_TRUE(g_boxes.empty()) << allBoxes();
    const uint32_t stopLine = __LINE__;
    stop(__FILE__, stopLine);
    // Collected after stop(), because these boxes come from the shutdown.
    std::string boxes = allBoxes();
    EXPECT_TRUE(contains(boxes, "Blocks Not Freed: 1  Using 25 bytes (0K)\r\n")) << boxes;
    EXPECT_TRUE(contains(boxes, "Leaks occurred from 1 unique allocation paths.\r\n")) << boxes;
    EXPECT_TRUE(contains(boxes, "Total blocks allocated in session: 8\r\n")) << boxes;
    EXPECT_TRUE(contains(boxes, "Shutdown/Cleanup called from\r\nFile: " + std::string(__FILE__) +
                                    "  Line: " + std::to_string(stopLine) + "\r\n"))
        << boxes;
    EXPECT_TRUE(contains(boxes, "Unfreed memory!  25 bytes (0K) in 1 blocks; (rank 1). \r\n")) << boxes;
    EXPECT_TRUE(contains(boxes, "(First) Alloc #: 5, Address: ")) << boxes;
    EXPECT_TRUE(contains(boxes, "46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46   FFFFFFFFFFFFFFFF \r\n")) << boxes;
    EXPECT_TRUE(contains(boxes, "File: " + std::string(__FILE__) + "  Line: " + std::to_string(lines[5]) + "\r\n"))
        << boxes;
    std::string file = readFile(reportPath("ert"));
    EXPECT_TRUE(contains(file, "Line: " + std::to_string(lines[5]))) << file;
    EXPECT_TRUE(contains(file, "--------------Process Modules--------------")) << file;
#ifdef _WIN32
    // Owner only: the DACL grants nothing to everyone or to groups of users
    // (Wine shows the owner and SYSTEM, derived from the file's mode bits).
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ((DWORD)ERROR_SUCCESS,
              GetNamedSecurityInfoA(reportPath("ert").c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &sd));
    // A null DACL would grant access to everyone, so it must fail here before the entries are
    // counted.
    ASSERT_NE(nullptr, dacl);
    for (int i = 0; i < dacl->AceCount; i++) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void **>(&ace)));
        char *sid = nullptr;
        // SidStart is the first word of the SID stored inside the entry. The returned text has to
        // be released with LocalFree, so it is copied into a string first.
        ASSERT_TRUE(ConvertSidToStringSidA(&ace->SidStart, &sid));
        std::string name = sid;
        LocalFree(sid);
        // Entries of other types, such as denials, don't grant access and need no check.
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        // S-1-5-18 is the SYSTEM account, and S-1-5-21- begins the SIDs issued by a machine or
        // domain. Well-known groups such as Everyone (S-1-1-0) or Users (S-1-5-32-545) match
        // neither.
        EXPECT_TRUE(name == "S-1-5-18" || name.rfind("S-1-5-21-", 0) == 0) << name;
    }
    // The DACL pointer leads into this descriptor, so it is released after the loop has finished
    // with the entries.
    LocalFree(sd);
#else
    struct stat st;
    ASSERT_EQ(0, stat(reportPath("ert").c_str(), &st));
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(0600u, st.st_mode & 0777u);
#endif
}

// A cipher context holds the key schedule: it is wiped before its block is
// freed. Leak mode keeps the freed block so that its bytes can be read.
TEST_F(MemTst, CipherContextIsWipedWhenDestroyed)
{
    // The range from 0 to the largest 32-bit number with step 1 selects each allocation, so the
    // context's block is kept whichever number it gets.
    start("on,leak=0:4294967295:1");
    RKMM_HANDLE ctx = 0;
    ASSERT_EQ(0, bf_create(&ctx));
    ASSERT_EQ(0, tqTextSetKey(ctx, TQ_KEY_LOGIN));
    // bf_destroy clears ctx, so its value is saved in order to find the block afterwards.
    const RKMM_HANDLE kept = ctx;
    const unsigned char *data = raw(kept) + 64;
    // Shows that the context is not already all zero after the key is set; otherwise the last
    // check would pass without a wipe. The strings are built with an explicit length because the
    // data may contain zero bytes.
    ASSERT_NE(std::string(sizeof(BF_CONTEXT), '\0'), std::string((const char *)data, sizeof(BF_CONTEXT)));
    bf_destroy(&ctx);
    EXPECT_EQ(0u, ctx);
    // The block counts as not freed, which confirms that leak mode held it back and its bytes may
    // still be read.
    ASSERT_EQ(RkmmTestGetAllocCount(), RkmmTestGetFreeCount() + 1);
    EXPECT_EQ(std::string(sizeof(BF_CONTEXT), '\0'), std::string((const char *)data, sizeof(BF_CONTEXT)));
}

// Without leak mode: unfreed blocks grouped by allocation site and ranked
// by their total size; the report frees them.
TEST_F(MemTst, ShutdownGroupsByAllocationPath)
{
    // The order of ranks is what the test checks, so it is asked for in the options.
    start("on,sort=rank");
    // Points two lines down at the allocation inside the loop; a line added between them would
    // break the match.
    const uint32_t lineA = __LINE__ + 2;
    for (int i = 0; i < 3; i++) {
        // The three turns share one file and line, so they form one group: 22 + 44 + 66 = 132
        // bytes, smallest 22, largest 66.
        RKMM_HANDLE h = RkmmTestAlloc(22 * (i + 1), 1, __FILE__, __LINE__);
        ASSERT_NE(0u, h);
    }
    const uint32_t lineB = __LINE__ + 1;
    // A single block of 200 bytes outranks the group of three with 132. Together they make the 332
    // bytes in 4 blocks of the summary.
    ASSERT_NE(0u, RkmmTestAlloc(200, 1, __FILE__, __LINE__));
    stop(RKMM_AT);
    std::string boxes = allBoxes();
    EXPECT_TRUE(contains(boxes, "Blocks Not Freed: 4  Using 332 bytes (0K)\r\n")) << boxes;
    EXPECT_TRUE(contains(boxes, "Leaks occurred from 2 unique allocation paths.\r\n")) << boxes;
    size_t rank1 = boxes.find("Unfreed memory!  200 bytes (0K) in 1 blocks; (rank 1). \r\n");
    size_t rank2 = boxes.find("Unfreed memory!  132 bytes (0K) in 3 blocks; (rank 2). Possible RKF_FIELD list!\r\n"
                              "Min block size: 22   Max block size: 66\r\n(First) Alloc #: 0, ");
    ASSERT_NE(std::string::npos, rank1) << boxes;
    ASSERT_NE(std::string::npos, rank2) << boxes;
    EXPECT_LT(rank1, rank2) << "sort=rank lists the largest first";
    EXPECT_TRUE(contains(boxes, "Line: " + std::to_string(lineA))) << boxes;
    EXPECT_TRUE(contains(boxes, "Line: " + std::to_string(lineB))) << boxes;
}

// Damaged blocks at shutdown: a bad trailer is shown and the block still
// listed and freed; a bad header guard or check byte is shown and the block
// left alone (never freed by the test mode).
TEST_F(MemTst, ShutdownShowsDamagedBlocks)
{
    start("on,checksum");
    RKMM_HANDLE trailer = RkmmTestAlloc(4, 0, RKMM_AT);
    RKMM_HANDLE header = RkmmTestAlloc(4, 0, RKMM_AT);
    RKMM_HANDLE check = RkmmTestAlloc(4, 0, RKMM_AT);
    ASSERT_TRUE(trailer && header && check);
    // The mode does not shuffle here, so offset 4 behind the header is the first trailer byte. The
    // 'x' appears as 78 in the dump, in place of the 'T'.
    raw(trailer)[kRkmtHeader + 4] = 'x';
    // The full form's header starts at the handle, so this damages the first letter of its guard,
    // shown as 68 in the dump.
    raw(header)[0] = 'h';
    // Inverting all bits makes sure that the check byte differs from the right one, whatever that
    // is.
    raw(check)[kRkmtOffCheck] ^= 0xFF;
    stop(RKMM_AT);
    std::string boxes = allBoxes();
    EXPECT_TRUE(contains(boxes, "Corrupt Trailer! handle: ")) << boxes;
    EXPECT_TRUE(contains(boxes, "78 4C 52 5F 4D 45 4D 5F 54 45 53 54 5F 54 4C 52   xLR_MEM_TEST_TLR \r\n")) << boxes;
    EXPECT_TRUE(contains(boxes, "Corrupt Header! handle: ")) << boxes;
    EXPECT_TRUE(contains(boxes, "68 44 52 5F 4D 45 4D 5F 54 45 53 54 5F 48 44 52   hDR_MEM_TEST_HDR \r\n")) << boxes;
    EXPECT_TRUE(contains(boxes, "Bad CheckSum! handle: ")) << boxes;
    // The block with the bad trailer is the one still counted; the other two are left out of the
    // total.
    EXPECT_TRUE(contains(boxes, "Blocks Not Freed: 1  Using 4 bytes (0K)\r\n")) << boxes;
    // The two blocks the test mode left are the test's to release.
    tqOsHeapFree(raw(header));
    tqOsHeapFree(raw(check));
}

TEST_F(MemTst, PerBlockShutdownReport)
{
    // Without grouping, the shutdown reports the block by itself, in the style of the problem
    // reports.
    start("on,noconsolidate");
    const uint32_t line = __LINE__ + 1;
    RKMM_HANDLE h = RkmmTestAlloc(3, 0, __FILE__, __LINE__);
    ASSERT_NE(0u, h);
    stop(RKMM_AT);
    std::string boxes = allBoxes();
    EXPECT_TRUE(contains(boxes, "Mallocs - Frees: 1\r\nFunction: RkmmClose, Problem: Closing check:  The number of "
                                "mallocs exceed the number of frees!\r\n"))
        << boxes;
    EXPECT_TRUE(contains(boxes, "Malloc#: 0, Handle: ")) << boxes;
    // The block was allocated without zeroing and never written, so its three bytes still show the
    // fill value 42, the letter 'B'.
    EXPECT_TRUE(contains(boxes, ", Size: 3 bytes\r\n42 42 42   BBB \r\nFunction: RkmmClose, Problem: ...the memory was "
                                "(re-)allocated at: \r\nSource -->  File: " +
                                    std::string(__FILE__) + "\t\tLine: " + std::to_string(line)))
        << boxes;
}

TEST_F(MemTst, DebugCallbackSeesAllocationsAndFrees)
{
    // Static, so that the lambda can use it without a capture and remain a plain function pointer.
    // It is cleared because it would keep its contents if the test ran again in the same process.
    static std::vector<std::string> calls;
    calls.clear();
    // Set before the test mode starts, so that the first allocation is seen. The values 1 and 2
    // come back as a and b, and their sum 3 ends each recorded entry.
    RkmemSetDebugCallback(
        [](int kind, RKMM_HANDLE, uint32_t size, uintptr_t a, uintptr_t b) {
            calls.push_back(std::to_string(kind) + ":" + std::to_string(size) + ":" + std::to_string(a + b));
        },
        1, 2);
    // Selects allocation number 1, the second block, as the one to be held back.
    start("on,leak=1:1:1");
    RKMM_HANDLE h = RkmmTestAlloc(10, 0, RKMM_AT);
    RKMM_HANDLE leaked = RkmmTestAlloc(5, 0, RKMM_AT);
    ASSERT_EQ(0, RkmemTestRealloc(20, &h, RKMM_AT));
    EXPECT_EQ(0, RkmmTestFree(leaked, RKMM_AT));
    EXPECT_EQ(0, RkmmTestFree(h, RKMM_AT));
    // Removed before the test ends, so that later tests do not reach this callback.
    RkmemSetDebugCallback(nullptr, 0, 0);
    std::string whole10 = std::to_string(10 + kRkmtOverhead), whole20 = std::to_string(20 + kRkmtOverhead);
    // Kind 1 is an allocation and kind 2 a free. The plain allocations report the size asked for.
    // The resize reports a free and then an allocation, both with the overhead included. The block
    // held back by leak mode reports size 0.
    std::vector<std::string> expected = {"1:10:3", "1:5:3", "2:" + whole10 + ":3", "1:" + whole20 + ":3", "2:0:3",
                                         "2:" + whole20 + ":3"};
    EXPECT_EQ(expected, calls);
}

TEST_F(MemTst, LightFormGuardsOnly)
{
    start("light");
    RKMM_HANDLE h = 0;
    EXPECT_EQ(0x8101, RkmemTestAlloc(0, &h, 0, RKMM_AT));
    EXPECT_TRUE(g_boxes.empty()) << "the light form reports only with log";
    void *p = nullptr;
    ASSERT_EQ(0, RkmemTestAllocLocked(12, &h, &p, 1, RKMM_AT));
    // Unlike the full form, the caller can use the handle as a pointer, and locking does not move
    // the data.
    EXPECT_EQ(reinterpret_cast<void *>(h), p) << "the handle is the data address";
    // The header lies in front of the handle here. The slot field reads 1 now, 3 in the duplicate
    // and 4 after that is resized, so in the light form a resize gives a new value, whereas the
    // full form keeps it.
    EXPECT_EQ(1u, rkmtGet32(raw(h) - kRkmtHeader, kRkmtOffSlot));
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(0x8101, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(12, RkmmTestSize(h, RKMM_AT));
    // The first byte past the 12 asked for. Flipping the same bit again two lines on restores the
    // trailer.
    raw(h)[12] ^= 1; // overrun into the trailer
    // The refusal shows as a null pointer alone; without log there is no box.
    EXPECT_EQ(nullptr, RkmmTestLock(h, RKMM_AT));
    raw(h)[12] ^= 1;
    RKMM_HANDLE d = RkmmTestDup(h, RKMM_AT);
    ASSERT_NE(0u, d);
    EXPECT_EQ(3u, rkmtGet32(raw(d) - kRkmtHeader, kRkmtOffSlot));
    // The resize may replace d, so the slot is read through its new value afterwards.
    ASSERT_EQ(0, RkmemTestRealloc(30, &d, RKMM_AT));
    EXPECT_EQ(4u, rkmtGet32(raw(d) - kRkmtHeader, kRkmtOffSlot));
    EXPECT_EQ(0, RkmmTestFree(d, RKMM_AT));
    EXPECT_EQ(0, RkmmTestFree(h, RKMM_AT));
    EXPECT_TRUE(g_boxes.empty()) << allBoxes();
}

TEST_F(MemTst, LightFormWithLogReports)
{
    start("light,log");
    RKMM_HANDLE h = 0;
    EXPECT_EQ(0x8101, RkmemTestAlloc(0, &h, 0, RKMM_AT));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_TRUE(contains(g_boxes[0].text, "Function: RkmmAlloc, Problem: Requested memory size of 0!")) << allBoxes();
    void *p = nullptr;
    ASSERT_EQ(0, RkmemTestAllocLocked(12, &h, &p, 1, RKMM_AT));
    EXPECT_EQ(0x8101, RkmmTestFree(h, RKMM_AT)) << "with log a locked block is refused";
    // The count runs on from the size report: one box for that, and three for the locked block, as
    // in the full form.
    EXPECT_EQ(4u, g_boxes.size());
    EXPECT_EQ(0, RkmmTestUnlock(h, RKMM_AT));
    EXPECT_EQ(0, RkmmTestFree(h, RKMM_AT));
}

TEST_F(MemTst, CallStackText)
{
    start("on,stack");
#ifdef _WIN32
    EXPECT_STREQ("DBGHELP.DLL", rkmtSymbolLibrary());
#else
    EXPECT_STREQ("backtrace", rkmtSymbolLibrary());
#endif
    // The returned handle is used directly as the address of the text. The caller owns it and
    // releases it with _RkmemFree.
    RKMM_HANDLE text = RkmmTestGetCallStack();
    ASSERT_NE(0u, text);
    // Copied before the block is released, since the checks below still need the text.
    std::string stack(reinterpret_cast<const char *>(text));
    EXPECT_EQ(0, _RkmemFree(&text));
    ASSERT_FALSE(stack.empty());
    // The first line is this test's own frame, with its symbol name.
    std::string first = stack.substr(0, stack.find("\r\n"));
    EXPECT_TRUE(contains(first, " TEST_MEMTST MemTst_CallStackText_Test::TestBody")) << stack;
#ifdef _WIN32
    EXPECT_TRUE(contains(first, "test_memtst.cpp line ")) << stack;
#endif
    EXPECT_EQ("\r\n", stack.substr(stack.size() - 2));
    // The length without the terminator must fit in a buffer of kRkmtStackText bytes.
    EXPECT_LE(stack.size(), kRkmtStackText - 1);

    // A leaked block's report carries the stack of the allocating call.
    ASSERT_NE(0u, RkmmTestAlloc(7, 0, RKMM_AT));
    stop(RKMM_AT);
    std::string boxes = allBoxes();
    EXPECT_TRUE(contains(boxes, " TEST_MEMTST MemTst_CallStackText_Test::TestBody")) << boxes;
    // With the stack walk switched off, a request for the call stack gives a zero handle instead
    // of a text.
    EXPECT_EQ(0, RkmmTestEnableStackWalk(0));
    EXPECT_EQ(0u, RkmmTestGetCallStack());
}

// The engine allocator's test mode takes its call-stack text from the same
// capture and writes the module section to the ".mrt" file on leaks.
TEST_F(MemTst, EngineAllocatorLeakReport)
{
    // SetUp removes the ".ert" file alone, so an old ".mrt" file has to go here.
    remove(reportPath("mrt").c_str());
    tqTestSetEnv("MEMORYTEST", "on");
    // This allocator has a test mode of its own, switched by MEMORYTEST. The test does not call
    // start(), so TearDown has no RkmmTestCleanup to run.
    ASSERT_EQ(0, tqMemTestStart());
    void *leak = tqMemAlloc(9);
    ASSERT_NE(nullptr, leak);
    // Eight letters and the terminator fill the 9 bytes exactly.
    memcpy(leak, "password", 9);
    tqMemReportLeaks();
    tqTestSetEnv("MEMORYTEST", "off");
    // Called again so that the changed variable takes effect; otherwise the mode would stay on for
    // later tests. The variable is removed after that.
    tqMemTestStart();
    tqTestSetEnv("MEMORYTEST", nullptr);
    // The leak gives two boxes, and the checks below look in the second for the block's contents
    // and the allocating call stack.
    ASSERT_EQ(2u, g_boxes.size()) << allBoxes();
    EXPECT_TRUE(contains(g_boxes[1].text, "\nString: password.")) << g_boxes[1].text;
    EXPECT_TRUE(contains(g_boxes[1].text, " TEST_MEMTST MemTst_EngineAllocatorLeakReport_Test::TestBody"))
        << g_boxes[1].text;
    std::string mrt = readFile(reportPath("mrt"));
    EXPECT_TRUE(contains(mrt, "--------------Process Modules--------------")) << mrt;
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(0, stat(reportPath("mrt").c_str(), &st));
    // The report can show the contents of memory, so the file must be readable and writable by its
    // owner alone.
    EXPECT_EQ(0600u, st.st_mode & 0777u);
#endif
}
