// Signing in and reconnecting in the main window on the real stack: a
// session the server drops comes back through the reconnect worker with
// its banner, countdown and retry series; every contact tree is filled at
// sign-in and emptied when the session is lost or ends; a reconnect still
// inside the provider outlives the window and the holder; the sign-in
// progress window during a slow sign-in and its Cancel. Timers, the clock
// and random numbers are the client's seams; nothing here sleeps.
#include "mainlive.h"

#include <memory>
#include <string>
#include <vector>

#include "program/cmdline.h"
#include "program/singleinst.h"
#include "contacts/contactsctrl.h"
#include "convwnd/convroom.h"
#include "core/clientwindows.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/eventwindows.h"
#include "core/msgevents.h"
#include "core/provrecord.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "signin/signinworker.h"
#include "util/postpayload.h"
#include "support/provtest.h"
#include "core/tqclres.h"
#include "support/texttest.h"
#include "wbclient.h"

namespace {

// Types a user's sign-in into the sign-in dialog, with the test server's
// address.
void TypeSignIn(HWND dialog, const wchar_t *id, const wchar_t *password, int tls)
{
    if (!IsWindowVisible(GetDlgItem(dialog, IDC_SERVER)))
        SendMessageW(dialog, WM_COMMAND, IDC_ADVANCED, 0);
    SetDlgItemTextW(dialog, IDC_USERID, id);
    SetDlgItemTextW(dialog, IDC_PASSWORD, password);
    SetDlgItemTextW(dialog, IDC_SERVER, L"localhost");
    SetDlgItemTextW(dialog, IDC_PORT, std::to_wstring(tls).c_str());
}

// The dialog handler of one sign-in through the sign-in dialog: the trust
// question is answered yes; the dialog's first appearance runs `first` and
// is confirmed; a later one, which should not come, is counted and
// cancelled.
std::function<int(HWND)> OneSignIn(int &shown, std::function<void(HWND)> first)
{
    return [&shown, first](HWND dialog) -> int {
        if (GetDlgItem(dialog, IDC_CERT_DESCRIPTION))
            return IDYES;
        if (!GetDlgItem(dialog, IDC_USERID))
            return 0;
        if (++shown > 1)
            return IDCANCEL;
        first(dialog);
        return IDOK;
    };
}

class MainSignIn : public MainLive {
protected:
    void SetUp() override
    {
        MainLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server.Send("clear");
        wb::InstallClientSeams();
        wb::SetRandomValues({0}); // the first delay: 15 s less 12 s
        wb::ClearBoxes();
        // A contact list of the test's own: the registry reaches it as it
        // reaches the main window's.
        RECT client;
        GetClientRect(host.hwnd(), &client);
        ASSERT_TRUE(list.Create(host.hwnd(), client, true));
        main.SetWindowPos(nullptr, 0, 0, 320, 480, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    void TearDown() override
    {
        if (controlPort)
            server.Send("clear");
        if (list.IsWindow())
            list.DestroyWindow();
        MainLive::TearDown();
        EXPECT_TRUE(WaitForSignInWorkers(30000)) << "a sign-in worker is still running";
        SetConnectCancel(false);
        wb::RestoreClientSeams();
    }

    // The server drops the signed-in session; the window waits to reconnect.
    void LoseSession()
    {
        const int session = server.NewestSession();
        ASSERT_NE(0, session);
        server.Send("drop " + std::to_string(session));
        ASSERT_TRUE(PumpUntil([&] { return main.IsReconnectPending(); })) << "the lost session";
    }
    // The reconnect timer's period, 0 when it does not run.
    UINT ReconnectTimerMs()
    {
        for (const wb::TimerRecord &t : wb::Timers())
            if (t.hwnd == main.m_hWnd && t.id == CMainWindow::kReconnectTimer)
                return t.ms;
        return 0;
    }
    // Fires the reconnect timer and pumps until its attempt has ended.
    bool RetryByTimer()
    {
        if (!wb::FireTimer(main.m_hWnd, CMainWindow::kReconnectTimer) || !main.IsLoginThreadRunning())
            return false;
        return PumpUntil([&] { return !main.IsLoginThreadRunning(); });
    }
    bool Visible(HWND w) { return w && IsWindowVisible(w); }

    wb::Host host{320, 420, L"contacts"};
    CContactsCtrl list;
};

TEST_F(MainSignIn, ADroppedSessionCountsDownReconnectsAndRefillsTheListsAndSigningOutEmptiesThem)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_FALSE(list.IsEmpty()) << "a sign-in fills every contact tree";
    // A folder opened during the session, which the server does not know.
    ASSERT_FALSE(list.IsFolderExpanded(L"Family"));
    list.ExpandFolder(L"Family");
    const size_t rows = list.Tree().Rows().size();
    const int first = server.NewestSession();

    LoseSession();
    EXPECT_TRUE(list.IsEmpty()) << "a lost session empties the lists";
    EXPECT_TRUE(Visible(main.GetReconnectBanner()));
    EXPECT_EQ((UINT)IDS_RECONNECT_LOST, main.GetReconnect().GetStatusId());
    EXPECT_TRUE(Visible(main.GetCountdown().m_hWnd));
    EXPECT_FALSE(Visible(main.GetAvailCtrl()));
    EXPECT_EQ(3000u, ReconnectTimerMs());
    EXPECT_EQ(3, main.GetCountdown().GetRemaining());
    EXPECT_TRUE(main.GetCountdown().IsCounting());
    EXPECT_EQ(TrayIcon::FormatTip(TQPrsOffline, LoadResString(IDS_TRAY_SIGNED_OUT)), main.GetTrayIcon().Tip());
    wb::SaveWindowPng(main.m_hWnd, wb::ScreenshotDir() + "/main-reconnect-countdown.png");

    // The timer's expiry starts the worker: the countdown tells that the
    // client signs in now and the banner hides.
    ASSERT_TRUE(wb::FireTimer(main.m_hWnd, CMainWindow::kReconnectTimer));
    ASSERT_TRUE(main.IsLoginThreadRunning());
    EXPECT_EQ(0u, ReconnectTimerMs());
    EXPECT_EQ(0, main.GetCountdown().GetRemaining());
    EXPECT_FALSE(main.GetCountdown().IsStopped());
    EXPECT_FALSE(Visible(main.GetReconnectBanner()));

    ASSERT_TRUE(PumpUntil([&] { return main.IsSignedIn(); })) << "reconnected";
    EXPECT_FALSE(main.IsLoginThreadRunning());
    EXPECT_TRUE(list.IsFolderExpanded(L"Family")) << "the folder opened before the loss is open again";
    EXPECT_EQ(rows, list.Tree().Rows().size()) << "the lists are filled again";
    EXPECT_FALSE(Visible(main.GetReconnectBanner()));
    EXPECT_FALSE(Visible(main.GetCountdown().m_hWnd));
    EXPECT_TRUE(Visible(main.GetAvailCtrl()));
    const int second = server.NewestSession();
    EXPECT_NE(0, second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(MessageBoxes().empty());

    EXPECT_TRUE(main.LogOut());
    EXPECT_TRUE(list.IsEmpty()) << "signing out empties the lists";
    EXPECT_FALSE(main.IsSessionActive());
    EXPECT_FALSE(Visible(main.GetReconnectBanner()));
    EXPECT_FALSE(Visible(main.GetCountdown().m_hWnd));
    EXPECT_EQ(0u, ReconnectTimerMs());
    EXPECT_FALSE(wb::HasTimer(main.m_hWnd, CMainWindow::kKeepAliveTimer));
    EXPECT_EQ(LoadResString(IDS_SIGN_IN_LINK), main.GetLoginLinkText()) << "no password is remembered";
    EXPECT_TRUE(PumpUntil([&] { return server.NewestSession() == 0; })) << "signed out on the server";
    wb::Pump();
    EXPECT_TRUE(MessageBoxes().empty()) << "the own sign-out is not the server's";
}

// The conversations the user is still in when signing in (the server
// lists them at login). Each case leaves every conference it made, so that
// the server counts nobody in them in a later case.
class PendingChats : public MainSignIn {
protected:
    void TearDown() override
    {
        if (CComPtr<ITQUser> user = holder ? holder->GetUser() : CComPtr<ITQUser>())
            LeaveConferences(user);
        for (Peer *peer : {&vic, &wade}) {
            LeaveConferences(peer->user);
            peer->SignOut();
        }
        MainSignIn::TearDown();
    }

    // Every live conference of the user left, or declined where the user
    // is only invited.
    static void LeaveConferences(ITQUser *user)
    {
        for (CComPtr<ITQConference> &conference : LiveConferences(user)) {
            if (ProvConferenceIsUserInvitedToConference(conference))
                ProvConferenceReject(conference);
            else
                ProvConferenceLeave(conference, 0);
        }
    }
    static std::vector<CComPtr<ITQConference>> LiveConferences(ITQUser *user)
    {
        std::vector<CComPtr<ITQConference>> live;
        const long count = user ? ProvUserGetConferenceCount(user) : 0;
        for (long i = 0; i < count; i++) {
            CComPtr<ITQConference> conference;
            if (SUCCEEDED(ProvUserGetConference(user, i, &conference)) && conference &&
                ProvConferenceIsInstantiated(conference))
                live.push_back(conference);
        }
        return live;
    }
    // The user's conference with this GUID, or null.
    static CComPtr<ITQConference> ConferenceWithGuid(ITQUser *user, const _bstr_t &guid)
    {
        for (CComPtr<ITQConference> &conference : LiveConferences(user))
            if (Str(ProvConferenceGetGuid(conference)) == Str(guid))
                return conference;
        return CComPtr<ITQConference>();
    }
    // Vic's conversation with the user id, on the server from its first
    // message; `invite` is asked in then.
    CComPtr<ITQConference> VicTalksTo(const wchar_t *id, const wchar_t *invite)
    {
        EXPECT_TRUE(vic.user);
        CComPtr<ITQConference> conference;
        CComPtr<ITQSendInstantMessage> message;
        EXPECT_EQ(S_OK, ProvUserCreateConference(vic.user, &conference));
        EXPECT_EQ(S_OK, ProvConferenceAddParticipant(conference, id));
        EXPECT_EQ(S_OK, ProvConferenceCreateMessage(conference, &message));
        EXPECT_EQ(S_OK, ProvSendInstantMessageSetText(message, TQFmtPlain, L"still there?"));
        EXPECT_EQ(S_OK, ProvSendInstantMessageSend(message));
        EXPECT_TRUE(PumpUntil([&] { return ProvConferenceIsInstantiated(conference) != 0; }));
        if (invite) {
            CComPtr<ITQContact> contact;
            EXPECT_EQ(S_OK, ProvUserLookupUser(vic.user, invite, &contact));
            EXPECT_EQ(S_OK, ProvConferenceSendInvitation(conference, contact, L"join us"));
        }
        return conference;
    }
    CConversationWnd *WindowOf(ITQConference *conference)
    {
        return ConversationFromHandle(FindConferenceWindow(conference));
    }

    Peer vic, wade;
};

// Uma is in a room, a conversation of three, a conversation of two, and
// only invited to a fourth. Signing in gives the room and the three their
// windows (the room's is its room's window, which a later join of the
// room takes up again), the invitation its dialog, and the two nothing.
TEST_F(PendingChats, SigningInReopensRoomsAndGroupsAndShowsInvitations)
{
    // Uma's earlier session, on another device.
    Peer before;
    ASSERT_EQ(S_OK, before.SignIn(L"uma", L"uma-pw", tls));
    ASSERT_EQ(S_OK, vic.SignIn(L"vic", L"vic-pw", tls));
    ASSERT_EQ(S_OK, wade.SignIn(L"wade", L"wade-pw", tls));
    {
        CComPtr<ITQConference> room;
        ASSERT_EQ(S_OK, ProvUserJoinChat(before.user, _bstr_t(L"Porch"), _bstr_t(L""), &room));
        ASSERT_TRUE(room);
    }
    const _bstr_t two = ProvConferenceGetGuid(VicTalksTo(L"uma", nullptr));
    const _bstr_t three = ProvConferenceGetGuid(VicTalksTo(L"uma", L"wade"));
    const _bstr_t invited = ProvConferenceGetGuid(VicTalksTo(L"wade", L"uma"));
    // The invitation has reached the earlier session (and so the server)
    // before it ends.
    EXPECT_TRUE(PumpUntil([&] {
        const long count = ProvUserGetConferenceCount(before.user);
        for (long i = 0; i < count; i++) {
            CComPtr<ITQConference> conference;
            if (SUCCEEDED(ProvUserGetConference(before.user, i, &conference)) && conference &&
                Str(ProvConferenceGetGuid(conference)) == Str(invited))
                return true;
        }
        return false;
    }));
    before.SignOut();

    // The invitation dialog stays for the checks below: the bench would
    // otherwise answer an activated dialog with its default button, which
    // here accepts the invitation.
    wb::SetDialogHandler([](HWND dialog) { return GetDlgItem(dialog, IDC_CERT_DESCRIPTION) ? IDYES : 0; });
    ASSERT_EQ(S_OK, SignIn(L"uma", L"uma-pw"));
    CComPtr<ITQUser> uma = holder->GetUser();
    CComPtr<ITQConference> ofTwo = ConferenceWithGuid(uma, two), ofThree = ConferenceWithGuid(uma, three),
                           ofInvited = ConferenceWithGuid(uma, invited);
    ASSERT_TRUE(ofTwo) << "the server lists them at login";
    ASSERT_TRUE(ofThree);
    ASSERT_TRUE(ofInvited);
    EXPECT_EQ(2, CountConversationWindows());
    CConversationWnd *room = FindChatRoomWindow(L"Porch");
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->GetConference() && ProvConferenceIsChat(room->GetConference()));
    EXPECT_TRUE(WindowOf(ofThree));
    EXPECT_FALSE(WindowOf(ofTwo)) << "a conversation of two comes back with its next message";
    EXPECT_FALSE(WindowOf(ofInvited)) << "still invited: " << ProvConferenceIsUserInvitedToConference(ofInvited)
                                      << ", participants " << ProvConferenceGetParticipantCount(ofInvited)
                                      << ", always accept " << g_prefsStore.GetAlwaysAccept();
    EXPECT_TRUE(FindInvitationDialog(ofInvited)) << "only invited: the invitation is shown";
    EXPECT_FALSE(FindInvitationDialog(ofThree));

    EXPECT_TRUE(main.JoinChatRoom(_bstr_t(L"Porch")));
    EXPECT_EQ(2, CountConversationWindows()) << "the room's window takes the join";
    EXPECT_EQ(room, FindChatRoomWindow(L"Porch"));
}

// A lost session's room window stays open; the reconnect's sign-in hands it
// the room's conference again, which it sends in.
TEST_F(PendingChats, AReconnectGivesTheOpenRoomWindowItsRoomBack)
{
    ASSERT_EQ(S_OK, SignIn(L"uma", L"uma-pw"));
    ASSERT_TRUE(main.JoinChatRoom(_bstr_t(L"Porch")));
    CConversationWnd *room = FindChatRoomWindow(L"Porch");
    ASSERT_TRUE(room && room->GetConference());
    const _bstr_t guid = ProvConferenceGetGuid(room->GetConference());

    LoseSession();
    ASSERT_TRUE(RetryByTimer());
    ASSERT_TRUE(main.IsSignedIn());
    EXPECT_EQ(1, CountConversationWindows());
    EXPECT_EQ(room, FindChatRoomWindow(L"Porch"));
    ASSERT_TRUE(room->GetConference());
    EXPECT_TRUE(ProvConferenceIsInstantiated(room->GetConference()));
    EXPECT_EQ(Str(guid), Str(ProvConferenceGetGuid(room->GetConference())));
    EXPECT_TRUE(room->Compose().IsWritable());
}

// Uma's room window is open while she is out of the room; Bea, in the
// room, invites her. Accepting hands the room's conference to that window:
// no second window opens, and the room talks there.
TEST_F(PendingChats, AnInvitationToTheRoomOfAnOpenWindowIsTakenUpByThatWindow)
{
    ASSERT_EQ(S_OK, SignIn(L"uma", L"uma-pw"));
    ASSERT_TRUE(main.JoinChatRoom(_bstr_t(L"Porch")));
    CConversationWnd *room = FindChatRoomWindow(L"Porch");
    ASSERT_TRUE(room && room->GetConference());
    ASSERT_EQ(S_OK, ProvConferenceLeave(room->GetConference(), 0));
    wb::Pump();
    ASSERT_EQ(room, FindChatRoomWindow(L"Porch"));

    Peer bea;
    ASSERT_EQ(S_OK, bea.SignIn(L"bea", L"bea-pw", tls));
    CComPtr<ITQConference> porch;
    ASSERT_EQ(S_OK, ProvUserJoinChat(bea.user, _bstr_t(L"Porch"), _bstr_t(L""), &porch));
    CComPtr<ITQContact> uma;
    ASSERT_EQ(S_OK, ProvUserLookupUser(bea.user, L"uma", &uma));
    // The invitation waits for the answer given below.
    wb::SetDialogHandler([](HWND dialog) { return GetDlgItem(dialog, IDC_INVITATION_BANNER) ? 0 : IDYES; });
    ASSERT_EQ(S_OK, ProvConferenceSendInvitation(porch, uma, L"come back"));
    HWND dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (dialog = VisibleDialogWith(IDC_INVITATION_BANNER)) != nullptr; }));
    SendMessageW(dialog, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(PumpUntil([&] { return g_invWindows.GetCount() == 0; }));
    wb::Pump();
    PurgeConversationWindows();
    EXPECT_EQ(1, CountConversationWindows()) << "no second window for the room";
    EXPECT_EQ(room, FindChatRoomWindow(L"Porch"));
    ASSERT_TRUE(room->GetConference());
    EXPECT_TRUE(ProvConferenceIsInstantiated(room->GetConference()));
    EXPECT_TRUE(room->Compose().IsWritable());

    CComPtr<ITQSendInstantMessage> message;
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(porch, &message));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(message, TQFmtPlain, L"welcome back"));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(message));
    EXPECT_TRUE(PumpUntil([&] {
        _bstr_t text;
        room->Viewer().Transcript().GetText(text);
        return Str(text).find(L"welcome back") != std::wstring::npos;
    }));
    LeaveConferences(bea.user);
    bea.SignOut();
}

// Failed retries of a series: each retryable failure adds 15 s to the delay
// until it passes 60 s, then a random delay of 48 to 60 s; a server error
// ends the series with the banner up; a user's retry refused as an invalid
// login ends the session, shows the error and the plain sign-in link.
TEST_F(MainSignIn, FailedRetriesGrowTheDelayUntilAnErrorEndsTheSeriesAndAnInvalidLoginTheSession)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    LoseSession();
    wb::SetRandomValues({0, 23999}); // the two draws past 60 s
    const int busy = 0xD123, internalError = 0xD1F0, invalidLogin = 0xD149;
    server.Send(R"(set {"command":"login","result":)" + std::to_string(busy) + R"(,"times":5})");
    const UINT delays[] = {18000, 33000, 48000, 48000, 60000};
    for (UINT expected : delays) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(RetryByTimer());
        EXPECT_FALSE(main.IsSignedIn());
        EXPECT_EQ(expected, ReconnectTimerMs());
        EXPECT_EQ((int)expected / 1000, main.GetCountdown().GetRemaining());
        EXPECT_TRUE(Visible(main.GetReconnectBanner()));
    }
    EXPECT_TRUE(MessageBoxes().empty()) << "the timer's attempts fail silently";

    server.Send(R"(set {"command":"login","result":)" + std::to_string(internalError) + R"(,"times":1})");
    ASSERT_TRUE(RetryByTimer());
    EXPECT_EQ(0u, ReconnectTimerMs()) << "a server error ends the series";
    EXPECT_TRUE(main.IsSessionActive());
    EXPECT_TRUE(main.GetCountdown().IsStopped());
    EXPECT_TRUE(Visible(main.GetReconnectBanner()));
    EXPECT_TRUE(MessageBoxes().empty());

    // With the password remembered, the link says so.
    LoginInfo remembered = holder->GetCachedLogin();
    remembered.savePassword = 1;
    ASSERT_TRUE(holder->UpdateCachedLogin(remembered, L"alice-pw"));
    holder->ReleaseUser(); // nobody is signed in; the holder reads the remembered login again
    main.UpdateLoginLink();
    EXPECT_EQ(LoadResString(IDS_SIGN_IN_LINK) + LoadResString(IDS_SIGN_IN_LINK_OTHER), main.GetLoginLinkText());

    server.Send(R"(set {"command":"login","result":)" + std::to_string(invalidLogin) + R"(,"times":1})");
    main.SendMessage(WM_COMMAND, ID_SIGN_IN_NOW, 0);
    ASSERT_TRUE(PumpUntil([&] { return !main.IsLoginThreadRunning(); }));
    EXPECT_FALSE(main.IsSessionActive()) << "an invalid login ends the session";
    EXPECT_EQ(0u, ReconnectTimerMs());
    EXPECT_EQ(1u, MessageBoxes().size()) << "the user's own attempt shows its error";
    EXPECT_FALSE(holder->GetCachedSavePassword()) << "the password is forgotten";
    EXPECT_EQ(LoadResString(IDS_SIGN_IN_LINK), main.GetLoginLinkText());
    EXPECT_FALSE(Visible(main.GetReconnectBanner()));
    EXPECT_FALSE(Visible(main.GetCountdown().m_hWnd));
}

// "Sign In As" while a lost session waits to reconnect: while the dialog is
// open no reconnect starts (not by the timer, the banner or Enter) and the
// window stays disabled behind it; the sign-in window is what comes to the
// front; the user chosen there stays signed in.
TEST_F(MainSignIn, NoReconnectTakesThePlaceOfTheUserChosenInTheSignInDialog)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    LoseSession();
    ASSERT_NE(0u, ReconnectTimerMs());
    // A reconnect that started all the same would be slow: it would end
    // after the dialog's sign-in.
    server.Send(R"(set {"command":"login","delay_ms":1500,"times":1})");
    int shown = 0;
    bool timerRan = true, workerRan = true, enabled = true;
    HWND dialogSeen = nullptr, foreground = nullptr;
    wb::SetDialogHandler(OneSignIn(shown, [&](HWND dialog) {
        timerRan = wb::FireTimer(main.m_hWnd, CMainWindow::kReconnectTimer);
        main.SendMessage(WM_COMMAND, ID_SIGN_IN_NOW, 0);
        main.SendMessage(WM_COMMAND, ID_ENTER_KEY, 0);
        workerRan = main.IsLoginThreadRunning();
        enabled = IsWindowEnabled(main.m_hWnd) != FALSE;
        // The dialog shows once its loop is idle; this runs before that.
        ShowWindow(dialog, SW_SHOW);
        main.BringToFront();
        dialogSeen = dialog;
        foreground = GetForegroundWindow();
        TypeSignIn(dialog, L"erin", L"erin-pw", tls);
    }));
    main.SendMessage(WM_COMMAND, ID_SIGN_IN_DIALOG, 0);
    EXPECT_TRUE(PumpUntil([&] { return !main.IsLoginThreadRunning(); }));
    wb::Pump();
    EXPECT_EQ(1, shown);
    EXPECT_FALSE(timerRan) << "the retry timer stopped when the dialog opened";
    EXPECT_FALSE(workerRan) << "no reconnect starts while the dialog is open";
    EXPECT_FALSE(enabled) << "the window stays disabled behind the dialog";
    EXPECT_EQ(dialogSeen, foreground) << "the sign-in dialog comes to the front";
    ASSERT_TRUE(main.IsSignedIn());
    EXPECT_EQ(L"cn=erin,o=quillet", Str(ProvContactGetDN(main.GetUser())));
    EXPECT_EQ(main.GetUser(), holder->GetUser().p);
    EXPECT_TRUE(IsWindowEnabled(main.m_hWnd));
    EXPECT_EQ(0u, ReconnectTimerMs());
}

// Signing out while the banner waits to reconnect ends the session: the
// timer, the countdown and the banner go, and a reconnect still running is
// signed out when it ends instead of signing the client back in.
TEST_F(MainSignIn, SigningOutWhileWaitingToReconnectEndsTheSession)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    LoseSession();
    ASSERT_NE(0u, ReconnectTimerMs());
    main.SendMessage(WM_COMMAND, ID_SIGN_OUT, 0);
    EXPECT_FALSE(main.IsSessionActive());
    EXPECT_EQ(0u, ReconnectTimerMs());
    EXPECT_TRUE(main.GetCountdown().IsStopped());
    EXPECT_FALSE(Visible(main.GetReconnectBanner()));
    EXPECT_FALSE(Visible(main.GetCountdown().m_hWnd));
    EXPECT_TRUE(Visible(main.GetLoginLink()));

    // Again with the reconnect already on its way.
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    LoseSession();
    server.Send(R"(set {"command":"login","delay_ms":1500,"times":1})");
    ASSERT_TRUE(wb::FireTimer(main.m_hWnd, CMainWindow::kReconnectTimer));
    ASSERT_TRUE(main.IsLoginThreadRunning());
    main.SendMessage(WM_COMMAND, ID_SIGN_OUT, 0);
    EXPECT_FALSE(main.IsSessionActive());
    ASSERT_TRUE(PumpUntil([&] { return !main.IsLoginThreadRunning(); }));
    EXPECT_FALSE(main.IsSignedIn());
    EXPECT_FALSE(main.IsSessionActive());
    EXPECT_FALSE(holder->HasUser());
    EXPECT_EQ(0u, ReconnectTimerMs());
    EXPECT_TRUE(PumpUntil([&] { return server.NewestSession() == 0; })) << "the late user was signed out";
}

// Exit chosen while the sign-in shows a message (a refused password): once
// the message is answered nothing of the sign-in goes on, and the dialog
// does not come back.
TEST_F(MainSignIn, ExitWhileASignInMessageIsOpenEndsTheSignIn)
{
    const int invalidLogin = 0xD149;
    server.Send(R"(set {"command":"login","result":)" + std::to_string(invalidLogin) + R"(,"times":1})");
    int shown = 0;
    wb::SetDialogHandler(OneSignIn(shown, [&](HWND dialog) { TypeSignIn(dialog, L"alice", L"alice-pw", tls); }));
    HWND window = main.m_hWnd;
    wb::SetBoxCallback([&](HWND) { PostMessageW(window, WM_COMMAND, 1775, 0); });
    main.SendMessage(WM_COMMAND, ID_SIGN_IN_DIALOG, 0);
    wb::SetBoxCallback(nullptr);
    EXPECT_EQ(1u, MessageBoxes().size()) << "the refused password's message";
    EXPECT_EQ(1, shown) << "the dialog does not come back";
    // The exit closes the window through its queue.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    EXPECT_FALSE(holder->HasUser());
    EXPECT_TRUE(PumpUntil([&] { return server.NewestSession() == 0; }));
}

// The contact list's stored view (online only, sorted by the arrangement)
// is what the main list shows from the sign-in on.
TEST_F(MainSignIn, TheStoredViewSettingsApplyAtSignIn)
{
    // Stored with the user on the server at the last session.
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CContactsCtrl *contacts = main.GetContactsCtrl();
    ASSERT_EQ(0, contacts->GetFilterMode());
    ASSERT_EQ(1, contacts->GetSortMode());
    ASSERT_EQ(S_OK, g_prefsStore.SetFilter(1));
    ASSERT_EQ(S_OK, g_prefsStore.SetSort(0));
    ASSERT_TRUE(main.LogOut());
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    EXPECT_EQ(1, contacts->GetFilterMode());
    EXPECT_EQ(0, contacts->GetSortMode());
    g_prefsStore.SetFilter(0);
    g_prefsStore.SetSort(1);
}

// The server's sign-outs and the network coming back, by the reason of the
// provider's disconnect event; suspend and resume of the machine.
TEST_F(MainSignIn, DisconnectReasonsAndSuspendDecideWhetherTheSessionComesBack)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    auto disconnect = [&](TQDisconnectReason reason) {
        ProviderEventRecord *record = NewProviderEventRecord();
        record->user = main.GetUser();
        PostProviderEventRecord(main.m_hWnd, WM_PROV_DISCONNECTED, reason, ProviderEventRecordPtr(record));
        wb::Pump();
    };

    // An address that came back while nothing waits changes nothing.
    disconnect(TQDiscAddrAdded);
    EXPECT_TRUE(main.IsSignedIn());

    // Signed out by an administrator: its message, no reconnect.
    disconnect(TQDiscAdmin);
    EXPECT_FALSE(main.IsSignedIn());
    EXPECT_FALSE(main.IsSessionActive());
    EXPECT_EQ(0u, ReconnectTimerMs());
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(Str(LoadResString(IDS_SIGNED_OUT_BY_SERVER)), MessageBoxes()[0].text);
    EXPECT_TRUE(list.IsEmpty());

    // A lost session waits; the address coming back retries at once.
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    LoseSession();
    EXPECT_NE(0u, ReconnectTimerMs());
    disconnect(TQDiscAddrAdded);
    EXPECT_TRUE(main.IsLoginThreadRunning());
    ASSERT_TRUE(PumpUntil([&] { return main.IsSignedIn(); }));
    EXPECT_FALSE(list.IsEmpty());

    // Suspend signs out on the server and keeps the session without a
    // timer; resume tries at once.
    main.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_FALSE(main.IsSignedIn());
    EXPECT_TRUE(main.IsReconnectPending());
    EXPECT_EQ(0u, ReconnectTimerMs());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(PumpUntil([&] { return server.NewestSession() == 0; }));
    wb::Pump();
    EXPECT_EQ(1u, MessageBoxes().size()) << "only the administrator's sign-out had a message";
    main.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    EXPECT_TRUE(main.IsLoginThreadRunning());
    ASSERT_TRUE(PumpUntil([&] { return main.IsSignedIn(); }));
    EXPECT_EQ(0u, ReconnectTimerMs());
    EXPECT_FALSE(list.IsEmpty());
}

// The window's destruction waits one second for a reconnect the server
// holds, then lets it go; the holder and the session are taken down under
// it. The worker holds what it uses: it ends by itself once the server
// answers, and signs out the user that nobody takes any more.
TEST_F(MainSignIn, AReconnectStillInsideTheProviderOutlivesTheWindowAndTheHolder)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    LoseSession();
    server.Send(R"(set {"command":"login","delay_ms":3000,"times":1})");
    main.SendMessage(WM_COMMAND, ID_ENTER_KEY, 0); // Enter while signed out: sign in now
    ASSERT_TRUE(main.IsLoginThreadRunning());
    main.SendMessage(WM_COMMAND, ID_CANCEL_CONNECT, 0);
    EXPECT_TRUE(IsConnectCancelled()) << "the cancel command reaches a running worker";

    EXPECT_FALSE(main.WaitForLoginThread()) << "the worker is still inside the provider";
    EXPECT_FALSE(main.IsLoginThreadRunning());
    main.DestroyWindow();
    g_providerHolder = nullptr;
    delete holder;
    holder = nullptr;
    session.Release();

    EXPECT_EQ(1, RunningSignInWorkers());
    EXPECT_TRUE(WaitForSignInWorkers(30000)) << "the worker ends once the server answers";
    EXPECT_TRUE(PumpUntil([&] { return server.NewestSession() == 0; })) << "the late user is signed out";
}

// The sign-in progress window during a slow sign-in, driven from a timer of
// the test's thread while the sign-in loop runs: the server is named with
// its port, Cancel sets the connect-cancelled flag once and disables
// itself, the window stays until the sign-in code closes it, the sign-in
// counts as failed and the dialog comes back; cancelling that ends it.
struct ProgressScript {
    int tls = 0;
    int stage = 0;
    HWND connecting = nullptr;
    std::wstring status;
    bool flagAfterFirst = false, flagAfterSecond = true, cancelEnabled = true, openAfterSecond = false;
    bool dialogAgain = false;
    std::wstring cancellingText;
};
ProgressScript *g_script = nullptr;

void CALLBACK DriveSignIn(HWND, UINT, UINT_PTR, DWORD)
{
    ProgressScript &s = *g_script;
    switch (s.stage) {
    case 0:
        if (HWND dialog = VisibleDialogWith(IDC_USERID)) {
            TypeSignIn(dialog, L"alice", L"alice-pw", s.tls);
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            s.stage = 1;
        }
        break;
    case 1:
        if (HWND connecting = VisibleDialogWith(IDC_CONNECT_STATUS)) {
            s.connecting = connecting;
            s.status = DialogItemText(connecting, IDC_CONNECT_STATUS);
            wb::SaveWindowPng(connecting, wb::ScreenshotDir() + "/main-signin-progress.png");
            SendDlgItemMessageW(connecting, IDCANCEL, BM_CLICK, 0, 0);
            s.flagAfterFirst = IsConnectCancelled();
            s.cancelEnabled = IsWindowEnabled(GetDlgItem(connecting, IDCANCEL)) != FALSE;
            s.cancellingText = DialogItemText(connecting, IDC_CONNECT_STATUS);
            // A second Cancel (Esc) does nothing more: the flag, cleared
            // here to see it, stays clear.
            SetConnectCancel(false);
            SendMessageW(connecting, WM_COMMAND, IDCANCEL, 0);
            s.flagAfterSecond = IsConnectCancelled();
            SetConnectCancel(true);
            s.openAfterSecond = IsWindowVisible(connecting) != FALSE;
            s.stage = 2;
        }
        break;
    case 2:
        if (!IsWindow(s.connecting))
            if (HWND dialog = VisibleDialogWith(IDC_USERID)) {
                s.dialogAgain = true;
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                s.stage = 3;
            }
        break;
    }
}

TEST_F(MainSignIn, TheProgressWindowShowsDuringASlowSignInAndItsCancelFailsIt)
{
    server.Send(R"(set {"command":"login","delay_ms":3000,"times":1})");
    // The sign-in dialog and the progress window stay for the script; the
    // trust question is answered yes.
    wb::SetDialogHandler([](HWND dialog) { return GetDlgItem(dialog, IDC_CERT_DESCRIPTION) ? IDYES : 0; });
    ProgressScript script;
    script.tls = tls;
    g_script = &script;
    main.BringToFront();
    const UINT_PTR driver = SetTimer(nullptr, 0, 50, DriveSignIn);
    main.SendMessage(WM_COMMAND, ID_SIGN_IN_DIALOG, 0);
    KillTimer(nullptr, driver);
    g_script = nullptr;

    EXPECT_EQ(3, script.stage);
    EXPECT_NE(std::wstring::npos, script.status.find(L"localhost:" + std::to_wstring(tls))) << script.status;
    EXPECT_TRUE(script.flagAfterFirst) << "Cancel sets the connect-cancelled flag";
    EXPECT_FALSE(script.cancelEnabled);
    EXPECT_EQ(Str(LoadResString(IDS_CANCELLING)), script.cancellingText);
    EXPECT_FALSE(script.flagAfterSecond) << "a second Cancel sets nothing";
    EXPECT_TRUE(script.openAfterSecond) << "Cancel does not close the window";
    EXPECT_TRUE(script.dialogAgain) << "the cancelled sign-in failed";
    EXPECT_FALSE(IsWindow(script.connecting));
    EXPECT_FALSE(main.IsSignedIn());
    EXPECT_TRUE(PumpUntil([&] { return server.NewestSession() == 0; })) << "the late user was signed out";
}

// The keep-alive period from the server's value and the KeepAlive switch.
// The test server's fixture gives no keep-alive value, so the fake provider
// answers it here.
TEST(MainKeepAlive, TheSwitchShortensTheServersPeriodAndNothingStartsWithoutOne)
{
    wb::UserHive hive{L"TqMainKeepAlive"};
    HolderWorld world;
    wb::InstallClientSeams();
    g_shuttingDown = 0;
    CMainWindow main;
    main.Init(0, 0, 0, 0, 1, TQPrsInvalid);
    ASSERT_NE(nullptr, main.CreateMain());
    const struct {
        int keepAliveSwitch;
        long server;
        UINT ms; // 0: no timer
    } cases[] = {{5, 10, 5 * 60000}, {5, 3, 3 * 60000}, {-1, 10, 10 * 60000}, {-1, 0, 0}, {5, 0, 0},
                 {0, 7, 7 * 60000}, {-1, 100000, USER_TIMER_MAXIMUM}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.keepAliveSwitch) + " " + std::to_string(c.server));
        g_keepAliveOverride = c.keepAliveSwitch;
        world.script.Always(kUserTag, "GetServerKeepAlive", FakeReply().Out(0, c.server));
        main.AfterLogin(world.user);
        UINT ms = 0;
        for (const wb::TimerRecord &t : wb::Timers())
            if (t.hwnd == main.m_hWnd && t.id == CMainWindow::kKeepAliveTimer)
                ms = t.ms;
        EXPECT_EQ(c.ms, ms);
        if (c.ms) {
            world.script.ClearCalls();
            ASSERT_TRUE(wb::FireTimer(main.m_hWnd, CMainWindow::kKeepAliveTimer));
            EXPECT_EQ(1u, world.script.CountCalls(kUserTag, "KeepAlive"));
        }
        main.AfterLogout();
        EXPECT_FALSE(wb::HasTimer(main.m_hWnd, CMainWindow::kKeepAliveTimer));
    }
    g_keepAliveOverride = -1;
    DestroyMainWindow(main);
    wb::RestoreClientSeams();
}

// A main window over the fake provider, as the main routine makes it.
class MainOverFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        wb::InstallClientSeams();
        g_shuttingDown = 0;
        main.Init(0, 0, 0, 0, 1, TQPrsInvalid);
        ASSERT_NE(nullptr, main.CreateMain());
    }
    void TearDown() override
    {
        DestroyMainWindow(main);
        g_urlCommandRunner = nullptr;
        wb::RestoreClientSeams();
    }

    wb::UserHive hive{L"TqMainOverFake"};
    HolderWorld world;
    CMainWindow main;
};

// What is still queued for the window when it goes is freed: the provider
// events' records with their references, and the texts and objects of the
// window's other messages.
TEST_F(MainOverFake, RecordsStillQueuedWhenTheWindowGoesAreFreed)
{
    CComPtr<ITQContact> contact = world.script.Make<ITQContact>(L"queued");
    CComPtr<ITQConference> conference = world.script.Make<ITQConference>(L"invited");
    const ULONG contactRefs = Refs(contact), conferenceRefs = Refs(conference);
    for (UINT message : {(UINT)WM_PROV_PRESENCE, (UINT)WM_PROV_STARTEDTYPING}) {
        ProviderEventRecord *record = NewProviderEventRecord();
        record->contact = contact;
        ASSERT_TRUE(PostProviderEventRecord(main, message, 0, ProviderEventRecordPtr(record)));
    }
    conference.p->AddRef();
    ASSERT_TRUE(PostPayload(main, WM_MAIN_ACCEPT_INVITE, PostedInvitation, conference.p, ReleasePayload));
    wchar_t *text = _wcsdup(L"tqim:open");
    ASSERT_TRUE(PostPayload(main, WM_MAIN_URL_COMMAND, PostedUrlCommand, text, FreeMallocPayload));
    const LPARAM textId = [&] {
        MSG msg;
        return PeekMessageW(&msg, main, WM_MAIN_URL_COMMAND, WM_MAIN_URL_COMMAND, PM_NOREMOVE) ? msg.lParam : 0;
    }();
    EXPECT_EQ(text, PeekPostedPayload(PostedUrlCommand, textId));
    EXPECT_EQ(contactRefs + 2, Refs(contact));
    main.DestroyWindow();
    EXPECT_EQ(contactRefs, Refs(contact));
    EXPECT_EQ(conferenceRefs, Refs(conference));
    EXPECT_EQ(nullptr, PeekPostedPayload(PostedUrlCommand, textId));
}

// A command a second instance hands over is copied while the sender waits
// and runs afterwards from the window's queue: the sender never waits for
// the command itself (its questions, say).
std::vector<std::wstring> g_ran;
void RecordUrlCommand(const wchar_t *text, bool fromAutomation)
{
    g_ran.push_back(std::wstring(fromAutomation ? L"automation " : L"outside ") + text);
}

// Another program may post the main window's private messages with any
// values: they name no payload of the client's own posts, so nothing runs
// and no pointer is followed (a text is neither run nor freed, an object
// keeps its references). The client's own post still runs, as a command of
// the automation interface.
TEST_F(MainOverFake, PostsFromAnotherProgramRunNothing)
{
    main.AfterLogin(world.user);
    wb::Pump();
    g_ran.clear();
    g_urlCommandRunner = &RecordUrlCommand;
    std::unique_ptr<wchar_t, decltype(&free)> text(_wcsdup(L"tqim:exit"), &free), room(_wcsdup(L"Lobby"), &free);
    CComPtr<ITQConference> conference = world.script.Make<ITQConference>(L"foreign");
    const ULONG refs = Refs(conference);
    main.PostMessage(WM_MAIN_URL_COMMAND, 0, reinterpret_cast<LPARAM>(text.get()));
    main.PostMessage(WM_MAIN_JOIN_CHAT, reinterpret_cast<WPARAM>(room.get()), 0);
    for (UINT message : {WM_MAIN_ACCEPT_INVITE, WM_MAIN_DECLINE_INVITE, WM_MAIN_ACCEPT_CHAT, WM_MAIN_DECLINE_CHAT})
        main.PostMessage(message, 0, reinterpret_cast<LPARAM>(conference.p));
    wb::Pump();
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(refs, Refs(conference));
    EXPECT_EQ(std::wstring(L"tqim:exit"), text.get());

    ASSERT_TRUE(PostPayload(main, WM_MAIN_URL_COMMAND, PostedUrlCommand, _wcsdup(L"tqim:open"), FreeMallocPayload));
    wb::Pump();
    EXPECT_EQ(std::vector<std::wstring>{L"automation tqim:open"}, g_ran);
    main.AfterLogout();
}

TEST_F(MainOverFake, AHandedOverCommandRunsAfterTheSenderWasAnswered)
{
    main.AfterLogin(world.user);
    wb::Pump();
    g_ran.clear();
    g_urlCommandRunner = &RecordUrlCommand;
    const std::wstring names = L"-handover-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring block = L"URLCommandMap" + names;
    SingleInstanceNames saved = g_singleInstanceNames;
    g_singleInstanceNames.commandBlock = block.c_str();
    for (const wchar_t *text : {L"tqim:addContact?username=erin", L"tqim:open"}) {
        const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, block.c_str());
        ASSERT_TRUE(mapping);
        void *view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        memcpy(view, text, bytes);
        main.SendMessage(WM_URL_FROM_INSTANCE);
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        EXPECT_TRUE(g_ran.empty()) << "nothing ran inside the sender's call";
    }
    g_singleInstanceNames = saved;
    wb::Pump();
    EXPECT_EQ((std::vector<std::wstring>{L"outside tqim:addContact?username=erin", L"outside tqim:open"}), g_ran);
    main.AfterLogout();
}

} // namespace

