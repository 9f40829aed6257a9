// What long messages from a peer cost the running client: bob's provider
// sends each case to alice's TQCL32.exe through the test server, and a
// thread of this process pings alice's conversation window (WM_NULL through
// SendMessageTimeout, one at a time) while the window shows it. The table
// prints the longest a ping waited for each case, from the moment bob sends
// until the short message bob sends after it shows. As a test the cases are
// small; TQ_BENCH_FULL=1 runs them at the sizes a misbehaving peer sends,
// and TQ_BENCH_CASE=TEXT only the cases whose name holds TEXT.
// Figures are printed, not asserted; the test asserts that every case was
// shown and the window answered after it.
#include "tqcl32fixture.h"

#include <stdio.h>
#include <stdlib.h>

namespace peertexts {

using namespace tqcl32test;

double NowMs()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return 1000.0 * (double)t.QuadPart / (double)f.QuadPart;
}

// Pings a window from a thread of its own, the next a few milliseconds after
// the last was answered, and keeps the longest wait since the last Reset.
class WindowPinger {
public:
    explicit WindowPinger(HWND window) : m_window(window), m_thread([this] { Run(); }) {}
    ~WindowPinger()
    {
        m_stop = true;
        m_thread.join();
    }
    void Reset() { m_longest = 0; }
    double Longest() const { return m_longest; }
    int Unanswered() const { return m_unanswered; }

private:
    void Run()
    {
        while (!m_stop) {
            const double t = NowMs();
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer))
                m_unanswered++;
            const double waited = NowMs() - t;
            if (waited > m_longest)
                m_longest = waited;
            Sleep(3);
        }
    }
    HWND m_window;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_longest{0};
    std::atomic<int> m_unanswered{0};
    std::thread m_thread;
};

struct PeerCase {
    std::string what;
    std::wstring text; // RTF (or plain text) as bob sends it
};

std::wstring Wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }

std::vector<PeerCase> Cases(bool full)
{
    std::vector<PeerCase> cases;
    const std::string head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    cases.push_back({"a short plain message", Wide(head + "hello there\\par}")});
    for (int forms : full ? std::vector<int>{1000, 5000} : std::vector<int>{100}) {
        std::string rtf = head;
        for (int i = 0; i < forms; i++)
            rtf += i % 2 ? " :)" : " ;-)";
        cases.push_back({"one line of " + std::to_string(forms) + " emoticon forms", Wide(rtf + "\\par}")});
    }
    const size_t wordBytes = full ? 15000 : 1000;
    std::string words;
    for (int i = 0; words.size() < wordBytes; i++)
        words += (i ? " " : "") + std::string(i % 3 ? "word" : "text");
    cases.push_back({std::to_string(wordBytes / 1000) + " KB of short words, plain text", Wide(words)});
    const int paragraphs = full ? 23000 : 30; // under the 1 MiB a received text may hold
    std::string rtf = head;
    for (int i = 0; i < paragraphs; i++)
        rtf += "{\\b line} " + std::to_string(i) + " of many short paragraphs\\par ";
    rtf += "}";
    cases.push_back({std::to_string(rtf.size() / 1024) + " KB RTF of " + std::to_string(paragraphs) + " paragraphs",
                     Wide(rtf)});
    return cases;
}

// Bob's provider sends the text; its refusal (a text past what the sender's
// provider takes) comes back.
HRESULT SayAs(ITQConference *conference, TQTextFormat format, const std::wstring &text)
{
    CComPtr<ITQSendInstantMessage> message;
    HRESULT hr = ProvConferenceCreateMessage(conference, &message);
    if (SUCCEEDED(hr))
        hr = ProvSendInstantMessageSetText(message, format, _bstr_t(text.c_str()));
    if (SUCCEEDED(hr))
        hr = ProvSendInstantMessageSend(message);
    return hr;
}

// A CTest part of its own (the conversation part has enough to do).
class Tqcl32PeerTexts : public Tqcl32Conversation {};


TEST_F(Tqcl32PeerTexts, BenchLongPeerMessagesKeepTheWindowAnswering)
{
    const char *fullSetting = getenv("TQ_BENCH_FULL");
    const bool full = fullSetting && *fullSetting == '1';
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api));
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQConference> toAlice;
    ASSERT_EQ(S_OK, ProvUserCreateConference(bob.user, &toAlice));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(toAlice, L"alice"));
    const std::wstring run = std::to_wstring(GetTickCount());
    ASSERT_NO_FATAL_FAILURE(Say(toAlice, (L"start " + run).c_str()));
    HWND window = WaitForConversation();
    ASSERT_NE(nullptr, window);
    HWND transcript = Descendant(window, L"RichEdit", 1335);
    ASSERT_NE(nullptr, transcript);
    auto shows = [&](const std::wstring &text) {
        const LRESULT n = SendMessageW(transcript, WM_GETTEXTLENGTH, 0, 0);
        std::wstring all((size_t)n + 1, L'\0');
        all.resize((size_t)SendMessageW(transcript, WM_GETTEXT, (WPARAM)n + 1, (LPARAM)&all[0]));
        return all.find(text) != std::wstring::npos;
    };
    ASSERT_TRUE(Pump([&] { return shows(L"start " + run); })) << "the first message shows";

    WindowPinger pinger(window);
    struct Row {
        std::string what;
        double longest, shown;
    };
    std::vector<Row> rows;
    const char *only = getenv("TQ_BENCH_CASE");
    int n = 0;
    for (const PeerCase &c : Cases(full)) {
        if (only && *only && c.what.find(only) == std::string::npos)
            continue;
        const std::wstring done = L"case " + std::to_wstring(++n) + L" of " + run + L" done";
        Sleep(50);
        pinger.Reset();
        const double t = NowMs();
        // Past what a sender's engine takes (4 KB, the full sizes only) a
        // text is not offered to bob's provider, whose own conversion of it
        // would be on the clock: a misbehaving peer's comes through the
        // server all the same.
        const bool fits = c.text.size() < 4096;
        const HRESULT sent =
            fits ? SayAs(toAlice, c.text.compare(0, 5, L"{\\rtf") == 0 ? TQFmtRTF : TQFmtPlain, c.text) : E_FAIL;
        EXPECT_TRUE(SUCCEEDED(sent) || !fits) << c.what;
        std::string how;
        if (FAILED(sent)) {
            EXPECT_TRUE(full) << c.what;
            const std::string answer =
                control.Send("say bob " + Narrow(std::wstring((const wchar_t *)ProvConferenceGetGuid(toAlice))) + " " +
                             std::string(c.text.begin(), c.text.end()));
            ASSERT_NE(std::string::npos, answer.find("\"ok\":true")) << c.what << ": " << answer.substr(0, 200);
            how = " (sent by the server)";
        }
        ASSERT_NO_FATAL_FAILURE(Say(toAlice, done.c_str()));
        ASSERT_TRUE(Pump([&] { return shows(done); }, full ? 600000 : 60000)) << c.what;
        const double shown = NowMs() - t;
        Sleep(50);
        rows.push_back({c.what + how, pinger.Longest(), shown});
        printf("[bench]   %-64s longest wait %.0f ms, shown after %.0f ms\n", rows.back().what.c_str(),
               rows.back().longest, shown);
        fflush(stdout);
    }
    EXPECT_EQ(0, pinger.Unanswered());
    printf("[bench] long messages from a peer, through the test server into TQCL32.exe (%s sizes):\n",
           full ? "full" : "test");
    printf("[bench]   %-64s %12s %12s\n", "case", "longest ms", "shown ms");
    for (const Row &r : rows)
        printf("[bench]   %-64s %12.0f %12.0f\n", r.what.c_str(), r.longest, r.shown);
    fflush(stdout);
    EndClient(main, api);
}

} // namespace peertexts
