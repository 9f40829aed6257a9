// What the chat rooms need of the conferences: a joined room's conference
// made from the join reply, and a conference's room for the chat events.
// The conference module supplies these (tqconf_chat.cpp).
#ifndef TQCHAT_CONF_H
#define TQCHAT_CONF_H

#include "base/fields/fbase.h"
#include "tqenv2.h"

// The conference of a joined room, made from the join reply's record 128
// (GUID, flags, topic, participants without the user's own entry,
// invitees); it holds a new reference on the chat. One reference for the
// caller.
TQRESULT tqConfFromChatJoin(RKMM_HANDLE user, RKMM_HANDLE chat, RKF_FIELD *record, RKMM_HANDLE *conference);
// Enters a joined room's conference into the user's conference table.
TQRESULT tqConfRegisterJoined(RKMM_HANDLE user, RKMM_HANDLE conference);
// Gives back the caller's reference and clears the handle.
void tqConfReleaseJoined(RKMM_HANDLE *conference);
// The conference of the GUID (new reference) and its room (new reference,
// or 0 for a conference that is no room). 0xD12B when there is none.
TQRESULT tqConfFindChat(RKMM_HANDLE user, const TQ_GUID *guid, RKMM_HANDLE *conference, RKMM_HANDLE *chat);
// A conference's room (new reference), or 0.
TQRESULT tqConfGetChat(RKMM_HANDLE conference, RKMM_HANDLE *chat);
// A reply's room record (143 holding a list with a 105 name; anything
// else is ignored) becomes the conference's room: the chat of that name,
// found or made in the table, takes the list as its loaded properties and
// replaces the conference's previous room. Call with no lock held.
TQRESULT tqConfSetChatFromRecord(RKMM_HANDLE user, RKMM_HANDLE conference, RKF_FIELD *room);

#endif
