// Building the contact list's objects from the stored list at the first
// login, rebuilding them after a re-login or a refresh, and giving the
// listed items back when the user object is released.
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqfolder.h"
#include "tqclient/cmsgpres/core/tqlockrank.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

namespace {

// Lookups of one build, so that adopting N items costs O(N): registered
// objects by kind and id, members by their position, the members seen,
// and the folders whose names change once the build has succeeded.
struct Index {
    std::unordered_map<std::string, RKMM_HANDLE> objects;
    std::unordered_map<RKMM_HANDLE, uint32_t> members;
    std::vector<bool> seen;
    std::vector<std::pair<RKMM_HANDLE, const char *>> renames;
};

std::string key(uint8_t kind, const char *objectId) { return std::string(1, (char)kind) + objectId; }

void indexUser(TQ_USER *u, Index &index)
{
    for (uint16_t tag : {TQ_TAG_REG_FOLDERS, TQ_TAG_REG_CONTACTS})
        for (RKF_FIELD *e = tqFieldNested(u->contacts, tag); e && e->tag; e++) {
            TQ_CONTACT *c = nullptr;
            if (RKMEM_LOCK(e->value, &c) || !c) continue;
            uint8_t kind = c->kind.load();
            // The first registered object of a kind and id is the one adopted.
            if (kind) index.objects.emplace(key(kind, c->objectId), RKMM_HANDLE(e->value));
            RKMM_UNLOCK(e->value);
        }
    for (uint32_t i = 0; i < u->memberCount; i++) index.members.emplace(u->members[i], i);
    index.seen.assign(u->memberCount, false);
}

// The member's position, or -1.
int64_t memberFind(TQ_USER *u, Index *index, RKMM_HANDLE h)
{
    if (index) {
        auto it = index->members.find(h);
        return it == index->members.end() ? -1 : (int64_t)it->second;
    }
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
    index->members.emplace(h, u->memberCount - 1);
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
// change only once it has succeeded (index->renames).
TQRESULT adopt(RKMM_HANDLE user, TQ_USER *u, Index *index, uint8_t kind, const char *objectId, const char *name,
               RKMM_HANDLE *out, std::vector<RKMM_HANDLE> &dropped, bool *added = nullptr)
{
    if (out) *out = 0;
    if (added) *added = false;
    RKMM_HANDLE h = 0;
    if (index) {
        auto it = index->objects.find(key(kind, objectId));
        if (it != index->objects.end() && tqContactAddRef(it->second)) h = it->second;
    } else {
        h = tqContactRegistryFind(u, kind, objectId, nullptr);
    }
    TQRESULT r = 0;
    if (h) {
        if (kind == TQ_CONTACT_FOLDER) {
            if (index) index->renames.emplace_back(h, name);
            else setFolderName(h, name);
        }
        int64_t member = memberFind(u, index, h);
        if (member >= 0) {
            markSeen(index, member);
            if (out) *out = h; // the reference taken goes out
            else dropped.push_back(h);
            return 0;
        }
        r = memberAdd(u, index, h);
    } else {
        r = tqContactCreate(user, kind, objectId, name, &h);
        if (!r) r = memberAdd(u, index, h);
        if (!r && index) index->objects.emplace(key(kind, objectId), h);
    }
    if (r) {
        // No memory: the object made or found here goes back once the lock
        // is released.
        if (h) dropped.push_back(h);
        return r;
    }
    // The membership keeps the reference taken; the caller gets another.
    if (added) *added = true;
    if (out) *out = tqContactAddRef(h) ? h : 0;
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
        // A contact's presence list goes to its status record, which copies
        // what it keeps.
        RKF_FIELD *presence = kind == TQ_CONTACT_USER && tqFieldIsNested(f)
                                  ? tqFieldNested(reinterpret_cast<RKF_FIELD *>(f->value), TQ_TAG_PRESENCE)
                                  : nullptr;
        RKMM_HANDLE status = 0;
        if (!r && item && tqContactStatusRecord(item, &status) == 0) {
            // One list use per listed item: a rebuild that keeps it adds none,
            // unless a dropped session cleared the uses.
            bool use = added;
            TQ_STATUS *s = nullptr;
            if (!use && tqStatusLock(status, &s) == 0) {
                use = !s->listUses;
                tqStatusUnlock(status);
            }
            r = tqStatusAttachDetails(status, use, presence);
            tqStatusRelease(&status);
        }
        tqContactRelease(&item);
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
        tqStatusCacheEach(user, [](TQ_STATUS *s) { s->detailsFetched = 0; });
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
            Index index;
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
    for (RKMM_HANDLE h : dropped) tqContactRelease(&h);
    RKMM_UNLOCK(user);
}
