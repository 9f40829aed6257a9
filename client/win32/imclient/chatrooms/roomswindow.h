// The one chat-room list of the run, as the main window uses it: shown for
// the signed-in user, told about rooms renamed and owners changed, and
// destroyed at sign-out. The object stays for the next opening.
#ifndef ROOMSWINDOW_H
#define ROOMSWINDOW_H

#include "chatrooms.h"

// The links the main window hands to the list; the program's start-up
// fills them.
extern RoomWindowLinks g_roomWindowLinks;

CChatRooms &ChatRoomsWindow();
// Focuses the list when it is open; else opens it for `user` (nothing
// without one). False when no list shows.
bool ShowChatRoomsWindow(long lab, ITQUser *user, const RoomWindowLinks &links);
void DestroyChatRoomsWindow();

#endif
