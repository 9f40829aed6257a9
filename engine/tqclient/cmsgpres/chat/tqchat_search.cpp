// The room search: run by the server ("chatsearch", then batches with
// "getchatsearchresults"), or, when the server answers that the user's
// table is current, paged out of the table. Each delivered room enters the
// table; a complete server search drops the rooms it no longer lists.
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "base/fields/fbasestore.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqchat.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

// The kind decides where results come from. A search starts as kServerSearch and may turn into
// kTablePaging; TQReleaseChatSearch sets it to 0, which lockSearch refuses.
enum : uint16_t { kServerSearch = 5, kTablePaging = 6 };
// For a server search the state is the number the server sent, stored unchecked, so it can hold
// values without a name here.
enum : uint16_t {
    kIdle = 0,
    kRunning = 1,
    kComplete = 2,
    kStopped = 4,
    kWorking = 5,
    kMore = 9,
};
// Rooms per page of the table when the caller asks for 0.
const uint32_t kDefaultPage = 100;

// The record stays locked during its requests. The pending list belongs to it and is freed with
// it.
typedef struct TQ_CHAT_SEARCH {
    uint16_t kind;
    RKMM_HANDLE user;
    uint32_t id;            // the server's search id, or the table cursor
    RKF_FIELD *pending;     // room records not yet turned into results
    uint16_t state;
    uint16_t references;
} TQ_CHAT_SEARCH;

// Each handle in the list holds a chat reference, which TQReleaseChatResults gives back. The count
// grows with each entry added.
typedef struct TQ_CHAT_RESULTS {
    RKMM_HANDLE user;
    uint32_t count;
    RKF_FIELD *results;     // tag-6002 chat handles, one reference each
    uint16_t references;
} TQ_CHAT_RESULTS;

// In these states TQGetChatResults fetches more and TQChatSearch refuses to start again.
bool active(uint16_t state) { return state == kRunning || state == 7 || state == 8 || state == kMore; }

// The search record of a handle of either kind, locked; else 0xD120.
TQRESULT lockSearch(RKMM_HANDLE h, TQ_CHAT_SEARCH **s, bool needUser = true)
{
    *s = nullptr;
    // A null handle has its own error, because TQReleaseChatSearch treats it as success and a
    // wrong kind as failure.
    if (!h) return TQ_ERR_ARG;
    if (RKMEM_LOCK(h, s) || !*s) return TQ_ERR_CHAT_BAD_KIND;
    // On success the record stays locked and the caller unlocks it; on failure it is unlocked here
    // and the pointer cleared.
    if (((*s)->kind != kServerSearch && (*s)->kind != kTablePaging) || (needUser && !(*s)->user)) {
        RKMM_UNLOCK(h);
        *s = nullptr;
        return TQ_ERR_CHAT_BAD_KIND;
    }
    return 0;
}

void setParticipants(RKMM_HANDLE chat, uint32_t count)
{
    TQ_CHAT *c = nullptr;
    // A room that cannot be locked keeps its old count; the callers go on with the other rooms.
    if (tqChatLock(chat, &c)) return;
    __atomic_store_n(&c->participants, count, __ATOMIC_RELAXED);
    tqChatUnlock(chat);
}

TQRESULT newResults(RKMM_HANDLE user, RKMM_HANDLE *out, TQ_CHAT_RESULTS **b)
{
    // The block comes back locked with one reference, and the caller unlocks it after filling it.
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_CHAT_RESULTS), out, b);
    if (r) return r;
    memset(*b, 0, sizeof **b);
    (*b)->user = user;
    (*b)->references = 1;
    return 0;
}

TQRESULT addResult(TQ_CHAT_RESULTS *b, RKMM_HANDLE chat)
{
    // On success the list takes over the caller's chat reference; on failure the caller still has
    // it and must release it.
    TQRESULT r = tqFieldAdd(&b->results, TQ_TAG_TABLE_HANDLE, 0, 0, 0, chat, RKF_TYPE_OBJECT);
    if (r) return r;
    b->count++;
    return 0;
}

// The server's answer that the table is current: the counts it sends go
// to the rooms, and the search pages through the table.
void takeCounts(RKMM_HANDLE user, RKF_FIELD *reply)
{
    // All rooms are set to 0 first, so a room the reply leaves out ends at 0. With A at 3 and B at
    // 5, a reply listing only A with 4 gives A 4 and B 0.
    if (tqFieldFind(TQ_TAG_COUNTS_ONLY, reply)) {
        TQ_CHAT_TABLE *t = nullptr;
        if (tqChatTableLock(user, &t) == 0) {
            for (uint32_t i = 0; i < t->count; i++) setParticipants(t->entries[i].chat, 0);
            tqChatTableUnlock(user);
        }
    }
    for (RKF_FIELD *f = reply; f && f->tag; f++) {
        if (f->tag != TQ_TAG_CHAT_ROOM || f->method == RKF_METHOD_OMIT || !tqFieldIsNested(f)) continue;
        RKF_FIELD *room = reinterpret_cast<RKF_FIELD *>(f->value);
        const char *name = tqChatText(tqFieldFind(TQ_TAG_CHAT_NAME, room));
        RKF_FIELD *count = tqFieldFind(TQ_TAG_CHAT_PARTICIPANTS, room);
        RKMM_HANDLE chat = 0;
        // A room that is not in the table is skipped. A found one comes with a reference, released
        // after its count is set.
        if (!name || !count || tqChatTableFind(user, name, 0, &chat)) continue;
        setParticipants(chat, tqChatNumber(count));
        tqChatRelease(&chat);
    }
}

// One batch of a server search: the pending room records as rooms.
TQRESULT serverBatch(TQ_CHAT_SEARCH *s, RKMM_HANDLE *out, uint32_t *delivered)
{
    TQ_CHAT_RESULTS *b = nullptr;
    TQRESULT r = newResults(s->user, out, &b);
    if (r) return r;
    for (RKF_FIELD *rec = s->pending; rec && rec->tag && !r; rec++) {
        RKMM_HANDLE chat = 0;
        // A record without a room name is passed over.
        if (rec->method == RKF_METHOD_OMIT ||
            tqChatFromRecord(s->user, nullptr, rec, TQ_CHAT_LISTED | TQ_CHAT_SEEN, 1, &chat))
            continue;
        // A failure here ends the loop, and the records not yet reached are freed with the pending
        // list.
        r = addResult(b, chat);
        if (r) tqChatRelease(&chat);
        // The record gave its list to the room: it stays as a deleted entry.
        tqFieldTakeValue(rec);
    }
    // The rooms already took their lists out of the records, so this frees only what is left.
    // Three records of which one has no name deliver two rooms.
    tqFieldListFree(&s->pending);
    *delivered = b->count;
    RKMM_UNLOCK(*out);
    return r;
}

// One page of the table from the cursor.
TQRESULT tablePage(TQ_CHAT_SEARCH *s, uint32_t wanted, RKMM_HANDLE *out)
{
    TQ_CHAT_RESULTS *b = nullptr;
    TQRESULT r = newResults(s->user, out, &b);
    if (r) return r;
    if (!wanted) wanted = kDefaultPage;
    TQ_CHAT_TABLE *t = nullptr;
    uint32_t size = 0;
    // A table that cannot be locked gives an empty page, and the search is complete.
    if (tqChatTableLock(s->user, &t) == 0) {
        size = t->count;
        for (uint32_t i = s->id; i < t->count && b->count < wanted && !r; i++) {
            RKMM_HANDLE chat = 0;
            // The page needs a reference of its own, so that a room stays valid for the caller
            // after it leaves the table. An entry that gives none is passed over.
            if (tqChatAddRef(t->entries[i].chat, &chat) || !chat) continue;
            r = addResult(b, chat);
            if (r) tqChatRelease(&chat);
        }
        tqChatTableUnlock(s->user);
    }
    s->id += b->count;
    // With 250 rooms in pages of 100 the cursor goes to 100, 200 and 250, and the short third page
    // completes the search. With 200 rooms the second page is full, but the cursor has reached the
    // end, so it completes too.
    s->state = b->count < wanted || s->id >= size ? kComplete : kMore;
    RKMM_UNLOCK(*out);
    return r;
}

} // namespace

extern "C" int TQAPI TQCreateChatSearch(RKMM_HANDLE user, RKMM_HANDLE *search)
{
    if (!search) return TQ_ERR_ARG;
    *search = 0;
    if (!user) return TQ_ERR_ARG;
    uint32_t on = 0;
    // The right to chat is checked before anything is allocated, so a user without it gets no
    // search handle.
    TQRESULT r = TQCanUserChat(user, &on);
    if (r) return r;
    if (!on) return TQ_ERR_CHAT_NO_RIGHT;
    RKMM_HANDLE h = 0;
    TQ_CHAT_SEARCH *s = nullptr;
    r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_CHAT_SEARCH), &h, &s);
    if (r) return r;
    memset(s, 0, sizeof *s);
    s->kind = kServerSearch;
    s->user = user;
    s->references = 1;
    RKMM_UNLOCK(h);
    *search = h;
    return 0;
}

extern "C" int TQAPI TQChatSearch(RKMM_HANDLE search)
{
    TQ_CHAT_SEARCH *s = nullptr;
    TQRESULT r = lockSearch(search, &s);
    if (r) return r;
    if (s->kind != kServerSearch) r = TQ_ERR_CHAT_BAD_KIND;
    else if (active(s->state)) r = TQ_ERR_CHAT_ACTIVE;
    RKF_FIELD *req = nullptr, *reply = nullptr;
    TQ_CHAT_TABLE *t = nullptr;
    if (!r && tqChatTableLock(s->user, &t) == 0) {
        // Read out and unlocked at once, so that the table is not locked while the request waits.
        // A table that has been refreshed is announced to the server.
        uint32_t refresh = t->refreshTime;
        tqChatTableUnlock(s->user);
        if (refresh) r = tqFieldAddText(&req, TQ_TAG_HAVE_TABLE, "1");
    }
    if (!r) r = tqTcpRequest(s->user, "chatsearch", req, &reply, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);
    if (!r) {
        uint32_t id = tqChatNumber(tqFieldFind(TQ_TAG_SEARCH_ID, reply));
        // A reply without a search id counts as incomplete. The search keeps its state and can be
        // started again.
        if (!id) {
            r = TQ_ERR_MISSING;
        } else {
            if (tqChatTableLock(s->user, &t) == 0) {
                // The marks are cleared at the start and set again by serverBatch, so at the end
                // they tell the rooms this search listed from older ones.
                for (uint32_t i = 0; i < t->count; i++) t->entries[i].flags &= (uint16_t)~TQ_CHAT_SEEN;
                tqChatTableUnlock(s->user);
            }
            s->id = id;
            s->state = kRunning;
        }
    } else if (r == TQ_ERR_CHAT_CURRENT) {
        // This answer is a success: the search turns to the table, and the id becomes a cursor at
        // its first entry. The kind is not set back, so another TQChatSearch on this handle gives
        // TQ_ERR_CHAT_BAD_KIND.
        r = 0;
        s->kind = kTablePaging;
        s->id = 0;
        takeCounts(s->user, reply);
        s->state = kRunning;
    }
    tqFieldListFree(&reply);
    RKMM_UNLOCK(search);
    return r;
}

extern "C" int TQAPI TQGetChatResults(RKMM_HANDLE search, uint16_t *status, RKMM_HANDLE *results, uint32_t *count)
{
    if (!status || !results || !count) return TQ_ERR_ARG;
    *results = 0;
    TQ_CHAT_SEARCH *s = nullptr;
    TQRESULT r = lockSearch(search, &s);
    if (r) return r;
    // The count goes in as the number wanted and comes out as the number delivered, so it must be
    // read before it is cleared.
    uint32_t wanted = *count;
    *status = kWorking;
    *count = 0;
    // Nothing is fetched for a search that is idle, complete or stopped: the caller gets the
    // state, no results handle and its own count back.
    if (!active(s->state)) {
        *status = s->state;
        *count = wanted;
        RKMM_UNLOCK(search);
        return 0;
    }
    if (s->kind == kTablePaging) {
        r = tablePage(s, wanted, results);
        if (!r) {
            *status = s->state;
            TQ_CHAT_RESULTS *b = nullptr;
            // tablePage has unlocked the results, so they are locked again to read their count.
            if (RKMEM_LOCK(*results, &b) == 0 && b) {
                *count = b->count;
                RKMM_UNLOCK(*results);
            }
        }
        RKMM_UNLOCK(search);
        return r;
    }
    RKF_FIELD *req = nullptr, *reply = nullptr;
    r = tqFieldAdd(&req, TQ_TAG_SEARCH_ID, 0, 0, 0, s->id, RKF_TYPE_LONG);
    if (!r) r = tqFieldAdd(&req, TQ_TAG_WANTED, 0, 0, 0, wanted, RKF_TYPE_LONG);
    if (!r) r = tqTcpRequest(s->user, "getchatsearchresults", req, &reply, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);
    if (r) {
        tqFieldListFree(&reply);
        RKMM_UNLOCK(search);
        return r;
    }
    RKF_FIELD *state = tqChatFindLive(reply, TQ_TAG_SEARCH_STATE);
    // A reply without a state leaves the last one in force.
    if (state) s->state = (uint16_t)tqChatNumber(state);
    RKF_FIELD *batch = tqChatFindLive(reply, TQ_TAG_REPLY_DATA);
    if (batch && tqFieldIsNested(batch) && batch->value) {
        // The batch is moved out of the reply instead of copied: its value is cleared, so that
        // freeing the reply does not free the records as well.
        tqFieldListFree(&s->pending);
        s->pending = reinterpret_cast<RKF_FIELD *>(batch->value);
        batch->value = 0;
        batch->length = 0;
    }
    tqFieldListFree(&reply);
    if (s->pending) {
        uint32_t delivered = 0;
        r = serverBatch(s, results, &delivered);
        // Purging waits for the complete state; earlier, rooms of batches still to come would lack
        // their mark and be dropped.
        if (!r && s->state == kComplete) r = tqChatTablePurge(s->user);
        if (!r) {
            *status = s->state;
            *count = delivered;
        }
    } else {
        *status = s->state;
        *count = wanted;
    }
    RKMM_UNLOCK(search);
    return r;
}

extern "C" int TQAPI TQChatStopSearch(RKMM_HANDLE search)
{
    TQ_CHAT_SEARCH *s = nullptr;
    TQRESULT r = lockSearch(search, &s);
    if (r) return r;
    if (s->state == kIdle) {
        RKMM_UNLOCK(search);
        return 0;
    }
    // Taken before the state is overwritten, because only a running server search has something to
    // stop on the server. Paging through the table ends here without a request.
    bool wasActive = active(s->state);
    s->state = kStopped;
    RKF_FIELD *req = nullptr;
    if (s->kind == kServerSearch && wasActive) {
        r = tqFieldAdd(&req, TQ_TAG_SEARCH_ID, 0, 0, 0, s->id, RKF_TYPE_LONG);
        // Stopped here whatever the server answers.
        if (!r) r = tqTcpRequest(s->user, "stopchatsearch", req, nullptr, TQ_REPLY_OPTIONAL);
        tqFieldListFree(&req);
    }
    RKMM_UNLOCK(search);
    return r;
}

extern "C" int TQAPI TQReleaseChatSearch(RKMM_HANDLE *search)
{
    if (!search) return TQ_ERR_ARG;
    TQ_CHAT_SEARCH *s = nullptr;
    // A search without a user can still be released, so the user is not asked for.
    TQRESULT r = lockSearch(*search, &s, false);
    if (r) return r == TQ_ERR_ARG ? 0 : r;
    RKMM_HANDLE h = *search;
    *search = 0;
    if (s->references) s->references--;
    if (s->references) {
        RKMM_UNLOCK(h);
        return 0;
    }
    tqFieldListFree(&s->pending);
    // With its kind cleared, the record no longer passes lockSearch between the unlock and the
    // free.
    s->kind = 0;
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
    return 0;
}

extern "C" int TQAPI TQGetChatSearchResultCount(RKMM_HANDLE results, uint32_t *count)
{
    if (!count) return TQ_ERR_ARG;
    *count = 0;
    TQ_CHAT_RESULTS *b = nullptr;
    if (!results || RKMEM_LOCK(results, &b) || !b) return TQ_ERR_ARG;
    *count = b->count;
    RKMM_UNLOCK(results);
    return 0;
}

extern "C" int TQAPI TQGetChatFromSearchResults(RKMM_HANDLE results, uint32_t index, RKMM_HANDLE *chat)
{
    if (!chat) return TQ_ERR_ARG;
    *chat = 0;
    TQ_CHAT_RESULTS *b = nullptr;
    if (!results || RKMEM_LOCK(results, &b) || !b) return TQ_ERR_ARG;
    // An empty result set gives TQ_ERR_ARG, an index past the end TQ_ERR_CHAT_INDEX: with three
    // rooms, 0 to 2 are found and 3 is not.
    TQRESULT r = b->results ? TQ_ERR_CHAT_INDEX : TQ_ERR_ARG;
    uint32_t n = 0;
    for (RKF_FIELD *f = b->results; f && f->tag; f++) {
        if (f->method == RKF_METHOD_OMIT) continue;
        if (n++ == index) {
            // The caller receives a reference of its own, so the chat outlives the results and
            // must be released separately.
            r = tqChatAddRef(f->value, chat);
            break;
        }
    }
    RKMM_UNLOCK(results);
    return r;
}

extern "C" int TQAPI TQReleaseChatResults(RKMM_HANDLE *results)
{
    if (!results || !*results) return 0;
    TQ_CHAT_RESULTS *b = nullptr;
    RKMM_HANDLE h = *results;
    *results = 0;
    if (RKMEM_LOCK(h, &b) || !b) return TQ_ERR_ARG;
    if (b->references) b->references--;
    if (b->references) {
        RKMM_UNLOCK(h);
        return 0;
    }
    for (RKF_FIELD *f = b->results; f && f->tag; f++) {
        RKMM_HANDLE chat = f->value;
        // The references go back before the list is freed, and each value is cleared so that no
        // released handle stays in it.
        if (f->type == RKF_TYPE_OBJECT) tqChatRelease(&chat);
        f->value = 0;
    }
    tqFieldListFree(&b->results);
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
    return 0;
}
