// The conversation registry's chat-room windows: found by room name, one
// brought forward (joining when it has no conference), one opened for a
// room joined from the chat-room list or joined by name, and the room
// events handed to a window. GUI thread only.
#ifndef CONVROOM_H
#define CONVROOM_H

#include <windows.h>

#include "convwindows.h"
#include "core/provrecord.h"
#include "tqcontract.h"

class CConversationWnd;

// The open window of the room with this name (any case), or null.
CConversationWnd *FindChatRoomWindow(const wchar_t *roomName);
// The chat-room list's links: an open room window joins when it has no
// conference and comes forward; a window opened for a conference the list
// joined (the list posts its first showing).
bool ActivateChatRoomWindow(HWND window, ITQChat *chat);
HWND OpenChatRoomWindow(ITQConference *conference, long lab);
// A room by name: its open window joins and comes forward, else a new
// window joins it (asking for the password when the room wants one); null
// when nothing was joined.
CConversationWnd *OpenChatWindowByName(ITQUser *user, const wchar_t *roomName, ConvPlacement placement);
// A room event (a ConversationCall) for the window; false for another call.
bool CallChatRoomWindow(CConversationWnd &window, int call, const ProviderEventRecord &record);

#endif
