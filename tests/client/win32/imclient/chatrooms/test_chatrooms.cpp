// The chat-room list, its search worker, and the room-password and topic
// dialogs on the real stack (roomslive.h; rooms of rooms.json).
#include "roomslive.h"

#include "chatrooms/chatpassword.h"
#include "core/provrecord.h"
#include "core/tqclres.h"
#include "mainwnd/eventwindows.h"
#include "support/dialogshot.h"

namespace {

const wchar_t *const kRooms[] = {L"Lobby", L"Vault", L"Zeta", L"Scratch", L"Renamed"};

std::wstring ChatName(ITQConference *conference)
{
    CComPtr<ITQChat> chat;
    ProvConferenceGetChat(conference, &chat);
    return chat ? std::wstring((const wchar_t *)ProvChatGetRoomName(chat)) : L"";
}

// The message boxes shown since the last ClearBoxes (dialogs left out).
std::vector<wb::BoxRecord> MessageBoxes()
{
    std::vector<wb::BoxRecord> boxes;
    for (const auto &box : wb::Boxes())
        if (box.messageBox)
            boxes.push_back(box);
    return boxes;
}

} // namespace

TEST_F(RoomsLive, ListsTheServersRoomsInTheirOrder)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    wb::ClearBoxes();
    ASSERT_TRUE(OpenAndWait());
    ASSERT_EQ(5, Rows());
    for (int i = 0; i < 5; i++)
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
