// What signing in, losing the connection and signing out ask of the
// client's other windows and services: the conversation, broadcast,
// invitation and history windows through their registries
// (clientwindows.h, histwindows.h); the plug-in tabs' panes and the invalid
// contacts' dialog; the chat-room list and the archive results; the
// notification pop-up. The main window calls them where they belong.
#ifndef LOGINHOOKS_H
#define LOGINHOOKS_H

#include "tqcontract.h"

class CMainWindow;

namespace LoginHooks {

// Conversation and broadcast windows and the received-broadcasts window.
void SetConversationWindowsOffline(bool offline);
void DestroyConversationWindows();
// Closes them for a sign-out, asking where they ask; false at the first
// refusal.
bool CloseConversationWindows();
void CloseReceivedBroadcasts();
void CloseInvitationDialogs();
void CloseHistoryWindows();
void DestroyArchiveResults();
void DestroyChatRooms();
// The recent chat rooms: written (unless `write` is false) when they
// changed, then forgotten.
void SaveRecentChatRooms(bool write);
void ForgetRecentChatRooms();
// Plug-in tab panes.
int CountPluginTabPanes();
void FillPluginTabPanes();
// The personal history object.
void CreatePersonalHistory(CMainWindow &main);
// The contacts found invalid after loading; true when the lists must be
// refreshed.
bool ShowBadContacts(CMainWindow &main);
// Hides the notification pop-up.
void HideNotificationPopup();
// The contact list's view settings and the action pane.
void ApplyContactViewSettings(CMainWindow &main);
void RebuildActionPane(CMainWindow &main);

} // namespace LoginHooks

#endif
