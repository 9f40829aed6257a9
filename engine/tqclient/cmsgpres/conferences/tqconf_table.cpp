// The user's conference table: live conferences sorted by GUID, one
// reference each; the sweep after a lost connection; the conference steps
// of login, re-login and the user's release.
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/contacts/userstat.h"

namespace {

// Room for 10 conferences at first, then 5 more each time the table is full: 10, 15, 20.
const uint32_t kFirstCapacity = 10;
const uint32_t kGrowth = 5;

// The GUID is stored beside the handle, so the search can compare entries without locking any
// conference.
typedef struct TQ_CONF_ENTRY {
    TQ_GUID guid;
    RKMM_HANDLE conference;
} TQ_CONF_ENTRY;

// Slots below count are in use and sorted without gaps; the slots behind them are kept zeroed. The
// lock guards entries, capacity and count together. The capacity grows but never shrinks.
typedef struct TQ_CONF_TABLE {
    SV_LOCK lock;
    TQ_CONF_ENTRY *entries;
    uint32_t capacity;
    uint32_t count;
} TQ_CONF_TABLE;

// Locks the user's table (its handle and its lock); 0xD101 when the user
// holds none, 0xD137 when it is being freed.
TQRESULT tableLock(RKMM_HANDLE user, RKMM_HANDLE *table, TQ_CONF_TABLE **t)
{
    *table = 0;
    *t = nullptr;
    // The user stays locked from reading the handle until the table itself is locked, and is
    // unlocked before returning. On success the caller holds just the table and must call
    // tableUnlock; on failure nothing is held and both results are null.
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    RKMM_HANDLE h = u->conferenceTable;
    void *p = nullptr;
    r = h ? tqObjectLock(h, offsetof(TQ_CONF_TABLE, lock), &p) : TQ_ERR_ARG;
    tqUserUnlock(user);
    if (r) return r;
    *table = h;
    *t = static_cast<TQ_CONF_TABLE *>(p);
    return 0;
}

void tableUnlock(RKMM_HANDLE table) { tqObjectUnlock(table, offsetof(TQ_CONF_TABLE, lock)); }

// Binary search over the entries, kept in descending GUID order: the index
// of the GUID, or where it would go.
uint32_t search(const TQ_CONF_TABLE *t, const TQ_GUID *guid, bool *found)
{
    // The open range lo..hi narrows until it is empty. Because the order is descending, an entry
    // greater than the GUID sends the search to the right. With entries 9, 5, 2 and a search for
    // 4: mid 1 holds 5, so lo becomes 2; mid 2 holds 2, so hi becomes 2; the result is 2, the
    // place between 5 and 2.
    uint32_t lo = 0, hi = t->count;
    *found = false;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int cmp = tqConfGuidCompare(&t->entries[mid].guid, guid);
        if (cmp == 0) {
            *found = true;
            return mid;
        }
        if (cmp > 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Takes every entry out of the table; the caller releases them once the
// table lock is gone.
void takeEntries(TQ_CONF_TABLE *t, RKMM_HANDLE **out, uint32_t *count)
{
    *out = nullptr;
    *count = t->count;
    if (t->count) {
        *out = static_cast<RKMM_HANDLE *>(tqMemAlloc(t->count * sizeof(RKMM_HANDLE)));
        // Each entry's reference moves into the new array, so no reference is added or dropped
        // here. When the array could not be allocated, the references are released at once
        // instead, and the count handed out is set to 0 to match the null array.
        for (uint32_t i = 0; i < t->count; i++) {
            RKMM_HANDLE h = t->entries[i].conference;
            if (*out) (*out)[i] = h;
            else TQReleaseConference(&h); // no memory to defer: released in place
        }
    }
    if (!*out) *count = 0;
    // The whole capacity is cleared and the array itself kept, so an emptied table can be filled
    // again without allocating.
    memset(t->entries, 0, t->capacity * sizeof(TQ_CONF_ENTRY));
    t->count = 0;
}

void releaseAll(RKMM_HANDLE **list, uint32_t count)
{
    // A null list is accepted, which is what takeEntries and collect hand out for an empty table
    // or after a failed allocation.
    for (uint32_t i = 0; *list && i < count; i++) TQReleaseConference(&(*list)[i]);
    tqMemFree(list);
}

// New references to every conference of the user's list.
TQRESULT collect(RKMM_HANDLE user, RKMM_HANDLE **out, uint32_t *count)
{
    *out = nullptr;
    *count = 0;
    // Reads the user's own conference list and not the table, so conferences that have already
    // left the table are found too. The caller owns the references and gives them back with
    // releaseAll, after the user lock is gone.
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    uint32_t n = tqFieldCount(u->conferences);
    if (n && !(*out = static_cast<RKMM_HANDLE *>(tqMemAlloc(n * sizeof(RKMM_HANDLE))))) r = TQ_ERR_NOMEM;
    for (RKF_FIELD *e = u->conferences; *out && e && e->tag; e++) {
        // A conference that gives no new reference is passed over, so the count may end up below
        // the number of fields the array was sized for.
        RKMM_HANDLE h = e->value ? tqConfAddRef(e->value) : 0;
        if (h) (*out)[(*count)++] = h;
    }
    tqUserUnlock(user);
    return r;
}

} // namespace

// Adds a conference under its GUID and takes a reference of its own. A GUID that is already
// present leaves the old entry in place and returns 0 without taking a reference.
TQRESULT tqConfTableAdd(RKMM_HANDLE user, const TQ_GUID *guid, RKMM_HANDLE conference)
{
    RKMM_HANDLE table = 0;
    TQ_CONF_TABLE *t = nullptr;
    TQRESULT r = tableLock(user, &table, &t);
    if (r) return r;
    // A full table moves to a larger zeroed array: with 10 of 10 in use, 11 exceeds 10 and the new
    // capacity is 15. The old array is freed only after its entries are copied, so a failed
    // allocation leaves the table as it was.
    if (t->count + 1 > t->capacity) {
        uint32_t capacity = t->capacity + kGrowth;
        TQ_CONF_ENTRY *grown = nullptr;
        r = tqMemCalloc(capacity * sizeof(TQ_CONF_ENTRY), reinterpret_cast<void **>(&grown));
        if (!r) {
            memcpy(grown, t->entries, t->count * sizeof(TQ_CONF_ENTRY));
            tqMemFree(&t->entries);
            t->entries = grown;
            t->capacity = capacity;
        }
    }
    bool found = false;
    uint32_t at = r ? 0 : search(t, guid, &found);
    if (!r && !found) {
        // The reference is taken before any entry moves, so a refusal leaves the table unchanged.
        RKMM_HANDLE ref = tqConfAddRef(conference);
        if (!ref) r = TQ_ERR_RELEASED;
        if (!r) {
            // Opens a gap at the found place. With 4 entries and place 1, entries 1 to 3 move to 2
            // to 4. The ranges overlap, hence memmove.
            memmove(&t->entries[at + 1], &t->entries[at], (t->count - at) * sizeof(TQ_CONF_ENTRY));
            t->entries[at].guid = *guid;
            t->entries[at].conference = ref;
            t->count++;
        }
    }
    tableUnlock(table);
    return r;
}

TQRESULT tqConfTableFind(RKMM_HANDLE user, const TQ_GUID *guid, RKMM_HANDLE *out)
{
    if (!out || !guid) return TQ_ERR_ARG;
    *out = 0;
    RKMM_HANDLE table = 0;
    TQ_CONF_TABLE *t = nullptr;
    TQRESULT r = tableLock(user, &table, &t);
    if (r) return r;
    bool found = false;
    uint32_t at = search(t, guid, &found);
    // The caller's reference is taken while the table is locked. Without that lock another thread
    // could remove the entry and drop the last reference in between. An entry that refuses the
    // reference is reported like a missing one.
    if (found) *out = tqConfAddRef(t->entries[at].conference);
    tableUnlock(table);
    return *out ? 0 : TQ_ERR_NOT_LIVE;
}

TQRESULT tqConfTableRemove(RKMM_HANDLE user, RKMM_HANDLE conference)
{
    RKMM_HANDLE table = 0;
    TQ_CONF_TABLE *t = nullptr;
    TQRESULT r = tableLock(user, &table, &t);
    if (r) return r;
    RKMM_HANDLE gone = 0;
    // A linear pass, because the entries are sorted by GUID and the caller gives a handle.
    for (uint32_t i = 0; i < t->count; i++) {
        if (t->entries[i].conference != conference) continue;
        gone = conference;
        // Closes the gap and zeroes the slot that falls free. With 5 entries and a match at 1,
        // entries 2 to 4 move to 1 to 3 and slot 4 is cleared.
        memmove(&t->entries[i], &t->entries[i + 1], (t->count - i - 1) * sizeof(TQ_CONF_ENTRY));
        t->count--;
        memset(&t->entries[t->count], 0, sizeof(TQ_CONF_ENTRY));
        break;
    }
    tableUnlock(table);
    if (!gone) return TQ_ERR_NOT_LIVE;
    // The table's reference goes with no table lock held: it may be the last.
    TQReleaseConference(&gone);
    return 0;
}

TQRESULT tqConfTableSize(RKMM_HANDLE user, uint32_t *count, uint32_t *capacity)
{
    RKMM_HANDLE table = 0;
    TQ_CONF_TABLE *t = nullptr;
    TQRESULT r = tableLock(user, &table, &t);
    if (r) return r;
    *count = t->count;
    *capacity = t->capacity;
    tableUnlock(table);
    return 0;
}

// A user who already has a table keeps it with its capacity, and just its entries are dropped;
// otherwise a new table is built and attached.
TQRESULT tqConfTableInit(RKMM_HANDLE user)
{
    RKMM_HANDLE table = 0;
    TQ_CONF_TABLE *t = nullptr;
    if (tableLock(user, &table, &t) == 0) {
        RKMM_HANDLE *old = nullptr;
        uint32_t n = 0;
        takeEntries(t, &old, &n);
        tableUnlock(table);
        // The old references are released after the table is unlocked, since one of them may be
        // the last.
        releaseAll(&old, n);
        return 0;
    }
    TQRESULT r = RKMEM_ALLOC_LOCKED(sizeof(TQ_CONF_TABLE), &table, &t);
    if (r) return r;
    t->capacity = kFirstCapacity;
    r = tqMemCalloc(kFirstCapacity * sizeof(TQ_CONF_ENTRY), reinterpret_cast<void **>(&t->entries));
    if (!r) r = svLockCreate(&t->lock);
    TQ_USER *u = nullptr;
    // Locking the user is the last step that can fail. The table is therefore attached only once
    // it is complete, and the error path has nothing to detach.
    if (!r) r = tqUserLock(user, &u);
    if (r) {
        tqMemFree(&t->entries);
        RKMEM_FREE(&table);
        return r;
    }
    RKMM_UNLOCK(table);
    u->conferenceTable = table;
    tqUserUnlock(user);
    return 0;
}

void tqConfTableFree(RKMM_HANDLE user)
{
    RKMM_HANDLE table = 0;
    TQ_CONF_TABLE *t = nullptr;
    if (tableLock(user, &table, &t)) return;
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u) == 0) {
        // The handle is taken off the user before the table is torn down, so later calls find no
        // table and fail in tableLock.
        u->conferenceTable = 0;
        tqUserUnlock(user);
    }
    RKMM_HANDLE *old = nullptr;
    uint32_t n = 0;
    takeEntries(t, &old, &n);
    tqMemFree(&t->entries);
    svLockDestroy(&t->lock);
    RKMEM_FREE(&table);
    // The references go back last, when the table and its lock no longer exist.
    releaseAll(&old, n);
}

// Conferences the caller still holds when the user goes: detached (no
// owner, closed, no members), so that they fail cleanly instead of
// reaching a freed user. The user's list holds no references on them; the
// member contacts go back while their user still exists.
void tqUserReleaseConferences(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u)) return;
    // Collects the contacts of all the conferences, so that they can be released together after
    // the user has been unlocked.
    RKF_FIELD *members = nullptr;
    for (RKF_FIELD *e = u->conferences; e && e->tag; e++) {
        TQ_CONFERENCE *c = nullptr;
        if (!e->value || tqConfLock(e->value, &c)) continue;
        c->owner = 0;
        c->closed = 1;
        RKF_FIELD **lists[] = {&c->participants, &c->invitees, &c->ignored};
        // A contact that moves to the collecting list has its old field set to 0, so that freeing
        // the old list cannot touch a reference that now belongs elsewhere.
        for (RKF_FIELD **l : lists) {
            for (RKF_FIELD *m = *l; m && m->tag; m++)
                if (m->type == RKF_TYPE_OBJECT && m->value && tqConfListAppend(&members, m->value, 0) == 0) m->value = 0;
            tqFieldListFree(l);
        }
        tqConfUnlock(e->value);
    }
    tqFieldListFree(&u->conferences);
    tqUserUnlock(user);
    RKMM_HANDLE *contacts = nullptr;
    uint32_t n = 0;
    tqConfListTake(&members, &contacts, &n);
    tqConfContactsRelease(&contacts, n);
}

// Marks each live conference closed and takes it out of the table. The references from collect
// keep the handles valid through the loop, even when the table held the last other one.
TQRESULT tqConfCloseAll(RKMM_HANDLE user)
{
    RKMM_HANDLE *list = nullptr;
    uint32_t n = 0;
    TQRESULT r = collect(user, &list, &n);
    for (uint32_t i = 0; i < n; i++) {
        TQ_CONFERENCE *c = nullptr;
        bool live = false;
        if (tqConfLock(list[i], &c) == 0) {
            live = tqConfIsLive(c);
            if (live) c->closed = 1;
            tqConfUnlock(list[i]);
        }
        // The removal locks the user and the table, so it runs after the conference lock is
        // released. A conference that was not live, or could not be locked, is left alone.
        if (live) tqConfTableRemove(user, list[i]);
    }
    releaseAll(&list, n);
    return r;
}

// Appends the participants other than the user, and the invitees, to the caller's list, each with
// a new reference. On an error the list keeps what it has received so far, and the caller still
// has to release it.
TQRESULT tqConfAddMembersToList(RKMM_HANDLE conference, RKF_FIELD **list)
{
    RKMM_HANDLE user = 0;
    TQRESULT r = tqConfPinOwner(conference, &user);
    char *own = nullptr;
    if (!r) r = tqConfOwnDn(user, &own);
    TQ_CONFERENCE *c = nullptr;
    if (!r) r = tqConfLock(conference, &c);
    if (!r) {
        RKF_FIELD *lists[] = {c->participants, c->invitees};
        for (int which = 0; which < 2 && !r; which++)
            for (RKF_FIELD *e = lists[which]; e && e->tag && !r; e++) {
                if (!e->value || e->method == RKF_METHOD_OMIT || e->type != RKF_TYPE_OBJECT) continue;
                // The user's own DN is left out among the participants; invitees are taken without
                // this check.
                if (which == 0 && tqConfContactIsDn(e->value, own)) continue;
                if (!tqContactAddRef(e->value)) continue;
                r = tqConfListAppend(list, e->value, 0);
                // The list owns the reference only after a successful append, so a failed one
                // gives it back here.
                if (r) {
                    RKMM_HANDLE k = e->value;
                    tqContactRelease(&k);
                }
            }
        tqConfUnlock(conference);
    }
    tqMemFree(&own);
    // Ends the pin that tqConfPinOwner set; user is still 0 when that call failed.
    if (user) RKMM_UNLOCK(user);
    return r;
}

// After a re-login the members' presence is asked for again, all of them
// in one request.
TQRESULT tqUserResubscribeConferences(RKMM_HANDLE user)
{
    RKMM_HANDLE *list = nullptr;
    uint32_t n = 0;
    TQRESULT r = collect(user, &list, &n);
    RKF_FIELD *members = nullptr;
    // The first failure stops the gathering and no request is sent, but the contacts gathered
    // until then are still released below.
    for (uint32_t i = 0; i < n && !r; i++) r = tqConfAddMembersToList(list[i], &members);
    releaseAll(&list, n);
    if (!r && members) r = tqStatusSubscribeContacts(user, members);
    RKMM_HANDLE *contacts = nullptr;
    uint32_t count = 0;
    tqConfListTake(&members, &contacts, &count);
    tqConfContactsRelease(&contacts, count);
    return r;
}
