// The stored contact list's index: each folder's children in list order
// and the contact records by object id. A client reads a list of thousands
// of contacts one by one (a folder's n-th contact, then its name and
// position), and each of those walks of the whole list would make the
// reading quadratic.
#include <string.h>

#include <algorithm>
#include <map>
#include <new>
#include <vector>

#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqfolder.h"

namespace {

struct TextLess {
    bool operator()(const char *a, const char *b) const { return strcmp(a, b) < 0; }
};

// The order of texts with ASCII letters taken without case: two texts are
// equal in it exactly when RkAsciiEqualNoCase says so.
int compareAsciiNoCase(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = (unsigned char)RkAsciiLower(*a), y = (unsigned char)RkAsciiLower(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

struct IdEntry {
    const char *id; // the record's own text
    uint32_t position;
};

} // namespace

// The keys point into the records' texts, which stay as they are while the
// revision does.
struct TqListIndex {
    uint64_t revision = 0;
    RKF_FIELD *records = nullptr; // the list it was built from
    bool hasRecords = false;      // a list with at least one field
    // Records of method 0 by parent id, in list order, when the contact-list
    // field itself has method 0 (as the child readers ask).
    std::map<const char *, std::vector<uint32_t>, TextLess> contacts, folders;
    // Contact records of method 0 with an object id, by id without ASCII
    // case and then by position: the first of equal ids is the one a walk
    // of the list finds.
    std::vector<IdEntry> contactIds;
};

namespace {

void build(TqListIndex &index, TQ_USER *u)
{
    index.contacts.clear();
    index.folders.clear();
    index.contactIds.clear();
    RKF_FIELD *records = tqListRecords(u);
    index.records = records;
    index.hasRecords = records && records->tag;
    RKF_FIELD *contactList = tqFieldFind(TQ_TAG_ENTRY_LIST, u->stored);
    bool children = contactList && contactList->method == 0;
    for (uint32_t i = 0; records && records[i].tag; i++) {
        RKF_FIELD *rec = &records[i];
        if (rec->method != 0 || (rec->tag != TQ_TAG_CONTACT && rec->tag != TQ_TAG_FOLDER)) continue;
        const char *parent = tqListPart(rec, TQ_TAG_PARENT);
        if (children && parent) (rec->tag == TQ_TAG_CONTACT ? index.contacts : index.folders)[parent].push_back(i);
        const char *id = rec->tag == TQ_TAG_CONTACT ? tqListPart(rec, TQ_TAG_OBJECT_ID) : nullptr;
        if (id) index.contactIds.push_back({id, i});
    }
    std::sort(index.contactIds.begin(), index.contactIds.end(), [](const IdEntry &a, const IdEntry &b) {
        int c = compareAsciiNoCase(a.id, b.id);
        return c ? c < 0 : a.position < b.position;
    });
}

} // namespace

const TqListIndex *tqListIndexOf(TQ_USER *u)
{
    // Only for the outermost hold: a hold around this one may have changed
    // the list without moving the revision yet.
    if (!u || u->lock.count != 1) return nullptr;
    TqListIndex *index = u->listIndex;
    if (index && index->revision == u->listRevision && index->records == tqListRecords(u)) return index;
    try {
        if (!index) index = u->listIndex = new TqListIndex;
        build(*index, u);
    } catch (const std::bad_alloc &) {
        tqListIndexFree(u);
        return nullptr;
    }
    index->revision = u->listRevision;
    return index;
}

RKF_FIELD *tqListIndexChild(const TqListIndex *index, uint16_t recordTag, const char *parentId, uint32_t position,
                            uint32_t *count)
{
    const auto &byParent = recordTag == TQ_TAG_CONTACT ? index->contacts : index->folders;
    auto it = byParent.find(parentId);
    uint32_t n = it == byParent.end() ? 0 : (uint32_t)it->second.size();
    if (count) *count = n;
    return position < n ? &index->records[it->second[position]] : nullptr;
}

TQRESULT tqListIndexFindContact(const TqListIndex *index, const char *objectId, RKF_FIELD **record)
{
    if (!record) return TQ_ERR_ARG;
    *record = nullptr;
    if (!index->hasRecords || !objectId) return TQ_ERR_ARG;
    auto it = std::lower_bound(index->contactIds.begin(), index->contactIds.end(), objectId,
                               [](const IdEntry &e, const char *id) { return compareAsciiNoCase(e.id, id) < 0; });
    if (it == index->contactIds.end() || compareAsciiNoCase(it->id, objectId) != 0) return TQ_ERR_NO_OBJECT;
    *record = &index->records[it->position];
    return 0;
}

TQRESULT tqListFindContactById(TQ_USER *u, const char *objectId, RKF_FIELD **record)
{
    const TqListIndex *index = tqListIndexOf(u);
    return index ? tqListIndexFindContact(index, objectId, record)
                 : tqListFindContactRecord(u, TQ_TAG_OBJECT_ID, objectId, record);
}

void tqListIndexFree(TQ_USER *u)
{
    if (!u) return;
    delete u->listIndex;
    u->listIndex = nullptr;
}
