// The sign-in's calls into the client's other windows (see loginhooks.h):
// the registries' closing, the plug-in tabs and the invalid contacts.
#include "loginhooks.h"

#include "archive/arcwindow.h"
#include "broadcast/bcastwindows.h"
#include "broadcast/bcastwnd.h"
#include "chatrooms/roomswindow.h"
#include "core/clientwindows.h"
#include "convwnd/convwindows.h"
#include "history/historyfiles.h"
#include "history/histwindows.h"
#include "controls/notification.h"
#include "dialogs/contactdlgs.h"
#include "plugins/plugintabs.h"

#include "mainwnd.h"

namespace LoginHooks {

void SetConversationWindowsOffline(bool offline)
{
    SetConversationWindowsLoggedOff(offline);
    CBroadcastWindows::SetOfflineAll(offline);
    SetBroadcastWindowOffline(offline);
}
void DestroyConversationWindows()
{
    g_imWindows.DestroyAll();
    g_broadcastWindows.DestroyAll();
}

// The && chain stops at the first refusal, so later groups are not asked, while windows that had
// already agreed stay closed. The received-broadcasts window comes last and is closed with 1
// because its answer counts here; CloseReceivedBroadcasts passes 0 and ignores the result.
bool CloseConversationWindows()
{
    return g_imWindows.CloseAll() && g_broadcastWindows.CloseAll() && CloseBroadcastWindow(1);
}

void CloseReceivedBroadcasts() { CloseBroadcastWindow(0); }
void CloseInvitationDialogs() { g_invWindows.CloseAll(); }

// Closes the windows first and the history files after them, the same order the update check uses.
void CloseHistoryWindows()
{
    g_histWindows.CloseAll();
    g_historyFiles.CloseAll();
}
// The leading :: picks the global function; without it the name would resolve to this hook and
// call itself without end.
void DestroyArchiveResults() { ::DestroyArchiveResults(); }
void DestroyChatRooms() { DestroyChatRoomsWindow(); }
int CountPluginTabPanes() { return CountPluginTabs(); }
void FillPluginTabPanes() { ShowAllHomePages(); }
void CreatePersonalHistory(CMainWindow &main) { main.ApplyHistorySettings(); }
bool ShowBadContacts(CMainWindow &main) { return ShowBadContactsDialog(*main.GetContactsCtrl()); }
void HideNotificationPopup()
{
    // The pop-up may not exist, in which case there is nothing to hide.
    if (g_notification)
        g_notification->Hide();
}
void ApplyContactViewSettings(CMainWindow &main)
{
    // Does nothing while the main window has no contact list.
    if (CContactsCtrl *contacts = main.GetContactsCtrl())
        contacts->ApplyViewSettings();
}
void RebuildActionPane(CMainWindow &main) { main.RefreshActions(); }

} // namespace LoginHooks
