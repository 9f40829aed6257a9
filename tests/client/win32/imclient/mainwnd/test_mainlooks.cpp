// The main window's looks on the real stack: re-applied colour settings
// give every contact list the stored contact-list font (keeping its
// collapsed folders and caret row), the Windows-colours setting repaints
// the lists and the presence selector in the system's colours, and the
// contact list's background picture shows the list's colour through its
// transparent parts.
#include "mainlive.h"

#include <commctrl.h>

#include "controls/bitmapimage.h"
#include "util/clutilcolors.h"
#include "contacts/contactsctrl.h"
#include "settings/prefsstore.h"
#include "support/texttest.h"

namespace {

// The tree painted now, as its last paint's bitmap holds it.
wb::Image PaintedTree(CContactsTree &tree)
{
    RedrawWindow(tree.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HBITMAP bitmap = (HBITMAP)tree.SendMessage(CContactsTree::WM_GET_PAINT_BITMAP);
    BITMAP info = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info))
        return wb::Image();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    wb::Image image = wb::CaptureDc(dc, info.bmWidth, info.bmHeight);
    SelectObject(dc, old);
    DeleteDC(dc);
    return image;
}

// The pixels of one rectangle of an image.
wb::Image Part(const wb::Image &image, const RECT &r)
{
    wb::Image part;
    part.width = r.right - r.left;
    part.height = r.bottom - r.top;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF c = image.At(x, y);
            part.rgb.insert(part.rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    return part;
}

class MainLooks : public MainLive {
protected:
    void SetUp() override
    {
        MainLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
        // Tall enough for the rows to stay clear of the picture's corner.
        main.SetWindowPos(HWND_TOP, 10, 10, 300, 640, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        PumpUntil([&] { return !tree().IsFilling(); });
    }
    void TearDown() override
    {
        // The colour and font settings back to their defaults.
        g_prefsStore.SetWindowsColors(0);
        g_prefsStore.SetContactsFontHeight(0);
        WindowsColorsMode = 0;
        g_prefsStore.InvalidateContactsFont();
        MainLive::TearDown();
    }
    CContactsTree &tree() { return main.GetContactsCtrl()->Tree(); }
};

// The contact-list font setting reaches every open list when the colour
// settings are applied again: the main list and a second one both measure
// their rows in the new font, and the main list keeps its folders' state
// and its caret row across the reload that follows.
TEST_F(MainLooks, ReappliedSettingsGiveEveryContactListTheStoredFont)
{
    wb::Host host{300, 300, L"Second list"};
    RECT client;
    GetClientRect(host.hwnd(), &client);
    CContactsCtrl second;
    ASSERT_TRUE(second.Create(host.hwnd(), client, false));
    second.LoadContactList();
    ASSERT_FALSE(second.Tree().IsEmpty());
    CContactsTree *trees[] = {&tree(), &second.Tree()};
    const int before = tree().RowHeight();
    EXPECT_EQ(before, second.Tree().RowHeight());

    // A changed folder and a caret that the reload must not lose.
    CContactsCtrl &list = *main.GetContactsCtrl();
    const bool teamOpen = list.IsFolderExpanded(L"Team"), familyOpen = list.IsFolderExpanded(L"Family");
    list.ExpandFolder(L"Team");
    familyOpen ? list.CollapseFolder(L"Family") : list.ExpandFolder(L"Family");
    ASSERT_TRUE(list.SelectAndShowContact(L"Team", L"cn=carol,o=quillet"));

    g_prefsStore.SetContactsFontHeight(40);
    main.ApplyColorSettings();
    for (CContactsTree *t : trees) {
        EXPECT_GE(t->RowHeight(), 40) << t->GetMode();
        EXPECT_EQ(t->RowHeight(), (int)t->SendMessage(TVM_GETITEMHEIGHT)) << t->GetMode();
    }
    PaintedTree(tree());
    ASSERT_TRUE(tree().GetCaret());
    EXPECT_EQ(L"Carol", Str(tree().GetCaret()->name));
    EXPECT_EQ(tree().RowHeight(), tree().GetCaret()->rect.bottom - tree().GetCaret()->rect.top);
    EXPECT_TRUE(list.IsFolderExpanded(L"Team"));
    EXPECT_EQ(!familyOpen, list.IsFolderExpanded(L"Family"));

    // And back to the default font.
    g_prefsStore.SetContactsFontHeight(0);
    main.ApplyColorSettings();
    for (CContactsTree *t : trees)
        EXPECT_EQ(before, t->RowHeight()) << t->GetMode();

    // The folders as they were, for the other cases.
    teamOpen ? list.ExpandFolder(L"Team") : list.CollapseFolder(L"Team");
    familyOpen ? list.ExpandFolder(L"Family") : list.CollapseFolder(L"Family");
    list.SaveCollapsedFolders();
}

// "Windows Colors" read when the colour settings are applied: the selected
// row's highlight and the presence selector take the system's colours, and
// go back to the client's own when the setting is off again.
TEST_F(MainLooks, WindowsColoursPaintTheListAndThePresenceSelectorInSystemColours)
{
    ContactTreeItem *row = tree().GetCaret();
    ASSERT_TRUE(row && row->selected);
    // Left of the row's text, inside its highlight.
    auto highlight = [&] {
        wb::Image painted = PaintedTree(tree());
        RECT r = row->rect;
        int x = r.left + CContactsTree::INDENT - 1;
        if (row->parent)
            x += CContactsTree::INDENT;
        return painted.At(x, (r.top + r.bottom) / 2);
    };
    // Inside the presence selector, as the screen shows it.
    auto selector = [&] {
        wb::Image shot = wb::CaptureWindow(main.m_hWnd);
        RECT window;
        GetWindowRect(main.m_hWnd, &window);
        POINT at = {3, 3};
        ClientToScreen(main.GetAvailCtrl(), &at);
        return shot.At(at.x - window.left, at.y - window.top);
    };
    const COLORREF clientHighlight = RGB(1, 169, 231);
    EXPECT_EQ(clientHighlight, highlight());
    EXPECT_EQ(CurrentFrameColor, selector());

    g_prefsStore.SetWindowsColors(1);
    main.ApplyColorSettings();
    EXPECT_EQ(1, WindowsColorsMode);
    row = tree().GetCaret();
    ASSERT_TRUE(row && row->selected);
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), highlight());
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), selector());
    wb::Image painted = PaintedTree(tree());
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), painted.At(painted.width - 3, painted.height - 3)) << "no picture";

    g_prefsStore.SetWindowsColors(0);
    main.ApplyColorSettings();
    EXPECT_EQ(0, WindowsColorsMode);
    row = tree().GetCaret();
    ASSERT_TRUE(row);
    EXPECT_EQ(clientHighlight, highlight());
    EXPECT_EQ(CurrentFrameColor, selector());
}

// The background picture sits in the list's bottom-right corner with the
// list's colour showing through its transparent parts: never a black (or
// key-coloured) box, whatever drew the shared picture before. Without the
// picture, or in Windows-colours mode, the corner is plain.
TEST_F(MainLooks, TheBackgroundPictureShowsTheListColourThroughItsTransparentParts)
{
    const COLORREF cream = RGB(255, 250, 205);
    struct Case {
        int windowsColors;
        int useImage;
        bool pictureShown;
    } cases[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}};
    for (const Case &c : cases) {
        g_prefsStore.SetContactsBkColor((int)cream);
        g_prefsStore.SetUseBackgroundImage(c.useImage);
        g_prefsStore.SetWindowsColors(c.windowsColors);
        main.ApplyColorSettings();
        // The main window draws the same picture transparently first.
        RedrawWindow(main.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        BitmapImage &picture = ContactsBackgroundImage();
        ASSERT_TRUE(picture.GetBitmap());
        wb::Image painted = PaintedTree(tree());
        ASSERT_GT(painted.height, picture.GetHeight() + 150) << "room for the rows above the picture";
        RECT square = {painted.width - picture.GetWidth(), painted.height - picture.GetHeight(), painted.width,
                       painted.height};
        wb::Image corner = Part(painted, square);
        const size_t area = (size_t)corner.width * corner.height;
        const COLORREF background = c.windowsColors ? GetSysColor(COLOR_WINDOW) : cream;
        std::string label = "windows colours " + std::to_string(c.windowsColors) + ", picture " +
                            std::to_string(c.useImage);
        EXPECT_EQ(0u, corner.Count(RGB(0, 0, 0))) << label;
        EXPECT_EQ(0u, corner.Count(RGB(255, 0, 255))) << label;
        EXPECT_EQ(background, corner.At(0, 0)) << label;
        if (c.pictureShown) {
            EXPECT_GT(area - corner.Count(background), area / 10) << label << ": the picture is drawn";
        } else {
            EXPECT_EQ(area, corner.Count(background)) << label;
        }
        EXPECT_EQ(background, painted.At(2, painted.height - picture.GetHeight() - 2)) << label;
        if (c.pictureShown) {
            EXPECT_TRUE(wb::SavePng(painted, wb::ScreenshotDir() + "/main-tree-picture.png"));
        }
    }
    g_prefsStore.SetContactsBkColor(0xFFFFFF);
    g_prefsStore.SetUseBackgroundImage(1);
}

} // namespace
