// The personal history of a closing conversation window: every entry of its
// record goes to the two-person history file of each participant listed for
// it.
#ifndef HISTORYCONV_H
#define HISTORYCONV_H

class CConversationWnd;

// Nothing is written (and the answer is true) when the server kept
// personal history from the user as the window was made, or
// "StoreHistoryLocally" is off. False when a session could not be written
// now (nobody is signed in, or a file cannot be written): it is kept and
// written later (historypending.h).
bool SaveConversationHistory(CConversationWnd &window);

// Hands the history store to its users: the conversation windows' saver,
// the broadcast window's keeping of received broadcasts and the purge of
// the preferences' clear command.
void InstallHistoryHooks();

#endif
