// A chat room held in a conversation window on the real stack: Alice in the
// main window of this process, Bob (the room's owner) on a provider of his
// own, the rooms of convwnd/kinds-rooms.json.
#include "convwnd/kindslive.h"

#include <algorithm>

#include "chatrooms/roomprops.h"
#include "chatrooms/roomslive.h"
#include "convwnd/convroom.h"
#include "core/tqrestext.h"
#include "history/historywnd.h"
#include "mainwnd/loginhooks.h"
#include "settings/prefsstore.h"

using namespace convlive;
using namespace kindslive;

namespace {

std::wstring RoomCaption(const wchar_t *room)
{
    wchar_t text[256];
    FormatResText(text, ARRAYSIZE(text), Res(IDS_ROOM_CAPTION).c_str(), "s", room);
    return text;
}

// Deletes a folder with what it holds.
void RemoveFolder(const std::wstring &folder)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveFolder(folder + L"\\" + name);
            else
                DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

class RoomLive : public ConvLive {
protected:
    void SetUp() override
    {
        ConvLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Alice keeps history: in a folder of the test's own.
        wchar_t temp[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, temp);
        historyDir = std::wstring(temp) + L"tqroomhistory" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(historyDir.c_str(), nullptr);
        oldHistoryPath = g_prefsStore.GetHistoryPath();
        g_prefsStore.SetHistoryPath(_bstr_t(historyDir.c_str()));
        ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
        wb::AnswerBoxes(IDOK);
    }
    void TearDown() override
    {
        wb::SetDialogHandler(nullptr);
        DestroyChatRoomsWindow();
        if (bobRoom)
            ProvConferenceLeave(bobRoom, 0);
        bobRoom.Release();
        ConvLive::TearDown();
        if (!historyDir.empty()) {
            g_prefsStore.SetHistoryPath(oldHistoryPath);
            RemoveFolder(historyDir);
        }
    }
    // Bob signed in and in the room.
    Peer &BobInRoom(const wchar_t *room, const wchar_t *password)
    {
        Peer &bob = SignInPeer(L"bob", L"bob-pw");
        EXPECT_EQ(S_OK, ProvUserJoinChat(bob.user, room, password, &bobRoom));
        return bob;
    }
    // Alice's own room joined in its window, with Bob in it; null when not.
    CConversationWnd *PorchWithBob()
    {
        CConversationWnd *w = main.JoinChatRoom(_bstr_t(L"Porch")) ? OnlyWindow() : nullptr;
        if (!w || !w->IsChatRoom())
            return nullptr;
        BobInRoom(L"Porch", L"");
        return bobRoom ? w : nullptr;
    }
    // The password dialog answered with `password` (after a wrong one tried
    // first when `wrongFirst`); counts the dialogs.
    void AnswerPassword(const wchar_t *password, bool wrongFirst = false)
    {
        wb::SetDialogHandler([=](HWND dialog) {
            if (!GetDlgItem(dialog, IDC_PASSWORD))
                return IDOK;
            passwordDialogs++;
            if (wrongFirst) {
                SetDlgItemTextW(dialog, IDC_PASSWORD, L"not-it");
                SendMessageW(dialog, WM_COMMAND, IDOK, 0);
                wrongKeptOpen = IsWindow(dialog) != FALSE;
            }
            SetDlgItemTextW(dialog, IDC_PASSWORD, password);
            return IDOK;
        });
    }
    int ListRowOf(const wchar_t *name)
    {
        HWND list = ChatRoomsWindow().List();
        for (int i = 0; i < ListView_GetItemCount(list); i++) {
            wchar_t text[300] = L"";
            ListView_GetItemText(list, i, 0, text, 300);
            if (!lstrcmpW(text, name))
                return i;
        }
        return -1;
    }
    static std::wstring Topic(CConversationWnd *w) { return w && w->Chat() ? Str(w->Chat()->m_topic) : L"?"; }
    // The conference's participant with this DN (any case), null without.
    static CComPtr<ITQContact> ParticipantOf(ITQConference *conference, const std::wstring &dn)
    {
        for (long i = 0; i < ProvConferenceGetParticipantCount(conference); i++) {
            CComPtr<ITQContact> c;
            if (SUCCEEDED(ProvConferenceGetParticipant(conference, i, &c)) && c &&
                !lstrcmpiW(Str(ProvContactGetDN(c)).c_str(), dn.c_str()))
                return c;
        }
        return nullptr;
    }

    CComPtr<ITQConference> bobRoom;
    std::wstring historyDir;
    _bstr_t oldHistoryPath;
    int passwordDialogs = 0;
    bool wrongKeptOpen = false;
};

// Alice finds Bob's room in the chat-room list, joins it with its password
// (a wrong one refused, the dialog kept), and the room's window talks both
// ways, shows the owner's new topic and leaves the room when it closes.
TEST_F(RoomLive, AMemberFindsTheRoomJoinsTalksSeesTheTopicAndLeaves)
{
    Peer &bob = BobInRoom(L"Den", L"den-pw");
    ASSERT_TRUE(bobRoom);
    size_t bobFrom = 0;

    main.ShowChatRooms();
    ASSERT_TRUE(ChatRoomsWindow().m_hWnd);
    ASSERT_TRUE(ServeUntilRoomsSearched());
    const int row = ListRowOf(L"Den");
    ASSERT_GE(row, 0);
    ListView_SetItemState(ChatRoomsWindow().List(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    AnswerPassword(L"den-pw", true);
    ASSERT_TRUE(ChatRoomsWindow().JoinSelected());
    EXPECT_EQ(1, passwordDialogs);
    EXPECT_TRUE(wrongKeptOpen) << "a refused password keeps the dialog";

    CConversationWnd *w = OnlyWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->IsChatRoom());
    EXPECT_TRUE(w->GetConference());
    EXPECT_EQ(RoomCaption(L"Den"), Caption(w->m_hWnd));
    EXPECT_EQ(L"first plans", Topic(w));
    EXPECT_EQ(w->m_hWnd, FindChatWindowByName(L"den")) << "room names compare without case";
    EXPECT_TRUE(w->IsComposeWritable()) << "a member may write";
    EXPECT_TRUE(IsWindowVisible(w->ParticipantPane().m_hWnd)) << "a room opens with its side panel";
    // The tasks pane invites to the room; the status line shows whether the
    // room is logged.
    ASSERT_LT(0, w->Tasks().GetButtonCount());
    EXPECT_EQ(Res(IDS_TASK_INVITE_TO_ROOM), Str(w->Tasks().GetButton(0)->GetText()));
    EXPECT_TRUE(IsWindowVisible(w->StatusLine().LoggedImage().m_hWnd));
    // Bob is in the participant list beside Alice; Bob hears her join.
    EXPECT_TRUE(PumpUntil([&] { return w->GetActiveParticipantCount() == 2; }));
    EXPECT_EQ(0x1F, w->ParticipantPane().ShownRights(L"cn=bob,o=quillet")) << "the owner's rights, as loaded";
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTJOINED, bobFrom));

    TypeAndEnter(w, L"hello room");
    EXPECT_EQ(L"hello room", NextText(bob, bobFrom));
    Say(bobRoom, L"welcome alice");
    EXPECT_TRUE(PumpUntil([&] { return Shows(w, L"welcome alice"); }));
    EXPECT_EQ(1, CountConversationWindows()) << "the room's messages reach its window";

    // The owner's topic reaches the member; the caption keeps the room name.
    ASSERT_EQ(S_OK, ProvConferenceSetTopic(bobRoom, _bstr_t(L"new plans")));
    EXPECT_TRUE(PumpUntil([&] { return Topic(w) == L"new plans"; }));
    EXPECT_NE(std::wstring::npos, Str(w->Chat()->GetTitleWithTopic(IDS_ROOM_CAPTION)).find(L" - new plans"));
    EXPECT_EQ(RoomCaption(L"Den"), Caption(w->m_hWnd));
    Shot(w, "chat-room-window.png");
    // A later change reaches the member too.
    ASSERT_EQ(S_OK, ProvConferenceSetTopic(bobRoom, _bstr_t(L"short")));
    EXPECT_TRUE(PumpUntil([&] { return Topic(w) == L"short"; }));
    // Topics longer than the provider's first buffer arrive whole, and
    // those longer than a peer text's bound arrive cut with the mark.
    const std::wstring longer(100, L'l'), longest(300, L'm');
    ASSERT_EQ(S_OK, ProvConferenceSetTopic(bobRoom, _bstr_t(longer.c_str())));
    EXPECT_TRUE(PumpUntil([&] { return Topic(w) == longer; })) << Topic(w);
    ASSERT_EQ(S_OK, ProvConferenceSetTopic(bobRoom, _bstr_t(longest.c_str())));
    EXPECT_TRUE(PumpUntil([&] { return Topic(w) == std::wstring(125, L'm') + L"..."; })) << Topic(w);

    // Closing leaves the room: Bob hears it, and the room has no window.
    // The side panel the room forced on is not kept as the user's choice.
    EXPECT_TRUE(w->Close(false));
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTLEFT, bobFrom));
    EXPECT_EQ(nullptr, FindChatWindowByName(L"Den"));
    EXPECT_EQ(0, g_prefsStore.GetMsgShowSidePanel());
}

// The main window's join command: the dialog offers the recent rooms, the
// room named there opens in a window, and the recent rooms it rewrote are
// written back at sign-out.
TEST_F(RoomLive, TheJoinCommandOpensTheNamedRoomAndKeepsItAmongTheRecentOnes)
{
    BobInRoom(L"Den", L"den-pw");
    g_prefsStore.SetRecentChatRooms(_bstr_t(L"Attic~~Cellar"));
    std::wstring offered;
    wb::SetDialogHandler([&](HWND dialog) {
        if (HWND rooms = GetDlgItem(dialog, IDC_RECENT_ROOMS)) {
            offered.clear();
            for (int i = 0; i < (int)SendMessageW(rooms, CB_GETCOUNT, 0, 0); i++) {
                wchar_t name[80] = L"";
                SendMessageW(rooms, CB_GETLBTEXT, i, (LPARAM)name);
                offered += offered.empty() ? name : std::wstring(L",") + name;
            }
            SetWindowTextW(rooms, L"Den");
            return IDOK;
        }
        if (GetDlgItem(dialog, IDC_PASSWORD))
            SetDlgItemTextW(dialog, IDC_PASSWORD, L"den-pw");
        return IDOK;
    });
    main.SendMessage(WM_COMMAND, ID_JOIN_CHAT_ROOM, 0);
    EXPECT_EQ(L"Attic,Cellar", offered);
    CConversationWnd *w = OnlyWindow();
    ASSERT_TRUE(w && w->IsChatRoom());
    EXPECT_TRUE(w->MatchesChatName(L"Den"));
    EXPECT_EQ(L"Attic~~Cellar", Str(g_prefsStore.GetRecentChatRooms())) << "kept until sign-out";
    LoginHooks::SaveRecentChatRooms(true);
    EXPECT_EQ(L"Den~~Attic~~Cellar", Str(g_prefsStore.GetRecentChatRooms()));

    // What was said in the room is kept in the room's history file when its
    // window closes; the window's history command shows the room's history.
    TypeAndEnter(w, L"kept in the room");
    EXPECT_TRUE(PumpUntil([&] { return Shows(w, L"kept in the room"); }));
    w->SendMessage(WM_COMMAND, ID_SHOW_HISTORY, 0);
    EXPECT_TRUE(FindHistoryWindowByKey(L"Den"));
    g_histWindows.CloseAll();
    EXPECT_TRUE(w->Close(false));
    ASSERT_TRUE(main.GetHistory());
    const std::wstring file = Str(ProvHistoryGetPath(main.GetHistory())) + L"\\Chat_Den.hst";
    std::string bytes;
    if (FILE *f = _wfopen(file.c_str(), L"rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        fclose(f);
    }
    EXPECT_NE(std::string::npos, bytes.find("kept in the room")) << "in " << Str(_bstr_t(file.c_str()));

    // The room's window opened again shows the room's previous history.
    PurgeConversationWindows();
    ASSERT_TRUE(main.JoinChatRoom(_bstr_t(L"Den")));
    CConversationWnd *again = OnlyWindow();
    ASSERT_TRUE(again && again->IsChatRoom());
    EXPECT_TRUE(PumpUntil([&] { return Shows(again, L"kept in the room"); }));
}

// A room joined by name: a wrong password joins nothing and opens no window;
// after the connection drops and comes back the window joins its room again
// by name (the room object was let go), unless the user was removed.
TEST_F(RoomLive, ARoomWindowRejoinsByNameAfterAReconnectButNotAfterARemoval)
{
    Peer &bob = BobInRoom(L"Den", L"den-pw");
    size_t bobFrom = 0;

    // The main window tries each password typed: a wrong one keeps the
    // dialog open, and cancelling it then joins nothing.
    wb::SetDialogHandler([&](HWND dialog) {
        if (!GetDlgItem(dialog, IDC_PASSWORD))
            return IDOK;
        passwordDialogs++;
        SetDlgItemTextW(dialog, IDC_PASSWORD, L"wrong-pw");
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        wrongKeptOpen = IsWindow(dialog) != FALSE;
        return IDCANCEL;
    });
    EXPECT_FALSE(main.JoinChatRoom(_bstr_t(L"Den")));
    EXPECT_EQ(1, passwordDialogs);
    EXPECT_TRUE(wrongKeptOpen);
    PurgeConversationWindows();
    EXPECT_EQ(0, CountConversationWindows());

    AnswerPassword(L"den-pw");
    ASSERT_TRUE(main.JoinChatRoom(_bstr_t(L"Den")));
    CConversationWnd *w = OnlyWindow();
    ASSERT_TRUE(w && w->IsChatRoom());
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTJOINED, bobFrom));
    // Joining the same room again brings its window forward: no second one.
    EXPECT_TRUE(main.JoinChatRoom(_bstr_t(L"DEN")));
    EXPECT_EQ(1, CountConversationWindows());

    w->SetOfflineState(true);
    EXPECT_FALSE(w->GetConference());
    EXPECT_FALSE(w->IsComposeWritable());
    EXPECT_FALSE(w->Chat()->GetChat()) << "the room object is let go while logged off";
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTLEFT, bobFrom));
    w->SetOfflineState(false);
    ASSERT_TRUE(w->GetConference());
    EXPECT_TRUE(w->IsComposeWritable());
    EXPECT_FALSE(w->IsOffline());
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTJOINED, bobFrom));
    TypeAndEnter(w, L"back again");
    EXPECT_EQ(L"back again", NextText(bob, bobFrom));

    // Going Offline leaves the room; coming back from Offline joins it again.
    CMainPresence &presence = main;
    wb::AnswerBoxes(IDYES);
    ASSERT_TRUE(presence.SetAvailability(TQPrsOffline, L"", L"", false));
    EXPECT_FALSE(w->GetConference());
    EXPECT_FALSE(w->IsComposeWritable());
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTLEFT, bobFrom));
    ASSERT_TRUE(presence.SetAvailability(TQPrsAvailable, L"", L"", false));
    wb::AnswerBoxes(IDOK);
    ASSERT_TRUE(w->GetConference());
    EXPECT_TRUE(w->IsComposeWritable());
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTJOINED, bobFrom));
    TypeAndEnter(w, L"online again");
    EXPECT_EQ(L"online again", NextText(bob, bobFrom));

    // Removed from the room: input refused, a notice, no rejoin later.
    const int before = passwordDialogs;
    w->OnRemovedFromChat(4);
    EXPECT_FALSE(w->IsComposeWritable());
    EXPECT_FALSE(w->GetConference());
    EXPECT_TRUE(Shows(w, Res(IDS_ROOM_REMOVED).c_str()));
    wb::ClearBoxes();
    w->SendMessage(WM_COMMAND, ID_INVITE, 0);
    ASSERT_EQ(1u, wb::Boxes().size()) << "no wizard for somebody who left the room";
    EXPECT_EQ(Res(IDS_NOT_IN_ROOM), wb::Boxes()[0].text);
    w->SetOfflineState(true);
    w->SetOfflineState(false);
    EXPECT_FALSE(w->GetConference());
    EXPECT_EQ(before, passwordDialogs);
}

// Going Offline with the room and a two-person conversation open: a
// refused change ends nothing (nobody hears that Alice left, both go on);
// an accepted one leaves the room, which is joined again on the way back,
// and leaves the two-person conversation for both sides while its window
// stays: it takes input again, reaches Carol, and takes Carol's next
// message, without a second window.
TEST_F(RoomLive, GoingOfflineAndBackKeepsTheTwoPersonWindowAndRejoinsTheRoom)
{
    ASSERT_TRUE(main.JoinChatRoom(_bstr_t(L"Porch")));
    CConversationWnd *room = OnlyWindow();
    ASSERT_TRUE(room && room->IsChatRoom());
    Peer &bob = BobInRoom(L"Porch", L"");
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    size_t bobFrom = 0, carolFrom = 0;
    CComPtr<ITQConference> carolConf = ConferenceWithAlice(carol);
    Say(carolConf, L"hi alice");
    CConversationWnd *chat = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        chat = FindTwoPersonConversation(L"cn=carol,o=quillet");
        return chat && Shows(chat, L"hi alice");
    }));
    auto heard = [](Peer &peer, UINT message, size_t from) {
        for (size_t i = from; i < peer.window.got.size(); i++)
            if (peer.window.got[i].message == message)
                return true;
        return false;
    };
    auto bothGoOn = [&](const wchar_t *toRoom, const wchar_t *toCarol) {
        TypeAndEnter(room, toRoom);
        EXPECT_EQ(toRoom, NextText(bob, bobFrom));
        TypeAndEnter(chat, toCarol);
        EXPECT_EQ(toCarol, NextText(carol, carolFrom));
    };
    CMainPresence &presence = main;

    // Refused by the server, after Alice agreed to leave the room.
    bobFrom = bob.window.got.size();
    carolFrom = carol.window.got.size();
    const size_t bobBefore = bobFrom, carolBefore = carolFrom;
    wb::AnswerBoxes(IDYES);
    server.Send("set {\"command\":\"setstatus\",\"times\":1,\"result\":53513}");
    EXPECT_FALSE(presence.SetAvailability(TQPrsOffline, L"", L"", false));
    wb::AnswerBoxes(IDOK);
    EXPECT_TRUE(room->GetConference() && room->IsComposeWritable());
    ASSERT_TRUE(chat->GetConference() && chat->IsComposeWritable());
    EXPECT_TRUE(ProvConferenceIsInstantiated(chat->GetConference()));
    bothGoOn(L"room after the refusal", L"carol after the refusal");
    EXPECT_FALSE(heard(bob, WM_PROV_PARTICIPANTLEFT, bobBefore)) << "Bob was told Alice left the room";
    EXPECT_FALSE(heard(carol, WM_PROV_PARTICIPANTLEFT, carolBefore)) << "Carol was told Alice left";

    // Accepted: the room is left, the two-person conversation left for
    // both sides, its window still writable.
    wb::AnswerBoxes(IDYES);
    ASSERT_TRUE(presence.SetAvailability(TQPrsOffline, L"", L"", false));
    wb::AnswerBoxes(IDOK);
    EXPECT_FALSE(room->GetConference());
    EXPECT_FALSE(room->IsComposeWritable());
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTLEFT, bobFrom));
    EXPECT_TRUE(Next(carol, WM_PROV_PARTICIPANTLEFT, carolFrom));
    EXPECT_TRUE(chat->IsComposeWritable());

    ASSERT_TRUE(presence.SetAvailability(TQPrsAvailable, L"", L"", false));
    ASSERT_TRUE(room->GetConference());
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTJOINED, bobFrom));
    ASSERT_TRUE(chat->IsComposeWritable());
    // Carol's conversation ended when Alice left it: she writes in a new one.
    Say(ConferenceWithAlice(carol), L"welcome back");
    EXPECT_TRUE(PumpUntil([&] { return Shows(chat, L"welcome back"); }));
    PurgeConversationWindows();
    EXPECT_EQ(2, CountConversationWindows()) << "Carol's message opened a window of its own";
    bothGoOn(L"room after Offline", L"carol after Offline");
}

// A conversation of two whose conference still lists an invitee who has
// not joined (Alice invited Carol and took her out of the window before
// she answered), or has had one (Carol declined): the engine ends for both
// sides alone only a conference without invitees. Going Offline leaves it
// all the same, with no message box, and Bob is told; back, the window
// takes input again, what Alice writes reaches Bob, and Bob's next message
// lands in it.
TEST_F(RoomLive, GoingOfflineAfterAnInvitationLeavesQuietlyAndTheWindowWorksAfter)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    struct Case {
        const char *what;
        bool declined; // else taken out of the window while invited
    };
    const Case cases[] = {{"Carol taken out before she answers", false}, {"Carol declines", true}};
    CMainPresence &presence = main;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring run = std::to_wstring(GetTickCount());
        const std::wstring hello = L"bob says hello " + run;
        CComPtr<ITQConference> bobConf;
        CConversationWnd *chat = WindowOpenedBy(bob, hello.c_str(), bobConf);
        ASSERT_TRUE(chat);
        size_t bobFrom = bob.window.got.size(), carolFrom = carol.window.got.size();
        CComPtr<ITQContact> carolContact;
        ASSERT_EQ(S_OK, ProvUserLookupUser(main.GetUser(), L"carol", &carolContact));
        ASSERT_TRUE(chat->Invite(carolContact, nullptr));
        const EventWindow::Received *invitation = Next(carol, WM_PROV_INVITATION, carolFrom);
        ASSERT_TRUE(invitation && invitation->record->conference);
        if (c.declined) {
            ASSERT_EQ(S_OK, ProvConferenceReject(invitation->record->conference));
        } else {
            chat->RemoveParticipant(carolContact);
        }
        ASSERT_TRUE(PumpUntil([&] { return chat->GetActiveParticipantCount() == 2; }));

        wb::ClearBoxes();
        ASSERT_TRUE(presence.SetAvailability(TQPrsOffline, L"", L"", false));
        for (const wb::BoxRecord &box : wb::Boxes())
            ADD_FAILURE() << "a box: " << std::string(box.text.begin(), box.text.end());
        EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTLEFT, bobFrom)) << "Bob is told Alice left";
        EXPECT_TRUE(chat->IsComposeWritable());

        ASSERT_TRUE(presence.SetAvailability(TQPrsAvailable, L"", L"", false));
        ASSERT_TRUE(chat->IsComposeWritable());
        const std::wstring back = L"alice is back " + run;
        TypeAndEnter(chat, back.c_str());
        EXPECT_EQ(back, NextText(bob, bobFrom));
        const std::wstring answer = L"bob answers " + run;
        Say(ConferenceWithAlice(bob), answer.c_str());
        EXPECT_TRUE(PumpUntil([&] { return Shows(chat, answer.c_str()); }));
        PurgeConversationWindows();
        EXPECT_EQ(1, CountConversationWindows()) << "Bob's message opened a window of its own";
        SendMessageW(chat->m_hWnd, WM_CLOSE, 0, 0);
        PurgeConversationWindows();
    }
}

// Bob, ignored in the room, stays ignored when the room is joined again,
// after Offline and after a dropped connection: his lines stay away (Carol's,
// sent after them, show) and the pane keeps his mark.
TEST_F(RoomLive, AnIgnoredMemberStaysIgnoredWhenTheRoomIsJoinedAgain)
{
    const std::wstring bobDn = L"cn=bob,o=quillet";
    CConversationWnd *w = PorchWithBob();
    ASSERT_TRUE(w);
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    CComPtr<ITQConference> carolRoom;
    ASSERT_EQ(S_OK, ProvUserJoinChat(carol.user, L"Porch", L"", &carolRoom));
    CParticWnd &pane = w->ParticipantPane();
    ASSERT_TRUE(PumpUntil([&] { return pane.Rows().size() == 2; }));
    CContactsTree &tree = pane.Contacts().Tree();
    ContactTreeItem *bobRow = tree.FindRowByDN(bobDn.c_str());
    ASSERT_TRUE(bobRow);
    tree.SelectOnly(bobRow);
    pane.Contacts().SendMessage(WM_COMMAND, ID_IGNORE, 0);

    auto staysIgnored = [&](const wchar_t *bobLine, const wchar_t *carolLine) {
        Say(bobRoom, bobLine);
        Say(carolRoom, carolLine);
        EXPECT_TRUE(PumpUntil([&] { return Shows(w, carolLine); })) << carolLine;
        EXPECT_FALSE(Shows(w, bobLine)) << bobLine;
        EXPECT_TRUE(pane.IsMarkedIgnored(bobDn.c_str())) << carolLine;
    };
    staysIgnored(L"bob unheard", L"carol heard");

    CMainPresence &presence = main;
    wb::AnswerBoxes(IDYES);
    ASSERT_TRUE(presence.SetAvailability(TQPrsOffline, L"", L"", false));
    ASSERT_TRUE(presence.SetAvailability(TQPrsAvailable, L"", L"", false));
    wb::AnswerBoxes(IDOK);
    ASSERT_TRUE(w->GetConference());
    staysIgnored(L"bob unheard after Offline", L"carol heard after Offline");

    w->SetOfflineState(true);
    w->SetOfflineState(false);
    ASSERT_TRUE(w->GetConference());
    staysIgnored(L"bob unheard after the drop", L"carol heard after the drop");
    ProvConferenceLeave(carolRoom, 0);
}

// In a room whose rights give Alice no write right the window refuses
// input and a send is refused with its message.
TEST_F(RoomLive, WithoutTheWriteRightTheRoomWindowRefusesToSend)
{
    Peer &bob = BobInRoom(L"Quiet", L"");
    size_t bobFrom = 0;
    ASSERT_TRUE(main.JoinChatRoom(_bstr_t(L"Quiet")));
    CConversationWnd *w = OnlyWindow();
    ASSERT_TRUE(w && w->IsChatRoom());
    EXPECT_FALSE(w->IsComposeWritable());
    EXPECT_TRUE(Next(bob, WM_PROV_PARTICIPANTJOINED, bobFrom));

    wb::ClearBoxes();
    w->Compose().SetText(L"may I?");
    EXPECT_FALSE(w->SendComposedText());
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Res(IDS_ERR_CONFERENCE_RIGHTS), wb::Boxes()[0].text);
    // The owner still talks to the room.
    Say(bobRoom, L"read only here");
    EXPECT_TRUE(PumpUntil([&] { return Shows(w, L"read only here"); }));
}

// Alice's own room: the header names the room with its topic, the
// participant pane shows Bob's rights and follows a change of them, and the
// room-properties command opens the owner's sheet for the room (nothing
// while logged off).
TEST_F(RoomLive, TheRoomWindowShowsTopicAndRightsAndOpensTheRoomsProperties)
{
    const std::wstring bobDn = L"cn=bob,o=quillet";
    ASSERT_TRUE(main.JoinChatRoom(_bstr_t(L"Porch")));
    CConversationWnd *w = OnlyWindow();
    ASSERT_TRUE(w && w->IsChatRoom());
    Peer &bob = BobInRoom(L"Porch", L"");
    ASSERT_TRUE(bobRoom);

    auto header = [&] {
        std::wstring title, suffix;
        long presence = 0;
        bool mobile = false;
        EXPECT_FALSE(w->GetHeaderTitle(title, suffix, presence, mobile)) << "a room shows no partner";
        return title;
    };
    EXPECT_EQ(Res(IDS_CHAT_ROOM_TITLE) + L" - open doors", header());
    ASSERT_EQ(S_OK, ProvConferenceSetTopic(bobRoom, _bstr_t(L"closing time")));
    EXPECT_TRUE(PumpUntil([&] { return header() == Res(IDS_CHAT_ROOM_TITLE) + L" - closing time"; })) << header();
    // The owner's own topic shows at once.
    wb::SetDialogHandler([](HWND dialog) -> int {
        if (!GetDlgItem(dialog, IDC_TOPIC))
            return IDCANCEL;
        SetDlgItemTextW(dialog, IDC_TOPIC, L"porch talk");
        return IDOK;
    });
    w->SendMessage(WM_COMMAND, ID_SET_TOPIC, 0);
    wb::SetDialogHandler(nullptr);
    EXPECT_EQ(Res(IDS_CHAT_ROOM_TITLE) + L" - porch talk", header());

    // Bob, who joined after Alice, may read and write (the room's default);
    // Alice's own row shows no rights.
    CParticWnd &pane = w->ParticipantPane();
    EXPECT_TRUE(PumpUntil([&] { return pane.ShownRights(bobDn.c_str()) == 3; })) << pane.ShownRights(bobDn.c_str());
    EXPECT_EQ(-1, pane.ShownRights(L"cn=alice,o=quillet"));
    CComPtr<ITQContact> bobContact = ParticipantOf(w->GetConference(), bobDn);
    ASSERT_TRUE(bobContact);
    ASSERT_EQ(S_OK, ProvChatUpdateAccess(w->Chat()->GetChat(), bobContact, 1));
    ASSERT_EQ(S_OK, ProvChatCommitUpdate(w->Chat()->GetChat()));
    EXPECT_TRUE(PumpUntil([&] { return pane.ShownRights(bobDn.c_str()) == 1; })) << pane.ShownRights(bobDn.c_str());
    Shot(w, "chat-room-rights.png");

    // A member's presence shows in the pane only, not under the transcript.
    ASSERT_EQ(S_OK, ProvUserSetAvailability(bob.user, TQPrsAway, L"", L""));
    EXPECT_TRUE(PumpUntil([&] { return pane.GetPresence(bobDn.c_str()) == TQPrsAway; }));
    wb::Pump();
    EXPECT_FALSE(w->InfoPane().HasContent());

    int sheets = 0, pages = 0;
    std::wstring name;
    wb::SetDialogHandler([&](HWND dialog) -> int {
        HWND tabs = PropSheet_GetTabControl(dialog);
        if (!tabs)
            return IDCANCEL;
        sheets++;
        pages = TabCtrl_GetItemCount(tabs);
        name = DialogItemText(PropSheet_GetCurrentPageHwnd(dialog), IDC_ROOM_NAME);
        return IDCANCEL;
    });
    w->SendMessage(WM_COMMAND, ID_ROOM_PROPERTIES, 0);
    wb::SetDialogHandler(nullptr);
    EXPECT_EQ(1, sheets);
    EXPECT_EQ(3, pages) << "the owner's general, access and information pages";
    EXPECT_EQ(L"Porch", name);

    // One sheet at a time: while the list's sheet of Den is open, the room
    // window's command opens no second sheet over the record they share.
    int opened = 0;
    std::wstring during;
    wb::SetDialogHandler([&](HWND dialog) -> int {
        if (!PropSheet_GetTabControl(dialog))
            return 0;
        if (++opened == 1) {
            w->SendMessage(WM_COMMAND, ID_ROOM_PROPERTIES, 0);
            during = Str(RoomPropsName());
        }
        return IDCANCEL;
    });
    main.ShowChatRooms();
    ASSERT_TRUE(ServeUntilRoomsSearched());
    const int den = ListRowOf(L"Den");
    ASSERT_GE(den, 0);
    ListView_SetItemState(ChatRoomsWindow().List(), den, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ChatRoomsWindow().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    EXPECT_EQ(1, opened);
    EXPECT_EQ(L"Den", during);

    // Logged off, the room's items are grayed; joined again, they are back.
    HMENU menu = ::GetMenu(w->m_hWnd);
    auto grayed = [&](UINT id) {
        w->SendMessage(WM_INITMENU, (WPARAM)menu, 0);
        return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    EXPECT_FALSE(grayed(ID_SET_TOPIC));
    w->SetOfflineState(true);
    w->SendMessage(WM_COMMAND, ID_ROOM_PROPERTIES, 0);
    EXPECT_EQ(1, sheets) << "nothing opens while logged off";
    EXPECT_TRUE(grayed(ID_SET_TOPIC));
    EXPECT_TRUE(grayed(ID_ROOM_PROPERTIES));
    w->SetOfflineState(false);
    ASSERT_TRUE(w->GetConference());
    EXPECT_FALSE(grayed(ID_SET_TOPIC));
    EXPECT_FALSE(grayed(ID_ROOM_PROPERTIES));
}

// The room's participant pane is the contact list in its participants mode:
// the owner selects Bob, and the list's context menu ignores him and then
// removes him from the room.
TEST_F(RoomLive, TheParticipantPanesMenuIgnoresAndRemovesTheSelectedMember)
{
    const std::wstring bobDn = L"cn=bob,o=quillet";
    CConversationWnd *w = PorchWithBob();
    ASSERT_TRUE(w);
    CParticWnd &pane = w->ParticipantPane();
    auto rows = [&] {
        std::wstring all;
        for (const std::wstring &row : pane.Rows())
            all += L"[" + row + L"]";
        return all;
    };
    ASSERT_TRUE(PumpUntil([&] { return rows() == L"[Bob Demo]"; })) << rows();
    CContactsTree &tree = pane.Contacts().Tree();
    tree.SelectOnly(tree.Rows()[0]);
    EXPECT_EQ(1, pane.GetSelectedCount());

    convlive::InstallBenchSeamsWithSystemClock();
    auto offered = [](UINT id) {
        const wb::PopupRecord &popup = wb::PopupMenus().back();
        return std::find(popup.ids.begin(), popup.ids.end(), id) != popup.ids.end();
    };
    wb::SetMenuAnswer(ID_IGNORE);
    tree.ShowContextMenu(-1, -1);
    ASSERT_FALSE(wb::PopupMenus().empty());
    EXPECT_TRUE(offered(ID_IGNORE));
    EXPECT_TRUE(offered(ID_REMOVE_PARTICIPANT)) << "Alice owns the room";
    EXPECT_TRUE(PumpUntil([&] { return pane.IsMarkedIgnored(bobDn.c_str()); }));
    CComPtr<ITQContact> bobContact = ParticipantOf(w->GetConference(), bobDn);
    ASSERT_TRUE(bobContact);
    EXPECT_EQ(1, ProvConferenceIsIgnored(w->GetConference(), bobContact));

    // The second opening shows the ignore item checked; removal asks the
    // server, whose leave event takes the row away.
    wb::SetMenuAnswer(ID_REMOVE_PARTICIPANT);
    tree.ShowContextMenu(-1, -1);
    const wb::PopupRecord &second = wb::PopupMenus().back();
    for (size_t i = 0; i < second.ids.size(); i++)
        if (second.ids[i] == ID_IGNORE) {
            EXPECT_TRUE(second.states[i] & MFS_CHECKED);
        }
    EXPECT_TRUE(PumpUntil([&] { return pane.Rows().empty(); }));
    wb::SetMenuAnswer(0);
    wb::RestoreClientSeams();
    ResetClientSeams();
}
