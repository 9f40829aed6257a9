// Presence of other users: one status record per DN in the user's status
// cache, shared by the contacts, conferences and subscriptions of that DN.
#ifndef USERSTAT_H
#define USERSTAT_H

#include <atomic>

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tqobjlock.h"

#define TQ_ERR_NO_RECORD 0xD10D // no status record for the DN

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
    uint32_t detailsFetched;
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
TQRESULT tqStatusAddRef(RKMM_HANDLE record);
// The record lock (after the contact's and the cache's in the lock order).
TQRESULT tqStatusLock(RKMM_HANDLE record, TQ_STATUS **s);
void tqStatusUnlock(RKMM_HANDLE record);
// The last reference takes the record out of the cache and frees it.
void tqStatusRelease(RKMM_HANDLE *record);
// Gives a record a presence list of a contact-list record (151 status,
// 156 text, 214 flags), stored while its status is 0; a copy of its other
// records, when there are any, replaces the record's details (the list
// stays the caller's). With `listUse` the list-use count rises by one.
TQRESULT tqStatusAttachDetails(RKMM_HANDLE record, bool listUse, RKF_FIELD *details);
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
// One contact-list use fewer: a record still subscribed through other
// means gets its own "notify" when the last use goes.
TQRESULT tqStatusListRemoved(RKMM_HANDLE record);
// The clock of the refresh interval (seconds); tests move it.
extern uint32_t (*tqStatusClock)(void);

#endif
