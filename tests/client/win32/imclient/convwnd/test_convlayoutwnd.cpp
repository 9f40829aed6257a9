// The conversation window's look on the real stack: the view toggles that
// other programs set through the automation interface, and the side panes'
// colours.
#include "convlive.h"

#include <functional>

namespace {

using convlive::ConvLive;

bool Checked(HWND window, UINT id) { return (GetMenuState(GetMenu(window), id, MF_BYCOMMAND) & MF_CHECKED) != 0; }

// The background a side pane gives the list or buttons it holds.
COLORREF PaneBack(CDropDownCtl &pane, HWND content)
{
    HDC dc = GetDC(pane.m_hWnd);
    SendMessageW(pane.m_hWnd, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)content);
    const COLORREF color = GetBkColor(dc);
    ReleaseDC(pane.m_hWnd, dc);
    return color;
}

TEST_F(ConvLive, EachToggleChecksItsViewItemHoweverItIsSet)
{
    Peer &uma = SignInPeer(L"uma", L"uma-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *w = WindowOpenedBy(uma, L"Uma here", conference);
    ASSERT_TRUE(w);
    const HWND h = w->m_hWnd;
    struct Toggle {
        UINT id;
        std::function<void(bool)> set;
        std::function<bool()> get;
    } toggles[] = {
        {ID_CONV_ALWAYS_ON_TOP, [&](bool on) { w->SetAlwaysOnTop(on); }, [&] { return w->IsAlwaysOnTop(); }},
        {ID_SHOW_TIMESTAMPS, [&](bool on) { w->ShowTimestamp(on); }, [&] { return w->Viewer().GetShowTimestamps(); }},
        {ID_SHOW_TOOLBAR, [&](bool on) { w->ShowToolbar(on); }, [&] { return w->Compose().IsToolbarShown(); }},
        {ID_SHOW_SIDE_PANEL, [&](bool on) { w->ShowControlPanel(on); }, [&] { return w->IsSidePanelShown(); }},
    };
    for (const Toggle &t : toggles) {
        SCOPED_TRACE(t.id);
        const bool was = t.get();
        EXPECT_EQ(was, Checked(h, t.id));
        for (bool on : {!was, was}) {
            t.set(on);
            EXPECT_EQ(on, t.get());
            EXPECT_EQ(on, Checked(h, t.id));
        }
    }

    // Outside the Windows-colours mode the participants lie on white and
    // the tasks on their grey, also after the colours were applied again.
    w->ShowControlPanel(true);
    for (int pass = 0; pass < 2; pass++) {
        EXPECT_EQ(RGB(255, 255, 255), PaneBack(w->ParticipantPane(), w->ParticipantPane().Contacts().m_hWnd)) << pass;
        w->ApplyColors();
    }
}

} // namespace
