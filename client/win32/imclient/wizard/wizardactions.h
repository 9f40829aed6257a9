// What the participant wizard does with the people chosen, by mode: a
// conversation with them (or them added to a window), a broadcast to them,
// an invitation into a chat room (a web-meeting invitation is the contact
// list's InviteToMeeting); and the room size check before a chat-room
// invitation.
#ifndef WIZARDACTIONS_H
#define WIZARDACTIONS_H

#include "contacts/contactitem.h"

class CConversationWnd;

// The open broadcast window with exactly these recipients comes forward;
// else they are added to `window` or to a new broadcast window. 1 for a
// non-empty list.
int StartBroadcastToContactList(ContactItemList &list, CConversationWnd *window);
// Each contact invited into the window with the text; offline ones asked
// about and dropped first.
bool InviteContacts(ContactItemList &list, CConversationWnd *window, const wchar_t *text);
// False when inviting `count` more would pass the room's maximum and the
// user did not agree; false for a window without a room.
bool CheckChatSize(CConversationWnd *window, int count);

#endif
