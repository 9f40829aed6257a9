// Saved conversation files: the text a conversation window saves, the file
// (a UTF-8 byte-order mark and the text in UTF-8), the default file name,
// the folder for saved conversations, and opening a saved file to read it.
#ifndef SAVEDCONV_H
#define SAVEDCONV_H

#include <windows.h>
#include <comdef.h>

#include <string>
#include <vector>

// "TQ", the date as yymmdd, ".txt": TQ261212.txt on 12 December 2026.
std::wstring DefaultSavedFileName(const SYSTEMTIME &localDate);

// The save text, lines ended by CR LF: text 198 and the first writer (only
// when there is one); text 206 and the participants joined by ", "; an
// empty line; the transcript; text 197 with "(" `savedAt` ")".
std::wstring BuildSavedConversationText(const wchar_t *firstWriter, const std::vector<std::wstring> &participants,
                                        const wchar_t *transcript, const wchar_t *savedAt);

// The current local date and time in the user's default format.
std::wstring SavedAtNow();

// Writes the file anew (an existing one is replaced). False for an empty
// text or when the file cannot be made or written; a file written only in
// part is removed, so that nothing half-saved is left as if saved.
bool WriteSavedConversation(const wchar_t *path, const std::wstring &text);

// The folder for saved conversations: `stored` when it names an existing
// folder, else the documents folder's "LogFiles" (made when missing).
// Empty when neither exists nor can be made.
_bstr_t ResolveLogFolder(const wchar_t *stored);

// Opens a saved file for reading in the system's text editor, started by
// its full path in the system folder with the file quoted. False for no
// path, a path that cannot be quoted, or when the start fails.
bool OpenSavedConversation(HWND owner, const wchar_t *path);

#endif
