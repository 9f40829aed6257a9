// Directory searches: a query on names, user id, title or department sent
// with "createsearch", and the results polled with "getresults", each of
// which can be handed out as a contact carrying the result's details.
#ifndef TQSEARCH_H
#define TQSEARCH_H

#include "base/fields/fbase.h"
#include "svrtk/multi/svthread.h"
#include "tqenv2.h"

#define TQ_ERR_SEARCH_RUNNING 0xD113 // define or start while the search runs
#define TQ_ERR_NOT_ALLOWED 0xD11C    // the user may not search the directory
#define TQ_ERR_NOT_SEARCH 0xD120     // the handle is not a search object
#define TQ_ERR_NO_QUERY 0xD122       // start without a query

#define TQ_SEARCH_MARKER 1

// Search states: the server's own values are stored as they come.
enum {
    TQ_SEARCH_IDLE = 0,
    TQ_SEARCH_RUNNING = 1,
    TQ_SEARCH_STOPPED = 4,
};

// The method of the criteria group, and the operator of a basic query's
// criteria ("contains").
#define TQ_SEARCH_GROUP_METHOD 41
#define TQ_SEARCH_BASIC_OPERATOR 19

// The record behind a search handle, zero-filled when made. The mutex
// guards the fields; it is not held while a request waits for its reply,
// so that stopping, reading or releasing the search meanwhile returns at
// once. A call that waits holds a reference instead.
typedef struct TQ_SEARCH {
    uint16_t marker;     // TQ_SEARCH_MARKER
    RKMM_HANDLE user;
    uint32_t id;         // names the search towards the server
    RKF_FIELD *query;    // null while none is defined
    RKF_FIELD *results;  // the results last received
    uint16_t status;
    uint16_t references;
    SV_SEMAPHORE mutex;
    uint16_t starting;   // a "createsearch" is on its way: counts as running
} TQ_SEARCH;

// Locks the handle and takes the search's mutex; 0xD101 null handle,
// 0xD120 not a search.
TQRESULT tqSearchLock(RKMM_HANDLE search, TQ_SEARCH **s);
void tqSearchUnlock(RKMM_HANDLE search, TQ_SEARCH *s);
// Gives one reference back and lets the search go; the last one frees it.
TQRESULT tqSearchUnlockRelease(RKMM_HANDLE search, TQ_SEARCH *s);

// A new search id for the user: the GMT seconds, or one more than the
// user's last id when that is not below them, so two searches started in
// one second are told apart.
TQRESULT tqSearchNextId(RKMM_HANDLE user, uint32_t *id);
// Merges a "getresults" reply into the locked search: a new status (151),
// new results (134, an empty list too). A status that is not a 16-bit
// decimal number, or results that are no list, make the reply malformed
// (0xD130) and change nothing.
TQRESULT tqSearchTakeReply(TQ_SEARCH *s, RKF_FIELD *reply);
// The clock the search ids start from (GMT seconds); tests move it.
extern uint32_t (*tqSearchClock)(void);

#endif
