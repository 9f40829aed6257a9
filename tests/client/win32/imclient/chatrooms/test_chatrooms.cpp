// The chat-room list, its search worker, and the room-password and topic
// dialogs on the real stack (roomslive.h; rooms of rooms.json).
#include "roomslive.h"

#include "chatrooms/chatpassword.h"
#include "chatrooms/roomprops.h"
#include "core/provholder.h"
#include "core/tqlanglib.h"
#include "core/tqrestext.h"
#include "support/livepeer.h"

#include <prsht.h>

#include <map>
#include "core/provrecord.h"
#include "core/tqclres.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/clientwindows.h"
#include "core/eventwindows.h"
#include "mainwnd/maincommands.h"
#include "support/dialogshot.h"

namespace {

const wchar_t *const kLongName = L"The long room whose name runs well past the sixty-five characters a buffer holds";
const wchar_t *const kRooms[] = {L"Lobby", L"Vault", L"Zeta", L"Scratch", L"Renamed", L"Guarded", L"Keys", kLongName};

std::wstring ChatName(ITQConference *conference)
{
    CComPtr<ITQChat> chat;
    ProvConferenceGetChat(conference, &chat);
    return chat ? std::wstring((const wchar_t *)ProvChatGetRoomName(chat)) : L"";
}

} // namespace

TEST_F(RoomsLive, ListsTheServersRoomsInTheirOrder)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    wb::ClearBoxes();
    ASSERT_TRUE(OpenAndWait());
    ASSERT_EQ(8, Rows());
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(kRooms[i], Cell(i, 0));
    EXPECT_EQ(L"3", Cell(0, 1));
    EXPECT_EQ(L"12", Cell(2, 1));
    // The first row is selected once the search ended; no message.
    EXPECT_EQ(0, ListView_GetNextItem(List(), -1, LVNI_SELECTED));
    // No message: the rooms came and one is selected.
    for (const auto &box : wb::Boxes())
        EXPECT_FALSE(box.messageBox) << std::string(box.text.begin(), box.text.end());
    EXPECT_NE(nullptr, GetDlgItem(Rooms().m_hWnd, IDC_CREATE_ROOM));
    EXPECT_TRUE(wb::PrintWindowsPng({Rooms().m_hWnd}, wb::ScreenshotDir() + "/chat-rooms.png"));

    // Delete follows the owner, whose DN is compared without regard to
    // case; join and properties follow the selection.
    const struct {
        int row;
        bool del;
    } rows[] = {{0, true}, {1, false}, {2, false}, {3, true}};
    for (const auto &r : rows) {
        Select(r.row);
        wb::Pump();
        EXPECT_EQ(r.del, Enabled(IDC_DELETE)) << r.row;
        EXPECT_TRUE(Enabled(IDC_JOIN_ROOM));
        EXPECT_TRUE(Enabled(IDC_ROOM_PROPERTIES));
    }

    // A second opening while the list is there only focuses it.
    HWND window = Rooms().m_hWnd;
    main.ShowChatRooms();
    EXPECT_EQ(window, Rooms().m_hWnd);
    EXPECT_EQ(nullptr, Rooms().Worker());
}

TEST_F(RoomsLive, AUserWhoMayNotCreateRoomsSeesDeleteInThePlaceOfCreate)
{
    ASSERT_EQ(S_OK, SignIn(L"bob", L"bob-pw"));
    // The command of the main window's menu opens the list.
    main.SendMessage(WM_COMMAND, ID_CHAT_ROOMS);
    ASSERT_TRUE(Rooms().m_hWnd);
    ASSERT_TRUE(PumpUntil([&] { return !Rooms().Worker(); }));
    EXPECT_EQ(nullptr, GetDlgItem(Rooms().m_hWnd, IDC_CREATE_ROOM));
    RECT del, props;
    GetWindowRect(GetDlgItem(Rooms().m_hWnd, IDC_DELETE), &del);
    GetWindowRect(GetDlgItem(Rooms().m_hWnd, IDC_ROOM_PROPERTIES), &props);
    EXPECT_LT(del.top, props.top);
    // Vault is bob's: delete is his there.
    Select(1);
    wb::Pump();
    EXPECT_TRUE(Enabled(IDC_DELETE));
}

TEST_F(RoomsLive, JoiningHandsTheRoomsConferenceOverAndClosesTheList)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    Select(RowOf(L"Lobby"));
    // Enter in the list joins.
    MSG enter = {};
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    EXPECT_EQ(0, SendMessageW(List(), WM_GETDLGCODE, VK_RETURN, (LPARAM)&enter));
    ASSERT_EQ(1u, JoinedRooms::Get().conferences.size());
    EXPECT_TRUE(ProvConferenceIsChat(JoinedRooms::Get().conferences[0]));
    EXPECT_EQ(L"Lobby", ChatName(JoinedRooms::Get().conferences[0]));
    // The posted OK closes the list.
    EXPECT_TRUE(PumpUntil([&] { return !Rooms().m_hWnd; }));
}

// Opened as the main window opens it, with the program's links: the joined
// room gets its conversation window and comes first among the recent rooms
// that the join-chat-room dialog offers. Going Offline with the room live
// asks first; No keeps it, Yes leaves it.
TEST_F(RoomsLive, ARoomJoinedFromTheListIsRecentAndGoingOfflineAsksBeforeLeavingIt)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    main.ShowChatRooms();
    ASSERT_TRUE(Rooms().m_hWnd && ServeUntilSearched());
    Select(RowOf(L"Zeta"));
    SendMessageW(Rooms().m_hWnd, WM_COMMAND, IDC_JOIN_ROOM, 0);
    EXPECT_TRUE(PumpUntil([&] { return !Rooms().m_hWnd; }));
    EXPECT_NE(nullptr, FindChatWindowByName(L"Zeta"));
    std::wstring first;
    wb::SetDialogHandler([&](HWND dialog) {
        wchar_t text[100] = L"";
        SendDlgItemMessageW(dialog, IDC_RECENT_ROOMS, CB_GETLBTEXT, 0, (LPARAM)text);
        first = text;
        return IDCANCEL;
    });
    main.SendMessage(WM_COMMAND, ID_JOIN_CHAT_ROOM);
    wb::SetDialogHandler([](HWND) { return IDYES; });
    EXPECT_EQ(L"Zeta", first);

    CConversationWnd *room = ConversationFromHandle(FindChatWindowByName(L"Zeta"));
    ASSERT_TRUE(room && room->GetConference());
    const std::wstring question = (const wchar_t *)LoadResString(IDS_END_CONVERSATIONS_ASK);
    wb::ClearBoxes();
    wb::AnswerBoxes(IDNO);
    EXPECT_FALSE(main.SetAvailability(TQPrsOffline, _bstr_t(), _bstr_t(), false));
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(question, MessageBoxes()[0].text);
    EXPECT_TRUE(room->GetConference() && room->Compose().IsWritable()) << "No keeps the room";
    wb::AnswerBoxes(IDYES);
    EXPECT_TRUE(main.SetAvailability(TQPrsOffline, _bstr_t(), _bstr_t(), false));
    EXPECT_FALSE(room->GetConference()) << "Yes leaves it";
    wb::AnswerBoxes(IDOK);
    g_imWindows.DestroyAll();
}

TEST_F(RoomsLive, AProtectedRoomAsksForItsPasswordAndKeepsAskingAfterAWrongOne)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    Select(RowOf(L"Vault"));
    int prompts = 0;
    std::wstring prompt, afterWrong = L"-";
    bool stayed = false;
    wb::ClearBoxes();
    wb::SetDialogHandler([&](HWND dialog) {
        if (!GetDlgItem(dialog, IDC_CHAT_PASSWORD_PROMPT))
            return IDYES;
        prompts++;
        prompt = DialogItemText(dialog, IDC_CHAT_PASSWORD_PROMPT);
        ShotDialog(dialog, "chat-password");
        SetDlgItemTextW(dialog, IDC_PASSWORD, L"wrong");
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        stayed = IsWindow(dialog) && IsWindowVisible(dialog);
        // The refused password is not left in the field.
        afterWrong = DialogItemText(dialog, IDC_PASSWORD);
        SetDlgItemTextW(dialog, IDC_PASSWORD, L"vault-pw");
        return IDOK;
    });
    EXPECT_TRUE(Rooms().JoinSelected());
    EXPECT_EQ(1, prompts);
    EXPECT_NE(std::wstring::npos, prompt.find(L"“Vault”")) << prompt;
    EXPECT_TRUE(stayed);
    EXPECT_EQ(L"", afterWrong);
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ((UINT)MB_ICONEXCLAMATION, MessageBoxes()[0].flags & MB_ICONMASK);
    ASSERT_EQ(1u, JoinedRooms::Get().conferences.size());
    EXPECT_EQ(L"Vault", ChatName(JoinedRooms::Get().conferences[0]));
    EXPECT_TRUE(PumpUntil([&] { return !Rooms().m_hWnd; }));
}

TEST_F(RoomsLive, CancellingThePasswordJoinsNothingAndLeavesTheListOpen)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    Select(RowOf(L"Vault"));
    wb::SetDialogHandler([](HWND) { return IDCANCEL; });
    EXPECT_FALSE(Rooms().JoinSelected());
    EXPECT_TRUE(JoinedRooms::Get().conferences.empty());
    wb::Pump();
    EXPECT_TRUE(Rooms().m_hWnd);
}

TEST_F(RoomsLive, JoiningWhileOfflineOpensNothing)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    ASSERT_EQ(S_OK, ProvUserSetAvailability(main.GetUser(), TQPrsOffline, _bstr_t(L""), _bstr_t(L"")));
    Select(0);
    wb::ClearBoxes();
    EXPECT_FALSE(Rooms().JoinSelected());
    EXPECT_TRUE(JoinedRooms::Get().conferences.empty());
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ((UINT)MB_ICONINFORMATION, MessageBoxes()[0].flags & MB_ICONMASK);
}

TEST_F(RoomsLive, ARenamedRoomShowsItsNewNameInTheRowOfTheOldOne)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    const int row = RowOf(L"Renamed");
    ASSERT_GE(row, 0);
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    ASSERT_TRUE(ListView_GetItem(List(), &item));
    ITQChat *chat = reinterpret_cast<ITQChat *>(item.lParam);
    ASSERT_EQ(S_OK, ProvChatSetRoomName(chat, _bstr_t(L"Renamed Again")));
    ASSERT_EQ(S_OK, ProvChatCommitUpdate(chat));
    ProviderEventRecord record;
    record.chat = chat;
    record.oldName = L"Nowhere";
    TellChatRoomsWindow(WM_PROV_CHATNAME, record); // not in the list
    EXPECT_EQ(L"Renamed", Cell(row, 0));
    record.oldName = L"renamed"; // the row is found without regard to case
    TellChatRoomsWindow(WM_PROV_CHATNAME, record);
    EXPECT_EQ(L"Renamed Again", Cell(row, 0));
    // Back, for the other tests.
    ASSERT_EQ(S_OK, ProvChatSetRoomName(chat, _bstr_t(L"Renamed")));
    ASSERT_EQ(S_OK, ProvChatCommitUpdate(chat));
}

TEST_F(RoomsLive, DeletingAnOwnRoomAsksFirstAndSelectsTheRowThatTakesItsPlace)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    const int row = RowOf(L"Scratch");
    ASSERT_GE(row, 0);
    const int rows = Rows();
    Select(row);
    // No: the room stays.
    wb::AnswerBoxes(IDNO);
    Rooms().DeleteRoom();
    EXPECT_EQ(rows, Rows());
    wb::AnswerBoxes(IDYES);
    wb::ClearBoxes();
    Rooms().DeleteRoom();
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_NE(std::wstring::npos, MessageBoxes()[0].text.find(L"Scratch"));
    EXPECT_EQ(rows - 1, Rows());
    EXPECT_EQ(-1, RowOf(L"Scratch"));
    EXPECT_EQ(row, ListView_GetNextItem(List(), -1, LVNI_SELECTED));
    // The server no longer has it.
    DestroyChatRoomsWindow();
    ASSERT_TRUE(OpenAndWait());
    EXPECT_EQ(-1, RowOf(L"Scratch"));
    EXPECT_EQ(rows - 1, Rows());
}

// The password dialog without a target only collects the password, which
// the caller takes and wipes; the topic comes back exactly as typed.
TEST(ChatDialogs, PasswordWithoutATargetAndTopicAsTyped)
{
    wb::AnswerBoxes(IDOK);
    {
        CChatRoomPassword dialog;
        dialog.SetRoomName(L"Plain");
        wb::SetDialogHandler([](HWND d) {
            SetDlgItemTextW(d, IDC_PASSWORD, L"");
            return IDOK;
        });
        EXPECT_EQ(IDOK, dialog.DoModal(nullptr));
        EXPECT_EQ(0, dialog.Result());
        _bstr_t typed = dialog.TakePassword();
        EXPECT_EQ(0u, typed.length()); // an empty password stays empty
    }
    const wchar_t *topics[] = {L"", L"  spaced  ", L"Plans for Monday"};
    for (const wchar_t *topic : topics) {
        CChatTopic dialog;
        dialog.m_topic = L"before";
        std::wstring shown;
        wb::SetDialogHandler([&](HWND d) {
            shown = DialogItemText(d, IDC_TOPIC);
            SetDlgItemTextW(d, IDC_TOPIC, topic);
            return IDOK;
        });
        EXPECT_EQ(IDOK, dialog.DoModal(nullptr));
        EXPECT_EQ(L"before", shown);
        EXPECT_EQ(std::wstring(topic), std::wstring(dialog.m_topic.length() ? (const wchar_t *)dialog.m_topic : L""));
    }
    CChatTopic cancelled;
    cancelled.m_topic = L"kept";
    wb::SetDialogHandler([](HWND d) {
        SetDlgItemTextW(d, IDC_TOPIC, L"dropped");
        return IDCANCEL;
    });
    EXPECT_EQ(IDCANCEL, cancelled.DoModal(nullptr));
    EXPECT_EQ(std::wstring(L"kept"), (const wchar_t *)cancelled.m_topic);
    wb::SetDialogHandler(nullptr);
    wb::StopAnsweringBoxes();
}

// ---- the properties sheet ----------------------------------------------------

namespace {

// The users the access page's Add button adds: looked up by id as the
// picker's typed user would be.
std::vector<std::wstring> g_toAdd;
std::vector<ITQContact *> PickListed(HWND)
{
    std::vector<ITQContact *> users;
    for (const std::wstring &id : g_toAdd) {
        ITQContact *contact = nullptr;
        if (SUCCEEDED(ProvUserLookupUser(CComPtr<ITQUser>(g_providerHolder->GetUser()), _bstr_t(id.c_str()), &contact)) && contact)
            users.push_back(contact);
    }
    g_toAdd.clear();
    return users;
}

void Click(HWND page, int id)
{
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(page, id));
}

// Selects the access row with this name and sets its rights through the boxes.
void SetRights(HWND page, const wchar_t *name, long rights)
{
    HWND list = GetDlgItem(page, IDC_ACCESS_LIST);
    LVFINDINFOW find = {};
    find.flags = LVFI_STRING;
    find.psz = name;
    const int row = ListView_FindItem(list, -1, &find);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    const int boxes[4] = {IDC_RIGHT_SEND, IDC_RIGHT_READ, IDC_RIGHT_ACCESS, IDC_RIGHT_MODERATE};
    const long bits[4] = {2, 1, 4, 8};
    for (int i = 0; i < 4; i++) {
        const bool on = (rights & bits[i]) != 0;
        if ((IsDlgButtonChecked(page, boxes[i]) == BST_CHECKED) != on) {
            CheckDlgButton(page, boxes[i], on ? BST_CHECKED : BST_UNCHECKED);
            Click(page, boxes[i]);
        }
    }
}

HWND PageWith(HWND sheet, int id)
{
    HWND current = PropSheet_GetCurrentPageHwnd(sheet);
    if (current && GetDlgItem(current, id))
        return current;
    for (int i = 0; i < 4; i++) {
        PropSheet_SetCurSel(sheet, nullptr, i);
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        if (page && GetDlgItem(page, id))
            return page;
    }
    return nullptr;
}

// The room's access list as the chat has it: DN (lower case) and rights.
std::map<std::wstring, long> AccessOf(ITQChat *chat)
{
    std::map<std::wstring, long> access;
    const long count = ProvChatGetAccessCount(chat);
    for (long i = 0; i < count; i++) {
        CComPtr<ITQContact> contact;
        long rights = -1;
        if (SUCCEEDED(ProvChatGetAccessByIndex(chat, (int)i, &contact, &rights)) && contact) {
            std::wstring dn = (const wchar_t *)ProvContactGetDN(contact);
            for (auto &ch : dn)
                ch = towlower(ch);
            access[dn] = rights;
        }
    }
    return access;
}

} // namespace

// The owner creates a room with the sheet: its general values, a password,
// and an access list with a manager and a banned user beside everybody's
// default; another user finds all of it on the server.
TEST_F(RoomsLive, TheOwnerCreatesARoomWithItsPasswordAndAccessListThatOthersSee)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    SetRoomUserPick(PickListed);
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    bool shot = false, passwordAsked = false, topPassword = false;
    std::wstring passwordAfter = L"-";
    // The owner's pages: general, access and information.
    int pages = 0;
    wb::SetDialogHandler([&](HWND dialog) -> int {
        if (GetDlgItem(dialog, IDC_NEW_PASSWORD_AGAIN)) {
            passwordAsked = true;
            topPassword = IsWindowEnabled(GetDlgItem(dialog, IDC_OLD_PASSWORD)) != FALSE;
            SetDlgItemTextW(dialog, IDC_PASSWORD, L"harbour-pw");
            SetDlgItemTextW(dialog, IDC_NEW_PASSWORD_AGAIN, L"harbour-pw");
            return IDOK;
        }
        HWND general = PageWith(dialog, IDC_ROOM_DISCLAIMER);
        if (!general)
            return IDCANCEL;
        pages = TabCtrl_GetItemCount(PropSheet_GetTabControl(dialog));
        SetDlgItemTextW(general, IDC_ROOM_NAME, L"Harbour  ");
        SetDlgItemTextW(general, IDC_ROOM_DESCRIPTION, L"boats");
        SetDlgItemTextW(general, IDC_ROOM_LIMIT, L"20");
        HWND access = PageWith(dialog, IDC_ACCESS_LIST);
        if (!access)
            return IDCANCEL;
        Click(access, IDC_SET_PASSWORD);
        g_toAdd = {L"bob", L"carol"};
        Click(access, IDC_ADD_USERS);
        // Adding bob again makes no second row.
        g_toAdd = {L"bob"};
        Click(access, IDC_ADD_USERS);
        EXPECT_EQ(3, ListView_GetItemCount(GetDlgItem(access, IDC_ACCESS_LIST)));
        SetRights(access, L"Bob Demo", 7);
        // Sending implies reading, whose box is locked while sending is on.
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(access, IDC_RIGHT_READ));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(access, IDC_RIGHT_READ)));
        SetRights(access, L"Carol Demo", 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(access, IDC_RIGHT_READ)));
        shot = ShotDialog(dialog, "chat-room-access");
        return IDOK;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CREATE_ROOM, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    SetRoomUserPick(nullptr);
    EXPECT_EQ(3, pages);
    EXPECT_TRUE(shot);
    EXPECT_TRUE(passwordAsked);
    EXPECT_FALSE(topPassword) << "a new room has no old password";
    for (const auto &box : MessageBoxes())
        ADD_FAILURE() << std::string(box.text.begin(), box.text.end());
    // The new row, selected, with the trimmed name.
    const int row = RowOf(L"Harbour");
    ASSERT_GE(row, 0);
    EXPECT_EQ(row, ListView_GetNextItem(List(), -1, LVNI_SELECTED));
    EXPECT_EQ(L"0", Cell(row, 1));

    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQConference> conference;
    EXPECT_TRUE(FAILED(ProvUserJoinChat(bob.user, _bstr_t(L"Harbour"), _bstr_t(L"wrong"), &conference)));
    conference.Release();
    ASSERT_EQ(S_OK, ProvUserJoinChat(bob.user, _bstr_t(L"Harbour"), _bstr_t(L"harbour-pw"), &conference));
    CComPtr<ITQChat> chat;
    ASSERT_EQ(S_OK, ProvConferenceGetChat(conference, &chat));
    EXPECT_EQ(L"boats", std::wstring((const wchar_t *)ProvChatGetDescription(chat)));
    EXPECT_EQ(20, ProvChatGetMaxParticipants(chat));
    EXPECT_EQ(3, ProvChatGetDefaultAccess(chat));
    const auto access = AccessOf(chat);
    EXPECT_EQ(7, access.count(L"cn=bob,o=quillet") ? access.at(L"cn=bob,o=quillet") : -1);
    EXPECT_EQ(0, access.count(L"cn=carol,o=quillet") ? access.at(L"cn=carol,o=quillet") : -1);
    ProvConferenceLeave(conference, 0);
    wb::StopAnsweringBoxes();
}

// A user whose access right was taken while their sheet was open: the
// server refuses the whole update, the sheet says so and stays, and the
// server's access list is as it was.
TEST_F(RoomsLive, AnAccessEditWithoutTheRightIsRefusedAndNothingIsApplied)
{
    ASSERT_EQ(S_OK, SignIn(L"bob", L"bob-pw"));
    ASSERT_TRUE(OpenAndWait());
    const int row = RowOf(L"Guarded");
    ASSERT_GE(row, 0);
    Select(row);
    wb::Pump();
    ASSERT_TRUE(Enabled(IDC_ROOM_PROPERTIES));
    Peer alice;
    ASSERT_EQ(S_OK, alice.SignIn(L"alice", L"alice-pw", tls));
    CComPtr<ITQConference> conference;
    ASSERT_EQ(S_OK, ProvUserJoinChat(alice.user, _bstr_t(L"Guarded"), _bstr_t(L""), &conference));
    CComPtr<ITQChat> owned;
    ASSERT_EQ(S_OK, ProvConferenceGetChat(conference, &owned));
    CComPtr<ITQContact> bobContact;
    ASSERT_EQ(S_OK, ProvUserLookupUser(alice.user, _bstr_t(L"bob"), &bobContact));

    SetRoomUserPick(PickListed);
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    bool readOnly = false, applied = true, stayed = false;
    wb::SetDialogHandler([&](HWND dialog) -> int {
        readOnly = PageWith(dialog, IDC_OWNER_PRESENCE) != nullptr;
        HWND access = PageWith(dialog, IDC_ACCESS_LIST);
        if (!access)
            return IDCANCEL;
        g_toAdd = {L"carol"};
        Click(access, IDC_ADD_USERS);
        SetRights(access, L"Carol Demo", 0);
        // The owner takes the access right away meanwhile.
        EXPECT_EQ(S_OK, ProvChatUpdateAccess(owned, bobContact, 3));
        EXPECT_EQ(S_OK, ProvChatCommitUpdate(owned));
        applied = PropSheet_Apply(dialog) != FALSE;
        stayed = IsWindow(dialog) != FALSE;
        return IDCANCEL;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    SetRoomUserPick(nullptr);
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(applied);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_NE(std::wstring::npos, MessageBoxes()[0].text.find(L"Guarded")) << std::string(
        MessageBoxes()[0].text.begin(), MessageBoxes()[0].text.end());
    // Nothing of bob's edit reached the server.
    ASSERT_EQ(S_OK, ProvChatRefresh(owned));
    const auto access = AccessOf(owned);
    EXPECT_EQ(0u, access.count(L"cn=carol,o=quillet"));
    EXPECT_EQ(3, access.count(L"cn=bob,o=quillet") ? access.at(L"cn=bob,o=quillet") : -1);

    // With the right back, bob's next edit carries only itself: the refused
    // one was taken back from the room, not kept for a later update.
    ASSERT_EQ(S_OK, ProvChatUpdateAccess(owned, bobContact, 7));
    ASSERT_EQ(S_OK, ProvChatCommitUpdate(owned));
    applied = false;
    wb::ClearBoxes();
    wb::SetDialogHandler([&](HWND dialog) -> int {
        HWND access = PageWith(dialog, IDC_ACCESS_LIST);
        if (!access)
            return IDCANCEL;
        SetRights(access, (const wchar_t *)LoadResString(IDS_ROOM_EVERYONE), 1);
        applied = PropSheet_Apply(dialog) != FALSE;
        return IDCANCEL;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(MessageBoxes().empty());
    ASSERT_EQ(S_OK, ProvChatRefresh(owned));
    EXPECT_EQ(1, ProvChatGetDefaultAccess(owned));
    EXPECT_EQ(0u, AccessOf(owned).count(L"cn=carol,o=quillet"));
    ProvConferenceLeave(conference, 0);
    wb::StopAnsweringBoxes();
}

// The owner of an existing room sets its first password (no old one asked),
// changes it (the old one asked now, a wrong one refused by the server),
// and hands the room to a user typed into the user picker: another user
// finds the new password and the new owner on the server.
TEST_F(RoomsLive, TheOwnerChangesAnExistingRoomsPasswordAndChoosesANewOwner)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    const int row = RowOf(L"Renamed");
    ASSERT_GE(row, 0);
    Select(row);
    wb::Pump();
    ASSERT_TRUE(Enabled(IDC_ROOM_PROPERTIES));
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    // Old and new password of each password dialog, in order.
    const wchar_t *passwords[3][2] = {{L"", L"first-pw"}, {L"wrong-pw", L"never-pw"}, {L"first-pw", L"second-pw"}};
    std::vector<bool> oldAsked;
    size_t boxesAfterWrong = 0;
    std::wstring ownerShown;
    wb::SetDialogHandler([&](HWND dialog) -> int {
        if (GetDlgItem(dialog, IDC_NEW_PASSWORD_AGAIN)) {
            const size_t n = oldAsked.size();
            oldAsked.push_back(IsWindowEnabled(GetDlgItem(dialog, IDC_OLD_PASSWORD)) != FALSE);
            if (n >= 3)
                return IDCANCEL;
            SetDlgItemTextW(dialog, IDC_OLD_PASSWORD, passwords[n][0]);
            SetDlgItemTextW(dialog, IDC_PASSWORD, passwords[n][1]);
            SetDlgItemTextW(dialog, IDC_NEW_PASSWORD_AGAIN, passwords[n][1]);
            return IDOK;
        }
        HWND first = PropSheet_GetCurrentPageHwnd(dialog);
        if (first && GetDlgItem(first, IDC_SEARCH_DIRECTORY)) {
            // The user picker: a typed user id.
            SendMessageW(first, WM_COMMAND, MAKEWPARAM(IDC_SEARCH_DIRECTORY, BN_CLICKED), 0);
            wb::Pump();
            HWND page = PropSheet_GetCurrentPageHwnd(dialog);
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_BY_USERID, BN_CLICKED), 0);
            SetDlgItemTextW(page, IDC_USERID, L"bob");
            wb::Pump();
            PropSheet_PressButton(dialog, PSBTN_FINISH);
            return wb::PumpUntil([&] { return !IsWindow(dialog); }, 5000) ? 0 : IDCANCEL;
        }
        HWND access = PageWith(dialog, IDC_ACCESS_LIST);
        if (!access)
            return IDCANCEL;
        Click(access, IDC_SET_PASSWORD);
        Click(access, IDC_SET_PASSWORD);
        boxesAfterWrong = MessageBoxes().size();
        Click(access, IDC_SET_PASSWORD);
        HWND general = PageWith(dialog, IDC_ROOM_DISCLAIMER);
        if (!general)
            return IDCANCEL;
        Click(general, IDC_CHOOSE_OWNER);
        ownerShown = DialogItemText(general, IDC_ROOM_OWNER);
        return IDOK;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    ASSERT_EQ(3u, oldAsked.size());
    EXPECT_FALSE(oldAsked[0]) << "a room without a password has no old one";
    EXPECT_TRUE(oldAsked[1]);
    EXPECT_TRUE(oldAsked[2]);
    EXPECT_EQ(1u, boxesAfterWrong) << "the wrong old password is refused with a message";
    EXPECT_EQ(L"Bob Demo", ownerShown);

    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQConference> conference;
    for (const wchar_t *refused : {L"first-pw", L"never-pw"}) {
        EXPECT_TRUE(FAILED(ProvUserJoinChat(bob.user, _bstr_t(L"Renamed"), _bstr_t(refused), &conference))) << refused;
        conference.Release();
    }
    ASSERT_EQ(S_OK, ProvUserJoinChat(bob.user, _bstr_t(L"Renamed"), _bstr_t(L"second-pw"), &conference));
    CComPtr<ITQChat> chat;
    ASSERT_EQ(S_OK, ProvConferenceGetChat(conference, &chat));
    CComPtr<ITQContact> owner;
    ASSERT_EQ(S_OK, ProvChatGetOwner(chat, &owner));
    ASSERT_TRUE(owner);
    EXPECT_EQ(0, _wcsicmp(L"cn=bob,o=quillet", (const wchar_t *)ProvContactGetDN(owner)));
    ProvConferenceLeave(conference, 0);
    wb::StopAnsweringBoxes();
}

// The general page keeps a blank or taken name from the server, holds the
// limit within 500, and creates the room once the name is free.
TEST_F(RoomsLive, TheGeneralPageRefusesBlankAndTakenNamesAndCreatesOnceFree)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    wb::AnswerBoxes(IDOK);
    std::vector<wb::BoxRecord> blank, taken;
    std::wstring limitAfter;
    bool blankApplied = true, takenApplied = true;
    wb::SetDialogHandler([&](HWND dialog) -> int {
        HWND general = PageWith(dialog, IDC_ROOM_DISCLAIMER);
        if (!general)
            return IDCANCEL;
        const struct {
            const wchar_t *name;
            bool *applied;
            std::vector<wb::BoxRecord> *boxes;
        } cases[] = {{L"   ", &blankApplied, &blank}, {L"Lobby", &takenApplied, &taken}};
        for (const auto &c : cases) {
            wb::ClearBoxes();
            SetDlgItemTextW(general, IDC_ROOM_NAME, c.name);
            *c.applied = PropSheet_Apply(dialog) != FALSE;
            *c.boxes = MessageBoxes();
        }
        SetDlgItemTextW(general, IDC_ROOM_LIMIT, L"501");
        limitAfter = DialogItemText(general, IDC_ROOM_LIMIT);
        SetDlgItemTextW(general, IDC_ROOM_NAME, L"Quay");
        return IDOK;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CREATE_ROOM, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    wb::StopAnsweringBoxes();
    EXPECT_FALSE(blankApplied);
    ASSERT_EQ(1u, blank.size());
    EXPECT_EQ((UINT)MB_ICONEXCLAMATION, blank[0].flags & MB_ICONMASK);
    EXPECT_FALSE(takenApplied);
    ASSERT_EQ(1u, taken.size());
    EXPECT_NE(std::wstring::npos, taken[0].text.find(L"Lobby"));
    EXPECT_NE(std::wstring::npos, taken[0].text.find(L"exists")) << std::string(taken[0].text.begin(), taken[0].text.end());
    EXPECT_EQ(L"50", limitAfter);
    EXPECT_GE(RowOf(L"Quay"), 0);
}

// Somebody who neither owns the room nor holds its access right only reads
// it: one page, no OK, Cancel says Close.
TEST_F(RoomsLive, AReaderSeesOnlyTheReadOnlyPage)
{
    ASSERT_EQ(S_OK, SignIn(L"bob", L"bob-pw"));
    ASSERT_TRUE(OpenAndWait());
    Select(RowOf(L"Lobby"));
    wb::Pump();
    int pages = -1;
    bool okShown = true;
    std::wstring cancel, owner;
    size_t pictureColours = 0;
    wb::SetDialogHandler([&](HWND dialog) -> int {
        pages = TabCtrl_GetItemCount(PropSheet_GetTabControl(dialog));
        okShown = IsWindowVisible(GetDlgItem(dialog, IDOK)) != FALSE;
        cancel = DialogItemText(dialog, IDCANCEL);
        HWND page = PropSheet_GetCurrentPageHwnd(dialog);
        owner = DialogItemText(page, IDC_ROOM_OWNER);
        // The owner's presence picture beside the name.
        pictureColours = wb::PrintWindows({GetDlgItem(page, IDC_OWNER_PRESENCE)}).Colours();
        // As on the screen, with the sheet's caption and its buttons: the
        // modal loop has not shown the sheet yet.
        ShowWindow(dialog, SW_SHOWNA);
        EXPECT_TRUE(wb::SaveWindowPng(dialog, wb::ScreenshotDir() + "/room-properties-read-only.png"));
        return IDCANCEL;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    EXPECT_EQ(1, pages);
    EXPECT_FALSE(okShown);
    EXPECT_EQ(std::wstring((const wchar_t *)LoadResString(IDS_CLOSE)), cancel);
    EXPECT_EQ(L"Alice Demo", owner);
    EXPECT_LT(1u, pictureColours) << "a picture, not the bare face colour";

    // In a right-to-left interface the sheet is laid out from the right.
    g_rightToLeft = TRUE;
    LONG_PTR exStyle = 0;
    wb::SetDialogHandler([&](HWND dialog) -> int {
        exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
        return IDCANCEL;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    g_rightToLeft = FALSE;
    EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
}

// ---- mended faults ------------------------------------------------------------

namespace {

ITQChat *ChatOfRow(HWND list, int row)
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return ListView_GetItem(list, &item) ? reinterpret_cast<ITQChat *>(item.lParam) : nullptr;
}

} // namespace

class RoomSheets : public RoomsLive {
protected:
    // Alice signed in, the list open and the room's row selected: the
    // room's chat, or null.
    ITQChat *AliceSelects(const wchar_t *room)
    {
        if (SignIn(L"alice", L"alice-pw") != S_OK || !OpenAndWait() || RowOf(room) < 0)
            return nullptr;
        Select(RowOf(room));
        return ChatOfRow(List(), RowOf(room));
    }
};

// A room name longer than a fixed buffer holds shows whole, and joining
// the row joins the room of that name.
TEST_F(RoomsLive, ARoomWithALongNameShowsAndJoinsByItsWholeName)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(OpenAndWait());
    const int row = RowOf(kLongName);
    ASSERT_GE(row, 0) << "the row is blank";
    Select(row);
    ASSERT_TRUE(Rooms().JoinSelected());
    ASSERT_EQ(1u, JoinedRooms::Get().conferences.size());
    EXPECT_EQ(kLongName, ChatName(JoinedRooms::Get().conferences[0]));
}

// The access page after applies in a row: a user removed and applied, then
// added back and applied, stays on the room through later applies, with
// one entry and the rights given last.
TEST_F(RoomSheets, AUserRemovedAndAddedBackStaysThroughLaterApplies)
{
    ITQChat *chat = AliceSelects(L"Keys");
    ASSERT_TRUE(chat);
    SetRoomUserPick(PickListed);
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    // Bob on the server after each apply: -1 when not listed.
    std::vector<long> bobAfter;
    int bobRows = -1;
    auto bobOnServer = [&] {
        CComPtr<ITQChat> fresh(chat);
        const auto access = AccessOf(fresh);
        return access.count(L"cn=bob,o=quillet") ? access.at(L"cn=bob,o=quillet") : -1L;
    };
    wb::SetDialogHandler([&](HWND dialog) -> int {
        HWND access = PageWith(dialog, IDC_ACCESS_LIST);
        if (!access)
            return IDCANCEL;
        HWND list = GetDlgItem(access, IDC_ACCESS_LIST);
        // Bob's row goes.
        LVFINDINFOW find = {};
        find.flags = LVFI_STRING;
        find.psz = L"Bob Demo";
        const int bob = ListView_FindItem(list, -1, &find);
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(list, bob, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Click(access, IDC_REMOVE_USERS);
        PropSheet_Apply(dialog);
        ProvChatRefresh(chat);
        bobAfter.push_back(bobOnServer());
        // Back, with rights of his own.
        g_toAdd = {L"bob"};
        Click(access, IDC_ADD_USERS);
        SetRights(access, L"Bob Demo", 7);
        PropSheet_Apply(dialog);
        ProvChatRefresh(chat);
        bobAfter.push_back(bobOnServer());
        // Another edit, and another.
        const std::wstring everyone = (const wchar_t *)LoadResString(IDS_ROOM_EVERYONE);
        SetRights(access, everyone.c_str(), 1);
        PropSheet_Apply(dialog);
        ProvChatRefresh(chat);
        bobAfter.push_back(bobOnServer());
        SetRights(access, everyone.c_str(), 3);
        PropSheet_Apply(dialog);
        ProvChatRefresh(chat);
        bobAfter.push_back(bobOnServer());
        find.psz = L"Bob Demo";
        bobRows = 0;
        for (int at = -1; (at = ListView_FindItem(list, at, &find)) >= 0;)
            bobRows++;
        return IDCANCEL;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    SetRoomUserPick(nullptr);
    wb::StopAnsweringBoxes();
    for (const auto &box : MessageBoxes())
        ADD_FAILURE() << std::string(box.text.begin(), box.text.end());
    EXPECT_EQ((std::vector<long>{-1, 7, 7, 7}), bobAfter);
    EXPECT_EQ(1, bobRows);
}

// The properties sheet of one room: a rename the server refuses is not
// shown in the list and is not carried by the next update; an owner change
// of another room leaves the sheet's owner alone, one of its own room is
// taken.
TEST_F(RoomSheets, TheSheetKeepsToItsRoomAndToWhatTheServerTook)
{
    ITQChat *chat = AliceSelects(L"Keys");
    const int row = RowOf(L"Keys");
    ITQChat *lobby = ChatOfRow(List(), RowOf(L"Lobby"));
    ASSERT_TRUE(chat && lobby);
    CComPtr<ITQContact> bob;
    ASSERT_EQ(S_OK, ProvUserLookupUser(main.GetUser(), _bstr_t(L"bob"), &bob));
    wb::AnswerBoxes(IDOK);

    // The rename is refused.
    wb::ClearBoxes();
    bool renamed = true;
    wb::SetDialogHandler([&](HWND dialog) -> int {
        HWND general = PageWith(dialog, IDC_ROOM_DISCLAIMER);
        if (!general)
            return IDCANCEL;
        SetDlgItemTextW(general, IDC_ROOM_NAME, L"Keys Gone");
        server.Send("set {\"command\":\"chatupdate\",\"times\":1,\"result\":53513}");
        renamed = PropSheet_Apply(dialog) != FALSE;
        return IDCANCEL;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    EXPECT_FALSE(renamed);
    EXPECT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(L"Keys", Cell(row, 0));

    // The next edit, with an owner event of another room meanwhile and then
    // one of this room, carries the description and nothing else.
    std::wstring ownerAfterOther, ownerAfterOwn;
    // The owner event of a room as the main window passes it on: the owner
    // the sheet then shows.
    auto ownerEvent = [&](ITQChat *of, HWND general) {
        ProviderEventRecord record;
        record.chat = of;
        record.contact = bob;
        TellChatRoomsWindow(WM_PROV_CHATOWNER, record);
        return DialogItemText(general, IDC_ROOM_OWNER);
    };
    wb::ClearBoxes();
    wb::SetDialogHandler([&](HWND dialog) -> int {
        HWND general = PageWith(dialog, IDC_ROOM_DISCLAIMER);
        if (!general)
            return IDCANCEL;
        SetDlgItemTextW(general, IDC_ROOM_DESCRIPTION, L"new keys");
        ownerAfterOther = ownerEvent(lobby, general);
        return IDOK;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    EXPECT_EQ(L"Alice Demo", ownerAfterOther);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(L"Keys", Cell(row, 0));
    ASSERT_EQ(S_OK, ProvChatRefresh(chat));
    EXPECT_EQ(L"Keys", std::wstring((const wchar_t *)ProvChatGetRoomName(chat)));
    EXPECT_EQ(L"new keys", std::wstring((const wchar_t *)ProvChatGetDescription(chat)));
    CComPtr<ITQContact> owner;
    ASSERT_EQ(S_OK, ProvChatGetOwner(chat, &owner));
    ASSERT_TRUE(owner);
    EXPECT_EQ(0, _wcsicmp(L"cn=alice,o=quillet", (const wchar_t *)ProvContactGetDN(owner)));

    // An owner event of the sheet's own room reaches the sheet.
    wb::SetDialogHandler([&](HWND dialog) -> int {
        HWND general = PageWith(dialog, IDC_ROOM_DISCLAIMER);
        if (!general)
            return IDCANCEL;
        ownerAfterOwn = ownerEvent(chat, general);
        return IDCANCEL;
    });
    Rooms().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ROOM_PROPERTIES, BN_CLICKED));
    wb::SetDialogHandler(nullptr);
    wb::StopAnsweringBoxes();
    EXPECT_EQ(L"Bob Demo", ownerAfterOwn);
}

// Closing the list while the server is slow to answer the search: the
// window goes at once, without serving this thread's messages from inside
// its destruction, and the worker ends by itself later.
TEST_F(RoomsLive, ClosingTheListWhileTheServerIsSilentDoesNotWaitForTheWorker)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    server.Send("set {\"command\":\"chatsearch\",\"times\":1,\"delay_ms\":3000}");
    const RoomWindowLinks links = {nullptr, nullptr, JoinedRooms::Open, nullptr};
    ASSERT_TRUE(ShowChatRoomsWindow(0, main.GetUser(), links));
    CChatRoomsThreadMgr *worker = Rooms().Worker();
    ASSERT_TRUE(worker);
    worker->AddRef();
    const UINT marker = WM_APP + 77;
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), marker, 0, 0));
    DestroyChatRoomsWindow();
    EXPECT_FALSE(Rooms().m_hWnd);
    EXPECT_EQ(nullptr, Rooms().Worker());
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, (HWND)-1, marker, marker, PM_REMOVE)) << "the closing served the queue";
    EXPECT_TRUE(worker->IsStopping());
    EXPECT_TRUE(PumpUntil([&] { return worker->IsFinished(); }, 60000));
    worker->Release();
    // The next opening lists the rooms as before.
    ASSERT_TRUE(OpenAndWait());
    EXPECT_GE(RowOf(kLongName), 0);
}
