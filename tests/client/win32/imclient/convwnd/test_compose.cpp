// The compose area on the real rich-edit control, without a server: Enter
// asks for a send and leaves the text as it was wherever the caret stands,
// Shift+Enter breaks the line at the caret, the toolbar's buttons format the
// selection, and an emoticon picture leaves as its short text form. Also the
// bounds on peer texts that reach captions and panes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "controls/controlhost.h"
#include "convwnd/compose.h"
#include "convwnd/convtext.h"
#include "core/tqrestext.h"
#include "mainwnd/clienthost.h"
#include "util/clutilcolors.h"
#include "util/syslib.h"
#include "util/uxthemeapi.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

std::wstring Str(const _bstr_t &text) { return text.length() ? std::wstring(text) : std::wstring(); }

// The compose area's parent: counts the send requests.
class ComposeOwner : public CWindowImpl<ComposeOwner> {
public:
    DECLARE_WND_CLASS(L"TQTestComposeOwner")
    int sends = 0;
    BEGIN_MSG_MAP(ComposeOwner)
    MESSAGE_HANDLER(WM_CONV_SEND, OnSend)
    END_MSG_MAP()
    LRESULT OnSend(UINT, WPARAM, LPARAM, BOOL &)
    {
        sends++;
        return 0;
    }
};

class Compose : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hive.ok);
        ASSERT_TRUE(LoadSystemLibrary(L"riched20.dll"));
        SetControlHost(&host);
        RECT r = {0, 0, 420, 160};
        ASSERT_TRUE(owner.Create(bench.hwnd(), r, nullptr, WS_CHILD | WS_VISIBLE));
        ASSERT_TRUE(compose.Create(owner.m_hWnd, r, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN));
        ShowWindow(bench.hwnd(), SW_SHOW);
    }
    void TearDown() override
    {
        SetShift(false);
        if (compose.IsWindow())
            compose.DestroyWindow();
        if (owner.IsWindow())
            owner.DestroyWindow();
        SetControlHost(nullptr);
    }
    std::wstring Text()
    {
        _bstr_t text;
        compose.GetText(text);
        return Str(text);
    }
    // The key as the keyboard delivers it to the focused control.
    void PressEnter()
    {
        HWND edit = compose.Edit().m_hWnd;
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        SendMessageW(edit, WM_CHAR, '\r', 0x001C0001);
        SendMessageW(edit, WM_KEYUP, VK_RETURN, 0xC01C0001);
        wb::Pump();
    }
    static void SetShift(bool down)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    wb::UserHive hive{L"TqComposeTest"};
    ClientControlHost host;
    wb::Host bench{440, 180, L"compose"};
    ComposeOwner owner;
    CCompose compose;
};

TEST_F(Compose, EnterAsksForASendAndLosesNoCharacterWhereverTheCaretStands)
{
    struct Case {
        long caret;
        const char *why;
    } cases[] = {{6, "at the end"}, {3, "inside the text"}, {0, "at the start"}};
    for (const Case &c : cases) {
        compose.SetText(L"abcdef");
        compose.Edit().SetCaretPos(c.caret);
        owner.sends = 0;
        PressEnter();
        EXPECT_EQ(L"abcdef", Text()) << c.why;
        EXPECT_EQ(1, owner.sends) << c.why;
    }
}

TEST_F(Compose, ShiftEnterBreaksTheLineAtTheCaretAndSendsNothing)
{
    compose.SetText(L"abcdef");
    compose.Edit().SetCaretPos(3);
    owner.sends = 0;
    SetShift(true);
    PressEnter();
    SetShift(false);
    const std::wstring text = Text();
    EXPECT_EQ(0, owner.sends);
    ASSERT_GE(text.size(), 7u);
    EXPECT_EQ(L"abc", text.substr(0, 3));
    // One character more, which breaks the line after "abc" (a rich edit
    // makes a line break of Shift+Enter, which some read back as a blank).
    EXPECT_EQ(7u, text.size());
    EXPECT_EQ(2, (int)compose.Edit().SendMessageW(EM_GETLINECOUNT, 0, 0));
    EXPECT_EQ(1, (int)compose.Edit().SendMessageW(EM_LINEFROMCHAR, 4, 0)) << "the break stands at the caret";
    EXPECT_EQ(L"def", text.substr(text.size() - 3));
}

TEST_F(Compose, ToolbarButtonsFormatTheSelectionAndAnEmoticonLeavesAsItsText)
{
    compose.SetText(L"plain bold");
    CHARRANGE bold = {6, 10};
    compose.Edit().SendMessageW(EM_EXSETSEL, 0, (LPARAM)&bold);
    SendMessageW(compose.m_hWnd, WM_COMMAND, ID_BOLD, 0);
    EXPECT_TRUE(compose.Toolbar().IsChecked(ID_BOLD));
    SendMessageW(compose.m_hWnd, WM_COMMAND, ID_COLOR_FIRST + 9, 0); // red
    compose.Edit().MoveCaretToEnd();
    ASSERT_TRUE(compose.Edit().InsertEmoticon(0));

    _bstr_t plain;
    compose.GetTextWithEmoticons(plain);
    EXPECT_EQ(L"plain bold :)", Str(plain));
    std::string rtf;
    ASSERT_TRUE(compose.GetRtfForSend(rtf));
    EXPECT_NE(std::string::npos, rtf.find("\\b")) << rtf;
    EXPECT_NE(std::string::npos, rtf.find("\\red255\\green0\\blue0")) << rtf;
    EXPECT_NE(std::string::npos, rtf.find(" :)")) << rtf;
    EXPECT_EQ(std::string::npos, rtf.find("{\\pict")) << rtf;
}

// The colour button is a drop-down: its menu lists the sixteen colours,
// black last, with one radio check on the selection's colour, or on black
// for a colour not in the table.
TEST_F(Compose, TheColourButtonDropsItsMenuCheckedAtTheSelectionsColour)
{
    TBBUTTONINFOW button = {};
    button.cbSize = sizeof button;
    button.dwMask = TBIF_STYLE;
    ASSERT_NE(-1, SendMessageW(compose.Toolbar().Buttons(), TB_GETBUTTONINFOW, ID_TEXT_COLOR, (LPARAM)&button));
    EXPECT_TRUE(button.fsStyle & BTNS_DROPDOWN);

    wb::InstallClientSeams();
    wb::SetMenuAnswer(0);
    auto dropDown = [&](COLORREF color) {
        compose.SetText(L"colour");
        compose.Edit().SendMessageW(EM_SETSEL, 0, -1);
        CHARFORMAT2W format = {};
        format.cbSize = sizeof format;
        format.dwMask = CFM_COLOR;
        format.crTextColor = color;
        compose.Edit().SendMessageW(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
        NMTOOLBARW notice = {};
        notice.hdr.hwndFrom = compose.Toolbar().Buttons();
        notice.hdr.idFrom = kComposeButtonsId;
        notice.hdr.code = TBN_DROPDOWN;
        notice.iItem = ID_TEXT_COLOR;
        return SendMessageW(compose.m_hWnd, WM_NOTIFY, kComposeButtonsId, (LPARAM)&notice);
    };
    struct Case {
        COLORREF color;
        UINT checked;
    } cases[] = {{RGB(255, 0, 0), ID_COLOR_FIRST + 9}, {RGB(0, 0, 128), ID_COLOR_FIRST + 4}, {RGB(1, 2, 3), ID_COLOR_FIRST}};
    for (const Case &c : cases) {
        const size_t before = wb::PopupMenus().size();
        EXPECT_EQ(TBDDRET_DEFAULT, dropDown(c.color));
        ASSERT_EQ(before + 1, wb::PopupMenus().size());
        const wb::PopupRecord &menu = wb::PopupMenus().back();
        ASSERT_EQ(16u, menu.ids.size());
        EXPECT_EQ((UINT)ID_COLOR_FIRST + 1, menu.ids.front());
        EXPECT_EQ((UINT)ID_COLOR_FIRST, menu.ids.back());
        for (size_t i = 0; i < menu.ids.size(); i++)
            EXPECT_EQ(menu.ids[i] == c.checked, (menu.states[i] & MFS_CHECKED) != 0) << c.color << " item " << i;
    }
    wb::RestoreClientSeams();
}

// A click on an address in the text opens it when the user lets the client
// connect, and not otherwise.
TEST_F(Compose, AClickOnAnAddressOpensItWhenConnectingIsAllowed)
{
    struct Host : ClientControlHost {
        bool connect = true;
        bool GetMsgAskToConnectToInternet() override { return false; }
        bool GetMsgConnectToInternet() override { return connect; }
    } allowing;
    SetControlHost(&allowing);
    wb::InstallClientSeams();
    const std::wstring address = L"http://example.org/page";
    compose.SetText((L"see " + address + L" now").c_str());
    ENLINK link = {};
    link.nmhdr = {compose.Edit().m_hWnd, (UINT_PTR)kComposeEditId, (UINT)EN_LINK};
    link.msg = WM_LBUTTONUP;
    link.chrg = {4, 4 + (LONG)address.size()};
    for (bool allowed : {true, false}) {
        allowing.connect = allowed;
        const size_t before = wb::ShellLaunches().size();
        SendMessageW(compose.m_hWnd, WM_NOTIFY, kComposeEditId, (LPARAM)&link);
        ASSERT_EQ(before + (allowed ? 1 : 0), wb::ShellLaunches().size()) << allowed;
        if (allowed)
            EXPECT_EQ(address, wb::ShellLaunches().back().file);
    }
    // Only the click opens: a mouse press on the link does not.
    allowing.connect = true;
    link.msg = WM_LBUTTONDOWN;
    const size_t before = wb::ShellLaunches().size();
    SendMessageW(compose.m_hWnd, WM_NOTIFY, kComposeEditId, (LPARAM)&link);
    EXPECT_EQ(before, wb::ShellLaunches().size());
    wb::RestoreClientSeams();
    SetControlHost(&host);
}

// A box of the toolbar as it paints itself: the background colour at its
// left edge and whether any of its pixels has the text colour.
struct BoxPicture {
    COLORREF edge;
    bool hasText;
};
// The window's client area as it prints itself (`message` with `flags`)
// into a memory bitmap, which `look` reads.
void Printed(HWND window, UINT message, LPARAM flags, const std::function<void(HDC, const RECT &)> &look)
{
    RECT r = {};
    GetClientRect(window, &r);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(window, message, (WPARAM)dc, flags);
    look(dc, r);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

BoxPicture PaintOf(HWND box, COLORREF text)
{
    BoxPicture picture = {};
    Printed(box, WM_PRINTCLIENT, PRF_CLIENT, [&](HDC dc, const RECT &r) {
        picture.edge = GetPixel(dc, 2, r.bottom / 2);
        for (int x = 5; x < r.right && !picture.hasText; x++)
            for (int y = 0; y < r.bottom && !picture.hasText; y++)
                picture.hasText = GetPixel(dc, x, y) == text;
    });
    return picture;
}

TEST_F(Compose, TheToolbarBoxesPaintThemselvesAndTakeClicksArrowKeysAndTips)
{
    CComposeToolbar &bar = compose.Toolbar();
    HWND face = bar.FaceBox(), size = bar.SizeBox();
    ASSERT_TRUE(face && size);
    ASSERT_NE(CB_ERR, SendMessageW(face, CB_GETCURSEL, 0, 0)) << "the first face is chosen";
    bar.SelectSizePoints(12);
    // Without visual styles: drawn on the band's colour in white, not as a
    // plain list box. With them the styles paint the boxes.
    UxThemeApi theme;
    if (!theme.OpenThemeData(face, L"Button")) {
        BoxPicture picture = PaintOf(face, RGB(255, 255, 255));
        EXPECT_EQ(bar.GetBandColor(), picture.edge);
        EXPECT_TRUE(picture.hasText);
        // The Windows-colours mode takes the window's colours.
        const int mode = WindowsColorsMode;
        WindowsColorsMode = 1;
        bar.SetColors(RGB(10, 20, 30), RGB(200, 0, 0));
        picture = PaintOf(size, RGB(200, 0, 0));
        EXPECT_EQ(RGB(10, 20, 30), picture.edge);
        EXPECT_TRUE(picture.hasText);
        WindowsColorsMode = mode;
        bar.SetColors(RGB(10, 20, 30), RGB(200, 0, 0));
    }

    // A click opens the list and a second one closes it.
    SendMessageW(face, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
    EXPECT_EQ(face, GetFocus());
    EXPECT_TRUE(SendMessageW(face, CB_GETDROPPEDSTATE, 0, 0));
    wb::PrintWindowsPng({bench.hwnd()}, wb::ScreenshotDir() + "/compose-toolbar-boxes.png");
    SendMessageW(face, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
    EXPECT_FALSE(SendMessageW(face, CB_GETDROPPEDSTATE, 0, 0));
    // The arrow keys jump between the two boxes, closing the list; other
    // keys stay the box's own.
    SendMessageW(face, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
    SendMessageW(face, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(size, GetFocus());
    EXPECT_FALSE(SendMessageW(face, CB_GETDROPPEDSTATE, 0, 0));
    SendMessageW(size, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(face, GetFocus());
    const LRESULT before = SendMessageW(size, CB_GETCURSEL, 0, 0);
    SetFocus(size);
    SendMessageW(size, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(before + 1, SendMessageW(size, CB_GETCURSEL, 0, 0));

    // A button's tooltip is the string of its command.
    NMTTDISPINFOW tip = {};
    tip.hdr.hwndFrom = bar.Buttons();
    tip.hdr.idFrom = ID_BOLD;
    tip.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(compose.m_hWnd, WM_NOTIFY, ID_BOLD, (LPARAM)&tip);
    ASSERT_TRUE(tip.lpszText);
    EXPECT_EQ(Str(LoadResString(ID_BOLD)), std::wstring(tip.lpszText));
}

// The band has no visual style, so it paints in the band colour, which
// follows the colours the window sets.
TEST_F(Compose, TheBandHasNoVisualStyleAndPaintsInItsOwnColour)
{
    CComposeToolbar &bar = compose.Toolbar();
    HWND band = bar.GetHandle();
    ASSERT_TRUE(band);
    HMODULE uxtheme = LoadSystemLibrary(L"uxtheme.dll");
    typedef HTHEME(WINAPI * GetWindowThemeFn)(HWND);
    GetWindowThemeFn getTheme = uxtheme ? (GetWindowThemeFn)GetProcAddress(uxtheme, "GetWindowTheme") : nullptr;
    if (getTheme)
        EXPECT_EQ(nullptr, getTheme(band));

    auto bandPixel = [&]() {
        COLORREF pixel = CLR_INVALID;
        Printed(band, WM_PRINT, PRF_ERASEBKGND | PRF_CLIENT,
                [&](HDC dc, const RECT &r) { pixel = GetPixel(dc, r.right - 4, r.bottom / 2); });
        return pixel;
    };
    EXPECT_EQ(bar.GetBandColor(), bandPixel());
    const int mode = WindowsColorsMode;
    WindowsColorsMode = 1;
    bar.SetColors(RGB(10, 20, 30), RGB(200, 0, 0));
    EXPECT_EQ(RGB(10, 20, 30), bandPixel());
    WindowsColorsMode = mode;
}

TEST_F(Compose, TheEditingAreaTakesAtMost1024Characters)
{
    HWND edit = compose.Edit().m_hWnd;
    for (int i = 0; i < 1100; i++)
        SendMessageW(edit, WM_CHAR, 'x', 1);
    EXPECT_EQ(1024, compose.GetTextLength());
}

TEST(PeerText, NamesAreBoundedAndShownAsPlainText)
{
    struct Case {
        const wchar_t *in;
        size_t limit;
        const wchar_t *out;
    } cases[] = {
        {L"Bob", 128, L"Bob"},
        {L"  Bob\r\nEvil\t", 128, L"Bob  Evil"},
        {L"\x202E" L"moc.exe", 128, L"moc.exe"},
        {L"abcdefghij", 8, L"abcde..."},
        {L"abcd\xD83D\xDE00xyz", 8, L"abcd..."}, // never half a surrogate pair
        {L"\x01\x02", 128, L""},
        {nullptr, 128, L""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::wstring(c.out), Str(BoundedPeerText(c.in, c.limit))) << (c.in ? c.in : L"(null)");
    EXPECT_EQ(kPeerTextMax, (int)BoundedPeerText(std::wstring(5000, L'n').c_str()).length());
}

} // namespace
