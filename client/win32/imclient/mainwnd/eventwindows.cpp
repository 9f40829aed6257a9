// Where provider events find their windows (see eventwindows.h). The
// conversation windows answer in convwnd/convwindows.cpp, the invitations in
// convdlgs/invitewiring.cpp; no chat-room, history or broadcast window exists
// yet: for those nothing is found, nothing is opened, hand-overs do nothing.
#include "eventwindows.h"

HWND FindChatWindowByName(const wchar_t *) { return nullptr; }
HWND FindHistoryWindow(const wchar_t *) { return nullptr; }

void SetHistoryStatusText(HWND, const wchar_t *) {}

void TellChatRoomsWindow(UINT, const ProviderEventRecord &) {}

void AddReceivedBroadcast(ITQReceiveInstantMessage *, bool) {}
void RefreshReceivedBroadcasts() {}
void ShowReceivedBroadcasts() {}

