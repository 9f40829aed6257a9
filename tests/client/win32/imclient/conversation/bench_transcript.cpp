// The transcript's windowed benchmark: 10,000 received messages (plain,
// formatted, with emoticons) rendered into a new viewer on the road of a
// conversation window (the sender's line with its time, the RTF, its
// emoticons as pictures). It prints what appending the 100th and the
// 10,000th message cost (means of the hundred around each), the whole
// rendering, the bare control's cost for the same lines without formats or
// pictures, and this machine's memcpy rate for scale. Figures are printed,
// not asserted.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "convtest.h"

namespace {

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

class TranscriptBench : public conv::TranscriptTest {};

TEST_F(TranscriptBench, TenThousandMessages)
{
    const int kMessages = 10000;
    view().m_longTextNoticeOff = true;
    std::vector<double> cost(kMessages);
    const double begin = Seconds();
    for (int i = 0; i < kMessages; i++) {
        std::string rtf = Message(i);
        const double t = Seconds();
        view().AddNoticeLine(ConvTime::Valid(45364.5 + i / 86400.0), i % 2 ? L"Bob Demo" : L"Carol Demo", true,
                             1 + i % 2, 0);
        const long start = view().GetTextLength();
        view().AddRtfMessage(rtf);
        view().ReplaceEmoticons(start, 0);
        cost[(size_t)i] = Seconds() - t;
    }
    const double total = Seconds() - begin;
    auto mean = [&](int from, int to) {
        double sum = 0;
        for (int i = from; i < to; i++)
            sum += cost[(size_t)i];
        return sum / (to - from) * 1e6;
    };
    const double at100 = mean(50, 150), at10000 = mean(kMessages - 100, kMessages);
    const long chars = view().GetTextLength();
    const long pictures = Objects();

    // The bare control: the same two lines of each message as plain text at
    // the end, without formats or pictures, into a control of its own.
    HWND bare = CreateWindowExW(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_MULTILINE,
                                0, 0, 500, 400, bench.hwnd(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(bare);
    ShowWindow(owner->m_hWnd, SW_HIDE);
    SendMessageW(bare, EM_LIMITTEXT, 0, 0);
    const double bareBegin = Seconds();
    for (int i = 0; i < kMessages; i++) {
        SendMessageW(bare, EM_SETSEL, (WPARAM)-1, -1);
        SendMessageW(bare, EM_REPLACESEL, FALSE, (LPARAM)L"Bob Demo (12:00:00)\r\n");
        SendMessageW(bare, EM_SETSEL, (WPARAM)-1, -1);
        SendMessageW(bare, EM_REPLACESEL, FALSE, (LPARAM)L"Message 1234, plain words of an ordinary line\r\n");
    }
    const double bareTotal = Seconds() - bareBegin;
    DestroyWindow(bare);

    const double rate = MemcpyRate();
    printf("[bench] transcript of %d messages (a third each plain, formatted, with two emoticons), %ld characters "
           "kept, %ld pictures\n",
           kMessages, chars, pictures);
    printf("[bench] appending a message: around the 100th %.0f us, around the 10,000th %.0f us (x%.2f)\n", at100,
           at10000, at10000 / at100);
    printf("[bench] all %d into a new viewer: %.0f ms (%.0f us a message); the bare control's plain lines: %.0f ms\n",
           kMessages, total * 1e3, total / kMessages * 1e6, bareTotal * 1e3);
    printf("[bench] memcpy %.0f MB/s: the whole render is as long as copying %.0f MB\n", rate, rate * total);
    EXPECT_GT(pictures, 0);
}

} // namespace
