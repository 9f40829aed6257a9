// The tasks pane of a conversation window's side panel (see convpanes.h).
#include "convpanes.h"

#include <algorithm>

#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "util/bstrtext.h"

namespace {

// Turns the options and plug-in actions stored beforehand into a column of buttons, once, when the
// pane is created. Both must therefore be set before CreatePane, since later changes add or remove
// no button. The same button measurement serves the pane's reported height and the stacking on
// WM_SIZE, so the two agree for equal widths. A click on a button comes back as WM_COMMAND and is
// posted on to the owner.
const int kHeaderHeight = 22;
const int kMinButtonHeight = 30;
const int kMaxButtons = 6;

// A button's height at `width`: its text on one line, or wrapped when that
// is wider; at least 30 pixels.
int ButtonHeight(CActionButton &button, int width)
{
    int w = 0, h = 0;
    button.MeasureText(&w, &h);
    if (w > width) {
        int right = 0;
        button.MeasureLayout(width, &right, &h);
    }
    return std::max(h, kMinButtonHeight);
}

} // namespace

std::vector<CConvTasks::Task> CConvTasks::ChooseTasks(Kind kind, bool webMeetings, bool fileSending, bool history)
{
    std::vector<Task> tasks;
    switch (kind) {
    case kBroadcast:
        tasks.push_back({IDS_TASK_ADD_RECIPIENTS, IDB_ACTION_BROADCAST, ID_INVITE});
        break;
    case kChatRoom:
        tasks.push_back({IDS_TASK_INVITE_TO_ROOM, IDB_HEADER_CHAT_ROOM, ID_INVITE});
        break;
    // An ordinary conversation, and any value outside the enum, gets the plain invitation.
    default:
        tasks.push_back({IDS_TASK_INVITE, IDB_TASK_INVITE, ID_INVITE});
        break;
    }
    if (webMeetings)
        tasks.push_back({IDS_TASK_WEB_MEETING, IDB_ACTION_WEB_MEETING, ID_START_WEB_MEETING});
    if (fileSending)
        tasks.push_back({IDS_SEND_FILE, IDB_ACTION_SEND_FILE, ID_CHOOSE_FILE});
    // Added without a condition, so the list holds at least two tasks (invite and e-mail) and at
    // most five.
    tasks.push_back({IDS_TASK_EMAIL, IDB_TASK_EMAIL, ID_EMAIL_PARTICIPANTS});
    if (history)
        tasks.push_back({IDS_TASK_HISTORY, IDB_TASK_HISTORY, ID_SHOW_HISTORY});
    return tasks;
}

int CConvTasks::PluginRoom(int builtIn, int plugins)
{
    if (plugins <= 0)
        return 0;
    // With 5 tasks and 3 plug-ins this is min(8, 6) - 5 = 1; with 2 and 1 it is min(3, 6) - 2 = 1.
    // The outer max keeps the result from going negative when the tasks alone exceed the limit.
    return std::max(0, std::min(builtIn + plugins, kMaxButtons) - builtIn);
}

void CConvTasks::SetOptions(Kind kind, bool webMeetings, bool fileSending, bool history)
{
    m_kind = kind;
    m_webMeetings = webMeetings;
    m_fileSending = fileSending;
    m_history = history;
}

bool CConvTasks::CreatePane(HWND owner, int width)
{
    // These fields are set before Create because WM_SIZE can arrive while the window is being
    // made, and its handler already reads the header height and the expanded state.
    m_owner = owner;
    m_ownerDrawn = TRUE;
    m_expanded = TRUE;
    m_headerHeight = kHeaderHeight;
    m_width = width;
    RECT r = {0, 0, width, kHeaderHeight};
    if (!Create(owner, r, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
        return false;
    SetHeaderText(Text(LoadResString(IDS_ACTIONS_TITLE)));
    SetHeaderColors(kConvPaneHeaderColor, RGB(255, 255, 255));
    SetBackColor(kConvTasksBackColor);
    const std::vector<Task> tasks = ChooseTasks(m_kind, m_webMeetings, m_fileSending, m_history);
    for (const Task &task : tasks) {
        std::unique_ptr<CActionButton> button(new CActionButton);
        button->SetTextId(task.text);
        button->SetImageId(task.bitmap);
        button->SetCommandId(task.command);
        m_buttons.push_back(std::move(button));
    }
    const int room = PluginRoom((int)tasks.size(), (int)m_plugins.size());
    for (int i = 0; i < room; i++) {
        std::unique_ptr<CActionButton> button(new CActionButton);
        SetUpPaneActionButton(*button, m_plugins[(size_t)i]);
        m_buttons.push_back(std::move(button));
    }
    // The buttons start with empty rectangles; OnPaneSize gives them their places. The command id
    // doubles as the child window id, which WM_COMMAND later carries.
    for (std::unique_ptr<CActionButton> &button : m_buttons) {
        RECT empty = {0, 0, 0, 0};
        if (!button->Create(m_hWnd, empty, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, button->GetCommandId()))
            return false;
    }
    m_contentHeight = ComputeHeight(width);
    return true;
}

int CConvTasks::ComputeHeight(int width)
{
    int total = 0;
    for (std::unique_ptr<CActionButton> &button : m_buttons)
        total += ButtonHeight(*button, width);
    return total;
}

int CConvTasks::GetPaneHeight()
{
    RECT client = {};
    if (m_hWnd)
        GetClientRect(&client);
    // A client width of zero, as before the window exists, falls back to the width given to
    // CreatePane. Three buttons of 30 pixels give 22 + 90 = 112 expanded and 22 collapsed.
    const int width = client.right > 0 ? client.right : m_width;
    if (m_expanded)
        m_contentHeight = ComputeHeight(width);
    return m_headerHeight + (m_expanded ? m_contentHeight : 0);
}

LRESULT CConvTasks::OnPaneSize(UINT, WPARAM, LPARAM lp, BOOL &handled)
{
    const int width = LOWORD(lp);
    Layout();
    if (width > 0 && !m_buttons.empty()) {
        int y = m_headerHeight;
        for (std::unique_ptr<CActionButton> &button : m_buttons) {
            const int h = ButtonHeight(*button, width);
            // Collapsed buttons are hidden but still placed one below the other.
            button->SetWindowPos(nullptr, 0, y, width, h, SWP_NOZORDER | SWP_NOACTIVATE |
                                                              (m_expanded ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
            y += h;
        }
    }
    handled = TRUE;
    return 0;
}

// Both the id and the sending window must match, so a command from a menu or accelerator, which
// has no window, goes on to the base class. The command is posted, not sent, so the owner acts on
// it after this handler has returned; its lParam is the pane, not the button.
LRESULT CConvTasks::OnButtonCommand(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    const UINT id = LOWORD(wp);
    for (std::unique_ptr<CActionButton> &button : m_buttons)
        if (button->GetCommandId() == id && (HWND)lp == button->m_hWnd) {
            ::PostMessageW(m_owner, WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)m_hWnd);
            return 0;
        }
    handled = FALSE;
    return 0;
}
