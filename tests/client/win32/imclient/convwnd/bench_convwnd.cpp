// The message round trip between two clients through the real stack, and
// the conversation window's own share of it. The window's trip: Alice's
// send request (Enter in the compose area, the text typed beforehand) to Hank's provider event, Hank's
// answer back to its text in Alice's transcript. The stack's own trip in the
// same run, taking turns with the window's: the same exchange between Ivy
// and Hank on providers without a window (provider, engine, server). The
// window's share is the difference of the medians. The message sounds play
// and the status line shows its notices, as a user has them. Beside them,
// also taking turns, the baseline of the share: the same trip's work done
// the plain way on bare controls of the same classes and sizes (the compose
// area's text read as RTF and cleared, each entry streamed in at the end of
// the transcript as one RTF text, scrolled to and painted). Prints its
// figures, with the threads the process started during each kind of trip;
// asserts only that every message made its trip.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/myrichedit.h"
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

// Bare controls placed in a top-level window of the window's size as the
// window places its transcript and compose area. For the time of the
// benchmark the window moves to the screen's corner and the bare controls'
// window stands below it or beside it, never over it (that would spare it
// paints); the window goes back to its place at the end.
class BareControls {
public:
    explicit BareControls(CConversationWnd *window) : m_window(window->m_hWnd)
    {
        RECT transcript, compose;
        GetWindowRect(m_window, &m_place);
        const int width = m_place.right - m_place.left, height = m_place.bottom - m_place.top;
        SetWindowPos(m_window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        wb::Pump();
        RECT frame;
        GetWindowRect(m_window, &frame);
        GetWindowRect(window->Viewer().Transcript().m_hWnd, &transcript);
        GetWindowRect(window->Compose().Edit().m_hWnd, &compose);
        const bool below = 2 * height <= GetSystemMetrics(SM_CYSCREEN);
        if (!below && 2 * width > GetSystemMetrics(SM_CXSCREEN))
            return;
        m_top = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, below ? 0 : width,
                                below ? height : 0, width, height, nullptr, nullptr, nullptr, nullptr);
        m_transcript = Child(frame, transcript, WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL);
        m_compose = Child(frame, compose, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL);
        wb::Pump();
    }
    ~BareControls()
    {
        if (m_top)
            DestroyWindow(m_top);
        if (IsWindow(m_window))
            SetWindowPos(m_window, nullptr, m_place.left, m_place.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    bool Made() const { return m_transcript && m_compose; }
    SIZE TranscriptSize() const
    {
        RECT r = {};
        GetClientRect(m_transcript, &r);
        return {r.right, r.bottom};
    }

    void Type(const wchar_t *text) { SetWindowTextW(m_compose, text); }

    // One trip's work: the sent text read as RTF and cleared, the own entry
    // and the answer shown. Returns false when the text was not read.
    bool Trip(const char *sender, const char *answer)
    {
        const bool read = StreamOut(m_compose).find("ping") != std::string::npos;
        SetWindowTextW(m_compose, L"");
        Show(sender, "ping");
        Show(sender, answer);
        return read;
    }

private:
    // A control at the place the window's has, relative to its frame.
    HWND Child(const RECT &frame, const RECT &screen, DWORD style)
    {
        RECT top;
        GetWindowRect(m_top, &top);
        POINT at = {top.left + screen.left - frame.left, top.top + screen.top - frame.top};
        ScreenToClient(m_top, &at);
        return CreateWindowExW(WS_EX_CLIENTEDGE, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | style, at.x, at.y,
                               screen.right - screen.left, screen.bottom - screen.top, m_top, nullptr, nullptr,
                               nullptr);
    }

    // The control's text as RTF, through the client's own stream reader.
    static std::string StreamOut(HWND edit)
    {
        RichStreamOut out = {nullptr, 0};
        EDITSTREAM stream = {(DWORD_PTR)&out, 0, CMyRichEdit::StreamOutCallback};
        SendMessageW(edit, EM_STREAMOUT, SF_RTF, (LPARAM)&stream);
        std::string rtf = out.data ? std::string((const char *)out.data, (size_t)out.length) : std::string();
        free(out.data);
        return rtf;
    }

    // An entry: its header line (the sender and a time) and its text in one
    // stream at the end, scrolled to and painted.
    void Show(const char *sender, const char *text)
    {
        const std::string entry = std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}{\\f1 Arial;}}{\\colortbl;"
                                        "\\red0\\green0\\blue255;\\red128\\green128\\blue128;}"
                                        "\\pard\\sb100\\sl360\\slmult1\\f0\\fs16\\cf1 ") +
                            sender + "\\cf2  10:31\\par\\pard\\f1\\fs20\\cf0 " + text + "\\par}";
        CHARRANGE end = {-1, -1};
        SendMessageW(m_transcript, EM_EXSETSEL, 0, (LPARAM)&end);
        const char *cursor = entry.c_str();
        EDITSTREAM stream = {(DWORD_PTR)&cursor, 0, CMyRichEdit::StreamInCallback};
        SendMessageW(m_transcript, EM_STREAMIN, SF_RTF | SFF_SELECTION, (LPARAM)&stream);
        SendMessageW(m_transcript, EM_SCROLLCARET, 0, 0);
        UpdateWindow(m_top);
        wb::Pump();
    }

    HWND m_window, m_top = nullptr, m_transcript = nullptr, m_compose = nullptr;
    RECT m_place = {};
};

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
    std::vector<double> windowed, bare, sending, controlsAlone;
    // A window too large for its twin beside it on the screen leaves the
    // baseline out.
    BareControls controls(window);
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

        if (!controls.Made())
            continue;
        controls.Type(L"ping");
        start = Now();
        ASSERT_TRUE(controls.Trip("Hank", "pong")) << "trip " << i;
        controlsAlone.push_back(Now() - start);
    }

    const double w = Median(windowed), b = Median(bare);
    std::printf("conversation round trip over %d messages: window %.2f ms median, stack alone %.2f ms median, "
                "client's share %.2f ms\n",
                kTrips, w, b, w - b);
    RecordProperty("window_ms", std::to_string(w));
    RecordProperty("stack_ms", std::to_string(b));
    RecordProperty("client_share_ms", std::to_string(w - b));
    if (controls.Made()) {
        const SIZE size = controls.TranscriptSize();
        const double c = Median(controlsAlone);
        std::printf("the same trip's work on bare controls (a transcript of %ldx%ld): %.2f ms median; the share is "
                    "%.2f of it\n",
                    size.cx, size.cy, c, c > 0 ? (w - b) / c : 0.0);
        RecordProperty("bare_controls_ms", std::to_string(c));
    } else {
        std::printf("the same trip's work on bare controls: left out, no room for them beside the window\n");
    }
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
