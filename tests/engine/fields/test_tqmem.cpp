// The engine allocator, plain and in its MEMORYTEST mode.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "toolkit/tqmem.h"
#include "platform/tqos.h"
#include "tqtest.h"

namespace {
// Holds one captured message box. The strings are copies, so a test can read them after the call
// that raised the box has returned.
struct Box {
    std::string text, title;
};
std::vector<Box> g_boxes;
int g_answer = TQOS_ID_OK;

// Takes the place of the real message box, so a test run does not wait for a user. It returns
// g_answer, which lets a test choose the button before it triggers a report.
int recordBox(const char *text, const char *title, int)
{
    g_boxes.push_back({text, title});
    return g_answer;
}

class TqMemTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        g_boxes.clear();
        g_answer = TQOS_ID_OK;
        previous = tqOsSetMessageBoxHook(recordBox);
    }
    void TearDown() override
    {
        // The order matters: leaks are reported while the test's mode is still in force, then
        // "off" is set and tqMemTestStart reads it. The hook goes back last, so boxes raised by
        // the report still land in recordBox.
        tqMemReportLeaks();
        tqTestSetEnv("MEMORYTEST", "off");
        tqMemTestStart();
        tqTestSetEnv("MEMORYTEST", nullptr);
        tqOsSetMessageBoxHook(previous);
    }
    TQOS_MSGBOX_HOOK previous = nullptr;
};
} // namespace

TEST_F(TqMemTest, PlainCallocAndFree)
{
    void *p = nullptr;
    EXPECT_EQ(0xAB06, tqMemCalloc(10, nullptr));
    ASSERT_EQ(0, tqMemCalloc(10, &p));
    for (int i = 0; i < 10; i++) EXPECT_EQ(0, static_cast<unsigned char *>(p)[i]);
    tqMemFree(&p);
    EXPECT_EQ(nullptr, p);
    tqMemFree(&p); // a null pointer is left alone
    tqMemFree(static_cast<void **>(nullptr));
}

TEST_F(TqMemTest, SwitchFollowsTheVariable)
{
    struct Case {
        const char *value;
        int on;
    } cases[] = {{"ON", 1}, {"whatever", 1}, {"Off", 0}, {nullptr, 0}, {"on", 1}, {"off", 0}};
    // One process runs through the whole table, so each tqMemTestStart has to read the variable
    // afresh. Unset counts as off, "off" is matched without regard to case, and "whatever"
    // switches the mode on.
    for (const Case &c : cases) {
        tqTestSetEnv("MEMORYTEST", c.value);
        ASSERT_EQ(0, tqMemTestStart());
        EXPECT_EQ(c.on, tqMemTestIsOn()) << (c.value ? c.value : "(unset)");
        if (!c.on) tqMemReportLeaks();
    }
}

TEST_F(TqMemTest, GuardedBlocksCatchOverrunAndLeaks)
{
    tqTestSetEnv("MEMORYTEST", "on");
    ASSERT_EQ(0, tqMemTestStart());
    ASSERT_TRUE(tqMemTestIsOn());
    EXPECT_EQ(nullptr, tqMemAlloc(0)) << "size 0 gives none in test mode";

    unsigned char *p = static_cast<unsigned char *>(tqMemAlloc(5));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0x58, p[0]) << "new data reads as 'X'";
    EXPECT_EQ(0x58, p[4]);

    void *good = tqMemAlloc(3);
    tqMemFree(&good);
    EXPECT_TRUE(g_boxes.empty());

    // One byte past the data damages the trailer: the free is refused and
    // reported, and the caller's pointer is cleared.
    p[5] = 0;
    void *bad = p;
    tqMemFree(&bad);
    EXPECT_EQ(nullptr, bad);
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ("Memory Testing", g_boxes[0].title);
    EXPECT_NE(std::string::npos, g_boxes[0].text.find("A Bad Memory Trailer has been detected"));

    // The refused block is still in the table and shows up as a leak.
    char *leak = static_cast<char *>(tqMemAlloc(6));
    // The literal is four letters, the byte 1 and the closing zero, which fills the 6-byte block
    // exactly. The unprintable byte is expected as a dot, hence "String: leak." below.
    memcpy(leak, "leak\x01", 6);
    g_boxes.clear();
    g_answer = TQOS_ID_RETRY;
    tqMemReportLeaks();
    ASSERT_GE(g_boxes.size(), 2u);
    // The two are the refused 5-byte block and the 6-byte one; the 3-byte block was freed
    // properly.
    EXPECT_NE(std::string::npos, g_boxes[0].text.find("2 Unfreed memory handles"));
    bool listed = false;
    for (const Box &b : g_boxes)
        if (b.text.find("Size: 6") != std::string::npos && b.text.find("String: leak.") != std::string::npos)
            listed = true;
    EXPECT_TRUE(listed);
}

TEST_F(TqMemTest, FreeingMoreThanWasAllocatedIsCaught)
{
    tqTestSetEnv("MEMORYTEST", "on");
    ASSERT_EQ(0, tqMemTestStart());
    void *p = tqMemAlloc(4);
    // tqMemFree clears the pointer it is given, so the second free needs its own copy of the
    // address.
    void *copy = p;
    tqMemFree(&p);
    tqMemFree(&copy);
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::string::npos, g_boxes[0].text.find("already freed everything"));
}
