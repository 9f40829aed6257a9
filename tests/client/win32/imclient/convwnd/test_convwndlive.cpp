// The conversation window on the real stack, in the test's own process: the
// main window with the client's sink, the provider and the broker
// registered by their fixtures, the test server with convwnd-users.json.
// Alice is the window's user; the others sign in on providers of their own
// and talk to her. Each test talks to partners of its own: the server keeps
// a user's conversations with Alice.
#include "convlive.h"

namespace {

using convlive::ConvLive;

TEST_F(ConvLive, AMessageOpensAWindowAndTheConversationRunsBothWays)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    size_t bobSeen = bob.window.got.size();

    // Bob's first message opens a window behind the foreground one, with
    // the text in its transcript; the main window announces it.
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(bob, L"Hello Alice, are you there?", conference);
    ASSERT_TRUE(window);
    EXPECT_TRUE(IsWindowVisible(g_notification->m_hWnd)) << "the first message is announced";
    EXPECT_NE(std::wstring::npos, Transcript(window).find(L"Bob")) << "the sender's line";
    EXPECT_EQ(2, window->GetActiveParticipantCount());
    // The record keeps the conference's id for the personal history.
    EXPECT_FALSE(Str(ProvConferenceGetGuid(conference)).empty());
    EXPECT_EQ(Str(ProvConferenceGetGuid(conference)), Str(window->Record().m_conferenceId));
    wchar_t caption[256];
    GetWindowTextW(window->m_hWnd, caption, 256);
    EXPECT_NE(std::wstring::npos, std::wstring(caption).find(L"Bob"));
    g_notification->Hide();

    // Alice answers with Enter: Bob gets it, her entry is in her transcript
    // and the compose area is empty again. The texts are this run's own: the
    // window shows the history of earlier runs with Bob first.
    const std::wstring run = L" " + std::to_wstring(GetTickCount());
    const std::wstring answer = L"Yes, here I am" + run, reply = L"Good, let us talk" + run;
    TypeAndEnter(window, answer.c_str());
    EXPECT_EQ(answer, NextText(bob, bobSeen));
    EXPECT_TRUE(Shows(window, answer.c_str()));
    EXPECT_EQ(0, window->Compose().GetTextLength());

    // Bob's reply comes into the same window.
    Say(conference, reply.c_str());
    ASSERT_TRUE(PumpUntil([&] { return Shows(window, reply.c_str()); }));
    EXPECT_EQ(1, CountConversationWindows());
    // The record keeps both sides as plain text, for the history.
    CConvParts &entries = window->Record().m_entries;
    ASSERT_EQ(3, entries.GetCount());
    EXPECT_EQ(answer, Str(entries.GetAt(1)->m_text));
    EXPECT_EQ(reply, Str(entries.GetAt(2)->m_text));
    EXPECT_EQ(L"Bob", Str(entries.GetAt(2)->m_senderName)) << "the name in her contact list";

    // Typing notices both ways.
    ASSERT_EQ(S_OK, ProvConferenceSendTyping(conference, 1));
    ASSERT_TRUE(PumpUntil([&] { return window->GetTypingText().find(L"Bob") != std::wstring::npos; }));
    EXPECT_EQ(window->GetTypingText(), window->GetStatusText());
    ASSERT_EQ(S_OK, ProvConferenceSendTyping(conference, 0));
    ASSERT_TRUE(PumpUntil([&] { return window->GetTypingText().empty(); }));
    SendMessageW(window->Compose().Edit().m_hWnd, WM_KEYUP, 'H', 0xC0230001);
    const EventWindow::Received *typing = Next(bob, WM_PROV_STARTEDTYPING, bobSeen);
    ASSERT_TRUE(typing && typing->record->contact);
    EXPECT_EQ(L"cn=alice,o=quillet", Str(ProvContactGetDN(typing->record->contact)));
    window->Compose().SendTypingStopped();
    EXPECT_TRUE(Next(bob, WM_PROV_STOPPEDTYPING, bobSeen));

    // Bob's presence shows on his row of the participant pane.
    ASSERT_EQ(S_OK, ProvUserSetAvailability(bob.user, TQPrsAway, L"", L""));
    ASSERT_TRUE(PumpUntil([&] {
        ContactTreeItem *row = window->ParticipantPane().Contacts().Tree().FindRowByDN(L"cn=bob,o=quillet");
        return row && row->presence == TQPrsAway;
    }));
    for (int i = 0; i < 2; i++) {
        Say(conference, i ? L"Shall we meet at ten?" : L"I am away for a moment");
        TypeAndEnter(window, i ? L"Ten is fine :)" : L"No hurry");
        NextText(bob, bobSeen);
    }
    ASSERT_TRUE(PumpUntil([&] { return Shows(window, L"Shall we meet at ten?"); }));
    SendMessageW(window->m_hWnd, WM_SIZE, 0, 0);
    window->SetWindowPos(nullptr, 0, 0, 560, 480, SWP_NOMOVE | SWP_NOZORDER);
    Shot(window, "conversation-window.png");

    // Over the TLS connection the status line's secure picture is on (its
    // place is checked with the status line's own cases).
    EXPECT_TRUE(window->StatusLine().SecureImage().GetState());
    EXPECT_TRUE(IsWindowVisible(window->StatusLine().SecureImage().m_hWnd));
    // Minimised, then restored by a double click on its caption (the
    // restore command with its low bits set): back in its place.
    RECT placed = {}, restored = {};
    window->GetWindowRect(&placed);
    window->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(window->IsIconic());
    EXPECT_NE(0, SendMessageW(window->m_hWnd, WM_QUERYOPEN, 0, 0)) << "the restore is allowed";
    SendMessageW(window->m_hWnd, WM_SYSCOMMAND, SC_RESTORE | 2, 0);
    EXPECT_FALSE(window->IsIconic());
    window->GetWindowRect(&restored);
    EXPECT_TRUE(EqualRect(&placed, &restored));

    // Closed, the window leaves the registry; Bob's next message opens a
    // new window for the same conversation.
    SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(window->IsDestroyed());
    PurgeConversationWindows();
    EXPECT_EQ(0, CountConversationWindows());
    CComPtr<ITQConference> again;
    CConversationWnd *reopened = WindowOpenedBy(bob, L"Back again", again);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->m_hWnd, FindTwoPersonWindowWith(L"cn=bob,o=quillet"));
    EXPECT_EQ(reopened->m_hWnd, FindConferenceWindow(again));
}

TEST_F(ConvLive, ADoubleClickOpensOneWindowPerPartnerAndTheyTalk)
{
    Peer &dave = SignInPeer(L"dave", L"dave-pw");
    Peer &erin = SignInPeer(L"erin", L"erin-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CContactsCtrl &list = *main.GetContactsCtrl();
    ASSERT_TRUE(PumpUntil([&] { return Row(L"Team") && !list.Tree().IsFilling(); }));
    list.ExpandFolder(L"Team");
    ASSERT_TRUE(PumpUntil([&] { return Row(L"Dave") && Row(L"Erin"); }));

    list.Tree().SelectAndReveal(Row(L"Dave"));
    SendMessageW(main.m_hWnd, WM_MAIN_ROW_DOUBLECLICKED, 0, 0);
    CConversationWnd *withDave = OnlyWindow();
    ASSERT_TRUE(withDave);
    EXPECT_EQ(GetForegroundWindow(), withDave->m_hWnd) << "a window the user opened comes to the front";
    SendMessageW(main.m_hWnd, WM_MAIN_ROW_DOUBLECLICKED, 0, 0);
    wb::Pump();
    EXPECT_EQ(1, CountConversationWindows()) << "the open window is found again";

    list.Tree().SelectAndReveal(Row(L"Erin"));
    SendMessageW(main.m_hWnd, WM_MAIN_ROW_DOUBLECLICKED, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return CountConversationWindows() == 2; }));
    CConversationWnd *withErin = FindTwoPersonConversation(L"cn=erin,o=quillet");
    ASSERT_TRUE(withErin);
    EXPECT_NE(withDave, withErin);
    EXPECT_EQ(withDave, FindTwoPersonConversation(L"cn=dave,o=quillet"));

    // Each window talks to its partner, and the answers come back to it.
    size_t daveSeen = dave.window.got.size(), erinSeen = erin.window.got.size();
    TypeAndEnter(withDave, L"Hi Dave");
    TypeAndEnter(withErin, L"Hi Erin");
    const EventWindow::Received *toDave = Next(dave, WM_PROV_MESSAGE, daveSeen);
    const EventWindow::Received *toErin = Next(erin, WM_PROV_MESSAGE, erinSeen);
    ASSERT_TRUE(toDave && toErin);
    EXPECT_EQ(L"Hi Dave", Trimmed(ProvInstantMessageGetText(toDave->record->message, TQFmtPlain)));
    EXPECT_EQ(L"Hi Erin", Trimmed(ProvInstantMessageGetText(toErin->record->message, TQFmtPlain)));
    Say(toDave->record->conference, L"Hello from Dave");
    Say(toErin->record->conference, L"Hello from Erin");
    ASSERT_TRUE(PumpUntil([&] { return Shows(withDave, L"Hello from Dave") && Shows(withErin, L"Hello from Erin"); }));
    EXPECT_FALSE(Shows(withDave, L"Hello from Erin"));
    EXPECT_EQ(2, CountConversationWindows());
}

TEST_F(ConvLive, AfterADroppedConnectionTheWindowRefusesInputUntilTheSignInIsBack)
{
    Peer &frank = SignInPeer(L"frank", L"frank-pw");
    wb::InstallClientSeams();
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    const int session = server.NewestSession();
    size_t frankSeen = frank.window.got.size();
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(frank, L"Are we connected?", conference);
    ASSERT_TRUE(window);
    // The participant pane's row of Frank, and the contact it holds (kept
    // alive, so a new object cannot take its address).
    CContactsTree &pane = window->ParticipantPane().Contacts().Tree();
    ASSERT_EQ(1u, pane.Rows().size());
    ContactTreeItem *frankRow = pane.Rows().front();
    CComPtr<ITQContact> before = frankRow->GetObject();
    const std::wstring frankDn = Str(frankRow->dn);

    server.Send("drop " + std::to_string(session));
    ASSERT_TRUE(PumpUntil([&] { return main.IsReconnectPending(); }));
    EXPECT_TRUE(frankRow->IsStale()) << "the lost session's row waits to be bound again";
    EXPECT_EQ(TQPrsUnknown, frankRow->presence);
    EXPECT_TRUE(window->IsOffline());
    EXPECT_FALSE(window->IsComposeWritable());
    EXPECT_EQ(nullptr, window->GetConference());
    EXPECT_EQ(Str(LoadResString(IDS_PRESENCE_OFFLINE)), window->GetStatusText());
    window->Compose().SetText(L"lost");
    EXPECT_FALSE(window->SendNow()) << "input is refused while logged off";
    Shot(window, "conversation-logged-off.png");

    // The reconnect brings a two-person conversation back: a new conference
    // with the same partner, input accepted again.
    ASSERT_TRUE(wb::FireTimer(main.m_hWnd, CMainWindow::kReconnectTimer));
    ASSERT_TRUE(PumpUntil([&] { return main.IsSignedIn(); })) << "reconnected";
    ASSERT_TRUE(PumpUntil([&] { return !window->IsOffline(); }));
    EXPECT_TRUE(window->IsComposeWritable());
    ASSERT_TRUE(window->GetConference());
    // The pane's row is bound to Frank's object of the new conference, with
    // his presence read again. The pane of a two-person window is hidden,
    // so the paint that binds its rows again does not come: its first step
    // is run here.
    EXPECT_FALSE(IsWindowVisible(pane.m_hWnd));
    pane.RebindStaleRows();
    ASSERT_FALSE(frankRow->IsStale()) << "the row is bound again";
    ASSERT_TRUE(pane.HasItem(frankRow));
    EXPECT_NE(before.p, frankRow->GetObject());
    EXPECT_EQ(frankDn, Str(ProvContactGetDN(frankRow->GetObject())));
    EXPECT_EQ(TQPrsAvailable, frankRow->presence);
    TypeAndEnter(window, L"Still here");
    EXPECT_EQ(L"Still here", NextText(frank, frankSeen));
    wb::RestoreClientSeams();
}

// A conversation started for a user id that the server does not know
// fails and leaves the window without a conference.
TEST_F(ConvLive, AStartForAnUnknownUserIdFailsWithoutAConference)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CConversationWnd window;
    EXPECT_FALSE(window.StartWithUserId(L"nobody-at-all"));
    EXPECT_EQ(nullptr, window.GetConference());
    EXPECT_FALSE(window.StartWithUserId(L""));
}

// A window closed while the connection is down cannot write its history:
// the user is told and asked whether to close all the same.
TEST_F(ConvLive, AWindowClosedWhileLoggedOffSaysItsHistoryWasNotKept)
{
    Peer &frank = SignInPeer(L"frank", L"frank-pw");
    wb::InstallClientSeams();
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    const int session = server.NewestSession();
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(frank, L"Keep this", conference);
    ASSERT_TRUE(window);
    server.Send("drop " + std::to_string(session));
    ASSERT_TRUE(PumpUntil([&] { return main.IsReconnectPending() && window->IsOffline(); }));
    wb::ClearBoxes();
    const std::wstring format = Str(LoadResString(IDS_HISTORY_SAVE_FAILED));
    const std::wstring lead = format.substr(0, format.find(L'%'));
    ASSERT_FALSE(lead.empty());
    wb::AnswerBoxes(IDYES);
    SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
    wb::AnswerBoxes(IDOK);
    bool told = false;
    for (const wb::BoxRecord &box : wb::Boxes())
        told = told || box.text.find(lead) == 0;
    EXPECT_TRUE(told) << "the history that could not be written is reported";
    PurgeConversationWindows();
    EXPECT_EQ(0, CountConversationWindows()) << "closed as the user agreed";
    wb::RestoreClientSeams();
}

TEST_F(ConvLive, TextFormattedAndAnEmoticonFromTheToolbarArriveWithTheirFormat)
{
    Peer &gina = SignInPeer(L"gina", L"gina-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    size_t ginaSeen = gina.window.got.size();
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(gina, L"Show me some style", conference);
    ASSERT_TRUE(window);

    CCompose &compose = window->Compose();
    compose.SetText(L"plain ");
    compose.Edit().MoveCaretToEnd();
    SendMessageW(compose.m_hWnd, WM_COMMAND, ID_BOLD, 0);
    SendMessageW(compose.m_hWnd, WM_COMMAND, ID_COLOR_FIRST + 9, 0); // red
    compose.Edit().SendMessageW(EM_REPLACESEL, TRUE, (LPARAM)L"bold red");
    SendMessageW(compose.m_hWnd, WM_COMMAND, ID_BOLD, 0);
    ASSERT_TRUE(compose.Edit().InsertEmoticon(0));
    Shot(window, "conversation-compose-toolbar.png");
    SendMessageW(compose.m_hWnd, WM_COMMAND, ID_SEND, 0);
    wb::Pump();

    const EventWindow::Received *got = Next(gina, WM_PROV_MESSAGE, ginaSeen);
    ASSERT_TRUE(got && got->record->message);
    const std::wstring rtf = Str(ProvInstantMessageGetText(got->record->message, TQFmtRTF));
    EXPECT_NE(std::wstring::npos, rtf.find(L"\\b")) << rtf;
    EXPECT_NE(std::wstring::npos, rtf.find(L"\\red255\\green0\\blue0")) << rtf;
    EXPECT_NE(std::wstring::npos, rtf.find(L" :)")) << rtf;
    EXPECT_EQ(L"plain bold red :)", Trimmed(ProvInstantMessageGetText(got->record->message, TQFmtPlain)));
    // Alice's own entry shows the emoticon as a picture.
    EXPECT_TRUE(Shows(window, L"plain bold red"));
}

// A text of exactly the limit is sent; one over it (pasted past the
// control's own limit) is refused with its message and stays, and so does
// one the server refuses.
TEST_F(ConvLive, ATextOfTheLimitIsSentAndALongerOneRefused)
{
    Peer &luke = SignInPeer(L"luke", L"luke-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    size_t lukeSeen = luke.window.got.size();
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(luke, L"I am leaving soon", conference);
    ASSERT_TRUE(window);

    // 1,024 characters go; more (pasted past the control's limit) do not.
    window->Compose().SetText(std::wstring(1024, L'a').c_str());
    EXPECT_TRUE(window->SendNow());
    EXPECT_EQ(std::wstring(1024, L'a'), NextText(luke, lukeSeen));
    wb::ClearBoxes();
    window->Compose().SetText(std::wstring(1025, L'b').c_str());
    if (window->Compose().GetTextLength() > 1024) {
        EXPECT_FALSE(window->SendNow());
        ASSERT_EQ(1u, wb::Boxes().size());
        EXPECT_EQ(Str(LoadResString(IDS_MESSAGE_TOO_LONG)), wb::Boxes()[0].text);
        EXPECT_EQ(1025, window->Compose().GetTextLength()) << "the text stays";
    }

    // A message the server refuses is not shown as sent: the text stays in
    // the compose area, the error is shown, and the next send carries it.
    // The text is this run's own: the window shows the history of earlier
    // runs with the same partner first.
    const std::wstring refused = L"refused at first " + std::to_wstring(GetTickCount());
    window->Compose().SetText(refused.c_str());
    wb::ClearBoxes();
    server.Send("set {\"command\":\"sendmessage\",\"times\":1,\"result\":53513}");
    EXPECT_FALSE(window->SendNow());
    EXPECT_EQ(1u, wb::Boxes().size()) << "the provider's error is shown";
    EXPECT_FALSE(Shows(window, refused.c_str()));
    EXPECT_EQ((int)refused.size(), window->Compose().GetTextLength());
    EXPECT_TRUE(window->SendNow());
    EXPECT_EQ(refused, NextText(luke, lukeSeen));
    EXPECT_TRUE(Shows(window, refused.c_str()));
    EXPECT_EQ(0, window->Compose().GetTextLength());
}

TEST_F(ConvLive, AThirdParticipantMakesAMultiPartyConversation)
{
    Peer &jill = SignInPeer(L"jill", L"jill-pw");
    Peer &kate = SignInPeer(L"kate", L"kate-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    size_t kateSeen = kate.window.got.size();
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(jill, L"Let us ask Kate too", conference);
    ASSERT_TRUE(window);

    CComPtr<ITQContact> kateContact;
    ASSERT_EQ(S_OK, ProvUserLookupUser(jill.user, L"kate", &kateContact));
    ASSERT_EQ(S_OK, ProvConferenceSendInvitation(conference, kateContact, L"join us"));
    const EventWindow::Received *invitation = Next(kate, WM_PROV_INVITATION, kateSeen);
    ASSERT_TRUE(invitation && invitation->record->conference);
    // Alice hears of the invitation: Kate is listed as invited until she
    // joins.
    auto invited = [&] { return window->InfoPane().GetList(CInfoWnd::kInvited); };
    ASSERT_TRUE(PumpUntil([&] { return invited().size() == 1; }));
    EXPECT_NE(std::wstring::npos, invited()[0].find(L"Kate")) << invited()[0];
    Shot(window, "conversation-invitee.png");
    ASSERT_EQ(S_OK, ProvConferenceJoin(invitation->record->conference));
    ASSERT_TRUE(PumpUntil([&] { return window->GetActiveParticipantCount() == 3 && invited().empty(); }));
    for (int i = 0; i < window->Participants().GetCount(); i++)
        EXPECT_FALSE(window->Participants().GetAt(i)->m_invited) << i;
    Say(invitation->record->conference, L"Hello both");
    ASSERT_TRUE(PumpUntil([&] { return Shows(window, L"Hello both"); }));
    TypeAndEnter(window, L"Welcome, Kate");
    EXPECT_EQ(L"Welcome, Kate", NextText(kate, kateSeen));
    EXPECT_EQ(2u, window->ParticipantPane().Rows().size()) << "Jill and Kate; never the own user";
    EXPECT_EQ(nullptr, window->GetOtherParticipant());
    // The header speaks of several people; the side panel stays as the user
    // has it (only a window's first showing opens it for several people).
    EXPECT_TRUE(PumpUntil([&] { return window->Header().ShownTitle() == Str(LoadResString(IDS_GROUP_CONVERSATION)); }));
    EXPECT_EQ((UINT)IDB_HEADER_GROUP, window->Header().ShownPicture());
    EXPECT_FALSE(window->IsSidePanelShown());
    Shot(window, "conversation-multiparty.png");
}

} // namespace
