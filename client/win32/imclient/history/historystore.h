// The history store: what reaches the personal history files and when.
// The engine raises its history events inside the provider calls that the
// GUI thread makes (adding a message, closing and loading a file); the
// controller hands the add and save events here at once. The store keeps
// the open documents in g_historyFiles and writes them through
// CHistoryXmlMgr; the engine only keeps the records and names the files.
#ifndef HISTORYSTORE_H
#define HISTORYSTORE_H

#include <windows.h>
#include <comdef.h>

#include "tqcontract.h"

#include <string>

// The add-message event: the file object's pending message is written into
// its open document (opened, and registered, at the first message). An
// existing file that proves damaged is moved aside and reported, and the
// message starts a new document saved over it at the close. 1 when the
// message was written, 0 when the message could not be read or the
// document could not be opened (a foreign, locked or busy file is left as
// it is). A message that was not written marks the document lost: its
// session is then not saved in part.
long HandleHistoryAddMessage(ITQHistoryFile *file);
// The save event: the registered document of the file object is saved to
// its file (indented, replacing the old file whole). The save's result (0
// on success) goes back to the engine; without a document the answer is 0,
// for a lost one a failure.
long SaveOpenHistoryFile(ITQHistoryFile *file);

// Moves a damaged history file aside: to its name followed by "bad", or
// when that is taken by an earlier one to "bad2", "bad3"..., never
// replacing one. The new name, empty when the file could not be moved.
std::wstring MoveAsideHistoryFile(const wchar_t *path);
// Tells the user that a damaged file was moved to `newName`: string 342
// with string 344 (`whileLoading`) or 345.
void NotifyHistoryFileRenamed(const wchar_t *newName, bool whileLoading);

// The history file of a contact for one history type (conversations or
// received broadcasts): the name is the contact's authorization id in lower
// case with every character but letters and digits made "_", the id its
// distinguished name in lower case. Null without a personal history object
// or when the provider gives none; the caller releases it.
ITQHistoryFile *OpenHistoryFileForContact(ITQContact *contact, TQHistoryType type);
// The name and id (both as above) by which a contact's file is asked for.
void HistoryNameOfContact(ITQContact *contact, _bstr_t &name, _bstr_t &id);

// Drops the messages older than `days` from a history file: the file is
// loaded, purged of old messages and empty sessions, and saved. Open
// documents of the file that were saved let it go; one still to be saved
// drops its old messages in memory. False when the file could not be
// purged (it cannot be read now, is too large or damaged, or cannot be
// written); a missing file is purged.
bool PurgeHistoryFile(const wchar_t *path, long days);

#endif
