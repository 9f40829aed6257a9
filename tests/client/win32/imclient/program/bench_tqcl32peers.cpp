// What peers send at once, through the real stack into TQCL32.exe: the test
// server makes bob (signed in on a provider in this process) flood alice
// with messages, has many people join their conversation, and invites her
// many times. A thread of this process asks every thread of the client
// that has windows for WM_NULL all along (SendMessageTimeout), and the
// table printed at the end gives, per case, the longest any window took to
// answer, how often that was over 100 ms, and how long the client took to
// show everything. Only what must hold is asserted: every message and join
// shows, every invitation is shown once and can be answered, no more than
// a few invitation dialogs are open at once.
//
// As a test it runs small counts; TQ_BENCH_PEERS=full runs the full sizes
// (300 messages of 2 KB within 0.6 s, 2,000 joins, 200 invitations);
// TQ_BENCH_JOINS=N sets the number of joins alone.
#include "tqcl32fixture.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

using namespace tqcl32test;

double NowMs()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * (double)t.QuadPart / (double)frequency.QuadPart;
}

bool FullSizes()
{
    const char *v = getenv("TQ_BENCH_PEERS");
    return v && !strcmp(v, "full");
}

// TQ_BENCH_JOINS=N sets the number of joins alone (a size between the two).
int JoinCount(bool full)
{
    const char *v = getenv("TQ_BENCH_JOINS");
    const int n = v ? atoi(v) : 0;
    return n > 0 ? n : full ? 2000 : 50;
}

// Asks one window of each of the process's threads that own top-level
// windows for WM_NULL, over and over, and keeps the longest wait.
class AnswerProbe {
public:
    explicit AnswerProbe(DWORD pid) : m_pid(pid), m_thread([this] { Run(); }) {}
    ~AnswerProbe() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double Longest() const { return m_longest; }
    // When the longest wait began (NowMs).
    double LongestAt() const { return m_longestAt; }
    int Over100() const { return m_over; }
    int Asked() const { return m_asked; }

private:
    struct Visit {
        DWORD pid;
        std::map<DWORD, HWND> byThread;
    };
    static BOOL CALLBACK Collect(HWND w, LPARAM lp)
    {
        Visit *v = reinterpret_cast<Visit *>(lp);
        DWORD owner = 0;
        const DWORD thread = GetWindowThreadProcessId(w, &owner);
        if (owner == v->pid)
            v->byThread.emplace(thread, w);
        return TRUE;
    }
    void Run()
    {
        while (!m_stop) {
            Visit v = {m_pid, {}};
            EnumWindows(Collect, reinterpret_cast<LPARAM>(&v));
            for (const auto &t : v.byThread) {
                DWORD_PTR answer = 0;
                const double start = NowMs();
                SendMessageTimeoutW(t.second, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer);
                const double waited = NowMs() - start;
                if (waited > m_longest) {
                    m_longest = waited;
                    m_longestAt = start;
                }
                if (waited > 100)
                    m_over++;
                m_asked++;
            }
            Sleep(5);
        }
    }

    DWORD m_pid;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_longest{0}, m_longestAt{0};
    std::atomic<int> m_over{0}, m_asked{0};
    std::thread m_thread;
};

struct PeerCase {
    explicit PeerCase(std::string what) : name(std::move(what)) {}
    std::string name;
    double longest = 0, total = 0;
    int over = 0, asked = 0;
    std::string note;
};

class Tqcl32Peers : public Tqcl32Conversation {
protected:
    // A conversation bob starts with alice by a first message; its window
    // in the client, shown with that message.
    HWND OpenFromBob(Peer &bob, const std::wstring &first, CComPtr<ITQConference> &conference)
    {
        const std::vector<HWND> before = TopWindows(m_client.dwProcessId, L"Conversation");
        EXPECT_EQ(S_OK, ProvUserCreateConference(bob.user, &conference));
        EXPECT_EQ(S_OK, ProvConferenceAddParticipant(conference, L"alice"));
        Say(conference, first.c_str());
        HWND window = nullptr;
        Pump([&] {
            for (HWND w : TopWindows(m_client.dwProcessId, L"Conversation"))
                if (std::find(before.begin(), before.end(), w) == before.end())
                    window = w;
            return window != nullptr;
        });
        EXPECT_TRUE(window) << "the window of " << Narrow(first) << "; open: " << WindowsOf(m_client.dwProcessId);
        if (window) {
            EXPECT_TRUE(ShowsText(window, Narrow(first))) << "the first message shows";
        }
        return window;
    }
    static HWND TranscriptOf(HWND window) { return Descendant(Descendant(window, L"TQConvViewer"), L"RichEdit"); }
    // Waits until the transcript holds `text`: read whole only when its
    // length has stood still for a moment (reading it is work for the
    // client's thread too).
    bool ShowsText(HWND window, const std::string &text, DWORD ms = 30000)
    {
        HWND transcript = TranscriptOf(window);
        LRESULT last = -1;
        return transcript && Pump(
                                 [&] {
                                     const LRESULT length = TextLength(transcript);
                                     const bool still = length == last;
                                     last = length;
                                     return still && length > 0 && Narrow(WindowText(transcript)).find(text) !=
                                                                       std::string::npos;
                                 },
                                 ms);
    }
    static std::string Guid(ITQConference *conference)
    {
        return Narrow(std::wstring((const wchar_t *)ProvConferenceGetGuid(conference)));
    }
    static size_t Count(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            n++;
        return n;
    }
    static std::vector<HWND> InvitationDialogs(DWORD pid)
    {
        std::vector<HWND> found;
        for (HWND w : TopWindows(pid, L"#32770"))
            if (GetDlgItem(w, IDC_INVITATION_BANNER))
                found.push_back(w);
        return found;
    }

    // The kept text of the conversation whose text holds `mark` (through the
    // automation object: the window shows only the newest part).
    static std::string RecordText(ITQClient2 *api, const std::string &mark)
    {
        long count = 0;
        api->GetConversationCount(&count);
        for (long i = 0; i < count; i++) {
            CComPtr<ITQCConversation2> conversation;
            BSTR text = nullptr;
            if (FAILED(api->GetConversation(i, &conversation)) || !conversation ||
                FAILED(conversation->GetText(TQCFmtPlain, &text)))
                continue;
            const std::string kept = Narrow(text ? text : L"");
            SysFreeString(text);
            if (kept.find(mark) != std::string::npos)
                return kept;
        }
        return std::string();
    }
    // A case's line as soon as it is done (a later case may not finish),
    // kept for the table at the end.
    void Print(const PeerCase &r)
    {
        std::printf("peer case: %s: longest answer %.1f ms, %d of %d over 100 ms, all shown after %.0f ms %s\n",
                    r.name.c_str(), r.longest, r.over, r.asked, r.total, r.note.c_str());
        RecordProperty("longest_ms_" + std::to_string(m_cases.size()), std::to_string(r.longest));
        m_cases.push_back(r);
    }

    std::vector<PeerCase> m_cases;
};

TEST_F(Tqcl32Peers, FloodsJoinsAndInvitationsShowWhileEveryWindowAnswers)
{
    const bool full = FullSizes();
    const int messages = full ? 300 : 20, messageBytes = 2048, spreadMs = full ? 600 : 40;
    const int joiners = JoinCount(full), invitations = full ? 200 : 8;
    const DWORD waitMs = full ? 600000 : 60000;
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    const std::string nonce = std::to_string(GetTickCount());

    // A flood of messages into one conversation.
    {
        CComPtr<ITQConference> conference;
        HWND window = OpenFromBob(bob, L"flood here " + std::wstring(nonce.begin(), nonce.end()), conference);
        ASSERT_TRUE(window);
        PeerCase row{"flood: " + std::to_string(messages) + " messages of 2 KB in " + std::to_string(spreadMs) + " ms"};
        AnswerProbe probe(pid);
        const double start = NowMs();
        const std::string answer = control.Send("flood bob " + Guid(conference) + " " + std::to_string(messages) + " " +
                                                std::to_string(messageBytes) + " " + std::to_string(spreadMs));
        ASSERT_NE(std::string::npos, answer.find("\"ok\":true")) << answer;
        const std::string last = "flood " + std::to_string(messages) + "/" + std::to_string(messages) + " ";
        EXPECT_TRUE(ShowsText(window, last, waitMs)) << "the last message shows";
        row.total = NowMs() - start;
        probe.Stop();
        row.longest = probe.Longest(), row.over = probe.Over100(), row.asked = probe.Asked();
        const std::string kept = RecordText(api, "flood here " + nonce);
        EXPECT_EQ((size_t)messages, Count(kept, "/" + std::to_string(messages) + " alpha")) << "every message is kept";
        EXPECT_LT(kept.find("flood 1/"), kept.find(last)) << "in the order sent";
        Print(row);
        // The next conversation with bob gets a window of its own.
        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(Pump([&] { return !IsWindow(window); })) << "the flood's window closes";
    }

    // Many people join one conversation.
    {
        CComPtr<ITQConference> conference;
        HWND window = OpenFromBob(bob, L"joins here " + std::wstring(nonce.begin(), nonce.end()), conference);
        ASSERT_TRUE(window);
        PeerCase row{"joins: " + std::to_string(joiners) + " people join one conversation"};
        AnswerProbe probe(pid);
        const double start = NowMs();
        const std::string answer = control.Send("joins bob " + Guid(conference) + " " + std::to_string(joiners));
        ASSERT_NE(std::string::npos, answer.find("\"ok\":true")) << answer;
        const std::string lastJoiner = "joiner" + std::to_string(joiners);
        // Each join is shown after the participant's presence and name are
        // read: a larger TQ_BENCH_JOINS waits longer.
        const DWORD joinWaitMs = std::max<DWORD>(waitMs, (DWORD)joiners * 100);
        EXPECT_TRUE(ShowsText(window, lastJoiner, joinWaitMs)) << "the last join shows";
        row.total = NowMs() - start;
        probe.Stop();
        row.longest = probe.Longest(), row.over = probe.Over100(), row.asked = probe.Asked();
        row.note = "(longest began " + std::to_string((int)(probe.LongestAt() - start)) + " ms in)";
        EXPECT_EQ((size_t)joiners, Count(RecordText(api, "joins here " + nonce), ",o=quillet"))
            << "a line for every join";
        Print(row);
    }

    // Many invitations at once: each is shown and declined in turn.
    {
        PeerCase row{"invitations: " + std::to_string(invitations) + " at once, each declined"};
        AnswerProbe probe(pid);
        const double start = NowMs();
        const std::string answer =
            control.Send("invites bob alice " + std::to_string(invitations) + " invited " + nonce);
        ASSERT_NE(std::string::npos, answer.find("\"ok\":true")) << answer;
        std::set<HWND> declined;
        size_t mostOpen = 0;
        Pump(
            [&] {
                const std::vector<HWND> open = InvitationDialogs(pid);
                mostOpen = std::max(mostOpen, open.size());
                for (HWND w : open)
                    if (declined.insert(w).second)
                        PostMessageW(w, WM_COMMAND, IDNO, 0);
                return declined.size() >= (size_t)invitations && open.empty();
            },
            waitMs);
        row.total = NowMs() - start;
        probe.Stop();
        row.longest = probe.Longest(), row.over = probe.Over100(), row.asked = probe.Asked();
        row.note = "at most " + std::to_string(mostOpen) + " dialogs open at once";
        EXPECT_EQ((size_t)invitations, declined.size()) << "every invitation was shown";
        EXPECT_LE(mostOpen, 3u) << "only a few dialogs at once";
        // Each declined by its own answer, none by the client on its own.
        Pump([] { return false; }, 1000);
        EXPECT_TRUE(InvitationDialogs(pid).empty()) << "none shown twice";
        const std::string log = control.Send("log");
        EXPECT_EQ((size_t)invitations, Count(log, "\"command\":\"rejectconf\""));
        Print(row);
    }

    std::printf("what peers send, through TQCL32.exe (%s sizes; probed with WM_NULL from another thread):\n",
                full ? "full" : "test");
    std::printf("  %-52s %12s %9s %10s\n", "case", "longest ms", "over 100", "shown in ms");
    for (const PeerCase &r : m_cases)
        std::printf("  %-52s %12.1f %9d %10.0f  %s\n", r.name.c_str(), r.longest, r.over, r.total, r.note.c_str());

    bob.SignOut();
    EndClient(main, api);
    EXPECT_EQ(std::string::npos, Report().find("Problem:")) << Report();
}

} // namespace
