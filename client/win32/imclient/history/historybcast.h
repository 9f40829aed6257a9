// Received broadcasts kept in the personal history: each goes to the
// received-broadcasts file of its sender, one session per broadcast.
#ifndef HISTORYBCAST_H
#define HISTORYBCAST_H

class CBroadcastEntry;

// Writes the broadcast to its sender's file (the sender's display name, or
// the display user id when the name is empty; the plain text; the time
// received) and closes the file, which saves it. Nothing without a sender.
// When the file cannot be written now the broadcast is kept and written
// later (historypending.h); the user is told when the first broadcast of
// a file is kept. The open documents stay registered until the registry is
// next closed.
void SaveReceivedBroadcast(const CBroadcastEntry &entry);

#endif
