// The notification pop-up: its text layout against hostile texts, and the
// window shown at the corner, closed after its time on the bench's clock,
// kept while the mouse is over it, and its clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/clutilsound.h"
#include "controls/notification.h"
#include "controls/notifywrap.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

typedef std::vector<std::wstring> Lines;

// Every character one unit wide, lines `width` units.
NotifyFitFn Columns(int width)
{
    // Answers how many of the count characters offered fit on a line, the smaller of count and
    // width. The width is captured by value because the function outlives this call.
    return [width](const wchar_t *, int count) { return count < width ? count : width; };
}

Lines Wrap(const std::wstring &text, int width)
{
    return WrapNotifyText(text.c_str(), text.size(), Columns(width));
}

// The expected lines show the rules together: at most three lines, a break at a space drops that
// space, a word without one is cut at the width, and text left over after the third line turns its
// end into an ellipsis. With width 8, "hello world foo" offers "hello wo", which is cut back to
// "hello".
TEST(PopupWrap, Layout)
{
    const std::wstring word150(150, L'w');
    struct Case {
        const char *name;
        std::wstring text;
        int width;
        Lines lines;
    };
    const Case cases[] = {
        {"empty", L"", 10, {}},
        {"fits", L"short", 10, {L"short"}},
        {"breaks at spaces", L"hello world foo", 8, {L"hello", L"world", L"foo"}},
        {"space at line start does not count", L" abcdefghij", 5, {L" abcd", L"efghi", L"j"}},
        {"only spaces", std::wstring(40, L' '), 10, {L"          ", L"          ", L"       ..."}},
        {"first line only", L"one\r\ntwo\nthree", 10, {L"one"}},
        {"line feed first", L"\nhidden", 10, {}},
        {"long word broken without loss", std::wstring(25, L'x'), 10,
         {std::wstring(10, L'x'), std::wstring(10, L'x'), std::wstring(5, L'x')}},
        {"too long ends in ellipsis", std::wstring(200, L'y'), 40,
         {std::wstring(40, L'y'), std::wstring(40, L'y'), std::wstring(37, L'y') + L"..."}},
        {"cut to 150 before the layout", word150 + L"zzzz", 50,
         {std::wstring(50, L'w'), std::wstring(50, L'w'), std::wstring(50, L'w')}},
        {"narrower than the ellipsis", std::wstring(30, L'n'), 2, {L"nn", L"nn", L"..."}},
    };
    // Two rows show the 150-character limit. 200 characters at width 40 become 150, leaving 70 for
    // the third line, so it keeps 37 and gets the dots. 154 characters at width 50 become 150,
    // which fill three lines exactly, so there is no ellipsis although text was dropped.
    for (const Case &c : cases)
        EXPECT_EQ(c.lines, Wrap(c.text, c.width)) << c.name;
}

TEST(PopupWrap, ReadsOnlyWithinItsBounds)
{
    // A text without terminator, and the fit answering nonsense: nothing is
    // read past the given length, and every line still moves on.
    std::vector<wchar_t> raw(300, L'a');
    size_t furthest = 0;
    NotifyFitFn watch = [&](const wchar_t *part, int count) {
        // Where the offered piece ends, counted from the start of the buffer. The largest such end
        // shows how far a fit function was ever invited to read.
        size_t end = (size_t)(part - raw.data()) + (size_t)count;
        if (end > furthest)
            furthest = end;
        return 7;
    };
    // The buffer has 300 characters but only 20 are declared. The fit keeps answering 7, so the
    // lines take 7, 7 and the remaining 6, and the last answer has to be limited to what was
    // offered.
    Lines lines = WrapNotifyText(raw.data(), 20, watch);
    EXPECT_LE(furthest, 20u);
    EXPECT_EQ(Lines({L"aaaaaaa", L"aaaaaaa", L"aaaaaa"}), lines);

    struct Case {
        const char *name;
        int answer;
        Lines lines;
    };
    const Case cases[] = {
        {"negative", -5, {L"a", L"a", L"..."}},
        {"zero", 0, {L"a", L"a", L"..."}},
        {"more than asked", 100000, {std::wstring(150, L'a')}},
    };
    // An answer below 1 counts as one character, otherwise the loop would never advance; with that
    // the third line has room for nothing but the dots. An answer above the offered count is cut
    // to it, giving one line of 150 from the 300 characters.
    for (const Case &c : cases) {
        int answer = c.answer;
        EXPECT_EQ(c.lines, WrapNotifyText(raw.data(), raw.size(), [answer](const wchar_t *, int) { return answer; }))
            << c.name;
    }
    // A null text yields no lines even when a length is given with it.
    EXPECT_TRUE(WrapNotifyText(nullptr, 10, Columns(10)).empty());
}

// An automation sink that counts the calls it gets.
class Sink : public IDispatch {
public:
    // The tests keep sinks on the stack and own this first reference. A count back at 1 therefore
    // means that the pop-up has released its own.
    ULONG refs = 1;
    std::vector<DISPID> calls;
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = this;
            // COM hands out interfaces with a reference added, which the caller has to release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Never deletes, since the object belongs to the test's stack frame.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    // Checks the form of the call, a method without arguments, and records the id so that tests
    // can see both how often and with what the sink was called.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                        UINT *) override
    {
        EXPECT_EQ(DISPATCH_METHOD, flags);
        EXPECT_EQ(0u, params->cArgs);
        calls.push_back(id);
        return S_OK;
    }
};

// The screen edge the pop-up is told the taskbar is at: 0 left, 1 top, 2 right, 3 bottom, and -1
// for no taskbar. SetUp puts it back to 3 because tests change it.
int g_edge = 3;
int Edge()
{
    return g_edge;
}
std::vector<int> g_prefsPages;
void ShowPrefs(int page)
{
    g_prefsPages.push_back(page);
}

// Runs a real pop-up window with its outside world replaced: the taskbar edge and the preferences
// page go through hooks, and time moves only by AdvanceClock. Notices are shown through a posted
// message, so a test has to pump before it looks.
class Popup : public ::testing::Test {
protected:
    void SetUp() override
    {
        wb::InstallClientSeams();
        g_edge = 3;
        g_prefsPages.clear();
        g_notifyTaskbarEdge = Edge;
        g_notifyShowPreferences = ShowPrefs;
        ASSERT_TRUE(popup.Create());
    }
    void TearDown() override
    {
        // The window goes first, while the hooks it may call are still in place. Quiet mode is
        // switched off because NotShown turns it on and it would outlast the test.
        popup.Destroy();
        g_notifyTaskbarEdge = nullptr;
        g_notifyShowPreferences = nullptr;
        SetQuietMode(0);
        wb::RestoreClientSeams();
    }

    bool Shown() { return popup.IsWindowVisible() != FALSE; }
    // The button-up message alone makes the click. It is sent, not posted, so its effect can be
    // checked on the next line.
    void Up(int x, int y) { SendMessageW(popup.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
    RECT Client()
    {
        RECT rc;
        GetClientRect(popup.m_hWnd, &rc);
        return rc;
    }
    void ShowNotice(IDispatch *sink)
    {
        popup.Notify(L"Ada Lovelace", L"The engine is ready to run the first program tonight", nullptr, 0, sink);
        ASSERT_FALSE(Shown()); // posted, not shown at once
        // Pumps messages until the posted request has been handled and the window is visible.
        ASSERT_TRUE(wb::PumpUntil([this] { return Shown(); }));
    }

    CNotification popup;
};

TEST_F(Popup, ShownAtTheCornerAndClosedAfterItsTime)
{
    Sink sink;
    ShowNotice(&sink);
    EXPECT_EQ(L"Ada Lovelace", popup.GetTitle());

    RECT work, rc;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(popup.m_hWnd, &rc);
    EXPECT_EQ(work.bottom, rc.bottom);
    // With the taskbar at the bottom the pop-up rests on the work area's lower edge and stays 30
    // pixels off its right edge.
    EXPECT_EQ(work.right - 30, rc.right);
    EXPECT_EQ(CNotification::HEIGHT, rc.bottom - rc.top);
    EXPECT_EQ(popup.GetWidth(), rc.right - rc.left);
    EXPECT_TRUE(wb::HasTimer(popup.m_hWnd, CNotification::TIMER_RAISE));
    EXPECT_TRUE((GetWindowLongW(popup.m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);

    wb::Image image = wb::PrintWindows({popup.m_hWnd});
    EXPECT_GT(image.Count(RGB(0, 98, 148)), 0u);   // header
    EXPECT_GT(image.Count(RGB(223, 221, 213)), 0u); // footer
    EXPECT_GT(image.PaintedShare(), 0.1);
    wb::PrintWindowsPng({popup.m_hWnd}, wb::ScreenshotDir() + "/popup-notice.png");

    // The times add up to the full display period: 1500 + 8499 = 9999 leaves the window visible,
    // and one more millisecond reaches 10000 and closes it.
    wb::AdvanceClock(1500); // leaves the topmost band
    EXPECT_FALSE(wb::HasTimer(popup.m_hWnd, CNotification::TIMER_RAISE));
    EXPECT_EQ(0, GetWindowLongW(popup.m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    wb::AdvanceClock(8499);
    EXPECT_TRUE(Shown());
    wb::AdvanceClock(1);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(1u, sink.refs); // the hidden notice let its sink go
    // Running out of time is not a click, so the action is dropped without being called.
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(Popup, StaysWhileTheMouseIsOverIt)
{
    Sink sink;
    ShowNotice(&sink);
    RECT rc = Client();
    ASSERT_GT(rc.bottom, 100);
    SendMessageW(popup.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, rc.top + 40));
    EXPECT_TRUE(popup.IsHovered());
    // Six times the normal period passes without closing the pop-up while it is hovered.
    wb::AdvanceClock(60000);
    EXPECT_TRUE(Shown());

    SendMessageW(popup.m_hWnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(popup.IsHovered());
    // Leaving starts the whole period again, however long the mouse was there: still visible at
    // 9999, closed at 10000.
    wb::AdvanceClock(9999);
    EXPECT_TRUE(Shown());
    wb::AdvanceClock(1);
    EXPECT_FALSE(Shown());
}

// Goes through the areas of the window in turn with the same pop-up and sink. A click that closes
// it must be followed by a new notice, and the sink's call list carries over from step to step.
TEST_F(Popup, Clicks)
{
    Sink sink;

    // Header outside the close box: nothing.
    ShowNotice(&sink);
    RECT rc = Client();
    Up(5, 5);
    EXPECT_TRUE(Shown());

    // Close box: closes without the action.
    Up(rc.right - 5, 5);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(g_prefsPages.empty());

    // Body: closes and calls the sink.
    ShowNotice(&sink);
    Up(40, rc.top + 50);
    EXPECT_FALSE(Shown());
    // One call with the id the pop-up uses for its action.
    EXPECT_EQ(std::vector<DISPID>({17}), sink.calls);
    EXPECT_EQ(1u, sink.refs);

    // Footer: closes and opens the preferences at page 2.
    ShowNotice(&sink);
    Up(40, rc.bottom - 5);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(std::vector<int>({2}), g_prefsPages);
    // Still the single call from the body click, so the footer did not trigger the action as well.
    EXPECT_EQ(1u, sink.calls.size());

    // Body of a notice without an action: stays.
    popup.NotifyPresence(L"Grace Hopper", TQPrsAvailable, true);
    ASSERT_TRUE(wb::PumpUntil([this] { return Shown(); }));
    EXPECT_FALSE(popup.GetText().empty());
    // The same spot that closed the earlier notice does nothing here, because this one has no sink
    // to call.
    Up(40, rc.top + 50);
    EXPECT_TRUE(Shown());
    wb::PrintWindowsPng({popup.m_hWnd}, wb::ScreenshotDir() + "/popup-presence.png");
}

TEST_F(Popup, NotShown)
{
    // Without a taskbar.
    g_edge = -1;
    popup.Notify(L"t", L"x", nullptr, 0, nullptr);
    // Showing is posted, so without pumping the check would succeed even if a request were waiting
    // in the queue.
    wb::Pump();
    EXPECT_FALSE(Shown());

    // In quiet mode nothing is taken over either.
    g_edge = 3;
    SetQuietMode(1);
    Sink sink;
    popup.Notify(L"quiet", L"x", nullptr, 0, &sink);
    wb::Pump();
    EXPECT_FALSE(Shown());
    // No reference was taken, so the sink may leave the stack while the pop-up lives on.
    EXPECT_EQ(1u, sink.refs);
    EXPECT_NE(L"quiet", popup.GetTitle());
}

// A 200 by 124 window is put in the corner next to the taskbar: flush with the edge the taskbar is
// on and 30 pixels from the other. For edge 3 the right side is 1000 - 30 = 970, the left 770, the
// bottom 700 and the top 576. An edge of -1 gives an empty rectangle.
TEST(PopupPlace, Corners)
{
    const RECT work = {0, 0, 1000, 700};
    struct Case {
        int edge;
        RECT rc;
    };
    const Case cases[] = {
        {0, {0, 546, 200, 670}},
        {1, {770, 0, 970, 124}},
        {2, {800, 546, 1000, 670}},
        {3, {770, 576, 970, 700}},
        {-1, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        RECT rc = CNotification::PlaceAtCorner(c.edge, work, 200);
        EXPECT_TRUE(EqualRect(&rc, &c.rc)) << c.edge;
    }
}

} // namespace
