// The message round trip between two clients through the real stack, and
// the conversation window's own share of it. The window's trip: Alice's
// send request (Enter in the compose area, the text typed beforehand) to Hank's provider event, Hank's
// answer back to its text in Alice's transcript. The stack's own trip in the
// same run, taking turns with the window's: the same exchange between Ivy
// and Hank on providers without a window (provider, engine, server). The
// window's share is the difference of the medians. The message sounds play
// and the status line shows its notices, as a user has them. Prints its
// figures, with the threads the process started during each kind of trip;
// asserts only that every message made its trip.
#include <algorithm>
#include <cstdio>

#include "convlive.h"
#include "convsounds.h"

namespace {

using convlive::ConvLive;

const int kTrips = 200;

// Enter in the compose area as the keyboard sends it.
void PressEnter(CConversationWnd *window)
{
    HWND edit = window->Compose().Edit().m_hWnd;
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    SendMessageW(edit, WM_CHAR, '\r', 0x001C0001);
    SendMessageW(edit, WM_KEYUP, VK_RETURN, 0xC01C0001);
    wb::Pump();
}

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
    // The window starts empty: earlier runs' history would make its
    // transcript longer, and every insertion slower, from run to run.
    const int displayHistory = g_prefsStore.GetDisplayHistory();
    g_prefsStore.SetDisplayHistory(0);
    struct Restore {
        int value;
        ~Restore() { g_prefsStore.SetDisplayHistory(value); }
    } restore{displayHistory};
    convlive::MessageSounds sounds;
    Peer &hank = SignInPeer(L"hank", L"hank-pw");
    Peer &ivy = SignInPeer(L"ivy", L"ivy-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));

    // The window, opened by Hank's first message.
    CComPtr<ITQConference> hankToAlice;
    CConversationWnd *window = WindowOpenedBy(hank, L"start", hankToAlice);
    ASSERT_TRUE(window);
    ASSERT_EQ(sounds.wave, Str(g_prefsStore.GetMessageInSound())) << "the sounds are on";

    CComPtr<ITQConference> ivyToHank;
    ASSERT_EQ(S_OK, ProvUserCreateConference(ivy.user, &ivyToHank));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(ivyToHank, L"hank"));

    // The window's trips and the stack's own (Ivy to Hank and back) take
    // turns, so that both meet the same load on the machine.
    size_t hankSeen = hank.window.got.size(), ivySeen = 0;
    std::vector<double> windowed, bare, sending;
    long windowThreads = 0, bareThreads = 0;
    for (int i = 0; i < kTrips; i++) {
        long threads = wb::ThreadsStarted();
        const int entries = window->Record().m_entries.GetCount();
        // The text is typed before the clock starts: the trip begins with
        // Enter.
        window->Compose().SetText(L"ping");
        double start = Now();
        PressEnter(window);
        sending.push_back(Now() - start);
        const EventWindow::Received *got = Next(hank, WM_PROV_MESSAGE, hankSeen);
        ASSERT_TRUE(got && got->record->conference) << "trip " << i;
        Say(got->record->conference, L"pong");
        ASSERT_TRUE(PumpUntil([&] { return window->Record().m_entries.GetCount() >= entries + 2; })) << "trip " << i;
        windowed.push_back(Now() - start);
        windowThreads += wb::ThreadsStarted() - threads;
        hank.window.got.clear();
        hankSeen = 0;

        threads = wb::ThreadsStarted();
        start = Now();
        Say(ivyToHank, L"ping");
        got = Next(hank, WM_PROV_MESSAGE, hankSeen);
        ASSERT_TRUE(got && got->record->conference) << "trip " << i;
        Say(got->record->conference, L"pong");
        ASSERT_TRUE(Next(ivy, WM_PROV_MESSAGE, ivySeen)) << "trip " << i;
        bare.push_back(Now() - start);
        bareThreads += wb::ThreadsStarted() - threads;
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
    std::printf("threads started during the trips: %ld through the window, %ld by the stack alone\n", windowThreads,
                bareThreads);
    RecordProperty("window_threads", std::to_string(windowThreads));
    RecordProperty("stack_threads", std::to_string(bareThreads));
    // Of the window's share, the part spent before the message is on its
    // way: Enter, the checks, the own entry in the transcript and the
    // provider's send call.
    std::printf("window's send step (Enter to the provider's send returning): %.2f ms median\n", Median(sending));
}

} // namespace
