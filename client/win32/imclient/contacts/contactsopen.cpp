// Actions of the contact list control that open other windows for the
// chosen contacts: a file to one contact through its conversation window,
// a broadcast to them, and an invitation to a web meeting.
#include "contactsctrl.h"

#include <vector>

#include "broadcast/bcastwindows.h"
#include "convdlgs/shelllinks.h"
#include "convwnd/convwnd.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "program/appcontroller.h"
#include "provcalls.h"

namespace {

std::vector<ITQContact *> Contacts(ContactItemList &list)
{
    std::vector<ITQContact *> out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (ITQContact *contact = list.GetObjectAt(i))
            out.push_back(contact);
    return out;
}

} // namespace

bool CContactsCtrl::SendFileToContacts(ContactItemList &list, int option)
{
    if (list.GetCount() != 1 || !list.GetObjectAt(0) || !g_appController)
        return false;
    CConversationWnd *window = g_appController->OpenConversationWith(list.GetObjectAt(0), _bstr_t(L""), option);
    if (!window)
        return false;
    window->ChooseAndSendFile();
    return true;
}

bool CContactsCtrl::SendFileToSelection(int option)
{
    ContactItemList list;
    GetSelection(list);
    return SendFileToContacts(list, option);
}

bool CContactsCtrl::StartBroadcastToSelection(int)
{
    ContactItemList list;
    GetSelection(list);
    if (!list.GetCount())
        return false;
    StartBroadcastToContacts(Contacts(list));
    return true;
}

bool InviteToMeeting(ContactItemList &list, HWND owner)
{
    if (!list.GetCount() || !ConfirmOfflineContacts(list, true))
        return false;
    RemoveOfflineContacts(list);
    _bstr_t address;
    CComPtr<ITQNotification> notification;
    if (!g_providerHolder || !g_providerHolder->CreateMeetingInvitation(address, &notification)) {
        ShowResMessageBox(IDS_MEETING_FAILED, MB_ICONINFORMATION);
        return false;
    }
    if (!address.length() || !notification)
        return false;
    // The address comes from the meeting service: only a web address goes
    // to the shell.
    if (!OpenAddressWithShell(owner, address, L"open")) {
        ShowResMessageBox(IDS_MEETING_FAILED, MB_ICONINFORMATION);
        return false;
    }
    for (ITQContact *contact : Contacts(list))
        ProvNotificationAddContact(notification, contact);
    ProvNotificationSend(notification);
    return true;
}

bool CContactsCtrl::InviteContactsToMeeting(ContactItemList &list) { return InviteToMeeting(list, m_hWnd); }

bool CContactsCtrl::InviteSelectionToMeeting()
{
    ContactItemList list;
    GetSelection(list);
    return InviteContactsToMeeting(list);
}
