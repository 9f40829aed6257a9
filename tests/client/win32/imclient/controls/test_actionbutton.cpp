// The action button: its layout, its looks under the mouse and its three
// kinds of action.
#include <gtest/gtest.h>

#include <memory>

#include "controls/actionbutton.h"
#include "controltest.h"
#include "core/tqclres.h"
#include "wbclient.h"

namespace {

// Drives a real button window inside a bench host window and checks its layout, its painted
// colours and what its action does. The fixture sends mouse messages straight to the button, and
// the host's message handler records the commands that come back and answers the button's request
// for a background bitmap. Painted looks are judged by counting or sampling pixels in a picture of
// the window. The library tests share one counter, an environment variable that the probe library
// raises, so their expected values build on each other in order. Both colours are COLORREFs, with
// blue in the highest of the three bytes and red in the lowest.
const COLORREF kHover = 0x2131A5, kBackground = 0xECEEED;
const int kButtonId = 77;

class ProbeButton : public CActionButton {
public:
    using CActionButton::HitRect;
    // Runs the button's own layout for any size, whatever the size of its window. The button's
    // font has to be in the DC first, since text is measured with the font selected there.
    void Layout(int width, int height, RECT *text, UINT *flags)
    {
        RECT client = {0, 0, width, height};
        HDC dc = GetDC();
        HGDIOBJ old = SelectObject(dc, m_font);
        LayoutText(dc, client, text, flags);
        SelectObject(dc, old);
        ReleaseDC(dc);
    }
};

class ActionButtonTest : public ct::ControlTest {
protected:
    void SetUp() override
    {
        ct::ControlTest::SetUp();
        // Commands are matched by the sender's window handle in lp and stored with the whole
        // wParam, so a test can check both the id and the notification code. Only the background
        // request is reported as answered, and only while a test has set a bitmap.
        host.onMessage = [this](UINT msg, WPARAM wp, LPARAM lp, LRESULT *result) {
            if (msg == WM_COMMAND && button && (HWND)lp == button->m_hWnd)
                commands.push_back(wp);
            if (msg == CActionButton::WM_GET_BACKGROUND && background) {
                *result = (LRESULT)background;
                return true;
            }
            return false;
        };
    }
    void TearDown() override
    {
        if (background)
            DeleteObject(background);
    }
    void Make(const wchar_t *text, int width = 220, int height = 24)
    {
        // A second call in one test first destroys the old window while its object is still alive,
        // then replaces the object.
        if (button && button->IsWindow())
            button->DestroyWindow();
        button.reset(new ProbeButton);
        button->SetText(text);
        RECT r = {10, 10, 10 + width, 10 + height};
        ASSERT_TRUE(button->Create(host.hwnd(), r, nullptr, WS_CHILD | WS_VISIBLE, 0, (UINT)kButtonId));
    }
    // Coordinates are relative to the button, not the host. As the message goes directly to the
    // window, a point outside it, such as x = 250 on a 220 wide button, still arrives, as it would
    // with the mouse captured.
    void Move(int x, int y) { button->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    void Down(int x, int y) { button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    void Up(int x, int y) { button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
    size_t HoverPixels() { return wb::PrintWindows({button->m_hWnd}).Count(kHover); }

    // Destroyed after the host window that holds its window.
    std::unique_ptr<ProbeButton> button;
    wb::Host host{300, 160};
    std::vector<WPARAM> commands;
    HBITMAP background = nullptr;
};

TEST_F(ActionButtonTest, TextIsLaidOutOnOneLineCutOrWrapped)
{
    // The window is needed only for its font and DC; the sizes under test are passed to Layout.
    Make(L"x");
    int lineHeight, width;
    button->SetText(L"Short");
    button->MeasureText(&width, &lineHeight);
    ASSERT_GT(lineHeight, 0);
    const wchar_t *longText = L"A rather long link text that cannot fit here";
    // Heights are multiples of the measured line height, so the cases hold for any font size. The
    // long text in 90 pixels is cut with an ellipsis when there is room for one line, and wraps
    // when there is room for six.
    struct {
        const wchar_t *text;
        int width, height;
        UINT flags;
    } const cases[] = {
        {L"Short", 300, lineHeight + 6, DT_SINGLELINE},
        {L"Two\nlines", 300, 3 * lineHeight, DT_WORDBREAK | DT_WORD_ELLIPSIS},
        {longText, 90, lineHeight + 2, DT_END_ELLIPSIS | DT_SINGLELINE},
        {longText, 90, 6 * lineHeight, DT_WORDBREAK | DT_WORD_ELLIPSIS},
    };
    for (const auto &c : cases) {
        button->SetText(c.text);
        RECT text;
        UINT flags = 0;
        button->Layout(c.width, c.height, &text, &flags);
        EXPECT_EQ(c.flags, flags) << c.text << " in " << c.width << "x" << c.height;
        EXPECT_EQ(10, text.left) << "no picture: the text starts at 10";
    }

    // Odd vertical room: the spare pixel goes below the text.
    button->SetText(L"Short");
    RECT text;
    UINT flags;
    // Seven spare pixels: 7 / 2 gives 3 above the text and leaves 4 below.
    button->Layout(300, lineHeight + 7, &text, &flags);
    EXPECT_EQ(3, text.top);
    EXPECT_EQ(3 + lineHeight, text.bottom);

    // A picture moves the text right of it; the hit area still starts at 0.
    button->SetImageId(IDB_SIGN_IN_LINK);
    button->Layout(300, 40, &text, &flags);
    EXPECT_EQ(32 + 10, text.left);
    EXPECT_EQ(0, button->HitRect().left);
}

TEST_F(ActionButtonTest, MouseGivesHoverAndPressedLooksAndClicksSendTheCommand)
{
    Make(L"Start a conversation");
    EXPECT_EQ(0u, HoverPixels());
    Move(20, 12);
    EXPECT_TRUE(button->IsHover());
    EXPECT_GT(HoverPixels(), 0u) << "hover colour";
    ct::Screenshot({button->m_hWnd}, "action-button-hover.png");

    Down(20, 12);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(0u, HoverPixels()) << "pressed text is black";
    Move(250, 12); // off the text, still captured
    EXPECT_FALSE(button->IsPressed());
    // Pumping before the check gives a posted command time to arrive, so an empty list means that
    // none was sent.
    Up(250, 12);
    wb::Pump();
    EXPECT_TRUE(commands.empty()) << "released off the text";

    Move(20, 12);
    Down(20, 12);
    Move(260, 12);
    Move(20, 12); // back before releasing
    EXPECT_TRUE(button->IsPressed());
    Up(20, 12);
    wb::Pump();
    ASSERT_EQ(1u, commands.size());
    EXPECT_EQ(MAKEWPARAM(kButtonId, 0), commands[0]);

    button->SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(button->IsHover());
    Down(250, 12);
    EXPECT_FALSE(button->IsPressed()) << "a press beside the text does nothing";

    ct::Host().windowsColors = true;
    // Puts the button back into its hover look, the state in which the hover colour would
    // otherwise show.
    Move(20, 12);
    button->Invalidate(true);
    wb::Image looks = wb::PrintWindows({button->m_hWnd});
    EXPECT_EQ(0u, looks.Count(kHover)) << "window colours in every state";
    // A point near the top right corner, away from the text, shows the plain background.
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), looks.At(looks.width - 2, 2));
    ct::Host().windowsColors = false;
    button->Invalidate(true);
    EXPECT_EQ(kBackground, wb::PrintWindows({button->m_hWnd}).At(218, 2));
    ct::Screenshot({button->m_hWnd}, "action-button.png");
}

TEST_F(ActionButtonTest, OpenAndLibraryActions)
{
    Make(L"Help");
    button->SetActionKind(CActionButton::ACTION_OPEN);
    button->SetTarget(L"https://help.example.com/");
    button->DoAction();
    ASSERT_EQ(1u, wb::ShellLaunches().size());
    const wb::ShellRecord &launch = wb::ShellLaunches()[0];
    EXPECT_EQ(L"open", launch.verb);
    EXPECT_EQ(L"https://help.example.com/", launch.file);
    EXPECT_EQ(SW_SHOWNORMAL, launch.show);
    EXPECT_EQ(button->m_hWnd, launch.owner);

    // With the variable removed the probe counts from 0, so its first call leaves "1".
    SetEnvironmentVariableW(L"TQ_ACTIONPROBE", nullptr);
    button->SetActionKind(CActionButton::ACTION_CALL_LIBRARY);
    // The count is a running total: a missing function or library leaves it at 1, and the last
    // case shows that a good call still works after those failures.
    struct {
        const wchar_t *library, *function;
        const wchar_t *count;
    } const cases[] = {
        {L"actionprobe.dll", L"ActionProbe", L"1"},
        {L"actionprobe.dll", L"NoSuchFunction", L"1"},
        {L"nosuchlibrary.dll", L"ActionProbe", L"1"},
        {L"actionprobe.dll", L"ActionProbe", L"2"},
    };
    for (const auto &c : cases) {
        button->SetDllAction(c.library, c.function);
        button->DoAction();
        wchar_t count[16] = L"";
        GetEnvironmentVariableW(L"TQ_ACTIONPROBE", count, 16);
        EXPECT_STREQ(c.count, count) << c.library << " " << c.function;
    }
    EXPECT_EQ(nullptr, GetModuleHandleW(L"actionprobe.dll")) << "freed after the call";

    // A library named without a folder comes from the program's plug-ins
    // folder or its own, never from the current folder (or the search
    // path): a file of that name there is not run.
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder = program;
    folder.resize(folder.rfind(L'\\') + 1);
    const std::wstring probe = folder + L"actionprobe.dll", plugins = folder + L"plugins\\";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring elsewhere = std::wstring(temp) + L"tqactioncwd\\";
    CreateDirectoryW(elsewhere.c_str(), nullptr);
    CreateDirectoryW(plugins.c_str(), nullptr);
    // Each copy gets a name that exists in one folder only. The original name would not do, as
    // that file also lies beside the program and would be found there.
    ASSERT_TRUE(CopyFileW(probe.c_str(), (elsewhere + L"cwdprobe.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(probe.c_str(), (plugins + L"pluginprobe.dll").c_str(), FALSE));
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.c_str()));
    // The total goes on from 2: the bare name in the current folder adds nothing, the plug-in
    // makes it 3 and the full path 4.
    const struct {
        std::wstring library;
        const wchar_t *count;
    } places[] = {
        {L"cwdprobe.dll", L"2"},
        {L"pluginprobe.dll", L"3"},
        {elsewhere + L"cwdprobe.dll", L"4"},
    };
    for (const auto &c : places) {
        button->SetDllAction(c.library.c_str(), L"ActionProbe");
        button->DoAction();
        wchar_t count[16] = L"";
        GetEnvironmentVariableW(L"TQ_ACTIONPROBE", count, 16);
        EXPECT_STREQ(c.count, count) << c.library;
    }
    // The current folder is restored first, because Windows does not remove a folder that is a
    // process's current one.
    SetCurrentDirectoryW(current);
    DeleteFileW((elsewhere + L"cwdprobe.dll").c_str());
    RemoveDirectoryW(elsewhere.c_str());
    DeleteFileW((plugins + L"pluginprobe.dll").c_str());
    RemoveDirectoryW(plugins.c_str());
    EXPECT_EQ(1u, wb::ShellLaunches().size());
    wb::Pump();
    EXPECT_TRUE(commands.empty());
}

TEST_F(ActionButtonTest, TransparentButtonCopiesTheParentsBackground)
{
    const COLORREF green = RGB(0, 160, 60);
    HDC screen = GetDC(nullptr);
    // Made from the screen DC, since a new memory DC holds a monochrome bitmap and would give a
    // bitmap without colour.
    background = CreateCompatibleBitmap(screen, 300, 160);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, background);
    RECT all = {0, 0, 300, 160};
    HBRUSH brush = CreateSolidBrush(green);
    FillRect(mem, &all, brush);
    DeleteObject(brush);
    // The bitmap must leave this DC before the button paints, as a bitmap can be selected into
    // only one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);

    Make(L"Sign in");
    button->SetTransparent(TRUE);
    button->Invalidate(true);
    wb::Image image = wb::PrintWindows({button->m_hWnd});
    EXPECT_EQ(green, image.At(image.width - 2, 2));
    EXPECT_EQ(0u, image.Count(kBackground));
}

} // namespace
