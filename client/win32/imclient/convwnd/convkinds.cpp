// What the window kinds change in the conversation window's shared paths:
// the chat record taken from a conference, the caption and icon of a chat
// room and the broadcast kinds, the checks before a message is sent, the
// first showing and the logged-off state (see convwnd.h).
#include "convkinds.h"

#include "convtext.h"
#include "convwnd.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "core/appcontrollerlink.h"
#include "core/clientwindows.h"
#include "provcalls.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

// The two flags are set as opposites, so a window is never both kinds at once, and no argument
// turns it back into an ordinary conversation.
void CConversationWnd::SetBroadcastKind(bool system)
{
    m_broadcast = !system;
    m_systemBroadcast = system;
}

void CConversationWnd::PostSetComposeText(const _bstr_t &text, bool send)
{
    if (!text.length() || !m_hWnd)
        return;
    // The text is copied because the posted message is handled after this call returns, when the
    // caller's string may be gone. The extra element holds the terminator, which lstrcpynW counts
    // in its limit.
    wchar_t *copy = new wchar_t[text.length() + 1];
    lstrcpynW(copy, text, (int)text.length() + 1);
    // The flag beside the text is inverted: 0 asks for sending, 1 for setting the text alone.
    PostPayload(m_hWnd, WM_CONV_SET_AND_SEND, PostedComposeText, copy, DeleteTextPayload, InWParam, send ? 0 : 1);
}

void CConversationWnd::TakeChatFromConference()
{
    if (!m_conference || !ProvConferenceIsChat(m_conference))
        return;
    CComPtr<ITQChat> chat;
    if (FAILED(ProvConferenceGetChat(m_conference, &chat)) || !chat)
        return;
    // An existing record is kept and given the new room object, so a conference joined again does
    // not start from an empty record.
    if (!m_chat)
        m_chat.reset(new CConvChat(m_hWnd));
    m_chat->SetChat(chat);
    m_chat->m_topic = BoundedPeerText(Text(ProvConferenceGetTopic(m_conference)));
}

void CConversationWnd::BindChatToWindow()
{
    // A record made before the window existed names no window for its
    // caption: it is made again for this one, with what it holds.
    if (!m_chat)
        return;
    // The old record is destroyed by the move below, so what it holds is copied first. A field
    // added to CConvChat that must survive the binding has to be copied here too.
    std::unique_ptr<CConvChat> bound(new CConvChat(m_hWnd));
    bound->SetChat(m_chat->GetChat());
    bound->m_roomName = m_chat->m_roomName;
    bound->m_topic = m_chat->m_topic;
    bound->m_removed = m_chat->m_removed;
    m_chat = std::move(bound);
    m_chat->UpdateTitle();
}

UINT CConversationWnd::KindIcon() const
{
    if (m_chat)
        return IDI_CHAT_ROOM;
    if (m_systemBroadcast)
        return IDI_SYSTEM_BROADCAST;
    return m_broadcast ? IDI_BROADCAST : IDI_CONVERSATION;
}

// Returns false for an ordinary conversation, whose caption is left to the caller. For a chat room
// it returns true but leaves `title` untouched, since the room's record updates the caption
// itself.
bool CConversationWnd::KindTitle(std::wstring &title)
{
    if (m_chat) {
        m_chat->UpdateTitle();
        return true;
    }
    if (m_systemBroadcast) {
        title = Text(LoadResString(IDS_SYSTEM_BROADCAST_LABEL));
    } else if (m_broadcast) {
        title = Text(LoadResString(IDS_BROADCAST));
        // The count includes the own user: 2 active means one recipient and has its own wording, 5
        // gives "4", and 0 is held at 0 instead of showing -1.
        const int active = m_participants.GetActiveCount();
        if (active == 2) {
            title += Text(LoadResString(IDS_BROADCAST_ONE_RECIPIENT));
        } else {
            wchar_t count[256];
            FormatResText(count, ARRAYSIZE(count), Text(LoadResString(IDS_BROADCAST_RECIPIENTS)), "d",
                          active > 0 ? active - 1 : 0);
            title += count;
        }
    } else {
        return false;
    }
    if (m_hWnd)
        SetWindowTextW(title.c_str());
    return true;
}

bool CConversationWnd::KindAllowsSend(int active)
{
    // In a room only the right to send decides; the number of participants is not looked at.
    if (m_chat) {
        if (!m_chat->CanSend()) {
            ShowMessageBox(Text(LoadResString(IDS_ERR_CONFERENCE_RIGHTS)), MB_OK | MB_ICONINFORMATION);
            return false;
        }
        return true;
    }
    if (active < 2) {
        ShowMessageBox(Text(LoadResString(IDS_NOBODY_TO_SEND_TO)), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The window keeps writing to the last partner after they left, but the
    // conference then holds the own user alone (none at all once the engine
    // has closed it): a text would reach nobody.
    if (m_conference && ProvConferenceGetParticipantCount(m_conference) <= 1) {
        ShowMessageBox(Text(LoadResString(IDS_PARTNER_LEFT)), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

// The presence is read afresh and kept in m_ownPresence before the text is looked at, so an
// offline user is told so even with an empty compose area. A text of exactly the maximum length
// passes.
bool CConversationWnd::ComposeReadyToSend(ITQUser *user)
{
    m_ownPresence = ProvContactGetAvailability(user);
    if (m_ownPresence == TQPrsOffline) {
        ShowMessageBox(Text(LoadResString(IDS_OFFLINE_NO_SEND)), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    const long length = m_compose.GetTextLength();
    if (length <= 0) {
        MessageBeep(MB_OK);
        return false;
    }
    if (length > m_compose.GetMaxTextLength()) {
        ShowMessageBox(Text(LoadResString(IDS_MESSAGE_TOO_LONG)), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CConversationWnd::KindFirstShow()
{
    if (m_systemBroadcast)
        m_showSide = false;
    if (!m_chat)
        return;
    m_showSide = true;
    _bstr_t disclaimer = m_chat->GetDisclaimer();
    if (disclaimer.length()) {
        const _bstr_t notice = BoundedPeerText(Text(disclaimer), 1024);
        // While the history loads the notice is queued, so that it comes after the loaded entries
        // when ReplayPendingEvents runs.
        if (m_viewer.IsReady())
            m_viewer.AddNotice(notice);
        else
            m_pending.AddNotice(notice);
    }
    SetChatInputState();
}

void CConversationWnd::SetChatInputState()
{
    if (!m_compose.m_hWnd || IsBroadcastKind())
        return;
    // Input needs all three: not offline, a conference, and in a room the right to send.
    m_compose.SetEnabled(!m_offline && m_conference && (!m_chat || m_chat->CanSend()));
}

// True means the rejoin was dealt with here; false leaves an ordinary conversation to the caller.
bool CConversationWnd::KindRejoin()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (m_chat) {
        RejoinChat(user);
        return true;
    }
    if (IsBroadcastKind()) {
        SetOffline(false);
        return true;
    }
    return false;
}

void CConversationWnd::KindEndSession()
{
    if (!m_chat)
        return;
    // The name stays cached for the rejoin; the room object goes.
    m_chat->GetRoomName();
    // Participants are marked as gone but stay in the list; an entry with sender number 0 is left
    // as it is.
    for (int i = 0; i < m_participants.GetCount(); i++)
        if (CParticipant *p = m_participants.GetAt(i))
            if (p->m_senderNumber != 0)
                p->m_gone = true;
    m_partic.Refresh();
    m_chat->ReleaseChat();
}

// ---- the registries ---------------------------------------------------------------

namespace {
bool g_startLab = false;
bool g_startOwnName = false;
} // namespace

void SetConversationStartOptions(bool lab, bool ownNameInCaption)
{
    g_startLab = lab;
    g_startOwnName = ownNameInCaption;
}

void PurgeClosedWindows(CWindowList &registry)
{
    // Runs from the end because a removal shifts the later entries: going forward, removing entry
    // 1 would move entry 2 into its place and skip it.
    for (int i = registry.GetCount() - 1; i >= 0; i--) {
        // The cast must name the type under which RegisterAndCreate adds the window; the
        // dynamic_cast then passes over windows of other classes. One held by an event stays for a
        // later purge, as its code may still be running.
        CClosableWindow *entry = static_cast<CClosableWindow *>(registry.GetAt(i));
        CConversationWnd *window = dynamic_cast<CConversationWnd *>(entry);
        if (window && !window->IsHeldByEvent() &&
            (window->IsDestroyed() || !window->m_hWnd || !::IsWindow(window->m_hWnd))) {
            registry.RemoveAt(i);
            delete window;
        }
    }
}

// The result travels as the lParam of WM_CONV_SHOW: 0, 1, or the handle of the conversation window
// that was in front. The null test keeps a missing foreground window from matching a missing main
// window.
LPARAM FirstShowingPlacement(bool focusHint, HWND previous, HWND mainWindow, bool previousIsConversation)
{
    if (focusHint || (previous && previous == mainWindow))
        return 0;
    return previousIsConversation ? (LPARAM)previous : 1;
}

// Takes ownership of `window`: after a null result the caller must not use it again. A negative
// `showing` posts no show message, and 0 gives the focus hint.
CConversationWnd *RegisterAndCreate(CWindowList &registry, CConversationWnd *window, int showing)
{
    if (g_startLab)
        window->SetLab(true);
    window->SetOwnNameInCaption(g_startOwnName);
    PurgeClosedWindows(registry);
    if (registry.AddTail(static_cast<CClosableWindow *>(window)) < 0) {
        delete window;
        return nullptr;
    }
    // Read before the window is created, since creation may change which window is in front.
    HWND previous = ::GetForegroundWindow();
    if (!window->CreateWindowed()) {
        // The failed window is already registered and has no handle, so the purge both unlists and
        // deletes it; a direct delete would leave its pointer in the registry.
        PurgeClosedWindows(registry);
        return nullptr;
    }
    if (showing >= 0)
        window->PostMessageW(WM_CONV_SHOW, (WPARAM)previous,
                             FirstShowingPlacement(showing == 0, previous, MainWindowHandle(),
                                                   previous && g_imWindows.Contains(previous)));
    window->LoadParticipants();
    return window;
}
