// The idle detector on the bench's clock and last-input time: away after
// the set minutes, back on the first input, each change told once.
#include <gtest/gtest.h>

#include <vector>

#include "core/clientseams.h"
#include "mainwnd/idle.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

DWORD g_now;

DWORD WINAPI FixedTick()
{
    return g_now;
}

class Idle : public ::testing::Test {
protected:
    void SetUp() override
    {
        wb::InstallClientSeams();
        owner.onMessage = [this](UINT msg, WPARAM, LPARAM lp, LRESULT *) {
            if (msg != CIdle::WM_IDLE_NOTICE)
                return false;
            notices.push_back((int)lp);
            return true;
        };
    }
    void TearDown() override { wb::RestoreClientSeams(); }

    // Moves the clock, delivering the detector's ticks, and collects what
    // they posted.
    void Advance(DWORD ms)
    {
        wb::AdvanceClock(ms);
        wb::Pump();
    }

    wb::Host owner;
    std::vector<int> notices;
};

TEST_F(Idle, AwayAfterTheMinutesAndBackOnInput)
{
    CIdle idle;
    wb::SetLastInputTick(wb::Tick());
    idle.Start(owner.hwnd(), 10);
    ASSERT_TRUE(wb::HasTimer(idle.m_hWnd, CIdle::TIMER_CHECK));

    Advance(599000);
    EXPECT_TRUE(notices.empty());
    Advance(1000); // 600 s without input
    EXPECT_EQ(std::vector<int>({1}), notices);
    Advance(60000); // still idle: told once only
    EXPECT_EQ(std::vector<int>({1}), notices);

    wb::SetLastInputTick(wb::Tick());
    Advance(1000);
    EXPECT_EQ(std::vector<int>({1, 0}), notices);
    Advance(5000);
    EXPECT_EQ(std::vector<int>({1, 0}), notices);
}

TEST_F(Idle, OffStoppedOrRestarted)
{
    CIdle idle;
    wb::SetLastInputTick(wb::Tick());

    // Zero minutes switches detection off.
    idle.Start(owner.hwnd(), 0);
    EXPECT_FALSE(wb::HasTimer(idle.m_hWnd, CIdle::TIMER_CHECK));
    Advance(3600000);
    EXPECT_TRUE(notices.empty());

    // Stopped while idle: no notice either way.
    idle.Start(owner.hwnd(), 1);
    Advance(61000);
    ASSERT_EQ(std::vector<int>({1}), notices);
    idle.Stop();
    EXPECT_FALSE(wb::HasTimer(idle.m_hWnd, CIdle::TIMER_CHECK));
    wb::SetLastInputTick(wb::Tick());
    Advance(5000);
    EXPECT_EQ(std::vector<int>({1}), notices);

    // A restart while idle forgets the notice and tells it again.
    wb::SetLastInputTick(wb::Tick() - 120000);
    idle.Start(owner.hwnd(), 1);
    Advance(1000);
    EXPECT_EQ(std::vector<int>({1, 1}), notices);
}

TEST_F(Idle, TickCounterWrapAround)
{
    CIdle idle;
    idle.Start(owner.hwnd(), 1);
    // Last input just before the counter wraps; now just after it.
    wb::SetLastInputTick(wb::Tick() - 30000);
    EXPECT_EQ(30000u, idle.GetIdleSeconds());
    struct Case {
        DWORD lastInput;
        DWORD now;
        bool idle;
    };
    const Case cases[] = {
        {0xFFFFF000u, 0x00001000u, false}, // 8 s across the wrap
        {0xFFFF0000u, 0x0000F000u, true},  // 126 s across the wrap
    };
    for (const Case &c : cases) {
        g_now = c.now;
        g_clientSeams.getTickCount = FixedTick;
        wb::SetLastInputTick(c.lastInput);
        EXPECT_EQ(c.idle, idle.IsIdle()) << std::hex << c.lastInput << " " << c.now;
    }
}

} // namespace
