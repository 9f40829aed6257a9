// The main window's commands of the plug-ins, the update check and the
// small dialogs (see maincommands.h).
#include "maincommands.h"

#include "about/aboutdlg.h"
#include "account/changepassword.h"
#include "core/clientwindows.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "dialogs/contactdlgs.h"
#include "dialogs/dialogtools.h"
#include "history/historyfiles.h"
#include "history/histwindows.h"
#include "mainwnd.h"
#include "plugins/browserctl.h"
#include "plugins/pluginsdlg.h"
#include "plugins/plugintabs.h"
#include "update/updatecheck.h"
#include "update/updater.h"

// The cast has no run-time check: it holds only because the object is the CMainWindow that derives
// from this class.
CMainWindow &CMainCommands::Main() { return static_cast<CMainWindow &>(*this); }

namespace {

// Null when signed out, when the contact list is showing or when the selected tab has no pane; the
// key handlers below rely on this to decide whether a page takes the key.
CBrowserCtl *ShownPane(CMainWindow &main)
{
    CPlugin *tab = main.GetSelectedTab();
    return main.IsSignedIn() && tab ? tab->pane : nullptr;
}

} // namespace

LRESULT CMainCommands::OnPluginAction(WORD, WORD id, HWND, BOOL &)
{
    // The menu takes an index from 0, so command 1565 becomes 0 and 1580 becomes 15.
    if (!g_shuttingDown)
        m_pluginMenu.Invoke(id - ID_PLUGIN_ACTION_FIRST, Main().m_hWnd);
    return 0;
}

LRESULT CMainCommands::OnPlugins(WORD, WORD, HWND, BOOL &)
{
    if (!g_shuttingDown && HasPlugins()) {
        CPluginsDlg dialog;
        dialog.DoModal(GetActiveWindow());
    }
    return 0;
}

LRESULT CMainCommands::OnAbout(WORD, WORD, HWND, BOOL &)
{
    if (!g_shuttingDown) {
        CAboutDlg dialog;
        dialog.DoModal(Main().m_hWnd);
    }
    return 0;
}

LRESULT CMainCommands::OnChangePassword(WORD, WORD, HWND, BOOL &)
{
    ITQUser *user = Main().GetUser();
    if (g_shuttingDown || !user || !g_providerHolder)
        return 0;
    _bstr_t password;
    if (RunChangePasswordDialog(user, &password) == IDOK) {
        // The cached login takes the new password only if it already keeps one; otherwise a
        // password change would start saving it.
        LoginInfo cached = g_providerHolder->GetCachedLogin();
        if (cached.savePassword)
            g_providerHolder->UpdateCachedLogin(cached, password);
    }
    // Reached after a cancelled dialog as well as a successful change, so the local copy is wiped
    // either way.
    WipeText(password);
    return 0;
}

LRESULT CMainCommands::OnOrganize(WORD, WORD, HWND, BOOL &)
{
    CMainWindow &main = Main();
    if (g_shuttingDown || !main.IsSignedIn() || !main.IsWindowEnabled())
        return 0;
    CContactsCtrl *contacts = main.GetContactsCtrl();
    // Saved before the dialog runs, because a change there reloads the contact trees.
    contacts->SaveCollapsedFolders();
    COrganizeDlg dialog;
    const bool changed = dialog.Run(contacts->GetSortMode() != 0);
    // The modal dialog pumps messages, so shutdown may have begun since the check at the top.
    if (changed && !g_shuttingDown)
        ReloadAllContactTrees();
    return 0;
}

// Ends in one of four ways: no answer shows a message, a forced exit signs out, an accepted update
// closes the client, and anything else changes nothing.
LRESULT CMainCommands::OnCheckUpdate(WORD, WORD, HWND, BOOL &)
{
    CMainWindow &main = Main();
    if (g_shuttingDown || !main.IsSignedIn())
        return 0;
    const UpdateCheckResult r = CheckClientUpdate(true, main.m_hWnd, nullptr);
    if (!r.answered) {
        ShowResMessage(IDS_UPDATE_CHECK_FAILED);
        return 0;
    }
    // Running the updater wins over a required exit: with both flags set, the client takes the
    // update path and its windows may still refuse to close.
    const bool updateNow = r.runUpdater, required = r.mustExit && !r.runUpdater;
    if (required) {
        // The client may not stay signed in: its windows go without asking.
        g_imWindows.DestroyAll();
        g_broadcastWindows.DestroyAll();
        g_histWindows.CloseAll();
        g_historyFiles.CloseAll();
        CloseBroadcastWindow(0);
        main.AfterLogout(nullptr, false);
        return 0;
    }
    if (!updateNow)
        return 0;
    // Updating closes the client: the windows are asked first.
    if (!g_imWindows.CloseAll() || !CloseBroadcastWindow(1) || !g_broadcastWindows.CloseAll())
        return 0;
    // Reached only once every window asked has agreed, so a refusal leaves the history windows and
    // files open. If the updater then fails to start, the client keeps running with these windows
    // closed.
    g_histWindows.CloseAll();
    g_historyFiles.CloseAll();
    if (RunUpdaterOrWarn())
        main.SendMessage(WM_CLOSE);
    return 0;
}

LRESULT CMainCommands::OnDeleteKey(WORD, WORD, HWND, BOOL &handled)
{
    // With no page showing, handled = FALSE passes the command on, so the key can still act
    // elsewhere.
    if (CBrowserCtl *pane = ShownPane(Main()))
        pane->ExecDelete();
    else
        handled = FALSE;
    return 0;
}

LRESULT CMainCommands::OnEnterKey(WORD, WORD, HWND, BOOL &handled)
{
    // 13 is the carriage return character, sent to the page as if typed.
    if (CBrowserCtl *pane = ShownPane(Main()))
        pane->SendChar(13);
    else
        handled = FALSE;
    return 0;
}

// Tab and Shift+Tab move between the fields of a shown plug-in page; the
// contact list has no fields to move between.
LRESULT CMainCommands::OnField(WORD, WORD id, HWND, BOOL &)
{
    // The argument is true for moving backwards. Without a pane the command still counts as
    // handled and the key does nothing.
    if (CBrowserCtl *pane = ShownPane(Main()))
        pane->FocusAdjacentField(id == ID_KEY_PREVIOUS_FIELD);
    return 0;
}

int CMainCommands::GetActiveTab()
{
    // Plug-in tab indexes start at 0, so one is added to leave 0 for the contact list;
    // SetActiveTab subtracts it again.
    CPlugin *tab = Main().GetSelectedTab();
    return tab ? IndexOfPluginTab(tab) + 1 : 0;
}

void CMainCommands::SetActiveTab(int n)
{
    if (n == 0)
        Main().SelectTab(nullptr);
    else if (CPlugin *tab = PluginTabAt(n - 1))
        Main().SelectTab(tab);
}

LRESULT CMainCommands::OnNextTab(WORD, WORD id, HWND, BOOL &)
{
    if (g_shuttingDown || !Main().IsSignedIn())
        return 0;
    const int tabs = CountPluginTabs();
    if (!tabs)
        return 0;
    // Position 0 is the contact list; the ends wrap around.
    int at = GetActiveTab() + (id == ID_NEXT_TAB ? 1 : -1);
    // With 3 tabs the positions run from 0 to 3: next from 3 gives 4 and wraps to 0, previous from
    // 0 gives -1 and wraps to 3.
    if (at > tabs)
        at = 0;
    if (at < 0)
        at = tabs;
    SetActiveTab(at);
    return 0;
}
