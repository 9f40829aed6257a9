// Folder changes on the server: create ("createfolder"), rename
// ("updateitem"), re-status ("updateattribs") and remove ("deletecontact").
// Each checks the change locally, sends one request after releasing the
// user lock and brings the stored list, the folder objects and the
// membership up to date from the reply.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/fields/fbasestore.h"
#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqfolder.h"
#include "tqlistchg.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

TQRESULT tqListAddNumber(RKF_FIELD **list, uint16_t tag, int32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%ld", (long)value);
    return tqFieldAddText(list, tag, text);
}

TQRESULT tqListMerge(RKMM_HANDLE user, RKF_FIELD **reply)
{
    if (!*reply) return 0;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    r = tqFieldListMergeReply(&u->stored, reply);
    // Counts follow the records again on their next read.
    u->contactCount = 0;
    u->folderCount = 0;
    tqUserUnlock(user);
    return r;
}

TQRESULT tqListMemberAdd(TQ_USER *u, RKMM_HANDLE h)
{
    TQRESULT r = tqContactListLock(u);
    if (r) return r;
    r = tqListMemberAppend(u, h);
    tqContactListUnlock(u);
    return r;
}

bool tqListMemberRemove(TQ_USER *u, RKMM_HANDLE h)
{
    if (tqContactListLock(u)) return false;
    bool found = false;
    for (uint32_t i = 0; i < u->memberCount && !found; i++)
        if (u->members[i] == h) {
            memmove(&u->members[i], &u->members[i + 1], (u->memberCount - i - 1) * sizeof(RKMM_HANDLE));
            u->memberCount--;
            found = true;
        }
    if (!u->memberCount) {
        tqMemFree(&u->members);
        u->memberCapacity = 0;
    }
    tqContactListUnlock(u);
    // The membership's reference goes back outside the lock.
    if (found) tqContactRelease(&h);
    return found;
}

void tqListContactUnlisted(TQ_USER *u, RKMM_HANDLE contact, const char *name)
{
    TQ_CONTACT *c = nullptr;
    if (tqContactListLock(u)) return;
    if (tqContactLock(contact, &c) == 0) {
        tqMemFree(&c->keptName);
        if (name) tqStrDup(&c->keptName, name, 0);
        tqContactUnlock(contact);
    }
    tqContactSetId(contact, "0");
    tqContactListUnlock(u);
    // One list use fewer: a DN still subscribed to through a conversation
    // gets its own "notify" now.
    RKMM_HANDLE status = 0;
    if (tqContactStatusRecord(contact, &status) == 0) {
        tqStatusListRemoved(status);
        tqStatusRelease(&status);
    }
}

namespace {

// The folder's id and user.
struct Folder {
    char id[TQ_CONTACT_ID_SIZE];
    RKMM_HANDLE user = 0;
};

TQRESULT folderOf(RKMM_HANDLE folder, Folder &f)
{
    uint8_t kind = 0;
    TQRESULT r = tqContactIdentity(folder, f.id, &f.user, &kind);
    if (!r && kind != TQ_CONTACT_FOLDER) r = TQ_ERR_ARG;
    return r;
}

// The folder's record under the user lock the caller holds; the root
// folder has none.
TQRESULT folderRecord(TQ_USER *u, const char *id, RKF_FIELD **record)
{
    TQRESULT r = tqListFindFolderRecord(u, TQ_TAG_OBJECT_ID, id, record);
    if (!r && !tqFieldIsNested(*record)) r = TQ_ERR_NO_OBJECT;
    return r == TQ_ERR_ARG ? TQ_ERR_NO_OBJECT : r;
}

// The name as UTF-8 in a 256-byte buffer: 0xD11D when longer, 0xD101 empty.
TQRESULT folderName(const void *name, char (&buffer)[256])
{
    TQRESULT r = tqApiTextToBuffer(name, buffer, sizeof buffer);
    if (!r && !buffer[0]) r = TQ_ERR_ARG;
    return r;
}

// Sends the old and new copies of a record (methods 2 and 5) in one 132.
TQRESULT sendChange(RKMM_HANDLE user, const char *command, RKF_FIELD *&items)
{
    items[0].method = 2;
    items[1].method = 5;
    RKF_FIELD *req = nullptr;
    TQRESULT r = tqListAddList(&req, TQ_TAG_ENTRY_LIST, &items);
    if (!r) r = tqTcpRequest(user, command, req, nullptr, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&items);
    tqFieldListFree(&req);
    return r;
}

// Replaces a record part's text, or appends the part when missing.
TQRESULT setPart(RKF_FIELD *record, uint16_t tag, const char *text, bool append)
{
    RKF_FIELD *part = tqFieldFind(tag, reinterpret_cast<RKF_FIELD *>(record->value));
    if (!part) {
        if (!append) return 0;
        RKF_FIELD *list = reinterpret_cast<RKF_FIELD *>(record->value);
        TQRESULT r = tqFieldAddText(&list, tag, text);
        if (!r) {
            record->value = reinterpret_cast<uintptr_t>(list);
            record->length = tqFieldCount(list);
        }
        return r;
    }
    if (part->method == 1 || (!append && !tqFieldIsText(part))) return 0;
    char *copy = nullptr;
    TQRESULT r = tqStrDup(&copy, text, 0);
    if (r) return r;
    tqFieldClear(part);
    part->value = reinterpret_cast<uintptr_t>(copy);
    part->length = 0;
    part->type = RKF_TYPE_TEXT;
    return 0;
}

// Changes one part of a stored record (a status: kept whatever the server
// answers) and sends the change as the old item and the new one. The caller holds
// the user lock; it is released before the request goes out.
TQRESULT changePart(RKMM_HANDLE user, RKF_FIELD *record, uint16_t tag, const char *text, bool append,
                    const char *command)
{
    RKF_FIELD *items = nullptr;
    TQRESULT r = tqListAppendRecordCopy(&items, record);
    if (!r) r = setPart(record, tag, text, append);
    if (!r) r = tqListAppendRecordCopy(&items, record);
    tqUserUnlock(user);
    if (r) {
        tqFieldListFree(&items);
        return r;
    }
    return sendChange(user, command, items);
}

} // namespace

extern "C" int TQAPI TQCreateFolder(RKMM_HANDLE parent, const void *name, int32_t position, RKMM_HANDLE *folder)
{
    if (!parent || !folder || !name) return TQ_ERR_ARG;
    char text[256];
    TQRESULT r = folderName(name, text);
    if (r) return r;
    *folder = 0;
    Folder p;
    r = folderOf(parent, p);
    if (!r) r = tqListMayModify(p.user);
    if (r) return r;
    if (strcmp(p.id, "0") != 0) return TQ_ERR_ROOT_ONLY;

    TQ_USER *u = nullptr;
    r = tqUserLock(p.user, &u);
    if (r) return r;
    int taken = 0;
    if ((uint64_t)tqListFolderCount(u) + 1 > tqListFolderLimit(u)) r = TQ_ERR_FOLDER_LIMIT;
    if (!r) r = tqListFolderNameTaken(u, "0", nullptr, text, &taken);
    if (!r && taken) r = TQ_ERR_FOLDER_TAKEN;
    tqUserUnlock(p.user);
    if (r) return r;

    TqListChange change(p.user);
    RKF_FIELD *req = nullptr, *reply = nullptr;
    r = tqFieldAddText(&req, TQ_TAG_PARENT, p.id);
    if (!r) r = tqListAddNumber(&req, TQ_TAG_POSITION, position);
    if (!r) r = tqFieldAddText(&req, TQ_TAG_NAME, text);
    if (!r) r = tqTcpRequest(p.user, "createfolder", req, &reply, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);
    if (r) {
        tqFieldListFree(&reply);
        return r;
    }
    RKMM_HANDLE h = 0;
    RKF_FIELD *idField = tqFieldFind(TQ_TAG_OBJECT_ID, reply);
    if (idField) {
        const char *id = idField->method != 1 && tqFieldIsText(idField) ? (const char *)idField->value : nullptr;
        if (id && *id && tqUserLock(p.user, &u) == 0) {
            tqUserUnlock(p.user);
            r = tqContactListLock(u);
            if (!r) {
                r = tqContactCreate(p.user, TQ_CONTACT_FOLDER, id, text, &h);
                tqContactListUnlock(u);
            }
        }
        tqFieldMarkDeleted(idField);
    }
    TQRESULT m = r ? 0 : tqListMerge(p.user, &reply);
    tqFieldListFree(&reply);
    if (!r) r = m;
    if (!r && !h) r = TQ_ERR_BAD_KIND;
    if (r) {
        if (h) tqContactRelease(&h);
        return r;
    }
    tqUserLock(p.user, &u);
    tqUserUnlock(p.user);
    // The membership takes over the creation reference.
    if (!tqContactAddRef(h) || tqListMemberAdd(u, h)) {
        tqContactRelease(&h);
        return TQ_ERR_BAD_KIND;
    }
    *folder = h;
    return 0;
}

TQRESULT tqListFolderNameTaken(TQ_USER *u, const char *parentId, const char *excludedId, const char *name,
                               int *taken)
{
    if (!parentId || !name || !taken) return TQ_ERR_ARG;
    *taken = 0;
    for (RKF_FIELD *f = tqListRecords(u); f && f->tag; f++) {
        if (f->tag != TQ_TAG_FOLDER || f->method != 0) continue;
        const char *parent = tqListPart(f, TQ_TAG_PARENT), *itemName = tqListPart(f, TQ_TAG_NAME);
        if (!parent || !itemName || strcmp(parent, parentId) != 0) continue;
        if (UTF8CompareNoCase(itemName, name, 0) != 0) continue;
        const char *id = tqListPart(f, TQ_TAG_OBJECT_ID);
        if (excludedId && id && strcmp(id, excludedId) == 0) continue;
        *taken = 1;
        return 0;
    }
    return 0;
}

extern "C" int TQAPI TQSetFolderName(RKMM_HANDLE folder, const void *name)
{
    if (!folder || !name) return TQ_ERR_ARG;
    char text[256];
    TQRESULT r = folderName(name, text);
    Folder f;
    if (!r) r = folderOf(folder, f);
    if (!r) r = tqListMayModify(f.user);
    if (r) return r;
    TQ_CONTACT *c = nullptr;
    r = tqContactLock(folder, &c);
    if (r) return r;
    bool same = strcmp(c->name, text) == 0;
    tqContactUnlock(folder);
    if (same) return 0;

    TqListChange change(f.user);
    TQ_USER *u = nullptr;
    r = tqUserLock(f.user, &u);
    if (r) return r;
    RKF_FIELD *record = nullptr;
    r = folderRecord(u, f.id, &record);
    const char *parent = r ? nullptr : tqListPart(record, TQ_TAG_PARENT);
    int taken = 0;
    if (parent) r = tqListFolderNameTaken(u, parent, f.id, text, &taken);
    if (!r && taken) r = TQ_ERR_FOLDER_TAKEN;
    if (r) {
        tqUserUnlock(f.user);
        return r;
    }
    // The old item and the renamed one; the stored record and the folder
    // take the name once the server has accepted it (where the answer is
    // not waited for, on the listener thread, as sent).
    RKF_FIELD *items = nullptr;
    r = tqListAppendRecordCopy(&items, record);
    if (!r) r = tqListAppendRecordCopy(&items, record);
    if (!r) r = setPart(&items[1], TQ_TAG_NAME, text, false);
    tqUserUnlock(f.user);
    if (r) {
        tqFieldListFree(&items);
        return r;
    }
    r = sendChange(f.user, "updateitem", items);
    if (!r && !(r = tqUserLock(f.user, &u))) {
        if (folderRecord(u, f.id, &record) == 0) r = setPart(record, TQ_TAG_NAME, text, false);
        tqUserUnlock(f.user);
    }
    if (!r && tqContactLock(folder, &c) == 0) {
        snprintf(c->name, sizeof c->name, "%s", text);
        tqContactUnlock(folder);
    }
    return r;
}

extern "C" int TQAPI TQSetFolderStatus(RKMM_HANDLE folder, int32_t status)
{
    if (!folder) return TQ_ERR_ARG;
    Folder f;
    TQRESULT r = folderOf(folder, f);
    if (r) return r;
    if (strcmp(f.id, "0") == 0) return TQ_ERR_ARG;
    r = tqListMayModify(f.user);
    if (r) return r;
    TqListChange change(f.user);
    TQ_USER *u = nullptr;
    r = tqUserLock(f.user, &u);
    if (r) return r;
    RKF_FIELD *record = nullptr;
    r = folderRecord(u, f.id, &record);
    const char *current = r ? nullptr : tqListPart(record, TQ_TAG_STATUS);
    // A status the record holds already is not sent again.
    if (r || (current && strtol(current, nullptr, 10) == status)) {
        tqUserUnlock(f.user);
        return r;
    }
    char text[16];
    snprintf(text, sizeof text, "%ld", (long)status);
    return changePart(f.user, record, TQ_TAG_STATUS, text, true, "updateattribs");
}

extern "C" int TQAPI TQRemoveFolder(RKMM_HANDLE *folder)
{
    if (!folder || !*folder) return TQ_ERR_ARG;
    Folder f;
    TQRESULT r = folderOf(*folder, f);
    if (!r) r = tqListMayModify(f.user);
    if (r) return r;
    TqListChange change(f.user);
    RKF_FIELD *req = nullptr, *reply = nullptr;
    r = tqFieldAddText(&req, TQ_TAG_OBJECT_ID, f.id);
    if (!r) r = tqTcpRequest(f.user, "deletecontact", req, &reply, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);
    if (r) {
        tqFieldListFree(&reply);
        return r;
    }
    TQ_USER *u = nullptr;
    r = tqUserLock(f.user, &u);
    if (!r) tqUserUnlock(f.user);
    // The items removed leave the membership; their ids stay until the
    // next rebuild.
    RKF_FIELD *removed = r ? nullptr : tqFieldFind(TQ_TAG_ENTRY_LIST, reply);
    RKF_FIELD *entries = removed && removed->method != 1 && tqFieldIsNested(removed)
                             ? reinterpret_cast<RKF_FIELD *>(removed->value)
                             : nullptr;
    for (RKF_FIELD *e = entries; e && e->tag; e++) {
        const char *id = tqListPart(e, TQ_TAG_OBJECT_ID);
        if (!id || (e->tag != TQ_TAG_CONTACT && e->tag != TQ_TAG_FOLDER)) continue;
        RKMM_HANDLE h = 0;
        uint8_t kind = e->tag == TQ_TAG_CONTACT ? TQ_CONTACT_USER : TQ_CONTACT_FOLDER;
        if (tqContactFindById(f.user, kind, id, &h)) continue;
        // A removed contact goes on outside the list with its display name.
        char *name = nullptr;
        if (kind == TQ_CONTACT_USER && tqUserLock(f.user, &u) == 0) {
            RKF_FIELD *record = nullptr;
            const char *text = tqListFindContactRecord(u, TQ_TAG_OBJECT_ID, id, &record) ? nullptr
                                                                                       : tqListPart(record, TQ_TAG_NAME);
            if (text) tqStrDup(&name, text, 0);
            tqUserUnlock(f.user);
        }
        if (kind == TQ_CONTACT_USER) tqListContactUnlisted(u, h, name);
        tqMemFree(&name);
        tqListMemberRemove(u, h);
        tqContactRelease(&h);
    }
    if (!r) r = tqListMerge(f.user, &reply);
    tqFieldListFree(&reply);
    if (!r) tqContactRelease(folder);
    return r;
}
