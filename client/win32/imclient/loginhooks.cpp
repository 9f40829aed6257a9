// The sign-in's calls into windows not built yet (see loginhooks.h): none
// of those windows exists, so there is nothing to do.
#include "loginhooks.h"

#include "notification.h"

#include "mainwnd.h"

namespace LoginHooks {

void SetConversationWindowsOffline(bool) {}
void DestroyConversationWindows() {}
bool CloseConversationWindows() { return true; }
void CloseReceivedBroadcasts() {}
void CloseInvitationDialogs() {}
void CloseHistoryWindows() {}
void DestroyArchiveResults() {}
void DestroyChatRooms() {}
void SaveRecentChatRooms(bool) {}
void ForgetRecentChatRooms() {}
int CountPluginTabPanes() { return 0; }
void FillPluginTabPanes() {}
void CreatePersonalHistory(CMainWindow &) {}
void OpenPendingChats(CMainWindow &) {}
bool ShowBadContacts(CMainWindow &) { return false; }
void HideNotificationPopup()
{
    if (g_notification)
        g_notification->Hide();
}
void ApplyContactViewSettings(CMainWindow &) {}
void RebuildActionPane(CMainWindow &main) { main.RefreshActions(); }

} // namespace LoginHooks
