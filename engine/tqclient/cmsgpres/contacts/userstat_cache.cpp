// The user's status cache: records sorted by DN without case, found or
// made under the cache lock, which also guards every reference count so
// that a record whose count reached 0 is never handed out.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <atomic>
#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqlockrank.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqhandletab.h"
#include "userstat.h"

namespace {

struct Cache {
    SV_LOCK lock;
    std::vector<RKMM_HANDLE> records;         // sorted by DN, case-blind
    std::atomic<uint32_t> detailsRound{1};    // details fetched in another round are out of date
};

const char *dnOf(RKMM_HANDLE h)
{
    TQ_STATUS *s = nullptr;
    if (RKMEM_LOCK(h, &s) || !s) return "";
    RKMM_UNLOCK(h);
    return s->dn;
}

// The user's details round, or null without a cache.
std::atomic<uint32_t> *detailsRoundOf(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return nullptr;
    Cache *c = reinterpret_cast<Cache *>(u->statusCache);
    RKMM_UNLOCK(user);
    return c ? &c->detailsRound : nullptr;
}

// The user's cache with its lock taken, until cacheUnlock (which also ends
// the handle lock that counts the use in the memory test).
Cache *cacheLock(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return nullptr;
    Cache *c = reinterpret_cast<Cache *>(u->statusCache);
    if (!c || svLockTake(&c->lock)) {
        RKMM_UNLOCK(user);
        return nullptr;
    }
    tqRankEnter(TQ_RANK_STATUS_CACHE);
    return c;
}

void cacheUnlock(RKMM_HANDLE user, Cache *c)
{
    tqRankLeave(TQ_RANK_STATUS_CACHE);
    svLockRelease(&c->lock);
    RKMM_UNLOCK(user);
}

size_t lowerBound(Cache *c, const char *dn)
{
    size_t lo = 0, hi = c->records.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (UTF8CompareNoCase(dnOf(c->records[mid]), dn, 0) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

void freeRecord(RKMM_HANDLE h)
{
    TQ_STATUS *s = nullptr;
    if (RKMEM_LOCK(h, &s) || !s) return;
    tqFieldListFree(&s->details);
    tqMemFree(&s->dn);
    tqMemFree(&s->text);
    tqMemFree(&s->location);
    tqMemFree(&s->title);
    svLockDestroy(&s->lock);
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
}

TQRESULT makeRecord(RKMM_HANDLE user, const char *dn, RKMM_HANDLE *out)
{
    RKMM_HANDLE h = 0;
    TQ_STATUS *s = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_STATUS), &h, &s);
    if (r) return r;
    s->references.store(1);
    s->user = user;
    s->created = RkdateNowGMT();
    r = tqStrDup(&s->dn, dn, 0);
    if (!r) r = svLockCreate(&s->lock);
    RKMM_UNLOCK(h);
    if (r) freeRecord(h);
    else *out = h;
    return r;
}

} // namespace

TQRESULT tqStatusCacheCreate(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return TQ_ERR_ARG;
    TQRESULT r = 0;
    if (!u->statusCache) {
        Cache *c = new (std::nothrow) Cache();
        r = c ? svLockCreate(&c->lock) : RKF_ERR_NOMEM;
        if (!r) u->statusCache = reinterpret_cast<RKMM_HANDLE>(c);
        else delete c;
    }
    RKMM_UNLOCK(user);
    return r;
}

void tqStatusCacheFree(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return;
    Cache *c = reinterpret_cast<Cache *>(u->statusCache);
    u->statusCache = 0;
    RKMM_UNLOCK(user);
    if (!c) return;
    // The user is going: records still referenced go with it.
    for (RKMM_HANDLE h : c->records) freeRecord(h);
    svLockDestroy(&c->lock);
    delete c;
}

TQRESULT tqStatusGet(RKMM_HANDLE user, const char *dn, bool create, RKMM_HANDLE *record)
{
    return tqStatusGetEx(user, dn, create, nullptr, record);
}

TQRESULT tqStatusGetEx(RKMM_HANDLE user, const char *dn, bool create, bool *created, RKMM_HANDLE *record)
{
    if (created) *created = false;
    if (!record) return TQ_ERR_ARG;
    *record = 0;
    if (!dn || !*dn) return TQ_ERR_ARG;
    Cache *c = cacheLock(user);
    if (!c) return TQ_ERR_ARG;
    TQRESULT r = 0;
    size_t at = lowerBound(c, dn);
    if (at < c->records.size() && UTF8CompareNoCase(dnOf(c->records[at]), dn, 0) == 0) {
        TQ_STATUS *s = nullptr;
        RKMEM_LOCK(c->records[at], &s);
        s->references++;
        RKMM_UNLOCK(c->records[at]);
        *record = c->records[at];
    } else if (!create) {
        r = TQ_ERR_NO_RECORD;
    } else {
        RKMM_HANDLE h = 0;
        r = makeRecord(user, dn, &h);
        if (!r) {
            try {
                c->records.insert(c->records.begin() + (ptrdiff_t)at, h);
                *record = h;
                if (created) *created = true;
            } catch (...) {
                freeRecord(h);
                r = RKF_ERR_NOMEM;
            }
        }
    }
    cacheUnlock(user, c);
    return r;
}

TQRESULT tqStatusLock(RKMM_HANDLE record, TQ_STATUS **s)
{
    void *p = nullptr;
    TQRESULT r = tqObjectLock(record, offsetof(TQ_STATUS, lock), &p);
    *s = static_cast<TQ_STATUS *>(p);
    if (!r) tqRankEnter(TQ_RANK_STATUS_RECORD);
    return r;
}

void tqStatusUnlock(RKMM_HANDLE record)
{
    tqRankLeave(TQ_RANK_STATUS_RECORD);
    tqObjectUnlock(record, offsetof(TQ_STATUS, lock));
}

TQRESULT tqStatusAddRef(RKMM_HANDLE record)
{
    TQ_STATUS *s = nullptr;
    if (!record || RKMEM_LOCK(record, &s) || !s) return TQ_ERR_ARG;
    RKMM_HANDLE user = s->user;
    RKMM_UNLOCK(record);
    Cache *c = cacheLock(user);
    if (!c) return TQ_ERR_ARG;
    s->references++;
    cacheUnlock(user, c);
    return 0;
}

namespace {

// The record's user, or 0.
RKMM_HANDLE userOf(RKMM_HANDLE h, TQ_STATUS **record)
{
    TQ_STATUS *s = nullptr;
    if (!h || RKMEM_LOCK(h, &s) || !s) return 0;
    RKMM_HANDLE user = s->user;
    RKMM_UNLOCK(h);
    *record = s;
    return user;
}

// One reference fewer, under the cache lock; true for the last.
bool dropReference(TQ_STATUS *s) { return s->references.load() && --s->references == 0; }

// Frees a record out of the cache. One still subscribed on the server is
// unsubscribed now that no lock is held; the DN moves into the request.
void finishRecord(RKMM_HANDLE user, RKMM_HANDLE h, TQ_STATUS *s)
{
    char *dn = nullptr;
    if (s->subscriptions && (s->flags & 1)) {
        dn = s->dn;
        s->dn = nullptr;
    }
    freeRecord(h);
    if (!dn) return;
    RKF_FIELD *req = nullptr;
    bool answered = false;
    if (tqFieldAdd(&req, TQ_TAG_DN, (uint32_t)strlen(dn) + 1, 0, 0, (uintptr_t)dn, RKF_TYPE_TEXT)) tqMemFree(&dn);
    else tqStatusSend(user, "unsubscribe", req, nullptr, &answered);
    tqFieldListFree(&req);
}

} // namespace

void tqStatusRelease(RKMM_HANDLE *record)
{
    if (!record || !*record) return;
    RKMM_HANDLE h = *record;
    *record = 0;
    TQ_STATUS *s = nullptr;
    RKMM_HANDLE user = userOf(h, &s);
    Cache *c = user ? cacheLock(user) : nullptr;
    if (!c) return;
    bool last = dropReference(s);
    if (last) {
        size_t at = lowerBound(c, s->dn);
        while (at < c->records.size() && c->records[at] != h) at++;
        // A record whose place the order does not give (texts that compare
        // equal without case) is looked for in the whole cache: a freed
        // record must never stay behind in it.
        if (at == c->records.size())
            at = (size_t)(std::find(c->records.begin(), c->records.end(), h) - c->records.begin());
        if (at < c->records.size()) c->records.erase(c->records.begin() + (ptrdiff_t)at);
    }
    cacheUnlock(user, c);
    if (last) finishRecord(user, h, s);
}

void tqStatusReleaseMany(const RKMM_HANDLE *records, size_t count)
{
    if (!count) return;
    // Everything the pass needs is made first: without memory for it the
    // records go one at a time.
    std::vector<RKMM_HANDLE> last, others;
    std::unique_ptr<TqHandleTable> table;
    try {
        table.reset(new TqHandleTable(count));
        last.reserve(count);
        others.reserve(count);
    } catch (const std::bad_alloc &) {
        for (size_t i = 0; i < count; i++) {
            RKMM_HANDLE h = records[i];
            tqStatusRelease(&h);
        }
        return;
    }
    // The records of the first one's user leave its cache in one pass;
    // another user's go one at a time.
    TQ_STATUS *s = nullptr;
    RKMM_HANDLE user = 0;
    for (size_t i = 0; i < count && !user; i++) user = userOf(records[i], &s);
    Cache *c = user ? cacheLock(user) : nullptr;
    for (size_t i = 0; i < count; i++) {
        if (!c) {
            RKMM_HANDLE h = records[i];
            tqStatusRelease(&h);
            continue;
        }
        if (userOf(records[i], &s) != user) {
            others.push_back(records[i]);
            continue;
        }
        if (!dropReference(s)) continue;
        table->add(records[i]);
        last.push_back(records[i]);
    }
    if (!c) return;
    if (!last.empty())
        c->records.erase(std::remove_if(c->records.begin(), c->records.end(),
                                        [&](RKMM_HANDLE h) { return table->contains(h); }),
                         c->records.end());
    cacheUnlock(user, c);
    for (RKMM_HANDLE h : last) {
        userOf(h, &s);
        finishRecord(user, h, s);
    }
    for (RKMM_HANDLE h : others) tqStatusRelease(&h);
}

void tqStatusCacheEach(RKMM_HANDLE user, void (*each)(TQ_STATUS *s))
{
    Cache *c = cacheLock(user);
    if (!c) return;
    for (RKMM_HANDLE h : c->records) {
        TQ_STATUS *s = nullptr;
        if (tqStatusLock(h, &s)) continue;
        each(s);
        tqStatusUnlock(h);
    }
    cacheUnlock(user, c);
}

bool tqStatusDetailsFetched(const TQ_STATUS *s)
{
    std::atomic<uint32_t> *round = s->detailsFetched ? detailsRoundOf(s->user) : nullptr;
    return s->detailsFetched && (!round || s->detailsFetched == round->load());
}

void tqStatusDetailsMarkFetched(TQ_STATUS *s)
{
    std::atomic<uint32_t> *round = detailsRoundOf(s->user);
    s->detailsFetched = round ? round->load() : 1;
}

void tqStatusDetailsForgetAll(RKMM_HANDLE user)
{
    std::atomic<uint32_t> *round = detailsRoundOf(user);
    if (!round) return;
    // Round numbers wrap once in 2^32 re-logins: then every record is told
    // once, so that no old round comes back as the current one.
    if (round->fetch_add(1) + 1 == 0) {
        round->store(1);
        tqStatusCacheEach(user, [](TQ_STATUS *s) { s->detailsFetched = 0; });
    }
}

void tqStatusCacheReset(RKMM_HANDLE user)
{
    tqStatusCacheEach(user, [](TQ_STATUS *s) {
        s->status = 0;
        s->subscriptions = 0;
        s->listUses = 0;
        s->flags &= (uint16_t)~1u;
        tqMemFree(&s->text);
        tqMemFree(&s->location);
        tqMemFree(&s->title);
        s->locationValue = 0;
        s->capabilities = 0;
    });
}

// A detail text: the text itself or the first element of a nested list.
static const char *detailText(RKF_FIELD *details, uint16_t tag)
{
    const char *text = nullptr;
    tqFieldNameText(tqFieldFind(tag, details), &text);
    return text;
}

TQRESULT tqStatusCacheFind(RKMM_HANDLE user, const char *name, const char *domain, char dn[384])
{
    if (!name || !dn) return TQ_ERR_ARG;
    dn[0] = 0;
    Cache *c = cacheLock(user);
    if (!c) return TQ_ERR_ARG;
    TQRESULT r = 0xD118;
    for (RKMM_HANDLE h : c->records) {
        TQ_STATUS *s = nullptr;
        if (tqStatusLock(h, &s)) continue;
        const char *id = detailText(s->details, TQ_TAG_USER_ID), *dom = detailText(s->details, TQ_TAG_DOMAIN);
        bool match = id && UTF8CompareNoCase(id, name, 0) == 0 &&
                     (!domain || (dom && UTF8CompareNoCase(dom, domain, 0) == 0));
        if (match) r = strlen(s->dn) < 384 ? (strcpy(dn, s->dn), 0) : TQ_ERR_TOO_LONG;
        tqStatusUnlock(h);
        if (match) break;
    }
    cacheUnlock(user, c);
    return r;
}
