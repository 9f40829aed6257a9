// The chat-room list against a server of 5,000 rooms (rooms-5000.json):
// the figure of a whole fill, and a window closed while its search runs.
#include "roomslive.h"

#include <cstdio>

namespace {

double Ms(const LARGE_INTEGER &from, const LARGE_INTEGER &to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (to.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
}

// The baseline: the same search read through the provider on this thread,
// every room's name and count taken, without a window. The rooms read.
long SearchAlone(ITQUser *user)
{
    CComPtr<ITQChatSearch> search;
    if (FAILED(ProvUserCreateChatSearch(user, &search)) || FAILED(ProvChatSearchSearch(search)))
        return -1;
    long rooms = 0;
    for (;;) {
        CComPtr<ITQChatResult> batch;
        if (FAILED(ProvChatSearchGetResult(search, &batch)) || !batch)
            break;
        const long count = ProvChatResultGetCount(batch);
        if (count <= 0)
            break;
        for (long i = 0; i < count; i++) {
            CComPtr<ITQChat> chat;
            if (SUCCEEDED(ProvChatResultGetChat(batch, i, &chat)) && chat) {
                _bstr_t name = ProvChatGetRoomName(chat);
                ProvChatGetParticipantCount(chat);
                rooms++;
            }
        }
    }
    return rooms;
}

} // namespace

TEST_F(RoomsLive, FillsFiveThousandRoomsAndPrintsTheTime)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    // The list's search is the session's first (the server sends every
    // batch); the baseline's comes second and is answered from the rooms
    // the engine then holds, and so is one more opening of the list.
    LARGE_INTEGER start, filled, searched, again;
    QueryPerformanceCounter(&start);
    ASSERT_TRUE(OpenAndWait());
    QueryPerformanceCounter(&filled);
    ASSERT_EQ(5000, SearchAlone(main.GetUser()));
    QueryPerformanceCounter(&searched);
    DestroyChatRoomsWindow();
    LARGE_INTEGER reopened;
    QueryPerformanceCounter(&reopened);
    ASSERT_TRUE(OpenAndWait());
    QueryPerformanceCounter(&again);
    ASSERT_EQ(5000, Rows());
    EXPECT_EQ(0, RowOf(L"Room 01"));
    EXPECT_GE(RowOf(L"Room 5000"), 0);
    const double fill = Ms(start, filled), alone = Ms(filled, searched), refill = Ms(reopened, again);
    std::printf("[figure] chat_rooms_fill rooms=5000 first_fill_ms=%.1f fill_ms=%.1f search_alone_ms=%.1f "
                "x_search=%.2f\n",
                fill, refill, alone, alone > 0 ? refill / alone : 0.0);
}

TEST_F(RoomsLive, ClosingWhileTheSearchRunsStopsTheWorkerWhichEndsByItself)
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
    // The window let go of the stopped worker without waiting for it; the
    // worker ends by itself.
    EXPECT_FALSE(Rooms().m_hWnd);
    EXPECT_EQ(nullptr, Rooms().Worker());
    EXPECT_TRUE(worker->IsStopping());
    EXPECT_TRUE(PumpUntil([&] { return worker->IsFinished(); }));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker->Thread(), 20000));
    EXPECT_EQ(0u, worker->Release()); // the last reference: nothing leaks
    // Nothing of that search arrives afterwards, and a new opening runs a
    // search of its own to the end.
    wb::Pump();
    ASSERT_TRUE(OpenAndWait());
    EXPECT_EQ(5000, Rows());
}
