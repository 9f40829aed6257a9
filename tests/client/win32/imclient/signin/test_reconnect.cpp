// The reconnect banner and its countdown under Wine and Xvfb, on a parent
// window of the test's own, with the client's timers driven by the bench.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signin/reconnect.h"
#include "signin/reconnecttime.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

// The cached login is reached through a plain function that takes no arguments, so the user id it
// returns has to sit in a global that the tests can change.
std::wstring g_cachedUserId;

_bstr_t CachedUserId()
{
    return _bstr_t(g_cachedUserId.c_str());
}

// Expected texts come from the same resources as the shown ones, so a change of wording does not
// break the tests.
std::wstring Res(UINT id)
{
    return std::wstring(LoadResString(id));
}

// The parent plays the main window for the controls: it notes the id of each WM_COMMAND and hands
// over its background bitmap when a child asks for it. Other messages get the normal handling.
class Reconnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        wb::InstallClientSeams();
        g_cachedUserIdLink = CachedUserId;
        parent.onMessage = [this](UINT msg, WPARAM wp, LPARAM, LRESULT *result) {
            if (msg == WM_COMMAND) {
                commands.push_back(LOWORD(wp));
                return true;
            }
            if (msg == CActionButton::WM_GET_BACKGROUND) {
                *result = (LRESULT)Background();
                return true;
            }
            return false;
        };
    }
    void TearDown() override
    {
        // Takes the test's function out of the client's link again, so that later tests do not
        // read this user id.
        g_cachedUserIdLink = nullptr;
        wb::RestoreClientSeams();
        if (background) DeleteObject(background);
    }

    // The parent's background as a transparent child copies it: a light
    // blue of the parent's client size.
    HBITMAP Background()
    {
        // Made at the first request, in the client size of that moment, and then reused. The
        // fixture owns the bitmap and TearDown deletes it; a child merely borrows it.
        if (!background) {
            RECT rc;
            GetClientRect(parent.hwnd(), &rc);
            HDC screen = GetDC(nullptr);
            // Made from the screen's device context, because a new memory context holds a
            // monochrome bitmap and would give a black and white one.
            background = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
            HDC mem = CreateCompatibleDC(screen);
            HGDIOBJ old = SelectObject(mem, background);
            HBRUSH brush = CreateSolidBrush(RGB(222, 235, 250));
            FillRect(mem, &rc, brush);
            DeleteObject(brush);
            // A bitmap can be selected into one device context at a time, so it must be released
            // here before a child can draw from it.
            SelectObject(mem, old);
            DeleteDC(mem);
            ReleaseDC(nullptr, screen);
        }
        return background;
    }

    wb::Host parent{280, 150, L"main"};
    std::vector<WORD> commands;
    HBITMAP background = nullptr;
};

TEST_F(Reconnect, TheBannerNamesTheUserAboveTheConnectionStateAndSignsInWhenClicked)
{
    CReconnect banner;
    HWND hwnd = banner.Create(parent.hwnd());
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(ID_SIGN_IN_NOW, GetDlgCtrlID(hwnd));
    EXPECT_EQ(parent.hwnd(), GetParent(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(Res(IDS_RECONNECT_LOST), std::wstring(banner.GetText()));

    // The rows run in order on one banner, and what one leaves behind matters to the next. Row two
    // shows bob although ann was named before, as the signed-out state uses the cached user. Row
    // four names nobody: the ann set in row three did not outlast the signed-out state, and the
    // cached carl is not used while connecting.
    const struct {
        const char *what;
        const wchar_t *named;  // SetUserName before, or null
        const wchar_t *cached; // the cached login's user id
        bool connecting;
        std::wstring text;
    } states[] = {
        {"connection lost, user named", L"ann", L"bob", true, L"ann  \n" + Res(IDS_RECONNECT_LOST)},
        {"signed out: the cached user", nullptr, L"bob", false, L"bob  \n" + Res(IDS_SIGN_IN_LINK)},
        {"signed out, nobody cached", L"ann", L"", false, Res(IDS_SIGN_IN_LINK)},
        {"connection lost, nobody named", nullptr, L"carl", true, Res(IDS_RECONNECT_LOST)},
    };
    for (const auto &s : states) {
        SCOPED_TRACE(s.what);
        if (s.named) banner.SetUserName(s.named);
        g_cachedUserId = s.cached;
        banner.SetState(s.connecting);
        EXPECT_EQ(s.text, std::wstring(banner.GetText()));
    }

    // A click on the link asks the parent to sign in.
    MoveWindow(hwnd, 0, 0, 260, 44, TRUE);
    wb::Click(hwnd, 20, 22);
    // Lets the messages behind the click arrive before the commands are compared.
    wb::Pump();
    EXPECT_EQ((std::vector<WORD>{ID_SIGN_IN_NOW}), commands);
}

TEST_F(Reconnect, TheCountdownTellsOfTheNextTryAndThenOfTheSignIn)
{
    CReconnectTime countdown;
    HWND hwnd = countdown.Create(parent.hwnd());
    ASSERT_NE(nullptr, hwnd);
    MoveWindow(hwnd, 0, 0, 260, 40, TRUE);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(countdown.IsStopped());
    // Kept as the reference for the empty look, a single white area, with which the later stops
    // are compared.
    wb::Image stopped = wb::PrintWindows({hwnd});
    EXPECT_EQ(1u, stopped.Colours());
    EXPECT_EQ(RGB(255, 255, 255), stopped.At(5, 5));

    EXPECT_EQ(L"", countdown.GetText());
    // The waiting text names the seconds left.
    auto waitingText = [](int seconds) {
        wchar_t text[256];
        FormatResText(text, 256, Res(IDS_RECONNECT_WAITING).c_str(), "d", seconds);
        return std::wstring(text);
    };
    // Without a number in the text, each count would give the same string and the comparisons
    // below would prove nothing about the seconds.
    ASSERT_NE(std::wstring::npos, Res(IDS_RECONNECT_WAITING).find(L"%d"));
    countdown.Start(3);
    EXPECT_EQ(3, countdown.GetRemaining());
    EXPECT_EQ(waitingText(3), countdown.GetText());
    EXPECT_TRUE(wb::HasTimer(hwnd, 1));
    wb::Image waiting = wb::PrintWindows({hwnd});
    EXPECT_GT(waiting.PaintedShare(), 0.005);

    // Started again while running: the new count, still one timer.
    countdown.Start(5);
    EXPECT_EQ(5, countdown.GetRemaining());
    size_t timers = 0;
    // The comparison adds 1 for each timer of this window, so a second timer under another id
    // would be noticed too.
    for (const wb::TimerRecord &t : wb::Timers()) timers += t.hwnd == hwnd;
    EXPECT_EQ(1u, timers);

    // The bench's clock moves the timers without real waiting: 5 seconds less 4 leaves 1.
    wb::AdvanceClock(4000);
    EXPECT_EQ(1, countdown.GetRemaining());
    EXPECT_EQ(waitingText(1), countdown.GetText());
    EXPECT_NE(waiting.rgb, wb::PrintWindows({hwnd}).rgb) << "the seconds shown go down";
    wb::AdvanceClock(1000);
    EXPECT_EQ(0, countdown.GetRemaining());
    EXPECT_EQ(Res(IDS_RECONNECT_NOW), countdown.GetText());
    // The timer ends with the last second, so the count cannot go below 0.
    EXPECT_FALSE(wb::HasTimer(hwnd, 1));
    wb::Image signingIn = wb::PrintWindows({hwnd});
    EXPECT_GT(signingIn.PaintedShare(), 0.005);
    EXPECT_NE(waiting.rgb, signingIn.rgb);

    // Started with no time left: the sign-in text at once, no timer.
    countdown.Stop();
    EXPECT_EQ(stopped.rgb, wb::PrintWindows({hwnd}).rgb);
    countdown.Start(0);
    EXPECT_FALSE(countdown.IsCounting());
    // The same pixels as after a full countdown: starting at 0 goes straight to its end state.
    EXPECT_EQ(signingIn.rgb, wb::PrintWindows({hwnd}).rgb);

    // Stopped, or destroyed while it runs: the timer goes.
    countdown.Start(9);
    countdown.Stop();
    EXPECT_FALSE(wb::HasTimer(hwnd, 1));
    EXPECT_EQ(stopped.rgb, wb::PrintWindows({hwnd}).rgb);
    countdown.Start(9);
    // The window goes while the C++ object still lives, so it is the window's destruction that has
    // to end the timer.
    DestroyWindow(hwnd);
    EXPECT_FALSE(wb::HasTimer(hwnd, 1));
}

TEST_F(Reconnect, TheBannerAndCountdownInTheirPlace)
{
    CReconnect banner;
    CReconnectTime countdown;
    ASSERT_NE(nullptr, banner.Create(parent.hwnd()));
    ASSERT_NE(nullptr, countdown.Create(parent.hwnd()));
    // Set before SetState, which takes the cached name for the signed-out text.
    g_cachedUserId = L"ann.example";
    banner.SetState(false);
    // The banner reaches from 10 to 58 and the countdown from 66 to 106, so they leave a gap of 8
    // pixels and do not cover each other.
    MoveWindow(banner.m_hWnd, 10, 10, 250, 48, TRUE);
    MoveWindow(countdown.m_hWnd, 10, 66, 250, 40, TRUE);
    countdown.Start(12);
    wb::Image shot = wb::PrintWindows({parent.hwnd()});
    EXPECT_GT(shot.Colours(), 4u);
    wb::SavePng(shot, wb::ScreenshotDir() + "\\reconnect-banner.png");
}

} // namespace
