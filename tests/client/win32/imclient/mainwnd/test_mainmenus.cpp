// The main window's menus and command table on the real stack (mainlive.h):
// the menu bar after WM_INITMENU for users with and without rights, and as
// one user follows another in the same window; each sub-menu after
// WM_INITMENUPOPUP signed in and out; the commands' effects; every command
// and message the client posts reaching a handler; the exit asking the
// conversation windows; and pictures of the window with each menu open.
#include "mainlive.h"

#include "broadcast/bcastwindows.h"
#include "contacts/contactsctrl.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/clientseams.h"
#include "core/tqclres.h"
#include "controls/actionsctrl.h"
#include "tqatl.h"
#include "settings/prefsstore.h"
#include "util/clutilcolors.h"
#include "util/clutilsound.h"
#include "util/clutilwindows.h"
#include "support/texttest.h"
#include "wbclient.h"
#include "util/postpayload.h"

namespace {

// A sub-menu's items: the command, 0 for a separator, -1 for a sub-menu.
std::vector<int> Items(HMENU menu)
{
    std::vector<int> out;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        if (GetSubMenu(menu, i))
            out.push_back(-1);
        else if (GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_SEPARATOR)
            out.push_back(0);
        else
            out.push_back((int)GetMenuItemID(menu, i));
    }
    return out;
}

// Every command of a menu and its sub-menus.
void MenuCommands(HMENU menu, std::vector<UINT> &out)
{
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        if (HMENU sub = GetSubMenu(menu, i))
            MenuCommands(sub, out);
        else if (!(GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_SEPARATOR))
            out.push_back(GetMenuItemID(menu, i));
    }
}

typedef std::vector<std::vector<int>> Bar;

Bar Items(CMainWindow &main)
{
    HMENU bar = GetMenu(main.m_hWnd);
    Bar out;
    for (int i = 0; i < GetMenuItemCount(bar); i++)
        out.push_back(Items(GetSubMenu(bar, i)));
    return out;
}

bool Grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
bool Checked(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }

// The bar's sub-menus as the template has them.
const std::vector<int> kFile = {-1, 1551, 1552, 1553, 0, 1894, 1895, 0, 1781, 1775};
const std::vector<int> kContacts = {1788, 1792, 1794, 1793, 1310, 1790, 0, 1486, 1777, 1779};
const std::vector<int> kActions = {1778, 1896, 1897, 0, 1487};
const std::vector<int> kTools = {1927, 1789, 1786, 0, 1776, 1871, 1888, 0, 1596};
const std::vector<int> kHelp = {1785, 1309, 0, 1799};

class MainMenus : public MainLive {
protected:
    void SetUp() override
    {
        MainLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        g_webMeetingsAvailable = 0;
        wb::InstallClientSeams();
    }
    void TearDown() override
    {
        wb::RestoreClientSeams();
        g_webMeetingsAvailable = 0;
        g_droppedMessageHook = nullptr;
        g_participantWizard = nullptr;
        SetConversationHistorySaver(nullptr);
        server.Send("ausettings rita null");
        MainLive::TearDown();
        SetQuietMode(0);
        WindowsColorsMode = 0;
    }
    // The files and addresses handed to the shell.
    static std::vector<std::wstring> Opened()
    {
        std::vector<std::wstring> out;
        for (const wb::ShellRecord &r : wb::ShellLaunches())
            out.push_back(r.file);
        return out;
    }
    // Signs `id` in (after signing the window's user out), as the sign-in
    // would with the web-meeting flag it decides.
    void SwitchTo(const wchar_t *id, bool meetings = false)
    {
        if (main.IsSignedIn())
            main.AfterLogout();
        std::wstring password = std::wstring(id) + L"-pw";
        ASSERT_EQ(S_OK, SignIn(id, password.c_str())) << id;
        g_webMeetingsAvailable = meetings ? 1 : 0;
    }
    Bar InitMenu()
    {
        main.SendMessage(WM_INITMENU, (WPARAM)GetMenu(main.m_hWnd), 0);
        return Items(main);
    }
    HMENU Popup(int index)
    {
        HMENU menu = GetSubMenu(GetMenu(main.m_hWnd), index);
        main.SendMessage(WM_INITMENUPOPUP, (WPARAM)menu, index);
        return menu;
    }
    ContactTreeItem *Row(const wchar_t *name)
    {
        for (ContactTreeItem *row : main.GetContactsCtrl()->Tree().Rows())
            if (Str(row->name) == name)
                return row;
        return nullptr;
    }
    // The contacts read and the folder opened, so that its rows show.
    bool Filled(const wchar_t *folder, const wchar_t *contact)
    {
        CContactsCtrl &list = *main.GetContactsCtrl();
        auto read = [&] {
            for (ContactTreeItem *item : list.Tree().Items())
                if (Str(item->name) == contact)
                    return true;
            return false;
        };
        return PumpUntil(read) && list.ExpandFolder(folder) && Row(contact) != nullptr;
    }
    void Select(std::initializer_list<const wchar_t *> names)
    {
        main.GetContactsCtrl()->ClearSelection();
        for (const wchar_t *name : names)
            if (ContactTreeItem *row = Row(name))
                row->selected = 1;
    }
};

// Each user's menu bar after WM_INITMENU, one after the other in the same
// window: items come and go with the rights, and every edit lands where it
// belongs whatever was inserted or removed before it (the join-chat item
// right before the e-mail item, the separator after the chat rooms, the
// actions' separator kept when the web-meeting item goes, the send-file
// item back after a user without file transfer).
TEST_F(MainMenus, TheMenuBarFollowsEachUsersRights)
{
    server.Send(R"(ausettings rita {"mode":2})");
    // rita: every right, web meetings and update checks; bea: broadcasts
    // (not system ones), chat rooms and files; dora: none.
    const Bar rita = {{-1, 1551, 1552, 1553, 0, 1894, 1895, 0, 1901, 1781, 1775},
                      kContacts,
                      {1778, 1896, 1774, 1922, 1923, 1935, 1897, 0, 1487},
                      {1931, 1927, 1898, 1789, 1920, 0, 1786, 0, 1776, 1871, 1888, 0, 1596},
                      {1785, 1309, 0, 1271, 1799}};
    const Bar bea = {kFile, kContacts, {1778, 1896, 1922, 1935, 1897, 0, 1487},
                     {1931, 1927, 1789, 1920, 0, 1786, 0, 1776, 1871, 1888, 0, 1596}, kHelp};
    const Bar dora = {kFile, kContacts, {1778, 1897, 0, 1487}, kTools, kHelp};
    const Bar signedOut = {kFile, kContacts, kActions, kTools, kHelp};

    EXPECT_EQ(signedOut, InitMenu()) << "signed out: the template";
    const struct {
        const wchar_t *user;
        bool meetings;
        const Bar &bar;
    } steps[] = {{L"rita", true, rita}, {L"dora", false, dora}, {L"rita", true, rita}, {L"bea", false, bea},
                 {L"dora", false, dora}, {L"bea", false, bea}, {L"rita", true, rita}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.user);
        SwitchTo(step.user, step.meetings);
        EXPECT_EQ(step.bar, InitMenu());
        EXPECT_EQ(step.bar, InitMenu()) << "a second WM_INITMENU changes nothing";
    }
    // Inserted items take the texts of their command ids.
    wchar_t text[128] = L"";
    GetMenuStringW(GetMenu(main.m_hWnd), 1935, text, 128, MF_BYCOMMAND);
    EXPECT_EQ(Str(LoadResString(1935)), text);
    main.AfterLogout();
    EXPECT_EQ((Bar{kFile, kContacts, {1778, 1896, 1897, 0, 1487}, kTools, kHelp}), InitMenu())
        << "signed out again: nothing needs a right, send file is back";
}

TEST_F(MainMenus, SubMenusFollowTheSignInState)
{
    // Signed out, nobody remembered: the status sub-menu and the items
    // that need a user are grey, the sign-in item is gone.
    HMENU file = Popup(0);
    EXPECT_TRUE(GetMenuState(file, 0, MF_BYPOSITION) & MF_GRAYED) << "the status sub-menu";
    EXPECT_FALSE(MenuHasItem(file, 1551));
    EXPECT_FALSE(Grayed(file, 1552));
    for (UINT id : {1553u, 1894u, 1895u})
        EXPECT_TRUE(Grayed(file, id)) << id;
    HMENU contacts = Popup(1);
    for (UINT id : {1788u, 1792u, 1794u, 1793u, 1310u, 1790u, 1486u, 1777u, 1779u})
        EXPECT_TRUE(Grayed(contacts, id)) << id;
    HMENU tools = Popup(3);
    for (UINT id : {1789u, 1786u, 1871u})
        EXPECT_TRUE(Grayed(tools, id)) << id;
    EXPECT_TRUE(Grayed(tools, 1927)) << "no received-broadcasts window";
    EXPECT_TRUE(Grayed(tools, 1596)) << "no plug-ins";

    ASSERT_EQ(S_OK, SignIn(L"dora", L"dora-pw"));
    file = Popup(0);
    EXPECT_FALSE(GetMenuState(file, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(GetMenuItemCount(GetSubMenu(file, 0)) > 2) << "the presence entries";
    EXPECT_FALSE(MenuHasItem(file, 1551)) << "signed in: no sign-in item";
    EXPECT_TRUE(Grayed(file, 1552));
    EXPECT_FALSE(Grayed(file, 1553));

    // The contact items by the selection.
    ASSERT_TRUE(Filled(L"Team", L"Bob"));
    const struct {
        std::initializer_list<const wchar_t *> selected;
        std::vector<bool> enabled; // rename, delete, move, properties
    } cases[] = {
        {{}, {false, false, false, true}},
        {{L"Bob"}, {true, true, true, true}},
        {{L"Bob", L"Carol"}, {false, true, true, false}},
        {{L"Team"}, {true, true, false, false}},
        {{L"Team", L"Family"}, {false, true, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<std::wstring>(c.selected.begin(), c.selected.end())));
        Select(c.selected);
        contacts = Popup(1);
        std::vector<bool> enabled;
        for (UINT id : {1794u, 1793u, 1310u, 1790u})
            enabled.push_back(!Grayed(contacts, id));
        EXPECT_EQ(c.enabled, enabled);
        EXPECT_FALSE(Grayed(contacts, 1788));
    }

    // Check marks and the filter's radio mark follow the window.
    main.SetShowOnlyOnline(true);
    main.SetAlwaysOnTop(true);
    contacts = Popup(1);
    EXPECT_TRUE(Checked(contacts, 1779));
    EXPECT_FALSE(Checked(contacts, 1777));
    tools = Popup(3);
    EXPECT_TRUE(Checked(tools, 1776));
    EXPECT_EQ(main.IsActionsPaneShown(), Checked(tools, 1871));
    main.SetShowOnlyOnline(false);
    main.SetAlwaysOnTop(false);
    EXPECT_TRUE(Checked(Popup(1), 1777));
    EXPECT_FALSE(Checked(Popup(3), 1776));

    // A modal dialog disables the window: nothing that opens another.
    main.EnableWindow(FALSE);
    EXPECT_TRUE(Grayed(Popup(3), 1786));
    EXPECT_TRUE(Grayed(Popup(2), 1778));
    main.EnableWindow(TRUE);
    EXPECT_FALSE(Grayed(Popup(3), 1786));
}

TEST_F(MainMenus, AUserWhoMayNotChangeTheListGetsNoEditItems)
{
    ASSERT_EQ(S_OK, SignIn(L"rory", L"rory-pw"));
    ASSERT_TRUE(Filled(L"Crew", L"Bob"));
    Select({L"Bob"});
    HMENU contacts = Popup(1);
    for (UINT id : {1794u, 1793u, 1310u})
        EXPECT_TRUE(Grayed(contacts, id)) << id;
    EXPECT_FALSE(Grayed(contacts, 1790)) << "properties only read";
    EXPECT_TRUE(Grayed(Popup(3), 1789)) << "organise";
}

// The tray menu gets the same sign-in and quiet-mode states as the menus.
TEST_F(MainMenus, TheTrayMenuShowsTheSignInState)
{
    wb::SetMenuAnswer(0);
    auto tray = [&](UINT id) -> int { // the item's MFS_ state, -1 when absent
        main.SendMessage(WM_MAIN_TRAY, 0, WM_RBUTTONUP);
        if (wb::PopupMenus().empty())
            return -2;
        const wb::PopupRecord &menu = wb::PopupMenus().back();
        for (size_t i = 0; i < menu.ids.size(); i++)
            if (menu.ids[i] == id)
                return (int)menu.states[i];
        return -1;
    };
    EXPECT_EQ(-1, tray(ID_SIGN_IN)) << "nobody remembered";
    EXPECT_TRUE(tray(ID_SIGN_OUT) & MFS_GRAYED);
    SetQuietMode(1);
    EXPECT_TRUE(tray(ID_TOGGLE_QUIET) & MFS_CHECKED);
    ASSERT_EQ(S_OK, SignIn(L"dora", L"dora-pw"));
    EXPECT_EQ(-1, tray(ID_SIGN_IN));
    EXPECT_FALSE(tray(ID_SIGN_OUT) & MFS_GRAYED);
    EXPECT_TRUE(tray(ID_SIGN_IN_DIALOG) & MFS_GRAYED);
}

// The commands' table: each id sent to the signed-in window does what its
// row says.
TEST_F(MainMenus, EachCommandDoesWhatItsRowSays)
{
    ASSERT_EQ(S_OK, SignIn(L"dora", L"dora-pw"));
    ASSERT_TRUE(Filled(L"Team", L"Bob"));
    CContactsCtrl &list = *main.GetContactsCtrl();
    std::vector<std::tuple<int, CConversationWnd *, bool>> wizards;
    static std::vector<std::tuple<int, CConversationWnd *, bool>> *s_wizards;
    s_wizards = &wizards;
    g_participantWizard = [](HWND, int mode, CConversationWnd *window, bool sendFile) {
        s_wizards->push_back(std::make_tuple(mode, window, sendFile));
    };
    std::vector<std::wstring> dialogs;
    wb::SetDialogHandler([&](HWND d) {
        if (const int talk = TalkToOfflineContact(d))
            return talk;
        wchar_t caption[128] = L"";
        GetWindowTextW(d, caption, 128);
        dialogs.push_back(caption);
        return IDCANCEL;
    });
    auto helpOpened = [](size_t count) {
        std::vector<std::wstring> opened = Opened();
        return opened.size() == count && opened.back().rfind(L"https://help.ostrel.com/quillet/", 0) == 0;
    };

    struct Row {
        const char *what;
        UINT id;
        std::function<bool()> done;
    };
    const int sort = list.GetSortMode(), quiet = GetQuietMode(), colours = WindowsColorsMode;
    const bool onTop = main.IsAlwaysOnTop(), pane = main.IsActionsPaneShown(), collapsed = main.IsActionsCollapsed();
    std::vector<Row> rows = {
        {"1486 toggles the sort", 1486, [&] { return list.GetSortMode() != sort; }},
        {"1487 toggles quiet mode", 1487, [&] { return GetQuietMode() != quiet; }},
        {"1776 toggles always on top, stored", 1776,
         [&] { return main.IsAlwaysOnTop() != onTop && g_prefsStore.GetOnTop() == (onTop ? 0 : 1); }},
        {"1779 online contacts only", 1779, [&] { return list.GetFilterMode() == 1; }},
        {"1777 all contacts", 1777, [&] { return list.GetFilterMode() == 0; }},
        {"1871 toggles the action pane, stored", 1871,
         [&] { return main.IsActionsPaneShown() != pane && g_prefsStore.GetShowActions() == (pane ? 0 : 1); }},
        {"1394 collapses the action pane", 1394, [&] { return main.IsActionsCollapsed() != collapsed; }},
        {"1888 toggles Windows colours, stored", 1888,
         [&] { return WindowsColorsMode != colours && g_prefsStore.GetWindowsColors() == (colours ? 0 : 1); }},
        {"1879 selects every row", 1879, [&] { return list.GetSelectedCount() == (int)list.Tree().Rows().size(); }},
        {"1309 the information page", 1309, [&] { return !Opened().empty() && Opened().back() == kInfoPageAddress; }},
        {"1785 help", 1785, [&] { return helpOpened(2); }},
        {"1800 help", 1800, [&] { return helpOpened(3); }},
        {"1778 wizard: conversation", 1778,
         [&] { return !wizards.empty() && wizards.back() == std::make_tuple(0, (CConversationWnd *)nullptr, false); }},
        {"1890 wizard: conversation", 1890, [&] { return wizards.size() == 2 && std::get<0>(wizards.back()) == 0; }},
        {"1896 wizard: conversation sending a file", 1896,
         [&] { return wizards.size() == 3 && wizards.back() == std::make_tuple(0, (CConversationWnd *)nullptr, true); }},
        {"1897 wizard: e-mail", 1897, [&] { return wizards.size() == 4 && std::get<0>(wizards.back()) == 2; }},
        {"1922 wizard: broadcast", 1922, [&] { return wizards.size() == 5 && std::get<0>(wizards.back()) == 1; }},
        {"1774 wizard: web meeting", 1774, [&] { return wizards.size() == 6 && std::get<0>(wizards.back()) == 4; }},
        {"1799 about", 1799, [&] { return dialogs.size() == 1; }},
        {"1786 preferences", 1786, [&] { return dialogs.size() == 2; }},
        {"1789 organise", 1789, [&] { return dialogs.size() == 3; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        main.SendMessage(WM_COMMAND, row.id, 0);
        wb::Pump();
        EXPECT_TRUE(row.done());
    }

    // Messages: the wizard for a conversation window or for a broadcast.
    main.SendMessage(WM_MAIN_WIZARD_MESSAGE, 0, 0);
    main.SendMessage(WM_MAIN_BROADCAST_WIZARD_MESSAGE, 0, 0);
    ASSERT_EQ(8u, wizards.size());
    EXPECT_EQ(0, std::get<0>(wizards[6]));
    EXPECT_EQ(1, std::get<0>(wizards[7]));

    // 1798 from the contact list: a conversation with the selected contact;
    // message 1054 destroys it again.
    Select({L"Bob"});
    main.SendMessage(WM_COMMAND, ID_SEND_MESSAGE, 0);
    EXPECT_EQ(1, CountConversationWindows());
    main.SendMessage(WM_MAIN_DESTROY_CONVERSATIONS, 0, 0);
    EXPECT_EQ(0, CountConversationWindows());
    // A double click without a selection: the wizard.
    list.ClearSelection();
    main.SendMessage(WM_MAIN_ROW_DOUBLECLICKED, 0, 0);
    EXPECT_EQ(9u, wizards.size());

    // Sign out last.
    main.SendMessage(WM_COMMAND, 1553, 0);
    EXPECT_TRUE(PumpUntil([&] { return !main.IsSignedIn(); }));
}

// Every command and private message the client posts or sends to the main
// window reaches a handler: none falls through to the default procedure.
TEST_F(MainMenus, NothingTheClientPostsIsDropped)
{
    ASSERT_EQ(S_OK, SignIn(L"dora", L"dora-pw"));
    static std::vector<std::pair<UINT, WPARAM>> dropped;
    dropped.clear();
    g_droppedMessageHook = [](UINT msg, WPARAM wp, LPARAM) { dropped.push_back({msg, wp}); };
    wb::SetDialogHandler([](HWND) { return IDCANCEL; });
    g_participantWizard = [](HWND, int, CConversationWnd *, bool) {};

    // Every item of the menu bar and of the tray menu as the language
    // library has them, and the items the bar gets by the rights.
    std::vector<UINT> commands;
    for (UINT menuId : {IDM_MAIN, IDM_TRAY}) {
        HMENU menu = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(menuId));
        ASSERT_TRUE(menu);
        MenuCommands(menu, commands);
        DestroyMenu(menu);
    }
    const UINT others[] = {
        1271, 1774, 1898, 1901, 1922, 1923, 1931, 1506, 1565,
        // The accelerators the main window answers.
        1785, 1794, 1800, 1872, 1873, 1874, 1877, 1879, 1889, 1891, 1892, 1893, 1899, 1921,
        // The action pane, the reconnect banner and the sign-in link.
        1394, 1485, 1792, 1890,
        // The contact list's forwarded commands.
        1798, 1932,
        // The controller's (automation and "tqim:" commands).
        1310, 1551, 1795, 1789, 1799, 1895, 1894};
    commands.insert(commands.end(), std::begin(others), std::end(others));
    std::sort(commands.begin(), commands.end());
    commands.erase(std::unique(commands.begin(), commands.end()), commands.end());
    // 1553 comes last, 1775 has its own test, 1552 its own in the sign-in
    // tests, and 1920 opens the chat-room list (a modeless window with its
    // own tests).
    for (UINT skipped : {1552u, 1553u, 1775u, 1920u})
        commands.erase(std::remove(commands.begin(), commands.end(), skipped), commands.end());
    // Nothing selected: the edits have nothing to act on (a rename would
    // wait for the user).
    for (UINT id : commands) {
        main.GetContactsCtrl()->ClearSelection();
        main.SendMessage(WM_COMMAND, id, 0);
        wb::Pump();
    }
    // Private messages of the controller, the contact list, the idle
    // detector and the other windows.
    const std::vector<UINT> messages = {WM_MAIN_ROW_DOUBLECLICKED, WM_MAIN_PROPERTIES, WM_MAIN_ADD_CONTACT,
                                        WM_MAIN_DESTROY_CONVERSATIONS, WM_MAIN_COMPOSE_FONT, WM_MAIN_WIZARD,
                                        WM_MAIN_PREFERENCES, WM_MAIN_CONVERSATION_COUNT, WM_MAIN_BROADCAST_WIZARD,
                                        WM_MAIN_RUN_HANDED_OVER, WM_MAIN_URL_COMMAND, WM_MAIN_JOIN_CHAT,
                                        WM_MAIN_TRY_CHAT_PASSWORD};
    for (UINT msg : messages) {
        main.SendMessage(msg, 0, 0);
        wb::Pump();
    }
    main.SendMessage(WM_COMMAND, 1553, 0);
    wb::Pump();
    std::vector<UINT> ids;
    for (auto &d : dropped)
        ids.push_back(d.first == WM_COMMAND ? LOWORD(d.second) : d.first);
    EXPECT_EQ(std::vector<UINT>(), ids);
}

// A new compose font (message 1058) reaches the conversation and the
// broadcast windows: each applies it to the text already typed.
TEST_F(MainMenus, TheComposeFontReachesConversationAndBroadcastWindows)
{
    ASSERT_EQ(S_OK, SignIn(L"bea", L"bea-pw"));
    CComPtr<ITQContact> bob = holder->LookupUser(L"bob");
    ASSERT_TRUE(bob);
    CConversationWnd *conversation = main.OpenConversationWith(bob, _bstr_t(), 0);
    CConversationWnd *broadcast = OpenBroadcastWindow(bob);
    ASSERT_TRUE(conversation && broadcast);
    auto bold = [](CConversationWnd *w) {
        HWND edit = w->Compose().Edit().m_hWnd;
        SendMessageW(edit, EM_SETSEL, 0, -1);
        CHARFORMAT2W format = {};
        format.cbSize = sizeof format;
        format.dwMask = CFM_BOLD;
        SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
        return (format.dwMask & CFM_BOLD) && (format.dwEffects & CFE_BOLD);
    };
    for (CConversationWnd *w : {conversation, broadcast}) {
        SetWindowTextW(w->Compose().Edit().m_hWnd, L"typed before");
        EXPECT_FALSE(bold(w));
    }
    g_prefsStore.SetComposeFontBold(1);
    g_prefsStore.InvalidateComposeFont();
    main.SendMessage(WM_MAIN_COMPOSE_FONT, 0, 0);
    EXPECT_TRUE(bold(conversation));
    EXPECT_TRUE(bold(broadcast));
    g_prefsStore.SetComposeFontBold(0);
    g_prefsStore.InvalidateComposeFont();
}

// The room-password dialog's message (1092): the main window joins the
// named room with the password typed and answers the conference; a wrong
// password is refused with the reason shown, and without a user nothing is
// tried.
TEST_F(MainMenus, TheMainWindowJoinsARoomWithThePasswordTyped)
{
    Peer bea;
    ASSERT_EQ(S_OK, bea.SignIn(L"bea", L"bea-pw", tls));
    CComPtr<ITQConference> beas;
    ASSERT_EQ(S_OK, ProvUserJoinChat(bea.user, _bstr_t(L"Vault"), _bstr_t(L"vault-pw"), &beas));
    auto tryPassword = [&](const wchar_t *password) {
        wb::ClearBoxes();
        LentPayload room(PostedPasswordRoom, L"Vault"), typed(PostedPassword, password);
        return main.SendMessage(WM_MAIN_TRY_CHAT_PASSWORD, room.Id(), (LPARAM)typed.Id());
    };
    EXPECT_EQ(0, tryPassword(L"vault-pw"));
    EXPECT_TRUE(wb::Boxes().empty());

    ASSERT_EQ(S_OK, SignIn(L"rita", L"rita-pw"));
    EXPECT_EQ(0, tryPassword(L"not-it"));
    EXPECT_EQ(1u, wb::Boxes().size());
    LRESULT answer = tryPassword(L"vault-pw");
    ASSERT_NE(0, answer);
    EXPECT_TRUE(wb::Boxes().empty());
    CComPtr<ITQConference> joined;
    joined.Attach(reinterpret_cast<ITQConference *>(answer));
    EXPECT_EQ(2, ProvConferenceGetParticipantCount(joined));
    ProvConferenceLeave(joined, 0);
    ProvConferenceLeave(beas, 0);
}

// Exit asks each conversation window; one that keeps its conversation
// keeps the client running, and not shutting down.
TEST_F(MainMenus, ExitStopsWhenAConversationWindowStaysOpen)
{
    ASSERT_EQ(S_OK, SignIn(L"dora", L"dora-pw"));
    CComPtr<ITQContact> bob = holder->LookupUser(L"bob");
    ASSERT_TRUE(bob);
    CConversationWnd *window = main.OpenConversationWith(bob, _bstr_t(), 0);
    ASSERT_TRUE(window);
    HWND conversation = window->m_hWnd;
    // The history cannot be written and the user answers No: the window
    // stays.
    SetConversationHistorySaver([](CConversationWnd &) { return false; });
    wb::AnswerBoxes(IDNO);
    main.SendMessage(WM_COMMAND, 1775, 0);
    wb::Pump();
    EXPECT_TRUE(IsWindow(conversation));
    EXPECT_TRUE(IsWindow(main.m_hWnd));
    EXPECT_EQ(0, g_shuttingDown);
    EXPECT_EQ(1, CountConversationWindows());
    // Answered Yes: the window closes, and so does the client.
    wb::AnswerBoxes(IDYES);
    HWND window2 = main.m_hWnd;
    main.SendMessage(WM_COMMAND, 1775, 0);
    EXPECT_FALSE(IsWindow(conversation));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window2); }));
}

// Addresses from the menus and the controller reach the shell only as web
// or plain mail addresses.
TEST_F(MainMenus, OnlyPlainMailAddressesReachTheShell)
{
    const struct {
        const wchar_t *address;
        const wchar_t *opened; // null: refused
    } cases[] = {
        {L"", L"mailto:"},
        {L"bob@example.com", L"mailto:bob@example.com"},
        {L"bob@example.com?attach=C:\\secret.txt", nullptr},
        {L"bob@example.com,eve@example.com", nullptr},
        {L"file:///C:/windows/system32/calc.exe", nullptr},
        {L"bob@example.com\" /c calc", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.address)));
        wb::InstallClientSeams();
        EXPECT_EQ(c.opened != nullptr, main.ComposeEmail(c.address));
        EXPECT_EQ(c.opened ? std::vector<std::wstring>{c.opened} : std::vector<std::wstring>(), Opened());
    }
}

// Pictures of the signed-in window with each of its menus dropped down
// (as the keyboard opens them), taken while the menu is open.
TEST_F(MainMenus, ScreenshotsWithEachMenuOpen)
{
    server.Send(R"(ausettings rita {"mode":2})");
    ASSERT_EQ(S_OK, SignIn(L"rita", L"rita-pw"));
    main.SetWindowPos(HWND_TOP, 40, 40, 300, 420, SWP_SHOWWINDOW);
    wb::Pump();
    static const char *const names[] = {"file", "contacts", "actions", "tools", "help"};
    static int index;
    static HWND window;
    static bool shot;
    window = main.m_hWnd;
    for (index = 0; index < 5; index++) {
        SCOPED_TRACE(names[index]);
        shot = false;
        SetTimer(main.m_hWnd, 77, 300, [](HWND hwnd, UINT, UINT_PTR id, DWORD) WINAPI {
            KillTimer(hwnd, id);
            HWND popup = FindWindowW(L"#32768", nullptr);
            RECT all, r;
            GetWindowRect(window, &all);
            if (popup && GetWindowRect(popup, &r))
                UnionRect(&all, &all, &r);
            shot = popup && wb::SaveScreenPng(all, wb::ScreenshotDir() + "/main-menu-" + names[index] + ".png");
            EndMenu();
        });
        // Alt and the menu's place from the left, as the keyboard would.
        main.PostMessage(WM_SYSCOMMAND, SC_KEYMENU, 0);
        for (int i = 0; i < index; i++)
            main.PostMessage(WM_KEYDOWN, VK_RIGHT, 0);
        main.PostMessage(WM_KEYDOWN, VK_DOWN, 0);
        EXPECT_TRUE(PumpUntil([&] { return shot; }, 5000));
        wb::Pump();
    }
}

} // namespace
