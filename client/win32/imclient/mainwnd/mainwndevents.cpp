// Provider events in the main window (see mainwndevents.h).
#include "mainwndevents.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "program/appcontroller.h"
#include "automation/clientapievents.h"
#include "util/clutilsound.h"
#include "contacts/contactsctrl.h"
#include "core/clientwindows.h"
#include "core/eventwindows.h"
#include "fileprogress.h"
#include "mainwnd.h"
#include "controls/notification.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "core/tqmsgbox.h"
#include "util/shellhelp.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {

// An empty first name matches nothing, not even another empty one, so two identities that could
// not be read do not count as the same person. Case is ignored: "CN=Ann" equals "cn=ann".
bool SameIdentity(const _bstr_t &a, const _bstr_t &b)
{
    return a.length() && lstrcmpiW(Text(a), Text(b)) == 0;
}

// Invitation dialogs open at once; further invitations wait their turn.
const int kShownInvitations = 3;

// The count is taken afresh from the window list at each call, so no counter has to be kept in
// step when a dialog closes.
int OpenInvitationDialogs()
{
    int open = 0;
    for (int i = 0; i < g_invWindows.GetCount(); i++) {
        CClosableWindow *entry = static_cast<CClosableWindow *>(g_invWindows.GetAt(i));
        // An entry may be null or may outlast its window; neither takes up one of the three
        // places.
        if (entry && entry->GetHandle() && ::IsWindow(entry->GetHandle()))
            open++;
    }
    return open;
}

// Hands the file (a reference of its own) and its note to the window; what
// cannot be posted is freed.
void PostReceivedFile(HWND window, ITQFileTransfer *file, const ReceivedFileNote &note)
{
    // This reference belongs to the payload and is given back through ReleasePayload. The caller's
    // record keeps its own and drops it separately.
    file->AddRef();
    const WPARAM fileId = FilePayload(window, PostedReceivedFile, file, ReleasePayload);
    const WPARAM noteId =
        FilePayload(window, PostedReceivedFileNote, new ReceivedFileNote(note), DeletePayload<ReceivedFileNote>);
    // The two ids travel together in one message. If it is not posted, no receiver will claim
    // them, so both payloads are dropped here.
    if (!::PostMessageW(window, WM_CONV_FILE, fileId, (LPARAM)noteId)) {
        DropPayload(fileId);
        DropPayload(noteId);
    }
}

} // namespace

// The cast is unchecked: it relies on the object really being a CMainWindow, of which this class
// is a base. Code here reaches the window's user and handle through it.
CMainWindow &CMainEvents::Main()
{
    return static_cast<CMainWindow &>(*this);
}

// Handlers call this first, before their own checks, so that an early return still frees the
// record. A null result means there is nothing to act on, and each handler has to test for it.
ProviderEventRecordPtr CMainEvents::Take(LPARAM lParam)
{
    ProviderEventRecordPtr record = TakeProviderEventRecord(lParam);
    // The record is claimed before shut-down is looked at; returning earlier would leave it
    // unclaimed.
    if (g_shuttingDown)
        record.reset();
    return record;
}

// False also when a login has just been started: the event in hand is then dropped by the caller,
// not kept until the user is back.
bool CMainEvents::SignedInOrReconnect()
{
    CMainWindow &main = Main();
    if (main.m_user)
        return true;
    // An active session without a user is one that was lost, so an arriving event serves as the
    // cue to sign in again.
    if (main.m_sessionActive)
        main.StartLoginThread(false);
    return false;
}

// False without a user or a contact, so callers may pass a record's contact unchecked; such an
// event is then treated as being about somebody else.
bool CMainEvents::IsOwnContact(ITQContact *contact)
{
    ITQUser *user = Main().m_user;
    return user && contact && SameIdentity(ProvContactGetDN(contact), ProvContactGetDN(user));
}

// Messages and files ------------------------------------------------------

HWND CMainEvents::WindowForReceived(ITQConference *conference, const _bstr_t &senderDn,
                                    const std::function<void()> &announce, bool *announced, bool *opened)
{
    *announced = false;
    *opened = false;
    // The search goes from the exact to the general: the window of this very conference, then a
    // two-person window with the same people, and last a new window. Opening one sooner would
    // split a conversation over two windows.
    HWND window = FindConferenceWindow(conference);
    if (window)
        return window;
    // The user is used without a check here; both callers have been through SignedInOrReconnect
    // first.
    _bstr_t own = ProvContactGetDN(Main().m_user);
    bool fromSelf = SameIdentity(senderDn, own);
    window = FindTwoPersonWindowFor(Text(own), conference);
    if (window) {
        // A conversation the user started here meets the server's
        // conference of the same people.
        ITQConference *mine = ConversationWindowConference(window);
        // Only a conference that is not yet a server conference is tied to the incoming one; a tie
        // that already exists is left as it is.
        if (mine && !ProvConferenceIsConference(mine))
            ProvConferenceSetConference(mine, conference);
        return window;
    }
    if (ProvConferenceIsChat(conference))
        return nullptr; // a chat room shows nothing without its window
    // The user's own words, sent from another device, open a window but are not announced. The
    // announcement comes before the window is made, and the flag lets the caller tell the window
    // about it.
    if (!fromSelf && g_prefsStore.GetShowFirstMessageIn()) {
        announce();
        *announced = true;
    }
    window = OpenConversationForConference(conference);
    *opened = window != nullptr;
    // Null when no window could be opened. The announcement may have been made by then, so the two
    // results are reported separately.
    return window;
}

LRESULT CMainEvents::OnMessageReceived(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r || !SignedInOrReconnect() || !r->message || !r->conference)
        return 0;
    ITQReceiveInstantMessage *message = r->message;
    ITQConference *conference = r->conference;
    bool announced = false, opened = false;
    // The callback holds the locals by reference. That works because WindowForReceived calls it
    // before returning and does not keep it; it must not be stored or posted.
    HWND window = WindowForReceived(
        conference, ProvReceiveInstantMessageGetSenderDN(message),
        [&] {
            if (g_notification)
                g_notification->NotifyMessage(conference, message,
                                              Text(ProvInstantMessageGetText(message, TQFmtPlain)));
        },
        &announced, &opened);
    if (!window)
        return 0;
    // The record releases its own reference when this handler returns, before the posted message
    // is handled, so the payload needs one of its own.
    message->AddRef();
    // The last argument is 1 when the notification callback has already run for this message and 0
    // otherwise.
    PostPayload(window, WM_CONV_MESSAGE, PostedReceivedMessage, message, ReleasePayload, InWParam, announced ? 1 : 0);
    return 0;
}

LRESULT CMainEvents::OnFileReceived(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r || !SignedInOrReconnect() || !r->file || !r->conference)
        return 0;
    ITQFileTransfer *file = r->file;
    ITQConference *conference = r->conference;
    bool announced = false, opened = false;
    HWND window = WindowForReceived(
        conference, ProvFileTransferGetSenderDN(file),
        [&] {
            if (g_notification)
                g_notification->NotifyFileReceived(conference, file, Text(ProvFileTransferGetName(file)));
        },
        &announced, &opened);
    if (!window)
        return 0;
    // The note carries what the file object is not asked for: whether this file caused the window
    // to open, and the time from the event record.
    PostReceivedFile(window, file, ReceivedFileNote{opened ? TRUE : FALSE, r->time});
    return 0;
}

LRESULT CMainEvents::OnAutoReply(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    // An auto reply opens no window; without one for its conference it is dropped.
    if (r)
        if (HWND window = FindConferenceWindow(r->conference))
            CallConversationWindow(window, CONV_SHOW_AUTO_REPLY, *r, 0);
    return 0;
}

// Presence ------------------------------------------------------------------

LRESULT CMainEvents::OnPresenceChanged(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // The user is tested directly, not through SignedInOrReconnect, so a presence event does not
    // start a login.
    ProviderEventRecordPtr r = Take(lp);
    ITQUser *user = Main().m_user;
    if (!r || !user || !r->contact)
        return 0;
    ITQContact *contact = r->contact;
    if (SameIdentity(ProvContactGetDN(contact), ProvContactGetDN(user))) {
        // The user's own presence, changed elsewhere.
        Main().OnOwnPresenceChanged();
        // Returning here keeps the user's own change out of the contact lists and out of the
        // automation event below.
        return 0;
    }
    // The lists follow; the main list announces the change.
    UpdatePresenceInAllTrees(contact);
    UpdateParticipantPresenceInWindows(contact);
    RefreshBroadcastWindow(contact);
    g_clientApiEvents.FireContactPresenceChanged(contact);
    return 0;
}

LRESULT CMainEvents::OnContactsChanged(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // Nothing in the record is read, but it still has to be taken: that frees it and stops the
    // reload during shut-down.
    ProviderEventRecordPtr r = Take(lp);
    if (r)
        ReloadAllContactTrees();
    return 0;
}

// Errors and typing ---------------------------------------------------------

LRESULT CMainEvents::OnError(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r)
        return 0;
    wchar_t text[16];
    // The code is shown as bare upper-case hex, so 0x80004005 becomes "80004005". A 32-bit value
    // needs at most eight digits of the sixteen places.
    _snwprintf(text, ARRAYSIZE(text), L"%X", static_cast<unsigned long>(r->error));
    // _snwprintf writes no terminator when the text fills the buffer, so the last place is set by
    // hand.
    text[ARRAYSIZE(text) - 1] = 0;
    ShowMessage(text);
    return 0;
}

LRESULT CMainEvents::OnStartedTyping(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (r && r->conference)
        ShowTypingInWindows(r->conference, r->contact);
    return 0;
}

LRESULT CMainEvents::OnStoppedTyping(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    // The typing note is cleared for the whole conference; unlike the start of typing, no contact
    // is passed on.
    if (r && r->conference)
        ClearTypingInWindows(r->conference);
    return 0;
}

// Participants and invitations ----------------------------------------------

void CMainEvents::ParticipantLeft(const ProviderEventRecord &r, bool left)
{
    HWND window = FindConferenceWindow(r.conference);
    if (!window)
        return;
    // The automation event goes out first because its window id is read from the window, which the
    // close below may take away.
    g_clientApiEvents.FireParticipantLeft(ConversationWindowId(window), r.contact);
    if (IsOwnContact(r.contact)) {
        // The user's own departure closes the window, and nothing after it may use the handle,
        // hence the return. The 1 sets this close apart from the one in OnConferenceClosed, which
        // passes 0.
        CallConversationWindow(window, CONV_CLOSE, r, 1);
        return;
    }
    if (!left) // a rejected invitation names who declined
        CallConversationWindow(window, CONV_SHOW_PARTICIPANT_NAME, r, 0);
    // With three or more active, the window is told that one left. With exactly two it is told
    // only if the provider's conference is down to one participant; two active against a provider
    // count of two changes nothing. With fewer than two the window is left alone.
    int active = ConversationActiveParticipants(window);
    if (active > 2 || (active == 2 && r.conference && ProvConferenceGetParticipantCount(r.conference) == 1))
        CallConversationWindow(window, CONV_PARTICIPANT_LEFT, r, left ? 1 : 0);
}

LRESULT CMainEvents::OnParticipantLeft(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (r)
        ParticipantLeft(*r, true);
    return 0;
}

LRESULT CMainEvents::OnInvitationRejected(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r)
        return 0;
    if (IsOwnContact(r->contact)) {
        // Declined on another device: this device's question goes.
        DropHeldInvitation(r->conference);
        if (HWND dialog = FindInvitationDialog(r->conference))
            ::DestroyWindow(dialog);
        return 0;
    }
    // A decline by somebody else shares the path of a departure; false makes the window name the
    // person and passes 0 instead of 1.
    ParticipantLeft(*r, false);
    return 0;
}

LRESULT CMainEvents::OnParticipantJoined(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r || !r->conference)
        return 0;
    HWND window = FindConferenceWindow(r->conference);
    if (!IsOwnContact(r->contact)) {
        if (window) {
            // Somebody else joining matters only to a window that is already open; without one
            // neither the window nor automation hears of it.
            g_clientApiEvents.FireParticipantJoined(ConversationWindowId(window), r->contact);
            CallConversationWindow(window, CONV_PARTICIPANT_JOINED, *r, 0);
        }
        return 0;
    }
    // Joined on another device: accepted here as an invitation; the
    // accepting handler releases the reference.
    DropHeldInvitation(r->conference);
    // An open window means the conversation is already here, so there is nothing to accept. The
    // controller is tested before the reference is added, since without it nobody would release
    // that reference.
    if (!window && g_appController) {
        r->conference.p->AddRef();
        g_appController->AcceptInvitation(r->conference);
    }
    return 0;
}

LRESULT CMainEvents::OnInvitation(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r)
        return 0;
    // The dialog may be held back for later, but the automation event below goes out at once,
    // whether or not the user has seen the invitation.
    OfferInvitation(r->conference, r->message, r->contact);
    g_clientApiEvents.FireConversationInvitation(r->message, r->contact);
    return 0;
}

void CMainEvents::OfferInvitation(ITQConference *conference, ITQReceiveInstantMessage *message, ITQContact *contact)
{
    if (!conference)
        return;
    // Room alone is not enough: the queue must be empty too, or a new invitation would overtake
    // older ones. With three dialogs open the fourth is held; if one then closes and a fifth
    // arrives before the timer, it queues behind the fourth.
    if (m_heldInvitations.empty() && OpenInvitationDialogs() < kShownInvitations) {
        ShowConversationInvitation(conference, message, contact);
        return;
    }
    // The user is stored with the entry so that ShowHeldInvitations can tell whether the same one
    // is still signed in.
    m_heldInvitations.push_back(HeldInvitation{Main().m_user, conference, message, contact});
    // The flag holds whether SetTimer succeeded. After a failure it stays false, so the next held
    // invitation tries again.
    if (!m_heldInvitationsTimer)
        m_heldInvitationsTimer =
            ::SetTimer(Main().m_hWnd, kHeldInvitationsTimer, kHeldInvitationsCheckMs, nullptr) != 0;
}

void CMainEvents::ShowHeldInvitations()
{
    // One dialog a tick: making one takes tens of milliseconds, and input
    // comes between.
    while (!m_heldInvitations.empty() && OpenInvitationDialogs() < kShownInvitations) {
        // The entry is copied out before pop_front destroys it. It leaves the queue before its
        // dialog is made, so it cannot be shown twice.
        HeldInvitation next = m_heldInvitations.front();
        m_heldInvitations.pop_front();
        // The invitations of a user who has signed out went with the
        // session (the next sign-in lists those still open).
        if (g_shuttingDown || !next.user || next.user != Main().m_user)
            continue;
        ShowConversationInvitation(next.conference, next.message, next.contact);
        // Stale entries are skipped within the same tick; the loop stops at the first one really
        // shown.
        break;
    }
    if (m_heldInvitations.empty()) {
        // An empty queue needs no timer. Clearing the flag lets OfferInvitation start a new one.
        if (m_heldInvitationsTimer)
            ::KillTimer(Main().m_hWnd, kHeldInvitationsTimer);
        m_heldInvitationsTimer = false;
        return;
    }
    // Soon again while there is room for another, else at the check's pace.
    const UINT next = OpenInvitationDialogs() < kShownInvitations ? kHeldInvitationsNextMs : kHeldInvitationsCheckMs;
    // SetTimer with the same window and id replaces the running timer, so this only changes its
    // pace. With one dialog open and two held, this tick shows the first and asks for the short
    // interval; the next shows the second and stops the timer.
    m_heldInvitationsTimer = ::SetTimer(Main().m_hWnd, kHeldInvitationsTimer, next, nullptr) != 0;
}

void CMainEvents::DropHeldInvitation(ITQConference *conference)
{
    // The whole queue is searched, since one conference may have been held more than once. A null
    // conference removes nothing. The timer is left running; its next tick finds an emptied queue
    // and stops it.
    for (auto it = m_heldInvitations.begin(); it != m_heldInvitations.end();) {
        if (conference && ProvConferenceConferenceIsEqual(it->conference, conference))
            it = m_heldInvitations.erase(it);
        else
            ++it;
    }
}

LRESULT CMainEvents::OnHeldInvitationsEnd(UINT, WPARAM, LPARAM, BOOL &handled)
{
    m_heldInvitations.clear();
    m_heldInvitationsTimer = false;
    // The message is left unhandled so that other handlers of the window still get it.
    handled = FALSE;
    return 0;
}

LRESULT CMainEvents::OnHeldInvitationsTimer(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    // Timers with other ids belong to other code and are passed on.
    if (wp != kHeldInvitationsTimer) {
        handled = FALSE;
        return 0;
    }
    ShowHeldInvitations();
    return 0;
}

LRESULT CMainEvents::OnInvitationNotify(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r || !r->conference)
        return 0;
    HWND window = FindConferenceWindow(r->conference);
    // Unlike most conference events here, this one opens the window when there is none.
    if (!window)
        window = OpenConversationForConference(r->conference);
    if (!window)
        return 0;
    g_clientApiEvents.FireInvitationNotify(ConversationWindowId(window), r->contact);
    CallConversationWindow(window, CONV_INVITATION_NOTIFY, *r, 0);
    return 0;
}

LRESULT CMainEvents::OnUndeliverable(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r)
        return 0;
    if (HWND window = FindConferenceWindow(r->conference)) {
        // Automation is told only when the conversation has a window, with the window's own notice
        // following.
        g_clientApiEvents.FireMessageUndeliverable(r->contact);
        CallConversationWindow(window, CONV_UNDELIVERABLE, *r, 0);
    }
    return 0;
}

LRESULT CMainEvents::OnConferenceClosed(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r)
        return 0;
    // The event comes in two forms. With a conference it ends a pending invitation, held or on
    // screen, and leaves conversation windows alone; with just a contact it closes the two-person
    // window with that contact.
    if (r->conference) {
        // The invitation is withdrawn.
        DropHeldInvitation(r->conference);
        if (HWND dialog = FindInvitationDialog(r->conference))
            ::SendMessageW(dialog, WM_COMMAND, 7, 0);
        return 0;
    }
    if (r->contact)
        if (HWND window = FindTwoPersonWindowWith(Text(ProvContactGetDN(r->contact))))
            CallConversationWindow(window, CONV_CLOSE, *r, 0);
    return 0;
}

// Broadcasts ----------------------------------------------------------------

LRESULT CMainEvents::OnBroadcast(UINT msg, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r || !SignedInOrReconnect() || !r->message)
        return 0;
    // Both kinds of broadcast arrive here, and the message number picks the sound, the setting and
    // the list they go to.
    bool system = msg == WM_PROV_SYSBROADCAST;
    // The sound does not depend on the display setting, which governs the notification alone; the
    // broadcast is also recorded when neither is wanted.
    PlaySoundFile(system ? g_prefsStore.GetSysBroadcastInSound() : g_prefsStore.GetBroadcastInSound());
    if (g_notification && (system ? g_prefsStore.GetShowSysBroadcastIn() : g_prefsStore.GetShowBroadcastIn()))
        g_notification->NotifyBroadcast(r->message, Text(ProvInstantMessageGetText(r->message, TQFmtPlain)));
    AddReceivedBroadcast(r->message, system);
    return 0;
}

// Conference and chat-room changes -------------------------------------------

LRESULT CMainEvents::OnConferenceWindowEvent(UINT msg, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r)
        return 0;
    HWND window = FindConferenceWindow(r->conference);
    if (!window)
        return 0;
    // Whatever is neither a topic nor a rights message counts as a logging change, so a further
    // message mapped to this handler needs a branch of its own.
    ConversationCall call = msg == WM_PROV_TOPIC ? CONV_TOPIC_CHANGED
                            : msg == WM_PROV_RIGHTS ? CONV_CHAT_PROPERTIES
                                                    : CONV_LOGGING_CHANGED;
    CallConversationWindow(window, call, *r, 0);
    return 0;
}

LRESULT CMainEvents::OnRemoval(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r || !r->conference || !ProvConferenceIsChat(r->conference))
        return 0;
    CComPtr<ITQChat> chat;
    ProvConferenceGetChat(r->conference, &chat);
    if (!chat)
        return 0;
    // The window is looked up by the room's name, not by the conference as in the other handlers.
    if (HWND window = FindChatWindowByName(Text(ProvChatGetRoomName(chat))))
        CallConversationWindow(window, CONV_REMOVED_FROM_CHAT, *r, 0);
    return 0;
}

LRESULT CMainEvents::OnChatName(UINT msg, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r)
        return 0;
    if (HWND window = FindConferenceWindow(r->conference))
        CallConversationWindow(window, CONV_REFRESH_CHAT, *r, 0);
    // Without an old name the rooms list is not told, though an open chat window has been
    // refreshed already.
    if (r->oldName.length())
        TellChatRoomsWindow(msg, *r);
    return 0;
}

LRESULT CMainEvents::OnChatOwner(UINT msg, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    // The message number goes along because TellChatRoomsWindow chooses by it between a rename and
    // an owner change.
    if (r)
        TellChatRoomsWindow(msg, *r);
    return 0;
}

LRESULT CMainEvents::OnMeetingNotification(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (r && r->notification)
        ShowMeetingInvitation(r->notification);
    return 0;
}

// Settings --------------------------------------------------------------------

LRESULT CMainEvents::OnSettingsChanged(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    CMainWindow &main = Main();
    ITQUser *user = main.m_user;
    if (!r || !user)
        return 0;
    // The value is compared whole, not bit by bit: 3 would match neither case 1 nor case 2.
    switch (r->flags) {
    case 1:
        // The contacts are refreshed before the trees reload, so that the trees are not filled
        // from the old list.
        ProvUserRefreshContacts(user);
        ReloadAllContactTrees();
        break;
    case 2:
        if (CComPtr<ITQUserSettings> settings = ProvUserGetUserSettings(user))
            ProvUserSettingsRefreshPrivacyList(settings);
        // The change is noted even when no settings object could be had.
        main.m_privacyChanged = true;
        break;
    case 4: {
        // The preferences are read before and after the refresh, and only differences are applied.
        // If the sort goes from 0 to 1 and the rest stays, SetSort(1) is the one call made.
        int awayMinutes = g_prefsStore.GetAwayMinutes(), setAway = g_prefsStore.GetSetAway();
        int filter = g_prefsStore.GetFilter(), sort = g_prefsStore.GetSort();
        if (CComPtr<ITQUserSettings> settings = ProvUserGetUserSettings(user))
            ProvUserSettingsRefreshClientSettings(settings);
        int newAwayMinutes = g_prefsStore.GetAwayMinutes(), newSetAway = g_prefsStore.GetSetAway();
        int newFilter = g_prefsStore.GetFilter(), newSort = g_prefsStore.GetSort();
        // A change of either value restarts the detector, since new minutes matter even when the
        // away setting itself is the same.
        if ((newAwayMinutes != awayMinutes || newSetAway != setAway) && g_appController)
            g_appController->RestartIdleDetector(newSetAway != 0);
        if (newSort != sort)
            main.SetSort(newSort);
        if (newFilter != filter)
            main.SetShowOnlyOnline(newFilter != 0);
        break;
    }
    case 8:
        if (CComPtr<ITQUserSettings> settings = ProvUserGetUserSettings(user))
            ProvUserSettingsRefreshCustomStatus(settings);
        main.m_savedStatusChanged = true;
        break;
    default:
        break; // one flag at a time; others change nothing
    }
    return 0;
}

// File progress -----------------------------------------------------------------

LRESULT CMainEvents::OnFileProgress(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ProviderEventRecordPtr r = Take(lp);
    if (!r || !r->file)
        return 0;
    ITQFileTransfer *file = r->file;
    HWND history = nullptr, conversation = nullptr;
    _bstr_t historyId = ProvFileTransferGetFileHistoryID(file);
    // A history id decides where the text goes: to the history window, or else to the
    // conversation. At most one of the two handles is set.
    if (historyId.length()) {
        history = FindHistoryWindow(historyId);
    } else {
        CComPtr<ITQConference> conference;
        ProvFileTransferGetConference(file, &conference);
        if (conference)
            conversation = FindConferenceWindow(conference);
    }
    _bstr_t fullName = ProvFileTransferGetName(file);
    // The result points into fullName's own buffer, so fullName must stay alive and unchanged for
    // as long as name is used.
    const wchar_t *name = PathFindFileNameW(Text(fullName));
    bool downloading = ProvFileTransferIsMyFileDownloading(file) != 0;
    // Sizes are asked for only with kind 1; other kinds pass 0 per cent to the text.
    int percent = r->kind == 1
                      ? FileProgressPercent(ProvFileTransferGetTransferredSize(file), ProvFileTransferGetSize(file))
                      : 0;
    std::wstring text = FileProgressText(r->kind, downloading, name, percent);
    // An empty text means there is nothing to report, and the window keeps the status it shows.
    if (!text.empty()) {
        if (history)
            SetHistoryStatusText(history, text.c_str());
        if (conversation)
            SetConversationStatusText(conversation, text.c_str());
    }
    // The tests run from left to right, so the provider's open call is reached only for kind 2
    // with the preference on, and the folder is shown only if that call returns true.
    if (r->kind == 2 && g_prefsStore.GetDownloadToPath() && ProvFileTransferOpenFileAfterDownload(file))
        ShowFileInFolder(Text(fullName));
    return 0;
}
