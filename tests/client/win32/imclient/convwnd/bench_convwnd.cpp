// The message round trip between two clients through the real stack, and
// the conversation window's own share of it. The window's trip: Alice's
// send request (Enter in the compose area) to Hank's provider event, Hank's
// answer back to its text in Alice's transcript. The stack's own trip in the
// same run: the same exchange between Ivy and Hank on providers without a
// window (provider, engine, server). The window's share is the difference
// of the medians. Prints its figures; asserts only that every message made
// its trip.
#include <algorithm>
#include <cstdio>

#include "convlive.h"

namespace {

using convlive::ConvLive;
using convlive::Str;

const int kTrips = 200;

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * (double)t.QuadPart / (double)frequency.QuadPart;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

TEST_F(ConvLive, BenchMessageRoundTripThroughTheWindow)
{
    Peer &hank = SignInPeer(L"hank", L"hank-pw");
    Peer &ivy = SignInPeer(L"ivy", L"ivy-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));

    // The window, opened by Hank's first message.
    CComPtr<ITQConference> hankToAlice;
    CConversationWnd *window = WindowOpenedBy(hank, L"start", hankToAlice);
    ASSERT_TRUE(window);

    // The window's round trips.
    size_t hankSeen = hank.window.got.size();
    std::vector<double> windowed;
    for (int i = 0; i < kTrips; i++) {
        const int entries = window->Record().m_entries.GetCount();
        const double start = Now();
        TypeAndEnter(window, L"ping");
        const EventWindow::Received *got = Next(hank, WM_PROV_MESSAGE, hankSeen);
        ASSERT_TRUE(got && got->record->conference) << "trip " << i;
        Say(got->record->conference, L"pong");
        ASSERT_TRUE(PumpUntil([&] { return window->Record().m_entries.GetCount() >= entries + 2; })) << "trip " << i;
        windowed.push_back(Now() - start);
        hank.window.got.clear();
        hankSeen = 0;
    }

    // The stack's own round trips, Ivy to Hank and back.
    CComPtr<ITQConference> ivyToHank;
    ASSERT_EQ(S_OK, ProvUserCreateConference(ivy.user, &ivyToHank));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(ivyToHank, L"hank"));
    size_t ivySeen = 0;
    hank.window.got.clear();
    hankSeen = 0;
    std::vector<double> bare;
    for (int i = 0; i < kTrips; i++) {
        const double start = Now();
        Say(ivyToHank, L"ping");
        const EventWindow::Received *got = Next(hank, WM_PROV_MESSAGE, hankSeen);
        ASSERT_TRUE(got && got->record->conference) << "trip " << i;
        Say(got->record->conference, L"pong");
        ASSERT_TRUE(Next(ivy, WM_PROV_MESSAGE, ivySeen)) << "trip " << i;
        bare.push_back(Now() - start);
        hank.window.got.clear();
        ivy.window.got.clear();
        hankSeen = ivySeen = 0;
    }

    const double w = Median(windowed), b = Median(bare);
    std::printf("conversation round trip over %d messages: window %.2f ms median, stack alone %.2f ms median, "
                "client's share %.2f ms\n",
                kTrips, w, b, w - b);
    RecordProperty("window_ms", std::to_string(w));
    RecordProperty("stack_ms", std::to_string(b));
    RecordProperty("client_share_ms", std::to_string(w - b));
}

} // namespace
