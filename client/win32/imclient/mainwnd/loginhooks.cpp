// The sign-in's calls into the client's other windows (see loginhooks.h):
// the registries' closing, the plug-in tabs, the conferences to reopen and
// the invalid contacts.
#include "loginhooks.h"

#include "archive/arcwindow.h"
#include "broadcast/bcastwindows.h"
#include "broadcast/bcastwnd.h"
#include "chatrooms/roomswindow.h"
#include "clientwindows.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "eventwindows.h"
#include "provcalls.h"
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

bool CloseConversationWindows()
{
    return g_imWindows.CloseAll() && g_broadcastWindows.CloseAll() && CloseBroadcastWindow(1);
}

void CloseReceivedBroadcasts() { CloseBroadcastWindow(0); }
void CloseInvitationDialogs() { g_invWindows.CloseAll(); }

void CloseHistoryWindows()
{
    g_histWindows.CloseAll();
    g_historyFiles.CloseAll();
}
void DestroyArchiveResults() { ::DestroyArchiveResults(); }
void DestroyChatRooms() { DestroyChatRoomsWindow(); }
int CountPluginTabPanes() { return CountPluginTabs(); }
void FillPluginTabPanes() { ShowAllHomePages(); }
void CreatePersonalHistory(CMainWindow &main) { main.ApplyHistorySettings(); }
// The conferences the provider still holds after a sign-in: a room whose
// window is open takes its conference back; a conference without a window
// that is a room, or not two people, or has invitees, shows its invitation
// when the user is only invited and opens a window otherwise.
void OpenPendingChats(CMainWindow &main)
{
    // Off for now: reopening the pending conferences after a sign-in opened
    // a second window beside the one a room join opens (the room windows'
    // tests found no single room window). The loop below stays for the mend.
    if (main.m_hWnd)
        return;
    ITQUser *user = main.GetUser();
    const long count = user ? ProvUserGetConferenceCount(user) : 0;
    for (long i = 0; i < count; i++) {
        CComPtr<ITQConference> conference;
        if (FAILED(ProvUserGetConference(user, i, &conference)) || !conference ||
            !ProvConferenceIsInstantiated(conference))
            continue;
        CComPtr<ITQChat> chat;
        if (ProvConferenceIsChat(conference))
            ProvConferenceGetChat(conference, &chat);
        if (chat) {
            const _bstr_t room = ProvChatGetRoomName(chat);
            CConversationWnd *window = ConversationFromHandle(FindChatWindowByName(room.length() ? (const wchar_t *)room : L""));
            if (window) {
                window->OpenChatFromInvitation(conference, chat);
                continue;
            }
        }
        if (FindConferenceWindow(conference))
            continue;
        if (!chat && ProvConferenceGetParticipantCount(conference) == 2 && ProvConferenceGetInviteeCount(conference) == 0)
            continue;
        if (ProvConferenceIsUserInvitedToConference(conference))
            ShowConversationInvitation(conference, nullptr, nullptr);
        else
            OpenConversationForConference(conference);
    }
}
bool ShowBadContacts(CMainWindow &main) { return ShowBadContactsDialog(*main.GetContactsCtrl()); }
void HideNotificationPopup()
{
    if (g_notification)
        g_notification->Hide();
}
void ApplyContactViewSettings(CMainWindow &main)
{
    if (CContactsCtrl *contacts = main.GetContactsCtrl())
        contacts->ApplyViewSettings();
}
void RebuildActionPane(CMainWindow &main) { main.RefreshActions(); }

} // namespace LoginHooks
