// Changing a contact's display name ("updateitem") and an item's position
// ("updatesequence") on the server. Both build their request under the
// user lock and send it after releasing it.
#include <string.h>

#include "base/fields/fbasestore.h"
#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqfolder.h"
#include "tqlistchg.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

// Methods put on the copies sent to the server, never on stored records: the list lookups accept
// only method 0, so a stored record marked 2 or 5 would no longer be found.
const uint8_t kMethodOld = 2;
const uint8_t kMethodNew = 5;

// Puts a copy of the text in the record's name part.
TQRESULT setName(RKF_FIELD *record, const char *text)
{
    // The value is read as a field list without a check here, so callers must pass a nested
    // record. A record without a name part is left alone and counts as success.
    RKF_FIELD *name = tqFieldFind(TQ_TAG_NAME, reinterpret_cast<RKF_FIELD *>(record->value));
    if (!name) return 0;
    char *copy = nullptr;
    // The copy is made before the old value is cleared, so a failed allocation leaves the record
    // with its old name.
    TQRESULT r = tqStrDup(&copy, text, 0);
    if (r) return r;
    tqFieldClear(name);
    name->value = reinterpret_cast<uintptr_t>(copy);
    // The length includes the terminating zero: "Ann" is stored with length 4.
    name->length = (uint32_t)strlen(copy) + 1;
    name->type = RKF_TYPE_TEXT;
    return 0;
}

} // namespace

// Appends a deep copy of one record (tag, length, method, flags, type and
// value as they are).
TQRESULT tqListAppendRecordCopy(RKF_FIELD **list, RKF_FIELD *record)
{
    TQRESULT r = tqFieldAdd(list, record->tag, 0, 0, 0, 0, RKF_TYPE_OBJECT);
    if (r) return r;
    // The slot is looked up after the add, through *list, because the add may have moved the list.
    // The placeholder is the last field: with 3 fields it is index 2.
    RKF_FIELD *slot = &(*list)[tqFieldCount(*list) - 1];
    r = tqFieldCopyValue(record, slot);
    // The placeholder owns nothing: it can be dropped as it is.
    if (r) tqFieldListTruncate(*list, tqFieldCount(*list) - 1);
    return r;
}

TQRESULT tqListMayModify(RKMM_HANDLE user)
{
    uint32_t can = 0;
    TQRESULT r = TQCanModifyContactList(user, &can);
    return r ? r : can ? 0 : TQ_ERR_READ_ONLY;
}

// On success the request owns the records and *list is null, so a caller may free both lists
// afterwards without a double free. On failure *list is untouched and still the caller's to free.
TQRESULT tqListAddList(RKF_FIELD **req, uint16_t tag, RKF_FIELD **list)
{
    TQRESULT r = tqFieldAdd(req, tag, tqFieldCount(*list), 0, 0, reinterpret_cast<uintptr_t>(*list), RKF_TYPE_LIST);
    if (!r) *list = nullptr;
    return r;
}

// Walks the stored list, so the caller must hold the user lock. The parent id must match exactly,
// while DN and name compare without case. Either match is enough, and a null `dn` or `name` skips
// that test.
TQRESULT tqListContactNameTaken(TQ_USER *u, const char *folderId, const char *excludedId, const char *dn,
                                const char *name, int *taken)
{
    if (!taken || !folderId || (!dn && !name)) return TQ_ERR_ARG;
    *taken = 0;
    for (RKF_FIELD *f = tqListRecords(u); f && f->tag; f++) {
        if (f->tag != TQ_TAG_CONTACT || f->method != 0) continue;
        const char *parent = tqListPart(f, TQ_TAG_PARENT);
        if (!parent || strcmp(parent, folderId) != 0) continue;
        const char *id = tqListPart(f, TQ_TAG_OBJECT_ID);
        // Skipping the contact's own record lets it change just the case of its name, such as
        // "ann" to "Ann". A record without an id is never skipped.
        if (excludedId && id && strcmp(id, excludedId) == 0) continue;
        const char *itemDn = tqListPart(f, TQ_TAG_DN), *itemName = tqListPart(f, TQ_TAG_NAME);
        if ((dn && itemDn && UTF8CompareNoCase(dn, itemDn, 0) == 0) ||
            (name && itemName && UTF8CompareNoCase(name, itemName, 0) == 0)) {
            *taken = 1;
            return 0;
        }
    }
    return 0;
}

TQRESULT tqListUpdateSequence(RKMM_HANDLE user, uint16_t recordTag, const char *objectId, int32_t position)
{
    if (!user || !objectId) return TQ_ERR_ARG;
    if (recordTag != TQ_TAG_FOLDER && recordTag != TQ_TAG_CONTACT) return TQ_ERR_ARG;
    TQRESULT r = tqListMayModify(user);
    if (r) return r;
    // Stays in scope until the function returns, so it spans both the request and the merge of the
    // reply.
    TqListChange change(user);
    TQ_USER *u = nullptr;
    r = tqUserLock(user, &u);
    if (r) return r;
    RKF_FIELD *record = nullptr, *items = nullptr;
    r = recordTag == TQ_TAG_FOLDER ? tqListFindFolderRecord(u, TQ_TAG_OBJECT_ID, objectId, &record)
                                          : tqListFindContactRecord(u, TQ_TAG_OBJECT_ID, objectId, &record);
    if (!r && !tqFieldIsNested(record)) r = TQ_ERR_NO_OBJECT;
    // `record` points into the stored list and may be used only under the user lock; the deep copy
    // is what the request carries after the unlock.
    if (!r) r = tqListAppendRecordCopy(&items, record);
    tqUserUnlock(user);
    if (r) return r;
    items[0].method = kMethodOld;

    RKF_FIELD *req = nullptr, *reply = nullptr;
    r = tqListAddList(&req, TQ_TAG_ENTRY_LIST, &items);
    if (!r) r = tqListAddNumber(&req, TQ_TAG_POSITION, position);
    if (!r) r = tqTcpRequest(user, "updatesequence", req, &reply, TQ_REPLY_NEEDED);
    // After a successful tqListAddList this pointer is null and the records go with `req`; after a
    // failed one the copy is released here.
    tqFieldListFree(&items);
    tqFieldListFree(&req);
    // The new position reaches the stored list only through the reply.
    const uint16_t listTag = TQ_TAG_ENTRY_LIST;
    RKF_FIELD *update = nullptr;
    // Only the contact list part of the reply is taken over; its other fields are freed with
    // `reply`. The user lock is taken again just for the merge, not held while waiting for the
    // server.
    if (!r && reply) r = tqFieldListAppendTags(&update, reply, &listTag, 1);
    if (!r && update && tqUserLock(user, &u) == 0) {
        r = tqFieldListMergeReply(&u->stored, &update);
        tqUserUnlock(user);
    }
    tqFieldListFree(&update);
    tqFieldListFree(&reply);
    return r;
}

static TQRESULT moveItem(RKMM_HANDLE item, uint16_t recordTag, int32_t position)
{
    if (!item) return TQ_ERR_ARG;
    char id[TQ_CONTACT_ID_SIZE];
    RKMM_HANDLE user = 0;
    TQRESULT r = tqContactIdentity(item, id, &user, nullptr);
    return r ? r : tqListUpdateSequence(user, recordTag, id, position);
}

extern "C" int TQAPI TQSetContactSequence(RKMM_HANDLE contact, int32_t position)
{
    return moveItem(contact, TQ_TAG_CONTACT, position);
}

extern "C" int TQAPI TQSetFolderSequence(RKMM_HANDLE folder, int32_t position)
{
    return moveItem(folder, TQ_TAG_FOLDER, position);
}

// A contact with id "0" only gets its kept name changed. For a listed one the new name is checked
// against its folder under the user lock, sent as a pair of old and new records, and written to
// the stored record after the request succeeds. An unchanged name returns 0 without a request.
extern "C" int TQAPI TQSetContactDisplayName(RKMM_HANDLE contact, const void *name)
{
    if (!contact || !name) return TQ_ERR_ARG;
    char *text = nullptr;
    TQRESULT r = tqApiTextDup(name, &text);
    if (r) return r;
    if (!text || !*text) {
        tqMemFree(&text);
        return TQ_ERR_ARG;
    }
    char id[TQ_CONTACT_ID_SIZE];
    RKMM_HANDLE user = 0;
    r = tqContactIdentity(contact, id, &user, nullptr);
    if (!r && strcmp(id, "0") == 0) {
        // Outside the list the name is kept here only.
        TQ_CONTACT *c = nullptr;
        r = tqContactLock(contact, &c);
        if (!r) {
            if (!c->keptName || strcmp(c->keptName, text) != 0) {
                tqMemFree(&c->keptName);
                // The contact takes over the allocated text. Clearing `text` keeps the free below
                // from releasing the name just stored.
                c->keptName = text;
                text = nullptr;
            }
            tqContactUnlock(contact);
        }
        tqMemFree(&text);
        return r;
    }
    if (!r) r = tqListMayModify(user);
    if (r) {
        tqMemFree(&text);
        return r;
    }
    TqListChange listChange(user);
    TQ_USER *u = nullptr;
    r = tqUserLock(user, &u);
    if (r) {
        tqMemFree(&text);
        return r;
    }
    RKF_FIELD *record = nullptr, *items = nullptr;
    r = tqListFindContactRecord(u, TQ_TAG_OBJECT_ID, id, &record);
    const char *parent = r ? nullptr : tqListPart(record, TQ_TAG_PARENT);
    if (!r && !parent) r = TQ_ERR_MISSING;
    int taken = 0;
    if (!r) r = tqListContactNameTaken(u, parent, id, nullptr, text, &taken);
    if (!r && taken) r = TQ_ERR_NAME_TAKEN;
    RKF_FIELD *nameField = r ? nullptr : tqFieldFind(TQ_TAG_NAME, reinterpret_cast<RKF_FIELD *>(record->value));
    // This comparison is exact, unlike the case-blind check for a taken name, so "ann" to "Ann" is
    // sent. A record with no text name part gives no change, and the call ends with 0.
    bool change = nameField && tqFieldIsText(nameField) && strcmp((const char *)nameField->value, text) != 0;
    // Old item and new item; the stored record keeps its name until the
    // server has accepted the new one.
    if (change) r = tqListAppendRecordCopy(&items, record);
    if (change && !r) r = tqListAppendRecordCopy(&items, record);
    // Only the second copy gets the new name; items[0] still carries the old one, so the server
    // receives both.
    if (change && !r) r = setName(&items[1], text);
    tqUserUnlock(user);
    if (r || !change) {
        tqMemFree(&text);
        tqFieldListFree(&items);
        return r;
    }
    items[0].method = kMethodOld;
    items[1].method = kMethodNew;
    RKF_FIELD *req = nullptr;
    r = tqListAddList(&req, TQ_TAG_ENTRY_LIST, &items);
    // Where the answer is not waited for (the listener thread) the name is
    // taken as sent.
    if (!r) r = tqTcpRequest(user, "updateitem", req, nullptr, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&items);
    tqFieldListFree(&req);
    if (!r && !(r = tqUserLock(user, &u))) {
        // The record is looked up again because the list may have changed while the lock was
        // released, leaving the earlier pointer stale. If the contact has gone meanwhile, nothing
        // is written and the result stays 0.
        if (tqListFindContactRecord(u, TQ_TAG_OBJECT_ID, id, &record) == 0 && tqFieldIsNested(record))
            r = setName(record, text);
        tqUserUnlock(user);
    }
    tqMemFree(&text);
    return r;
}
