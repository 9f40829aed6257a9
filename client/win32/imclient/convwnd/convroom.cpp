// A chat room held in a conversation window: joining (with the room's
// password where it asks for one), taking over a joined or invited
// conference, the room's participants, rejoining after a reconnect, and the
// room's events (topic, rights, logging, name, removal); the registry's
// look-ups and openings of room windows (see convwnd.h and convroom.h).
#include "convroom.h"

#include "convkinds.h"
#include "convtext.h"
#include "convwindows.h"
#include "convwnd.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "dialogs/dialogtools.h"
#include "core/clientwindows.h"
#include "core/eventwindows.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

// Gives 0 when there is no provider holder, so a 0 from here does not prove that the last provider
// call succeeded.
int LastProviderError() { return g_providerHolder ? (int)g_providerHolder->GetLastError() : 0; }

} // namespace

// ---- joining -------------------------------------------------------------------

bool CConversationWnd::JoinWithPassword(const _bstr_t &roomName, ITQChat *chat, ITQUser *user,
                                        CComPtr<ITQConference> &conference)
{
    // One attempt with one password. With a chat object the join goes through it and the room name
    // is not used; without one the user object joins by name. The result is judged by the pointer,
    // so a call that succeeds but hands over no conference still counts as a failed join.
    auto join = [&](const _bstr_t &password) {
        // CComPtr's address operator expects an empty pointer: one still held would assert in a
        // debug build and otherwise be overwritten without its release.
        conference.Release();
        const HRESULT hr = chat ? ProvChatJoin(chat, password, &conference)
                                : ProvUserJoinChat(user, roomName, password, &conference);
        if (FAILED(hr))
            conference.Release();
        return conference != nullptr;
    };
    // The empty password goes first, so a room that asks for none is joined without a question.
    if (join(_bstr_t(L"")))
        return true;
    const int code = LastProviderError();
    // Only the password error leads on to the prompt; any other code is shown here and ends the
    // join.
    if (code != TQErrPasswordInvalid) {
        ShowProviderError(code);
        return false;
    }
    // The room wants a password: the controller asks for it over the main
    // window, which joins with each one typed until one is taken or the
    // user cancels.
    conference.Release();
    if (g_appControllerLink)
        conference = g_appControllerLink->AskChatPassword(roomName);
    // Null after a cancel, and also when there is no controller link; neither case shows an error
    // here.
    return conference != nullptr;
}

// The common end of every successful join: it swaps in the conference and resets the room's state,
// but does not fill the participant list. Callers that need the rows run LoadChatParticipants
// afterwards.
void CConversationWnd::TakeJoinedConference(ITQConference *conference, ITQChat *chat, const wchar_t *roomName)
{
    m_conference = conference;
    m_compose.SetConference(m_conference);
    // An existing CConvChat is kept, so a rejoin goes on with the room data the window already
    // had.
    if (!m_chat)
        m_chat.reset(new CConvChat(m_hWnd));
    CComPtr<ITQChat> room = chat;
    // A join by name brings no chat object, so the conference is asked for its own.
    if (!room)
        ProvConferenceGetChat(conference, &room);
    if (room)
        m_chat->SetChat(room);
    // A null or empty name leaves the stored one alone; JoinChatFromList relies on this and passes
    // null.
    if (roomName && *roomName)
        m_chat->m_roomName = roomName;
    // The topic is text from others, so it is bounded first: "Sales\r\nQ3" becomes "Sales" and
    // "Q3" with two spaces between, and a topic of 200 characters is cut to at most 125 plus
    // "...".
    m_chat->m_topic = BoundedPeerText(Text(ProvConferenceGetTopic(conference)));
    m_chat->m_removed = 0;
    m_offline = false;
}

bool CConversationWnd::JoinChatFromList(ITQChat *chat)
{
    if (!chat)
        return false;
    CComPtr<ITQUser> user = SignedInUser();
    // With a chat object at hand the name serves only the password question; the name the window
    // already knows is preferred to asking the provider.
    _bstr_t name = m_chat && m_chat->m_roomName.length() ? m_chat->m_roomName : ProvChatGetRoomName(chat);
    CComPtr<ITQConference> conference;
    // Nothing in the window has changed yet, so a failed or cancelled join leaves its earlier
    // conference and room state in place.
    if (!JoinWithPassword(name, chat, user, conference))
        return false;
    TakeJoinedConference(conference, chat, nullptr);
    return true;
}

bool CConversationWnd::JoinChat(ITQUser *user, const wchar_t *roomName)
{
    if (!user || !roomName || !*roomName)
        return false;
    CComPtr<ITQConference> conference;
    if (!JoinWithPassword(_bstr_t(roomName), nullptr, user, conference))
        return false;
    TakeJoinedConference(conference, nullptr, roomName);
    return true;
}

// Can run again on a filled list: a contact already known is reactivated instead of being added a
// second time.
void CConversationWnd::LoadChatParticipants()
{
    if (!m_conference)
        return;
    const long count = ProvConferenceGetParticipantCount(m_conference);
    std::vector<CComPtr<ITQContact>> ignored;
    for (long i = 0; i < count; i++) {
        CComPtr<ITQContact> contact;
        // A participant that cannot be read is skipped, and the rest are still loaded.
        if (FAILED(ProvConferenceGetParticipant(m_conference, i, &contact)) || !contact)
            continue;
        if (m_participants.IndexOfContact(contact) >= 0)
            m_participants.ReactivateContact(contact);
        else
            AddParticipant(contact);
        m_partic.SetPresence(Text(ProvContactGetDN(contact)), ProvContactGetAvailability(contact));
        if (ProvConferenceIsIgnored(m_conference, contact))
            ignored.push_back(contact);
    }
    // The refill makes the rows anew: their ignore marks follow it.
    m_partic.Refresh();
    for (ITQContact *contact : ignored)
        m_partic.MarkIgnored(contact);
    m_partic.ShowAllRights(m_conference, Text(m_ownUserId));
    UpdateTitle();
    m_header.Refresh(true);
}

void CConversationWnd::ShowRoomMember(ITQContact *contact)
{
    // The user's own contact is left out here; OnChatProperties answers a change of the user's own
    // rights through the input state instead.
    if (!m_chat || !m_conference || !contact || IsOwn(Text(ProvContactGetDN(contact))))
        return;
    m_partic.ShowRights(m_conference, contact);
    if (ProvConferenceIsIgnored(m_conference, contact))
        m_partic.MarkIgnored(contact);
}

bool CConversationWnd::RoomHeaderTitle(std::wstring &title)
{
    if (!m_chat)
        return false;
    title = Text(m_chat->GetTitleWithTopic(IDS_CHAT_ROOM_TITLE));
    return true;
}

void CConversationWnd::ShowRoomProperties()
{
    if (m_chat && !m_offline)
        m_chat->ShowProperties(m_hWnd);
}

// The chat is used only when the window has no conference. A failed join returns before the window
// is shown, so a hidden window stays hidden.
bool CConversationWnd::ActivateChat(ITQChat *chat)
{
    if (!m_conference) {
        if (!JoinChatFromList(chat))
            return false;
        LoadChatParticipants();
    }
    // A fresh join has already cleared this; the line matters for a window that still held its
    // conference.
    if (m_chat)
        m_chat->m_removed = 0;
    SetChatInputState();
    ShowWindow(SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    m_compose.SetFocus();
    return true;
}

bool CConversationWnd::ActivateJoinedChat(ITQUser *user, const wchar_t *roomName)
{
    if (!m_conference) {
        if (!JoinChat(user, roomName))
            return false;
        LoadChatParticipants();
    }
    SetChatInputState();
    ShowWindow(SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    m_compose.SetFocus();
    return true;
}

// The conference comes ready made, so no join and no password question take place.
bool CConversationWnd::OpenChatFromInvitation(ITQConference *conference, ITQChat *chat)
{
    if (!conference)
        return false;
    SetConference(conference);
    m_compose.SetConference(m_conference);
    // Without a chat the name is empty, and TakeJoinedConference then keeps the stored name and
    // gets the chat from the conference.
    _bstr_t name = chat ? ProvChatGetRoomName(chat) : _bstr_t();
    TakeJoinedConference(conference, chat, Text(name));
    LoadChatParticipants();
    SetChatInputState();
    ::SetForegroundWindow(m_hWnd);
    m_compose.SetFocus();
    return true;
}

bool CConversationWnd::RejoinChat(ITQUser *user)
{
    if (!m_chat || !m_chat->IsStillMember() || !user)
        return false;
    // The local copy keeps the text alive while JoinChat writes the same name back into m_chat.
    _bstr_t name = m_chat->GetRoomName();
    if (!JoinChat(user, Text(name)))
        return false;
    // Must come after the join, which brings the new conference, and before LoadChatParticipants,
    // which reads the ignore marks from it to mark the rows.
    IgnoreRememberedMembers();
    LoadChatParticipants();
    SetChatInputState();
    SetStatusText(L"");
    // The join has cleared m_offline, so this updates the logging picture and does not write the
    // offline text again.
    ShowLoggedState();
    return true;
}

// The ignore marks live in the conference, which a rejoin replaces.
void CConversationWnd::RememberRoomIgnores()
{
    // Has to run while the old conference is still held. Without one it returns before the list is
    // cleared, so names remembered earlier survive.
    if (!m_chat || !m_conference)
        return;
    m_roomIgnored.clear();
    const long count = ProvConferenceGetParticipantCount(m_conference);
    for (long i = 0; i < count; i++) {
        CComPtr<ITQContact> contact;
        if (SUCCEEDED(ProvConferenceGetParticipant(m_conference, i, &contact)) && contact &&
            ProvConferenceIsIgnored(m_conference, contact))
            m_roomIgnored.push_back(ProvContactGetDN(contact));
    }
}

// Members are matched by their DN, ignoring case, because the new conference hands out its own
// contacts: a remembered "cn=ann" matches "CN=Ann".
void CConversationWnd::IgnoreRememberedMembers()
{
    const long count = m_conference ? ProvConferenceGetParticipantCount(m_conference) : 0;
    for (long i = 0; i < count && !m_roomIgnored.empty(); i++) {
        CComPtr<ITQContact> contact;
        if (FAILED(ProvConferenceGetParticipant(m_conference, i, &contact)) || !contact)
            continue;
        const _bstr_t dn = ProvContactGetDN(contact);
        for (const _bstr_t &ignored : m_roomIgnored)
            if (lstrcmpiW(Text(ignored), Text(dn)) == 0)
                ProvConferenceIgnore(m_conference, contact, 1);
    }
    // The list serves one rejoin: a remembered member who is not in the room at this moment is
    // forgotten too.
    m_roomIgnored.clear();
}

// ---- room events ------------------------------------------------------------------

void CConversationWnd::OnTopicChanged()
{
    if (!m_chat || !m_conference)
        return;
    m_chat->SetTopic(BoundedPeerText(Text(ProvConferenceGetTopic(m_conference))));
    m_header.Refresh(true);
}

void CConversationWnd::OnChatProperties(ITQContact *contact)
{
    if (!m_chat)
        return;
    // No contact, or the user's own, means the user's rights may have changed, which affects the
    // input box; another contact affects only that member's row.
    if (!contact || lstrcmpiW(Text(ProvContactGetDN(contact)), Text(m_ownUserId)) == 0)
        SetChatInputState();
    else
        ShowRoomMember(contact);
}

bool CConversationWnd::OnLoggingChanged(ITQAttribute *attribute)
{
    // False means that the attribute is of another type and nothing was done.
    if (!attribute || ProvAttributeGetType(attribute) != 32)
        return false;
    ShowLoggedState();
    return true;
}

void CConversationWnd::RefreshChat()
{
    if (m_chat)
        m_chat->Refresh();
}

void CConversationWnd::OnRemovedFromChat(long reason)
{
    m_compose.SetEnabled(false);
    // Reasons 1, 2 and 4 have a notice; any other, such as 3, gives 0 and adds no line, but the
    // removal below still runs.
    const UINT text = reason == 1 ? IDS_ROOM_DELETED : reason == 2 ? IDS_ROOM_RIGHTS_CHANGED
                                                     : reason == 4 ? IDS_ROOM_REMOVED : 0;
    if (text)
        m_viewer.AddNotice(Text(LoadResString(text)));
    if (!m_chat)
        return;
    m_chat->m_removed = 1;
    if (m_conference)
        LeaveAndWait(0);
    // Participants stay in the list. Those with a sender number are marked as gone and the others
    // are left as they are; the refresh follows so that it sees the marks.
    for (int i = 0; i < m_participants.GetCount(); i++)
        if (CParticipant *p = m_participants.GetAt(i))
            if (p->m_senderNumber != 0)
                p->m_gone = true;
    m_partic.Refresh();
}

// ---- the registry's room windows ------------------------------------------------------

CConversationWnd *FindChatRoomWindow(const wchar_t *roomName)
{
    if (!roomName || !*roomName)
        return nullptr;
    // ConversationAt ends the loop by returning null, and the first window that matches wins.
    for (int i = 0; CConversationWnd *w = ConversationAt(i); i++)
        if (w->MatchesChatName(roomName))
            return w;
    return nullptr;
}

HWND FindChatWindowByName(const wchar_t *roomName)
{
    CConversationWnd *w = FindChatRoomWindow(roomName);
    return w ? w->m_hWnd : nullptr;
}

bool ActivateChatRoomWindow(HWND window, ITQChat *chat)
{
    CConversationWnd *w = ConversationFromHandle(window);
    return w && w->ActivateChat(chat);
}

HWND OpenChatRoomWindow(ITQConference *conference, long lab)
{
    if (!conference)
        return nullptr;
    CConversationWnd *window = new CConversationWnd;
    window->SetConference(conference);
    // The room list's own copy of the start option.
    window->SetLab(lab != 0);
    // The list that joined posts the first showing (1060) itself.
    if (!RegisterAndCreate(g_imWindows, window, -1))
        return nullptr;
    // Fills the participant pane, the title and the header, so it waits until the window has been
    // created.
    window->LoadChatParticipants();
    return window->m_hWnd;
}

CConversationWnd *OpenChatWindowByName(ITQUser *user, const wchar_t *roomName, ConvPlacement placement)
{
    if (!user || !roomName || !*roomName)
        return nullptr;
    // An open window is reused, never doubled. If its join fails the result is null, although the
    // window itself stays open.
    if (CConversationWnd *open = FindChatRoomWindow(roomName))
        return open->ActivateJoinedChat(user, roomName) ? open : nullptr;
    CConversationWnd *window = new CConversationWnd;
    // The join comes before the window is registered and created, so a refused or cancelled one
    // shows no window, and the object is still this function's to delete.
    if (!window->JoinChat(user, roomName)) {
        delete window;
        return nullptr;
    }
    if (!RegisterAndCreate(g_imWindows, window, placement == kConvFront ? 0 : 1))
        return nullptr;
    window->LoadChatParticipants();
    return window;
}

// True means that the call was a room event, not that it changed anything: the result of
// OnLoggingChanged is dropped.
bool CallChatRoomWindow(CConversationWnd &window, int call, const ProviderEventRecord &record)
{
    switch (call) {
    case CONV_TOPIC_CHANGED:
        window.OnTopicChanged();
        return true;
    case CONV_CHAT_PROPERTIES:
        window.OnChatProperties(record.contact);
        return true;
    case CONV_LOGGING_CHANGED:
        window.OnLoggingChanged(record.attribute);
        return true;
    case CONV_REMOVED_FROM_CHAT:
        window.OnRemovedFromChat(record.reason);
        return true;
    case CONV_REFRESH_CHAT:
        window.RefreshChat();
        return true;
    default:
        return false;
    }
}
