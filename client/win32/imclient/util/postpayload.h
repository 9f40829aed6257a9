// Objects and texts handed to a window of this process with a posted
// message. Any program on the desktop can post a message to a top-level
// window, so such a message carries no pointer: the poster files the
// payload in a process-wide table and posts its id; the receiver takes the
// payload out by id and kind. An id that names nothing of that kind (a post
// from another program, or one taken already) gives null, and the receiver
// does nothing with it.
#ifndef POSTPAYLOAD_H
#define POSTPAYLOAD_H

#include <windows.h>

// What a payload is; an id only gives back a payload of the kind it was
// filed as.
enum PostedKind {
    PostedUrlCommand,      // a URL command text (malloc), run without questions
    PostedChatName,        // a chat-room name (malloc)
    PostedInvitation,      // an invitation's conference or notification (IUnknown, one reference)
};

// Files the payload and posts `message` with its id in wParam (`idInWParam`)
// or lParam, the other parameter 0. False when the post failed: the payload
// is then out of the table again and still the caller's.
bool PostPayload(HWND window, UINT message, PostedKind kind, void *payload, bool idInWParam = false);

// The payload filed under this id as this kind, taken out of the table (the
// caller owns it now); null for any other id.
void *TakePostedPayload(PostedKind kind, WPARAM id);

// The payload filed under this id as this kind, left in the table; null
// for any other id. For tests that read what was posted.
const void *PeekPostedPayload(PostedKind kind, WPARAM id);

#endif
