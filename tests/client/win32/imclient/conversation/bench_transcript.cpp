// The transcript's windowed benchmark: 10,000 received messages (plain,
// formatted, with emoticons) on the road of a conversation window (the
// sender's line with its time, the RTF, its emoticons as pictures). It
// prints what appending a message to the visible transcript costs around
// the 100th and around the 10,000th (means of a hundred each, every message
// its own batch drawn once; the messages between go in as one batch), what
// rendering all 10,000 into a new viewer
// costs (as a batch, the way a loaded history or an array of entries goes
// in), the same messages as entries of a loaded history into a new viewer
// (many entries at once, their emoticon texts made pictures at the end), and
// beside them, in the same process right before, the bare rich-edit control
// fed the same streams as the client: for the received messages one stream
// for each sender's line and one for each message, at the end of its text;
// for the loaded entries one RTF text of them all, the way the client puts a
// run of entries in (plain, and with the client's formatting: a bold
// coloured sender, a grey time, the messages' own runs); and this machine's
// memcpy rate for scale; and one received message of 500
// to 2,000 emoticon forms, whose cost per form stays flat where it is linear;
// and what a flood of 2 KB one-line messages costs at the transcript's
// bound: the message that drops the oldest part, and the plain text of such
// a message read through the hidden control.
// Figures are printed, not asserted. TQ_BENCH_MESSAGES sets another number
// of messages than 10,000 (the test run sets a small one, so that the
// benchmark keeps working without taking minutes; figures come from a run
// by hand without it).
#include <gtest/gtest.h>
#include <richedit.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convtest.h"

namespace {

// The number of messages: 10,000 unless TQ_BENCH_MESSAGES says otherwise
// (at least 300: the appends around the 100th and the last need them).
int MessageCount()
{
    const char *v = getenv("TQ_BENCH_MESSAGES");
    const int n = v ? atoi(v) : 0;
    return n <= 0 ? 10000 : std::max(n, 300);
}

double Seconds()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

// Megabytes per second of a plain memcpy, best of a few runs.
double MemcpyRate()
{
    const size_t size = 16 << 20;
    std::vector<char> from(size, 'x'), to(size);
    double best = 1e9;
    for (int run = 0; run < 5; run++) {
        double t = Seconds();
        memcpy(to.data(), from.data(), size);
        t = Seconds() - t;
        if (t < best)
            best = t;
        from[(size_t)run] = to[size - 1 - (size_t)run];
    }
    return (double)size / best / 1e6;
}

std::string Message(int i)
{
    const std::string head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue200;}\\f0\\fs20 ";
    const std::string n = std::to_string(i);
    switch (i % 3) {
    case 0:
        return head + "Message " + n + ", plain words of an ordinary line\\par}";
    case 1:
        return head + "Message " + n + ", \\b bold\\b0  and \\cf1\\i blue\\i0\\cf0  words\\par}";
    default:
        return head + "Message " + n + " with a smile :) and a wink ;-) too\\par}";
    }
}

// The text of message i between its header and its closing paragraph.
std::string Body(int i)
{
    const std::string m = Message(i);
    const size_t from = m.find("\\fs20 ") + 6, to = m.rfind("\\par}");
    return m.substr(from, to - from);
}

// The entries as one RTF text: the sender's line and the message each a
// paragraph, as plain text or with the client's formatting.
std::string EntriesAsRtf(int count, bool formatted)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue200;"
                      "\\red128\\green128\\blue128;\\red0\\green96\\blue0;}\\f0\\fs20 ";
    for (int i = 0; i < count; i++) {
        const char *sender = i % 2 ? "Bob Demo" : "Carol Demo";
        if (formatted) {
            rtf += std::string("{\\b\\cf3 ") + sender + "} {\\cf2 (12:00:00)}\\par " + Body(i) + "\\par ";
        } else {
            // The messages' texts are ASCII.
            const std::wstring wide = (const wchar_t *)CFullTextWnd::RtfToPlainText(Message(i).c_str());
            rtf += std::string(sender) + " (12:00:00)\\par " + std::string(wide.begin(), wide.end()) + "\\par ";
        }
    }
    return rtf + "}";
}

// The streams a conversation window feeds its control for received messages:
// the sender's line with its time, then the message's own RTF.
std::vector<std::string> ReceivedStreams(int count)
{
    std::vector<std::string> streams;
    streams.reserve((size_t)count * 2);
    for (int i = 0; i < count; i++) {
        const char *sender = i % 2 ? "Bob Demo" : "Carol Demo";
        streams.push_back(std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red128\\green128\\blue128;"
                                      "\\red0\\green96\\blue0;}\\f0\\fs20 {\\b\\cf2 ") +
                          sender + "} {\\cf1 (12:00:00)}\\par}");
        streams.push_back(Message(i));
    }
    return streams;
}

struct RtfSource {
    const std::string *text;
    size_t at;
};

DWORD CALLBACK ReadRtf(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG *got)
{
    RtfSource *source = reinterpret_cast<RtfSource *>(cookie);
    const size_t n = std::min((size_t)size, source->text->size() - source->at);
    memcpy(buffer, source->text->data() + source->at, n);
    source->at += n;
    *got = (LONG)n;
    return 0;
}

class TranscriptBench : public conv::TranscriptTest {
protected:
    // Message i as a conversation window shows a received one; its cost in
    // seconds.
    double Append(int i)
    {
        std::string rtf = Message(i);
        const double t = Seconds();
        view().AddNoticeLine(ConvTime::Valid(45364.5 + i / 86400.0), i % 2 ? L"Bob Demo" : L"Carol Demo", true,
                             1 + i % 2, 0);
        const long start = view().GetTextLength();
        view().AddRtfMessage(rtf);
        view().ReplaceEmoticons(start, 0);
        return Seconds() - t;
    }

    // Mean microseconds of appending messages [from, to) one by one to the
    // visible transcript, each drawn once when it is in.
    double AppendLive(int from, int to)
    {
        double sum = 0;
        for (int i = from; i < to; i++) {
            const double t = Seconds();
            view().BeginBatch();
            Append(i);
            view().EndBatch();
            ::UpdateWindow(view().m_hWnd);
            sum += Seconds() - t;
        }
        return sum / (to - from) * 1e6;
    }

    // Seconds for the bare control (in a fresh window, not drawing while
    // the text goes in) to take the streams, each at the end of its text,
    // and be drawn; the characters it then holds in *length.
    double BareStreams(const std::vector<std::string> &streams, long *length)
    {
        HWND bare = CreateWindowExW(0, L"RichEdit20W", L"",
                                    WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_MULTILINE, 0, 0, 500, 400,
                                    bench.hwnd(), nullptr, nullptr, nullptr);
        EXPECT_TRUE(bare);
        if (!bare)
            return 0;
        SendMessageW(bare, EM_LIMITTEXT, 0, 0);
        SendMessageW(bare, EM_SETUNDOLIMIT, 0, 0);
        const double t = Seconds();
        SendMessageW(bare, WM_SETREDRAW, FALSE, 0);
        for (const std::string &rtf : streams) {
            RtfSource source{&rtf, 0};
            EDITSTREAM stream = {};
            stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
            stream.pfnCallback = ReadRtf;
            SendMessageW(bare, EM_SETSEL, (WPARAM)-1, -1);
            SendMessageW(bare, EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
        }
        SendMessageW(bare, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(bare, nullptr, TRUE);
        UpdateWindow(bare);
        const double took = Seconds() - t;
        *length = (long)SendMessageW(bare, WM_GETTEXTLENGTH, 0, 0);
        DestroyWindow(bare);
        return took;
    }

    // Seconds for messages [from, to) as one batch, the control drawn once
    // at its end.
    double AppendBatch(int from, int to)
    {
        const double t = Seconds();
        view().BeginBatch();
        for (int i = from; i < to; i++)
            Append(i);
        view().EndBatch();
        ::UpdateWindow(view().m_hWnd);
        return Seconds() - t;
    }
};

TEST_F(TranscriptBench, TenThousandMessages)
{
    const int messages = MessageCount();
    view().m_longTextNoticeOff = true;
    AppendLive(0, 50);
    const double at100 = AppendLive(50, 150);
    AppendBatch(150, messages - 100);
    const double at10000 = AppendLive(messages - 100, messages);
    const long kept = view().GetTextLength();

    // A new viewer, all messages at once.
    TearDown();
    SetUp();
    view().m_longTextNoticeOff = true;
    const double whole = AppendBatch(0, messages);
    const long pictures = Objects();
    EXPECT_GT(pictures, 0);

    // The bare control fed the same streams, right before the viewers it is
    // set beside.
    long bareLength[3] = {0, 0, 0};
    const double bareReceived = BareStreams(ReceivedStreams(messages), &bareLength[2]);
    const double barePlain = BareStreams({EntriesAsRtf(messages, false)}, &bareLength[0]);
    const double bareFormatted = BareStreams({EntriesAsRtf(messages, true)}, &bareLength[1]);
    EXPECT_GT(bareLength[0], 0);

    // A new viewer, the messages as loaded entries (their text only, as a
    // history keeps it), with and without emoticon pictures.
    double loaded[2] = {0, 0};
    long loadedPictures = 0;
    for (int withPictures = 0; withPictures < 2; withPictures++) {
        TearDown();
        SetUp();
        std::vector<CFullTextWndMessage> entries;
        entries.reserve(messages);
        for (int i = 0; i < messages; i++) {
            std::wstring text = (const wchar_t *)CFullTextWnd::RtfToPlainText(Message(i).c_str());
            // Without pictures: the forms left out.
            for (const wchar_t *form : {L" :)", L" ;-)"})
                for (size_t at; !withPictures && (at = text.find(form)) != std::wstring::npos;)
                    text.erase(at, wcslen(form));
            entries.emplace_back(i % 2 ? L"Bob Demo" : L"Carol Demo", L"(12:00:00)", text.c_str(), 0, L"", L"", L"", L"");
        }
        std::vector<CFullTextWndMessage *> pointers;
        for (CFullTextWndMessage &e : entries)
            pointers.push_back(&e);
        const double t = Seconds();
        view().BeginBatch();
        view().AddMessages(pointers.data(), pointers.size());
        // What is still a form after the entries are in (nothing, as they
        // go in with their pictures) is made a picture.
        view().ReplaceEmoticons(0, 0);
        view().EndBatch();
        ::UpdateWindow(view().m_hWnd);
        loaded[withPictures] = Seconds() - t;
        if (withPictures)
            loadedPictures = Objects();
    }

    const double rate = MemcpyRate();
    printf("[bench] transcript of %d messages (a third each plain, formatted, with two emoticons); the control "
           "keeps the last %ld characters\n",
           messages, kept);
    printf("[bench] appending a message to the visible transcript: around the 100th %.0f us, around the %dth "
           "%.0f us (x%.2f)\n",
           at100, messages, at10000, at10000 / at100);
    printf("[bench] all %d into a new viewer: %.0f ms (%.0f us a message, %ld pictures kept)\n", messages,
           whole * 1e3, whole / messages * 1e6, pictures);
    printf("[bench] as %d loaded entries into a new viewer: %.0f ms; with their emoticons as pictures (%ld): %.0f ms\n",
           messages, loaded[0] * 1e3, loadedPictures, loaded[1] * 1e3);
    printf("[bench] the bare control fed the same streams: the %d received messages as the window feeds them "
           "(a stream for each sender's line and each message) %.0f ms (%ld characters); the %d entries as one RTF "
           "text: %.0f ms plain (%ld characters), %.0f ms with the client's formatting (%ld characters)\n",
           messages, bareReceived * 1e3, bareLength[2], messages, barePlain * 1e3, bareLength[0],
           bareFormatted * 1e3, bareLength[1]);
    printf("[bench] against the bare control fed the same streams: all received x%.2f; loaded entries x%.2f, with "
           "pictures x%.2f\n",
           whole / bareReceived, loaded[0] / bareFormatted, loaded[1] / bareFormatted);
    printf("[bench] memcpy %.0f MB/s: the render of all is as long as copying %.0f MB\n", rate, rate * whole);
}

// One message of n forms on the road of a received message: the first
// become pictures, the rest stay text.
TEST_F(TranscriptBench, MessagesOfManyEmoticonForms)
{
    for (int forms : {500, 1000, 2000}) {
        TearDown();
        SetUp();
        std::string rtf = "{\\rtf1\\ansi many";
        for (int i = 0; i < forms; i++)
            rtf += i % 2 ? " :)" : " ;-)";
        rtf += "\\par}";
        const double t = Seconds();
        view().AddNoticeLine(ConvTime::Valid(45364.5), L"Bob Demo", true, 1, 0);
        const long start = view().GetTextLength();
        view().AddRtfMessage(rtf);
        view().ReplaceEmoticons(start, 0);
        ::UpdateWindow(view().m_hWnd);
        const double total = Seconds() - t;
        printf("[bench] one message of %d emoticon forms: %.0f ms, %.1f us a form, %ld pictures\n", forms, total * 1e3,
               total / forms * 1e6, Objects());
    }
}

// A message of 2 KB of short words in one line (as a flood sends them),
// added when the transcript has passed its bound: the oldest 10,240
// characters go first. Beside it, the plain text of the same message read
// through the hidden control (the conversation window reads it that way when
// the drop has moved its positions).
TEST_F(TranscriptBench, OneLineMessagesAtTheTranscriptsBound)
{
    auto message = [](int k) {
        std::string text = "flood " + std::to_string(k) + " ";
        static const char *const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
        for (size_t w = 0; text.size() < 2048; w++)
            text += std::string(kWords[w % 8]) + " ";
        return "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 " + text + "\\par}";
    };
    int k = 0;
    view().BeginBatch();
    while (view().GetTextLength() <= 62000) {
        view().AddNoticeLine(ConvTime::Valid(45364.5), L"Bob Demo", true, 1, 0);
        std::string rtf = message(++k);
        view().AddRtfMessage(rtf);
    }
    view().EndBatch();
    ::UpdateWindow(view().m_hWnd);
    const long before = view().GetTextLength();
    std::string rtf = message(++k);
    // With the drawing off around it, as the conversation window adds a
    // message, and painted after.
    double t = Seconds();
    view().SendMessage(WM_SETREDRAW, FALSE, 0);
    view().AddNoticeLine(ConvTime::Valid(45364.5), L"Bob Demo", true, 1, 0);
    view().AddRtfMessage(rtf);
    const double added = Seconds() - t;
    t = Seconds();
    view().SendMessage(WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(view().m_hWnd, nullptr, FALSE);
    ::UpdateWindow(view().m_hWnd);
    const double painted = Seconds() - t;
    EXPECT_LT(view().GetTextLength(), before) << "the oldest part went";
    t = Seconds();
    const _bstr_t plain = CFullTextWnd::RtfToPlainText(message(k).c_str());
    const double read = Seconds() - t;
    EXPECT_GT(plain.length(), 2000u);
    printf("[bench] a 2 KB one-line message past the bound (%ld characters): %.1f ms with the drop of the oldest "
           "part, then %.1f ms to paint; its plain text through the hidden control: %.1f ms\n",
           before, added * 1e3, painted * 1e3, read * 1e3);
    wb::Pump();
}

} // namespace
