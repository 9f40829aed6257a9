// The conversations and chat rooms the user is still in when signing in
// (the server lists them at login): each gets its window back, or its
// invitation when the user was only invited.
#include "mainwnd.h"

#include <vector>

#include "convwnd/convroom.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/eventwindows.h"
#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

// A room conference is taken by the open window of its room; true when
// there was one.
bool GiveToRoomWindow(ITQConference *conference)
{
    CComPtr<ITQChat> chat;
    if (!ProvConferenceIsChat(conference) || FAILED(ProvConferenceGetChat(conference, &chat)) || !chat)
        return false;
    CConversationWnd *window = FindChatRoomWindow(Text(ProvChatGetRoomName(chat)));
    return window && window->OpenChatFromInvitation(conference, chat);
}

// A two-person conversation comes back with the next message; a room, a
// conversation of another size or one with invitees comes back now.
bool ReopensNow(ITQConference *conference)
{
    return ProvConferenceIsChat(conference) || ProvConferenceGetParticipantCount(conference) != 2 ||
           ProvConferenceGetInviteeCount(conference) > 0;
}

} // namespace

void CMainWindow::OpenPendingChats()
{
    if (!m_user)
        return;
    // Taken first: windows opened below may change the user's list.
    std::vector<CComPtr<ITQConference>> conferences;
    const long count = ProvUserGetConferenceCount(m_user);
    for (long i = 0; i < count; i++) {
        CComPtr<ITQConference> conference;
        if (SUCCEEDED(ProvUserGetConference(m_user, i, &conference)) && conference &&
            ProvConferenceIsInstantiated(conference))
            conferences.push_back(conference);
    }
    for (ITQConference *conference : conferences) {
        if (GiveToRoomWindow(conference) || FindConferenceWindow(conference) || !ReopensNow(conference))
            continue;
        if (ProvConferenceIsUserInvitedToConference(conference)) {
            OfferInvitation(conference, nullptr, nullptr);
            continue;
        }
        if (CConversationWnd *window = OpenConversationWindow(conference, nullptr, kConvBehind))
            window->LoadChatParticipants();
    }
}
