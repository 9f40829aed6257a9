// Where the main window's provider events find the windows that show them:
// the open conversation and chat-room windows (by conference, as a
// two-person conversation, by room name), the invitation dialogs, the
// history windows, the chat-rooms window and the received-broadcasts
// window, and the steps that open a window for an event that has none.
//
// The conversation windows answer through their registry
// (convwnd/convwindows.cpp), the history windows through theirs
// (history/eventwindows.cpp). The main window's event handlers
// (mainwnd/mainwndevents.cpp) are written against these functions. Windows
// are named by their handles.
#ifndef EVENTWINDOWS_H
#define EVENTWINDOWS_H

#include <windows.h>

#include "core/provrecord.h"
#include "tqcontract.h"

// What a received file hands to its conversation window with message 1108
// (wParam the file transfer with a reference): a heap record the window
// frees with delete. Both travel by the ids of posted payloads
// (util/postpayload.h).
struct ReceivedFileNote {
    BOOL windowOpened; // the window was opened for this file
    DATE time;
};

// Messages from the main window to a conversation window.
enum {
    WM_CONV_MESSAGE = WM_USER + 61,  // wParam: message with a reference; lParam: 1 when the pop-up announced it
    WM_CONV_FILE = WM_USER + 84,     // wParam: file transfer with a reference; lParam: ReceivedFileNote
};

// The first open conversation window whose conference is this one.
HWND FindConferenceWindow(ITQConference *conference);
// An open two-person window of the same conversation as `conference`, for
// the user whose identity is `ownDn`.
HWND FindTwoPersonWindowFor(const wchar_t *ownDn, ITQConference *conference);
// The open two-person window with the contact of this identity.
HWND FindTwoPersonWindowWith(const wchar_t *dn);
// The chat-room window of the room with this name.
HWND FindChatWindowByName(const wchar_t *roomName);
// The invitation dialog of a conference.
HWND FindInvitationDialog(ITQConference *conference);
// The history window with this history id.
HWND FindHistoryWindow(const wchar_t *historyId);

// What the events ask of a conversation window; the record supplies the
// contact, message, time, attribute or reason, `flag` the call's own value
// (the close mode, or the participant-left name-line flag).
enum ConversationCall {
    CONV_SHOW_AUTO_REPLY,
    CONV_PARTICIPANT_JOINED,
    CONV_PARTICIPANT_LEFT,
    CONV_SHOW_PARTICIPANT_NAME,
    CONV_CLOSE,
    CONV_INVITATION_NOTIFY,
    CONV_UNDELIVERABLE,
    CONV_TOPIC_CHANGED,
    CONV_CHAT_PROPERTIES,
    CONV_LOGGING_CHANGED,
    CONV_REMOVED_FROM_CHAT,
    CONV_REFRESH_CHAT,
};
void CallConversationWindow(HWND window, ConversationCall call, const ProviderEventRecord &record, long flag);
// The window's own conference (no reference), null when it has none.
ITQConference *ConversationWindowConference(HWND window);
// The window's conversation id for the automation events.
long ConversationWindowId(HWND window);
// The window's participants still taking part.
int ConversationActiveParticipants(HWND window);
// The status lines of a conversation and a history window.
void SetConversationStatusText(HWND window, const wchar_t *text);
void SetHistoryStatusText(HWND window, const wchar_t *text);

// Typing notices and presence for every conversation and broadcast window.
void ShowTypingInWindows(ITQConference *conference, ITQContact *contact);
void ClearTypingInWindows(ITQConference *conference);
void UpdateParticipantPresenceInWindows(ITQContact *contact);

// The chat-rooms window, when open, hears the room events (message number
// of the event and its record).
void TellChatRoomsWindow(UINT eventMessage, const ProviderEventRecord &record);

// The received-broadcasts window: a broadcast added (the window made when
// needed), repainted after a contact's presence changed (the senders'
// pictures), and brought to the front (the pop-up's click).
void AddReceivedBroadcast(ITQReceiveInstantMessage *message, bool system);
void RefreshBroadcastWindow(ITQContact *contact);
void ShowReceivedBroadcasts();

// The steps that open windows for events: a conversation window for a
// conference (no user id, no text, no focus hint), the invitation to a
// conversation, and a web-meeting invitation.
HWND OpenConversationForConference(ITQConference *conference);
void ShowConversationInvitation(ITQConference *conference, ITQReceiveInstantMessage *message, ITQContact *contact);
void ShowMeetingInvitation(ITQNotification *notification);

#endif
