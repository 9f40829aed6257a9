// Presence of other users: one status record per DN in the user's status
// cache, shared by the contacts, conferences and subscriptions of that DN.
#ifndef USERSTAT_H
#define USERSTAT_H

#include <atomic>
#include <vector>

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tqclient/cmsgpres/core/tqobjlock.h"

// The status of a contact whose status is not known to be valid.
const uint16_t kStatusInvalid = 6;

#define TQ_ERR_NO_RECORD 0xD10D    // no status record for the DN
#define TQ_ERR_INDEX 0xD116        // index at or past the number of entries
#define TQ_ERR_NO_DETAILS 0xD11B   // the record's details were fetched and are empty
#define TQ_ERR_UNKNOWN_USER 0xD124 // the server knows no such user

// A DN as the lookups copy it out: at most 383 bytes and the terminator.
#define TQ_STATUS_DN_SIZE 384

// Seconds between two "getstatus" for one record.
#define TQ_STATUS_REFRESH_AFTER 300

typedef struct TQ_STATUS {
    std::atomic<uint16_t> references; // changed under the cache lock only
    SV_LOCK lock;                     // the record lock: every field below
    RKF_FIELD *details;
    char *dn;
    uint16_t status;                  // presence number, 0 until known
    char *text;
    uint32_t created;
    uint32_t detailsFetched;          // the cache's details round they were fetched in; 0 not fetched
    uint16_t subscriptions;
    uint16_t listUses;
    uint16_t flags;                   // bit 0: subscribed on the server
    uint16_t holds;
    RKMM_HANDLE user;
    uint32_t capabilities;
    char *location;
    char *title;
    uint16_t locationValue;
    uint32_t lastRefresh;
} TQ_STATUS;

// The record of a DN (case-blind), a new reference; with `create` a
// missing one is made, else 0xD10D. Takes only the cache lock.
TQRESULT tqStatusGet(RKMM_HANDLE user, const char *dn, bool create, RKMM_HANDLE *record);
// The same; *created tells whether this call made the record.
TQRESULT tqStatusGetEx(RKMM_HANDLE user, const char *dn, bool create, bool *created, RKMM_HANDLE *record);
// The user's held records (one reference each, under the contact-list
// lock): added, removed (their references given back), all given back.
TQRESULT tqStatusHeldAdd(RKMM_HANDLE user, const RKMM_HANDLE *records, size_t count);
void tqStatusHeldRemove(RKMM_HANDLE user, const RKMM_HANDLE *records, size_t count);
void tqStatusHeldReleaseAll(RKMM_HANDLE user);
TQRESULT tqStatusAddRef(RKMM_HANDLE record);
// The record lock (after the contact's and the cache's in the lock order).
TQRESULT tqStatusLock(RKMM_HANDLE record, TQ_STATUS **s);
void tqStatusUnlock(RKMM_HANDLE record);
// The last reference takes the record out of the cache and frees it.
void tqStatusRelease(RKMM_HANDLE *record);
// Gives back one reference of each, as tqStatusRelease one by one would;
// the records of one user whose last reference goes leave its cache in one
// pass, so that giving back N costs O(N).
void tqStatusReleaseMany(const RKMM_HANDLE *records, size_t count);
// Gives a record a presence list of a contact-list record (151 status,
// 156 text, 214 flags), stored while its status is 0; a copy of its other
// records, when there are any, replaces the record's details (the list
// stays the caller's). With `listUse` the list-use count rises by one.
TQRESULT tqStatusAttachDetails(RKMM_HANDLE record, bool listUse, RKF_FIELD *details);
// The same for a contact the list build adopts: one list use when the build
// added it (`added`), or when its record has none yet (a rebuild that keeps
// an item adds none, unless a dropped session cleared the uses); whether
// it has is seen under the same hold of the record lock.
TQRESULT tqStatusAttachListed(RKMM_HANDLE record, bool added, RKF_FIELD *details);
// How applying details counts towards the record's list uses: not, by
// one, or by one only when it has none.
enum TQ_LIST_USE { TQ_LIST_USE_NONE, TQ_LIST_USE_ONE, TQ_LIST_USE_FIRST };
// Applies a details list (left the caller's): its presence parts while the
// status is 0, the rest as the record's details, which replace the old
// ones only when some remain; the list-use count rises as `use` says.
TQRESULT tqStatusApplyDetails(RKMM_HANDLE record, RKF_FIELD *details, TQ_LIST_USE use);
// Stores 151 (decimal text), 156 and 214 of a list while the status is 0.
// The record lock is held.
void tqStatusApplyPresence(TQ_STATUS *s, RKF_FIELD *list);
// Stores a presence from the server (an event): gets or creates the record
// when none is given; one created here joins the user's held records.
TQRESULT tqStatusSet(RKMM_HANDLE user, RKMM_HANDLE record, const char *dn, uint16_t status, const char *text,
                     const uint32_t *capabilities);

// Sends one request of the presence module without any lock held, through
// tqTcpRequest: with `reply` the reply is needed, else the request goes
// out without waiting for one on the listener thread. *answered is false
// when a needed reply cannot be awaited there: nothing was sent, the
// result is 0 and the caller leaves the model as it was.
TQRESULT tqStatusSend(RKMM_HANDLE user, const char *command, RKF_FIELD *req, RKF_FIELD **reply, bool *answered);
// "getdetails" for the record's DN: 0xD124 marks the record invalid (6).
TQRESULT tqStatusFetchDetails(RKMM_HANDLE user, RKMM_HANDLE record);
// Fetches the details once; 0xD11B when they are empty.
TQRESULT tqStatusEnsureDetails(RKMM_HANDLE record);
// An allocated copy of detail `tag` (a text, or a nested list's first
// text); null when absent. 0xD11B without details.
TQRESULT tqStatusGetDetailText(RKMM_HANDLE record, uint16_t tag, char **text);
// Custom attribute `index` of detail 137: name and value copies (both null
// for an entry without a name). With `count` only the number of entries is
// asked for and no index error is given; otherwise 0xD116 past the end.
TQRESULT tqStatusGetAttribute(RKMM_HANDLE record, uint32_t index, char **name, char **value, uint32_t *count);
// The value of the custom attribute of that name (ASCII without case).
TQRESULT tqStatusGetAttributeByName(RKMM_HANDLE record, const char *name, char **value);
// "getdetails" by user id: the DN of the reply and its record (a new
// reference) holding the reply's details.
TQRESULT tqStatusLookupDN(RKMM_HANDLE user, const char *id, char dn[TQ_STATUS_DN_SIZE], RKMM_HANDLE *record);
// Location (212), its value (213) and title (231): with `refresh` asked of
// the server with "getlocation" first. Copies are allocated (null: none).
TQRESULT tqStatusGetLocation(RKMM_HANDLE record, bool refresh, char **location, uint16_t *value, char **title);
// Whether the record's details were fetched in the cache's current round,
// and marking them so; the record lock is held.
bool tqStatusDetailsFetched(const TQ_STATUS *s);
void tqStatusDetailsMarkFetched(TQ_STATUS *s);
// Starts a new round: no record's details count as fetched any more, so
// that they are read again, without a walk through the records.
void tqStatusDetailsForgetAll(RKMM_HANDLE user);
// Runs `each` on every cached record under the cache and record locks.
void tqStatusCacheEach(RKMM_HANDLE user, void (*each)(TQ_STATUS *s));
// Replaces location, value and title (empty texts keep none).
TQRESULT tqStatusSetLocation(RKMM_HANDLE record, const char *location, uint16_t value, const char *title);
// After a dropped session: every presence, subscription and list use 0.
void tqStatusCacheReset(RKMM_HANDLE user);
// The record's presence, asking the server with "getstatus" while it is 0
// (at most once per TQ_STATUS_REFRESH_AFTER seconds, never for the own DN).
TQRESULT tqStatusRefresh(RKMM_HANDLE record, uint16_t *status, char *text, uint32_t size);
// The DN (at most 383 bytes) of the first cached record whose details
// carry the user id (264) and, when given, the domain (162), both without
// case; 0xD118 when none does.
TQRESULT tqStatusCacheFind(RKMM_HANDLE user, const char *name, const char *domain, char dn[384]);
// Presence subscriptions through a record: nothing for the own DN; only a
// DN that is neither listed nor subscribed yet is asked for with "notify",
// and the last unsubscription of one that was sends "unsubscribe".
TQRESULT tqStatusSubscribe(RKMM_HANDLE record);
TQRESULT tqStatusUnsubscribe(RKMM_HANDLE record);
// The same on the listener thread, for a burst of events that each start
// one (many people joining): counted at once, the "notify" gathered with
// the others and sent by tqStatusSendGathered, in one request. On any
// other thread it is tqStatusSubscribe.
TQRESULT tqStatusSubscribeSoon(RKMM_HANDLE record);
// Whether this thread has gathered subscriptions not sent yet.
bool tqStatusGatheredAny();
// Sends this thread's gathered subscriptions in one "notify" (those given
// up or unsubscribed meanwhile left out); on failure, or with `send`
// false (the listener ends), they are no longer counted, as after a
// failed "notify".
void tqStatusSendGathered(bool send);
// Forgets this thread's gathered subscriptions without touching their
// records (the listener ends after its user was destroyed).
void tqStatusForgetGathered();
// Array subscription: every record other than the own DN counts one more
// (fewer); the DNs that start (end) a server subscription go in one
// "notify" ("unsubscribe"), and those records join (leave) the held ones.
TQRESULT tqStatusSubscribeRecords(RKMM_HANDLE user, const RKMM_HANDLE *records, size_t count, bool subscribe);
// The status records a list names, one reference each: 153 texts (records
// made when missing) or type-16 contact handles.
TQRESULT tqStatusRecordsOf(RKMM_HANDLE user, RKF_FIELD *list, std::vector<RKMM_HANDLE> &records);
// Array subscription of a list of contacts (type 16) or DNs (153).
TQRESULT tqStatusSubscribeContacts(RKMM_HANDLE user, RKF_FIELD *contacts);
TQRESULT tqStatusUnsubscribeContacts(RKMM_HANDLE user, RKF_FIELD *contacts);
TQRESULT tqStatusSubscribeDNs(RKMM_HANDLE user, RKF_FIELD *dns);
TQRESULT tqStatusUnsubscribeDNs(RKMM_HANDLE user, RKF_FIELD *dns);
// Details for every contact (type 16) of the list whose record has none
// yet, in one "getdetails"; each 134 of the reply goes to its DN's record.
TQRESULT tqStatusFetchForList(RKMM_HANDLE user, RKF_FIELD *contacts);
// The cached presence of a DN (or of the record given) and a copy of its
// text, without asking the server; 0 when the DN has no record.
TQRESULT tqStatusGetOfDN(RKMM_HANDLE user, RKMM_HANDLE record, const char *dn, uint16_t *status, char **text);
// One contact-list use fewer: a record still subscribed through other
// means gets its own "notify" when the last use goes.
TQRESULT tqStatusListRemoved(RKMM_HANDLE record);
// Whether the record is the signed-in user's own DN's; *user gets the
// record's user (0 for a record that cannot be read).
bool tqStatusIsOwn(RKMM_HANDLE record, RKMM_HANDLE *user);
// The clock of the refresh interval (seconds); tests move it.
extern uint32_t (*tqStatusClock)(void);

#endif
