// The chat-room list against a server of 5,000 rooms (rooms-5000.json):
// the figure of a whole fill, and a window closed while its search runs.
#include "roomslive.h"

#include <cstdio>

TEST_F(RoomsLive, FillsFiveThousandRoomsAndPrintsTheTime)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    ASSERT_TRUE(OpenAndWait());
    QueryPerformanceCounter(&end);
    ASSERT_EQ(5000, Rows());
    EXPECT_EQ(L"Room 01", Cell(0, 0));
    EXPECT_EQ(L"Room 5000", Cell(4999, 0));
    const double ms = (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
    std::printf("[figure] chat_rooms_fill rooms=5000 fill_ms=%.1f us_per_room=%.1f\n", ms, ms * 1000.0 / 5000);
}

TEST_F(RoomsLive, ClosingWhileTheSearchRunsStopsTheWorkerBeforeTheWindowIsGone)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    const RoomWindowLinks links = {};
    ASSERT_TRUE(ShowChatRoomsWindow(0, main.GetUser(), links));
    ASSERT_TRUE(PumpUntil([&] { return Rows() >= 50; }));
    CChatRoomsThreadMgr *worker = Rooms().Worker();
    ASSERT_NE(nullptr, worker);
    ASSERT_FALSE(worker->IsFinished());
    worker->AddRef(); // the test's own look after the window let go
    DestroyChatRoomsWindow();
    // The destruction waited for the worker's end and let go of it.
    EXPECT_FALSE(Rooms().m_hWnd);
    EXPECT_EQ(nullptr, Rooms().Worker());
    EXPECT_TRUE(worker->IsFinished());
    EXPECT_TRUE(worker->IsStopping());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker->Thread(), 0));
    EXPECT_EQ(0u, worker->Release()); // the last reference: nothing leaks
    // Nothing of that search arrives afterwards, and a new opening runs a
    // search of its own to the end.
    wb::Pump();
    ASSERT_TRUE(OpenAndWait());
    EXPECT_EQ(5000, Rows());
}
