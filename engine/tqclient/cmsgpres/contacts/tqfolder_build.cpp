// Building the contact list's objects from the stored list at the first
// login, rebuilding them after a re-login or a refresh, and giving the
// listed items back when the user object is released.
#include <string.h>

#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqfolder.h"
#include "tqhandletab.h"
#include "tqclient/cmsgpres/core/tqlockrank.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

namespace {

uint32_t idHash(uint8_t kind, const char *id)
{
    uint32_t x = 2166136261u ^ kind;
    for (const unsigned char *p = (const unsigned char *)id; *p; p++) x = (x ^ *p) * 16777619u;
    return x;
}

// Lookups of one build, so that adopting N items costs O(N): registered
// objects by kind and id, members by handle to their position, the
// members seen, and the folders whose names change once the build has
// succeeded. The object table holds no copies: an id is read in place, from
// the object's record or from the stored list, both unchanged while the
// build holds the user and contact-list locks.
class Index {
public:
    TqHandleTable members;
    std::vector<bool> seen;
    std::vector<std::pair<RKMM_HANDLE, const char *>> renames;

    Index(size_t objects, size_t members) : members(members), objects_(tqTableSlots(objects)) {}

    // The first object added with the kind and id, or 0.
    RKMM_HANDLE object(uint8_t kind, const char *id) const
    {
        uint32_t hash = idHash(kind, id);
        size_t mask = objects_.size() - 1;
        for (size_t i = hash & mask; objects_[i].h; i = (i + 1) & mask) {
            const Slot &o = objects_[i];
            if (o.hash == hash && o.kind == kind && strcmp(o.id, id) == 0) return o.h;
        }
        return 0;
    }
    // Adds an object unless one of its kind and id is there already.
    void addObject(uint8_t kind, const char *id, RKMM_HANDLE h)
    {
        if (object(kind, id)) return;
        if (2 * (objectCount_ + 1) + 2 > objects_.size()) {
            std::vector<Slot> grown(tqTableSlots(objectCount_ + 1));
            grown.swap(objects_);
            for (const Slot &o : grown)
                if (o.h) place(o);
        }
        place({id, h, idHash(kind, id), kind});
        objectCount_++;
    }

private:
    struct Slot {
        const char *id = nullptr;
        RKMM_HANDLE h = 0; // 0: empty
        uint32_t hash = 0;
        uint8_t kind = 0;
    };
    void place(const Slot &o)
    {
        size_t mask = objects_.size() - 1, i = o.hash & mask;
        while (objects_[i].h) i = (i + 1) & mask;
        objects_[i] = o;
    }

    std::vector<Slot> objects_;
    size_t objectCount_ = 0;
};

RKF_FIELD *registryList(TQ_USER *u, uint8_t kind)
{
    return tqFieldNested(u->contacts, kind == TQ_CONTACT_FOLDER ? TQ_TAG_REG_FOLDERS : TQ_TAG_REG_CONTACTS);
}

void indexUser(TQ_USER *u, Index &index)
{
    for (uint8_t kind : {TQ_CONTACT_FOLDER, TQ_CONTACT_USER})
        for (RKF_FIELD *e = registryList(u, kind); e && e->tag; e++) {
            TQ_CONTACT *c = nullptr;
            if (RKMEM_LOCK(e->value, &c) || !c) continue;
            uint8_t live = c->kind.load();
            // The first registered object of a kind and id is the one adopted.
            if (live) index.addObject(live, c->objectId, RKMM_HANDLE(e->value));
            RKMM_UNLOCK(e->value);
        }
    for (uint32_t i = 0; i < u->memberCount; i++) index.members.add(u->members[i], i);
    index.seen.assign(u->memberCount, false);
}

// The member's position, or -1, without an index.
int64_t memberFind(TQ_USER *u, RKMM_HANDLE h)
{
    for (uint32_t i = 0; i < u->memberCount; i++)
        if (u->members[i] == h) return i;
    return -1;
}

void markSeen(Index *index, int64_t member)
{
    if (index) index->seen[(size_t)member] = true;
}

TQRESULT memberAdd(TQ_USER *u, Index *index, RKMM_HANDLE h)
{
    TQRESULT r = tqListMemberAppend(u, h);
    if (r || !index) return r;
    index->members.add(h, u->memberCount - 1);
    index->seen.push_back(true);
    return 0;
}

void setFolderName(RKMM_HANDLE folder, const char *name)
{
    TQ_CONTACT *c = nullptr;
    if (tqContactLock(folder, &c)) return;
    if (UTF8CompareNoCase(c->name, name, 0) != 0) {
        size_t n = strlen(name);
        if (n >= sizeof c->name) n = sizeof c->name - 1;
        memcpy(c->name, name, n);
        c->name[n] = 0;
    }
    tqContactUnlock(folder);
}

// References it gives back go to `dropped`: the last one of an object takes
// the contact-list lock, which the caller holds. A build's folder names
// change only once it has succeeded (index->renames). With an index (a
// build) *out is the item without a reference of its own, kept by the
// membership while the caller holds the contact-list lock; without one
// *out carries a new reference.
TQRESULT adopt(RKMM_HANDLE user, TQ_USER *u, Index *index, uint8_t kind, const char *objectId, const char *name,
               RKMM_HANDLE *out, std::vector<RKMM_HANDLE> &dropped, bool *added = nullptr)
{
    if (out) *out = 0;
    if (added) *added = false;
    RKMM_HANDLE h = 0;
    int64_t member = -1;
    if (index) {
        RKMM_HANDLE found = index->object(kind, objectId);
        member = found ? index->members.find(found) : -1;
        // A member needs no new reference (the membership keeps one); any
        // other object takes one, which an object on its way out refuses.
        if (found && (member >= 0 ? tqContactLive(found) : tqContactAddRef(found))) h = found;
    } else {
        h = tqContactRegistryFind(u, kind, objectId, nullptr);
        if (h) member = memberFind(u, h);
    }
    TQRESULT r = 0;
    if (h) {
        if (kind == TQ_CONTACT_FOLDER) {
            if (index) index->renames.emplace_back(h, name);
            else setFolderName(h, name);
        }
        if (member >= 0) {
            markSeen(index, member);
            if (out) *out = h; // the reference taken, if any, goes out
            else if (!index) dropped.push_back(h);
            return 0;
        }
        r = memberAdd(u, index, h);
    } else {
        r = tqContactCreate(user, kind, objectId, name, &h);
        if (!r) r = memberAdd(u, index, h);
        if (!r && index) index->addObject(kind, objectId, h);
    }
    if (r) {
        // No memory: the object made or found here goes back once the lock
        // is released.
        if (h) dropped.push_back(h);
        return r;
    }
    // The membership keeps the reference taken.
    if (added) *added = true;
    if (out) *out = index ? h : tqContactAddRef(h) ? h : 0;
    return 0;
}

// The members not seen leave the list, their objects get object id "0" and
// their references go to `unlisted`, given back once the contact-list lock
// is released.
void sweep(TQ_USER *u, const Index &index, std::vector<RKMM_HANDLE> &unlisted)
{
    uint32_t w = 0;
    for (uint32_t i = 0; i < u->memberCount; i++) {
        if (!index.seen[i]) {
            tqContactSetId(u->members[i], "0");
            unlisted.push_back(u->members[i]);
            continue;
        }
        u->members[w++] = u->members[i];
    }
    u->memberCount = w;
    if (!w) {
        tqMemFree(&u->members);
        u->memberCapacity = 0;
    }
}

// Takes the privacy contacts out of the user, for a rebuild to give back.
void takePrivacyContacts(TQ_USER *u, std::vector<RKMM_HANDLE> &dropped)
{
    for (RKF_FIELD *f = u->privacyContacts; f && f->tag; f++)
        if (f->type == RKF_TYPE_OBJECT && f->value) dropped.push_back(RKMM_HANDLE(f->value));
    tqFieldListFree(&u->privacyContacts);
    u->flags &= ~(uint32_t)TQ_USER_PRIVACY_LOADED;
}

// Adopts every folder and contact record of the stored list, read in place
// under the user lock the caller holds with the contact-list lock.
TQRESULT adoptRecords(RKMM_HANDLE user, TQ_USER *u, Index &index, std::vector<RKMM_HANDLE> &dropped)
{
    TQRESULT r = 0;
    for (RKF_FIELD *f = tqListRecords(u); !r && f && f->tag; f++) {
        uint8_t kind = f->tag == TQ_TAG_FOLDER ? TQ_CONTACT_FOLDER : f->tag == TQ_TAG_CONTACT ? TQ_CONTACT_USER : 0;
        if (!kind) continue;
        const char *id = tqListPart(f, TQ_TAG_OBJECT_ID);
        const char *name = tqListPart(f, kind == TQ_CONTACT_FOLDER ? TQ_TAG_NAME : TQ_TAG_DN);
        if (!id || !name) continue;
        RKMM_HANDLE item = 0;
        bool added = false;
        r = adopt(user, u, &index, kind, id, name, &item, dropped, &added);
        if (r || !item || kind != TQ_CONTACT_USER) continue;
        // A contact's presence list goes to its status record, which copies
        // what it keeps. One list use per listed item: a rebuild that keeps
        // it adds none, unless a dropped session cleared the uses.
        RKF_FIELD *presence =
            tqFieldIsNested(f) ? tqFieldNested(reinterpret_cast<RKF_FIELD *>(f->value), TQ_TAG_PRESENCE) : nullptr;
        RKMM_HANDLE status = tqContactListedStatus(item);
        if (status) r = tqStatusAttachListed(status, added, presence);
    }
    return r;
}

TQRESULT build(RKMM_HANDLE user, bool first)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return TQ_ERR_ARG;
    // References to give back once the locks are released: plain ones, and
    // those of the items the list no longer holds.
    std::vector<RKMM_HANDLE> dropped, unlisted;
    if (!first) {
        // Details are read again, and the records held for the last
        // session go back before the lists are rebuilt (without locks: a
        // last release may unsubscribe).
        tqStatusDetailsForgetAll(user);
        tqStatusHeldReleaseAll(user);
    }
    // The stored list is read in place: the user lock is held for the whole
    // build, and the contact-list lock within it.
    TQRESULT r = svLockTake(&u->lock);
    if (r) {
        RKMM_UNLOCK(user);
        return r;
    }
    tqRankEnter(TQ_RANK_USER);
    if (!first) takePrivacyContacts(u, dropped);
    u->contactCount = 0;
    u->folderCount = 0;
    const char *ownDn = u->ownDn ? u->ownDn : "";
    r = tqContactListLock(u);
    if (!r) {
        try {
            Index index(tqFieldCount(registryList(u, TQ_CONTACT_FOLDER)) + tqFieldCount(registryList(u, TQ_CONTACT_USER)),
                        u->memberCount);
            indexUser(u, index);
            if (!first) r = adopt(user, u, &index, TQ_CONTACT_FOLDER, "0", ownDn, nullptr, dropped);
            if (!r) r = adoptRecords(user, u, index, dropped);
            // The first build makes the root folder last.
            if (!r && first) r = adopt(user, u, &index, TQ_CONTACT_FOLDER, "0", ownDn, nullptr, dropped);
            // A build that fails keeps every item listed before it and the
            // names they had; the items it added stay listed too.
            if (!r) {
                for (const auto &rename : index.renames) setFolderName(rename.first, rename.second);
                sweep(u, index, unlisted);
            }
        } catch (const std::bad_alloc &) {
            r = TQ_ERR_NOMEM;
        }
        tqContactListUnlock(u);
    }
    tqRankLeave(TQ_RANK_USER);
    svLockRelease(&u->lock);
    for (RKMM_HANDLE h : unlisted) {
        // A contact that left the list may need its own subscription now.
        RKMM_HANDLE status = 0;
        if (tqContactStatusRecord(h, &status) == 0) tqStatusListRemoved(status);
        tqStatusRelease(&status);
        tqContactRelease(&h);
    }
    for (RKMM_HANDLE h : dropped) tqContactRelease(&h);
    RKMM_UNLOCK(user);
    return r;
}

} // namespace

TQRESULT tqListMemberAppend(TQ_USER *u, RKMM_HANDLE h)
{
    TQRESULT r = tqHandlesReserve(&u->members, &u->memberCapacity, u->memberCount, 1);
    if (!r) u->members[u->memberCount++] = h;
    return r;
}

TQRESULT tqContactListAdopt(RKMM_HANDLE user, TQ_USER *u, uint8_t kind, const char *objectId, const char *name,
                            RKMM_HANDLE *out, std::vector<RKMM_HANDLE> &dropped)
{
    if (!user || !u || !objectId || !name) return TQ_ERR_ARG;
    return adopt(user, u, nullptr, kind, objectId, name, out, dropped);
}

TQRESULT tqContactListBuild(RKMM_HANDLE user) { return build(user, true); }

TQRESULT tqContactListRebuild(RKMM_HANDLE user) { return build(user, false); }

void tqUserReleaseContacts(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return;
    std::vector<RKMM_HANDLE> dropped;
    if (tqContactListLock(u) == 0) {
        dropped.assign(u->members, u->members + u->memberCount);
        tqMemFree(&u->members);
        u->memberCount = u->memberCapacity = 0;
        tqContactListUnlock(u);
    }
    if (svLockTake(&u->lock) == 0) {
        takePrivacyContacts(u, dropped);
        svLockRelease(&u->lock);
    }
    tqContactReleaseMany(dropped.data(), dropped.size());
    RKMM_UNLOCK(user);
}
