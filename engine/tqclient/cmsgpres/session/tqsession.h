// The session family inside the engine: creating a user object, signing in
// and out, and the readers of the stored list that the own-status, rights
// and device exports share.
#ifndef TQSESSION_H
#define TQSESSION_H

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tquser.h"

// Result codes of the session and its protocol.
#define TQ_ERR_NOT_NOW 0xD10A          // not on this server or thread, or not logged in
#define TQ_ERR_PASSWORD_EXPIRED 0xD10B // the login succeeded; the password has expired
#define TQ_ERR_MISSING 0xD10E          // a required field or name is missing
#define TQ_ERR_NO_DEVICE 0xD116        // no device record at that index
#define TQ_ERR_BAD_TEXT 0xD11A         // a text or kind the engine does not accept
#define TQ_ERR_EMPTY_NESTED 0xD132     // a nested name or id field is empty
#define TQ_ERR_CLIENT_VERSION 0xD14B   // the server does not support this client version
#define TQ_ERR_LOGGED_IN 0xD14D        // the user object is logged in
#define TQ_ERR_OLD_SERVER 0xD15E       // the server's protocol version is below 11
#define TQ_ERR_OWN_DEVICE 0xD165       // the device is this session itself
#define TQ_ERR_MORE_FACTORS 0xD178     // the server requires more authentication factors

// What this client speaks, sent with every login.
#define TQ_CLIENT_PROTOCOL_VERSION 11
#define TQ_CLIENT_PROTOCOL_REVISION 3

// ---- name and id fields (the typed readers are in fbase.h)

// A name or id field: a text, or a nested list whose first entry holds the
// text. *text is null when the field is absent or holds neither; 0xD132
// when the nested list is empty or its first entry has no text.
TQRESULT tqFieldNameText(RKF_FIELD *field, const char **text);
// Zeroes the texts of the tag (secrets) in the list and its nested lists.
void tqFieldListWipe(RKF_FIELD *list, uint16_t tag);

// ---- user objects

// Creates a user object; with firstLogin the object is marked as never
// having completed a login. Any failure frees what was made.
TQRESULT tqUserCreate(RKMM_HANDLE *out, bool firstLogin);
// Whether the user's connection is logged in (false when it has none).
bool tqUserLoggedIn(TQ_USER *u);
// Whether the calling thread is the user's listener thread.
bool tqUserOnListener(TQ_USER *u);

// The authorization id as UTF-8 (at most 255 bytes), for events the
// engine makes itself.
TQRESULT tqUserGetAuthIdText(RKMM_HANDLE user, char buffer[256]);
// Whether the stored list's read-only list (tag 91) names the tag. The
// caller holds the user lock.
TQRESULT tqUserIsTagReadOnly(TQ_USER *u, uint16_t tag, uint32_t *result);
// Whether the stored list's field of the tag holds exactly "1"; without
// skipOmitted a left-out field (method 1) is read as it stands.
bool tqStoredIsOne(RKF_FIELD *stored, uint16_t tag, bool skipOmitted);
// Reads one or two switches of the stored list under the user lock: each
// output is 1 when its tag's text is "1" (a left-out field counts as absent
// with skipOmitted), else 0.
TQRESULT tqUserSwitches(RKMM_HANDLE user, bool skipOmitted, uint16_t tag1, uint32_t *out1, uint16_t tag2 = 0,
                        uint32_t *out2 = nullptr);
// The clock the keep-alive reads (GMT seconds); tests move it.
extern uint32_t (*tqUserClock)(void);

// ---- the session list

// Adds {copy of the DN, handle} unless the handle is listed already.
TQRESULT tqLoginRegisterSession(const char *dn, RKMM_HANDLE user);
// Removes the handle's entry, if there is one.
void tqSessionDrop(RKMM_HANDLE user);

// ---- the login request

// Adds the protected "id:dn:password" text as tag 218; the clear text
// never outlives the call. 0xD11A for a ':' in the id or the DN.
TQRESULT tqLoginMakeCredentials(const void *userId, const void *dn, const void *password, RKF_FIELD **list);
// The user agent: "<client name> (<system name>; <major>.<minor>)". A new
// text freed with tqMemFree.
TQRESULT tqLoginUserAgent(const char *clientName, char **out);

#endif
