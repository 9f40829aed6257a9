// The user's table of chat rooms: entries sorted by name under the
// case-blind comparison, each holding one reference on its room, grown 20
// entries at a time, guarded by a recursive lock of its own.
#include <string.h>

#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqchat.h"
#include "tqclient/cmsgpres/core/tqseams.h"

uint32_t (*tqChatClock)(void) = RkdateGetTime;

namespace {

// The table handle of a user, read without the user lock: it is set at
// login and cleared by the release, after the calls that read it.
RKMM_HANDLE tableOf(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return 0;
    RKMM_HANDLE t = u->chatTable;
    RKMM_UNLOCK(user);
    return t;
}

void freeEntry(TQ_CHAT_ENTRY &e)
{
    tqMemFree(&e.name);
    tqChatRelease(&e.chat);
}

// Frees every entry; count 0, capacity kept.
void emptyTable(TQ_CHAT_TABLE *t)
{
    for (uint32_t i = 0; i < t->count; i++) freeEntry(t->entries[i]);
    if (t->entries) memset(t->entries, 0, t->capacity * sizeof(TQ_CHAT_ENTRY));
    t->count = 0;
}

void removeAt(TQ_CHAT_TABLE *t, uint32_t at)
{
    memmove(&t->entries[at], &t->entries[at + 1], (t->count - at - 1) * sizeof(TQ_CHAT_ENTRY));
    t->count--;
    memset(&t->entries[t->count], 0, sizeof(TQ_CHAT_ENTRY));
}

// Binary search: true on a hit at *at; otherwise *at is where the name
// would go.
bool search(TQ_CHAT_TABLE *t, const char *name, uint32_t *at)
{
    uint32_t lo = 0, hi = t->count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        // The comparison answers 1 when the entry sorts before the name.
        int c = UTF8CompareNoCase(t->entries[mid].name, name, 0);
        if (c == 0) {
            *at = mid;
            return true;
        }
        if (c > 0) lo = mid + 1;
        else hi = mid;
    }
    *at = lo;
    return false;
}

// Makes room for one more entry at `at` and fills it. The chat gets the
// table's reference; a chat that cannot be locked leaves the entry empty.
TQRESULT insertAt(TQ_CHAT_TABLE *t, uint32_t at, const char *name, uint16_t flags, RKMM_HANDLE chat)
{
    char *copy = nullptr;
    TQRESULT r = tqStrDup(&copy, name, 0);
    if (r) return r;
    if (t->count + 1 > t->capacity) {
        uint32_t capacity = t->capacity + TQ_CHAT_TABLE_STEP;
        TQ_CHAT_ENTRY *grown = nullptr;
        r = tqMemCalloc(capacity * sizeof(TQ_CHAT_ENTRY), reinterpret_cast<void **>(&grown));
        if (r) {
            tqMemFree(&copy);
            return r;
        }
        if (t->entries) memcpy(grown, t->entries, t->count * sizeof(TQ_CHAT_ENTRY));
        tqMemFree(&t->entries);
        t->entries = grown;
        t->capacity = capacity;
    }
    memmove(&t->entries[at + 1], &t->entries[at], (t->count - at) * sizeof(TQ_CHAT_ENTRY));
    TQ_CHAT_ENTRY &e = t->entries[at];
    memset(&e, 0, sizeof e);
    e.name = copy;
    e.flags = flags;
    if (tqChatAddRef(chat, &e.chat)) e.chat = 0;
    t->count++;
    return 0;
}

} // namespace

TQRESULT tqChatTableLock(RKMM_HANDLE user, TQ_CHAT_TABLE **table)
{
    *table = nullptr;
    RKMM_HANDLE h = tableOf(user);
    if (!h) return TQ_ERR_RELEASED;
    TQ_CHAT_TABLE *t = nullptr;
    TQRESULT r = tqObjectLock(h, offsetof(TQ_CHAT_TABLE, lock), reinterpret_cast<void **>(&t));
    if (r) return r == TQ_ERR_ARG ? TQ_ERR_RELEASED : r;
    *table = t;
    return 0;
}

void tqChatTableUnlock(RKMM_HANDLE user) { tqObjectUnlock(tableOf(user), offsetof(TQ_CHAT_TABLE, lock)); }

TQRESULT tqChatTableInit(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return TQ_ERR_ARG;
    RKMM_HANDLE h = u->chatTable;
    RKMM_UNLOCK(user);
    if (h) {
        TQ_CHAT_TABLE *t = nullptr;
        TQRESULT r = tqChatTableLock(user, &t);
        if (r) return r;
        emptyTable(t);
        t->refreshTime = 0;
        tqChatTableUnlock(user);
        return 0;
    }
    TQ_CHAT_TABLE *t = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_CHAT_TABLE), &h, &t);
    if (r) return r;
    r = svLockCreate(&t->lock);
    if (!r) r = tqMemCalloc(TQ_CHAT_TABLE_STEP * sizeof(TQ_CHAT_ENTRY), reinterpret_cast<void **>(&t->entries));
    if (!r) t->capacity = TQ_CHAT_TABLE_STEP;
    if (r) svLockDestroy(&t->lock);
    RKMM_UNLOCK(h);
    if (r) {
        RKMEM_FREE(&h);
        return r;
    }
    if (RKMEM_LOCK(user, &u) || !u) return TQ_ERR_ARG;
    u->chatTable = h;
    RKMM_UNLOCK(user);
    return 0;
}

void tqChatTableFree(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return;
    RKMM_HANDLE h = u->chatTable;
    u->chatTable = 0;
    RKMM_UNLOCK(user);
    TQ_CHAT_TABLE *t = nullptr;
    if (!h || tqObjectLock(h, offsetof(TQ_CHAT_TABLE, lock), reinterpret_cast<void **>(&t))) return;
    emptyTable(t);
    tqMemFree(&t->entries);
    t->capacity = 0;
    svLockDestroy(&t->lock);
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
}

TQRESULT tqChatTableInsert(RKMM_HANDLE user, const char *name, uint16_t flags, RKMM_HANDLE chat)
{
    if (!name) return TQ_ERR_ARG;
    TQ_CHAT_TABLE *t = nullptr;
    TQRESULT r = tqChatTableLock(user, &t);
    if (r) return r;
    uint32_t at = 0;
    r = search(t, name, &at) ? TQ_ERR_CHAT_EXISTS : insertAt(t, at, name, flags, chat);
    tqChatTableUnlock(user);
    return r;
}

TQRESULT tqChatTableFind(RKMM_HANDLE user, const char *name, uint16_t flags, RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    if (!name) return TQ_ERR_ARG;
    TQ_CHAT_TABLE *t = nullptr;
    TQRESULT r = tqChatTableLock(user, &t);
    if (r) return r;
    uint32_t at = 0;
    r = TQ_ERR_CHAT_UNKNOWN;
    if (t->count && search(t, name, &at)) {
        t->entries[at].flags |= flags;
        // An entry without a chat reads as not found.
        if (tqChatAddRef(t->entries[at].chat, out) == 0 && *out) r = 0;
    }
    tqChatTableUnlock(user);
    return r;
}

TQRESULT tqChatTableRename(RKMM_HANDLE user, const char *oldName, const char *newName)
{
    if (!oldName || !newName) return TQ_ERR_ARG;
    TQ_CHAT_TABLE *t = nullptr;
    TQRESULT r = tqChatTableLock(user, &t);
    if (r) return r;
    uint32_t at = 0;
    if (!t->count || !search(t, oldName, &at)) {
        tqChatTableUnlock(user);
        return TQ_ERR_CHAT_UNKNOWN;
    }
    RKMM_HANDLE chat = t->entries[at].chat;
    uint16_t flags = t->entries[at].flags;
    t->entries[at].chat = 0;
    tqMemFree(&t->entries[at].name);
    removeAt(t, at);
    if (search(t, newName, &at)) {
        r = TQ_ERR_CHAT_EXISTS;
    } else {
        // The kept reference moves into the new entry.
        r = insertAt(t, at, newName, flags, chat);
    }
    tqChatRelease(&chat);
    tqChatTableUnlock(user);
    return r;
}

TQRESULT tqChatTableRemove(RKMM_HANDLE user, RKMM_HANDLE chat)
{
    TQ_CHAT_TABLE *t = nullptr;
    TQRESULT r = tqChatTableLock(user, &t);
    if (r) return r;
    r = TQ_ERR_CHAT_UNKNOWN;
    for (uint32_t i = 0; i < t->count; i++) {
        if (t->entries[i].chat != chat || !chat) continue;
        freeEntry(t->entries[i]);
        removeAt(t, i);
        r = 0;
        break;
    }
    tqChatTableUnlock(user);
    return r;
}

TQRESULT tqChatTablePurge(RKMM_HANDLE user)
{
    TQ_CHAT_TABLE *t = nullptr;
    TQRESULT r = tqChatTableLock(user, &t);
    if (r) return r;
    for (uint32_t i = 0; i < t->count;) {
        TQ_CHAT_ENTRY &e = t->entries[i];
        if (e.flags & TQ_CHAT_SEEN) {
            e.flags |= TQ_CHAT_LISTED;
        } else if (e.flags & TQ_CHAT_LISTED) {
            freeEntry(e);
            removeAt(t, i);
            continue;
        }
        i++;
    }
    t->refreshTime = tqChatClock();
    tqChatTableUnlock(user);
    return 0;
}
