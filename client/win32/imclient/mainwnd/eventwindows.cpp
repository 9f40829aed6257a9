// Where provider events find their windows (see eventwindows.h). No
// conversation, chat-room, invitation or history window exists yet:
// nothing is found, nothing is opened, hand-overs do nothing. The broadcast
// window's calls are in broadcast/bcastglobal.cpp.
#include "eventwindows.h"

HWND FindConferenceWindow(ITQConference *) { return nullptr; }
HWND FindTwoPersonWindowFor(const wchar_t *, ITQConference *) { return nullptr; }
HWND FindTwoPersonWindowWith(const wchar_t *) { return nullptr; }
HWND FindChatWindowByName(const wchar_t *) { return nullptr; }
HWND FindInvitationDialog(ITQConference *) { return nullptr; }
HWND FindHistoryWindow(const wchar_t *) { return nullptr; }

void CallConversationWindow(HWND, ConversationCall, const ProviderEventRecord &, long) {}
ITQConference *ConversationWindowConference(HWND) { return nullptr; }
long ConversationWindowId(HWND) { return 0; }
int ConversationActiveParticipants(HWND) { return 0; }
void SetConversationStatusText(HWND, const wchar_t *) {}
void SetHistoryStatusText(HWND, const wchar_t *) {}

void ShowTypingInWindows(ITQConference *, ITQContact *) {}
void ClearTypingInWindows(ITQConference *) {}
void UpdateParticipantPresenceInWindows(ITQContact *) {}

void TellChatRoomsWindow(UINT, const ProviderEventRecord &) {}

HWND OpenConversationForConference(ITQConference *) { return nullptr; }
void ShowConversationInvitation(ITQConference *, ITQReceiveInstantMessage *, ITQContact *) {}
void ShowMeetingInvitation(ITQNotification *) {}
