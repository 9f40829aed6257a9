// The broadcast kinds of the conversation window on the real stack: Alice
// (who may send broadcasts and system broadcasts) in the main window of
// this process, the recipients on providers of their own, the users of
// convwnd/kinds-users.json.
#include "convwnd/kindslive.h"

#include "broadcast/bcastwindows.h"
#include "core/tqrestext.h"

using namespace convlive;
using namespace kindslive;

class BroadcastKindLive : public ConvLive {
protected:
    void SetUp() override
    {
        ConvLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        wb::AnswerBoxes(IDOK);
    }
    void TearDown() override
    {
        g_broadcastWindows.DestroyAll();
        ConvLive::TearDown();
    }
    // The signed-in user's contact objects for these user ids.
    std::vector<CComPtr<ITQContact>> Contacts(std::initializer_list<const wchar_t *> ids)
    {
        std::vector<CComPtr<ITQContact>> out;
        for (const wchar_t *id : ids) {
            CComPtr<ITQContact> c;
            EXPECT_EQ(S_OK, ProvUserLookupUser(main.GetUser(), _bstr_t(id), &c));
            out.push_back(c);
        }
        return out;
    }
    static std::vector<ITQContact *> Raw(const std::vector<CComPtr<ITQContact>> &list)
    {
        std::vector<ITQContact *> out;
        for (const CComPtr<ITQContact> &c : list)
            out.push_back(c);
        return out;
    }
    // The text of the next broadcast (or system broadcast) the peer gets.
    std::wstring NextBroadcast(Peer &peer, size_t &from, bool system)
    {
        const EventWindow::Received *r = Next(peer, system ? WM_PROV_SYSBROADCAST : WM_PROV_BROADCAST, from);
        return r && r->record->message ? Trimmed(ProvInstantMessageGetText(r->record->message, TQFmtPlain)) : L"";
    }
};

// A broadcast to three recipients from the window's broadcast kind reaches
// each of them; the same recipients find the same window; a system
// broadcast from its own window reaches every signed-in user.
TEST_F(BroadcastKindLive, SendsABroadcastToThreeRecipientsAndASystemBroadcast)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    Peer &dave = SignInPeer(L"dave", L"dave-pw");
    Peer *peers[] = {&bob, &carol, &dave};
    size_t from[3] = {0, 0, 0};

    // Bob is away: the information pane names him as one of the recipients.
    ASSERT_EQ(S_OK, ProvUserSetAvailability(bob.user, TQPrsAway, L"", L""));
    std::vector<CComPtr<ITQContact>> three = Contacts({L"bob", L"carol", L"dave"});
    ASSERT_TRUE(PumpUntil([&] { return ProvContactGetAvailability(three[0]) == TQPrsAway; }));
    CConversationWnd *w = StartBroadcastToContacts(Raw(three));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->IsBroadcastKind());
    EXPECT_FALSE(w->IsSystemBroadcast());
    EXPECT_EQ(1, CBroadcastWindows::Count());
    wchar_t away[128];
    FormatResText(away, ARRAYSIZE(away), Res(IDS_INFO_BROADCAST_STATE).c_str(), "s", Res(IDS_PRESENCE_AWAY).c_str());
    EXPECT_EQ(std::wstring(away) + L"Bob Demo", w->InfoPane().GetLine(CInfoWnd::kLineAway));
    EXPECT_EQ(0, CountConversationWindows()) << "broadcast windows have their own registry";
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(w->m_hWnd) != FALSE; }));
    EXPECT_EQ(4, w->GetActiveParticipantCount());
    wchar_t recipients[128];
    FormatResText(recipients, ARRAYSIZE(recipients), Res(IDS_BROADCAST_RECIPIENTS).c_str(), "d", 3);
    EXPECT_EQ(Res(IDS_BROADCAST) + recipients, Caption(w->m_hWnd));
    // The header names the kind with its picture, not a partner.
    w->Header().Refresh(true);
    EXPECT_EQ(Res(IDS_BROADCAST), w->Header().ShownTitle());
    EXPECT_EQ((UINT)IDB_ACTION_BROADCAST, w->Header().ShownPicture());

    // The broadcast kinds' own menu: recipients in place of the actions.
    HMENU menu = GetMenu(w->m_hWnd);
    ASSERT_TRUE(menu);
    EXPECT_EQ(5, GetMenuItemCount(menu));
    EXPECT_EQ((UINT)ID_INVITE, GetMenuItemID(GetSubMenu(menu, 3), 0));
    EXPECT_EQ((UINT)-1, GetMenuState(menu, ID_SEND, MF_BYCOMMAND));
    EXPECT_NE((UINT)-1, GetMenuState(menu, ID_SHOW_SIDE_PANEL, MF_BYCOMMAND));
    // With personal history kept, the recipients menu opens the history,
    // once however often the menu opens.
    SendMessageW(w->m_hWnd, WM_INITMENU, (WPARAM)menu, 0);
    SendMessageW(w->m_hWnd, WM_INITMENU, (WPARAM)menu, 0);
    EXPECT_EQ(2, GetMenuItemCount(GetSubMenu(menu, 3)));
    EXPECT_EQ((UINT)ID_SHOW_HISTORY, GetMenuItemID(GetSubMenu(menu, 3), 1));
    // Its tasks pane adds recipients; a broadcast is not logged, so the
    // status line has no logged picture.
    ASSERT_LT(0, w->Tasks().GetButtonCount());
    EXPECT_EQ(Res(IDS_TASK_ADD_RECIPIENTS), Str(w->Tasks().GetButton(0)->GetText()));
    EXPECT_FALSE(IsWindowVisible(w->StatusLine().LoggedImage().m_hWnd));

    // The same recipients in another order find this window; fewer do not.
    std::vector<CComPtr<ITQContact>> again = Contacts({L"dave", L"bob", L"carol"});
    EXPECT_EQ(w, StartBroadcastToContacts(Raw(again)));
    EXPECT_EQ(1, CBroadcastWindows::Count());
    std::vector<CComPtr<ITQContact>> two = Contacts({L"bob", L"carol"});
    EXPECT_EQ(nullptr, CBroadcastWindows::FindByRecipients(Raw(two)));

    TypeAndEnter(w, L"news for three");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(L"news for three", NextBroadcast(*peers[i], from[i], false)) << i;
    EXPECT_FALSE(w->GetStatusText().empty()) << "the status line tells when it was sent";
    EXPECT_TRUE(Shows(w, L"news for three"));
    Shot(w, "broadcast-compose.png");

    // An empty text sends nothing.
    wb::ClearBoxes();
    EXPECT_FALSE(w->SendNow());
    // Beyond the broadcast's maximum the question counts recipients.
    wb::ClearBoxes();
    wb::AnswerBoxes(IDNO);
    EXPECT_FALSE(w->CheckParticipantLimit(100000));
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(Res(IDS_WORD_RECIPIENTS))) << wb::Boxes()[0].text;
    EXPECT_EQ(std::wstring::npos, wb::Boxes()[0].text.find(Res(IDS_WORD_PARTICIPANTS))) << wb::Boxes()[0].text;
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();

    // The system broadcast window: one at a time, shown without the side
    // panel, heard by everyone signed in.
    CConversationWnd *s = ShowSystemBroadcastWindow();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsSystemBroadcast());
    EXPECT_EQ(s, ShowSystemBroadcastWindow());
    EXPECT_EQ(2, CBroadcastWindows::Count());
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(s->m_hWnd) != FALSE; }));
    EXPECT_EQ(Res(IDS_SYSTEM_BROADCAST_LABEL), Caption(s->m_hWnd));
    s->Header().Refresh(true);
    EXPECT_EQ(Res(IDS_SYSTEM_BROADCAST_LABEL), s->Header().ShownTitle());
    EXPECT_EQ((UINT)IDB_HEADER_SYSTEM_BROADCAST, s->Header().ShownPicture());
    EXPECT_FALSE(IsWindowVisible(s->ParticipantPane().m_hWnd));
    // No recipients to add, no side panel to show.
    HMENU system = GetMenu(s->m_hWnd);
    ASSERT_TRUE(system);
    EXPECT_EQ(4, GetMenuItemCount(system));
    EXPECT_EQ((UINT)-1, GetMenuState(system, ID_INVITE, MF_BYCOMMAND));
    SendMessageW(s->m_hWnd, WM_INITMENU, (WPARAM)system, 0);
    EXPECT_EQ((UINT)-1, GetMenuState(system, ID_SHOW_SIDE_PANEL, MF_BYCOMMAND));
    EXPECT_EQ((UINT)-1, GetMenuState(system, ID_SHOW_HISTORY, MF_BYCOMMAND));
    TypeAndEnter(s, L"system news");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(L"system news", NextBroadcast(*peers[i], from[i], true)) << i;

    // Both windows hold what was sent, yet closing them asks nothing: a
    // broadcast is not saved as a conversation.
    int questions = 0;
    wb::SetDialogHandler([&](HWND dialog) {
        questions += IsSaveQuestion(dialog);
        return IDCANCEL;
    });
    EXPECT_TRUE(w->Close(false));
    EXPECT_TRUE(s->Close(false));
    wb::SetDialogHandler([](HWND dialog) { return IsSaveQuestion(dialog) ? IDNO : IDYES; });
    EXPECT_EQ(0, questions);
}

// A broadcast window logged off refuses input and has no conference; back
// online it makes a new broadcast to the same recipients, which arrives.
TEST_F(BroadcastKindLive, ABroadcastWindowGoesOfflineAndComesBackToTheSameRecipients)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    size_t bobFrom = 0, carolFrom = 0;
    std::vector<CComPtr<ITQContact>> two = Contacts({L"bob", L"carol"});
    CConversationWnd *w = StartBroadcastToContacts(Raw(two));
    ASSERT_TRUE(w);
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(w->m_hWnd) != FALSE; }));

    CBroadcastWindows::SetOfflineAll(true);
    EXPECT_TRUE(w->IsOffline());
    EXPECT_FALSE(w->GetConference());
    EXPECT_FALSE(w->IsComposeWritable());
    w->Compose().SetText(L"lost");
    EXPECT_FALSE(w->SendNow());

    CBroadcastWindows::SetOfflineAll(false);
    EXPECT_FALSE(w->IsOffline());
    ASSERT_TRUE(w->GetConference());
    EXPECT_TRUE(w->IsComposeWritable());
    TypeAndEnter(w, L"after the break");
    EXPECT_EQ(L"after the break", NextBroadcast(bob, bobFrom, false));
    EXPECT_EQ(L"after the break", NextBroadcast(carol, carolFrom, false));

    // A recipient taken off and dropped on the list again is a recipient on
    // the record they had.
    const int records = w->Participants().GetCount();
    w->RemoveParticipant(two[1]);
    EXPECT_EQ(2, w->GetActiveParticipantCount());
    CConvParticipantsHost host(*w);
    host.AddParticipant(two[1]);
    EXPECT_EQ(3, w->GetActiveParticipantCount());
    EXPECT_EQ(records, w->Participants().GetCount());
    TypeAndEnter(w, L"both again");
    EXPECT_EQ(L"both again", NextBroadcast(carol, carolFrom, false));
}

// The controller's broadcast (as automation starts it) opens one window for
// all the recipients and sends the text it was given.
TEST_F(BroadcastKindLive, TheControllersBroadcastSendsItsTextToEveryRecipient)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    size_t bobFrom = 0, carolFrom = 0;
    CAList ids;
    _bstr_t bobId(L"bob"), carolId(L"carol");
    ids.AddTail((BSTR)bobId);
    ids.AddTail((BSTR)carolId);
    CConversationWnd *w = controller.StartBroadcast(ids, _bstr_t(L"from the controller"));
    ASSERT_TRUE(w);
    EXPECT_EQ(3, w->GetActiveParticipantCount());
    EXPECT_EQ(L"from the controller", NextBroadcast(bob, bobFrom, false));
    EXPECT_EQ(L"from the controller", NextBroadcast(carol, carolFrom, false));
}

// Without the right the controller refuses a system broadcast with its
// message, and the server refuses one asked for directly: no window.
TEST_F(BroadcastKindLive, WithoutTheRightThereIsNoSystemBroadcast)
{
    ASSERT_EQ(S_OK, SignIn(L"pat", L"pat-pw"));
    EXPECT_FALSE(main.CanSystemBroadcast());
    wb::ClearBoxes();
    EXPECT_EQ(nullptr, controller.StartSystemBroadcast(_bstr_t(L"to all")));
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Res(IDS_NO_BROADCAST_RIGHT), wb::Boxes()[0].text);

    wb::ClearBoxes();
    EXPECT_EQ(nullptr, ShowSystemBroadcastWindow());
    EXPECT_EQ(1u, wb::Boxes().size()) << "the provider's refusal is shown";
    EXPECT_EQ(0, CBroadcastWindows::Count());
}
