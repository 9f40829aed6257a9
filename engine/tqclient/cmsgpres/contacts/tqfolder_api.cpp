// The folder exports: the root folder, finding folders and contacts by
// name or id, and reading the folder tree from the stored contact list.
#include <stdlib.h>
#include <string.h>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqfolder.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

namespace {

// The folder's id and user, read under its lock.
struct Folder {
    char id[TQ_CONTACT_ID_SIZE];
    RKMM_HANDLE user = 0;
};

TQRESULT folderOf(RKMM_HANDLE folder, Folder &f) { return tqContactIdentity(folder, f.id, &f.user, nullptr); }

// The folder's id and user, then the user lock to read (held on success).
TQRESULT lockFolderUser(RKMM_HANDLE folder, Folder &f, TQ_USER **u)
{
    TQRESULT r = folderOf(folder, f);
    return r ? r : tqUserLockToRead(f.user, u);
}

// The kind and id of a record, then the registered object for them; the
// user lock is released first, as the registry comes after it.
TQRESULT objectForRecord(RKMM_HANDLE user, RKF_FIELD *record, RKMM_HANDLE *out)
{
    uint8_t kind = 0;
    char *id = nullptr;
    TQRESULT r = tqListRecordIdentity(record, &kind, &id);
    tqUserUnlock(user);
    if (!r) r = id ? tqContactFindById(user, kind, id, out) : TQ_ERR_NO_OBJECT;
    tqMemFree(&id);
    return r;
}

// Records of the tag, method 0, whose parent is the folder: counted, or
// the index-th one's object.
TQRESULT childAt(RKMM_HANDLE folder, uint16_t recordTag, uint32_t index, uint32_t *count, RKMM_HANDLE *out)
{
    Folder f;
    TQ_USER *u = nullptr;
    TQRESULT r = lockFolderUser(folder, f, &u);
    if (r) return r;
    uint32_t n = 0;
    RKF_FIELD *found = nullptr;
    if (const TqListIndex *listIndex = tqListIndexOf(u)) {
        found = tqListIndexChild(listIndex, recordTag, f.id, index, &n);
    } else {
        RKF_FIELD *contactList = tqFieldFind(TQ_TAG_ENTRY_LIST, u->stored);
        RKF_FIELD *records = contactList && contactList->method == 0 ? tqListRecords(u) : nullptr;
        for (RKF_FIELD *rec = records; rec && rec->tag; rec++) {
            if (rec->tag != recordTag || rec->method != 0) continue;
            const char *parent = tqListPart(rec, TQ_TAG_PARENT);
            if (!parent || strcmp(parent, f.id) != 0) continue;
            if (out && n == index) {
                found = rec;
                break;
            }
            n++;
        }
    }
    if (out && found) return objectForRecord(f.user, found, out);
    tqUserUnlock(f.user);
    if (count) *count = n;
    return out ? TQ_ERR_NO_OBJECT : 0;
}

// childAt for the exports: checks the arguments and clears the result
// first; counts the children when `child` is null, else takes one.
TQRESULT childExport(RKMM_HANDLE folder, uint16_t recordTag, uint32_t index, uint32_t *count, RKMM_HANDLE *child)
{
    if (!folder || (!count && !child)) return TQ_ERR_ARG;
    if (count) *count = 0;
    else *child = 0;
    return childAt(folder, recordTag, index, count, child);
}

// A part of the folder's own record as a signed decimal number.
TQRESULT folderNumber(RKMM_HANDLE folder, uint16_t tag, int32_t *value)
{
    Folder f;
    TQ_USER *u = nullptr;
    TQRESULT r = lockFolderUser(folder, f, &u);
    if (r) return r;
    RKF_FIELD *record = nullptr;
    r = tqListFindFolderRecord(u, TQ_TAG_OBJECT_ID, f.id, &record);
    // The root folder has no record.
    if (r == TQ_ERR_ARG) r = TQ_ERR_NO_OBJECT;
    const char *text = r ? nullptr : tqListPart(record, tag);
    if (!r && !text) r = TQ_ERR_MISSING;
    if (!r) *value = (int32_t)strtol(text, nullptr, 10);
    tqUserUnlock(f.user);
    return r;
}

typedef TQRESULT (*RecordFinder)(TQ_USER *, uint16_t, const char *, RKF_FIELD **);

TQRESULT findByName(RKMM_HANDLE user, const void *name, RecordFinder finder, RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    if (!user || !name) return TQ_ERR_ARG;
    char buffer[256];
    TQRESULT r = tqApiTextToBuffer(name, buffer, sizeof buffer);
    if (r) return r;
    TQ_USER *u = nullptr;
    r = tqUserLockToRead(user, &u);
    if (r) return r;
    RKF_FIELD *record = nullptr;
    r = finder(u, TQ_TAG_NAME, buffer, &record);
    if (r) {
        tqUserUnlock(user);
        return r;
    }
    return objectForRecord(user, record, out);
}

} // namespace

extern "C" int TQAPI TQGetRootFolder(RKMM_HANDLE user, RKMM_HANDLE *folder)
{
    if (!user || !folder) return TQ_ERR_ARG;
    return tqContactFindById(user, TQ_CONTACT_FOLDER, "0", folder);
}

extern "C" int TQAPI TQFindFolder(RKMM_HANDLE user, const void *name, RKMM_HANDLE *folder)
{
    return findByName(user, name, tqListFindFolderRecord, folder);
}

extern "C" int TQAPI TQFindContactByName(RKMM_HANDLE user, const void *name, RKMM_HANDLE *contact)
{
    return findByName(user, name, tqListFindContactRecord, contact);
}

extern "C" int TQAPI TQFindContactByID(RKMM_HANDLE user, const void *id, RKMM_HANDLE *contact)
{
    if (!contact) return TQ_ERR_ARG;
    *contact = 0;
    if (!user || !id) return TQ_ERR_ARG;
    char buffer[384];
    TQRESULT r = tqApiTextToBuffer(id, buffer, sizeof buffer);
    if (r) return r;
    // id@domain: the DN of the cached record whose details carry them.
    char *at = strchr(buffer, '@');
    if (at) {
        *at = 0;
        char dn[TQ_STATUS_DN_SIZE];
        r = tqStatusCacheFind(user, buffer, at + 1, dn);
        if (r) return r;
        memcpy(buffer, dn, sizeof dn);
    }
    return tqContactFindByDN(user, buffer, contact);
}

extern "C" int TQAPI TQFolderGetUser(RKMM_HANDLE folder, RKMM_HANDLE *user)
{
    if (!folder || !user) return TQ_ERR_ARG;
    *user = 0;
    return tqContactIdentity(folder, nullptr, user, nullptr);
}

extern "C" int TQAPI TQGetFolderName(RKMM_HANDLE folder, void *buffer, uint32_t size)
{
    if (!folder || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    TQ_CONTACT *c = nullptr;
    TQRESULT r = tqContactLock(folder, &c);
    if (r) return r;
    r = tqApiTextGet(c->name, buffer, size);
    tqContactUnlock(folder);
    return r;
}

extern "C" int TQAPI TQGetFolderContactsCount(RKMM_HANDLE folder, uint32_t, uint32_t *count)
{
    return childExport(folder, TQ_TAG_CONTACT, 0, count, nullptr);
}

extern "C" int TQAPI TQGetFolderContact(RKMM_HANDLE folder, uint32_t index, RKMM_HANDLE *contact)
{
    return childExport(folder, TQ_TAG_CONTACT, index, nullptr, contact);
}

extern "C" int TQAPI TQGetSubFolderCount(RKMM_HANDLE folder, uint32_t *count)
{
    return childExport(folder, TQ_TAG_FOLDER, 0, count, nullptr);
}

extern "C" int TQAPI TQGetSubFolder(RKMM_HANDLE folder, uint32_t index, RKMM_HANDLE *sub)
{
    return childExport(folder, TQ_TAG_FOLDER, index, nullptr, sub);
}

extern "C" int TQAPI TQGetFolderSequence(RKMM_HANDLE folder, int32_t *sequence)
{
    if (!folder || !sequence) return TQ_ERR_ARG;
    *sequence = -1;
    return folderNumber(folder, TQ_TAG_POSITION, sequence);
}

extern "C" int TQAPI TQGetFolderStatus(RKMM_HANDLE folder, int32_t *status)
{
    if (!folder || !status) return TQ_ERR_ARG;
    int32_t value = *status;
    TQRESULT r = folderNumber(folder, TQ_TAG_STATUS, &value);
    if (!r) *status = value;
    return r;
}

extern "C" int TQAPI TQIsFolderRoot(RKMM_HANDLE folder, int *root)
{
    if (!folder || !root) return TQ_ERR_ARG;
    *root = 0;
    char id[TQ_CONTACT_ID_SIZE];
    TQRESULT r = tqContactIdentity(folder, id, nullptr, nullptr);
    if (!r) *root = strcmp(id, "0") == 0;
    return r;
}

extern "C" int TQAPI TQReleaseFolder(RKMM_HANDLE *folder)
{
    if (!folder || !*folder) return 0;
    return tqContactRelease(folder);
}
