// Notifications: a typed message with named user attributes, an invite
// description and an alternative text, sent to its recipients in a
// notification-carrier conference (flag 0x10) that is made anew on the
// server with every send. Received ones come from event 134 and carry a
// message without conference.
#ifndef TQNOTIFY_H
#define TQNOTIFY_H

#include <atomic>

#include "base/fields/fbase.h"
#include "tqenv2.h"

#define TQ_ERR_NO_TYPE 0xD145

typedef struct TQ_NOTIFICATION {
    RKMM_HANDLE message;          // owned reference; holds the carrier of an outgoing one
    RKF_FIELD *attributes;        // tag-6024 entries; null when there is none
    char *description;            // invite description (UTF-8), null when none
    char *name;                   // received: the receiving user's authorization id text
    uint16_t type;                // 0 while not set
    std::atomic<uint16_t> references; // events release on the listener thread
} TQ_NOTIFICATION;

// The entry whose first 6022 text equals the name (case-blind), or null.
RKF_FIELD *tqNotifyFindAttribute(TQ_NOTIFICATION *n, const char *name);
// Adds, replaces or removes (null *value) the named attribute; when the
// value is kept, it is taken over and *value becomes null.
TQRESULT tqNotifySetAttribute(TQ_NOTIFICATION *n, const char *name, char **value);
// A received notification with one reference: the texts and the attribute
// list are taken over (null allowed), the message gets a new reference.
TQRESULT tqNotifyCreateReceived(RKMM_HANDLE message, uint16_t type, RKF_FIELD *attributes, char *description,
                                char *name, RKMM_HANDLE *out);

#endif
