// Where provider events find their windows (see eventwindows.h). The
// conversation windows answer in convwnd/convwindows.cpp; no chat-room,
// invitation, history or broadcast window exists yet: for those nothing is
// found, nothing is opened, hand-overs do nothing.
#include "eventwindows.h"

HWND FindChatWindowByName(const wchar_t *) { return nullptr; }
HWND FindInvitationDialog(ITQConference *) { return nullptr; }
HWND FindHistoryWindow(const wchar_t *) { return nullptr; }

void SetHistoryStatusText(HWND, const wchar_t *) {}


void AddReceivedBroadcast(ITQReceiveInstantMessage *, bool) {}
void RefreshReceivedBroadcasts() {}
void ShowReceivedBroadcasts() {}

void ShowConversationInvitation(ITQConference *, ITQReceiveInstantMessage *, ITQContact *) {}
void ShowMeetingInvitation(ITQNotification *) {}
