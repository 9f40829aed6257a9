// Conferences: one reference-counted TQ_CONFERENCE per conversation of a
// user (two-party, multi-party, broadcast, notification carrier, chat
// room), its member lists, the user's table that maps server GUIDs to live
// conferences, and the server operations of a conference.
//
// Lock order: user lock, conference table, conference, contact list,
// contact. The last release of a conference takes the user lock and runs
// with no table or conference lock held; no request goes out while a
// conference lock is held.
#ifndef TQCONF_H
#define TQCONF_H

#include <atomic>

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tqclient/cmsgpres/core/tqobjlock.h"
#include "tqclient/cmsgpres/session/tquser.h"

// Flag bits.
#define TQ_CONF_LOGGED 0x1
#define TQ_CONF_BROADCAST 0x4
#define TQ_CONF_SYSTEM 0x8
#define TQ_CONF_NOTIFY 0x10
#define TQ_CONF_CHAT 0x100
// Kinds that make a new server conference with every send.
#define TQ_CONF_ONE_SHOT (TQ_CONF_BROADCAST | TQ_CONF_SYSTEM | TQ_CONF_NOTIFY)

#define TQ_CONF_NAME_SIZE 768
#define TQ_CONF_LIMIT 32
#define TQ_CONF_LIMIT_LARGE 500

// Result codes of the conference module.
#define TQ_ERR_NOT_SUPPORTED 0xD10A
#define TQ_ERR_INVALID_USER 0xD10D
#define TQ_ERR_NO_INDEX 0xD116
#define TQ_ERR_NO_REFERENCE 0xD117
#define TQ_ERR_NO_MEMBER 0xD118
#define TQ_ERR_NOT_ARRAY 0xD11A
#define TQ_ERR_NO_RIGHT 0xD11C
#define TQ_ERR_SELF 0xD128
#define TQ_ERR_NOT_LIVE 0xD12B
#define TQ_ERR_CONF_LIMIT 0xD134
#define TQ_ERR_OFFLINE 0xD14E
#define TQ_ERR_NOT_TWO_PARTY 0xD160

// Rights in a participants entry's flags byte; 0 counts as read and send.
#define TQ_CONF_RIGHTS_DEFAULT 3

typedef struct TQ_CONFERENCE {
    std::atomic<RKMM_HANDLE> owner;  // the user; 0 once the user was released
    SV_LOCK lock;
    TQ_GUID guid;                    // all zero while local
    uint32_t closed;                 // 1 once the server identity is no longer valid
    char name[TQ_CONF_NAME_SIZE];
    uint32_t flags;
    RKF_FIELD *participants;         // tag-6002 contact handles, flags byte = rights, one reference each
    RKF_FIELD *invitees;
    RKF_FIELD *ignored;
    char *topic;
    RKMM_HANDLE chat;                // the chat room of a chat conference, one reference; 0 for now
    std::atomic<uint16_t> references;
    uint32_t serial;
} TQ_CONFERENCE;

// ---- GUIDs: compared and tested as set over all 16 bytes.
int tqConfGuidCompare(const TQ_GUID *a, const TQ_GUID *b);
bool tqConfGuidIsSet(const TQ_GUID *guid);
// Whether the conference is live on the server (set GUID, not closed).
bool tqConfIsLive(const TQ_CONFERENCE *c);

// ---- the object
TQRESULT tqConfLock(RKMM_HANDLE conference, TQ_CONFERENCE **record);
void tqConfUnlock(RKMM_HANDLE conference);
// One more reference, or 0 for a null handle, one that cannot be locked or
// one whose count already reached 0.
RKMM_HANDLE tqConfAddRef(RKMM_HANDLE conference);
// Creates a conference with one reference, listed in the user's conference
// list; a set GUID enters it in the table as well.
TQRESULT tqConfCreate(RKMM_HANDLE user, const TQ_GUID *guid, RKMM_HANDLE *out);
// A local broadcast (4), system broadcast (8) or notification carrier (16).
TQRESULT tqConfCreateOfKind(RKMM_HANDLE user, uint32_t kind, RKMM_HANDLE *out);
// Found is 1 when the list (selector 0 participants, else invitees) holds a
// contact with the contact's DN (case-blind). Entries whose DN key
// (tqConfListAppend) differs are passed over without reading their
// contact, so that a conference of thousands takes one more in little time.
TQRESULT tqConfHasContact(TQ_CONFERENCE *c, RKMM_HANDLE contact, int selector, int *found);
// The owner of a conference, its handle locked for the memory test's count
// (the caller unlocks it with RKMM_UNLOCK); the record stays while the
// caller works on the conference (tqobjref.h). 0xD101 for a detached
// conference.
TQRESULT tqConfPinOwner(RKMM_HANDLE conference, RKMM_HANDLE *user);
// The same, first reading the conference's flags into *flags;
// TQ_ERR_NOT_SUPPORTED when one of the `refused` flags is set.
TQRESULT tqConfPinOwnerUnless(RKMM_HANDLE conference, uint32_t refused, uint32_t *flags, RKMM_HANDLE *user);
// A copy of the user's own DN (freed by the caller), and the own contact.
TQRESULT tqConfOwnDn(RKMM_HANDLE user, char **dn);
TQRESULT tqConfOwnContact(RKMM_HANDLE user, RKMM_HANDLE *contact);
// Whether a contact's DN is the given one (case-blind); false when the
// contact cannot be locked.
bool tqConfContactIsDn(RKMM_HANDLE contact, const char *dn);
// A copy of a contact's DN, freed by the caller.
TQRESULT tqConfContactDn(RKMM_HANDLE contact, char **dn);

// ---- member lists (entries of tag 6002 holding one contact reference)
// Appends an entry; its length, unused by a handle, keeps the key of the
// contact's DN (tqConfDnKey).
TQRESULT tqConfListAppend(RKF_FIELD **list, RKMM_HANDLE contact, uint8_t flags);
// A DN's key: DNs equal without regard to case have equal keys. 0 (no
// key) for one with a byte beyond ASCII, whose case mapping only the full
// comparison knows.
uint32_t tqConfDnKey(const char *dn);
// Entries with a value that are not vacated.
uint32_t tqConfListActive(const RKF_FIELD *list);
// The member limit of a conference with these flags, and the members that
// count against it: participants, and invitees unless a broadcast or a
// notification carrier.
uint32_t tqConfLimit(uint32_t flags);
uint32_t tqConfSeatsTaken(const TQ_CONFERENCE *c);
// Whether contacts join such a conference at once, with no invitation: a
// broadcast or notification carrier, or one with the user alone in it.
bool tqConfAddsLocally(uint32_t flags, uint32_t seatsTaken);
RKF_FIELD *tqConfListFindHandle(RKF_FIELD *list, RKMM_HANDLE contact);
// Removes one entry (later ones move up) without touching its reference,
// which the caller takes over; an emptied list is freed.
void tqConfListRemove(RKF_FIELD **list, RKF_FIELD *entry);
// The contact references of a list, taken out; the list is freed.
void tqConfListTake(RKF_FIELD **list, RKMM_HANDLE **contacts, uint32_t *count);
// Gives back the references taken by tqConfListTake and frees the array.
void tqConfContactsRelease(RKMM_HANDLE **contacts, uint32_t count);
// Presence of conference members: a subscription and a hold, each sent
// or raised with no conference lock held.
void tqConfWatch(RKMM_HANDLE contact);
// The same, its "notify" gathered on the listener thread with those of the
// events read with it (tqStatusSubscribeSoon).
void tqConfWatchSoon(RKMM_HANDLE contact);
void tqConfUnwatch(RKMM_HANDLE contact);
TQRESULT tqConfSubscribe(RKMM_HANDLE contact);
void tqConfUnsubscribe(RKMM_HANDLE contact);

// ---- the table
TQRESULT tqConfTableAdd(RKMM_HANDLE user, const TQ_GUID *guid, RKMM_HANDLE conference);
TQRESULT tqConfTableFind(RKMM_HANDLE user, const TQ_GUID *guid, RKMM_HANDLE *out);
TQRESULT tqConfTableRemove(RKMM_HANDLE user, RKMM_HANDLE conference);
// Conferences in the table and its capacity (for tests).
TQRESULT tqConfTableSize(RKMM_HANDLE user, uint32_t *count, uint32_t *capacity);
// The sweep after a lost connection: every live conference closed and out
// of the table, members kept.
TQRESULT tqConfCloseAll(RKMM_HANDLE user);
// Closes a conference the server ended: members released, name emptied,
// out of the table (event handlers, reject).
void tqConfCloseLocked(TQ_CONFERENCE *c, RKMM_HANDLE **contacts, uint32_t *count);
// Adds the members of a conference (not the user) to a list of contacts.
TQRESULT tqConfAddMembersToList(RKMM_HANDLE conference, RKF_FIELD **list);

// ---- server operations
TQRESULT tqConfCreateOnServer(RKMM_HANDLE user, RKMM_HANDLE conference);
TQRESULT tqConfAddContactOnServer(RKMM_HANDLE conference, RKMM_HANDLE contact, const void *text);
TQRESULT tqConfAddContactsLocally(RKMM_HANDLE conference, RKF_FIELD *contacts);
TQRESULT tqConfInviteContacts(RKMM_HANDLE conference, RKF_FIELD *contacts, const void *text);
// The conferences of the login reply (tag 246), rebuilt.
TQRESULT tqConfRestoreFromLogin(RKMM_HANDLE user);
// Applies a member list of a reply or the login reply (records of 170 or
// 171) to a locked conference: contacts that are not the user and not yet
// members are appended; their contacts go to *watch for subscription.
TQRESULT tqConfApplyMembers(RKMM_HANDLE user, TQ_CONFERENCE *c, RKF_FIELD *records, bool invitees, const char *ownDn,
                            RKF_FIELD **watch);

// Adds the usable contacts of a list (the contact array export's work):
// the added ones come back as new references in a block of count + 1
// slots ending with 0, owned by the caller (tqMemFree).
TQRESULT tqConfAddContactList(RKMM_HANDLE conference, const RKMM_HANDLE *contacts, uint32_t n, const void *text,
                              RKMM_HANDLE **added, uint32_t *addedCount);
// 0xD10A for a system broadcast, which takes no members; a lock error.
TQRESULT tqConfRefuseSystem(RKMM_HANDLE conference);
// Sets the logged flag when the conference is not logged yet and one of
// the contacts archives its conversations; reads stop at the first such
// contact or read error (returned). No lock may be held (details may be
// fetched from the server).
TQRESULT tqConfMarkLoggedIfArchiving(RKMM_HANDLE conference, const RKMM_HANDLE *contacts, uint32_t n);
// Holds the presence of every contact of the list, subscribes to them in
// one request and fetches the details they lack in one more; the list is
// taken and freed. No conference lock may be held.
void tqConfWatchList(RKMM_HANDLE user, RKF_FIELD **watch);

// ---- request building
TQRESULT tqConfAddText(RKF_FIELD **list, uint16_t tag, const char *text, uint8_t method = 0);
// 128 {146 = the GUID's text}, with `extra` records before the GUID.
TQRESULT tqConfAddRef128(RKF_FIELD **list, const TQ_GUID *guid, RKF_FIELD *extraBefore = nullptr,
                         RKF_FIELD *extraAfter = nullptr);
// The first non-vacated record of the tag holding a nested list, or null.
RKF_FIELD *tqConfNested(RKF_FIELD *list, uint16_t tag);
// The records of that nested list (participants, invitees), or null.
RKF_FIELD *tqConfNestedList(RKF_FIELD *list, uint16_t tag);
uint32_t tqConfDecimal(const char *text);

#endif
