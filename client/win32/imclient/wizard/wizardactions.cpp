// The participant wizard's actions (wizardactions.h).
#include "wizardactions.h"

#include <vector>

#include "broadcast/bcastwindows.h"
#include "contacts/contactsctrl.h"
#include "conversation/convchat.h"
#include "convwnd/convwnd.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"

int StartBroadcastToContactList(ContactItemList &list, CConversationWnd *window)
{
    std::vector<ITQContact *> contacts = list.Contacts();
    if (contacts.empty())
        return 0;
    if (!window) {
        StartBroadcastToContacts(contacts);
        return 1;
    }
    // This comes before anything is added, so a second broadcast to the same people reuses the
    // open window and leaves `window` unchanged.
    if (CConversationWnd *open = CBroadcastWindows::FindByRecipients(contacts)) {
        ::SetForegroundWindow(open->m_hWnd);
        return 1;
    }
    HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    window->AddParticipants(contacts);
    window->PostMessageW(WM_SETFOCUS, 0, 0);
    ::SetCursor(previous);
    return 1;
}

bool InviteContacts(ContactItemList &list, CConversationWnd *window, const wchar_t *text)
{
    if (list.GetCount() == 0 || !window)
        return false;
    // The list itself may shrink here, so the contacts are fetched from it only afterwards.
    if (!DropOfflineContacts(list, false))
        return false;
    bool all = true;
    // Invite stands before the && so that it runs for each contact even after one has failed; one
    // failure makes the result false.
    for (ITQContact *contact : list.Contacts())
        all = window->Invite(contact, text) && all;
    return all;
}

bool CheckChatSize(CConversationWnd *window, int count)
{
    CConvChat *chat = window ? window->Chat() : nullptr;
    if (!chat)
        return false;
    const long maximum = chat->GetMaxParticipants();
    // A maximum of 0 or less sets no limit. With a maximum of 10 and 7 active, 3 more pass without
    // a question, while 4 would make 11 and the user is asked.
    if (maximum <= 0 || maximum >= count + window->GetActiveParticipantCount())
        return true;
    _bstr_t room = chat->GetRoomName();
    wchar_t text[512];
    FormatResText(text, ARRAYSIZE(text), ItemText(LoadResString(IDS_ROOM_TOO_SMALL)), "ds", (int)maximum,
                  ItemText(room));
    return ShowMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}
