// Web-meeting sessions: the service's base address and the host's account,
// from which meeting addresses, room names and invitations are made. The
// engine never contacts the meeting service itself.
#ifndef TQWEBMEET_H
#define TQWEBMEET_H

#include "tqenv2.h"

#define TQ_ERR_MEET_ARG 0xD302 // a required argument is missing
#define TQ_ERR_MEET_KEY 0xD306 // no attendee key could be made
#define TQ_ERR_MEET_ATTR 0xD10E // an invitation attribute is missing or unusable

// The record behind a session handle (zero-filled when made); texts are
// UTF-8, owned, null when absent.
typedef struct TQ_WEBMEETING {
    char *baseAddress; // the service address without one trailing "/"
    char *accountName; // set by DimdimLogin
    char *groupName;   // set by DimdimLogin, may be absent
    char *displayName; // set by DimdimSetDisplayName
} TQ_WEBMEETING;

// Length of an attendee key made when the caller gives none.
#define TQ_WEBMEET_KEY_LEN 6

// Fills `key` (TQ_WEBMEET_KEY_LEN + 1 bytes) with lower-case letters from
// the cryptographic random generator, uniformly. False when the generator
// fails.
bool tqWebmeetMakeKey(char *key);
// The room name "account_key" and a meeting address
// "base/#/call/name/room/": new texts, null for no memory.
char *tqWebmeetRoomName(const char *account, const char *key);
char *tqWebmeetMeetingAddress(const char *base, const char *name, const char *room);
// True for an http:// or https:// address with a host and no spaces or
// control characters: the only service addresses an invitee will open.
bool tqWebmeetAddressUsable(const char *address);
// One user attribute of a notification (UTF-8 name and value). Set: 0xD101
// null notification or empty name, 0xD11D too long. Get: a new copy of the
// value; 0xD10E when the attribute is missing.
TQRESULT dimdimSetAttribute(RKMM_HANDLE notification, const char *name, const char *value);
TQRESULT dimdimGetAttribute(RKMM_HANDLE notification, const char *name, char **value);

// Sets the invitation's attributes on a notification, in their fixed order
// ("url", "groupName" ("all" when the session has none), "accountName",
// "roomName", "attendeeKey"); the first failure stops.
TQRESULT tqWebmeetInvite(RKMM_HANDLE notification, const TQ_WEBMEETING *m, const char *room, const char *key);

#endif
