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
// objects by kind and id, listed objects by their membership position.
struct Index {
    std::unordered_map<std::string, RKMM_HANDLE> objects;
    std::unordered_map<RKMM_HANDLE, uint32_t> members;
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
    uint32_t i = 0;
    for (RKF_FIELD *m = u->membership; m && m->tag; m++, i++) index.members.emplace(RKMM_HANDLE(m->value), i);
}

RKMM_HANDLE memberFind(TQ_USER *u, Index *index, RKMM_HANDLE h, RKF_FIELD **field)
{
    *field = nullptr;
    if (index) {
        auto it = index->members.find(h);
        if (it != index->members.end()) *field = &u->membership[it->second];
        return h;
    }
    for (RKF_FIELD *m = u->membership; m && m->tag; m++)
        if (m->value == h) *field = m;
    return h;
}

TQRESULT memberAdd(TQ_USER *u, Index *index, RKMM_HANDLE h)
{
    TQRESULT r = tqFieldAdd(&u->membership, TQ_TAG_LIST_HANDLE, 0, 0, TQ_MEMBER_SEEN, h, RKF_TYPE_OBJECT);
    if (!r && index) index->members.emplace(h, tqFieldCount(u->membership) - 1);
    return r;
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
// the contact-list lock, which the caller holds.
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
        if (kind == TQ_CONTACT_FOLDER) setFolderName(h, name);
        RKF_FIELD *member = nullptr;
        memberFind(u, index, h, &member);
        if (member) {
            member->flags |= TQ_MEMBER_SEEN;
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
        // A full membership or no memory: the object made or found here
        // goes back once the lock is released.
        if (h) dropped.push_back(h);
        return r;
    }
    // The membership keeps the reference taken; the caller gets another.
    if (added) *added = true;
    if (out) *out = tqContactAddRef(h) ? h : 0;
    return 0;
}

// Takes the seen mark off every kept membership field; the others leave
// the list, their objects get object id "0" and their references go to
// `unlisted`, given back once the contact-list lock is released.
void sweep(TQ_USER *u, std::vector<RKMM_HANDLE> &unlisted)
{
    RKF_FIELD *l = u->membership;
    if (!l) return;
    uint32_t w = 0;
    for (uint32_t i = 0; l[i].tag; i++) {
        if (!(l[i].flags & TQ_MEMBER_SEEN)) {
            tqContactSetId(l[i].value, "0");
            unlisted.push_back(RKMM_HANDLE(l[i].value));
            continue;
        }
        l[i].flags &= (uint8_t)~TQ_MEMBER_SEEN;
        if (w != i) {
            l[w].tag = l[i].tag;
            l[w].length = l[i].length;
            l[w].method = l[i].method;
            l[w].flags = l[i].flags;
            l[w].value = l[i].value;
            l[w].type = l[i].type;
        }
        w++;
    }
    tqFieldListTruncate(l, w);
    if (!w) tqFieldListFree(&u->membership);
}

// Takes the privacy contacts out of the user, for a rebuild to give back.
void takePrivacyContacts(TQ_USER *u, std::vector<RKMM_HANDLE> &dropped)
{
    for (RKF_FIELD *f = u->privacyContacts; f && f->tag; f++)
        if (f->type == RKF_TYPE_OBJECT && f->value) dropped.push_back(RKMM_HANDLE(f->value));
    tqFieldListFree(&u->privacyContacts);
    u->flags &= ~(uint32_t)TQ_USER_PRIVACY_LOADED;
}

TQRESULT build(RKMM_HANDLE user, bool first)
{
    TQ_USER *u = nullptr;
    if (!user || RKMEM_LOCK(user, &u) || !u) return TQ_ERR_ARG;
    RKF_FIELD *copy = nullptr;
    char *ownDn = nullptr;
    // References to give back once the contact-list lock is released: plain
    // ones, and those of the items the list no longer holds.
    std::vector<RKMM_HANDLE> dropped, unlisted;
    TQRESULT r = svLockTake(&u->lock);
    if (!r) {
        tqRankEnter(TQ_RANK_USER);
        RKF_FIELD *records = tqListRecords(u);
        if (records) r = tqFieldListCopy(&copy, records, 0);
        if (!r) r = tqStrDup(&ownDn, u->ownDn ? u->ownDn : "", 0);
        if (!first) takePrivacyContacts(u, dropped);
        u->contactCount = 0;
        u->folderCount = 0;
        tqRankLeave(TQ_RANK_USER);
        svLockRelease(&u->lock);
    }
    if (!first && !r) {
        // Details are read again, and the records held for the last
        // session go back before the lists are rebuilt.
        tqStatusCacheEach(user, [](TQ_STATUS *s) { s->detailsFetched = 0; });
        tqStatusHeldReleaseAll(user);
    }
    if (!r) r = tqContactListLock(u);
    if (r) {
        tqFieldListFree(&copy);
        tqMemFree(&ownDn);
        RKMM_UNLOCK(user);
        for (RKMM_HANDLE h : dropped) tqContactRelease(&h);
        return r;
    }
    Index index;
    indexUser(u, index);
    if (!first) r = adopt(user, u, &index, TQ_CONTACT_FOLDER, "0", ownDn, nullptr, dropped);
    for (RKF_FIELD *f = copy; !r && f && f->tag; f++) {
        uint8_t kind = f->tag == TQ_TAG_FOLDER ? TQ_CONTACT_FOLDER
                       : f->tag == TQ_TAG_CONTACT ? TQ_CONTACT_USER
                                                          : 0;
        if (!kind) continue;
        const char *id = tqListPart(f, TQ_TAG_OBJECT_ID);
        const char *name = tqListPart(f, kind == TQ_CONTACT_FOLDER ? TQ_TAG_NAME : TQ_TAG_DN);
        if (!id || !name) continue;
        RKMM_HANDLE item = 0;
        bool added = false;
        r = adopt(user, u, &index, kind, id, name, &item, dropped, &added);
        // A contact's presence list goes to its status record.
        RKF_FIELD *presence = kind == TQ_CONTACT_USER ? tqFieldNested(reinterpret_cast<RKF_FIELD *>(f->value),
                                                                        TQ_TAG_PRESENCE)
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
    // The first build makes the root folder last.
    if (!r && first) r = adopt(user, u, &index, TQ_CONTACT_FOLDER, "0", ownDn, nullptr, dropped);
    sweep(u, unlisted);
    tqContactListUnlock(u);
    for (RKMM_HANDLE h : unlisted) {
        // A contact that left the list may need its own subscription now.
        RKMM_HANDLE status = 0;
        if (tqContactStatusRecord(h, &status) == 0) tqStatusListRemoved(status);
        tqStatusRelease(&status);
        tqContactRelease(&h);
    }
    for (RKMM_HANDLE h : dropped) tqContactRelease(&h);
    tqFieldListFree(&copy);
    tqMemFree(&ownDn);
    RKMM_UNLOCK(user);
    return r;
}

} // namespace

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
        for (RKF_FIELD *m = u->membership; m && m->tag; m++) dropped.push_back(RKMM_HANDLE(m->value));
        tqFieldListFree(&u->membership);
        tqContactListUnlock(u);
    }
    if (svLockTake(&u->lock) == 0) {
        takePrivacyContacts(u, dropped);
        svLockRelease(&u->lock);
    }
    for (RKMM_HANDLE h : dropped) tqContactRelease(&h);
    RKMM_UNLOCK(user);
}
