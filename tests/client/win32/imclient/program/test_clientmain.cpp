// The client program's pieces in one process, over the fake provider: the
// controller's named settings, its messages to the main window and the
// hand-over of a loaded history file; the main window's creation, close box,
// exit command and the URL commands it keeps until a user signs in; the
// automation object before and while the controller exists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TQClient.h"
#include "program/appcontroller.h"
#include "automation/clientapi.h"
#include "automation/clientapievents.h"
#include "mainwnd/mainwnd.h"
#include "settings/prefsstore.h"
#include "core/provrecord.h"
#include "support/dialogshot.h"
#include "support/provtest.h"
#include "program/singleinst.h"
#include "util/postpayload.h"
#include "util/tqalist.h"
#include "core/tqclres.h"
#include "wbclient.h"

namespace {

// What the main window handed to the command runner and the sign-in.
std::vector<std::pair<std::wstring, bool>> g_ranCommands;
int g_signInRequests = 0;

void RecordCommand(const wchar_t *text, bool fromAutomation)
{
    g_ranCommands.push_back({text, fromAutomation});
}

void RecordSignIn(HWND)
{
    ++g_signInRequests;
}

// The messages waiting for `hwnd`, taken off the queue without running them.
std::vector<MSG> TakePosted(HWND hwnd)
{
    std::vector<MSG> out;
    MSG msg;
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE))
        if (msg.message != WM_PAINT && msg.message != WM_TIMER)
            out.push_back(msg);
    return out;
}

// The main window over the fake provider, with the controller, as the main
// routine builds them (the window is created hidden).
class MainWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ranCommands.clear();
        g_signInRequests = 0;
        g_shuttingDown = 0;
        g_urlCommandRunner = RecordCommand;
        g_signInStarter = RecordSignIn;
        // What a sign-in asks of the user for the action pane and the
        // contact list: no rights, an empty list, answered without an error
        // box.
        for (const char *member : {"CanUserBroadcast", "CanUserSystemBroadcast", "CanChat", "IsFileTransferEnabled",
                                   "IsConferencingEnabled"})
            world.script.Always(kUserTag, member, FakeReply().Out(0, 0L));
        // The start presence it sets, and the personal history it creates.
        for (const char *member : {"GetRootFolder", "CanModifyContactList", "GetUserSettings", "SetAvailability",
                                   "GetDeviceCount", "GetAuthId", "CreatePersonalHistory"})
            world.script.Always(kUserTag, member, FakeReply());
        // Started by COM: the window does not post its own sign-in.
        main.Init(0, 0, 0, 0, 1, TQPrsInvalid);
        ASSERT_NE(nullptr, main.CreateMain());
        g_appController = &controller;
        controller.SetMainWindow(&main);
    }
    void TearDown() override
    {
        g_appController = nullptr;
        if (main.m_hWnd)
            main.DestroyWindow();
        DrainQuit();
        g_urlCommandRunner = nullptr;
        g_signInStarter = nullptr;
        g_shuttingDown = 0;
    }
    static int DrainQuit()
    {
        MSG msg;
        int code = -1;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                code = (int)msg.wParam;
            else
                DispatchMessageW(&msg);
        }
        return code;
    }

    wb::UserHive hive{L"clientmain"};
    HolderWorld world{false};
    CMainWindow main;
    CAppController controller;
};

TEST_F(MainWorld, TheWindowIsTheHiddenTQMainWithItsTitle)
{
    wchar_t cls[64] = {};
    GetClassNameW(main.m_hWnd, cls, 64);
    EXPECT_STREQ(L"TQMain", cls);
    EXPECT_FALSE(IsWindowVisible(main.m_hWnd));
    wchar_t title[128] = {};
    GetWindowTextW(main.m_hWnd, title, 128);
    EXPECT_EQ(std::wstring((const wchar_t *)LoadAppTitle()), title);
    EXPECT_NE(nullptr, GetMenu(main.m_hWnd));
    EXPECT_EQ(main.m_hWnd, controller.GetMainHwnd());
    // Signed out, the tray tip names the signed-out state.
    EXPECT_EQ(TrayIcon::FormatTip(TQPrsOffline, LoadResString(IDS_TRAY_SIGNED_OUT)), main.GetTrayIcon().Tip());
}

TEST_F(MainWorld, TheCloseBoxHidesAndOnlyTheExitCommandEndsTheLoop)
{
    g_prefsStore.SetShowCloseMessage(0);
    main.BringToFront();
    ASSERT_TRUE(IsWindowVisible(main.m_hWnd));
    main.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(main.m_hWnd));
    EXPECT_FALSE(IsWindowVisible(main.m_hWnd));
    EXPECT_EQ(-1, DrainQuit());

    // A double click on the tray icon brings it back.
    main.SendMessage(WM_MAIN_TRAY, TrayIcon::kId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(main.m_hWnd));

    controller.Exit();
    EXPECT_EQ(0, DrainQuit());
    EXPECT_EQ(nullptr, main.m_hWnd);
    EXPECT_EQ(nullptr, controller.GetMainHwnd());
    EXPECT_EQ(nullptr, MainWindowHandle());
    g_appController = nullptr;
    EXPECT_EQ(nullptr, MainWindowHandle());
    EXPECT_EQ(1, g_shuttingDown);
}

// Closing to the tray tells the user, over the hidden window, that the
// program goes on running, until they tick the box and answer OK; Cancel
// or OK alone keeps the notice coming. The window is never destroyed.
TEST_F(MainWorld, TheCloseNoticeShowsWhileItsSettingIsOnAndTheBoxTurnsItOff)
{
    struct Case {
        const char *name;
        bool tick;
        int answer;
        int settingAfter;
    };
    const Case cases[] = {
        {"ticked, OK", true, IDOK, 0},
        {"not ticked, OK", false, IDOK, 1},
        {"ticked, Cancel", true, IDCANCEL, 1},
    };
    const std::wstring title = (const wchar_t *)LoadAppTitle();
    wb::AnswerBoxes(IDOK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_prefsStore.SetShowCloseMessage(1);
        struct Seen {
            HWND owner = nullptr;
            bool mainVisible = true, boxStartsCleared = false;
            std::wstring caption, text;
        };
        std::vector<Seen> seen;
        wb::SetDialogHandler([&](HWND dialog) {
            Seen s;
            s.owner = GetWindow(dialog, GW_OWNER);
            s.mainVisible = IsWindowVisible(main.m_hWnd) != FALSE;
            s.boxStartsCleared = IsDlgButtonChecked(dialog, IDC_DONT_ASK_AGAIN) == BST_UNCHECKED;
            wchar_t buf[512] = L"";
            GetWindowTextW(dialog, buf, 512);
            s.caption = buf;
            GetDlgItemTextW(dialog, IDC_PROMPT, buf, 512);
            s.text = buf;
            seen.push_back(s);
            if (c.tick)
                CheckDlgButton(dialog, IDC_DONT_ASK_AGAIN, BST_CHECKED);
            if (&c == cases) {
                EXPECT_TRUE(ShotDialog(dialog, "close-notice"));
            }
            return c.answer;
        });
        main.BringToFront();
        main.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(main.m_hWnd, seen[0].owner);
        EXPECT_FALSE(seen[0].mainVisible) << "the window is hidden before the notice";
        EXPECT_TRUE(seen[0].boxStartsCleared);
        EXPECT_EQ(title, seen[0].caption);
        EXPECT_NE(std::wstring::npos, seen[0].text.find(title)) << "the notice names the program";
        EXPECT_EQ(std::wstring::npos, seen[0].text.find(L"%s"));
        EXPECT_EQ(c.settingAfter, g_prefsStore.GetShowCloseMessage());
        EXPECT_TRUE(IsWindow(main.m_hWnd));
        EXPECT_FALSE(IsWindowVisible(main.m_hWnd));

        // The close command goes the same way; with the setting off it is
        // silent.
        seen.clear();
        main.BringToFront();
        main.SendMessage(WM_COMMAND, 1781, 0);
        EXPECT_EQ(c.settingAfter ? 1u : 0u, seen.size());
        EXPECT_TRUE(IsWindow(main.m_hWnd));
        EXPECT_FALSE(IsWindowVisible(main.m_hWnd));
    }
    wb::SetDialogHandler(nullptr);
    wb::StopAnsweringBoxes();
    EXPECT_EQ(-1, DrainQuit());
}

TEST_F(MainWorld, UrlCommandsWaitForTheSignInAndRunInOrderAfterIt)
{
    main.RunUrlCommand(L"tqim:open", false);
    main.RunUrlCommand(L"tqim:preferences", true);
    EXPECT_EQ(2, main.PendingCommandCount());
    EXPECT_TRUE(g_ranCommands.empty());
    DrainQuit();
    EXPECT_EQ(2, g_signInRequests);

    ASSERT_EQ(S_OK, world.SignIn());
    main.AfterLogin(world.user);
    EXPECT_TRUE(main.IsSignedIn());
    ASSERT_EQ(2u, g_ranCommands.size());
    EXPECT_EQ(L"tqim:open", g_ranCommands[0].first);
    EXPECT_FALSE(g_ranCommands[0].second);
    EXPECT_EQ(L"tqim:preferences", g_ranCommands[1].first);
    EXPECT_TRUE(g_ranCommands[1].second);
    EXPECT_EQ(0, main.PendingCommandCount());

    // Signed in, a command runs at once; signed out again, it waits.
    main.RunUrlCommand(L"tqim:close", false);
    EXPECT_EQ(3u, g_ranCommands.size());
    main.AfterLogout();
    main.RunUrlCommand(L"tqim:exit", false);
    EXPECT_EQ(3u, g_ranCommands.size());
    EXPECT_EQ(1, main.PendingCommandCount());
}

TEST_F(MainWorld, ACommandOfASecondInstanceIsReadFromItsBlock)
{
    std::wstring suffix = L"-main-" + std::to_wstring(GetCurrentProcessId());
    std::wstring names[4] = {L"OstrelQuilletMap" + suffix, L"URLCommandMap" + suffix,
                             L"OstrelQuilletURLCommandLock" + suffix, L"TQMain"};
    SingleInstanceNames saved = g_singleInstanceNames;
    g_singleInstanceNames = {names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str()};
    ASSERT_EQ(S_OK, world.SignIn());
    main.AfterLogin(world.user);
    SendUrlToRunningInstance(main.m_hWnd, L"\"tqim:sendIM?userID=bob\"");
    g_singleInstanceNames = saved;
    // Copied while the sender waits, run once it was answered.
    EXPECT_TRUE(g_ranCommands.empty());
    wb::Pump();
    ASSERT_EQ(1u, g_ranCommands.size());
    EXPECT_EQ(L"tqim:sendIM?userID=bob", g_ranCommands[0].first);
    EXPECT_FALSE(g_ranCommands[0].second);
}

TEST_F(MainWorld, TheStartupCommandLosesItsQuotes)
{
    main.QueueStartupCommand(L"\"tqim:import?filename=c:\\a.tqx\"");
    ASSERT_EQ(S_OK, world.SignIn());
    main.AfterLogin(world.user);
    ASSERT_EQ(1u, g_ranCommands.size());
    EXPECT_EQ(L"tqim:import?filename=c:\\a.tqx", g_ranCommands[0].first);
}

TEST_F(MainWorld, TheControllerPostsItsCommandsAndMessagesToTheMainWindow)
{
    struct Case {
        const char *what;
        std::function<void()> call;
        UINT message;
        WPARAM wp;
        LPARAM lp;
    };
    CConversationWnd *conv = reinterpret_cast<CConversationWnd *>(0x1234);
    const Case cases[] = {
        {"about", [&] { controller.ShowAboutDialog(); }, WM_COMMAND, 1799, 0},
        {"add contact", [&] { controller.AddContactCommand(); }, WM_COMMAND, 1788, 0},
        {"exit", [&] { controller.Exit(); }, WM_COMMAND, 1775, 0},
        {"import", [&] { controller.ShowImportDialog(); }, WM_COMMAND, 1894, 0},
        {"archive", [&] { controller.SearchArchive(); }, WM_COMMAND, 1901, 0},
        {"sign in", [&] { controller.LogIn(); }, WM_COMMAND, 1551, 0},
        {"wizard", [&] { controller.ShowStartConversationWizard(); }, WM_USER + 43, 0, 0},
        {"invite wizard", [&] { controller.ShowInviteWizard(conv); }, WM_USER + 43, 0, (LPARAM)conv},
        {"broadcast wizard", [&] { controller.ShowInviteWizardForConversation(conv); }, WM_USER + 56, 0,
         (LPARAM)conv},
        {"preferences", [&] { controller.ShowPreferences(3); }, WM_USER + 49, 3, 0},
        {"properties", [&] { controller.ShowProperties(); }, WM_USER + 25, 0, 0},
        {"empty user", [&] { EXPECT_EQ(nullptr, controller.StartConversation(_bstr_t(L""), _bstr_t(L"hi"))); },
         WM_USER + 43, 0, 0},
        {"add without user", [&] { EXPECT_EQ(1, controller.AddContact(_bstr_t(), _bstr_t(L"f"))); }, WM_USER + 29,
         0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        std::vector<MSG> posted = TakePosted(main.m_hWnd);
        ASSERT_EQ(1u, posted.size());
        EXPECT_EQ(c.message, posted[0].message);
        EXPECT_EQ(c.wp, posted[0].wParam);
        // A conversation window travels by the id of the post.
        const void *window = TakePostedPayload(PostedWizardWindow, posted[0].lParam);
        EXPECT_EQ(c.lp, window ? (LPARAM)window : posted[0].lParam);
    }

    // The room name travels as a copy the receiver takes by its id and
    // frees.
    controller.JoinChat(_bstr_t(L"lobby"));
    std::vector<MSG> posted = TakePosted(main.m_hWnd);
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ((UINT)WM_USER + 31, posted[0].message);
    wchar_t *room = static_cast<wchar_t *>(TakePostedPayload(PostedChatName, posted[0].wParam));
    ASSERT_NE(nullptr, room);
    EXPECT_STREQ(L"lobby", room);
    free(room);
}

// Accepting an invitation carries a reference of the poster's to the
// conference; the main window releases it once.
TEST_F(MainWorld, AcceptedInvitationReleasesTheReferenceItCarries)
{
    struct Counted : IUnknown {
        LONG refs = 1;
        STDMETHODIMP QueryInterface(REFIID, void **out) override
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
        STDMETHODIMP_(ULONG) Release() override { return --refs; }
    } object;
    object.AddRef();
    controller.AcceptInvitation(reinterpret_cast<ITQConference *>(&object));
    DrainQuit();
    EXPECT_EQ(1, object.refs);
}

TEST_F(MainWorld, NamedSettingsReadAndWriteTheStoreByKind)
{
    struct Case {
        const wchar_t *name;
        const wchar_t *value;
        const wchar_t *readBack;
    };
    const Case cases[] = {
        {L"StartMinimized", L"1", L"1"},
        {L"startminimized", L"0", L"0"}, // names without regard to case
        {L"UseBackgroundImage", L"2", L"1"},  // any number but 0 is on
        {L"UseBackgroundImage", L"abc", L"0"}, // not a number: off
        {L"FrameColor", L"255", L"255"},
        {L"FrameColor", L"x", L"0"},
        {L"Language", L"DE", L"DE"},
        {L"ConversationSavePath", L"c:\\logs", L"c:\\logs"},
        {L"DownloadPath", L"c:\\down", L""}, // written, never read back
        {L"NoSuchSetting", L"1", L""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        controller.SetSetting(c.name, c.value);
        EXPECT_STREQ(c.readBack, (const wchar_t *)controller.GetSetting(c.name));
    }
    EXPECT_EQ(_bstr_t(L"c:\\down"), g_prefsStore.ReadLocalString(L"DownloadPath", L""));
    EXPECT_STREQ(L"", (const wchar_t *)controller.GetSetting(nullptr));
}

TEST_F(MainWorld, ABroadcastNeedsTheRightAndAtLeastOneKnownUser)
{
    ASSERT_EQ(S_OK, world.SignIn());
    CAList ids;
    _bstr_t unknown(L"nobody");
    ids.AddTail((BSTR)unknown);

    // Without the right: string 280, no window, nothing posted.
    world.script.Always(kUserTag, "CanUserBroadcast", FakeReply().Out(0, 0L));
    wb::ClearBoxes();
    EXPECT_EQ(nullptr, controller.StartBroadcast(ids, _bstr_t(L"hi")));
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(std::wstring((const wchar_t *)LoadResString(IDS_NO_BROADCAST_RIGHT)), wb::Boxes()[0].text);
    EXPECT_TRUE(TakePosted(main.m_hWnd).empty());

    // With it: ids nobody knows open nothing; no ids open the wizard.
    world.script.Always(kUserTag, "CanUserBroadcast", FakeReply().Out(0, 1L));
    world.script.Always(kUserTag, "LookupUser", FakeReply(E_FAIL));
    EXPECT_EQ(nullptr, controller.StartBroadcast(ids, _bstr_t(L"hi")));
    EXPECT_TRUE(TakePosted(main.m_hWnd).empty());
    CAList none;
    EXPECT_EQ(nullptr, controller.StartBroadcast(none, _bstr_t()));
    std::vector<MSG> posted = TakePosted(main.m_hWnd);
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ((UINT)WM_USER + 56, posted[0].message);
    EXPECT_EQ(1u, wb::Boxes().size());
    world.script.Forget(kUserTag, "CanUserBroadcast");
    world.script.Forget(kUserTag, "LookupUser");
}

TEST_F(MainWorld, PostedProviderEventsAreFreedAndALostConnectionSignsOut)
{
    ASSERT_EQ(S_OK, world.SignIn());
    main.AfterLogin(world.user);
    const ULONG userRefs = Refs(world.user);
    for (UINT msg : {(UINT)WM_PROV_PRESENCE, (UINT)WM_PROV_MESSAGE, (UINT)WM_PROV_SETTINGSCHANGED}) {
        ProviderEventRecord *record = NewProviderEventRecord();
        record->user = world.user;
        PostProviderEventRecord(main.m_hWnd, msg, 0, ProviderEventRecordPtr(record));
    }
    DrainQuit();
    EXPECT_EQ(userRefs, Refs(world.user));
    EXPECT_TRUE(main.IsSignedIn());

    // Another user's lost connection leaves this one signed in.
    CComPtr<ITQUser> other = world.script.Make<ITQUser>(L"other user");
    ProviderEventRecord *record = NewProviderEventRecord();
    record->user = other;
    PostProviderEventRecord(main.m_hWnd, WM_PROV_DISCONNECTED, 1, ProviderEventRecordPtr(record));
    DrainQuit();
    EXPECT_TRUE(main.IsSignedIn());

    record = NewProviderEventRecord();
    record->user = world.user;
    PostProviderEventRecord(main.m_hWnd, WM_PROV_DISCONNECTED, 1, ProviderEventRecordPtr(record));
    DrainQuit();
    EXPECT_FALSE(main.IsSignedIn());
    EXPECT_EQ(TrayIcon::FormatTip(TQPrsOffline, LoadResString(IDS_TRAY_SIGNED_OUT)), main.GetTrayIcon().Tip());
}

// A lost connection keeps the session: the banner shows and the retry timer
// runs with the first delay (15 s less 12 s for a random value of 0). A
// sign-out at the station or by an administrator ends it with its message.
TEST_F(MainWorld, ALostConnectionWaitsToReconnectAndASignOutByTheServerDoesNot)
{
    wb::InstallClientSeams();
    wb::SetRandomValues({0});
    wb::AnswerBoxes(IDOK);
    ASSERT_EQ(S_OK, world.SignIn());
    const struct {
        TQDisconnectReason reason;
        bool reconnects;
    } cases[] = {{TQDiscUnknown, true}, {TQDiscAddrDeleted, true}, {TQDiscStation, false}, {TQDiscAdmin, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.reason);
        wb::ClearBoxes();
        main.AfterLogin(world.user);
        ProviderEventRecord *record = NewProviderEventRecord();
        record->user = world.user;
        PostProviderEventRecord(main.m_hWnd, WM_PROV_DISCONNECTED, c.reason, ProviderEventRecordPtr(record));
        DrainQuit();
        EXPECT_FALSE(main.IsSignedIn());
        EXPECT_EQ(c.reconnects, main.IsReconnectPending());
        EXPECT_EQ(c.reconnects, wb::HasTimer(main, CMainWindow::kReconnectTimer));
        EXPECT_EQ(c.reconnects, ::IsWindowVisible(main.GetReconnectBanner()) != FALSE);
        EXPECT_FALSE(::IsWindowVisible(main.GetAvailCtrl()));
        if (c.reconnects) {
            for (const wb::TimerRecord &t : wb::Timers()) {
                if (t.id == CMainWindow::kReconnectTimer) {
                    EXPECT_EQ(3000u, t.ms);
                }
            }
            EXPECT_TRUE(wb::Boxes().empty());
        } else {
            ASSERT_EQ(1u, wb::Boxes().size());
            EXPECT_EQ(std::wstring((const wchar_t *)LoadResString(IDS_SIGNED_OUT_BY_SERVER)), wb::Boxes()[0].text);
        }
        // Signed in again and out: the session ends (while it waits to
        // reconnect, nobody is signed in to sign out).
        main.AfterLogin(world.user);
        main.AfterLogout();
        EXPECT_FALSE(wb::HasTimer(main, CMainWindow::kReconnectTimer));
        EXPECT_FALSE(::IsWindowVisible(main.GetReconnectBanner()));
    }
    wb::RestoreClientSeams();
}

TEST(TrayTip, TheTipNamesTheTitleAndTheStatusWithinItsSize)
{
    const std::wstring title = (const wchar_t *)LoadAppTitle();
    const std::wstring available = (const wchar_t *)LoadResString(IDS_PRESENCE_AVAILABLE);
    struct Case {
        TQPresenceState presence;
        std::wstring status;
        std::wstring tip;
    } cases[] = {
        {TQPrsAvailable, L"", title + L" - " + available}, // Available says so without a text
        {TQPrsAvailable, L"At my desk", title + L" - At my desk"},
        {TQPrsBusy, L"", title + L" - "},
        {TQPrsAway, std::wstring(300, L'x'), (title + L" - " + std::wstring(300, L'x')).substr(0, 127)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.tip, TrayIcon::FormatTip(c.presence, _bstr_t(c.status.c_str())));
    EXPECT_EQ((UINT)IDI_TRAY_AWAY, TrayIcon::IconId(TQPrsIdle));
    EXPECT_EQ((UINT)IDI_TRAY_OFFLINE, TrayIcon::IconId(TQPrsUnknown));
}

// A conversation window waiting for its earlier history.
struct LoadTarget : HistoryLoadTarget {
    long ShowEventText(ITQHistoryFile *) override { return ++shown; }
    long shown = 0;
};

TEST_F(MainWorld, OnlyThePendingWindowGetsTheNextHistoryLoadOnce)
{
    LoadTarget first, second;
    controller.SetPendingEventWindow(&first);
    controller.OnHistoryLoadFile(nullptr);
    controller.OnHistoryLoadFile(nullptr);
    EXPECT_EQ(1, first.shown);

    // A window destroyed while it waits is forgotten; another window's
    // destruction leaves the waiting one alone.
    controller.SetPendingEventWindow(&second);
    controller.ForgetPendingEventWindow(&first);
    EXPECT_EQ(&second, controller.GetPendingEventWindow());
    controller.ForgetPendingEventWindow(&second);
    controller.OnHistoryLoadFile(nullptr);
    EXPECT_EQ(0, second.shown);

    // No open document for the file: nothing to save.
    EXPECT_EQ(0, controller.OnHistoryWriteFile(nullptr));
}

TEST_F(MainWorld, TheAutomationObjectAnswersEFailWithoutTheController)
{
    CComPtr<ITQClient2> api;
    ASSERT_EQ(S_OK, CIMClientApi::_CreatorClass::CreateInstance(nullptr, IID_ITQClient2, (void **)&api));
    // Every client gets the same living object.
    CComPtr<ITQClient2> again;
    ASSERT_EQ(S_OK, CIMClientApi::_CreatorClass::CreateInstance(nullptr, IID_ITQClient2, (void **)&again));
    EXPECT_EQ(api.p, again.p);

    long hwnd = 0, loggedIn = 5;
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, api->GetHWND(&hwnd));
    EXPECT_EQ((long)(LONG_PTR)main.m_hWnd, hwnd);
    EXPECT_EQ(S_OK, api->IsLoggedIn(&loggedIn));
    EXPECT_EQ(0, loggedIn);
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"FrameColor"), _bstr_t(L"77")));
    ASSERT_EQ(S_OK, api->GetSetting(_bstr_t(L"FrameColor"), &text));
    EXPECT_STREQ(L"77", text);
    SysFreeString(text);

    g_appController = nullptr;
    EXPECT_EQ(E_FAIL, api->GetHWND(&hwnd));
    EXPECT_EQ(0, hwnd);
    EXPECT_EQ(E_FAIL, api->Exit());
    EXPECT_EQ(E_FAIL, api->GetSetting(_bstr_t(L"FrameColor"), &text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(E_FAIL, api->URLCommand(_bstr_t(L"tqim:open")));
    EXPECT_TRUE(TakePosted(main.m_hWnd).empty());
}

TEST_F(MainWorld, AnAutomationUrlCommandWithNobodySignedInIsRefused)
{
    g_urlCommandWaitRounds = 2;
    g_urlCommandWaitMs = 1;
    CComPtr<ITQClient2> api;
    ASSERT_EQ(S_OK, CIMClientApi::_CreatorClass::CreateInstance(nullptr, IID_ITQClient2, (void **)&api));
    wb::ClearBoxes();
    EXPECT_EQ(E_FAIL, api->URLCommand(_bstr_t(L"tqim:open")));
    EXPECT_EQ(1, g_signInRequests);
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(std::wstring((const wchar_t *)LoadResString(IDS_URL_NOT_SIGNED_IN)), wb::Boxes()[0].text);

    // Signed in, the text goes to the main window, which runs it.
    ASSERT_EQ(S_OK, world.SignIn());
    main.AfterLogin(world.user);
    EXPECT_EQ(S_OK, api->URLCommand(_bstr_t(L"tqim:open")));
    DrainQuit();
    ASSERT_EQ(1u, g_ranCommands.size());
    EXPECT_EQ(L"tqim:open", g_ranCommands[0].first);
    EXPECT_TRUE(g_ranCommands[0].second);
    g_urlCommandWaitRounds = 12;
    g_urlCommandWaitMs = 250;
}

} // namespace
