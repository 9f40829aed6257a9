// The tasks pane of a conversation's side panel on the bench: which tasks
// each kind of window gets, the buttons it makes, a click handed to the
// window as its command, and the header folding the pane. On the real
// stack: the plug-in buttons of a conversation's pane, and the status line
// with its pictures, clips and notices.
#include "convwnd/convlive.h"
#include "convwnd/convsounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "convwnd/convpanes.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "plugins/plugin.h"
#include "winbench.h"

namespace {

// The pane's owner: records the commands and the fold notices it gets.
class TasksOwner : public CWindowImpl<TasksOwner> {
public:
    DECLARE_WND_CLASS(L"TQTestTasksOwner")
    std::vector<UINT> commands;
    int toggles = 0;
    BEGIN_MSG_MAP(TasksOwner)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(CDropDownCtl::WM_PANE_TOGGLED, OnToggled)
    END_MSG_MAP()
    LRESULT OnCommand(UINT, WPARAM wp, LPARAM, BOOL &)
    {
        commands.push_back(LOWORD(wp));
        return 0;
    }
    LRESULT OnToggled(UINT, WPARAM, LPARAM, BOOL &)
    {
        toggles++;
        return 0;
    }
};

std::vector<UINT> Commands(const std::vector<CConvTasks::Task> &tasks)
{
    std::vector<UINT> out;
    for (const CConvTasks::Task &t : tasks)
        out.push_back(t.command);
    return out;
}

TEST(ConvTasks, EachWindowGetsTheTasksItCanDo)
{
    using T = CConvTasks;
    struct Case {
        T::Kind kind;
        bool web, files, history;
        UINT inviteText;
        std::vector<UINT> commands;
    } cases[] = {
        {T::kConversation, true, true, true, IDS_TASK_INVITE,
         {ID_INVITE, ID_START_WEB_MEETING, ID_CHOOSE_FILE, ID_EMAIL_PARTICIPANTS, ID_SHOW_HISTORY}},
        {T::kConversation, false, false, false, IDS_TASK_INVITE, {ID_INVITE, ID_EMAIL_PARTICIPANTS}},
        {T::kChatRoom, false, true, false, IDS_TASK_INVITE_TO_ROOM, {ID_INVITE, ID_CHOOSE_FILE, ID_EMAIL_PARTICIPANTS}},
        {T::kBroadcast, false, false, true, IDS_TASK_ADD_RECIPIENTS, {ID_INVITE, ID_EMAIL_PARTICIPANTS, ID_SHOW_HISTORY}},
    };
    for (const Case &c : cases) {
        const std::vector<T::Task> tasks = T::ChooseTasks(c.kind, c.web, c.files, c.history);
        EXPECT_EQ(c.commands, Commands(tasks)) << c.kind;
        ASSERT_FALSE(tasks.empty());
        EXPECT_EQ(c.inviteText, tasks[0].text) << "exactly one invite task, first";
    }
}

TEST(ConvTasks, PluginButtonsFillThePaneUpToSixButtons)
{
    struct Case {
        int builtIn, plugins, room;
    } cases[] = {{5, 0, 0}, {5, 3, 1}, {2, 3, 3}, {2, 7, 4}, {4, 1, 1}, {6, 2, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(c.room, CConvTasks::PluginRoom(c.builtIn, c.plugins)) << c.builtIn << " " << c.plugins;
}

TEST(ConvTasks, AClickBecomesTheWindowsCommandAndTheHeaderFoldsThePane)
{
    wb::Host bench{300, 300, L"tasks"};
    TasksOwner owner;
    RECT r = {0, 0, 300, 300};
    ASSERT_TRUE(owner.Create(bench.hwnd(), r, nullptr, WS_CHILD | WS_VISIBLE));
    ShowWindow(bench.hwnd(), SW_SHOW);
    CConvTasks tasks;
    tasks.SetOptions(CConvTasks::kConversation, false, true, true);
    ASSERT_TRUE(tasks.CreatePane(owner.m_hWnd, 154));
    ASSERT_EQ(4, tasks.GetButtonCount());
    const int expanded = tasks.GetPaneHeight();
    EXPECT_GE(expanded, 22 + 4 * 30) << "each button at least 30 pixels";
    tasks.SetWindowPos(nullptr, 0, 100, 154, expanded, SWP_NOZORDER);
    wb::Pump();

    // The e-mail task: its command reaches the window, from the pane.
    CActionButton *mail = tasks.GetButton(2);
    ASSERT_EQ((UINT)ID_EMAIL_PARTICIPANTS, mail->GetCommandId());
    RECT button = {};
    mail->GetClientRect(&button);
    EXPECT_GE(button.bottom, 30);
    wb::Click(mail->m_hWnd, 10, button.bottom / 2);
    wb::Pump();
    EXPECT_EQ(std::vector<UINT>{ID_EMAIL_PARTICIPANTS}, owner.commands);

    // The header folds the pane to its own height and tells the window.
    SendMessageW(tasks.m_hWnd, WM_COMMAND, MAKEWPARAM(CDropDownCtl::IDC_PANE_HEADER, BN_CLICKED),
                 (LPARAM)GetDlgItem(tasks.m_hWnd, CDropDownCtl::IDC_PANE_HEADER));
    EXPECT_EQ(1, owner.toggles);
    EXPECT_FALSE(tasks.IsExpanded());
    EXPECT_EQ(22, tasks.GetPaneHeight());
    EXPECT_EQ(std::vector<UINT>{ID_EMAIL_PARTICIPANTS}, owner.commands) << "the fold is no task";
    tasks.DestroyWindow();
    owner.DestroyWindow();
}

// ---- on the real stack --------------------------------------------------------------

using convlive::ConvLive;

// With web meetings on and three plug-in actions for conversation panes,
// the pane lists the built-in tasks, then plug-in buttons up to six in
// all; a plug-in button opens its address.
TEST_F(ConvLive, TheTasksPaneOffersTheWebMeetingAndThePluginActions)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"tqconvplugins\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    {
        std::ofstream out((folder + L"conv.plx").c_str(), std::ios::binary);
        out << R"(<?xml version="1.0"?><Quillet><plugin><name>Conv</name>
          <action conversation="true" pane="true"><text>One</text><url>https://example.org/one</url></action>
          <action conversation="true" pane="false"><text>Menu only</text><url>https://example.org/menu</url></action>
          <action conversation="true" pane="true"><text>Two</text><url>https://example.org/two</url></action>
          <action pane="true"><text>Main only</text><url>https://example.org/main</url></action>
          <action conversation="true" pane="true"><text>Three</text><url>https://example.org/three</url></action>
          </plugin></Quillet>)";
    }
    LoadPluginsIn(folder, main.m_hWnd);
    const int meetings = g_webMeetingsAvailable;
    Peer &quinn = SignInPeer(L"quinn", L"quinn-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    g_webMeetingsAvailable = 1;
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(quinn, L"Which tasks are there?", conference);
    g_webMeetingsAvailable = meetings;
    ASSERT_TRUE(window);

    CComPtr<ITQUser> user = holder->GetUser();
    const std::vector<CConvTasks::Task> builtIn = CConvTasks::ChooseTasks(
        CConvTasks::kConversation, true, ProvUserIsFileTransferEnabled(user) != 0,
        ProvUserIsPersonalHistoryEnabled(user) != 0);
    CConvTasks &tasks = window->Tasks();
    std::vector<std::wstring> texts;
    for (int i = 0; i < tasks.GetButtonCount(); i++)
        texts.push_back(Str(tasks.GetButton(i)->GetText()));
    std::vector<std::wstring> expected;
    for (const CConvTasks::Task &t : builtIn)
        expected.push_back(Res(t.text));
    for (const wchar_t *plugin : {L"One", L"Two", L"Three"})
        if (expected.size() < 6)
            expected.push_back(plugin);
    EXPECT_EQ(expected, texts);
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), Res(IDS_TASK_WEB_MEETING)));
    ASSERT_EQ(6u, texts.size()) << "at least three built-in tasks, so the pane is full";

    static std::vector<std::wstring> opened;
    opened.clear();
    g_clientSeams.shellExecuteEx = [](SHELLEXECUTEINFOW *info) WINAPI -> BOOL {
        opened.push_back(info->lpFile);
        return TRUE;
    };
    tasks.GetButton((int)builtIn.size())->DoAction();
    EXPECT_EQ(std::vector<std::wstring>{L"https://example.org/one"}, opened);
    ResetClientSeams();

    // Folding the participant pane leaves its header at the top with the
    // tasks right under it; the side panel's own background fills the rest.
    window->ShowControlPanel(true);
    CParticWnd &partic = window->ParticipantPane();
    auto rectOf = [&](HWND child) {
        RECT r = {};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window->m_hWnd, (POINT *)&r, 2);
        return r;
    };
    const RECT side = window->SidePanelRect();
    EXPECT_EQ(side.bottom, rectOf(tasks.m_hWnd).bottom) << "expanded: the tasks at the bottom";
    EXPECT_FALSE(IsWindowVisible(window->SidePanelBack().m_hWnd));
    auto clickHeader = [&] {
        SendMessageW(partic.m_hWnd, WM_COMMAND, MAKEWPARAM(CDropDownCtl::IDC_PANE_HEADER, BN_CLICKED),
                     (LPARAM)GetDlgItem(partic.m_hWnd, CDropDownCtl::IDC_PANE_HEADER));
    };
    clickHeader();
    ASSERT_TRUE(partic.IsCollapsed());
    const RECT header = rectOf(partic.m_hWnd), below = rectOf(tasks.m_hWnd);
    const RECT back = rectOf(window->SidePanelBack().m_hWnd);
    EXPECT_EQ(side.top, header.top);
    EXPECT_EQ(22, header.bottom - header.top);
    EXPECT_EQ(header.bottom, below.top);
    EXPECT_EQ(tasks.GetPaneHeight(), below.bottom - below.top);
    EXPECT_TRUE(IsWindowVisible(window->SidePanelBack().m_hWnd));
    EXPECT_EQ(below.bottom, back.top);
    EXPECT_EQ(side.bottom, back.bottom);
    wb::Pump();
    Shot(window, "conversation-participants-folded.png");
    clickHeader();
    EXPECT_FALSE(partic.IsCollapsed());
    EXPECT_EQ(side.bottom, rectOf(tasks.m_hWnd).bottom);
    EXPECT_FALSE(IsWindowVisible(window->SidePanelBack().m_hWnd));

    g_imWindows.DestroyAll();
    DeleteFileW((folder + L"conv.plx").c_str());
    RemoveDirectoryW(folder.c_str());
}

// The status line: the logged and secure pictures (not texts), the notice
// clip with a status text, the typing clip while the partner types; a run
// of typing notices gives back the text from before it, and a status text
// ends a notice for good.
TEST_F(ConvLive, TheStatusLineShowsPicturesNoticesAndTheTypingClip)
{
    Peer &rosa = SignInPeer(L"rosa", L"rosa-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(rosa, L"Is this logged?", conference);
    ASSERT_TRUE(window);
    CConvStatusBar &bar = window->StatusLine();

    // Whether the server logs the conversation and whether it is secure:
    // pictures with their pop-up texts, not status texts.
    const bool logged = ProvConferenceIsLogged(window->GetConference()) != 0;
    EXPECT_TRUE(IsWindowVisible(bar.LoggedImage().m_hWnd));
    EXPECT_EQ(logged, bar.LoggedImage().GetState() != FALSE);
    EXPECT_EQ(ProvConferenceIsSecure(window->GetConference()) != 0, bar.SecureImage().GetState() != FALSE);
    EXPECT_EQ(std::wstring::npos, window->GetStatusText().find(Res(logged ? IDS_LOGGED : IDS_NOT_LOGGED)));
    wchar_t popup[128] = L"";
    GetWindowTextW(bar.LoggedImage().GetPopup(), popup, 128);
    EXPECT_NE(std::wstring::npos, std::wstring(popup).find(Res(logged ? IDS_LOGGED : IDS_NOT_LOGGED)));
    bar.SetLogged(!logged);
    GetWindowTextW(bar.LoggedImage().GetPopup(), popup, 128);
    EXPECT_NE(std::wstring::npos, std::wstring(popup).find(Res(logged ? IDS_NOT_LOGGED : IDS_LOGGED)));
    bar.SetLogged(logged);
    // The pop-up asks the conversation window for its colours: those of a
    // tooltip, for both pictures.
    for (HWND text : {bar.LoggedImage().GetPopup(), bar.SecureImage().GetPopup()}) {
        ASSERT_EQ(window->m_hWnd, GetParent(text));
        HDC dc = GetDC(text);
        const LRESULT brush = SendMessageW(GetParent(text), WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)text);
        EXPECT_EQ((LRESULT)GetSysColorBrush(COLOR_INFOBK), brush);
        EXPECT_EQ(GetSysColor(COLOR_INFOBK), GetBkColor(dc));
        EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), ::GetTextColor(dc));
        ReleaseDC(text, dc);
    }
    // The pictures sit at the right of the bar, the text between clip and
    // pictures.
    RECT client = {}, loggedRect = {}, secure = {};
    bar.GetClientRect(&client);
    GetWindowRect(bar.LoggedImage().m_hWnd, &loggedRect);
    GetWindowRect(bar.SecureImage().m_hWnd, &secure);
    MapWindowPoints(nullptr, bar.m_hWnd, (POINT *)&loggedRect, 2);
    MapWindowPoints(nullptr, bar.m_hWnd, (POINT *)&secure, 2);
    EXPECT_EQ(client.right - 79, loggedRect.left);
    EXPECT_EQ(client.right - 52, secure.left);
    EXPECT_EQ(18, secure.right - secure.left);

    // The received message's notice plays the notice clip.
    const std::wstring before = window->GetStatusText();
    EXPECT_FALSE(before.empty());
    wchar_t shown[256] = L"";
    GetWindowTextW(bar.TextWindow(), shown, 256);
    EXPECT_EQ(before, shown);
    EXPECT_TRUE(IsWindowVisible(bar.NoticeAnimation()));
    EXPECT_FALSE(IsWindowVisible(bar.TypingAnimation()));

    // Two typing notices, one end: the text from before comes back.
    ASSERT_EQ(S_OK, ProvConferenceSendTyping(conference, 1));
    ASSERT_TRUE(PumpUntil([&] { return !window->GetTypingText().empty(); }));
    EXPECT_NE(std::wstring::npos, window->GetStatusText().find(L"osa"));
    EXPECT_TRUE(IsWindowVisible(bar.TypingAnimation()));
    EXPECT_FALSE(IsWindowVisible(bar.NoticeAnimation()));
    Shot(window, "conversation-status-typing.png");
    bar.SetTypingText(L"Rosa Demo");
    ASSERT_EQ(S_OK, ProvConferenceSendTyping(conference, 0));
    ASSERT_TRUE(PumpUntil([&] { return window->GetTypingText().empty(); }));
    EXPECT_EQ(before, window->GetStatusText());
    EXPECT_FALSE(IsWindowVisible(bar.TypingAnimation()));
    EXPECT_TRUE(IsWindowVisible(bar.NoticeAnimation()));

    // A status text during a notice ends it; the later end changes nothing.
    ASSERT_EQ(S_OK, ProvConferenceSendTyping(conference, 1));
    ASSERT_TRUE(PumpUntil([&] { return !window->GetTypingText().empty(); }));
    window->SetStatusText(L"A notice");
    EXPECT_TRUE(window->GetTypingText().empty());
    EXPECT_FALSE(IsWindowVisible(bar.TypingAnimation()));
    bar.ClearTyping();
    EXPECT_EQ(L"A notice", window->GetStatusText());
    Shot(window, "conversation-status-line.png");

    // Each message shows the logged state and a notice again: a picture is
    // drawn again only when its state changes, a new text draws the text
    // alone.
    wb::Pump();
    auto due = [](HWND w) { return GetUpdateRect(w, nullptr, FALSE) != FALSE; };
    bar.SetLogged(logged);
    bar.SetSecure(bar.SecureImage().GetState() != FALSE);
    window->SetStatusText(L"Another notice");
    EXPECT_FALSE(due(bar.LoggedImage().m_hWnd));
    EXPECT_FALSE(due(bar.SecureImage().m_hWnd));
    EXPECT_TRUE(due(bar.TextWindow()));
    bar.SetLogged(!logged);
    EXPECT_TRUE(due(bar.LoggedImage().m_hWnd));
    bar.SetLogged(logged);
}

// Received messages with the sounds on, as a user has them: each plays its
// sound and shows its notice, and none starts a thread of its own (the
// sounds play on the program's player, the clips from timers).
TEST_F(ConvLive, ReceivedMessagesStartNoThreadEach)
{
    convlive::MessageSounds sounds;
    Peer &rosa = SignInPeer(L"rosa", L"rosa-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(rosa, L"first", conference);
    ASSERT_TRUE(window);
    ASSERT_EQ(sounds.wave, Str(g_prefsStore.GetMessageInSound())) << "the sounds are on";
    ASSERT_TRUE(IsWindowVisible(window->StatusLine().NoticeAnimation()));

    const int kMessages = 24;
    const long before = wb::ThreadsStarted();
    for (int i = 0; i < kMessages; i++) {
        const int entries = window->Record().m_entries.GetCount();
        Say(conference, L"again");
        ASSERT_TRUE(PumpUntil([&] { return window->Record().m_entries.GetCount() > entries; })) << "message " << i;
    }
    const long started = wb::ThreadsStarted() - before;
    EXPECT_LT(started, kMessages / 4) << "threads started for " << kMessages << " messages";
}

} // namespace
