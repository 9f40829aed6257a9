// The compose area on the real rich-edit control, without a server: Enter
// asks for a send and leaves the text as it was wherever the caret stands,
// Shift+Enter breaks the line at the caret, the toolbar's buttons format the
// selection, a click moves the caret and the toolbar with it, emoticon
// pictures leave as their short text forms and stay pictures, the stored
// font, and the picker and button pictures in either layout direction. On
// the real stack: typing notices. Also the bounds on peer texts that reach
// captions and panes; pastes bounded and cleaned, the clipboard keeping
// emoticons, and a link's message bounded and never over a draft.
#include "convlive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "controls/controlhost.h"
#include "controls/imagestrip.h"
#include "convwnd/compose.h"
#include "convwnd/convtext.h"
#include "core/tqrestext.h"
#include "mainwnd/clienthost.h"
#include "program/cmdmanager.h"
#include "util/clutilcolors.h"
#include "util/clutilsystem.h"
#include "util/syslib.h"
#include "util/uxthemeapi.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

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
    // A key pressed in the compose area with Shift or Ctrl held.
    void PressWith(BYTE modifier, WPARAM key)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[modifier] = 0x80;
        SetKeyboardState(keys);
        compose.Edit().SendMessageW(WM_KEYDOWN, key, 0x00000001);
        compose.Edit().SendMessageW(WM_KEYUP, key, 0xC0000001);
        keys[modifier] = 0;
        SetKeyboardState(keys);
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
        if (allowed) {
            EXPECT_EQ(address, wb::ShellLaunches().back().file);
        }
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

// Asks the compose area for a button's tooltip, as the toolbar's tooltip
// control does, in the character set of the record.
template <class Info> void AskTip(CCompose &compose, UINT id, UINT code, Info &info)
{
    info = Info();
    info.hdr.hwndFrom = compose.Toolbar().Buttons();
    info.hdr.idFrom = id;
    info.hdr.code = code;
    SendMessageW(compose.m_hWnd, WM_NOTIFY, id, (LPARAM)&info);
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

    // The focus given to the band goes on to the font-name box.
    SetFocus(compose.Edit().m_hWnd);
    SetFocus(bar.GetHandle());
    EXPECT_EQ(face, GetFocus());

    // A button's tooltip is the string of its command, asked for in either
    // character set.
    NMTTDISPINFOW tip;
    AskTip(compose, ID_BOLD, TTN_GETDISPINFOW, tip);
    ASSERT_TRUE(tip.lpszText);
    EXPECT_EQ(Str(LoadResString(ID_BOLD)), std::wstring(tip.lpszText));
    NMTTDISPINFOA narrow;
    AskTip(compose, ID_ITALIC, TTN_GETDISPINFOA, narrow);
    ASSERT_TRUE(narrow.lpszText);
    const std::wstring italic = Str(LoadResString(ID_ITALIC));
    EXPECT_EQ(std::string(italic.begin(), italic.end()), std::string(narrow.lpszText));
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
    GetWindowThemeFn getTheme =
        uxtheme ? reinterpret_cast<GetWindowThemeFn>(reinterpret_cast<void (*)()>(GetProcAddress(uxtheme, "GetWindowTheme")))
                : nullptr;
    if (getTheme) {
        EXPECT_EQ(nullptr, getTheme(band));
    }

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

// Two pictures, the smile and the frown, leave as " :)" and " :(" in their
// places, in the plain text and in the RTF; taking the RTF out leaves the
// pictures and the caret where they were, for a send that fails.
TEST_F(Compose, PicturesLeaveAsTheirShortFormsAndStayPicturesInTheText)
{
    compose.SetText(L"ab");
    compose.Edit().SetCaretPos(1);
    ASSERT_TRUE(compose.Edit().InsertEmoticon(0));
    compose.Edit().MoveCaretToEnd();
    ASSERT_TRUE(compose.Edit().InsertEmoticon(1));
    compose.Edit().SetCaretPos(2);
    auto pictures = [&] {
        IRichEditOle *ole = nullptr;
        compose.Edit().SendMessageW(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
        const LONG n = ole ? ole->GetObjectCount() : -1;
        if (ole)
            ole->Release();
        return n;
    };
    ASSERT_EQ(2, pictures());

    _bstr_t plain;
    compose.GetTextWithEmoticons(plain);
    EXPECT_EQ(L"a :)b :(", Str(plain));
    std::string rtf;
    ASSERT_TRUE(compose.GetRtfForSend(rtf));
    const size_t smile = rtf.find(" :)"), frown = rtf.find(" :(");
    ASSERT_NE(std::string::npos, smile) << rtf;
    ASSERT_NE(std::string::npos, frown) << rtf;
    EXPECT_LT(smile, frown) << rtf;
    EXPECT_EQ(std::string::npos, rtf.find("{\\pict")) << rtf;

    EXPECT_EQ(2, pictures());
    _bstr_t after;
    compose.GetTextWithEmoticons(after);
    EXPECT_EQ(L"a :)b :(", Str(after));
    CHARRANGE caret = {};
    compose.Edit().SendMessageW(EM_EXGETSEL, 0, (LPARAM)&caret);
    EXPECT_EQ(2, caret.cpMin);
    EXPECT_EQ(2, caret.cpMax);
}

// After a send the area is empty and the next message is typed in the
// format the last one ended in, whatever the toolbar set (the whole text's
// format at creation stays behind); a text without pictures leaves as RTF
// with its selection untouched.
TEST_F(Compose, ClearedAfterASendTheNextMessageKeepsTheFormat)
{
    struct Case {
        const char *why;
        bool bold, italic, underline;
        const wchar_t *face;
        short points;
        COLORREF color;
    } const cases[] = {
        {"bold and red in a face of its own", true, false, false, L"Courier New", 14, RGB(200, 0, 0)},
        {"italic underlined blue", false, true, true, L"Tahoma", 9, RGB(0, 0, 160)},
        {"white on white turns black", false, false, false, L"Tahoma", 10, RGB(255, 255, 255)},
    };
    CComposeWnd &edit = compose.Edit();
    for (const Case &c : cases) {
        compose.SetText(L"");
        edit.SetBold(c.bold, false);
        edit.SetItalic(c.italic, false);
        edit.SetUnderline(c.underline, false);
        edit.SetFont(c.face, 0, DEFAULT_CHARSET, false);
        edit.SetFontSize(c.points, false);
        edit.SetTextColor(c.color, SCF_SELECTION);
        edit.SendMessageW(WM_CHAR, L'a', 0);
        edit.SendMessageW(WM_CHAR, L'b', 0);
        CHARRANGE inside = {1, 1};
        edit.SendMessageW(EM_EXSETSEL, 0, (LPARAM)&inside);
        std::string rtf;
        ASSERT_TRUE(compose.GetRtfForSend(rtf)) << c.why;
        EXPECT_NE(std::string::npos, rtf.find("ab")) << rtf;
        CHARRANGE caret = {};
        edit.SendMessageW(EM_EXGETSEL, 0, (LPARAM)&caret);
        EXPECT_EQ(1, caret.cpMin) << c.why;
        EXPECT_EQ(1, caret.cpMax) << c.why;
        edit.MoveCaretToEnd();

        compose.Clear();
        EXPECT_EQ(0, compose.GetTextLength()) << c.why;
        edit.SendMessageW(WM_CHAR, L'x', 0);
        EXPECT_EQ(L"x", Text()) << c.why;
        edit.SelectAll();
        BOOL bold = FALSE, italic = FALSE, underline = FALSE;
        _bstr_t face;
        LONG height = 0;
        edit.GetSelectionFormat(&bold, &italic, &underline, &face, &height, nullptr, nullptr);
        EXPECT_EQ(c.bold, bold != FALSE) << c.why;
        EXPECT_EQ(c.italic, italic != FALSE) << c.why;
        EXPECT_EQ(c.underline, underline != FALSE) << c.why;
        EXPECT_EQ(std::wstring(c.face), Str(face)) << c.why;
        EXPECT_EQ(c.points * 20, height) << c.why;
        EXPECT_EQ(c.color == RGB(255, 255, 255) ? RGB(0, 0, 0) : c.color, edit.GetTextColor()) << c.why;
    }
}

// A click puts the caret at the character under it, and the toolbar shows
// that character's format; a selection (from a drag) stays as it is.
TEST_F(Compose, AClickMovesTheCaretAndTheToolbarShowsTheFormatThere)
{
    compose.SetText(L"plain BOLD");
    CHARRANGE bold = {6, 10};
    compose.Edit().SendMessageW(EM_EXSETSEL, 0, (LPARAM)&bold);
    SendMessageW(compose.m_hWnd, WM_COMMAND, ID_BOLD, 0);
    compose.Edit().SetCaretPos(0);
    compose.SyncToolbar();
    ASSERT_FALSE(compose.Toolbar().IsChecked(ID_BOLD));

    POINTL at = {};
    compose.Edit().SendMessageW(EM_POSFROMCHAR, (WPARAM)&at, 8);
    const LPARAM click = MAKELPARAM(at.x + 1, at.y + 2);
    SendMessageW(compose.Edit().m_hWnd, WM_LBUTTONUP, 0, click);
    CHARRANGE caret = {};
    compose.Edit().SendMessageW(EM_EXGETSEL, 0, (LPARAM)&caret);
    EXPECT_EQ(caret.cpMin, caret.cpMax);
    EXPECT_TRUE(caret.cpMin == 8 || caret.cpMin == 9) << caret.cpMin;
    EXPECT_TRUE(compose.Toolbar().IsChecked(ID_BOLD));

    CHARRANGE dragged = {0, 5};
    compose.Edit().SendMessageW(EM_EXSETSEL, 0, (LPARAM)&dragged);
    SendMessageW(compose.Edit().m_hWnd, WM_LBUTTONUP, 0, click);
    compose.Edit().SendMessageW(EM_EXGETSEL, 0, (LPARAM)&caret);
    EXPECT_EQ(0, caret.cpMin);
    EXPECT_EQ(5, caret.cpMax);
    EXPECT_FALSE(compose.Toolbar().IsChecked(ID_BOLD));
}

// The stored compose font goes to the whole text and shows in the toolbar; a
// stored colour outside the table is applied as it is, and the colour menu
// then marks black.
TEST_F(Compose, TheStoredFontIsAppliedAndAColourOutsideTheTableAsItIs)
{
    struct Case {
        COLORREF color;
        UINT command;
    } cases[] = {{RGB(1, 2, 3), ID_COLOR_FIRST}, {RGB(255, 0, 0), ID_COLOR_FIRST + 9}, {RGB(0, 0, 0), ID_COLOR_FIRST}};
    g_prefsStore.SetComposeFontBold(1);
    for (const Case &c : cases) {
        g_prefsStore.SetComposeFontColor((int)c.color);
        g_prefsStore.InvalidateComposeFont();
        compose.SetText(L"stored");
        compose.ApplyComposeFont(true);
        compose.Edit().SendMessageW(EM_SETSEL, 0, -1);
        BOOL bold = FALSE, italic = FALSE, underline = FALSE;
        compose.Edit().GetSelectionFormat(&bold, &italic, &underline, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(bold);
        EXPECT_EQ(c.color, compose.Edit().GetTextColor()) << c.color;
        EXPECT_TRUE(compose.Toolbar().IsChecked(ID_BOLD));
        EXPECT_EQ(c.command, compose.Toolbar().m_currentColor) << c.color;
    }
    g_prefsStore.SetComposeFontBold(0);
    g_prefsStore.SetComposeFontColor(0);
    g_prefsStore.InvalidateComposeFont();
}

// What a popup menu held when it was tracked: its items' ids (0 for a
// separator) and, for an item with a submenu, the ids checked there.
struct TrackedMenu {
    std::vector<UINT> ids;
    std::map<UINT, std::vector<UINT>> checkedInSubmenu;
};
TrackedMenu g_tracked;

BOOL WINAPI RecordMenu(HMENU menu, UINT, int, int, int, HWND, const RECT *)
{
    g_tracked = TrackedMenu();
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
        GetMenuItemInfoW(menu, (UINT)i, TRUE, &item);
        g_tracked.ids.push_back(item.fType & MFT_SEPARATOR ? 0 : item.wID);
        for (int k = 0; item.hSubMenu && k < GetMenuItemCount(item.hSubMenu); k++)
            if (GetMenuState(item.hSubMenu, (UINT)k, MF_BYPOSITION) & MF_CHECKED)
                g_tracked.checkedInSubmenu[item.wID].push_back(GetMenuItemID(item.hSubMenu, k));
    }
    return FALSE;
}

// Narrower than its toolbar needs, the compose area shows "»", whose menu
// offers the buttons cut off, in toolbar order, the colour button with the
// colour menu checked at the current colour.
TEST_F(Compose, TheOverflowMenuOffersTheButtonsCutOffInToolbarOrder)
{
    CComposeToolbar &bar = compose.Toolbar();
    HWND more = bar.OverflowButton();
    ASSERT_TRUE(more);
    EXPECT_FALSE(IsWindowVisible(more));
    compose.SetWindowPos(nullptr, 0, 0, 230, 160, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_LT(230, bar.GetMinimumWidth());
    ASSERT_TRUE(IsWindowVisible(more));

    compose.SetText(L"teal");
    compose.Edit().SendMessageW(EM_SETSEL, 0, -1);
    SendMessageW(compose.m_hWnd, WM_COMMAND, ID_COLOR_FIRST + 6, 0);
    const ClientSeams saved = g_clientSeams;
    g_clientSeams.trackPopupMenu = RecordMenu;
    SendMessageW(compose.m_hWnd, WM_COMMAND, ID_TOOLBAR_MORE, (LPARAM)more);
    g_clientSeams = saved;

    RECT client = {}, button = {};
    GetClientRect(bar.GetHandle(), &client);
    GetClientRect(more, &button);
    std::vector<UINT> cutOff;
    const int count = (int)SendMessageW(bar.Buttons(), TB_BUTTONCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        RECT r = {};
        TBBUTTON b = {};
        SendMessageW(bar.Buttons(), TB_GETITEMRECT, i, (LPARAM)&r);
        SendMessageW(bar.Buttons(), TB_GETBUTTON, i, (LPARAM)&b);
        if (r.right > client.right - button.right)
            cutOff.push_back((b.fsStyle & BTNS_SEP) ? 0 : (UINT)b.idCommand);
    }
    ASSERT_FALSE(cutOff.empty());
    EXPECT_EQ(cutOff, g_tracked.ids);
    EXPECT_EQ((UINT)ID_SEND, g_tracked.ids.back());
    for (UINT box : {(UINT)kComposeFaceBoxId, (UINT)kComposeSizeBoxId})
        EXPECT_EQ(g_tracked.ids.end(), std::find(g_tracked.ids.begin(), g_tracked.ids.end(), box));
    ASSERT_NE(g_tracked.ids.end(), std::find(g_tracked.ids.begin(), g_tracked.ids.end(), (UINT)ID_TEXT_COLOR));
    EXPECT_EQ(std::vector<UINT>{ID_COLOR_FIRST + 6}, g_tracked.checkedInSubmenu[ID_TEXT_COLOR]);

    compose.SetWindowPos(nullptr, 0, 0, 420, 160, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_FALSE(IsWindowVisible(more));
}

// The picker opens under its button, 129 x 100, lined up with the button's
// edge on the side the layout starts from; a mirrored layout also takes the
// mirrored button pictures.
TEST_F(Compose, ThePickerAndTheButtonPicturesFollowTheLayoutDirection)
{
    // One image of a list as pixels.
    auto pixels = [](HIMAGELIST list, int index) {
        std::vector<COLORREF> out;
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 18);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all = {0, 0, 16, 18};
        FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
        for (int y = 0; y < 18; y++)
            for (int x = 0; x < 16; x++)
                out.push_back(GetPixel(dc, x, y));
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return out;
    };
    ImageStrip plain, mirrored;
    plain.Load(IDB_TOOLBAR, 16);
    mirrored.Load(IDB_TOOLBAR_RTL, 16);
    const int kSend = 4; // the frame that differs between the two strips
    ASSERT_NE(pixels(plain.GetImageList(), kSend), pixels(mirrored.GetImageList(), kSend));

    for (bool rtl : {false, true}) {
        ComposeOwner parent;
        CCompose own;
        RECT r = {0, 0, 420, 160};
        ASSERT_TRUE(parent.Create(bench.hwnd(), r, nullptr, WS_CHILD | WS_VISIBLE, rtl ? WS_EX_LAYOUTRTL : 0));
        ASSERT_TRUE(own.Create(parent.m_hWnd, r, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN));
        ASSERT_EQ(rtl, DrawsRightToLeft(own.m_hWnd));
        ASSERT_TRUE(own.CreateEmoticonPicker(parent.m_hWnd));
        HIMAGELIST images = (HIMAGELIST)SendMessageW(own.Toolbar().Buttons(), TB_GETIMAGELIST, 0, 0);
        ASSERT_TRUE(images);
        EXPECT_EQ(pixels((rtl ? mirrored : plain).GetImageList(), kSend), pixels(images, kSend)) << rtl;

        SendMessageW(own.m_hWnd, WM_COMMAND, ID_EMOTICONS, 0);
        ASSERT_TRUE(own.IsPickerShown());
        RECT picker = {}, mine = {}, band = {};
        GetWindowRect(own.Picker().m_hWnd, &picker);
        GetWindowRect(own.m_hWnd, &mine);
        GetWindowRect(own.Toolbar().GetHandle(), &band);
        EXPECT_EQ(kEmoticonPickerWidth, picker.right - picker.left);
        EXPECT_EQ(kEmoticonPickerHeight, picker.bottom - picker.top);
        EXPECT_EQ(band.bottom, picker.top);
        const int button = own.Toolbar().ButtonLeft(ID_EMOTICONS);
        EXPECT_GT(button, 0);
        if (rtl)
            EXPECT_EQ(mine.right - button, picker.right);
        else
            EXPECT_EQ(mine.left + button, picker.left);
        own.HidePicker();
        own.DestroyWindow();
        parent.DestroyWindow();
    }
}

TEST_F(Compose, TheEditingAreaTakesAtMost1024Characters)
{
    HWND edit = compose.Edit().m_hWnd;
    for (int i = 0; i < 1100; i++)
        SendMessageW(edit, WM_CHAR, 'x', 1);
    EXPECT_EQ(1024, compose.GetTextLength());
}

// What another program leaves on the clipboard: one block per format.
void PutOnClipboard(HWND owner, const std::vector<std::pair<UINT, std::string>> &blocks)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    for (const auto &block : blocks) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.second.size());
        memcpy(GlobalLock(memory), block.second.data(), block.second.size());
        GlobalUnlock(memory);
        SetClipboardData(block.first, memory);
    }
    CloseClipboard();
}

std::string WideBytes(const std::wstring &text)
{
    return std::string(reinterpret_cast<const char *>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

// A paste never takes more than the area holds: plain or rich text that
// would pass the limit is refused whole with message 103 and the draft
// stays; what fits replaces the selection. Rich text alone on the
// clipboard goes through the cleaner: no picture or object is planted, and
// groups nested thousands deep arrive as their text; what is no rich text
// in its format is not pasted.
TEST_F(Compose, APasteTakesAtMostWhatTheAreaHoldsAndRichTextArrivesCleaned)
{
    wb::AnswerBoxes(IDOK);
    const UINT rtfFormat = RegisterClipboardFormatW(L"Rich Text Format");
    const std::string deep = "{\\rtf1 deep " + std::string(5000, '{') + "down" + std::string(5000, '}') + " up}";
    const std::string huge = "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\generator x;}" + std::string(100000, 'r') + "}";
    struct Case {
        const char *why;
        std::vector<std::pair<UINT, std::string>> clipboard;
        const wchar_t *after; // null: refused
    } const cases[] = {
        {"100 KB of text", {{CF_UNICODETEXT, WideBytes(std::wstring(100000, L't'))}}, nullptr},
        {"text one past the room", {{CF_UNICODETEXT, WideBytes(std::wstring(1024 - 9 + 1, L't'))}}, nullptr},
        {"text that fits", {{CF_UNICODETEXT, WideBytes(L"pasted")}}, L"my pasted draft"},
        {"100 KB of rich text", {{rtfFormat, huge}}, nullptr},
        {"rich text nested 5000 deep", {{rtfFormat, deep}}, L"my deep down up draft"},
        {"100 KB of no rich text in the rich-text format", {{rtfFormat, std::string(100000, 'p')}}, L"my old draft"},
        {"rich text with a picture and an object",
         {{rtfFormat, "{\\rtf1 a{\\pict\\dibitmap0\\picw1\\pich1 2800000001000000010000000100180000000000"
                      "0400000000000000000000000000000000000000ffffff00}"
                      "{\\object\\objemb{\\*\\objdata 0105}}b}"}},
         L"my ab draft"},
    };
    for (const Case &c : cases) {
        wb::ClearBoxes();
        compose.SetText(L"my old draft");
        CHARRANGE word = {3, 6};
        compose.Edit().SendMessageW(EM_EXSETSEL, 0, (LPARAM)&word);
        PutOnClipboard(owner.m_hWnd, c.clipboard);
        ASSERT_TRUE(compose.RunEditCommand(ID_EDIT_PASTE)) << c.why;
        std::wstring text = Text();
        while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
            text.pop_back();
        if (!c.after) {
            EXPECT_EQ(L"my old draft", text) << c.why;
            ASSERT_EQ(1u, wb::Boxes().size()) << c.why;
            EXPECT_EQ(Str(LoadResString(IDS_MESSAGE_TOO_LONG)), wb::Boxes()[0].text) << c.why;
            EXPECT_TRUE(wb::Boxes()[0].flags & MB_ICONERROR) << c.why;
            continue;
        }
        EXPECT_EQ(c.after, text) << c.why;
        EXPECT_TRUE(wb::Boxes().empty()) << c.why;
        IRichEditOle *ole = nullptr;
        compose.Edit().SendMessageW(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
        ASSERT_TRUE(ole);
        EXPECT_EQ(0, ole->GetObjectCount()) << c.why;
        ole->Release();
    }
    wb::StopAnsweringBoxes();
}

// A draft with an emoticon picture goes to the clipboard with the
// picture's short text form, by the menu's commands and by the control's
// own clipboard messages alike, and comes back from it whole.
TEST_F(Compose, CutOrCopyAndPasteKeepAnEmoticon)
{
    auto writeDraft = [&] {
        compose.SetText(L"see you");
        compose.Edit().MoveCaretToEnd();
        ASSERT_TRUE(compose.Edit().InsertEmoticon(0));
    };
    writeDraft();
    _bstr_t written;
    compose.GetTextWithEmoticons(written);
    ASSERT_NE(std::wstring::npos, Str(written).find(L":)"));
    struct Way {
        const char *why;
        std::function<void()> cut, copy, paste;
    } const ways[] = {
        {"commands", [&] { compose.RunEditCommand(ID_EDIT_CUT); }, [&] { compose.RunEditCommand(ID_COPY); },
         [&] { compose.RunEditCommand(ID_EDIT_PASTE); }},
        {"messages", [&] { compose.Edit().SendMessageW(WM_CUT, 0, 0); },
         [&] { compose.Edit().SendMessageW(WM_COPY, 0, 0); }, [&] { compose.Edit().SendMessageW(WM_PASTE, 0, 0); }},
        {"keys", [&] { PressWith(VK_SHIFT, VK_DELETE); }, [&] { PressWith(VK_CONTROL, VK_INSERT); },
         [&] { PressWith(VK_SHIFT, VK_INSERT); }},
    };
    for (const Way &way : ways) {
        writeDraft();
        compose.Edit().SelectAll();
        way.cut();
        EXPECT_EQ(0, compose.GetTextLength()) << way.why;
        way.paste();
        _bstr_t pasted;
        compose.GetTextWithEmoticons(pasted);
        EXPECT_EQ(Str(written), Str(pasted)) << way.why;

        compose.Edit().SelectAll();
        way.copy();
        compose.Clear();
        way.paste();
        way.paste();
        compose.GetTextWithEmoticons(pasted);
        EXPECT_EQ(Str(written) + Str(written), Str(pasted)) << way.why;
    }
}

using convlive::ConvLive;

// Typing notices on the real stack: a burst of letters and digits sends one
// typing notice, and one stopped notice when its timer of 5 seconds from the
// last key runs out; other keys, and keys while the own presence is
// Offline, send nothing and start no timer.
TEST_F(ConvLive, ComposeKeysSendOneTypingNoticeForABurst)
{
    Peer &pete = SignInPeer(L"pete", L"pete-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(pete, L"Are you typing?", conference);
    ASSERT_TRUE(window);
    wb::InstallClientSeams();
    CCompose &compose = window->Compose();
    HWND target = compose.m_hWnd;
    auto keys = [&](std::initializer_list<WPARAM> codes) {
        for (WPARAM code : codes)
            SendMessageW(compose.Edit().m_hWnd, WM_KEYUP, code, 0xC0000001);
    };
    auto typingTimer = [&]() -> const wb::TimerRecord * {
        for (const wb::TimerRecord &t : wb::Timers())
            if (t.hwnd == target && t.id == kTypingTimer)
                return &t;
        return nullptr;
    };
    // The typing notices Pete got from `from` up to `to`.
    auto started = [&](size_t from, size_t to) {
        int n = 0;
        for (size_t i = from; i < to && i < pete.window.got.size(); i++)
            n += pete.window.got[i].message == WM_PROV_STARTEDTYPING;
        return n;
    };
    size_t seen = pete.window.got.size();
    const size_t first = seen;

    keys({VK_OEM_PERIOD, VK_SPACE, VK_BACK, VK_DELETE, VK_F1, VK_LEFT});
    EXPECT_FALSE(typingTimer()) << "no letter or digit, no burst";
    keys({'H', 'E', 'L', 'L', 'O', '1', '2', '3', 'A', 'Z'});
    ASSERT_TRUE(typingTimer());
    EXPECT_EQ(5000u, typingTimer()->ms);
    // (The worker sends only the latest of the notices it has not sent yet.)
    size_t typing = seen;
    ASSERT_TRUE(Next(pete, WM_PROV_STARTEDTYPING, typing));
    ASSERT_TRUE(wb::FireTimer(target, kTypingTimer));
    EXPECT_FALSE(typingTimer());
    ASSERT_TRUE(Next(pete, WM_PROV_STOPPEDTYPING, seen));
    // Pete's events come in the order they were sent.
    EXPECT_EQ(1, started(first, seen));

    // Offline, the keys send nothing; available again, the next key does.
    CComPtr<ITQUser> alice = g_providerHolder->GetUser();
    ASSERT_EQ(S_OK, ProvUserSetAvailability(alice, TQPrsOffline, L"", L""));
    ASSERT_EQ(TQPrsOffline, ProvContactGetAvailability(alice));
    const size_t offline = seen;
    keys({'A', 'B', '7'});
    EXPECT_FALSE(typingTimer());
    ASSERT_EQ(S_OK, ProvUserSetAvailability(alice, TQPrsAvailable, L"", L""));
    keys({'C'});
    ASSERT_TRUE(Next(pete, WM_PROV_STARTEDTYPING, seen));
    EXPECT_EQ(1, started(offline, seen));
    EXPECT_TRUE(PumpUntil([&] { return !compose.IsTypingNoticePending(); }));
    compose.SendTypingStopped();
    EXPECT_TRUE(Next(pete, WM_PROV_STOPPEDTYPING, seen));
    wb::RestoreClientSeams();
}

// With "EnterKeyNewLine" on, Enter breaks the line in place of a send, and
// the window's Enter command breaks it keeping the format at the caret.
TEST_F(ConvLive, ComposeEnterBreaksTheLineWhenEnterKeyNewLineIsOn)
{
    Peer &quinn = SignInPeer(L"quinn", L"quinn-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(quinn, L"One line or two?", conference);
    ASSERT_TRUE(window);
    size_t seen = quinn.window.got.size();
    ASSERT_EQ(S_OK, g_prefsStore.SetEnterKeyNewLine(1));
    struct Reset {
        ~Reset() { g_prefsStore.SetEnterKeyNewLine(0); }
    } reset;
    CCompose &compose = window->Compose();
    HWND edit = compose.Edit().m_hWnd;
    auto lines = [&] { return (int)SendMessageW(edit, EM_GETLINECOUNT, 0, 0); };

    TypeAndEnter(window, L"first");
    EXPECT_EQ(2, lines());
    EXPECT_EQ(6, compose.GetTextLength());

    compose.SetText(L"bold");
    compose.Edit().SendMessageW(EM_SETSEL, 0, -1);
    compose.ToggleBold();
    compose.Edit().MoveCaretToEnd();
    SetFocus(edit);
    SendMessageW(window->m_hWnd, WM_COMMAND, ID_KEY_ENTER, 0);
    EXPECT_EQ(2, lines());
    BOOL bold = FALSE, italic = FALSE, underline = FALSE;
    compose.Edit().GetSelectionFormat(&bold, &italic, &underline, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(bold) << "the new line keeps the format";

    // Nothing was sent: the next message Quinn gets is the one sent now.
    ASSERT_EQ(S_OK, g_prefsStore.SetEnterKeyNewLine(0));
    TypeAndEnter(window, L"second");
    EXPECT_EQ(L"second", NextText(quinn, seen));
}

// A "tqim:" link's message waits in the compose area of the conversation
// with its user, but never over a draft the user is writing there, and a
// message longer than the area holds is refused with message 103 before
// the control reads it.
TEST_F(ConvLive, ALinksMessageNeverReplacesADraftAndALongOneIsRefused)
{
    Peer &uma = SignInPeer(L"uma", L"uma-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(uma, L"Send me a link", conference);
    ASSERT_TRUE(window);
    CCompose &compose = window->Compose();
    auto follow = [&](const std::wstring &message) {
        wb::ClearBoxes();
        CCmdManager(&controller, UrlFromOutside)
            .ProcessCommand((L"tqim:startIm?username=uma&message=" + message).c_str());
        wb::Pump();
        _bstr_t text;
        compose.GetText(text);
        return Str(text);
    };
    compose.SetText(L"half of my own words");
    EXPECT_EQ(L"half of my own words", follow(L"the+page's+words"));
    EXPECT_TRUE(MessageBoxes().empty());

    compose.Clear();
    EXPECT_EQ(L"", follow(std::wstring(32000, L'w')));
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(Str(LoadResString(IDS_MESSAGE_TOO_LONG)), MessageBoxes()[0].text);

    EXPECT_EQ(L"the page's words", follow(L"the+page's+words")) << "an empty area takes it";
    EXPECT_TRUE(MessageBoxes().empty());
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
