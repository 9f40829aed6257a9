// The chat-room properties sheet: creates a room or shows and edits an
// existing one. The owner gets the editable general page and the
// information page, everybody else the read-only page. The chat-room list
// prepares the sheet, runs it and afterwards reads the room name and, for a
// created room, the new chat.
#ifndef ROOMPROPS_H
#define ROOMPROPS_H

#include <windows.h>
#include <comdef.h>

#include <vector>

#include "tqcontract.h"

// One sheet runs at a time: true (and that sheet brought forward) while
// one is open; the callers then prepare and show nothing.
bool RoomPropsSheetOpen();
// Prepares the sheet for a new room of this user.
void PrepareNewRoom(ITQUser *user);
// Prepares the sheet for an existing room (one reference on the chat).
void PrepareExistingRoom(ITQUser *user, const wchar_t *roomName, ITQChat *chat);
// Loads the room's values, runs the sheet modal to parent from page start;
// answers what PropertySheetW answered.
INT_PTR ShowChatRoomProperties(HWND parent, int startPage);
// After the sheet: the room's name, and the room it created (a new
// reference, or null).
_bstr_t RoomPropsName();
ITQChat *TakeCreatedRoom();
// A room's owner changed on the server while the sheet is open: taken
// when `chat` is the sheet's room, else ignored.
void RoomPropsOwnerChanged(ITQChat *chat, ITQContact *owner);
// How the access page chooses users to add: the user picker unless
// replaced (null puts the picker back). Each user comes with a reference
// for the page.
using RoomUserPick = std::vector<ITQContact *> (*)(HWND parent);
void SetRoomUserPick(RoomUserPick pick);
// Forgets the chat and the owner (at the end of a run).
void RoomPropsClear();
// Lets the conversation windows of rooms open the sheet.
void InstallRoomPropertiesSheet();

#endif
