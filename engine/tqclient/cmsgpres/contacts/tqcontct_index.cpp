// The contact registry's index by object id: where in each kind's registry
// list the objects of an id sit, so that finding the object of a folder's
// n-th record does not scan thousands of objects. Kept in the user object
// and used under the contact-list lock, like the registry itself.
#include <map>
#include <new>
#include <string>
#include <vector>

#include "toolkit/rkmemory.h"
#include "tqcontct.h"

struct TqRegistryIndex {
    uint64_t revision = 0;
    RKF_FIELD *lists[2] = {nullptr, nullptr}; // folders, contacts: the lists it was built from
    bool built[2] = {false, false};
    // Positions in the list of the entries with each id, in list order.
    std::map<std::string, std::vector<uint32_t>, std::less<>> positions[2];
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

} // namespace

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
