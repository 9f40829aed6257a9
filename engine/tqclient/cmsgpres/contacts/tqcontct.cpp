// Contact objects: creating, referencing, locking and destroying them, and
// the user's registry through which every module finds the same object.
#include "tqcontct.h"
#include "tqhandletab.h"

#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/core/tqlockrank.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

namespace {

// A tag no list uses, given to a registry entry just before it is removed.

uint16_t registryTag(uint8_t kind) { return kind == TQ_CONTACT_FOLDER ? TQ_TAG_REG_FOLDERS : TQ_TAG_REG_CONTACTS; }

void copyText(char *to, size_t size, const char *from)
{
    size_t n = from ? strlen(from) : 0;
    if (n >= size) n = size - 1;
    if (n) memcpy(to, from, n);
    to[n] = 0;
}

TQRESULT registryAppend(TQ_USER *u, uint8_t kind, RKMM_HANDLE contact)
{
    uint16_t tag = registryTag(kind);
    RKF_FIELD *f = tqFieldFind(tag, u->contacts);
    if (f) {
        RKF_FIELD *nested = reinterpret_cast<RKF_FIELD *>(f->value);
        TQRESULT r = tqFieldAdd(&nested, TQ_TAG_TABLE_HANDLE, 0, 0, 0, contact, RKF_TYPE_OBJECT);
        if (r) return r;
        f->value = reinterpret_cast<uintptr_t>(nested);
        // The holder's length counts the entries (every add and removal
        // keeps it), so an add does not walk the list.
        f->length += 1;
        return 0;
    }
    RKF_FIELD *nested = nullptr;
    TQRESULT r = tqFieldAdd(&nested, TQ_TAG_TABLE_HANDLE, 0, 0, 0, contact, RKF_TYPE_OBJECT);
    if (!r) r = tqFieldAdd(&u->contacts, tag, 1, 0, 0, reinterpret_cast<uintptr_t>(nested), RKF_TYPE_LIST);
    if (r) tqFieldListFree(&nested);
    return r;
}

// Registers an object; the DN index follows a user contact's `name`.
TQRESULT registryAdd(TQ_USER *u, uint8_t kind, RKMM_HANDLE contact, const char *name)
{
    const uint64_t before = u->registryRevision++;
    TQRESULT r = registryAppend(u, kind, contact);
    if (!r) tqContactRegistryDnAdded(u, before, kind == TQ_CONTACT_USER ? name : nullptr, contact);
    return r;
}

void registryRemove(TQ_USER *u, uint8_t kind, RKMM_HANDLE contact)
{
    RKF_FIELD *f = tqFieldFind(registryTag(kind), u->contacts);
    if (!f) return;
    const uint64_t before = u->registryRevision++;
    tqContactRegistryDnRemoved(u, before, &contact, 1);
    // An emptied list is freed; its registry field stays with no value.
    for (RKF_FIELD *e = reinterpret_cast<RKF_FIELD *>(f->value); e && e->tag; e++) {
        if (e->value != contact) continue;
        tqFieldNestedDrop(f, e);
        return;
    }
}

// Takes the user's contact-list lock; *u points at the user record until
// listUnlock. The user's handle stays locked as a memory block meanwhile.
TQRESULT listLock(RKMM_HANDLE user, TQ_USER **u)
{
    if (!user) return TQ_ERR_ARG;
    if (RKMEM_LOCK(user, u) || !*u) return TQ_ERR_ARG;
    TQRESULT r = tqContactListLock(*u);
    if (r) RKMM_UNLOCK(user);
    return r;
}

void listUnlock(RKMM_HANDLE user, TQ_USER *u)
{
    tqContactListUnlock(u);
    RKMM_UNLOCK(user);
}

TQRESULT contactEventAddRef(RKMM_HANDLE contact) { return tqContactAddRef(contact) ? 0 : TQ_ERR_RELEASED; }
void contactEventRelease(RKMM_HANDLE *contact) { tqContactRelease(contact); }

// Events hold their contacts through these from the first time the module
// is linked in.
const bool g_contactRefsInstalled = (tqEventSetObjectRefs(TQ_EVOBJ_CONTACT, contactEventAddRef, contactEventRelease), true);

} // namespace

TQRESULT tqContactListLock(TQ_USER *u)
{
    if (!u->contactListLock.handle) return TQ_ERR_RELEASED;
    TQRESULT r = svSemaphoreWait(&u->contactListLock, SV_WAIT_INFINITE);
    if (!r) tqRankEnter(TQ_RANK_CONTACT_LIST);
    return r;
}

void tqContactListUnlock(TQ_USER *u)
{
    tqRankLeave(TQ_RANK_CONTACT_LIST);
    svSemaphoreRelease(&u->contactListLock);
}

bool tqContactAddRef(RKMM_HANDLE contact)
{
    TQ_CONTACT *c = nullptr;
    if (!contact || RKMEM_LOCK(contact, &c) || !c) return false;
    bool ok = c->kind.load() && tqRefAcquire(c->references);
    RKMM_UNLOCK(contact);
    return ok;
}

bool tqContactLive(RKMM_HANDLE contact)
{
    TQ_CONTACT *c = nullptr;
    if (!contact || RKMEM_LOCK(contact, &c) || !c) return false;
    bool live = c->kind.load() && c->references.load();
    RKMM_UNLOCK(contact);
    return live;
}

TQRESULT tqContactCreate(RKMM_HANDLE user, uint8_t kind, const char *objectId, const char *name, RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    if (!user || !objectId || !name) return TQ_ERR_ARG;
    if (kind != TQ_CONTACT_FOLDER && kind != TQ_CONTACT_USER) return TQ_ERR_BAD_KIND;
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(user, &u) || !u) return TQ_ERR_ARG;
    RKMM_HANDLE h = 0;
    TQ_CONTACT *c = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_CONTACT), &h, &c);
    if (!r) {
        c->user = user;
        copyText(c->objectId, sizeof c->objectId, objectId);
        copyText(c->name, sizeof c->name, name);
        c->kind.store(kind);
        if (kind == TQ_CONTACT_USER) r = tqStatusGet(user, name, true, &c->status);
        if (!r) r = svLockCreate(&c->lock);
        if (!r) {
            c->references.store(1);
            r = registryAdd(u, kind, h, name);
        }
        if (r) {
            svLockDestroy(&c->lock);
            tqStatusRelease(&c->status);
        }
        RKMM_UNLOCK(h);
        if (r) RKMEM_FREE(&h);
    }
    RKMM_UNLOCK(user);
    if (!r) *out = h;
    return r;
}

// The registry entry's object with a new reference when it is of the kind
// and has the id (or, without an id, the DN); else 0.
static RKMM_HANDLE registryTake(RKMM_HANDLE h, uint8_t kind, const char *objectId, const char *dn)
{
    TQ_CONTACT *c = nullptr;
    if (RKMEM_LOCK(h, &c) || !c) return 0;
    bool match = c->kind.load() == kind &&
                 (objectId ? strcmp(c->objectId, objectId) == 0 : UTF8CompareNoCase(c->name, dn, 0) == 0);
    RKMM_UNLOCK(h);
    // An object whose count reached 0 is being destroyed: passed over.
    return match && tqContactAddRef(h) ? h : 0;
}

RKMM_HANDLE tqContactRegistryFind(TQ_USER *u, uint8_t kind, const char *objectId, const char *dn)
{
    RKF_FIELD *list = tqFieldNested(u->contacts, registryTag(kind));
    const std::vector<uint32_t> *positions = nullptr;
    if (objectId && tqContactRegistryIndexed(u, kind, list, objectId, &positions)) {
        for (uint32_t i : *positions)
            if (RKMM_HANDLE h = registryTake(list[i].value, kind, objectId, dn)) return h;
        return 0;
    }
    if (!objectId && kind == TQ_CONTACT_USER) {
        bool indexed = false;
        RKMM_HANDLE h = tqContactRegistryFindDn(u, list, dn, &indexed, [](RKMM_HANDLE entry, const char *name) {
            return registryTake(entry, TQ_CONTACT_USER, nullptr, name);
        });
        if (indexed) return h;
    }
    for (RKF_FIELD *e = list; e && e->tag; e++)
        if (RKMM_HANDLE h = registryTake(e->value, kind, objectId, dn)) return h;
    return 0;
}

static TQRESULT find(RKMM_HANDLE user, uint8_t kind, const char *objectId, const char *dn, bool create,
                     RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    if (!user || !(objectId || dn)) return TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    TQRESULT r = listLock(user, &u);
    if (r) return r;
    *out = tqContactRegistryFind(u, kind, objectId, dn);
    if (!*out) r = create ? tqContactCreate(user, TQ_CONTACT_USER, "0", dn, out) : TQ_ERR_NO_OBJECT;
    listUnlock(user, u);
    return r;
}

TQRESULT tqContactFindByDN(RKMM_HANDLE user, const char *dn, RKMM_HANDLE *out)
{
    return find(user, TQ_CONTACT_USER, nullptr, dn, false, out);
}

TQRESULT tqContactFindById(RKMM_HANDLE user, uint8_t kind, const char *objectId, RKMM_HANDLE *out)
{
    if (kind != TQ_CONTACT_FOLDER && kind != TQ_CONTACT_USER) {
        if (out) *out = 0;
        return TQ_ERR_ARG;
    }
    return find(user, kind, objectId, nullptr, false, out);
}

TQRESULT tqContactGetForDN(RKMM_HANDLE user, const char *dn, RKMM_HANDLE *out)
{
    if (!dn || !*dn) {
        if (out) *out = 0;
        return TQ_ERR_ARG;
    }
    return find(user, TQ_CONTACT_USER, nullptr, dn, true, out);
}

TQRESULT tqContactLock(RKMM_HANDLE contact, TQ_CONTACT **record)
{
    if (!record) return TQ_ERR_ARG;
    *record = nullptr;
    void *p = nullptr;
    TQRESULT r = tqObjectLock(contact, offsetof(TQ_CONTACT, lock), &p);
    if (!r) *record = static_cast<TQ_CONTACT *>(p);
    if (!r) tqRankEnter(TQ_RANK_CONTACT);
    return r;
}

void tqContactUnlock(RKMM_HANDLE contact)
{
    tqRankLeave(TQ_RANK_CONTACT);
    tqObjectUnlock(contact, offsetof(TQ_CONTACT, lock));
}

TQRESULT tqContactIdentity(RKMM_HANDLE contact, char objectId[TQ_CONTACT_ID_SIZE], RKMM_HANDLE *user,
                           uint8_t *kind)
{
    TQ_CONTACT *c = nullptr;
    TQRESULT r = tqContactLock(contact, &c);
    if (r) return r;
    if (objectId) memcpy(objectId, c->objectId, TQ_CONTACT_ID_SIZE);
    if (user) *user = c->user;
    if (kind) *kind = c->kind.load();
    tqContactUnlock(contact);
    return 0;
}

TQRESULT tqContactStatusRecord(RKMM_HANDLE contact, RKMM_HANDLE *status)
{
    *status = 0;
    TQ_CONTACT *c = nullptr;
    TQRESULT r = tqContactLock(contact, &c);
    if (r) return r;
    RKMM_HANDLE s = c->status;
    tqContactUnlock(contact);
    if (!s) return TQ_ERR_NO_OBJECT;
    r = tqStatusAddRef(s);
    if (!r) *status = s;
    return r;
}

RKMM_HANDLE tqContactListedStatus(RKMM_HANDLE contact)
{
    TQ_CONTACT *c = nullptr;
    if (!contact || RKMEM_LOCK(contact, &c) || !c) return 0;
    RKMM_HANDLE s = c->status;
    RKMM_UNLOCK(contact);
    return s;
}

void tqContactSetId(RKMM_HANDLE contact, const char *objectId)
{
    TQ_CONTACT *c = nullptr;
    if (tqContactLock(contact, &c)) return;
    copyText(c->objectId, sizeof c->objectId, objectId);
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(c->user, &u) == 0 && u) {
        u->registryRevision++;
        RKMM_UNLOCK(c->user);
    }
    tqContactUnlock(contact);
}

namespace {

// An object whose last reference was given back, to be taken out of the
// registry and freed.
struct Gone {
    RKMM_HANDLE h = 0;
    uint8_t kind = 0;
    RKMM_HANDLE user = 0;
    RKMM_HANDLE status = 0;
};

// Gives one reference back under the object's lock. The last one takes the
// record apart (kind 0 from here on: no registry scan hands the object out
// any more) and fills *gone for the caller to finish.
TQRESULT dropReference(RKMM_HANDLE h, Gone *gone)
{
    gone->h = 0;
    TQ_CONTACT *c = nullptr;
    TQRESULT r = tqContactLock(h, &c);
    if (r) return r;
    if (!c->kind.load()) {
        tqContactUnlock(h);
        return TQ_ERR_BAD_KIND;
    }
    if (!tqRefRelease(c->references)) {
        tqContactUnlock(h);
        return 0;
    }
    gone->h = h;
    gone->kind = c->kind.exchange(0);
    tqMemFree(&c->keptName);
    gone->user = c->user;
    gone->status = c->status;
    c->status = 0;
    svLockDestroy(&c->lock);
    tqRankLeave(TQ_RANK_CONTACT);
    RKMM_UNLOCK(h);
    return 0;
}

bool inTable(const RKF_FIELD *entry, void *table)
{
    return static_cast<const TqHandleTable *>(table)->contains(entry->value);
}

// Takes the objects of one user out of its registry in one pass over each
// list and frees them.
void finishAll(RKMM_HANDLE user, TqHandleTable &gone, const std::vector<RKMM_HANDLE> &handles)
{
    TQ_USER *u = nullptr;
    bool locked = listLock(user, &u) == 0;
    if (locked) {
        const uint64_t before = u->registryRevision;
        for (uint8_t kind : {TQ_CONTACT_FOLDER, TQ_CONTACT_USER}) {
            RKF_FIELD *f = tqFieldFind(registryTag(kind), u->contacts);
            if (!f) continue;
            u->registryRevision++;
            tqFieldNestedDropIf(f, inTable, &gone);
        }
        tqContactRegistryDnRemoved(u, before, handles.data(), handles.size());
    }
    for (RKMM_HANDLE h : handles) RKMEM_FREE(&h);
    if (locked) listUnlock(user, u);
}

// Takes one object out of its user's registry and frees it.
void finishOne(Gone &g)
{
    tqStatusRelease(&g.status);
    TQ_USER *u = nullptr;
    if (listLock(g.user, &u) == 0) {
        registryRemove(u, g.kind, g.h);
        RKMEM_FREE(&g.h);
        listUnlock(g.user, u);
    } else {
        RKMEM_FREE(&g.h);
    }
}

} // namespace

TQRESULT tqContactRelease(RKMM_HANDLE *contact)
{
    if (!contact) return TQ_ERR_ARG;
    RKMM_HANDLE h = *contact;
    *contact = 0;
    if (!h) return 0;
    Gone gone;
    TQRESULT r = dropReference(h, &gone);
    if (!r && gone.h) finishOne(gone);
    return r;
}

void tqContactReleaseMany(const RKMM_HANDLE *contacts, size_t count)
{
    // Everything the pass needs is made first: without memory for it the
    // objects go one at a time.
    std::vector<RKMM_HANDLE> gone, statuses;
    std::unique_ptr<TqHandleTable> table;
    try {
        table.reset(new TqHandleTable(count));
        gone.reserve(count);
        statuses.reserve(count);
    } catch (const std::bad_alloc &) {
        for (size_t i = 0; i < count; i++) {
            RKMM_HANDLE h = contacts[i];
            tqContactRelease(&h);
        }
        return;
    }
    // The objects of the first one's user are finished together (the table
    // has room for them all); another user's, one at a time.
    RKMM_HANDLE user = 0;
    for (size_t i = 0; i < count; i++) {
        Gone g;
        if (!contacts[i] || dropReference(contacts[i], &g) || !g.h) continue;
        if (!user) user = g.user;
        if (g.user != user) {
            finishOne(g);
            continue;
        }
        table->add(g.h);
        gone.push_back(g.h);
        if (g.status) statuses.push_back(g.status);
    }
    tqStatusReleaseMany(statuses.data(), statuses.size());
    if (!gone.empty()) finishAll(user, *table, gone);
}

extern "C" RKMM_HANDLE TQAPI TQCopyContact(RKMM_HANDLE contact)
{
    return tqContactAddRef(contact) ? contact : 0;
}

extern "C" int TQAPI TQReleaseContact(RKMM_HANDLE *contact) { return tqContactRelease(contact); }
