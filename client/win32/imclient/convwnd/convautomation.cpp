// Inviting one contact: the operation the automation object's conversation
// members call beside the view switches (convlayoutwnd.cpp).
#include "convwnd.h"

#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/bstrtext.h"

bool CConversationWnd::Invite(ITQContact *contact, const wchar_t *text)
{
    if (!contact || !m_conference)
        return false;
    const bool chat = ProvConferenceIsChat(m_conference) != 0;
    if (chat) {
        // A full room takes no further invitation; callers ask first.
        CComPtr<ITQChat> room;
        if (SUCCEEDED(ProvConferenceGetChat(m_conference, &room)) && room) {
            const long most = ProvChatGetMaxParticipants(room);
            if (most > 0 && most < ProvConferenceGetParticipantCount(m_conference) +
                                       ProvConferenceGetInviteeCount(m_conference) + 1)
                return false;
        }
    }
    if (m_participants.Contains(contact)) {
        _bstr_t name = ProvContactGetDisplayName(contact);
        wchar_t line[512];
        FormatResText(line, ARRAYSIZE(line),
                      Text(LoadResString(chat ? IDS_ALREADY_IN_ROOM : IDS_ALREADY_IN_CONVERSATION)), "s", Text(name));
        ShowMessageBox(line, MB_ICONINFORMATION);
        return false;
    }
    const long before = ProvConferenceGetParticipantCount(m_conference);
    if (FAILED(ProvConferenceSendInvitation(m_conference, contact, _bstr_t(text ? text : L""))))
        return false;
    // A two-person conversation keeps its window: the invitee is listed
    // until the server tells whether they joined.
    if (!chat && before == 2)
        AddInvitee(contact, false);
    return true;
}
