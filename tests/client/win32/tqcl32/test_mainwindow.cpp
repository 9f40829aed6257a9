// The main window on the real stack: a signed-in user's window.
#include "mainlive.h"

namespace {

TEST_F(MainLive, SigningInShowsTheWindowAndSigningOutForgetsTheUser)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    EXPECT_TRUE(main.IsSignedIn());
    EXPECT_TRUE(IsWindowVisible(main.m_hWnd));
    EXPECT_TRUE(main.LogOut());
    EXPECT_TRUE(PumpUntil([&] { return !main.IsSignedIn(); }));
}

} // namespace
