// The tab strip with its tip, and the status image with its pop-up.
#include <gtest/gtest.h>

#include <memory>

#include "controltest.h"
#include "controls/statusimage.h"
#include "controls/tabctrl.h"
#include "core/tqclres.h"
#include "wbclient.h"

namespace {

// Builds one entry for the fake host's tab list. In SetUp the image text is a library path, a bar
// and a decimal resource id, or an empty string for a tab that has a name area but no picture.
TabItemView Tab(const wchar_t *text, const std::wstring &image)
{
    TabItemView t;
    t.text = text;
    t.imageSource = image.c_str();
    return t;
}

// Each test drives a real CTabCtrl in a real host window, while the tab list, the active tab and
// the record of shown tabs live in ct::Host(). Strip tab 0 is the contact list and has no entry in
// that list, so list entry n is strip tab n + 1.
class TabsTest : public ct::ControlTest {
protected:
    void SetUp() override
    {
        ct::ControlTest::SetUp();
        ct::MoveApart(host.hwnd());
        std::wstring library = ct::LanguageLibraryPath();
        // A picture that fits, a name without a picture, a picture too big
        // for a tab (the sign-in banner).
        ct::Host().tabs = {Tab(L"Notes", library + L"|" + std::to_wstring(IDB_PRESENCE_AVAILABLE)),
                           Tab(L"", L""), Tab(L"Board", library + L"|" + std::to_wstring(IDB_LOGIN_BANNER))};
        // The tab list is filled before the strip is created, so the paint forced by UpdateWindow
        // below already sees three entries.
        tabs.reset(new CTabCtrl);
        ASSERT_TRUE(tabs->Create(host.hwnd()));
        // Four tabs of 28 pixels end at row 112, so a height of 160 leaves rows 113 to 159 free
        // for the clicks and moves below the last tab.
        tabs->MoveWindow(0, 0, 24, 160);
        tabs->UpdateWindow();
    }
    // Moves the real cursor as well as sending the message, so code that asks for the cursor
    // position agrees with the message. ClientToScreen changes pt in place; the message itself
    // carries the client coordinates.
    void MouseAt(int x, int y)
    {
        POINT pt = {x, y};
        tabs->ClientToScreen(&pt);
        SetCursorPos(pt.x, pt.y);
        tabs->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    }
    bool TipShown() { return tabs->GetTip().IsWindowVisible() != FALSE; }
    // An empty _bstr_t can convert to a null pointer, and a std::wstring must not be built from
    // null, so the length is tested first.
    std::wstring TipText()
    {
        const _bstr_t &t = tabs->GetTip().GetText();
        return t.length() ? (const wchar_t *)t : L"";
    }

    // Destroyed after the host window that holds its window.
    std::unique_ptr<CTabCtrl> tabs;
    // Members are destroyed in reverse order of declaration, so the host declared here goes first
    // and takes the strip's window with it. Swapping the two would delete the CTabCtrl object
    // while its window still exists.
    wb::Host host{120, 200};
};

TEST_F(TabsTest, HitTestAndClicksShowTheTabsPane)
{
    struct {
        // Columns are the row hit, the list entry returned and the strip tab written to the out
        // parameter. Row 28 already belongs to tab 1, but the later borders lie one row further
        // on: 56 is still tab 1 and 57 is tab 2.
        int y, item, tab;
    } const cases[] = {{0, -1, 0},  {27, -1, 0}, {28, 0, 1},  {56, 0, 1},  {57, 1, 2},
                       {84, 1, 2},  {85, 2, 3},  {112, 2, 3}, {113, -1, -1}, {150, -1, -1}};
    for (const auto &c : cases) {
        // 99 is no valid tab, so a HitTest that leaves the out parameter alone is noticed. The
        // parameter matters because the return value is -1 both for tab 0 and below the last tab.
        int tab = 99;
        EXPECT_EQ(c.item, tabs->HitTest(c.y, &tab)) << c.y;
        EXPECT_EQ(c.tab, tab) << c.y;
    }

    ct::FakeHost &h = ct::Host();
    wb::Click(tabs->m_hWnd, 10, 40);
    wb::Click(tabs->m_hWnd, 10, 100);
    wb::Click(tabs->m_hWnd, 10, 140); // below the last tab
    wb::Click(tabs->m_hWnd, 10, 5);
    // Rows 40, 100 and 5 show entries 0, 2 and -1, where -1 stands for the contact list. The click
    // at row 140 leaves no record.
    EXPECT_EQ((std::vector<int>{0, 2, -1}), h.shownTabs);

    // Commands of the strip's menus go to the main window.
    std::vector<WPARAM> commands;
    host.onMessage = [&](UINT msg, WPARAM wp, LPARAM, LRESULT *) {
        if (msg == WM_COMMAND)
            commands.push_back(wp);
        return false;
    };
    tabs->SendMessage(WM_COMMAND, MAKEWPARAM(ID_START_CONVERSATION, 0), 0);
    tabs->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EXIT, 0), 0);
    // Pumping before the check lets posted commands arrive too, so an ID_EXIT that was passed on
    // late would still be counted.
    wb::Pump();
    EXPECT_EQ((std::vector<WPARAM>{ID_START_CONVERSATION}), commands);
}

TEST_F(TabsTest, ActiveTabIsRaisedAndBigPicturesAreLeftOut)
{
    ct::FakeHost &h = ct::Host();
    const COLORREF black = RGB(0, 0, 0);
    // Column 21 is the last one of a 22-pixel tab and holds its black right edge. Row 15 lies in
    // tab 0 and row 48 in tab 1.
    wb::Image contacts = wb::PrintWindows({tabs->m_hWnd});
    EXPECT_NE(black, contacts.At(21, 15)) << "tab 0 is raised: no right edge";
    EXPECT_EQ(black, contacts.At(21, 28 + 20)) << "tab 1 has its edge";
    // The banner is larger than a tab: nothing drawn in tab 3's picture area.
    RECT area = {1, 3 * 28 + 2, 16, 3 * 28 + 28};
    // The area is 15 by 26 pixels, 390 in all. If each one has the tab's face colour, no part of
    // the banner was drawn.
    size_t fill = ct::CountIn(contacts, area, GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ((size_t)15 * 26, fill);
    RECT notes = {1, 28 + 2, 16, 28 + 28};
    EXPECT_LT(ct::CountIn(contacts, notes, GetSysColor(COLOR_3DLIGHT)), (size_t)15 * 26) << "a picture that fits";
    ct::Screenshot({tabs->m_hWnd}, "tab-strip.png");

    // The active value is an index into the list, so 0 raises strip tab 1 and gives tab 0 its edge
    // back.
    h.active = 0;
    tabs->Invalidate(true);
    wb::Image notesShown = wb::PrintWindows({tabs->m_hWnd});
    EXPECT_EQ(black, notesShown.At(21, 15));
    EXPECT_NE(black, notesShown.At(21, 28 + 20));
    ct::Screenshot({tabs->m_hWnd}, "tab-strip-plugin.png");

    // Without tab items: only the contact list's tab, and clicks below it
    // do nothing.
    h.tabs.clear();
    h.active = -1;
    tabs->Invalidate(true);
    tabs->UpdateWindow();
    h.shownTabs.clear();
    // Row 40 hit list entry 0 while there were entries; with the list cleared it lies below the
    // last tab.
    wb::Click(tabs->m_hWnd, 10, 40);
    EXPECT_TRUE(h.shownTabs.empty());
}

TEST_F(TabsTest, TipShowsTheTabsNameAfterTheHoverTime)
{
    // The expected delay is read from the system, since the user can change the hover time.
    UINT hover = 0;
    SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0);
    MouseAt(10, 40);
    ASSERT_TRUE(wb::HasTimer(tabs->m_hWnd, CTabCtrl::TIMER_HOVER));
    EXPECT_EQ(hover, wb::Timers().back().ms);
    EXPECT_FALSE(TipShown());
    ASSERT_TRUE(wb::FireTimer(tabs->m_hWnd, CTabCtrl::TIMER_HOVER));
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(L"Notes", TipText());
    // This is the rectangle of strip tab 1: 22 pixels wide, from row 28 to row 56.
    RECT expected = {0, 28, 22, 56};
    EXPECT_TRUE(EqualRect(&expected, &tabs->GetTipRect()));
    EXPECT_TRUE(wb::HasTimer(tabs->GetTip().m_hWnd, CTabsTip::TIMER_HIDE));
    ct::Screenshot({tabs->m_hWnd, tabs->GetTip().m_hWnd}, "tab-tip.png");

    MouseAt(10, 50); // within the same tab: the tip stays
    EXPECT_TRUE(TipShown());
    MouseAt(10, 70); // another tab: hidden
    EXPECT_FALSE(TipShown());
    MouseAt(10, 72); // and the next move waits again
    // The move to row 70 hid the tip without a new wait being relied on; the move to row 72 is
    // within tab 2, the one with the empty name.
    ASSERT_TRUE(wb::FireTimer(tabs->m_hWnd, CTabCtrl::TIMER_HOVER));
    EXPECT_EQ(L" ", TipText()) << "an empty name shows a space";

    // Hidden after ten seconds, and by a click.
    wb::AdvanceClock(CTabsTip::SHOW_MS);
    EXPECT_FALSE(TipShown());
    MouseAt(10, 10);
    ASSERT_TRUE(wb::FireTimer(tabs->m_hWnd, CTabCtrl::TIMER_HOVER));
    // This name is not among the entries set in SetUp, so tab 0 gets its text from elsewhere than
    // the list.
    EXPECT_EQ(L"Contacts", TipText()) << "the contact list's tab";
    EXPECT_TRUE(TipShown());
    tabs->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_FALSE(TipShown());

    // Below the last tab there is no tip.
    MouseAt(10, 150);
    // The hover timer runs below the last tab as well. It is the firing that finds no tab, shows
    // nothing and leaves an empty tip rectangle.
    ASSERT_TRUE(wb::FireTimer(tabs->m_hWnd, CTabCtrl::TIMER_HOVER));
    EXPECT_FALSE(TipShown());
    EXPECT_TRUE(IsRectEmpty(&tabs->GetTipRect()));
}

TEST_F(TabsTest, TipNearTheBottomOfTheScreenMovesUp)
{
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The tip is placed from the cursor position, so putting the cursor two pixels above the work
    // area's lower end forces the case without room below.
    SetCursorPos(work.left + 50, work.bottom - 2);
    CTabsTip &tip = tabs->GetTip();
    tip.Show(L"Notes");
    RECT r;
    tip.GetWindowRect(&r);
    int height = r.bottom - r.top;
    EXPECT_EQ(work.bottom - (height - 6) - 6 + 16, r.top);
    // A null text neither hides the tip nor replaces it; hiding takes an explicit Hide.
    tip.Show(nullptr);
    EXPECT_TRUE(tip.IsShown()) << "no text changes nothing";
    tip.Hide();
}

// ---- the status image ---------------------------------------------------------

class StatusImageTest : public ct::ControlTest {
protected:
    void SetUp() override
    {
        ct::ControlTest::SetUp();
        ct::MoveApart(host.hwnd());
        // SS_NOTIFY makes a static control take mouse input itself; without it the control reports
        // itself as transparent to the mouse.
        HWND control = CreateWindowExW(0, L"static", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 20, 20, 20, 20,
                                       host.hwnd(), nullptr, nullptr, nullptr);
        // A control made with CreateWindowExW has no font until one is set. The stock font needs
        // no deletion.
        SendMessageW(control, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
        image.reset(new CStatusImage);
        ASSERT_TRUE(image->SubclassWindow(control));
        // The two states differ in text and in the second argument, so a mixed-up state shows in
        // the pop-up and in the picture.
        image->SetOffText(IDS_PRESENCE_BUSY, 3);
        image->SetOnText(IDS_PRESENCE_AWAY, 4);
        image->CreatePopup();
        ASSERT_TRUE(image->GetPopup());
    }
    // Measures with the pop-up's own font, because a fresh device context has the system font
    // selected. The old font goes back before the context is released, and the 5 is the extra
    // width the pop-up is expected to have.
    int SpaceWidthPlus(const wchar_t *text)
    {
        HDC dc = GetDC(image->GetPopup());
        HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(image->GetPopup(), WM_GETFONT, 0, 0));
        SIZE size;
        GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
        SelectObject(dc, old);
        ReleaseDC(image->GetPopup(), dc);
        return size.cx + 5;
    }

    // Destroyed after the host window that holds its window.
    std::unique_ptr<CStatusImage> image;
    wb::Host host{200, 100};
};

TEST_F(StatusImageTest, PopupExplainsTheStateWhileThePointerIsOver)
{
    // Taken before SetState, so it can be compared pixel by pixel with the picture of the on
    // state.
    wb::Image off = wb::PrintWindows({image->m_hWnd});
    image->SetState(TRUE);
    wchar_t text[64] = L"";
    GetWindowTextW(image->GetPopup(), text, 64);
    EXPECT_STREQ(L" Away", text);
    wb::Image on = wb::PrintWindows({image->m_hWnd});
    EXPECT_NE(off.rgb, on.rgb) << "the other frame";

    RECT r;
    image->GetWindowRect(&r);
    // WM_NCHITTEST carries screen coordinates. The image uses it as the sign that the pointer has
    // come: it shows the pop-up and captures the mouse, which lets it notice the pointer leaving.
    image->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(r.left + 5, r.top + 5));
    EXPECT_TRUE(image->IsPopupShown());
    EXPECT_EQ(image->m_hWnd, GetCapture());
    RECT popup;
    GetWindowRect(image->GetPopup(), &popup);
    // The pop-up starts at the pointer's column and two pixels below the image, so it does not
    // cover the image.
    EXPECT_EQ(r.left + 5, popup.left);
    EXPECT_EQ(r.bottom + 2, popup.top);
    EXPECT_EQ(SpaceWidthPlus(L" Away"), popup.right - popup.left);
    ct::Screenshot({host.hwnd(), image->GetPopup()}, "status-image.png");

    // Over the image the pop-up stays; elsewhere it goes.
    image->SendMessage(WM_NCMOUSEMOVE, HTCLIENT, MAKELPARAM(r.left + 5, r.top + 5));
    EXPECT_TRUE(IsWindowVisible(image->GetPopup()));
    // This point is outside the image, and leaving must both hide the pop-up and give the capture
    // back. A capture kept here would hold back mouse input from other windows.
    image->SendMessage(WM_NCMOUSEMOVE, HTCLIENT, MAKELPARAM(r.right + 50, r.bottom + 40));
    EXPECT_FALSE(IsWindowVisible(image->GetPopup()));
    EXPECT_FALSE(image->IsPopupShown());
    EXPECT_EQ(nullptr, GetCapture());

    // A text id without a string: a single space.
    image->SetOffText(9999, 3);
    image->SetState(FALSE);
    GetWindowTextW(image->GetPopup(), text, 64);
    EXPECT_STREQ(L" ", text);
    image->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(r.left + 5, r.top + 5));
    GetWindowRect(image->GetPopup(), &popup);
    // The width follows the present text, so the pop-up shrinks from the width of the earlier text
    // to that of one space.
    EXPECT_EQ(SpaceWidthPlus(L" "), popup.right - popup.left);

    // The handle is kept first, because the check after DestroyWindow is about this very window.
    HWND popupWindow = image->GetPopup();
    image->DestroyWindow();
    EXPECT_FALSE(IsWindow(popupWindow));
}

} // namespace
