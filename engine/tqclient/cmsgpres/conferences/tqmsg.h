// Messages: one reference-counted TQ_MESSAGE per text sent or received in
// a conference (a received broadcast has none), and the send.
#ifndef TQMSG_H
#define TQMSG_H

#include <atomic>

#include "tqenv2.h"

#define TQ_MSG_TEXT_LIMIT 4096
#define TQ_ERR_MSG_TOO_LONG 0xD12D
#define TQ_ERR_MSG_EMPTY 0xD12E

// Text types; -1 while not determined.
#define TQ_MSG_RTF 0
#define TQ_MSG_PLAIN 1
#define TQ_MSG_HTML 2

typedef struct TQ_MESSAGE {
    RKMM_HANDLE conference;   // one reference; 0 for a received broadcast
    RKMM_HANDLE sender;       // sender contact, one reference; set for broadcasts and notifications
    uint32_t time;            // seconds since 1970 of the event that brought it; 0 outgoing
    char *senderDn;
    char *text;
    char *alternate;
    int32_t type;
    std::atomic<uint16_t> references; // events release on the listener thread
} TQ_MESSAGE;

// A message with one reference, for the event handlers: the texts are
// taken over (null allowed) on success and stay the caller's on failure;
// the conference gets a new reference.
TQRESULT tqMsgCreate(RKMM_HANDLE conference, char *senderDn, char *text, uint32_t time, int32_t type,
                     RKMM_HANDLE *out);
// Sets the sender contact of a message made by tqMsgCreate (taken over).
void tqMsgSetSender(RKMM_HANDLE message, RKMM_HANDLE contact);
// One send: creates the conference on the server when needed, then
// "sendmessage" to its participants.
TQRESULT tqMsgSend(RKMM_HANDLE message, uint16_t notificationType, struct RKF_FIELD *attributes, const char *description);

#endif
