// The transcript pane on the real rich-edit control, without a server: after
// each message entry the control, painted as the entry left it, looks
// exactly as when it is painted whole. The entry repaints only what it
// changed, so a part it forgets stays stale on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include <richole.h>

#include "controls/controlhost.h"
#include "convwnd/convviewer.h"
#include "mainwnd/clienthost.h"
#include "settings/prefsstore.h"
#include "util/syslib.h"
#include "winbench.h"

namespace {

std::string Rtf(const std::string &text)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
           "\\f0\\fs20\\cf1 " +
           text + "\\par}";
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hive.ok);
        ASSERT_TRUE(LoadSystemLibrary(L"riched20.dll"));
        SetControlHost(&host);
        ASSERT_TRUE(viewer.CreateViewer(bench.hwnd()));
        viewer.MoveWindow(0, 0, 300, 180);
        viewer.Transcript().m_longTextNoticeOff = true;
        ShowWindow(bench.hwnd(), SW_SHOWNOACTIVATE);
        wb::Pump();
    }
    void TearDown() override
    {
        if (viewer.IsWindow())
            viewer.DestroyWindow();
        SetControlHost(nullptr);
    }
    HWND Control() { return viewer.Transcript().m_hWnd; }
    std::wstring Text()
    {
        _bstr_t text;
        viewer.Transcript().GetText(text);
        return text.length() ? std::wstring(text) : std::wstring();
    }
    // A received message when `plain` is asked for, else an own one.
    void Add(const std::string &text, int sender, bool received = true)
    {
        std::string rtf = Rtf(text);
        _bstr_t plain;
        ASSERT_TRUE(viewer.AddMessage(45000.5 + entries++ / 1440.0, sender ? L"Hank" : L"me", sender, rtf,
                                      received ? &plain : nullptr));
    }
    // The control with its frame as the screen shows it once the pending
    // paints are done.
    wb::Image Shown()
    {
        wb::Pump();
        RECT r;
        GetWindowRect(Control(), &r);
        HDC dc = GetWindowDC(Control());
        wb::Image image = wb::CaptureDc(dc, r.right - r.left, r.bottom - r.top);
        ReleaseDC(Control(), dc);
        return image;
    }
    // Shown() equals the control painted whole; both pictures are saved
    // when they differ.
    void ExpectPaintedWhole(const std::string &why)
    {
        const wb::Image shown = Shown();
        const wb::Image whole = wb::CaptureWindow(Control());
        ASSERT_GT(shown.width, 0);
        ASSERT_EQ(shown.width, whole.width);
        ASSERT_EQ(shown.height, whole.height);
        // How many pixels differ, and where.
        size_t differ = 0;
        RECT where = {shown.width, shown.height, 0, 0};
        for (int y = 0; y < shown.height; y++)
            for (int x = 0; x < shown.width; x++) {
                if (shown.At(x, y) == whole.At(x, y))
                    continue;
                differ++;
                where = {std::min<LONG>(where.left, x), std::min<LONG>(where.top, y),
                         std::max<LONG>(where.right, x + 1), std::max<LONG>(where.bottom, y + 1)};
            }
        EXPECT_EQ(0u, differ) << why << ": within (" << where.left << ", " << where.top << ") - (" << where.right
                              << ", " << where.bottom << ")";
        if (differ) {
            const std::string dir = wb::ScreenshotDir();
            wb::SavePng(shown, dir + "/viewer-stale.png");
            wb::SavePng(whole, dir + "/viewer-whole.png");
        }
    }

    wb::UserHive hive{L"TqConvViewerTest"};
    ClientControlHost host;
    wb::Host bench{320, 200, L"viewer"};
    CConvViewer viewer;
    int entries = 0;
};

TEST_F(Viewer, AnswersTheQueryForAConversationView)
{
    EXPECT_EQ(1, ::SendMessageW(viewer.m_hWnd, WM_USER + 82, 0, 0));
}

TEST_F(Viewer, EachEntryLeavesTheControlAsAWholePaintWould)
{
    // Short and wrapping messages both ways, with emoticons, until the
    // transcript scrolls: the scroll bar comes up on the way, and every
    // later entry moves the text up.
    const std::string wrapping = "a longer message that wraps over more than one line of this narrow window";
    for (int i = 0; i < 14; i++) {
        viewer.SetShowTimestamps(i % 4 == 3);
        Add(i % 3 == 2 ? wrapping : "ping :-) " + std::to_string(i), i % 2, i % 2 != 0);
        ExpectPaintedWhole("entry " + std::to_string(i));
    }
}

TEST_F(Viewer, AnEntryShowsWhatTheLinesAppendedOneByOneShow)
{
    // The entries with the control's drawing off, then the same lines
    // appended while it draws (a line shown before its time is added).
    const std::string texts[] = {"first :-)", "second with {\\b bold} text", "third"};
    auto add = [&](bool entries) {
        for (int i = 0; i < 6; i++) {
            viewer.SetShowTimestamps(i % 2 == 0);
            if (entries) {
                Add(texts[i % 3], i % 3);
                continue;
            }
            CFullTextWnd &t = viewer.Transcript();
            t.AddNoticeLine(ConvTime::Valid(45000.5 + i / 1440.0), i % 3 ? L"Hank" : L"me", i % 2 == 0, i % 3, 0);
            const long start = t.GetTextLength();
            std::string rtf = Rtf(texts[i % 3]);
            ASSERT_TRUE(t.AddRtfMessage(rtf));
            t.ReplaceEmoticons(start, 0);
            t.MoveCaretToEnd();
            t.ScrollCaret();
        }
    };
    add(true);
    const wb::Image entries = wb::CaptureWindow(Control());
    const std::wstring entriesText = Text();
    viewer.Transcript().SetWindowText(L"");
    add(false);
    EXPECT_EQ(entriesText, Text());
    const wb::Image appended = wb::CaptureWindow(Control());
    EXPECT_TRUE(entries.rgb == appended.rgb) << "the pictures differ";
}

TEST_F(Viewer, AnEntryRepaintsWhatElseChangedOnTheScreen)
{
    for (int i = 0; i < 12; i++)
        Add("filler " + std::to_string(i), i % 2);
    wb::Pump();
    HWND control = Control();
    struct Case {
        const char *why;
        std::function<void()> before;
    } cases[] = {
        {"the user's selection on the screen goes",
         [&] {
             // In the entry before the last one.
             const long n = viewer.Transcript().GetTextLength();
             CHARRANGE range = {n - 26, n - 20};
             SendMessageW(control, EM_EXSETSEL, 0, (LPARAM)&range);
             wb::Pump();
         }},
        {"the user had scrolled to the top", [&] { SendMessageW(control, WM_VSCROLL, SB_TOP, 0); }},
        {"the user had scrolled up a little", [&] { SendMessageW(control, WM_VSCROLL, SB_LINEUP, 0); }},
        {"a part of the screen waits to be painted",
         [&] {
             // As when a window that covered it goes away.
             RECT band = {0, 40, 200, 90};
             HDC dc = GetDC(control);
             FillRect(dc, &band, (HBRUSH)GetStockObject(BLACK_BRUSH));
             ReleaseDC(control, dc);
             InvalidateRect(control, &band, FALSE);
         }},
        {"the window was resized", [&] { viewer.MoveWindow(0, 0, 260, 150); }},
    };
    for (const Case &c : cases) {
        wb::Pump();
        c.before();
        Add("after it", 1);
        ExpectPaintedWhole(c.why);
    }
}

TEST_F(Viewer, AnEntryThatDropsTheOldestTextRepaintsTheWhole)
{
    // Over 62,000 characters the transcript drops its oldest part: every
    // line on the screen moves.
    std::string chunk;
    while (chunk.size() < 9000)
        chunk += "a line of a long message\\par ";
    for (int i = 0; i < 8; i++) {
        Add(std::to_string(i) + " " + chunk, 1);
        ExpectPaintedWhole("long entry " + std::to_string(i));
    }
}

// A loaded history's emoticons come back through the transcript's own
// messages: the picture replaces the text the loader selected.
TEST_F(Viewer, ALoadedHistorysEmoticonBecomesItsPicture)
{
    viewer.AddNotice(L"earlier :) talk");
    const std::wstring before = Text();
    const size_t at = before.find(L":)");
    ASSERT_NE(std::wstring::npos, at);
    CHARRANGE range = {(LONG)at, (LONG)at + 2};
    SendMessageW(Control(), EM_EXSETSEL, 0, (LPARAM)&range);
    SendMessageW(Control(), WM_TRANSCRIPT_EMOTICON, 1, 17);
    IRichEditOle *ole = nullptr;
    SendMessageW(Control(), EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    ASSERT_TRUE(ole);
    EXPECT_EQ(1, ole->GetObjectCount());
    ole->Release();
    EXPECT_EQ(std::wstring::npos, Text().find(L":)")) << "the text form is gone";
    EXPECT_NE(std::wstring::npos, Text().find(L" talk"));
}

} // namespace
