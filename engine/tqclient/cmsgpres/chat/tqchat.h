// Chat rooms: one reference-counted TQ_CHAT per room the session knows of,
// the user's table of them sorted by name, the room's properties as the
// server last sent them and the changes the caller has made since.
#ifndef TQCHAT_H
#define TQCHAT_H

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tqclient/cmsgpres/core/tqobjlock.h"
#include "tqclient/cmsgpres/session/tquser.h"

// Result codes of the chat module.
#define TQ_ERR_CHAT_BAD_KIND 0xD120   // a search or results handle of the wrong kind, or no user
#define TQ_ERR_CHAT_EXISTS 0xD151     // a room of that name is already in the table
#define TQ_ERR_CHAT_UNKNOWN 0xD152    // no room of that name (table, or the server's answer)
#define TQ_ERR_CHAT_NOT_OWNER 0xD155  // the change needs own rights bit 0x10
#define TQ_ERR_CHAT_CURRENT 0xD158    // the server's answer: the user's table is current
#define TQ_ERR_CHAT_NO_CHANGES 0xD15A // nothing pending to commit
#define TQ_ERR_CHAT_ACTIVE 0xD113     // the search is running
#define TQ_ERR_CHAT_INDEX 0xD116      // past the end of a list
#define TQ_ERR_CHAT_NO_RIGHT 0xD11C   // the user may not chat
#define TQ_ERR_CHAT_NO_CREATE 0xD128  // the user may not create rooms
#define TQ_ERR_CHAT_NO_OWNER 0xD10D   // the room names no owner

// Rights bits in a room.
#define TQ_CHAT_RIGHT_OWNER 0x10
#define TQ_CHAT_ALL_RIGHTS 0x1F
#define TQ_CHAT_DEFAULT_RIGHTS 3

// The wire type of the number properties (205).
#define TQ_CHAT_TYPE_NUMBER 11

// Methods of pending changes.
#define TQ_CHAT_M_SET 0
#define TQ_CHAT_M_DELETE 2
#define TQ_CHAT_M_ADD 5
#define TQ_CHAT_M_UPDATE 6

// Table entry flags.
#define TQ_CHAT_LISTED 0x1 // created by this user or seen in a completed search
#define TQ_CHAT_SEEN 0x2   // seen in the search now running

// The record behind a chat handle, zero-filled when made.
typedef struct TQ_CHAT {
    RKMM_HANDLE user;
    SV_LOCK lock;            // a null semaphore: being destroyed
    char *name;              // UTF-8, owned
    uint32_t ownRights;
    RKF_FIELD *properties;   // as last read or folded in
    RKF_FIELD *pending;      // changes since the last commit, create or abandon
    uint32_t detailsLoaded;
    uint32_t participants;   // read without the chat lock: atomic access
    std::atomic<uint16_t> references; // tqobjref.h, kind 1
} TQ_CHAT;

typedef struct TQ_CHAT_ENTRY {
    char *name;              // owned copy
    RKMM_HANDLE chat;        // one reference, or 0 when the chat could not be locked
    uint16_t flags;
} TQ_CHAT_ENTRY;

typedef struct TQ_CHAT_TABLE {
    SV_LOCK lock;
    TQ_CHAT_ENTRY *entries;  // engine allocation of `capacity` entries
    uint32_t capacity;
    uint32_t count;
    uint32_t refreshTime;    // end of the last complete room search, 0 before
} TQ_CHAT_TABLE;

#define TQ_CHAT_TABLE_STEP 20

// ---- the object
TQRESULT tqChatLock(RKMM_HANDLE chat, TQ_CHAT **record);
void tqChatUnlock(RKMM_HANDLE chat);
// The chat's user, read under the chat lock.
TQRESULT tqChatUser(RKMM_HANDLE chat, RKMM_HANDLE *user);
// One more reference into *out (the same handle); a null chat gives 0.
TQRESULT tqChatAddRef(RKMM_HANDLE chat, RKMM_HANDLE *out);
// Gives one reference back and clears the caller's handle.
TQRESULT tqChatRelease(RKMM_HANDLE *chat);
// A new room the server names, entered into the table with flags 0.
TQRESULT tqChatNew(RKMM_HANDLE user, const char *name, const char *ownerDn, RKMM_HANDLE *out);
// The room for a name or a 143 record (the record's list is taken).
TQRESULT tqChatFromRecord(RKMM_HANDLE user, const char *name, RKF_FIELD *record, uint16_t flags, int insert,
                          RKMM_HANDLE *out);
// Records one property change; takes *value when it keeps it.
TQRESULT tqChatSetPending(TQ_CHAT *c, uint16_t tag, char **value);
// Reads the properties from the server; the chat is not locked by the
// caller. On the listener thread, where no reply comes, nothing changes.
TQRESULT tqChatFetchDetails(RKMM_HANDLE chat);
// The request {105: room name} and the room's user, read under its lock;
// 0xD155 when the own rights lack `needRights`.
TQRESULT tqChatNameRequest(RKMM_HANDLE chat, RKMM_HANDLE *user, RKF_FIELD **req, uint32_t needRights);
// A reply's room record (143) becomes the properties, which then count as
// loaded; without one, `always` empties them, else nothing changes.
TQRESULT tqChatTakeRoom(RKMM_HANDLE chat, RKF_FIELD *reply, bool always);
// Loads the details when they are not loaded, then takes the chat lock.
TQRESULT tqChatLockLoaded(RKMM_HANDLE chat, TQ_CHAT **record);
// Folds a sent change list into the properties.
TQRESULT tqChatApplyChanges(TQ_CHAT *c, RKF_FIELD *changes);
uint32_t tqChatRightsFromProperties(const char *userDn, RKF_FIELD *properties);
// Moves 206 and 208 out of a property list that just arrived into the
// object; with `ownerRule` a list without 206 whose owner is the user
// gives every right.
void tqChatTakeCounts(TQ_CHAT *c, const char *userDn, bool ownerRule);
// A copy of the user's DN (tqMemFree), or null.
char *tqChatUserDn(RKMM_HANDLE user);

// ---- field helpers
// The one way a property (or a part of an access entry) changes: the first
// record of the tag gets the value with its type, method 0, its old value
// freed by the type it had, whatever that was; without one a record is
// added. An owned value passes to the list on success.
TQRESULT tqChatPropertyPut(RKF_FIELD **list, uint16_t tag, uintptr_t value, uint32_t length, uint8_t type);
// The same with a copy of a text.
TQRESULT tqChatPropertyPutText(RKF_FIELD **list, uint16_t tag, const char *text);
// Removes the first record of the tag, if any; an emptied list is freed.
void tqChatPropertyDrop(RKF_FIELD **list, uint16_t tag);
// The text of a record that is not left out, or null.
const char *tqChatText(RKF_FIELD *record);
RKF_FIELD *tqChatFindLive(RKF_FIELD *list, uint16_t tag);
// A decimal text as a number.
TQRESULT tqChatDecimal(const char *text, uint32_t *value);
// A number of any numeric wire type (0 for texts and lists).
uint32_t tqChatNumber(const RKF_FIELD *f);
// After a successful commit or registration: takes out of the pending
// list each sent change still pending unchanged.
void tqChatDropDelivered(TQ_CHAT *c, RKF_FIELD *sent);
// Before a commit or registration: copies the pending list into *sent,
// kept for tqChatDropDelivered, and again as the room list of *req.
TQRESULT tqChatPendingRequest(TQ_CHAT *c, RKF_FIELD **sent, RKF_FIELD **req);

// ---- the table (every operation takes the table lock)
TQRESULT tqChatTableLock(RKMM_HANDLE user, TQ_CHAT_TABLE **table);
void tqChatTableUnlock(RKMM_HANDLE user);
TQRESULT tqChatTableInsert(RKMM_HANDLE user, const char *name, uint16_t flags, RKMM_HANDLE chat);
TQRESULT tqChatTableFind(RKMM_HANDLE user, const char *name, uint16_t flags, RKMM_HANDLE *out);
TQRESULT tqChatTableRename(RKMM_HANDLE user, const char *oldName, const char *newName);
TQRESULT tqChatTableRemove(RKMM_HANDLE user, RKMM_HANDLE chat);
TQRESULT tqChatTablePurge(RKMM_HANDLE user);
// Test hook: the clock the purge stamps the refresh time with.
extern uint32_t (*tqChatClock)(void);

// ---- passwords
// Adds an interface-text password protected with the chat key as `tag`;
// 0xD11D above 767 UTF-8 bytes. The plain copy is wiped.
TQRESULT tqChatAddPassword(RKF_FIELD **req, uint16_t tag, const void *password);
// Sends a request of the room's family and frees it, wiping the protected
// passwords it carried; the server's result code when the send succeeded.
TQRESULT tqChatSend(RKMM_HANDLE user, const char *command, RKF_FIELD **req, RKF_FIELD **reply);
// Frees a request of the family, wiping the protected passwords first.
void tqChatFreeRequest(RKF_FIELD **req);

// ---- the access list
// The DN (153) of an access entry (145) that is not left out, or null.
const char *tqChatEntryDn(RKF_FIELD *entry);
// The first access entry of the list whose DN equals the text (case-blind).
RKF_FIELD *tqChatFindEntry(RKF_FIELD *entries, const char *dn);
// Queues the access change `entry` (a {153, 203} list, taken on success)
// with its method into the pending 144 list.
TQRESULT tqChatQueueAccess(TQ_CHAT *c, RKF_FIELD **entry, uint8_t method);

#endif
