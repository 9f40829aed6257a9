// Invitations on the real stack: another user invites Alice through the test
// server; the main window in the test's own process shows the invitation
// dialog, and Alice's answer joins the conference (a conversation window
// opens) or rejects it (the inviter hears so). Nothing happens before the
// answer.
#include "convwnd/convlive.h"

#include "convdlgs/invitation.h"

namespace {

using namespace convlive;

class InviteLive : public ConvLive {
protected:
    void SetUp() override
    {
        ConvLive::SetUp();
        // The invitation dialogs wait for the test's answer; the others are
        // answered as the main window's tests answer them.
        wb::SetDialogHandler([](HWND d) { return ::GetDlgItem(d, IDC_INVITATION_BANNER) ? 0 : IDYES; });
    }
    void TearDown() override
    {
        g_invWindows.DestroyAll();
        ConvLive::TearDown();
    }
    // The peer's conference with another user (so that the server holds
    // it), then an invitation to Alice.
    CComPtr<ITQConference> Invite(Peer &peer, const wchar_t *other, const wchar_t *text)
    {
        CComPtr<ITQConference> conference;
        EXPECT_EQ(S_OK, ProvUserCreateConference(peer.user, &conference));
        EXPECT_EQ(S_OK, ProvConferenceAddParticipant(conference, other));
        CComPtr<ITQContact> alice;
        EXPECT_EQ(S_OK, ProvUserLookupUser(peer.user, L"alice", &alice));
        EXPECT_EQ(S_OK, ProvConferenceSendInvitation(conference, alice, text));
        return conference;
    }
    // The one invitation dialog, once it is up.
    CInvitationDlg *OnlyInvitation()
    {
        CInvitationDlg *found = nullptr;
        PumpUntil([&] {
            if (g_invWindows.GetCount() != 1)
                return false;
            found = static_cast<CInvitationDlg *>(static_cast<CClosableWindow *>(g_invWindows.GetAt(0)));
            return found->m_hWnd && ::IsWindowVisible(found->m_hWnd);
        });
        if (!found)
            ADD_FAILURE() << "invitations registered: " << g_invWindows.GetCount() << ", windows: "
                          << CountConversationWindows();
        return found;
    }
    static std::wstring ItemText(HWND dialog, int id)
    {
        wchar_t text[512] = L"";
        ::GetDlgItemTextW(dialog, id, text, 512);
        return text;
    }
};

TEST_F(InviteLive, AnAcceptedInvitationJoinsAndOpensTheConversation)
{
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    SignInPeer(L"dave", L"dave-pw");
    SignInPeer(L"erin", L"erin-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference = Invite(carol, L"dave", L"Shall we talk?");
    // Erin is invited too and has not answered when Alice joins.
    CComPtr<ITQContact> erin;
    ASSERT_EQ(S_OK, ProvUserLookupUser(carol.user, L"erin", &erin));
    ASSERT_EQ(S_OK, ProvConferenceSendInvitation(conference, erin, _bstr_t(L"")));
    CInvitationDlg *dialog = OnlyInvitation();
    ASSERT_TRUE(dialog);
    // Carol as Alice's contact list names her.
    EXPECT_NE(std::wstring::npos, ItemText(dialog->m_hWnd, IDC_INVITATION_BANNER).find(L"Carol"))
        << ItemText(dialog->m_hWnd, IDC_INVITATION_BANNER);
    EXPECT_EQ(L"cn=carol,o=quillet", Str(dialog->m_inviterDN));
    EXPECT_NE(std::wstring::npos, ItemText(dialog->m_hWnd, IDC_DETAIL_TEXT).find(L"Shall we talk?"));
    wb::Pump();
    RedrawWindow(dialog->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    wb::SaveWindowPng(dialog->m_hWnd, wb::ScreenshotDir() + "/invitation-dialog.png");
    EXPECT_EQ(0, CountConversationWindows()) << "nothing joins before the answer";

    ::SendMessageW(dialog->m_hWnd, WM_COMMAND, IDYES, 0);
    CConversationWnd *window = OnlyWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(0, g_invWindows.GetCount()) << "the answered dialog is gone";
    // The window lists Carol and Alice as taking part, and Dave and Erin,
    // who have not joined, as invited.
    std::wstring present, invited;
    for (int i = 0; i < window->Participants().GetCount(); i++) {
        CParticipant *p = window->Participants().GetAt(i);
        std::wstring &list = p->m_invited ? invited : present;
        list += (list.empty() ? L"" : L",") + Str(p->m_userId);
    }
    EXPECT_EQ(L"cn=alice,o=quillet,cn=carol,o=quillet", present);
    EXPECT_EQ(L"cn=dave,o=quillet,cn=erin,o=quillet", invited);
    EXPECT_TRUE(window->ParticipantPane().IsMarkedInvited(Str(ProvContactGetDN(erin)).c_str()));
    Say(conference, L"Glad you came");
    EXPECT_TRUE(PumpUntil([&] { return Shows(window, L"Glad you came"); }));
}

TEST_F(InviteLive, ADeclinedInvitationIsRejectedAndOpensNothing)
{
    Peer &hank = SignInPeer(L"hank", L"hank-pw");
    SignInPeer(L"ivy", L"ivy-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    size_t seen = hank.window.got.size();
    CComPtr<ITQConference> conference = Invite(hank, L"ivy", L"");
    CInvitationDlg *dialog = OnlyInvitation();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Str(LoadResString(IDS_DEFAULT_INVITATION)), ItemText(dialog->m_hWnd, IDC_DETAIL_TEXT));
    ::SendMessageW(dialog->m_hWnd, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(Next(hank, WM_PROV_INVITATIONREJECTED, seen)) << "the inviter hears the answer";
    EXPECT_EQ(0, g_invWindows.GetCount());
    EXPECT_EQ(0, CountConversationWindows());
}

// A first message opens its window in front, with the keyboard, while the
// main window has the foreground; right behind a conversation window that
// has it; behind another program's window, which keeps it.
TEST_F(InviteLive, AFirstMessageComesToTheFrontOnlyFromTheMainWindow)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    Peer &dave = SignInPeer(L"dave", L"dave-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    main.BringToFront();
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main.m_hWnd; }));
    CComPtr<ITQConference> withBob;
    CConversationWnd *fromBob = WindowOpenedBy(bob, L"Are you there?", withBob);
    ASSERT_TRUE(fromBob);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == fromBob->m_hWnd; }));
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() && IsChild(fromBob->m_hWnd, GetFocus()); }));

    // Bob's window in front: Carol's opens behind it.
    auto windowOf = [&](Peer &peer, const wchar_t *dn, const wchar_t *text) {
        CComPtr<ITQConference> conference = ConferenceWithAlice(peer);
        Say(conference, text);
        CConversationWnd *found = nullptr;
        PumpUntil([&] {
            found = FindTwoPersonConversation(dn);
            return found && IsWindowVisible(found->m_hWnd) && Shows(found, text);
        });
        return found;
    };
    CConversationWnd *fromCarol = windowOf(carol, L"cn=carol,o=quillet", L"Hello from Carol");
    ASSERT_TRUE(fromCarol);
    wb::Pump();
    EXPECT_EQ(fromBob->m_hWnd, GetForegroundWindow());
    EXPECT_EQ(fromBob->m_hWnd, GetWindow(fromCarol->m_hWnd, GW_HWNDPREV)) << "right behind Bob's";

    // Another program's window in front: it keeps the foreground.
    wb::Host elsewhere(200, 100, L"Elsewhere");
    SetForegroundWindow(elsewhere.hwnd());
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == elsewhere.hwnd(); }));
    CConversationWnd *fromDave = windowOf(dave, L"cn=dave,o=quillet", L"Hello from Dave");
    ASSERT_TRUE(fromDave);
    wb::Pump();
    EXPECT_EQ(elsewhere.hwnd(), GetForegroundWindow());
}

} // namespace
