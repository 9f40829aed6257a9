// Data handed to a window of this process with a private message. Any
// program on the desktop can post or send a message to any window of ours,
// top-level or child, so such a message never carries a pointer: the
// sender files its payload in a process-wide table and passes the
// payload's id; the receiver looks the payload up by id and kind. An id
// that names nothing of that kind (a value from another program, or a
// payload taken already) gives null, and the receiver does nothing with it.
// Ids are drawn at random, so another program cannot guess a live one.
//
// A posted payload belongs to the table until its receiver takes it: a post
// that fails frees it at once, and one whose window went before the
// message was handled is freed with the next payload filed. A sent payload
// is lent (LentPayload): the sender keeps it, and its id names it only
// while the send runs.
#ifndef POSTPAYLOAD_H
#define POSTPAYLOAD_H

#include <windows.h>

// What a payload is; an id only gives back a payload of the kind it was
// filed as.
enum PostedKind {
    PostedUrlCommand,        // a URL command text (malloc), run without questions
    PostedChatName,          // a chat-room name (malloc)
    PostedInvitation,        // an invitation's conference or notification (IUnknown, one reference)
    PostedEventRecord,       // a provider event's record (core/provrecord.h)
    PostedCertificate,       // lent: the server certificate in question
    PostedReceivedMessage,   // a received message (one reference) for a conversation window
    PostedReceivedFile,      // a received file transfer (one reference)
    PostedReceivedFileNote,  // what came with a received file (core/eventwindows.h)
    PostedComposeText,       // a text (new[]) for the compose area
    PostedInvitee,           // a contact (one reference) to invite
    PostedFilePath,          // lent: the full path of a file to send
    PostedStatusText,        // lent: a status line
    PostedDropData,          // lent: dropped contacts (IDataObject)
    PostedTranscriptEntry,   // one loaded transcript entry
    PostedTranscriptEntries, // an array (new[]) of loaded transcript entries
    PostedBadHistoryName,    // the new name of an unreadable history file (BSTR)
    PostedSelection,         // lent: a CHARRANGE to select
    PostedHighlight,         // a RECT (new) to highlight
    PostedPasswordRoom,      // lent: the room of a password to try
    PostedPassword,          // lent: the password to try
    PostedFoundRooms,        // lent: an array of found chat rooms
    PostedWizardWindow,      // the conversation window a wizard is for (not owned)
};

// How the table frees a payload that nobody took.
typedef void (*PayloadFreer)(void *payload);
void FreeMallocPayload(void *payload);   // free
void ReleasePayload(void *payload);      // IUnknown::Release
void DeleteTextPayload(void *payload);   // delete[] of a wchar_t text
void FreeBstrPayload(void *payload);     // SysFreeString
void KeepPayload(void *payload);         // nothing: the payload is not owned (a window)
template <class T> void DeletePayload(void *payload) { delete static_cast<T *>(payload); }

// Which parameter carries the id.
enum PayloadSlot { InLParam, InWParam };

// Files `payload` (owned from now on) as `kind` for `window`; its id, 0 for
// a null payload. Freed with `freer` when `window` is gone, or by
// DropPayload.
WPARAM FilePayload(HWND window, PostedKind kind, void *payload, PayloadFreer freer);
// Frees the payload filed under this id, whatever its kind (a post that
// failed); no id is allowed.
void DropPayload(WPARAM id);

// Files the payload and posts `message` with its id in `slot` and `other`
// in the other parameter. False when there was no payload or the post
// failed; the payload is freed then.
bool PostPayload(HWND window, UINT message, PostedKind kind, void *payload, PayloadFreer freer,
                 PayloadSlot slot = InLParam, LPARAM other = 0);

// The payload filed under this id as this kind, taken out of the table (the
// caller owns it now); null for any other id.
void *TakePostedPayload(PostedKind kind, WPARAM id);

// The payload filed under this id as this kind, left in the table; null
// for any other id. For tests that read what was posted.
const void *PeekPostedPayload(PostedKind kind, WPARAM id);

// A payload lent for the messages sent while this object lives; Id() names
// it meanwhile (0 for a null payload).
class LentPayload {
public:
    LentPayload(PostedKind kind, const void *payload);
    ~LentPayload();
    LentPayload(const LentPayload &) = delete;
    LentPayload &operator=(const LentPayload &) = delete;
    WPARAM Id() const { return m_id; }

private:
    WPARAM m_id;
};

// The lent payload of this id and kind; null for any other id.
const void *BorrowPayload(PostedKind kind, WPARAM id);

#endif
