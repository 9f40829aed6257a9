// The contact exports that read a contact's place in the contact list:
// DN, whether it is listed, display name, position and parent folder.
#include <stdlib.h>
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqfolder.h"
#include "tqclient/cmsgpres/session/tqsession.h"

namespace {

// The contact's id and user, then its record under the user lock (held
// on success until the caller's tqUserUnlock). *listed is false, and no
// lock is held, for a contact outside the list.
TQRESULT listedRecord(RKMM_HANDLE contact, RKMM_HANDLE *user, RKF_FIELD **record, bool *listed)
{
    char id[TQ_CONTACT_ID_SIZE];
    *listed = false;
    *record = nullptr;
    TQRESULT r = tqContactIdentity(contact, id, user, nullptr);
    if (r || strcmp(id, "0") == 0) return r;
    *listed = true;
    TQ_USER *u = nullptr;
    r = tqUserLockToRead(*user, &u);
    if (r) return r;
    r = tqListFindContactById(u, id, record);
    if (r) tqUserUnlock(*user);
    return r;
}

// The text of one part of a listed contact's record, under the user lock
// (held on success until the caller's tqUserUnlock). *text stays null, and
// no lock is held, for a contact outside the list or a failure; a record
// without the part is TQ_ERR_MISSING.
TQRESULT listedPart(RKMM_HANDLE contact, uint16_t tag, RKMM_HANDLE *user, const char **text)
{
    *text = nullptr;
    RKF_FIELD *record = nullptr;
    bool listed = false;
    TQRESULT r = listedRecord(contact, user, &record, &listed);
    if (r || !listed) return r;
    *text = tqListPart(record, tag);
    if (*text) return 0;
    tqUserUnlock(*user);
    return TQ_ERR_MISSING;
}

} // namespace

extern "C" int TQAPI TQGetContactDN(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    TQ_CONTACT *c = nullptr;
    TQRESULT r = tqContactLock(contact, &c);
    if (r) return r;
    r = tqApiTextGet(c->name, buffer, size);
    tqContactUnlock(contact);
    return r;
}

extern "C" int TQAPI TQIsContactAttached(RKMM_HANDLE contact)
{
    TQ_CONTACT *c = nullptr;
    if (!contact || RKMEM_LOCK(contact, &c) || !c) return 0;
    // The id changes under the user's contact-list lock: read it there.
    RKMM_HANDLE user = c->user;
    TQ_USER *u = nullptr;
    int attached = 0;
    if (c->kind.load() && RKMEM_LOCK(user, &u) == 0 && u) {
        if (tqContactListLock(u) == 0) {
            attached = strcmp(c->objectId, "0") != 0;
            tqContactListUnlock(u);
        }
        RKMM_UNLOCK(user);
    }
    RKMM_UNLOCK(contact);
    return attached;
}

extern "C" int TQAPI TQGetContactDisplayName(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    RKMM_HANDLE user = 0;
    RKF_FIELD *record = nullptr;
    bool listed = false;
    TQRESULT r = listedRecord(contact, &user, &record, &listed);
    if (r) return r;
    if (listed) {
        r = tqApiTextGet(tqListPart(record, TQ_TAG_NAME), buffer, size);
        tqUserUnlock(user);
        return r;
    }
    // Outside the list: the kept name, else the name a record of the DN has.
    TQ_CONTACT *c = nullptr;
    char *name = nullptr;
    char dn[TQ_CONTACT_NAME_SIZE];
    r = tqContactLock(contact, &c);
    if (r) return r;
    if (c->keptName) r = tqStrDup(&name, c->keptName, 0);
    memcpy(dn, c->name, sizeof dn);
    tqContactUnlock(contact);
    if (!r && !name) {
        TQ_USER *u = nullptr;
        r = tqUserLockToRead(user, &u);
        if (r) return r;
        const char *found = tqListFindContactRecord(u, TQ_TAG_DN, dn, &record) ? nullptr
                                                                                   : tqListPart(record, TQ_TAG_NAME);
        if (found) r = tqStrDup(&name, found, 0);
        tqUserUnlock(user);
        if (!r && name && tqContactLock(contact, &c) == 0) {
            if (!c->keptName) tqStrDup(&c->keptName, name, 0);
            tqContactUnlock(contact);
        }
    }
    if (!r) r = tqApiTextGet(name, buffer, size);
    tqMemFree(&name);
    return r;
}

extern "C" int TQAPI TQGetContactSequence(RKMM_HANDLE contact, int32_t *sequence)
{
    if (!contact || !sequence) return TQ_ERR_ARG;
    *sequence = -1;
    RKMM_HANDLE user = 0;
    const char *text = nullptr;
    TQRESULT r = listedPart(contact, TQ_TAG_POSITION, &user, &text);
    if (r || !text) return r;
    *sequence = (int32_t)strtol(text, nullptr, 10);
    tqUserUnlock(user);
    return 0;
}

extern "C" int TQAPI TQGetParentFolder(RKMM_HANDLE contact, RKMM_HANDLE *folder)
{
    if (!contact || !folder) return TQ_ERR_ARG;
    *folder = 0;
    RKMM_HANDLE user = 0;
    const char *text = nullptr;
    TQRESULT r = listedPart(contact, TQ_TAG_PARENT, &user, &text);
    if (r || !text) return r;
    char *parent = nullptr;
    r = tqStrDup(&parent, text, 0);
    tqUserUnlock(user);
    if (!r) r = tqContactFindById(user, TQ_CONTACT_FOLDER, parent, folder);
    tqMemFree(&parent);
    return r;
}
