// Provider events in the main window: the handlers of the event records the
// sink posts (presence, messages, invitations, transfers, settings), kept
// apart from the window's own messages. CMainWindow derives from this class
// and chains its message map; the handlers reach the window's state through
// Main().
//
// Each handler owns the record of its message and frees it on every path.
// Events for a conversation, chat room, invitation, history or broadcast
// window go through eventwindows.h, which finds those windows; a received
// message or file without a window announces itself in the pop-up and asks
// for a window to be opened. A lost connection (WM_PROV_DISCONNECTED) is
// the sign-in's and is not handled here.
#ifndef MAINWNDEVENTS_H
#define MAINWNDEVENTS_H

#include <windows.h>
#include <comdef.h>

#include <deque>
#include <functional>
#include <string>

#include "core/provrecord.h"
#include "tqatlwin.h"

class CMainWindow;

class CMainEvents {
public:
    BEGIN_MSG_MAP(CMainEvents)
    MESSAGE_HANDLER(WM_PROV_AUTOREPLY, OnAutoReply)
    MESSAGE_HANDLER(WM_PROV_MESSAGE, OnMessageReceived)
    MESSAGE_HANDLER(WM_PROV_PRESENCE, OnPresenceChanged)
    MESSAGE_HANDLER(WM_PROV_CONTACTS, OnContactsChanged)
    MESSAGE_HANDLER(WM_PROV_ERROR, OnError)
    MESSAGE_HANDLER(WM_PROV_STARTEDTYPING, OnStartedTyping)
    MESSAGE_HANDLER(WM_PROV_STOPPEDTYPING, OnStoppedTyping)
    MESSAGE_HANDLER(WM_PROV_FILERECEIVED, OnFileReceived)
    MESSAGE_HANDLER(WM_PROV_PARTICIPANTLEFT, OnParticipantLeft)
    MESSAGE_HANDLER(WM_PROV_PARTICIPANTJOINED, OnParticipantJoined)
    MESSAGE_HANDLER(WM_PROV_INVITATION, OnInvitation)
    MESSAGE_HANDLER(WM_PROV_INVITATIONNOTIFY, OnInvitationNotify)
    MESSAGE_HANDLER(WM_PROV_INVITATIONREJECTED, OnInvitationRejected)
    MESSAGE_HANDLER(WM_PROV_UNDELIVERABLE, OnUndeliverable)
    MESSAGE_HANDLER(WM_PROV_CONFERENCECLOSED, OnConferenceClosed)
    MESSAGE_HANDLER(WM_PROV_BROADCAST, OnBroadcast)
    MESSAGE_HANDLER(WM_PROV_SYSBROADCAST, OnBroadcast)
    MESSAGE_HANDLER(WM_PROV_TOPIC, OnConferenceWindowEvent)
    MESSAGE_HANDLER(WM_PROV_RIGHTS, OnConferenceWindowEvent)
    MESSAGE_HANDLER(WM_PROV_CONFERENCEUPDATE, OnConferenceWindowEvent)
    MESSAGE_HANDLER(WM_PROV_REMOVAL, OnRemoval)
    MESSAGE_HANDLER(WM_PROV_CHATNAME, OnChatName)
    MESSAGE_HANDLER(WM_PROV_CHATOWNER, OnChatOwner)
    MESSAGE_HANDLER(WM_PROV_NOTIFICATION, OnMeetingNotification)
    MESSAGE_HANDLER(WM_PROV_SETTINGSCHANGED, OnSettingsChanged)
    MESSAGE_HANDLER(WM_PROV_FILEPROGRESS, OnFileProgress)
    MESSAGE_HANDLER(WM_TIMER, OnHeldInvitationsTimer)
    MESSAGE_HANDLER(WM_NCDESTROY, OnHeldInvitationsEnd)
    END_MSG_MAP()

protected:
    CMainWindow &Main();
    // A conversation invitation: its dialog, or, while a few invitation
    // dialogs are open already, held in arrival order until the user has
    // answered one of them (each dialog is a handful of window objects, of
    // which a process has a limited number). A held invitation is shown
    // later, never answered on the user's behalf; one withdrawn, declined
    // or accepted elsewhere, or one of a user who has signed out, is dropped.
    void OfferInvitation(ITQConference *conference, ITQReceiveInstantMessage *message, ITQContact *contact);

private:
    LRESULT OnAutoReply(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMessageReceived(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPresenceChanged(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnContactsChanged(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnError(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnStartedTyping(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnStoppedTyping(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFileReceived(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnParticipantLeft(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnParticipantJoined(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInvitation(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInvitationNotify(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInvitationRejected(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnUndeliverable(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnConferenceClosed(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnBroadcast(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnConferenceWindowEvent(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRemoval(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnChatName(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnChatOwner(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeetingNotification(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSettingsChanged(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFileProgress(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnHeldInvitationsTimer(UINT, WPARAM, LPARAM, BOOL &);
    // The window goes: held invitations let go of their provider objects
    // while the provider is still there (the window's own handling goes on).
    LRESULT OnHeldInvitationsEnd(UINT, WPARAM, LPARAM, BOOL &);

    // The record of a posted event; null while the window shuts down (the
    // record is freed all the same).
    static ProviderEventRecordPtr Take(LPARAM lParam);
    // Not signed in: a received message or broadcast is lost, and while the
    // session is active a reconnect starts. True when signed in.
    bool SignedInOrReconnect();
    // The window a received message or file goes to (Algorithms of the
    // received message): the conference's window, a two-person window of
    // the same conversation bound to the conference, or a window opened for
    // it after the pop-up (`announce`, unless the item is the user's own)
    // while "ShowFirstMessageIn" is on. Null: dropped.
    HWND WindowForReceived(ITQConference *conference, const _bstr_t &senderDn,
                           const std::function<void()> &announce, bool *announced, bool *opened);
    // A participant left (or, for another person, rejected the invitation).
    void ParticipantLeft(const ProviderEventRecord &record, bool nameLine);
    bool IsOwnContact(ITQContact *contact);

    // Held invitations (OfferInvitation): shown as dialogs close, one a
    // tick of a timer that runs only while some are held.
    enum { kHeldInvitationsTimer = 553, kHeldInvitationsCheckMs = 250, kHeldInvitationsNextMs = 10 };
    struct HeldInvitation {
        CComPtr<ITQUser> user;
        CComPtr<ITQConference> conference;
        CComPtr<ITQReceiveInstantMessage> message;
        CComPtr<ITQContact> contact;
    };
    void ShowHeldInvitations();
    void DropHeldInvitation(ITQConference *conference);
    std::deque<HeldInvitation> m_heldInvitations;
    bool m_heldInvitationsTimer = false;
};

#endif
