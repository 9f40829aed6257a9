// Received texts on the real stack: Bob's provider sends to the test
// server, Alice's engine and provider hand them to the main window in the
// test's own process (convwnd/convlive.h), which announces each first
// message in the pop-up and opens a conversation window for it. Texts that
// a rich-edit control must not read as they are (groups nested past what
// its reader survives, text that is not RTF at all, thousands of emoticon
// forms) show in the pop-up, the transcript and the record, and the client
// lives on.
#include "convwnd/convlive.h"

#include <richedit.h>
#include <richole.h>

#include "conversation/emoticons.h"

namespace {

using namespace convlive;

std::wstring Nested(int depth)
{
    return L"{\\rtf1\\ansi before " + std::wstring((size_t)depth, L'{') + L"inside" + std::wstring((size_t)depth, L'}') +
           L" after\\par}";
}

class ReceivedLive : public ConvLive {
protected:
    // Bob's text (sent as RTF, whatever it holds) in a conference of its
    // own opens a window; the window once its transcript shows `shown`, or
    // null.
    CConversationWnd *Receive(Peer &bob, const std::wstring &text, const wchar_t *shown,
                              CComPtr<ITQConference> &conference)
    {
        g_imWindows.DestroyAll();
        PurgeConversationWindows();
        g_notification->Hide();
        conference = ConferenceWithAlice(bob);
        Say(conference, text.c_str(), TQFmtRTF);
        CConversationWnd *window = OnlyWindow();
        return window && PumpUntil([&] { return Shows(window, shown); }, 10000) ? window : nullptr;
    }
    // Once the pictures still waiting are in (they go in slices).
    static long Pictures(CConversationWnd *window)
    {
        EXPECT_TRUE(PumpUntil([&] { return !window->Viewer().Transcript().PicturesPending(); }));
        IRichEditOle *ole = nullptr;
        SendMessageW(window->Viewer().Transcript().m_hWnd, EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
        if (!ole)
            return -1;
        const long count = ole->GetObjectCount();
        ole->Release();
        return count;
    }
    static size_t Count(const std::wstring &text, const std::wstring &part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
            n++;
        return n;
    }
};

// Each text is Bob's first message: announced with its text, shown in a new
// window, kept in the record as the text shown.
TEST_F(ReceivedLive, DeepNestingAndPlainTextsShowInThePopUpTheTranscriptAndTheRecord)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    struct Case {
        const char *name;
        std::wstring text;
        std::vector<std::wstring> shown; // in the transcript, the record and the pop-up
    } const cases[] = {
        // The rich-edit reader asserts at about 100 levels and faults deeper;
        // groups past the cleaner's bound lose their braces, never their text.
        {"nested 100 deep", Nested(100), {L"before", L"inside", L"after"}},
        {"nested 1,500 deep", Nested(1500), {L"before", L"inside", L"after"}},
        {"all of it 16 deep",
         L"{\\rtf1\\ansi" + std::wstring(16, L'{') + L"all inside" + std::wstring(16, L'}') + L"\\par}",
         {L"all inside"}},
        // Peers may send plain text, which no event marks as such.
        {"plain text", L"Lunch at noon? Bring {the} \\maps", {L"Lunch at noon? Bring {the} \\maps"}},
        {"plain text of two lines, past ASCII", L"Gr\u00FC\u00DFe aus \u6771\u4EAC\r\nzweite Zeile",
         {L"Gr\u00FC\u00DFe aus \u6771\u4EAC", L"zweite Zeile"}},
        {"plain text opening with a brace", L"{not rtf} :)", {L"{not rtf}"}},
    };
    for (const Case &c : cases) {
        CComPtr<ITQConference> conference;
        CConversationWnd *window = Receive(bob, c.text, c.shown.front().c_str(), conference);
        ASSERT_TRUE(window) << c.name;
        const std::wstring transcript = Transcript(window);
        CConvParts &entries = window->Record().m_entries;
        ASSERT_EQ(1, entries.GetCount()) << c.name;
        const std::wstring recorded = Str(entries.GetAt(0)->m_text);
        const std::wstring popup = g_notification->GetText();
        for (const std::wstring &part : c.shown) {
            EXPECT_NE(std::wstring::npos, transcript.find(part)) << c.name;
            EXPECT_NE(std::wstring::npos, recorded.find(part)) << c.name << ": the record";
            EXPECT_NE(std::wstring::npos, popup.find(part)) << c.name << ": the pop-up";
        }
        EXPECT_EQ(std::wstring::npos, recorded.find(L"\\rtf")) << c.name;
    }
}

// Hundreds of forms in one line: the message shows its beginning, where the
// first forms become pictures and the rest stay text, and a line that tells
// of the rest; the record keeps the whole text.
TEST_F(ReceivedLive, AMessageOfManyEmoticonFormsMakesBoundedPictures)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    const int forms = 500;
    std::wstring text = L"{\\rtf1\\ansi start";
    for (int i = 0; i < forms; i++)
        text += L" :)";
    text += L" end\\par}";
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Receive(bob, text, L"This message is shortened", conference);
    ASSERT_TRUE(window);
    EXPECT_EQ(kMaxMessagePictures, Pictures(window));
    const size_t textForms = Count(Transcript(window), L" :)");
    EXPECT_GT(textForms, 0u) << "forms past the pictures' bound stay text";
    EXPECT_LT(textForms, (size_t)(forms - kMaxMessagePictures)) << "the end is not shown";
    EXPECT_EQ(std::wstring::npos, Transcript(window).find(L" end"));
    CConvParts &entries = window->Record().m_entries;
    ASSERT_EQ(1, entries.GetCount());
    EXPECT_EQ((size_t)forms, Count(Str(entries.GetAt(0)->m_text), L" :)"));
    EXPECT_NE(std::wstring::npos, Str(entries.GetAt(0)->m_text).find(L" end")) << "the record keeps it whole";

    // An ordinary message after it still gets its pictures.
    Say(conference, L"{\\rtf1\\ansi fine :) thanks ;)\\par}", TQFmtRTF);
    ASSERT_TRUE(PumpUntil([&] { return Shows(window, L"thanks"); }));
    EXPECT_EQ(kMaxMessagePictures + 2, Pictures(window));
}

// A burst of long messages that waits in the queue goes in by slices: every
// message whole and in order in the transcript, all of them in the record,
// the oldest part of the transcript dropped, and the notice of that shown
// once, after a whole message.
TEST_F(ReceivedLive, ABurstOfLongMessagesShowsWholeAndInOrder)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    const int count = 50;
    // About 1,700 characters in four paragraphs: shown whole.
    std::wstring words;
    for (int paragraph = 0; paragraph < 4; paragraph++) {
        for (int i = 0; i < 16; i++)
            words += L"alpha bravo charlie delta ";
        words += L"\\par ";
    }
    const std::wstring run = std::to_wstring(GetTickCount());
    auto mark = [](int k) { return L"#" + std::to_wstring(k) + L"#"; };
    auto text = [&](int k) {
        return L"{\\rtf1\\ansi burst " + run + L" " + mark(k) + L" " + words + mark(k) + L"end\\par}";
    };
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Receive(bob, text(1), (mark(1) + L"end").c_str(), conference);
    ASSERT_TRUE(window);
    // Sent without pumping: they wait in the window's queue together.
    for (int k = 2; k <= count; k++)
        Say(conference, text(k).c_str(), TQFmtRTF);
    ASSERT_TRUE(PumpUntil([&] { return Shows(window, (mark(count) + L"end").c_str()); }, 60000));

    const std::wstring transcript = Transcript(window);
    EXPECT_LT(transcript.size(), 62000u + 4000u) << "the oldest part was dropped";
    EXPECT_EQ(std::wstring::npos, transcript.find(mark(1) + L" ")) << "the first message went with it";
    size_t at = 0;
    int shown = 0;
    for (int k = 2; k <= count; k++) {
        const size_t begins = transcript.find(mark(k) + L" "), ends = transcript.find(mark(k) + L"end");
        if (begins == std::wstring::npos) {
            EXPECT_EQ(0, shown) << "message " << k << " is missing after shown ones";
            continue;
        }
        shown++;
        EXPECT_LT(at, begins) << "message " << k << " in order";
        ASSERT_LT(begins, ends) << "message " << k;
        EXPECT_EQ(std::wstring::npos, transcript.substr(begins, ends - begins).find(L"burst"))
            << "message " << k << " whole, nothing inside it";
        at = ends;
    }
    EXPECT_GT(shown, 20);

    CConvParts &entries = window->Record().m_entries;
    ASSERT_EQ(count, entries.GetCount()) << "every message is kept";
    for (int k = 1; k <= count; k++)
        EXPECT_NE(std::wstring::npos, Str(entries.GetAt(k - 1)->m_text).find(mark(k) + L"end")) << k;
    int notices = 0;
    for (const wb::BoxRecord &box : wb::Boxes())
        notices += box.text == Str(LoadResString(IDS_TRANSCRIPT_TRIMMED));
    EXPECT_EQ(1, notices);
}

} // namespace
