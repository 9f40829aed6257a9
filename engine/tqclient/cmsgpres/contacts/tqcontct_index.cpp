// The contact registry's indexes: by object id, where in each kind's
// registry list the objects of an id sit, so that finding the object of a
// folder's n-th record does not scan thousands of objects; and the user
// contacts by DN, so that meeting thousands of new DNs (a directory search's
// results) does not scan the registry once for each. Kept in the user object
// and used under the contact-list lock, like the registry itself.
#include <map>
#include <new>
#include <string>
#include <vector>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqcontct.h"

namespace {

// DNs in the status cache's order (case-blind UTF-8), so that the index
// and the cache agree on which DNs are one.
struct DnLess {
    bool operator()(const std::string &a, const std::string &b) const
    {
        return UTF8CompareNoCase(a.c_str(), b.c_str(), 0) < 0;
    }
};

} // namespace

struct TqRegistryIndex {
    uint64_t revision = 0;
    RKF_FIELD *lists[2] = {nullptr, nullptr}; // folders, contacts: the lists it was built from
    bool built[2] = {false, false};
    // Positions in the list of the entries with each id, in list order.
    std::map<std::string, std::vector<uint32_t>, std::less<>> positions[2];
    // Every entry of the user contacts' list by its DN, those of one DN in
    // list order. It follows each add and removal; any other change of the
    // registry (dnRevision behind the user's revision) has it made again at
    // the next look-up.
    std::multimap<std::string, RKMM_HANDLE, DnLess> byDn;
    uint64_t dnRevision = 0;
    bool dnBuilt = false;
};

namespace {

void build(TqRegistryIndex &index, int slot, RKF_FIELD *list)
{
    auto &byId = index.positions[slot];
    byId.clear();
    for (uint32_t i = 0; list && list[i].tag; i++) {
        TQ_CONTACT *c = nullptr;
        if (RKMEM_LOCK(list[i].value, &c) || !c) continue;
        std::string id(c->objectId);
        RKMM_UNLOCK(list[i].value);
        byId[id].push_back(i);
    }
    index.lists[slot] = list;
    index.built[slot] = true;
}

// The DN of a registry entry (read while its record is still allocated,
// also once its destruction has begun); false for a handle without one.
bool dnOf(RKMM_HANDLE h, std::string &dn)
{
    TQ_CONTACT *c = nullptr;
    if (RKMEM_LOCK(h, &c) || !c) return false;
    dn = c->name;
    RKMM_UNLOCK(h);
    return true;
}

void buildDn(TqRegistryIndex &index, RKF_FIELD *list, uint64_t revision)
{
    index.dnBuilt = false;
    index.byDn.clear();
    std::string dn;
    for (RKF_FIELD *e = list; e && e->tag; e++)
        if (dnOf(e->value, dn)) index.byDn.emplace(dn, RKMM_HANDLE(e->value));
    index.dnRevision = revision;
    index.dnBuilt = true;
}

// The index when it holds the registry as it was at `before`, else null.
TqRegistryIndex *dnInStep(TQ_USER *u, uint64_t before)
{
    TqRegistryIndex *index = u->registryIndex;
    return index && index->dnBuilt && index->dnRevision == before ? index : nullptr;
}

void eraseDn(TqRegistryIndex &index, const std::string &dn, RKMM_HANDLE h)
{
    auto range = index.byDn.equal_range(dn);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == h) {
            index.byDn.erase(it);
            return;
        }
}

} // namespace

RKMM_HANDLE tqContactRegistryFindDn(TQ_USER *u, RKF_FIELD *list, const char *dn, bool *indexed,
                                    RKMM_HANDLE (*take)(RKMM_HANDLE entry, const char *dn))
{
    *indexed = false;
    try {
        TqRegistryIndex *index = u->registryIndex;
        if (!index) index = u->registryIndex = new TqRegistryIndex;
        if (!index->dnBuilt || index->dnRevision != u->registryRevision) buildDn(*index, list, u->registryRevision);
        *indexed = true;
        auto range = index->byDn.equal_range(dn);
        for (auto it = range.first; it != range.second; ++it)
            if (RKMM_HANDLE h = take(it->second, dn)) return h;
    } catch (const std::bad_alloc &) {
        tqContactRegistryIndexFree(u);
        *indexed = false;
    }
    return 0;
}

void tqContactRegistryDnAdded(TQ_USER *u, uint64_t before, const char *dn, RKMM_HANDLE h)
{
    TqRegistryIndex *index = dnInStep(u, before);
    if (!index) return;
    try {
        if (dn) index->byDn.emplace(dn, h);
        index->dnRevision = u->registryRevision;
    } catch (const std::bad_alloc &) {
        index->dnBuilt = false;
    }
}

void tqContactRegistryDnRemoved(TQ_USER *u, uint64_t before, const RKMM_HANDLE *handles, size_t count)
{
    TqRegistryIndex *index = dnInStep(u, before);
    if (!index) return;
    try {
        std::string dn;
        for (size_t i = 0; i < count; i++)
            if (dnOf(handles[i], dn)) eraseDn(*index, dn, handles[i]);
        index->dnRevision = u->registryRevision;
    } catch (const std::bad_alloc &) {
        index->dnBuilt = false;
    }
}

bool tqContactRegistryIndexed(TQ_USER *u, uint8_t kind, RKF_FIELD *list, const char *objectId,
                              const std::vector<uint32_t> **positions)
{
    static const std::vector<uint32_t> none;
    int slot = kind == TQ_CONTACT_FOLDER ? 0 : 1;
    TqRegistryIndex *index = u->registryIndex;
    try {
        if (!index) index = u->registryIndex = new TqRegistryIndex;
        if (index->revision != u->registryRevision) {
            index->built[0] = index->built[1] = false;
            index->revision = u->registryRevision;
        }
        if (!index->built[slot] || index->lists[slot] != list) build(*index, slot, list);
    } catch (const std::bad_alloc &) {
        tqContactRegistryIndexFree(u);
        return false;
    }
    const auto &byId = index->positions[slot];
    auto it = byId.find(objectId);
    *positions = it == byId.end() ? &none : &it->second;
    return true;
}

void tqContactRegistryIndexFree(TQ_USER *u)
{
    if (!u) return;
    delete u->registryIndex;
    u->registryIndex = nullptr;
}
