// The main window's commands for the plug-ins, the update check and the
// small dialogs, on the real stack (mainlive.h): the about dialog, the
// password change against the test server, the update check's outcomes,
// organising the contact list with its buttons following the selection
// and the sort notice after a reorder, the participant picker over real
// contacts, and the plug-ins' menu items, pane buttons and tabs.
#include "mainlive.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

#include "broadcast/bcastwindows.h"
#include "contacts/contactsctrl.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/clientseams.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "dialogs/contactdlgs.h"
#include "plugins/browserctl.h"
#include "plugins/plugin.h"
#include "plugins/pluginmenu.h"
#include "plugins/plugintabs.h"
#include "settings/prefsstore.h"
#include "support/dialogshot.h"
#include "support/livepeer.h"
#include "support/texttest.h"
#include "wbclient.h"

namespace {

std::wstring Caption(HWND w)
{
    wchar_t text[256] = L"";
    GetWindowTextW(w, text, 256);
    return text;
}

class MainCommands : public MainLive {
protected:
    void TearDown() override
    {
        g_organizeActions = OrganizeActions{};
        g_prefsStore.SetSortArrangeKey(1);
        server.Send("ausettings paula null");
        MainLive::TearDown();
    }
    ContactTreeItem *Row(CContactsCtrl &list, const wchar_t *name)
    {
        for (ContactTreeItem *row : list.Tree().Rows())
            if (Str(row->name) == name)
                return row;
        return nullptr;
    }
    // The list's rows as they are once the contacts are read.
    // The contacts read and the folder opened, so that its rows show.
    bool Filled(CContactsCtrl &list, const wchar_t *folder, const wchar_t *contact)
    {
        auto read = [&] {
            for (ContactTreeItem *item : list.Tree().Items())
                if (Str(item->name) == contact)
                    return true;
            return false;
        };
        return PumpUntil(read) && list.ExpandFolder(folder) && Row(list, contact) != nullptr;
    }
};

// The six buttons that follow the selection: rename, remove, move,
// properties, down, up.
std::vector<bool> Buttons(HWND dialog)
{
    std::vector<bool> out;
    for (int id : {IDC_ORGANIZE_RENAME, IDC_DELETE, IDC_ORGANIZE_MOVE, IDC_ORGANIZE_PROPERTIES, IDC_MOVE_DOWN,
                   IDC_MOVE_UP})
        out.push_back(IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE);
    return out;
}

void Select(CContactsCtrl &list, std::vector<ContactTreeItem *> rows)
{
    list.ClearSelection();
    for (ContactTreeItem *row : rows)
        row->selected = 1;
    // The selection notice the list passes on to its owner.
    NMTREEVIEWW notice = {};
    notice.hdr.hwndFrom = list.Tree().m_hWnd;
    notice.hdr.idFrom = CContactsCtrl::TREE_ID;
    notice.hdr.code = TVN_SELCHANGEDW;
    SendMessageW(GetParent(list.m_hWnd), WM_NOTIFY, CContactsCtrl::TREE_ID, (LPARAM)&notice);
}

TEST_F(MainCommands, OrganisingTheButtonsFollowTheSelection)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    COrganizeDlg dialog;
    std::vector<std::vector<bool>> states;
    wb::SetDialogHandler([&](HWND d) {
        CContactsCtrl &list = dialog.List();
        EXPECT_TRUE(Filled(list, L"Team", L"Bob"));
        ContactTreeItem *team = Row(list, L"Team"), *bob = Row(list, L"Bob");
        EXPECT_TRUE(team && bob);
        if (!team || !bob)
            return IDCANCEL;
        Select(list, {});
        states.push_back(Buttons(d));
        Select(list, {team});
        states.push_back(Buttons(d));
        Select(list, {bob});
        states.push_back(Buttons(d));
        Select(list, {team, bob});
        states.push_back(Buttons(d));
        // The contact list paints itself only on the screen.
        ShowWindow(d, SW_SHOWNA);
        RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(wb::SaveWindowPng(d, wb::ScreenshotDir() + "/organize-dialog.png"));
        return IDOK;
    });
    EXPECT_FALSE(dialog.Run(false)) << "nothing changed: Cancel's answer";
    wb::SetDialogHandler([](HWND) { return IDYES; });
    const std::vector<std::vector<bool>> expected = {
        {false, false, false, false, false, false}, // nothing selected
        {true, true, false, false, true, true},     // a folder: not moved, no properties
        {true, true, true, true, true, true},       // a contact, two folders to move between
        {false, true, false, false, false, false},  // a folder and a contact: remove only
    };
    EXPECT_EQ(expected, states);
}

TEST_F(MainCommands, OrganisingAContactOfTheOnlyFolderCannotMoveIt)
{
    ASSERT_EQ(S_OK, SignIn(L"pete", L"pete-pw"));
    COrganizeDlg dialog;
    std::vector<bool> state;
    wb::SetDialogHandler([&](HWND d) {
        CContactsCtrl &list = dialog.List();
        EXPECT_TRUE(Filled(list, L"Friends", L"Olive"));
        if (ContactTreeItem *olive = Row(list, L"Olive"))
            Select(list, {olive});
        state = Buttons(d);
        return IDOK;
    });
    dialog.Run(false);
    wb::SetDialogHandler([](HWND) { return IDYES; });
    EXPECT_EQ((std::vector<bool>{true, true, false, true, true, true}), state);
}

bool MoveAnswered(CContactsCtrl &, int) { return true; }

TEST_F(MainCommands, AReorderInASortedListBringsTheSortNoticeUntilItIsTurnedOff)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    g_organizeActions.moveSelected = MoveAnswered;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        COrganizeDlg dialog;
        std::vector<std::wstring> seen;
        wb::SetDialogHandler([&](HWND d) {
            if (GetDlgItem(d, IDC_ORGANIZE_MOVE)) {
                CContactsCtrl &list = dialog.List();
                EXPECT_TRUE(Filled(list, L"Team", L"Bob"));
                if (ContactTreeItem *bob = Row(list, L"Bob"))
                    Select(list, {bob});
                SendMessageW(d, WM_COMMAND, IDC_MOVE_UP, 0);
                seen.push_back(L"organize");
                return IDOK;
            }
            wchar_t text[512] = L"";
            GetDlgItemTextW(d, IDC_PROMPT, text, 512);
            seen.push_back(text);
            CheckDlgButton(d, IDC_DONT_ASK_AGAIN, BST_CHECKED);
            return IDOK;
        });
        EXPECT_TRUE(dialog.Run(true)) << "a reorder is a change";
        std::vector<std::wstring> expected = {L"organize"};
        if (round == 0)
            expected.push_back(Str(LoadResString(IDS_SORT_ARRANGE_PROMPT)));
        EXPECT_EQ(expected, seen);
    }
    wb::SetDialogHandler([](HWND) { return IDYES; });
}

// The organise dialog's buttons as the program wires them, against the
// server: a new folder, a contact moved into it, then the folder removed.
TEST_F(MainCommands, OrganisingChangesTheListOnTheServer)
{
    ASSERT_EQ(S_OK, SignIn(L"oscar", L"oscar-pw"));
    const std::wstring freshName = Res(IDS_NEW_FOLDER_NAME);
    const std::string fresh(freshName.begin(), freshName.end()); // the name in ASCII
    std::vector<std::vector<std::string>> steps;
    COrganizeDlg dialog;
    wb::SetDialogHandler([&](HWND d) {
        if (GetDlgItem(d, IDC_TARGET_FOLDER)) {
            // The move dialog: into the new folder.
            HWND combo = GetDlgItem(d, IDC_TARGET_FOLDER);
            SendMessageW(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)freshName.c_str());
            return IDOK;
        }
        CContactsCtrl &list = dialog.List();
        EXPECT_TRUE(Filled(list, L"Team", L"Bob"));
        SendMessageW(d, WM_COMMAND, IDC_ORGANIZE_NEW_FOLDER, 0);
        steps.push_back(server.Folders("oscar"));

        list.ExpandFolder(L"Team");
        ContactTreeItem *bob = Row(list, L"Bob");
        EXPECT_TRUE(bob);
        if (!bob)
            return IDCANCEL;
        Select(list, {bob});
        SendMessageW(d, WM_COMMAND, IDC_ORGANIZE_MOVE, 0);
        steps.push_back(server.Folders("oscar"));

        EXPECT_TRUE(PumpUntil([&] { return Row(list, freshName.c_str()) != nullptr; }));
        if (ContactTreeItem *folder = Row(list, freshName.c_str()))
            Select(list, {folder});
        SendMessageW(d, WM_COMMAND, IDC_DELETE, 0); // its question is answered OK
        steps.push_back(server.Folders("oscar"));
        return IDOK;
    });
    EXPECT_TRUE(dialog.Run(false));
    wb::SetDialogHandler([](HWND) { return IDYES; });
    const std::vector<std::vector<std::string>> expected = {
        {fresh + ":", "Team: Bob"},
        {fresh + ": Bob", "Team:"},
        {"Team:"},
    };
    EXPECT_EQ(expected, steps);
}

// With no active window a message box is owned by the main window.
TEST_F(MainCommands, AMessageBoxWithoutAnActiveWindowIsOwnedByTheMainWindow)
{
    SetActiveWindow(nullptr);
    ASSERT_EQ(nullptr, GetActiveWindow());
    wb::ClearBoxes();
    ShowMessage(L"Nobody is in front");
    ASSERT_FALSE(wb::Boxes().empty());
    EXPECT_EQ(main.m_hWnd, wb::Boxes().back().owner);
}

TEST_F(MainCommands, TheParticipantPickerOffersTheOthersWhoStayed)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    std::vector<ParticipantChoice> candidates;
    for (const wchar_t *id : {L"alice", L"bob", L"carol", L"erin"}) {
        ParticipantChoice c;
        c.contact = holder->LookupUser(id);
        ASSERT_TRUE(c.contact) << id;
        c.dn = ProvContactGetDN(c.contact);
        c.left = !wcscmp(id, L"carol");
        candidates.push_back(c);
    }
    CSelectParticipants dialog(L"CN=Alice,O=Quillet", candidates);
    int rows = 0;
    wb::SetDialogHandler([&](HWND d) {
        rows = (int)dialog.List().Tree().Rows().size();
        dialog.List().SelectAll();
        EXPECT_TRUE(ShotDialog(d, "participant-picker"));
        return IDOK;
    });
    EXPECT_EQ(IDOK, dialog.DoModal(nullptr));
    wb::SetDialogHandler([](HWND) { return IDYES; });
    EXPECT_EQ(2, rows) << "neither the user (by DN, whatever its letter case) nor who left";
    std::vector<std::wstring> chosen;
    for (const ParticipantChoice &c : dialog.GetResult())
        chosen.push_back(Str(c.dn));
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ((std::vector<std::wstring>{L"cn=bob,o=quillet", L"cn=erin,o=quillet"}), chosen);
}

TEST_F(MainCommands, AboutPasswordAndUpdateFromTheMainWindow)
{
    server.Send(R"(ausettings paula {"mode":1})");
    ASSERT_EQ(S_OK, SignIn(L"paula", L"paula-pw"));
    std::vector<std::wstring> captions;
    wb::SetDialogHandler([&](HWND d) {
        captions.push_back(Caption(d));
        if (captions.size() == 1) {
            EXPECT_TRUE(ShotDialog(d, "about-main"));
        }
        return IDOK;
    });
    main.SendMessage(WM_COMMAND, ID_ABOUT);
    ASSERT_EQ(1u, captions.size());
    // Without plug-ins their dialog is not offered.
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, ID_PLUGINS, L"Plug-ins");
    main.SendMessage(WM_INITMENUPOPUP, (WPARAM)menu, 0);
    EXPECT_TRUE(GetMenuState(menu, ID_PLUGINS, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);
    EXPECT_EQ(L"About " + Str(LoadAppTitle()), captions[0]);

    // The password changes on the server and back again.
    const wchar_t *passwords[][2] = {{L"paula-pw", L"paula-new"}, {L"paula-new", L"paula-pw"}};
    for (auto &p : passwords) {
        bool ended = false;
        wb::SetDialogHandler([&](HWND d) {
            ShowWindow(d, SW_SHOWNA);
            SetDlgItemTextW(d, IDC_OLD_PASSWORD, p[0]);
            SetDlgItemTextW(d, IDC_PASSWORD, p[1]);
            SetDlgItemTextW(d, IDC_NEW_PASSWORD_AGAIN, p[1]);
            SendMessageW(d, WM_COMMAND, IDOK, 0);
            ended = !IsWindowVisible(d);
            return ended ? 0 : IDCANCEL;
        });
        main.SendMessage(WM_COMMAND, ID_CHANGE_PASSWORD);
        EXPECT_TRUE(ended) << "the server took the change";
    }

    // Updates switched off on the server: the check cannot be made.
    wb::ClearBoxes();
    main.SendMessage(WM_COMMAND, ID_CHECK_UPDATE);
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Str(LoadResString(IDS_UPDATE_CHECK_FAILED)), wb::Boxes()[0].text);
    // An optional update declined: nothing more.
    main.LogOut();
    server.Send(R"(ausettings paula {"version":"1.0","available_version":"9.0","date":"1/1/2026","available_date":"1/1/2030","mode":2})");
    ASSERT_EQ(S_OK, SignIn(L"paula", L"paula-pw"));
    wb::ClearBoxes();
    int shown = 0;
    wb::SetDialogHandler([&](HWND d) {
        shown += GetDlgItem(d, IDC_UPDATE_REQUIRED) != nullptr;
        return IDCANCEL;
    });
    main.SendMessage(WM_COMMAND, ID_CHECK_UPDATE);
    EXPECT_EQ(1, shown);
    EXPECT_TRUE(main.IsSignedIn());
    wb::SetDialogHandler([](HWND) { return IDYES; });
}

TEST_F(MainCommands, PluginActionsAndTabsInTheMainWindow)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"tqmainplugins\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    {
        std::ofstream out((folder + L"main.plx").c_str(), std::ios::binary);
        out << R"(<?xml version="1.0"?><Quillet><plugin><name>Main</name>
          <action><text>Visit</text><url>https://example.org/visit</url></action>
          <action pane="true" menu="false"><text>From the pane</text><url>https://example.org/pane</url></action>
          <action context="contact"><text>Greet</text><url>https://example.org/greet</url></action>
          <tab><text>News</text><url>https://example.org/news</url></tab></plugin></Quillet>)";
    }
    LoadPluginsIn(folder, main.m_hWnd);
    main.GetActionsCtrl().SetPluginActions(PluginPaneActions(false));
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CPlugin *tab = PluginTabAt(0);
    ASSERT_NE(nullptr, tab);
    EXPECT_EQ(1, tab->paneFilled) << "filled after the sign-in";
    EXPECT_TRUE(IsWindowVisible(main.GetTabStrip()));
    bool paneButton = false;
    for (int i = 0; i < main.GetActionsCtrl().GetButtonCount(); i++)
        paneButton = paneButton || Str(main.GetActionsCtrl().GetButton(i)->GetText()) == L"From the pane";
    EXPECT_TRUE(paneButton);

    // The menu that holds Properties gets the action.
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, ID_PROPERTIES, L"Properties");
    AppendMenuW(menu, MF_STRING, ID_PLUGINS, L"Plug-ins");
    main.SendMessage(WM_INITMENUPOPUP, (WPARAM)menu, 0);
    EXPECT_EQ(4, GetMenuItemCount(menu));
    EXPECT_FALSE(GetMenuState(menu, ID_PLUGINS, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);
    static std::vector<std::wstring> opened;
    opened.clear();
    g_clientSeams.shellExecuteEx = [](SHELLEXECUTEINFOW *info) WINAPI -> BOOL {
        opened.push_back(info->lpFile);
        return TRUE;
    };
    main.SendMessage(WM_COMMAND, ID_PLUGIN_ACTION_FIRST);
    EXPECT_EQ(std::vector<std::wstring>{L"https://example.org/visit"}, opened);

    // A contact's context menu offers the action meant for contacts, and
    // choosing it runs it.
    CContactsCtrl &contacts = *main.GetContactsCtrl();
    ASSERT_TRUE(PumpUntil([&] { return Row(contacts, L"Erin") != nullptr; }));
    Select(contacts, {Row(contacts, L"Erin")});
    static std::vector<std::wstring> items;
    items.clear();
    opened.clear();
    g_clientSeams.trackPopupMenu = [](HMENU menu, UINT, int, int, int, HWND owner, const RECT *) WINAPI -> BOOL {
        for (int i = 0; i < GetMenuItemCount(menu); i++) {
            wchar_t text[128] = L"";
            GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
            items.push_back(text);
            if (!wcscmp(text, L"Greet"))
                PostMessageW(owner, WM_COMMAND, GetMenuItemID(menu, i), 0);
        }
        return TRUE;
    };
    contacts.Tree().ShowContextMenu(-1, -1);
    EXPECT_TRUE(PumpUntil([&] { return !opened.empty(); }));
    EXPECT_NE(items.end(), std::find(items.begin(), items.end(), L"Greet"));
    EXPECT_EQ(std::vector<std::wstring>{L"https://example.org/greet"}, opened);
    ResetClientSeams();

    // Its tab shows the pane where the contact list was.
    RECT list;
    GetWindowRect(main.GetContactsCtrl()->m_hWnd, &list);
    main.SetActiveTab(1);
    EXPECT_EQ(1, main.GetActiveTab());
    EXPECT_FALSE(IsWindowVisible(main.GetContactsCtrl()->m_hWnd));
    ASSERT_TRUE(tab->pane && IsWindowVisible(tab->pane->m_hWnd));
    RECT pane;
    GetWindowRect(tab->pane->m_hWnd, &pane);
    EXPECT_TRUE(EqualRect(&list, &pane));
    wb::PrintWindowsPng({main.m_hWnd}, wb::ScreenshotDir() + "/main-plugin-tab.png");
    main.SendMessage(WM_COMMAND, ID_NEXT_TAB);
    EXPECT_EQ(0, main.GetActiveTab()) << "after the last tab, the contact list";
    EXPECT_TRUE(IsWindowVisible(main.GetContactsCtrl()->m_hWnd));
    EXPECT_FALSE(IsWindowVisible(tab->pane->m_hWnd));
    main.SendMessage(WM_COMMAND, ID_PREVIOUS_TAB);
    EXPECT_EQ(1, main.GetActiveTab()) << "before the contact list, the last tab";
    main.SetActiveTab(5);
    EXPECT_EQ(1, main.GetActiveTab()) << "no such tab: nothing changes";
    main.SetActiveTab(0);

    main.LogOut();
    DeleteFileW((folder + L"main.plx").c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace

// The contact list's send-file, broadcast and meeting commands act on its
// selection: a file goes to exactly one contact through its conversation
// window, a broadcast opens one window for the recipients (and finds it
// again; so does the controller's broadcast-or-wizard, which runs the
// wizard without a selection), and a meeting asks about offline contacts
// before it is set up.
TEST_F(MainCommands, TheListsFileBroadcastAndMeetingCommandsActOnTheSelection)
{
    struct Seams {
        Seams() { wb::InstallClientSeams(); }
        ~Seams() { wb::RestoreClientSeams(); }
    } seams;
    ASSERT_EQ(S_OK, SignIn(L"bea", L"bea-pw"));
    CContactsCtrl &list = *main.GetContactsCtrl();
    ASSERT_TRUE(Filled(list, L"Desk", L"Carol"));
    ContactTreeItem *bob = Row(list, L"Bob"), *carol = Row(list, L"Carol");
    ASSERT_TRUE(bob && carol);
    auto send = [&](UINT id, std::vector<ContactTreeItem *> rows) {
        Select(list, rows);
        wb::ClearBoxes();
        list.SendMessage(WM_COMMAND, id, 0);
        wb::Pump();
    };

    // Nothing selected, or a file for two: nothing opens.
    for (UINT id : {ID_SEND_FILE_TO_CONTACT, ID_SEND_BROADCAST, ID_INVITE_TO_MEETING})
        send(id, {});
    send(ID_SEND_FILE_TO_CONTACT, {bob, carol});
    EXPECT_EQ(0, CountConversationWindows());
    EXPECT_EQ(0, CBroadcastWindows::Count());
    EXPECT_TRUE(wb::FileDialogs().empty());
    EXPECT_TRUE(wb::Boxes().empty());

    // A file for Bob: his conversation window asks for it.
    send(ID_SEND_FILE_TO_CONTACT, {bob});
    CConversationWnd *conversation = FindTwoPersonConversation(L"cn=bob,o=quillet");
    ASSERT_TRUE(conversation);
    ASSERT_EQ(1u, wb::FileDialogs().size());
    EXPECT_EQ(conversation->m_hWnd, wb::FileDialogs()[0].owner);

    // While the own presence is Offline a broadcast opens nothing and says
    // why, as the controller's broadcast does.
    ASSERT_TRUE(main.SetAvailability(TQPrsOffline, L"", L"", false));
    send(ID_SEND_BROADCAST, {bob, carol});
    EXPECT_EQ(0, CBroadcastWindows::Count());
    ASSERT_FALSE(wb::Boxes().empty());
    for (const wb::BoxRecord &box : wb::Boxes())
        EXPECT_EQ(Res(IDS_OWN_PRESENCE_OFFLINE), box.text);
    ASSERT_TRUE(main.SetAvailability(TQPrsAvailable, L"", L"", false));

    // A broadcast to both: one window with both, found again the second time.
    send(ID_SEND_BROADCAST, {bob, carol});
    ASSERT_EQ(1, CBroadcastWindows::Count());
    CConversationWnd *broadcast = CBroadcastWindows::At(0);
    EXPECT_EQ(broadcast, CBroadcastWindows::FindByRecipients({bob->object, carol->object}));
    send(ID_SEND_BROADCAST, {carol, bob});
    EXPECT_EQ(1, CBroadcastWindows::Count());
    // A meeting with everyone offline is refused with its message.
    send(ID_INVITE_TO_MEETING, {bob, carol});
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Res(IDS_MEETING_OFFLINE_ALL), wb::Boxes()[0].text);
    // Bob online: the question names Carol; No sets nothing up, Yes goes on
    // without her (and this server offers no meeting service: its message).
    Peer peer;
    ASSERT_EQ(S_OK, peer.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_TRUE(PumpUntil([&] { return ProvContactGetAvailability(bob->object) > TQPrsUnknown; }));
    wb::AnswerBoxes(IDNO);
    send(ID_INVITE_TO_MEETING, {bob, carol});
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(L"Carol"));
    wb::AnswerBoxes(IDYES);
    send(ID_INVITE_TO_MEETING, {bob, carol});
    ASSERT_EQ(2u, wb::Boxes().size());
    EXPECT_EQ(Res(IDS_MEETING_FAILED), wb::Boxes()[1].text);
    EXPECT_TRUE(wb::ShellLaunches().empty());
    wb::AnswerBoxes(IDOK);
}
