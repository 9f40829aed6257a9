/*
 * Joins both ends of an invitation: it turns one that has arrived into a registered dialog, and
 * the answer posted later into calls on the provider. The two ends share only g_invWindows and the
 * posted object, so a handler finds its dialog again by looking up that object. AnswerInvitation
 * picks the handler by message and interface. The dialog is removed after the provider has been
 * called, whether or not that call succeeded.
 */
#include "invitewiring.h"

#include "convdlgs/invitation.h"
#include "convdlgs/shelllinks.h"
#include "convwnd/convroom.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "core/eventwindows.h"
#include "core/mainmessages.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/postpayload.h"
#include "util/bstrtext.h"

namespace {

// A room's conference goes to the open window of its room, which takes it
// up; any other conference gets a window of its own, in front.
void AcceptConference(ITQConference *conference)
{
    // The result may be null when no dialog is registered for this conference; RemoveInvitation
    // then does nothing.
    CInvitationDlg *dialog = FindInvitationByConference(g_invWindows, conference);
    if (SUCCEEDED(ProvConferenceJoin(conference))) {
        CComPtr<ITQChat> chat;
        CConversationWnd *room = nullptr;
        // All three conditions must hold before a room window is looked for. If one fails, or the
        // room has no open window, room stays null and the conference gets a conversation window.
        if (ProvConferenceIsChat(conference) && SUCCEEDED(ProvConferenceGetChat(conference, &chat)) && chat)
            room = FindChatRoomWindow(Text(ProvChatGetRoomName(chat)));
        if (room)
            room->OpenChatFromInvitation(conference, chat);
        else
            OpenConversationWindow(conference, nullptr, kConvFront);
    }
    RemoveInvitation(g_invWindows, dialog);
}

void DeclineConference(ITQConference *conference)
{
    CInvitationDlg *dialog = FindInvitationByConference(g_invWindows, conference);
    // With no user signed in nothing is sent to the provider, but the dialog still goes.
    if (g_providerHolder && g_providerHolder->HasUser())
        ProvConferenceReject(conference);
    RemoveInvitation(g_invWindows, dialog);
}

void AcceptMeeting(HWND mainWindow, ITQNotification *notification)
{
    CInvitationDlg *dialog = FindInvitationByChat(g_invWindows, notification);
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    ITQWebConferencing *meeting = g_providerHolder ? g_providerHolder->GetWebConferencing() : nullptr;
    if (user && meeting) {
        // An empty result means that the join failed. A filled one is only an address, and the
        // meeting still has to be opened through the shell.
        _bstr_t address = ProvWebConferencingJoinMeeting(meeting, notification, ProvContactGetDisplayName(user));
        UINT failure = 0;
        if (address.length()) {
            // The server's address goes to the shell only as a web address.
            if (!IsShellSafeAddress(address) || !OpenAddressWithShell(mainWindow, address, L"open"))
                failure = IDS_MEETING_OPEN_FAILED;
        } else {
            // The error is read directly after the failed join, before another provider call can
            // replace it. Two codes get the text for a meeting that is not running; the rest share
            // the general one.
            const long error = g_providerHolder->GetLastError();
            failure = error == WebConferencingErrMeetingNotRunning || error == WebConferencingErrInvalidAttendeeKey
                          ? IDS_MEETING_NOT_RUNNING
                          : IDS_MEETING_JOIN_FAILED;
        }
        if (failure)
            ShowResMessageBox(failure, MB_ICONINFORMATION);
    }
    RemoveInvitation(g_invWindows, dialog);
}

} // namespace

// Null means either that no dialog is registered or that the registered one has no window, as
// happens under the standing acceptance.
HWND FindInvitationDialog(ITQConference *conference)
{
    CInvitationDlg *dialog = FindInvitationByConference(g_invWindows, conference);
    return dialog ? dialog->m_hWnd : nullptr;
}

void ShowConversationInvitation(ITQConference *conference, ITQReceiveInstantMessage *message, ITQContact *contact)
{
    if (!conference)
        return;
    CInvitationDlg *dialog = new CInvitationDlg;
    dialog->SetConference(conference);
    if (message)
        dialog->m_text = ProvInstantMessageGetText(message, TQFmtRTF);
    if (contact) {
        dialog->m_inviterName = ProvContactGetDisplayName(contact);
        dialog->m_inviterDN = ProvContactGetDN(contact);
    }
    dialog->m_owner = MainWindowHandle();
    // The dialog is registered even when it will get no window, because the accept handler finds
    // it through the registry in order to delete it.
    AddInvitation(g_invWindows, dialog);
    if (g_prefsStore.GetAlwaysAccept()) {
        // The person's standing answer: accepted as the button would.
        conference->AddRef();
        // The reference added above travels with the message and is released in AnswerInvitation,
        // just as for an answer from the button. Since it is posted, the join does not run inside
        // this call.
        PostPayload(dialog->m_owner, WM_MAIN_ACCEPT_INVITE, PostedInvitation, conference, ReleasePayload);
        return;
    }
    CreateInvitationWindow(dialog);
}

void ShowMeetingInvitation(ITQNotification *notification)
{
    if (!notification)
        return;
    // An invitation that names nobody is not shown.
    CComPtr<ITQContact> sender;
    if (FAILED(ProvNotificationGetSender(notification, &sender)) || !sender)
        return;
    CInvitationDlg *dialog = new CInvitationDlg;
    dialog->SetChat(notification);
    dialog->m_inviterName = ProvContactGetDisplayName(sender);
    dialog->m_inviterDN = ProvContactGetDN(sender);
    // The text of a meeting invitation comes from the resources, not from the notification.
    dialog->m_text = LoadResString(IDS_MEETING_INVITATION_TEXT);
    dialog->m_owner = MainWindowHandle();
    AddInvitation(g_invWindows, dialog);
    CreateInvitationWindow(dialog);
}

void AnswerInvitation(HWND mainWindow, UINT message, IUnknown *object)
{
    if (!object)
        return;
    // Asked for, not assumed: the poster may hand another kind of object.
    CComPtr<ITQConference> conference;
    CComPtr<ITQNotification> notification;
    object->QueryInterface(IID_ITQConference, (void **)&conference);
    object->QueryInterface(IID_ITQNotification, (void **)&notification);
    // Each successful query has taken a reference of its own, so the posted one can be given up
    // before the handlers run. The smart pointers keep the object alive until this function
    // returns, even after the dialog has dropped its reference.
    object->Release();
    // A message whose object lacks the matching interface has no effect beyond the release.
    // Declining a meeting tells the provider nothing and only removes the dialog.
    if (message == WM_MAIN_ACCEPT_INVITE && conference)
        AcceptConference(conference);
    else if (message == WM_MAIN_DECLINE_INVITE && conference)
        DeclineConference(conference);
    else if (message == WM_MAIN_ACCEPT_CHAT && notification)
        AcceptMeeting(mainWindow, notification);
    else if (message == WM_MAIN_DECLINE_CHAT && notification)
        RemoveInvitation(g_invWindows, FindInvitationByChat(g_invWindows, notification));
}
