// Privacy lists: the default, the allowed and the denied users as the
// stored list holds them (tags 72-80), read as texts or as contacts, the
// privacy contacts kept for them, and reading the lists again.
#include <string.h>

#include <string>
#include <vector>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqprivacy.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqsett.h"
#include "tqclient/cmsgpres/contacts/userstat.h"

// Reads the user's stored privacy fields as two flat lists, allowed and denied, each the
// concatenation of four tagged groups. Entry reads copy a name out under the user lock, release
// it, and only then look up the contact. Beside the stored fields the user keeps a list of contact
// references with a loaded flag: a count fills that list when the flag is clear, and a successful
// refresh empties it and clears the flag. Lists are built outside the lock and exchanged under it,
// so neither the server request nor the release of old references happens while it is held.
const uint16_t tqPrivacyAllowedTags[4] = {TQ_TAG_ALLOW_GROUP_A, TQ_TAG_ALLOW_GROUP_B, TQ_TAG_ALLOW_LOCKED_A,
                                          TQ_TAG_ALLOW_LOCKED_B};
const uint16_t tqPrivacyDeniedTags[4] = {TQ_TAG_DENY_GROUP_A, TQ_TAG_DENY_GROUP_B, TQ_TAG_DENY_LOCKED_A,
                                         TQ_TAG_DENY_LOCKED_B};

// A group: the first field of its tag, counted when its method is 0.
static RKF_FIELD *tqPrivacyGroup(RKF_FIELD *stored, uint16_t tag)
{
    RKF_FIELD *f = tqFieldFind(tag, stored);
    // A field with any other method makes the group count as absent, so the size is 0 and indexes
    // pass over it.
    return f && f->method == 0 ? f : nullptr;
}

// An absent group has size 0, a field of several counts its nested records, and a field of any
// other type is itself the one entry.
static uint32_t tqPrivacyGroupSize(RKF_FIELD *group)
{
    if (!group) return 0;
    if (group->type != RKF_TYPE_MULTI) return 1;
    return (uint16_t)tqFieldCount(reinterpret_cast<RKF_FIELD *>(group->value));
}

uint32_t tqPrivacyCount(RKF_FIELD *stored, int allowed)
{
    const uint16_t *tags = allowed ? tqPrivacyAllowedTags : tqPrivacyDeniedTags;
    uint32_t n = 0;
    for (int i = 0; i < 4; i++) n += tqPrivacyGroupSize(tqPrivacyGroup(stored, tags[i]));
    return n;
}

// Walks the groups with the index made relative to each. With sizes 2, 0, 3, 1 and index 4, the
// index becomes 2 after the first two groups and names the third record of group 2, which is
// locked; index 6 runs down to 0 after the last group and gives the error. The entry points into
// the stored list, so the caller must hold the user lock while using it.
TQRESULT tqPrivacyEntryAt(int allowed, RKF_FIELD **entry, int *locked, RKF_FIELD *stored, uint32_t index)
{
    const uint16_t *tags = allowed ? tqPrivacyAllowedTags : tqPrivacyDeniedTags;
    *entry = nullptr;
    for (int i = 0; i < 4; i++) {
        RKF_FIELD *group = tqPrivacyGroup(stored, tags[i]);
        uint32_t size = tqPrivacyGroupSize(group);
        // The index is unsigned, so it is never below a size of 0 and a null group is not
        // dereferenced here.
        if (index < size) {
            *entry = group->type == RKF_TYPE_MULTI ? &reinterpret_cast<RKF_FIELD *>(group->value)[index] : group;
            *locked = i >= 2;
            return 0;
        }
        index -= size;
    }
    return TQ_ERR_INDEX;
}

// The indexed entry's name, copied out under the user lock; an entry that
// does not fit a contact's name is refused, not cut.
static TQRESULT tqPrivacyEntryName(RKMM_HANDLE user, int allowed, uint32_t index, char dn[TQ_CONTACT_NAME_SIZE],
                                   int *locked)
{
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    RKF_FIELD *entry = nullptr;
    r = tqPrivacyEntryAt(allowed, &entry, locked, u->stored, index);
    // An entry that is not text, or whose value is null, ends as TQ_ERR_NO_OBJECT, though the
    // index was valid and the locked flag has been set.
    const char *text = !r && tqFieldIsText(entry) ? reinterpret_cast<const char *>(entry->value) : nullptr;
    if (!r && !text) r = TQ_ERR_NO_OBJECT;
    // A length equal to the buffer size is refused too, since strcpy also writes the terminator.
    if (!r && strlen(text) >= TQ_CONTACT_NAME_SIZE) r = TQ_ERR_TOO_LONG;
    if (!r) strcpy(dn, text);
    tqUserUnlock(user);
    return r;
}

static TQRESULT tqPrivacyCountOf(RKMM_HANDLE user, uint32_t *count, int allowed)
{
    if (!user || !count) return TQ_ERR_ARG;
    *count = 0;
    // Must come before the lock below, because loading takes the user lock itself and may wait for
    // the server. Its result is not used: the count comes from the stored list, even when the
    // contacts could not be loaded.
    tqPrivacyContactsLoad(user);
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    *count = tqPrivacyCount(u->stored, allowed);
    tqUserUnlock(user);
    return 0;
}

extern "C" int TQAPI TQGetPrivacyAllowedCount(RKMM_HANDLE user, uint32_t *count)
{
    return tqPrivacyCountOf(user, count, 1);
}
extern "C" int TQAPI TQGetPrivacyDeniedCount(RKMM_HANDLE user, uint32_t *count)
{
    return tqPrivacyCountOf(user, count, 0);
}

// The name shown for a listed user with a contact: its full name, else its
// display id. What the two reads answer is not used.
static TQRESULT tqPrivacyShownName(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    TQGetContactFullName(contact, buffer, size);
    if (tqApiTextEmpty(buffer)) TQGetDisplayContactID(contact, buffer, size);
    return 0;
}

static TQRESULT tqPrivacyEntryTexts(RKMM_HANDLE user, int allowed, uint32_t index, void *dnBuffer, uint32_t dnSize,
                                    void *nameBuffer, uint32_t nameSize, int *locked)
{
    if (!user || !dnBuffer || !nameBuffer || !locked) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, dnBuffer, dnSize);
    tqApiTextGet(nullptr, nameBuffer, nameSize);
    *locked = 0;
    char dn[TQ_CONTACT_NAME_SIZE];
    TQRESULT r = tqPrivacyEntryName(user, allowed, index, dn, locked);
    if (r) return r;
    RKMM_HANDLE contact = 0;
    // Not finding a contact is no error: the handle stays 0 and the listed name also serves as the
    // shown name.
    tqContactFindByDN(user, dn, &contact);
    // A denied entry gives the name as it is listed, while an allowed entry with a contact gives
    // the contact's own DN.
    if (!allowed) {
        r = tqApiTextGet(dn, dnBuffer, dnSize);
        if (!r) r = contact ? tqPrivacyShownName(contact, nameBuffer, nameSize) : tqApiTextGet(dn, nameBuffer, nameSize);
    } else if (contact) {
        tqPrivacyShownName(contact, nameBuffer, nameSize);
        r = TQGetContactDN(contact, dnBuffer, dnSize);
    } else {
        r = tqApiTextGet(dn, dnBuffer, dnSize);
        if (!r) r = tqApiTextGet(dn, nameBuffer, nameSize);
    }
    if (contact) tqContactRelease(&contact);
    return r;
}

extern "C" int TQAPI TQGetPrivacyAllowedEntry(RKMM_HANDLE user, uint32_t index, void *dn, uint32_t dnSize, void *name,
                                              uint32_t nameSize, int *locked)
{
    return tqPrivacyEntryTexts(user, 1, index, dn, dnSize, name, nameSize, locked);
}
extern "C" int TQAPI TQGetPrivacyDeniedEntry(RKMM_HANDLE user, uint32_t index, void *dn, uint32_t dnSize, void *name,
                                             uint32_t nameSize, int *locked)
{
    return tqPrivacyEntryTexts(user, 0, index, dn, dnSize, name, nameSize, locked);
}

// The reference that the lookup takes passes to the caller. The locked flag is already set when
// the lookup fails, so it can be valid beside an error.
static TQRESULT tqPrivacyEntryContact(RKMM_HANDLE user, int allowed, uint32_t index, RKMM_HANDLE *contact,
                                      int *locked)
{
    if (!user || !contact || !locked) return TQ_ERR_ARG;
    *contact = 0;
    *locked = 0;
    char dn[TQ_CONTACT_NAME_SIZE];
    TQRESULT r = tqPrivacyEntryName(user, allowed, index, dn, locked);
    return r ? r : tqContactFindByDN(user, dn, contact);
}

extern "C" int TQAPI TQGetPrivacyAllowedContact(RKMM_HANDLE user, uint32_t index, RKMM_HANDLE *contact, int *locked)
{
    return tqPrivacyEntryContact(user, 1, index, contact, locked);
}
extern "C" int TQAPI TQGetPrivacyDeniedContact(RKMM_HANDLE user, uint32_t index, RKMM_HANDLE *contact, int *locked)
{
    return tqPrivacyEntryContact(user, 0, index, contact, locked);
}

void tqPrivacyContactsFree(RKF_FIELD **list)
{
    for (RKF_FIELD *f = *list; f && f->tag; f++) {
        RKMM_HANDLE c = (RKMM_HANDLE)f->value;
        if (f->type == RKF_TYPE_OBJECT && c) tqContactRelease(&c);
        // The handle is cleared before the list is freed, so the field no longer names a reference
        // that was given back.
        f->value = 0;
    }
    tqFieldListFree(list);
}

void tqPrivacyContactsSwap(RKMM_HANDLE user, RKF_FIELD **list, bool loaded)
{
    TQ_USER *u = nullptr;
    // Whether or not the lock succeeds, *list is consumed. On success it holds the old list when
    // it is freed below; on failure it still holds the new one, whose references then go back
    // instead of leaking.
    if (tqUserLock(user, &u) == 0) {
        RKF_FIELD *old = u->privacyContacts;
        u->privacyContacts = *list;
        *list = old;
        if (loaded) u->flags |= TQ_USER_PRIVACY_LOADED;
        else u->flags &= ~(uint32_t)TQ_USER_PRIVACY_LOADED;
        tqUserUnlock(user);
    }
    // The references go back without the user lock held.
    tqPrivacyContactsFree(list);
}

// Adds a contact reference to a list of held contacts; on failure the
// reference is given back.
TQRESULT tqPrivacyHold(RKF_FIELD **list, RKMM_HANDLE *contact)
{
    // The object type matters: tqPrivacyContactsFree releases only fields of that type.
    TQRESULT r = tqFieldAdd(list, TQ_TAG_LIST_HANDLE, 0, 0, 0, (uintptr_t)*contact, RKF_TYPE_OBJECT);
    if (r) tqContactRelease(contact);
    *contact = 0;
    return r;
}

// The names of the listed users in group order, under the user lock;
// false when the contacts are loaded already.
static bool tqPrivacyNames(RKMM_HANDLE user, std::vector<std::string> &names)
{
    TQ_USER *u = nullptr;
    // A failed lock also answers false, so the caller then loads nothing and reports success.
    if (tqUserLockToRead(user, &u)) return false;
    bool load = !(u->flags & TQ_USER_PRIVACY_LOADED);
    for (int list = 0; load && list < 2; list++) {
        for (int i = 0; i < 4; i++) {
            RKF_FIELD *f = tqFieldFind((list ? tqPrivacyDeniedTags : tqPrivacyAllowedTags)[i], u->stored);
            if (!f || !f->value) continue;
            bool multi = f->type == RKF_TYPE_MULTI;
            // For a single entry the walk starts at the stored field itself and must stop after
            // one step, as the next record is a different stored field, not another entry.
            for (RKF_FIELD *e = multi ? reinterpret_cast<RKF_FIELD *>(f->value) : f; e && e->tag; e++) {
                // The text is copied into a string, so the names stay valid after the unlock, when
                // the stored list may change.
                if (tqFieldIsText(e) && e->value) names.push_back(reinterpret_cast<const char *>(e->value));
                if (!multi) break;
            }
        }
    }
    tqUserUnlock(user);
    return load;
}

// Contacts for the names the details name, with their presence.
static TQRESULT tqPrivacyFromDetails(RKMM_HANDLE user, RKF_FIELD *reply, RKF_FIELD **held)
{
    for (RKF_FIELD *f = reply; f && f->tag; f++) {
        if (f->tag != TQ_TAG_REPLY_DATA) continue;
        RKF_FIELD *details = tqSettNested(f);
        const char *dn = tqFieldText(details, TQ_TAG_DN);
        if (!dn) continue;
        RKMM_HANDLE contact = 0, status = 0;
        TQRESULT r = tqContactGetForDN(user, dn, &contact);
        if (r) return r;
        // Presence is optional: without a status record the contact is still held.
        if (tqContactStatusRecord(contact, &status) == 0) {
            tqStatusAttachDetails(status, false, details);
            tqStatusRelease(&status);
        }
        // The list takes the reference here. On an error the contacts held so far stay in the list
        // for the caller to free.
        r = tqPrivacyHold(held, &contact);
        if (r) return r;
    }
    return 0;
}

TQRESULT tqPrivacyContactsLoad(RKMM_HANDLE user)
{
    std::vector<std::string> names;
    if (!tqPrivacyNames(user, names)) return 0;
    RKF_FIELD *held = nullptr, *request = nullptr, *reply = nullptr;
    TQRESULT r = 0;
    for (size_t i = 0; !r && i < names.size(); i++) {
        RKMM_HANDLE contact = 0;
        // With three names of which one has a contact, that one is held at once and the other two
        // become DN fields of the request.
        if (tqContactFindByDN(user, names[i].c_str(), &contact) == 0) r = tqPrivacyHold(&held, &contact);
        else r = tqFieldAddText(&request, TQ_TAG_DN, names[i].c_str(), 0);
    }
    // One request for every name without a contact.
    if (!r && request) r = tqTcpRequest(user, "getdetails", request, &reply, TQ_REPLY_NEEDED);
    // When every name had a contact no request was sent, so the reply is null and this adds
    // nothing.
    if (!r) r = tqPrivacyFromDetails(user, reply, &held);
    tqFieldListFree(&request);
    tqFieldListFree(&reply);
    // The flag is set for empty lists as well, so a user with no listed names is not loaded again
    // on each count.
    if (!r) tqPrivacyContactsSwap(user, &held, true);
    // On failure each reference taken so far goes back once.
    else tqPrivacyContactsFree(&held);
    return r;
}

extern "C" int TQAPI TQRefreshPrivacyList(RKMM_HANDLE user)
{
    static const uint16_t tags[] = {TQ_TAG_DEFAULT_DENY,  TQ_TAG_ALLOW_GROUP_A,  TQ_TAG_ALLOW_GROUP_B,
                                    TQ_TAG_ALLOW_LOCKED_A, TQ_TAG_ALLOW_LOCKED_B, TQ_TAG_DENY_GROUP_A,
                                    TQ_TAG_DENY_GROUP_B,   TQ_TAG_DENY_LOCKED_A,  TQ_TAG_DENY_LOCKED_B};
    // The 9 is the length of the array above and must change with it.
    TQRESULT r = tqSettRefresh(user, "getprivacy", tags, 9);
    // The contacts are loaded again on the next count.
    RKF_FIELD *none = nullptr;
    // Swapping in an empty list returns the old references and clears the flag. After a failed
    // refresh the contacts and the flag stay as they were.
    if (!r) tqPrivacyContactsSwap(user, &none, false);
    return r;
}
