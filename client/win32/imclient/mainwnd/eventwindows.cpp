// Where provider events find their windows (see eventwindows.h). The
// conversation windows answer in convwnd/convwindows.cpp, the chat-room
// windows in convwnd/convroom.cpp, the invitations in
// convdlgs/invitewiring.cpp, the broadcast window in broadcast/bcastglobal.cpp;
// no history window is found here yet: nothing is found, nothing is opened,
// hand-overs do nothing.
#include "eventwindows.h"

HWND FindHistoryWindow(const wchar_t *) { return nullptr; }

void SetHistoryStatusText(HWND, const wchar_t *) {}


