// The tasks pane of a conversation's side panel on the bench: which tasks
// each kind of window gets, the buttons it makes, a click handed to the
// window as its command, and the header folding the pane.
#include <gtest/gtest.h>

#include <vector>

#include "convwnd/convpanes.h"
#include "core/tqclres.h"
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

} // namespace
