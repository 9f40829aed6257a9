// The main window's view switches, help and information pages, broadcast
// windows, the participant wizard's commands and the contact list's
// forwarded commands (see maincommands.h).
#include "maincommands.h"

#include "broadcast/bcastwnd.h"
#include "core/clientwindows.h"
#include "contacts/contactsctrl.h"
#include "convdlgs/shelllinks.h"
#include "history/historywnd.h"
#include "mainwnd.h"
#include "settings/prefsstore.h"
#include "util/clutilcolors.h"
#include "util/clutilhelp.h"
#include "util/clutilsound.h"
#include "util/postpayload.h"
#include "wizard/partwizard.h"

ParticipantWizardRunner g_participantWizard = RunParticipantWizardForMain;
const wchar_t kInfoPageAddress[] = L"https://www.ostrel.com/quillet/";

namespace {

bool PaneShown(CMainWindow &main) { return main.IsSignedIn() && main.GetSelectedTab() != nullptr; }

} // namespace

void CMainCommands::RunParticipantWizard(int mode, CConversationWnd *window, bool sendFile)
{
    CMainWindow &main = Main();
    if (g_shuttingDown)
        return;
    // Broadcasts and e-mail are asked for by other windows too, while a
    // modal dialog runs.
    const bool checked = mode != kWizardBroadcast && mode != kWizardEmail;
    if (checked && (!main.IsSignedIn() || !main.IsWindowEnabled()))
        return;
    main.GetContactsCtrl()->SaveCollapsedFolders();
    if (g_participantWizard)
        g_participantWizard(main.m_hWnd, mode, window, sendFile);
}

LRESULT CMainCommands::OnWizardCommand(WORD, WORD id, HWND, BOOL &)
{
    switch (id) {
    case ID_START_CONVERSATION:
    case ID_WIZARD_CONVERSATION: RunParticipantWizard(kWizardConversation, nullptr); break;
    case ID_SEND_FILE: RunParticipantWizard(kWizardConversation, nullptr, true); break;
    case ID_SEND_EMAIL: RunParticipantWizard(kWizardEmail, nullptr); break;
    case ID_BROADCAST: RunParticipantWizard(kWizardBroadcast, nullptr); break;
    case ID_WEB_MEETING: RunParticipantWizard(kWizardMeeting, nullptr); break;
    }
    return 0;
}

// 1067 and 1080: the window comes from the controller, by the id of its post
// in lParam.
LRESULT CMainCommands::OnWizardMessage(UINT msg, WPARAM, LPARAM lp, BOOL &)
{
    // The window by the id of the client's own post; another program's
    // value opens nothing.
    CConversationWnd *window = static_cast<CConversationWnd *>(TakePostedPayload(PostedWizardWindow, lp));
    if (lp && !window)
        return 0;
    RunParticipantWizard(msg == WM_MAIN_WIZARD_MESSAGE ? kWizardConversation : kWizardBroadcast, window);
    return 0;
}

// Each window is asked to close first (it may save), then destroyed all
// the same.
LRESULT CMainCommands::OnDestroyConversations(UINT, WPARAM, LPARAM, BOOL &)
{
    g_imWindows.DestroyAll(1);
    g_broadcastWindows.DestroyAll(1);
    return 0;
}

LRESULT CMainCommands::OnComposeFont(UINT, WPARAM, LPARAM, BOOL &)
{
    g_imWindows.ApplyComposeFontAll();
    g_broadcastWindows.ApplyComposeFontAll();
    return 0;
}

LRESULT CMainCommands::OnInfoPage(WORD, WORD, HWND, BOOL &)
{
    if (!g_shuttingDown)
        OpenAddressWithShell(Main().m_hWnd, kInfoPageAddress, L"open");
    return 0;
}

LRESULT CMainCommands::OnToggleSort(WORD, WORD, HWND, BOOL &)
{
    CMainWindow &main = Main();
    main.SetSort(main.GetContactsCtrl()->GetSortMode() ? 0 : 1);
    return 0;
}

LRESULT CMainCommands::OnToggleQuiet(WORD, WORD, HWND, BOOL &)
{
    SetQuietMode(GetQuietMode() ? 0 : 1);
    return 0;
}

LRESULT CMainCommands::OnAlwaysOnTop(WORD, WORD, HWND, BOOL &)
{
    CMainWindow &main = Main();
    main.SetAlwaysOnTop(!main.IsAlwaysOnTop());
    if (main.IsSignedIn())
        g_prefsStore.SetOnTop(main.IsAlwaysOnTop() ? 1 : 0);
    return 0;
}

LRESULT CMainCommands::OnFilter(WORD, WORD id, HWND, BOOL &)
{
    Main().SetShowOnlyOnline(id == ID_FILTER_ONLINE);
    return 0;
}

LRESULT CMainCommands::OnHelp(WORD, WORD, HWND, BOOL &)
{
    if (!g_shuttingDown)
        OpenHelpPage();
    return 0;
}

LRESULT CMainCommands::OnToggleActions(WORD, WORD, HWND, BOOL &)
{
    CMainWindow &main = Main();
    main.ShowActionsPane(!main.IsActionsPaneShown());
    g_prefsStore.SetShowActions(main.IsActionsPaneShown() ? 1 : 0);
    return 0;
}

LRESULT CMainCommands::OnWindowsColors(WORD, WORD, HWND, BOOL &)
{
    CMainWindow &main = Main();
    main.SetWindowsColors(!WindowsColorsMode);
    if (main.IsSignedIn())
        g_prefsStore.SetWindowsColors(WindowsColorsMode ? 1 : 0);
    return 0;
}

LRESULT CMainCommands::OnSelectAll(WORD, WORD, HWND, BOOL &)
{
    if (!PaneShown(Main()))
        Main().GetContactsCtrl()->SelectAll();
    return 0;
}

LRESULT CMainCommands::OnContextMenu(WORD, WORD, HWND, BOOL &)
{
    if (!PaneShown(Main()))
        Main().GetContactsCtrl()->ShowContextMenu();
    return 0;
}

LRESULT CMainCommands::OnShowBroadcasts(WORD, WORD, HWND, BOOL &)
{
    if (!g_shuttingDown)
        ShowBroadcastWindow();
    return 0;
}

LRESULT CMainCommands::OnBroadcastHistory(WORD, WORD, HWND, BOOL &)
{
    if (!g_shuttingDown && Main().IsSignedIn())
        ShowBroadcastHistory();
    return 0;
}

LRESULT CMainCommands::OnSystemBroadcast(WORD, WORD, HWND, BOOL &)
{
    if (!g_shuttingDown && Main().IsSignedIn())
        Main().ShowSystemBroadcastWindow();
    return 0;
}

// The contact list's context menu: a conversation with the selection.
LRESULT CMainCommands::OnSendMessage(WORD, WORD, HWND, BOOL &)
{
    Main().StartConversationWithSelection(Main().GetContactsCtrl());
    return 0;
}

// The contact list's context menu: the history of each selected contact.
LRESULT CMainCommands::OnShowHistory(WORD, WORD, HWND, BOOL &)
{
    CMainWindow &main = Main();
    if (g_shuttingDown || !main.IsSignedIn())
        return 0;
    main.GetContactsCtrl()->ShowHistoryForSelection();
    return 0;
}
