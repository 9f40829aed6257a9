// Contact changes on the server: create a contact from a DN, add contact
// objects to a folder (one, or many in requests of at most 50), remove and
// move contacts. The reply's contact results (134) are merged into the
// stored list and the contact objects and membership follow them.
#include <string.h>

#include "base/fields/fbasestore.h"
#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqlistchg.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

namespace {

// Each export resolves the folder to its id and user, checks permission, opens a TqListChange,
// sends the request, merges the reply into the stored list and, for additions and removals, then
// updates contact objects and membership. Id "0" marks a contact outside the list, and that
// decides whether an addition reuses the caller's object or makes a new one. User, contact and
// list locks are held only for short steps and released before a request goes out. The stored list
// changes only through the merged reply, so a refused request leaves it as it was.
const uint32_t kBatchSize = 50;
const uint32_t kBatchListed = 1; // batch flag: the contact was already in the list
// Set in a reply field's flags once a contact has claimed that result, so a second contact with
// the same DN takes the next one.
const uint8_t kResultUsed = 0x20;

// A folder's object id together with the user it belongs to, read once so that later steps need
// not lock the folder again.
struct Item {
    char id[TQ_CONTACT_ID_SIZE];
    RKMM_HANDLE user = 0;
};

TQRESULT itemOf(RKMM_HANDLE h, uint8_t wanted, Item &it)
{
    uint8_t kind = 0;
    TQRESULT r = tqContactIdentity(h, it.id, &it.user, &kind);
    // The fields of `it` are filled even when the kind is wrong; only the result tells the caller
    // not to use them.
    if (!r && kind != wanted) r = TQ_ERR_ARG;
    return r;
}

// Takes a contact result: 141 (kept when asked for), 153 and 146 are
// marked deleted, the id taken out; the rest is merged into the stored
// list. *id is empty when the result named none.
TQRESULT takeResult(RKMM_HANDLE user, RKF_FIELD *result, char (&id)[TQ_CONTACT_ID_SIZE], RKF_FIELD **presence)
{
    id[0] = 0;
    if (!result || !tqFieldIsNested(result)) return 0;
    RKF_FIELD *list = reinterpret_cast<RKF_FIELD *>(result->value);
    for (RKF_FIELD *f = list; f && f->tag; f++) {
        if (f->tag == TQ_TAG_PRESENCE) {
            // Only the first nested presence is copied, and it must be copied here because the
            // list it sits in is merged and freed below.
            if (presence && !*presence && tqFieldIsNested(f))
                tqFieldListCopy(presence, reinterpret_cast<RKF_FIELD *>(f->value));
            tqFieldMarkDeleted(f);
        } else if (f->tag == TQ_TAG_DN) {
            tqFieldMarkDeleted(f);
        } else if (f->tag == TQ_TAG_OBJECT_ID) {
            // The first usable id wins. One too long for the buffer is passed over, which leaves
            // *id empty, and callers that need an id treat that as a failure.
            if (f->method != 1 && tqFieldIsText(f) && !id[0] && strlen((const char *)f->value) < sizeof id)
                strcpy(id, (const char *)f->value);
            tqFieldMarkDeleted(f);
        }
    }
    RKF_FIELD *merge = list;
    // The nested list now belongs to `merge`. Without clearing the value, freeing the reply later
    // would free the same list a second time.
    result->value = 0;
    TQRESULT r = tqListMerge(user, &merge);
    tqFieldListFree(&merge);
    return r;
}

// The 154 text of the contact's record, copied into a list (none when the
// record has no text). Takes the user lock.
TQRESULT recordName(RKMM_HANDLE user, const char *id, RKF_FIELD **list)
{
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    RKF_FIELD *record = nullptr;
    // A contact without a record is an error, while a record without a name succeeds and adds
    // nothing to the list.
    r = tqListFindContactRecord(u, TQ_TAG_OBJECT_ID, id, &record);
    const char *name = r ? nullptr : tqListPart(record, TQ_TAG_NAME);
    if (name) r = tqFieldAddText(list, TQ_TAG_NAME, name);
    tqUserUnlock(user);
    return r;
}

// The contact's id and DN under its lock, and optionally its batch flags.
TQRESULT identity(RKMM_HANDLE contact, char (&id)[TQ_CONTACT_ID_SIZE], char *dn, uint32_t *flags = nullptr,
                  bool clearFlag = false)
{
    TQ_CONTACT *c = nullptr;
    TQRESULT r = tqContactLock(contact, &c);
    if (r) return r;
    // A wrong kind is reported, but the id and DN are still copied and the flag still cleared, so
    // callers must look at the result first.
    if (c->kind.load() != TQ_CONTACT_USER) r = TQ_ERR_ARG;
    strcpy(id, c->objectId);
    strcpy(dn, c->name);
    // Read before the clearing below, so the caller sees the flag as addBatch set it.
    if (flags) *flags = c->batchFlags;
    if (clearFlag) c->batchFlags &= ~kBatchListed;
    tqContactUnlock(contact);
    return r;
}

// The item's display name for a request: its record's 154 when listed,
// the default display name when not.
TQRESULT itemName(RKMM_HANDLE user, RKMM_HANDLE contact, const char *id, RKF_FIELD **list)
{
    return strcmp(id, "0") != 0 ? recordName(user, id, list) : tqContactDefaultDisplayName(contact, list);
}

// Whether the folder may take the DN (and name); 0xD127 when not. Takes
// the user lock.
TQRESULT nameFree(RKMM_HANDLE user, const char *folderId, const char *dn, RKF_FIELD *item)
{
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    int taken = 0;
    r = tqListContactNameTaken(u, folderId, nullptr, dn, tqFieldText(item, TQ_TAG_NAME), &taken);
    tqUserUnlock(user);
    // A failed lock or lookup is returned as it is; only a successful lookup that found the name
    // turns into TQ_ERR_NAME_TAKEN.
    return r ? r : taken ? TQ_ERR_NAME_TAKEN : 0;
}

TQRESULT limitCheck(RKMM_HANDLE user, uint32_t adding)
{
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    r = tqListContactLimitCheck(u, adding);
    tqUserUnlock(user);
    return r;
}

// The user lock is already released when the pointer comes back, so it serves calls that take a
// TQ_USER and must not be read as if the lock were held.
TQ_USER *userRecord(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u)) return nullptr;
    tqUserUnlock(user);
    return u;
}

void attachListUse(RKMM_HANDLE contact, RKF_FIELD *presence)
{
    TQ_CONTACT *c = nullptr;
    if (tqContactLock(contact, &c)) return;
    // A contact without a status object has nothing to attach to and is passed over silently.
    if (c->status) tqStatusAttachDetails(c->status, true, presence);
    tqContactUnlock(contact);
}

// The object of a new item: the contact itself when it was outside the
// list (its id becomes the new one), else a new object whose reference
// replaces the caller's. The membership gets a reference either way.
TQRESULT placeContact(RKMM_HANDLE user, RKMM_HANDLE *contact, const char *newId, const char *dn, bool listed)
{
    TQ_USER *u = userRecord(user);
    if (!u) return TQ_ERR_ARG;
    RKMM_HANDLE member = 0;
    TQRESULT r = tqContactListLock(u);
    if (r) return r;
    // The list lock covers the new id or the new object, so others who hold that lock don't meet a
    // half-made change. It is released before attachListUse takes the contact lock.
    if (!listed) {
        tqContactSetId(*contact, newId);
        // The caller keeps its own reference; this extra one is for the membership.
        member = tqContactAddRef(*contact) ? *contact : 0;
        if (!member) r = TQ_ERR_BAD_KIND;
    } else {
        r = tqContactCreate(user, TQ_CONTACT_USER, newId, dn, &member);
    }
    tqContactListUnlock(u);
    if (r) return r;
    attachListUse(member, nullptr);
    if (listed) {
        // A listed contact keeps its object for the place it already has. The caller's handle
        // moves to the new object with a reference of its own, and becomes 0 if that reference
        // cannot be had.
        tqContactRelease(contact);
        *contact = tqContactAddRef(member) ? member : 0;
    }
    r = tqListMemberAdd(u, member);
    // The membership did not take its reference over, so it is given back here.
    if (r) tqContactRelease(&member);
    return r;
}

// One request of at most 50 contacts.
TQRESULT addBatch(const Item &folder, RKMM_HANDLE *contacts, uint32_t count)
{
    RKF_FIELD *req = nullptr;
    TQRESULT r = 0;
    // First pass: builds one nested entry for each contact that can be added. Null handles are
    // skipped here and again in the second pass.
    for (uint32_t i = 0; i < count && !r; i++) {
        if (!contacts[i]) continue;
        char id[TQ_CONTACT_ID_SIZE], dn[TQ_CONTACT_NAME_SIZE];
        TQ_CONTACT *c = nullptr;
        r = tqContactLock(contacts[i], &c);
        if (r) break;
        strcpy(id, c->objectId);
        strcpy(dn, c->name);
        c->batchFlags &= ~kBatchListed;
        // Remembers on the object whether it was listed before the request, because the second
        // pass needs that state to choose between reusing the object and creating one.
        if (strcmp(id, "0") != 0) c->batchFlags |= kBatchListed;
        tqContactUnlock(contacts[i]);
        RKF_FIELD *item = nullptr;
        r = itemName(folder.user, contacts[i], id, &item);
        // A DN the folder holds, or the user's own, is left out.
        bool skip = r || tqUserIsOwnDn(folder.user, dn) || nameFree(folder.user, folder.id, dn, item) != 0;
        // A failure to get the name or a taken DN only leaves this contact out. Clearing the
        // result keeps one such contact from stopping the rest of the batch.
        r = 0;
        if (!skip) r = tqFieldAddText(&item, TQ_TAG_DN, dn);
        if (!skip && !r) r = tqFieldAddText(&item, TQ_TAG_PARENT, folder.id);
        if (!skip && !r) r = tqListAddList(&req, TQ_TAG_ENTRY_LIST, &item);
        tqFieldListFree(&item);
    }
    RKF_FIELD *reply = nullptr;
    // When all contacts were left out there is no request, the reply stays null, the second pass
    // does not run and the batch succeeds.
    if (!r && req) r = tqTcpRequest(folder.user, "createcontact", req, &reply, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);
    for (uint32_t i = 0; i < count && !r && reply; i++) {
        if (!contacts[i]) continue;
        char id[TQ_CONTACT_ID_SIZE], dn[TQ_CONTACT_NAME_SIZE];
        uint32_t flags = 0;
        if (identity(contacts[i], id, dn, &flags, true)) continue;
        RKF_FIELD *result = nullptr;
        // Results are matched by DN and not by position, since contacts left out of the request
        // would shift the positions. Results already claimed are passed over.
        for (RKF_FIELD *f = reply; f->tag && !result; f++) {
            if (f->tag != TQ_TAG_REPLY_DATA || f->flags == kResultUsed || !tqFieldIsNested(f)) continue;
            const char *itemDn = tqFieldText(reinterpret_cast<RKF_FIELD *>(f->value), TQ_TAG_DN);
            if (itemDn && UTF8CompareNoCase(itemDn, dn, 0) == 0) result = f;
        }
        // A contact the server gave no result for stays as it was and raises no error.
        if (!result) continue;
        result->flags = kResultUsed;
        char newId[TQ_CONTACT_ID_SIZE];
        r = takeResult(folder.user, result, newId, nullptr);
        // An error here ends the loop, but contacts placed before it stay in the list. For a
        // contact that was already listed, the caller's array entry is replaced by the new object.
        if (!r && newId[0]) r = placeContact(folder.user, &contacts[i], newId, dn, flags & kBatchListed);
    }
    tqFieldListFree(&reply);
    return r;
}

// The folder, the permission and the contact's id and DN of a removal or
// a move.
TQRESULT contactChange(RKMM_HANDLE folder, RKMM_HANDLE contact, Item &f, char (&id)[TQ_CONTACT_ID_SIZE], char *dn)
{
    if (!folder || !contact) return TQ_ERR_ARG;
    TQRESULT r = itemOf(folder, TQ_CONTACT_FOLDER, f);
    // Permission is checked before the contact is locked, so a user who may not modify the list
    // gets that error first.
    if (!r) r = tqListMayModify(f.user);
    return r ? r : identity(contact, id, dn);
}

} // namespace

extern "C" int TQAPI TQCreateFolderContact(RKMM_HANDLE folder, const void *dn, RKMM_HANDLE *contact)
{
    if (!folder || !dn || !contact) return TQ_ERR_ARG;
    *contact = 0;
    Item f;
    TQRESULT r = itemOf(folder, TQ_CONTACT_FOLDER, f);
    if (!r) r = tqListMayModify(f.user);
    if (r) return r;
    // Opened before the limit and name checks and closed by its destructor on every return below,
    // so a refresh that overlaps any of this asks again.
    TqListChange change(f.user);
    char *text = nullptr;
    r = tqApiTextDup(dn, &text);
    if (!r && (!text || !*text)) r = TQ_ERR_ARG;
    if (!r && tqUserIsOwnDn(f.user, text)) r = TQ_ERR_SELF;
    if (!r) r = limitCheck(f.user, 1);
    if (!r) r = nameFree(f.user, f.id, text, nullptr);
    RKF_FIELD *req = nullptr, *reply = nullptr, *presence = nullptr;
    if (!r) r = tqFieldAddText(&req, TQ_TAG_PARENT, f.id);
    if (!r) r = tqFieldAddText(&req, TQ_TAG_UID, text);
    tqMemFree(&text);
    if (!r) r = tqTcpRequest(f.user, "createcontact", req, &reply, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);
    char id[TQ_CONTACT_ID_SIZE] = "";
    // takeResult detaches the result's nested list, so the reply can be freed straight after. The
    // presence is a separate copy and is freed further down.
    if (!r) r = takeResult(f.user, tqFieldFind(TQ_TAG_REPLY_DATA, reply), id, &presence);
    tqFieldListFree(&reply);
    if (!r && !id[0]) r = TQ_ERR_BAD_KIND;
    // The DN as the server stored it.
    char stored[TQ_CONTACT_NAME_SIZE] = "";
    TQ_USER *u = nullptr;
    // Read back from the merged record because the caller's text went out as a UID, and the object
    // must carry the DN under which the record is stored.
    if (!r) r = tqUserLock(f.user, &u);
    if (!r) {
        RKF_FIELD *record = nullptr;
        r = tqListFindContactRecord(u, TQ_TAG_OBJECT_ID, id, &record);
        const char *recordDn = r ? nullptr : tqListPart(record, TQ_TAG_DN);
        if (recordDn && strlen(recordDn) < sizeof stored) strcpy(stored, recordDn);
        else if (!r) r = TQ_ERR_BAD_KIND;
        // Released before the contact-list lock is taken, so the two are not held together here.
        tqUserUnlock(f.user);
    }
    RKMM_HANDLE h = 0;
    if (!r) r = tqContactListLock(u);
    if (!r) {
        r = tqContactCreate(f.user, TQ_CONTACT_USER, id, stored, &h);
        tqContactListUnlock(u);
    }
    if (!r) attachListUse(h, presence);
    tqFieldListFree(&presence);
    if (r) return r;
    // Two references are needed: the one from tqContactCreate goes to the caller through *contact,
    // and the added one is taken over by the membership.
    if (!tqContactAddRef(h) || tqListMemberAdd(u, h)) {
        tqContactRelease(&h);
        return TQ_ERR_BAD_KIND;
    }
    *contact = h;
    return 0;
}

extern "C" int TQAPI TQAddFolderContactAndUpdate(RKMM_HANDLE folder, RKMM_HANDLE *contact)
{
    if (!folder || !contact || !*contact) return TQ_ERR_ARG;
    Item f;
    TQRESULT r = itemOf(folder, TQ_CONTACT_FOLDER, f);
    if (!r) r = tqListMayModify(f.user);
    // Asks for one more place even when the contact is already listed, since adding it to another
    // folder makes another record.
    if (!r) r = limitCheck(f.user, 1);
    if (r) return r;
    TqListChange change(f.user);
    char id[TQ_CONTACT_ID_SIZE], dn[TQ_CONTACT_NAME_SIZE];
    r = identity(*contact, id, dn);
    if (!r && tqUserIsOwnDn(f.user, dn)) r = TQ_ERR_SELF;
    RKF_FIELD *req = nullptr, *reply = nullptr;
    // The name goes straight into the request, and nameFree then reads it from there, so this must
    // come before the check.
    if (!r) r = itemName(f.user, *contact, id, &req);
    if (!r) r = nameFree(f.user, f.id, dn, req);
    if (!r) r = tqFieldAddText(&req, TQ_TAG_DN, dn);
    if (!r) r = tqFieldAddText(&req, TQ_TAG_PARENT, f.id);
    if (!r) r = tqTcpRequest(f.user, "createcontact", req, &reply, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);
    char newId[TQ_CONTACT_ID_SIZE] = "";
    if (!r) r = takeResult(f.user, tqFieldFind(TQ_TAG_REPLY_DATA, reply), newId, nullptr);
    tqFieldListFree(&reply);
    if (!r && !newId[0]) r = TQ_ERR_BAD_KIND;
    // Judged by the id read before the request. An unlisted contact, with id "0", takes the new id
    // itself; for a listed one *contact is exchanged for a new object.
    if (!r) r = placeContact(f.user, contact, newId, dn, strcmp(id, "0") != 0);
    return r;
}

extern "C" int TQAPI TQAddFolderContact(RKMM_HANDLE folder, RKMM_HANDLE contact)
{
    // Works on a copied handle because the call below may release and replace the handle it is
    // given, which this export's caller could not see.
    RKMM_HANDLE copy = contact ? TQCopyContact(contact) : 0;
    if (!copy) return contact ? TQ_ERR_BAD_KIND : TQ_ERR_ARG;
    TQRESULT r = TQAddFolderContactAndUpdate(folder, &copy);
    // The copy may have become 0 if placeContact could not take a reference to the new object.
    if (copy) tqContactRelease(&copy);
    return r;
}

extern "C" int TQAPI TQAddMultipleContacts(RKMM_HANDLE folder, RKMM_HANDLE *contacts, uint32_t count)
{
    if (!folder || !contacts) return TQ_ERR_ARG;
    Item f;
    TQRESULT r = itemOf(folder, TQ_CONTACT_FOLDER, f);
    if (!r) r = tqListMayModify(f.user);
    // The whole count is checked once up front, including null handles and contacts that addBatch
    // will later leave out.
    if (!r) r = limitCheck(f.user, count);
    TqListChange change(f.user);
    // A count of 120 gives batches of 50, 50 and 20. The first failing batch ends the loop, and
    // what earlier batches added stays.
    for (uint32_t at = 0; !r && at < count; at += kBatchSize)
        r = addBatch(f, contacts + at, count - at < kBatchSize ? count - at : kBatchSize);
    return r;
}

extern "C" int TQAPI TQRemoveFolderContact(RKMM_HANDLE folder, RKMM_HANDLE contact)
{
    Item f;
    char id[TQ_CONTACT_ID_SIZE], dn[TQ_CONTACT_NAME_SIZE];
    TQRESULT r = contactChange(folder, contact, f, id, dn);
    if (!r && strcmp(id, "0") == 0) r = TQ_ERR_NOT_LISTED;
    if (r) return r;
    TqListChange change(f.user);
    RKF_FIELD *req = nullptr, *reply = nullptr, *name = nullptr;
    if (!r) r = tqFieldAddText(&req, TQ_TAG_OBJECT_ID, id);
    if (!r) r = tqFieldAddText(&req, TQ_TAG_PARENT, f.id);
    if (!r) r = tqTcpRequest(f.user, "deletecontact", req, &reply, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);
    // The name must be read before the merge, which may take the record out of the stored list. If
    // the record is not there, the merge is not made.
    if (!r) r = recordName(f.user, id, &name);
    if (!r) r = tqListMerge(f.user, &reply);
    tqFieldListFree(&reply);
    if (r) {
        tqFieldListFree(&name);
        return r;
    }
    TQ_USER *u = userRecord(f.user);
    if (!u) return TQ_ERR_ARG;
    tqListContactUnlisted(u, contact, tqFieldText(name, TQ_TAG_NAME));
    tqFieldListFree(&name);
    // Gives back only the membership's reference, so the caller's handle stays its own. An object
    // without a membership field changes nothing, and the removal still succeeds.
    tqListMemberRemove(u, contact);
    return 0;
}

extern "C" int TQAPI TQMoveFolderContactToPosition(RKMM_HANDLE folder, RKMM_HANDLE contact, int32_t position)
{
    Item f;
    char id[TQ_CONTACT_ID_SIZE], dn[TQ_CONTACT_NAME_SIZE];
    TQRESULT r = contactChange(folder, contact, f, id, dn);
    if (!r && tqUserIsOwnDn(f.user, dn)) r = TQ_ERR_SELF;
    if (r) return r;
    TqListChange change(f.user);
    TQ_USER *u = nullptr;
    // Held until the record has been copied, because `record` and `parent` point into the stored
    // list.
    r = tqUserLock(f.user, &u);
    if (r) return r;
    RKF_FIELD *record = nullptr, *items = nullptr, *req = nullptr, *reply = nullptr;
    r = tqListFindContactRecord(u, TQ_TAG_OBJECT_ID, id, &record);
    const char *parent = r ? nullptr : tqListPart(record, TQ_TAG_PARENT);
    if (!r && !parent) r = TQ_ERR_MISSING;
    // A move within the folder keeps the names it has.
    int taken = 0;
    // Within its own folder the contact would clash with its own record, so the check is made only
    // when the parent changes.
    if (!r && strcmp(parent, f.id) != 0)
        r = tqListContactNameTaken(u, f.id, nullptr, dn, tqListPart(record, TQ_TAG_NAME), &taken);
    if (!r && taken) r = TQ_ERR_NAME_TAKEN;
    if (!r) r = tqListAppendRecordCopy(&items, record);
    tqUserUnlock(f.user);
    if (!r) {
        // Changes the copy alone; the stored record keeps its method and place until the server's
        // reply is merged.
        items[0].method = 2;
        r = tqListAddList(&req, TQ_TAG_ENTRY_LIST, &items);
    }
    // Sent as signed decimal text just as given, so the -1 from TQMoveFolderContact goes out as
    // "-1".
    if (!r) r = tqListAddNumber(&req, TQ_TAG_POSITION, position);
    if (!r) r = tqFieldAddText(&req, TQ_TAG_PARENT, f.id);
    if (!r) r = tqTcpRequest(f.user, "movecontact", req, &reply, TQ_REPLY_NEEDED);
    tqFieldListFree(&items);
    tqFieldListFree(&req);
    // The merge is the whole local effect of a move: the contact keeps its object and its
    // membership.
    if (!r) r = tqListMerge(f.user, &reply);
    tqFieldListFree(&reply);
    return r;
}

extern "C" int TQAPI TQMoveFolderContact(RKMM_HANDLE folder, RKMM_HANDLE contact)
{
    return TQMoveFolderContactToPosition(folder, contact, -1);
}
