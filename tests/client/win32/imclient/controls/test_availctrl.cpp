// The presence selector: the menu of saved custom states with mnemonics
// and the current one marked, what a click opens and forwards, and the
// strip it draws.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/availctrl.h"
#include "controltest.h"
#include "core/tqclres.h"
#include "wbclient.h"

namespace {

// Entries built here differ only in presence and title. The auto-reply text is the same for each
// of them, so a test can tell them apart by those two alone.
SavedStateView State(TQPresenceState state, const wchar_t *title)
{
    SavedStateView s;
    s.state = state;
    s.title = title;
    s.autoReply = L"Back soon";
    return s;
}

// AddMnemonic remembers the letters it has given since the last ResetMnemonics and marks the first
// letter of a title that is still free. For Busy, Away, Available it gives B, then A; Available
// finds A taken and gets v. A title without a usable letter gets the first free letter of the
// alphabet in brackets at its end.
TEST(AddMnemonic, GivesEachEntryAnUnusedLetter)
{
    struct {
        // The titles of a row are added in order, so the earlier ones use up letters for the later
        // ones: after "A" has taken A, the title without Latin letters gets (&B) and not (&A). A
        // literal ampersand comes back doubled, because a menu would take a single one for a
        // mnemonic mark.
        std::vector<const wchar_t *> titles;
        std::vector<const wchar_t *> items;
    } const cases[] = {
        {{L"Busy", L"Away", L"Available"}, {L"&Busy", L"&Away", L"A&vailable"}},
        {{L"Busy", L"Busy"}, {L"&Busy", L"B&usy"}},
        {{L"R&D"}, {L"&R&&D"}},
        {{L"  in a meeting"}, {L"  &in a meeting"}},
        {{L"\u4F1A\u8B70"}, {L"\u4F1A\u8B70(&A)"}},
        {{L"A", L"\u4F1A"}, {L"&A", L"\u4F1A(&B)"}},
        {{L""}, {L"(&A)"}},
        // An ampersand is no mnemonic; the letter is appended and the
        // ampersand kept as text.
        {{L"&"}, {L"&&(&A)"}},
    };
    for (const auto &c : cases) {
        // The used letters outlive a call, so each row must start from none. Otherwise the first
        // Busy of the second row would find B taken by the row before and come back as B&usy.
        ResetMnemonics();
        for (size_t i = 0; i < c.titles.size(); i++)
            EXPECT_STREQ(c.items[i], (const wchar_t *)AddMnemonic(c.titles[i])) << i;
    }

    // With all 26 letters given, the title's first character is marked.
    ResetMnemonics();
    // Each one-letter title takes its own letter, so after the loop no letter from A to Z is free.
    // For Lunch neither its own letters nor an appended one is left, and the mark goes on L
    // although L is used twice.
    for (wchar_t c = L'A'; c <= L'Z'; c++) {
        wchar_t title[2] = {c, 0};
        AddMnemonic(title);
    }
    EXPECT_STREQ(L"&Lunch", (const wchar_t *)AddMnemonic(L"Lunch"));
    EXPECT_STREQ(L"&\u4F1A", (const wchar_t *)AddMnemonic(L"\u4F1A"));
}

// Puts a real control into a host window and fills the fake host with a signed-in user. Tests
// change that shared fake and then rebuild the menu or repaint, since the control's output is
// checked against whatever the fake holds at that moment.
class AvailTest : public ct::ControlTest {
protected:
    void SetUp() override
    {
        // The base setup runs before the user is filled in, so nothing it does can overwrite the
        // values below.
        ct::ControlTest::SetUp();
        ct::FakeHost &h = ct::Host();
        h.user.availability = TQPrsBusy;
        h.user.availabilityText = L"Busy";
        h.user.displayName = L"Jo Doe";
        h.user.displayUserId = L"jdoe";
        // The host window is the control's parent, so a command the control passes up arrives
        // here. Only the low word, the command id, is kept.
        host.onMessage = [this](UINT msg, WPARAM wp, LPARAM, LRESULT *) {
            if (msg == WM_COMMAND)
                forwarded.push_back(LOWORD(wp));
            return false;
        };
    }
    // May be called again within a test to get a control of another width. The assertion inside
    // ends only this function, so a test goes on after a failed creation.
    void Make(int width = 300)
    {
        // The old window has to go before reset deletes the object behind it; a window that
        // outlived its object would send its messages to freed memory.
        if (avail && avail->IsWindow())
            avail->DestroyWindow();
        avail.reset(new CAvailCtrl);
        RECT r = {0, 0, width, 40};
        ASSERT_TRUE(avail->Create(host.hwnd(), r));
    }
    // The saved-state entries of a menu built from the template.
    struct Entry {
        // The text is kept as the menu holds it, with the mnemonic's ampersand. The bitmap handle
        // is only there to be compared with those of other entries.
        UINT id;
        std::wstring text;
        bool checked;
        HBITMAP bitmap;
    };
    // Loads the template anew on each call, lets the control fill its first popup and reads the
    // items back. When total is given it receives the count of all items in the popup, the
    // separator and the fixed entry included.
    std::vector<Entry> BuildEntries(int *total = nullptr)
    {
        HMENU menu = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_PRESENCE));
        HMENU popup = GetSubMenu(menu, 0);
        EXPECT_EQ(1, avail->BuildMenu(popup));
        std::vector<Entry> entries;
        int n = GetMenuItemCount(popup);
        if (total)
            *total = n;
        for (int i = 0; i < n; i++) {
            // GetMenuItemInfoW overwrites cch with the length of the text, so the buffer and the
            // structure are set up afresh for each item. A separator leaves the text empty.
            wchar_t text[128] = L"";
            MENUITEMINFOW info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_BITMAP | MIIM_FTYPE;
            info.dwTypeData = text;
            info.cch = 128;
            GetMenuItemInfoW(popup, (UINT)i, TRUE, &info);
            // The id range sorts out the saved states; the template's own items fall outside it
            // and show up only in total.
            if (info.wID >= ID_SAVED_STATUS_FIRST && info.wID <= ID_SAVED_STATUS_LAST)
                entries.push_back({info.wID, text, (info.fState & MFS_CHECKED) != 0, info.hbmpItem});
        }
        // Destroying the menu destroys its popup as well. The entries stay valid because their
        // texts were copied.
        DestroyMenu(menu);
        return entries;
    }

    // Destroyed after the host window that holds its window.
    std::unique_ptr<CAvailCtrl> avail;
    wb::Host host{320, 80};
    // Ids in order of arrival. The list is not cleared within a test, so the sizes checked there
    // are running totals.
    std::vector<WORD> forwarded;
};

TEST_F(AvailTest, MenuListsSavedStatesAndMarksTheCurrentOne)
{
    Make();
    ct::FakeHost &h = ct::Host();
    // Two entries share the title Busy but differ in presence, which shows what the mark goes by:
    // the user is busy with the text Busy, yet the entry marked is the available one at index 2.
    // The title decides, not the presence.
    h.states = {State(TQPrsBusy, L"Busy"), State(TQPrsAway, L"Lunch"), State(TQPrsAvailable, L"Busy"),
                State(TQPrsOffline, L"Offline"), State(TQPrsIdle, L"Thinking")};
    int total = 0;
    std::vector<Entry> entries = BuildEntries(&total);
    ASSERT_EQ(5u, entries.size());
    EXPECT_EQ(5 + 2, total) << "the template's separator and custom-states entry stay";
    // The letters are given in menu order: B, L, then u for the second Busy because B is gone,
    // then O and T.
    const wchar_t *texts[] = {L"&Busy", L"&Lunch", L"B&usy", L"&Offline", L"&Thinking"};
    for (size_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ((UINT)ID_SAVED_STATUS_FIRST + i, entries[i].id);
        EXPECT_EQ(texts[i], entries[i].text);
        EXPECT_NE(nullptr, entries[i].bitmap);
        EXPECT_EQ(i == 2, entries[i].checked) << "the later of two equal titles carries the mark";
    }
    EXPECT_NE(entries[0].bitmap, entries[1].bitmap) << "busy and away pictures";
    EXPECT_NE(entries[0].bitmap, entries[2].bitmap) << "busy and available pictures";
    EXPECT_EQ(entries[1].bitmap, entries[4].bitmap) << "idle shows the away picture";

    // A second build replaces the entries; no title matches: no mark.
    h.user.availabilityText = L"Somewhere else";
    entries = BuildEntries();
    ASSERT_EQ(5u, entries.size());
    for (const Entry &e : entries)
        EXPECT_FALSE(e.checked);

    // Offline compares against the signed-out text, not the provider's.
    h.user.availability = TQPrsOffline;
    // The title Offline at index 3 matches the signed-out text. Had the provider's text Busy
    // counted, the mark would be on index 2.
    h.user.availabilityText = L"Busy";
    entries = BuildEntries();
    for (size_t i = 0; i < entries.size(); i++)
        EXPECT_EQ(i == 3, entries[i].checked) << i;

    // At most 32 states.
    h.states.assign(40, State(TQPrsAvailable, L"Same"));
    EXPECT_EQ(32u, BuildEntries().size());

    // Nobody signed in: only the template's entries.
    h.signedIn = false;
    EXPECT_TRUE(BuildEntries(&total).empty());
    EXPECT_EQ(2, total);
}

TEST_F(AvailTest, ClicksOpenTheMenuAndChosenCommandsReachTheMainWindow)
{
    Make();
    ct::FakeHost &h = ct::Host();
    h.states = {State(TQPrsBusy, L"Busy"), State(TQPrsAway, L"Lunch")};
    avail->UpdateWindow();

    // Set before the click, because the menu opens while the click is being handled and takes this
    // id as the user's choice.
    wb::SetMenuAnswer(ID_SAVED_STATUS_FIRST + 1);
    wb::Click(avail->m_hWnd, 100, 20);
    ASSERT_EQ(1u, wb::PopupMenus().size());
    const wb::PopupRecord &first = wb::PopupMenus()[0];
    EXPECT_EQ((UINT)TPM_RIGHTALIGN, first.flags);
    EXPECT_EQ(avail->m_hWnd, first.owner);
    // The control is 40 high, so the menu hangs from its lower edge. With TPM_RIGHTALIGN the x
    // value is the menu's right edge, and popup positions are in screen coordinates, hence the
    // conversion.
    POINT anchor = {avail->GetMenuAnchorX(), 40};
    ClientToScreen(avail->m_hWnd, &anchor);
    EXPECT_EQ(anchor.x, first.x);
    EXPECT_EQ(anchor.y, first.y);
    // The queue is emptied before forwarded is read, so that a posted command has had time to
    // arrive.
    wb::Pump();
    ASSERT_EQ(1u, forwarded.size());
    EXPECT_EQ(ID_SAVED_STATUS_FIRST + 1, forwarded[0]);

    // The click that closes a menu does not open it again until the
    // double-click time has passed; a right click always does.
    EXPECT_TRUE(wb::HasTimer(avail->m_hWnd, CAvailCtrl::TIMER_MENU_CLOSED));
    // The timer started by the first menu is still running, so the count of popups stays at one.
    wb::Click(avail->m_hWnd, 100, 20);
    EXPECT_EQ(1u, wb::PopupMenus().size());
    wb::SetMenuAnswer(ID_CUSTOM_STATUS);
    wb::RightClick(avail->m_hWnd, 100, 20);
    ASSERT_EQ(2u, wb::PopupMenus().size());
    EXPECT_EQ((UINT)(TPM_RIGHTALIGN | TPM_RIGHTBUTTON), wb::PopupMenus()[1].flags);
    wb::Pump();
    ASSERT_EQ(2u, forwarded.size());
    EXPECT_EQ(ID_CUSTOM_STATUS, forwarded[1]);
    // The timer is fired by hand instead of waiting. It runs once: after firing it is gone, and
    // the next left click opens a menu again.
    ASSERT_TRUE(wb::FireTimer(avail->m_hWnd, CAvailCtrl::TIMER_MENU_CLOSED));
    EXPECT_FALSE(wb::HasTimer(avail->m_hWnd, CAvailCtrl::TIMER_MENU_CLOSED));
    wb::SetMenuAnswer(0);
    wb::Click(avail->m_hWnd, 100, 20);
    EXPECT_EQ(3u, wb::PopupMenus().size());
    wb::Pump();
    EXPECT_EQ(2u, forwarded.size()) << "a dismissed menu sends nothing";

    // Other commands are not the control's to pass on.
    avail->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EXIT, 0), 0);
    EXPECT_EQ(2u, forwarded.size());
}

TEST_F(AvailTest, CustomStatesEntryIsGreyedUnlessTheyMayBeChanged)
{
    Make();
    struct {
        // The entry is enabled only when both conditions hold. In the last row the right to change
        // is there, but nobody is signed in, and the entry is still grey.
        bool signedIn, canModify, greyed;
    } const cases[] = {{true, true, false}, {true, false, true}, {false, true, true}};
    for (const auto &c : cases) {
        ct::Host().signedIn = c.signedIn;
        ct::Host().canModify = c.canModify;
        avail->ShowMenu(false);
        const wb::PopupRecord &menu = wb::PopupMenus().back();
        // Without this flag a menu that lacks the entry would pass, as the check in the loop would
        // never run.
        bool found = false;
        // ids and states run in parallel: the same index in both belongs to one item.
        for (size_t i = 0; i < menu.ids.size(); i++) {
            if (menu.ids[i] == ID_CUSTOM_STATUS) {
                found = true;
                EXPECT_EQ(c.greyed, (menu.states[i] & MFS_GRAYED) != 0) << c.signedIn << c.canModify;
            }
        }
        EXPECT_TRUE(found);
        // Ends the wait after the menu, so each row starts with no timer pending; it also shows
        // that opening the menu directly starts the timer.
        ASSERT_TRUE(wb::FireTimer(avail->m_hWnd, CAvailCtrl::TIMER_MENU_CLOSED));
    }
}

TEST_F(AvailTest, StripShowsTheUserWithFallbacksForNameAndOfflineText)
{
    ct::FakeHost &h = ct::Host();
    Make();
    wb::Image busy = wb::PrintWindows({avail->m_hWnd});
    // The strip has 300 x 40 = 12000 pixels, so these are low limits that leave room for
    // differences in fonts.
    EXPECT_GT(busy.Count(CurrentFrameColor), 300u) << "frame-coloured background";
    EXPECT_GT(busy.Count(RGB(255, 255, 255)), 20u) << "white texts";
    ct::Screenshot({avail->m_hWnd}, "presence-selector.png");
    h.user.secure = true;
    avail->Invalidate(true);
    ct::Screenshot({avail->m_hWnd}, "presence-selector-secure.png");
    EXPECT_NE(busy.rgb, wb::PrintWindows({avail->m_hWnd}).rgb) << "the secure mark";
    // Taken back before the comparisons below, which would otherwise all carry the mark.
    h.user.secure = false;

    // Each row is drawn twice: with the unusual values, and with the plain ones that should look
    // the same. The state stays as it was for both drawings, so the last row compares two offline
    // strips, one with a provider text and one with none.
    struct {
        const wchar_t *name, *text;
        TQPresenceState state;
        const wchar_t *sameName, *sameText;
    } const cases[] = {
        // A display name of one space shows the user id.
        {L" ", L"Busy", TQPrsBusy, L"jdoe", L"Busy"},
        {L"", L"Busy", TQPrsBusy, L"jdoe", L"Busy"},
        // Offline shows the signed-out text, whatever the provider says.
        {L"Jo Doe", L"Gone fishing", TQPrsOffline, L"Jo Doe", L""},
    };
    for (const auto &c : cases) {
        h.user.displayName = c.name;
        h.user.availabilityText = c.text;
        h.user.availability = c.state;
        avail->Invalidate(true);
        wb::Image shown = wb::PrintWindows({avail->m_hWnd});
        h.user.displayName = c.sameName;
        h.user.availabilityText = c.sameText;
        avail->Invalidate(true);
        wb::Image same = wb::PrintWindows({avail->m_hWnd});
        // Comparing whole pictures avoids reading text back from pixels: any difference in the
        // wording shown would change some of them.
        EXPECT_EQ(same.rgb, shown.rgb) << c.name << "/" << c.text;
    }

    // Windows colours.
    h.windowsColors = true;
    avail->Invalidate(true);
    wb::Image system = wb::PrintWindows({avail->m_hWnd});
    EXPECT_EQ(0u, system.Count(CurrentFrameColor));
    // Row 39 is the last of the 40 rows, and 150 is the middle of the 300 columns.
    EXPECT_EQ(GetSysColor(COLOR_APPWORKSPACE), system.At(150, 39)) << "the lower edge";
    h.windowsColors = false;

    // A narrow strip still places the menu inside itself.
    Make(60);
    // The strip is painted at its new width before the anchor is read.
    wb::PrintWindows({avail->m_hWnd});
    EXPECT_LE(avail->GetMenuAnchorX(), 60);
}

TEST_F(AvailTest, TooltipAndPaintingThroughTheBackBuffer)
{
    Make();
    ASSERT_NE(nullptr, avail->GetTooltip());
    TTTOOLINFOW tool = {};
    wchar_t text[80] = L"";
    // The V2 size leaves out the structure's last field, which only version 6 of the common
    // controls knows; older versions refuse the larger size.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = avail->m_hWnd;
    // A tool is found by its window and id together, so both must equal what the control
    // registered.
    tool.uId = 60;
    // The tooltip copies its text into this buffer without being told its length, so the buffer
    // must be large enough beforehand.
    tool.lpszText = text;
    ASSERT_TRUE(SendMessageW(avail->GetTooltip(), TTM_GETTOOLINFOW, 0, (LPARAM)&tool));
    EXPECT_STREQ(L"Change your status", text);
    avail->MoveWindow(0, 0, 280, 40);
    ASSERT_TRUE(SendMessageW(avail->GetTooltip(), TTM_GETTOOLINFOW, 0, (LPARAM)&tool));
    EXPECT_EQ(280, tool.rect.right) << "the tool follows the control's size";

    // The real paint: drawn into the back buffer, then copied to the screen.
    avail->Invalidate(true);
    // UpdateWindow has the invalid area painted at once, so the capture on the next line does not
    // depend on the message loop.
    avail->UpdateWindow();
    wb::Image screen = wb::CaptureWindow(avail->m_hWnd);
    EXPECT_GT(screen.Count(CurrentFrameColor), 300u);
}

} // namespace
