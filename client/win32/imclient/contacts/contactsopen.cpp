// Actions of the contact list control that open other windows for the
// chosen contacts: a conversation with them, their history windows, a file
// to one contact through its conversation window, a broadcast to them, an
// invitation to a web meeting, and the add-to-contacts dialog.
#include "contactsctrl.h"

#include <algorithm>
#include <vector>

#include "broadcast/bcastwindows.h"
#include "convdlgs/addname.h"
#include "convdlgs/shelllinks.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqwaitpump.h"
#include "history/historywnd.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"

namespace {

// The registry's open windows.
std::vector<CConversationWnd *> OpenConversations()
{
    std::vector<CConversationWnd *> out;
    for (int i = 0; CConversationWnd *window = ConversationAt(i); ++i)
        out.push_back(window);
    return out;
}

} // namespace

bool OpenConversationWithContacts(ContactItemList &list, CConversationWnd *window, bool sendFileAfterOpen, int option)
{
    if (list.GetCount() == 0)
        return false;
    if ((list.GetCount() > 1 || window) && !DropOfflineContacts(list, false))
        return false;
    long limit = 0, count = 0;
    if (window) {
        if (!window->GetConference())
            return false;
        limit = ProvConferenceGetMaxParticipants(window->GetConference());
        count = window->GetActiveParticipantCount();
    }
    const std::vector<ITQContact *> contacts = list.Contacts();
    for (size_t i = 0; i < contacts.size(); ++i) {
        if (window) {
            // The window invites each as a dropped contact (1098); what the
            // invitation sets off runs before the next one.
            if (!g_appControllerLink)
                return false;
            g_appControllerLink->PostContactDrop(window->m_hWnd, contacts[i]);
            if (!PumpWaitingMessages())
                return false;
        } else {
            const std::vector<CConversationWnd *> before = OpenConversations();
            window = g_appControllerLink
                         ? g_appControllerLink->OpenConversationWith(contacts[i], _bstr_t(L""), option)
                         : nullptr;
            if (!window)
                return false;
            if (!window->CheckParticipantLimit((int)contacts.size())) {
                // A window made for this walk goes again, so that no
                // refused conversation stays registered.
                if (std::find(before.begin(), before.end(), window) == before.end()) {
                    window->DestroyWindow();
                    PurgeConversationWindows();
                }
                return false;
            }
            limit = ProvConferenceGetMaxParticipants(window->GetConference());
            count = window->GetActiveParticipantCount();
            if (sendFileAfterOpen)
                window->ChooseAndSendFile();
            sendFileAfterOpen = false;
        }
        // The conference is full: the others cannot come.
        if (++count >= limit && limit > 0 && i + 1 < contacts.size())
            return false;
    }
    return true;
}

bool CContactsCtrl::OpenConversationWithContacts(ContactItemList &list, CConversationWnd *window, int option)
{
    return ::OpenConversationWithContacts(list, window, false, option);
}

bool CContactsCtrl::OpenConversationWithSelection(int option)
{
    ContactItemList list;
    GetSelection(list);
    return OpenConversationWithContacts(list, nullptr, option);
}

void CContactsCtrl::ShowHistoryForContacts(ContactItemList &list)
{
    for (ITQContact *contact : list.Contacts())
        ShowHistoryForContact(contact);
}

void CContactsCtrl::ShowHistoryForSelection()
{
    ContactItemList list;
    GetSelection(list);
    ShowHistoryForContacts(list);
}

// Command 1299: the selected contacts go into the folder the user picks in
// the add-to-contacts dialog (the root for none).
LRESULT CContactsCtrl::OnAddToContactsCommand(WORD, WORD, HWND, BOOL &)
{
    if (GetSelectedCount() == 0)
        return 0;
    CConvAddName dialog;
    if (dialog.DoModal(m_hWnd) == IDOK)
        AddSelectionToFolder(dialog.m_folderName.length() ? (const wchar_t *)dialog.m_folderName : L"");
    return 0;
}

bool CContactsCtrl::SendFileToContacts(ContactItemList &list, int option)
{
    if (list.GetCount() != 1 || !list.GetObjectAt(0) || !g_appControllerLink)
        return false;
    CConversationWnd *window = g_appControllerLink->OpenConversationWith(list.GetObjectAt(0), _bstr_t(L""), option);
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
    StartBroadcastToContacts(list.Contacts());
    return true;
}

bool InviteToMeeting(ContactItemList &list, HWND owner)
{
    if (!list.GetCount() || !DropOfflineContacts(list, true))
        return false;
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
    for (ITQContact *contact : list.Contacts())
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
