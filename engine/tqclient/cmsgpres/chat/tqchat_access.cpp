// A chat room's access list: who may do what. Reading it from the
// properties, and queueing changes in the pending change set, which the
// next commit or registration sends.
#include <string.h>

#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqchat.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/session/tqsession.h"

namespace {

// The returned entries still belong to the list passed in, so use them only while the chat lock is
// held. A missing, left-out or non-list 144 record gives null, which ends the callers' loops at
// once.
RKF_FIELD *accessEntries(RKF_FIELD *list)
{
    RKF_FIELD *a = tqFieldFind(TQ_TAG_CHAT_ACCESS, list);
    return a && a->method != RKF_METHOD_OMIT && tqFieldIsNested(a) ? reinterpret_cast<RKF_FIELD *>(a->value) : nullptr;
}

// The rights text of an entry as a number; false when it has none.
bool entryRights(RKF_FIELD *entry, uint32_t *rights)
{
    // The value is read as a list without a type check here; each caller has already got a DN out
    // of the entry.
    const char *t = tqChatText(tqFieldFind(TQ_TAG_RIGHTS, reinterpret_cast<RKF_FIELD *>(entry->value)));
    if (!t) return false;
    tqChatDecimal(t, rights);
    return true;
}

// The DN "*" marks the default entry. Null is accepted because tqChatEntryDn can return it.
bool isDefault(const char *dn) { return dn && strcmp(dn, "*") == 0; }

// The named (non-default) entry at `index`, or the number of them.
RKF_FIELD *namedEntry(RKF_FIELD *properties, uint32_t index, uint32_t *count)
{
    // With `count` set, the walk runs to the end and `index` is ignored; with it null, the walk
    // stops at the match. For entries A, *, B the count is 2 and index 1 gives B.
    uint32_t n = 0;
    for (RKF_FIELD *e = accessEntries(properties); e && e->tag; e++) {
        const char *dn = tqChatEntryDn(e);
        if (e->tag != TQ_TAG_CHAT_ACCESS_ENTRY || !dn || isDefault(dn)) continue;
        if (!count && n == index) return e;
        n++;
    }
    if (count) *count = n;
    return nullptr;
}

// The DN is copied so that it outlives the contact lock; the caller frees it.
TQRESULT contactDn(RKMM_HANDLE contact, char **dn)
{
    TQ_CONTACT *k = nullptr;
    TQRESULT r = tqContactLock(contact, &k);
    if (r) return r;
    // The length is bounded so that a name filling its whole buffer is not read past the end.
    r = tqStrDup(dn, k->name, (uint32_t)strnlen(k->name, TQ_CONTACT_NAME_SIZE));
    tqContactUnlock(contact);
    return r;
}

// Builds {153: dn, 203: rights} (no rights for a removal) and queues it.
TQRESULT queue(RKMM_HANDLE chat, const char *dn, uint32_t rights, uint8_t method)
{
    RKF_FIELD *entry = nullptr;
    TQRESULT r = tqFieldAddText(&entry, TQ_TAG_DN, dn);
    if (!r && method != TQ_CHAT_M_DELETE) {
        char text[16];
        // Rights travel as decimal text, so 0x1F becomes "31". A 32-bit value needs at most ten
        // digits, which fits.
        r = RkNumberToText(rights, text, RK_RADIX_DEC, 0);
        if (!r) r = tqFieldAddText(&entry, TQ_TAG_RIGHTS, text);
    }
    TQ_CHAT *c = nullptr;
    if (!r) r = tqChatLock(chat, &c);
    if (!r) {
        r = tqChatQueueAccess(c, &entry, method);
        tqChatUnlock(chat);
    }
    // Frees what the queue did not take: an entry left by a failure, or a removal that was merged
    // into an existing change.
    tqFieldListFree(&entry);
    return r;
}

// The contact lock is let go before the chat lock is taken, so the two are never held together
// here.
TQRESULT queueFor(RKMM_HANDLE chat, RKMM_HANDLE contact, uint32_t rights, uint8_t method)
{
    if (!chat || !contact) return TQ_ERR_ARG;
    char *dn = nullptr;
    TQRESULT r = contactDn(contact, &dn);
    if (!r) r = queue(chat, dn, rights, method);
    tqMemFree(&dn);
    return r;
}

// Appends {145, method, entry} to the pending access list; the entry
// list passes to it.
TQRESULT appendEntry(RKF_FIELD *access, RKF_FIELD **entry, uint8_t method)
{
    RKF_FIELD *entries = reinterpret_cast<RKF_FIELD *>(access->value);
    TQRESULT r = tqFieldAdd(&entries, TQ_TAG_CHAT_ACCESS_ENTRY, tqFieldCount(*entry), method, 0, (uintptr_t)*entry,
                            RKF_TYPE_LIST);
    if (r) return r;
    *entry = nullptr;
    // Adding can change the list pointer, so the pointer and the entry count are both written back
    // to the 144 record.
    access->value = (uintptr_t)entries;
    access->length = tqFieldCount(entries);
    return 0;
}

} // namespace

// Call with the chat lock held. A new change is merged with one already pending for the same DN:
// updating to 3 and then to 7 leaves only the 7.
TQRESULT tqChatQueueAccess(TQ_CHAT *c, RKF_FIELD **entry, uint8_t method)
{
    RKF_FIELD *access = tqFieldFind(TQ_TAG_CHAT_ACCESS, c->pending);
    if (!access || !access->value || !tqFieldIsNested(access)) {
        if (access) tqFieldListDrop(&c->pending, access);
        RKF_FIELD *entries = nullptr;
        TQRESULT r = tqFieldAdd(&entries, TQ_TAG_CHAT_ACCESS_ENTRY, tqFieldCount(*entry), method, 0, (uintptr_t)*entry,
                                RKF_TYPE_LIST);
        if (r) return r;
        *entry = nullptr;
        r = tqFieldAdd(&c->pending, TQ_TAG_CHAT_ACCESS, 1, 0, 0, (uintptr_t)entries, RKF_TYPE_LIST);
        // The entry already belongs to `entries`, and *entry was cleared, so the caller does not
        // free it a second time.
        if (r) tqFieldListFree(&entries);
        return r;
    }
    const char *dn = tqChatText(tqFieldFind(TQ_TAG_DN, *entry));
    RKF_FIELD *entries = reinterpret_cast<RKF_FIELD *>(access->value);
    RKF_FIELD *match = tqChatFindEntry(entries, dn);
    if (match && method == TQ_CHAT_M_DELETE) {
        // An addition the server never saw just goes away.
        if (match->method == TQ_CHAT_M_ADD) {
            tqFieldListDrop(&entries, match);
            access->value = (uintptr_t)entries;
            access->length = tqFieldCount(entries);
            // Adding a contact and then removing it before a commit leaves no change; if that was
            // the only entry, the 144 record goes too.
            if (!entries) tqFieldListDrop(&c->pending, access);
        } else {
            // The pending record is reused and `entry` is not taken, so it stays with the caller
            // to free.
            match->method = TQ_CHAT_M_DELETE;
        }
        return 0;
    }
    if (match) {
        tqFieldListDrop(&entries, match);
        // Dropping the only entry leaves this null, and appendEntry starts from access->value, so
        // it must be current before the call.
        access->value = (uintptr_t)entries;
        access->length = tqFieldCount(entries);
    }
    return appendEntry(access, entry, method);
}

// ---- reading

extern "C" int TQAPI TQGetChatAccessCount(RKMM_HANDLE chat, uint32_t *count)
{
    if (!count) return TQ_ERR_ARG;
    *count = 0;
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLockLoaded(chat, &c);
    if (r) return r;
    // Only the properties are counted, so queued changes do not show here.
    namedEntry(c->properties, 0, count);
    tqChatUnlock(chat);
    return 0;
}

extern "C" int TQAPI TQGetChatAccessByIndex(RKMM_HANDLE chat, uint32_t index, RKMM_HANDLE *contact, uint32_t *rights)
{
    if (!contact || !rights) return TQ_ERR_ARG;
    *contact = 0;
    *rights = 0;
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLockLoaded(chat, &c);
    if (r) return r;
    // The user and the DN are copied out under the lock because the contact lookup runs after it
    // is released.
    RKMM_HANDLE user = c->user;
    RKF_FIELD *e = namedEntry(c->properties, index, nullptr);
    char *dn = nullptr;
    if (!e) r = TQ_ERR_CHAT_INDEX;
    if (!r) {
        entryRights(e, rights);
        r = tqStrDup(&dn, tqChatEntryDn(e), 0);
    }
    tqChatUnlock(chat);
    if (!r) r = tqContactGetForDN(user, dn, contact);
    tqMemFree(&dn);
    return r;
}

extern "C" int TQAPI TQGetChatAccess(RKMM_HANDLE chat, RKMM_HANDLE contact, uint32_t *rights, uint32_t *fromDefault)
{
    if (!rights || !fromDefault) return TQ_ERR_ARG;
    *rights = 0;
    *fromDefault = 0;
    if (!chat || !contact) return TQ_ERR_ARG;
    char *dn = nullptr;
    TQRESULT r = contactDn(contact, &dn);
    if (r) return r;
    TQ_CHAT *c = nullptr;
    r = tqChatLockLoaded(chat, &c);
    if (r) {
        tqMemFree(&dn);
        return r;
    }
    const char *owner = tqChatText(tqFieldFind(TQ_TAG_CHAT_OWNER, c->properties));
    // The owner has every right whatever the access list says, and `fromDefault` stays 0.
    if (owner && UTF8CompareNoCase(owner, dn, 0) == 0) {
        *rights = TQ_CHAT_ALL_RIGHTS;
    } else {
        // A default entry does not end the search, but the contact's own entry does. With * at 3
        // and the contact at 7, the result is 7 with `fromDefault` 0, in either order.
        for (RKF_FIELD *e = accessEntries(c->properties); e && e->tag; e++) {
            const char *name = tqChatEntryDn(e);
            if (!name) continue;
            uint32_t value = 0;
            bool has = entryRights(e, &value);
            if (isDefault(name)) {
                if (has) *rights = value;
                *fromDefault = 1;
            } else if (UTF8CompareNoCase(name, dn, 0) == 0) {
                if (has) *rights = value;
                *fromDefault = 0;
                break;
            }
        }
    }
    tqChatUnlock(chat);
    tqMemFree(&dn);
    return 0;
}

extern "C" int TQAPI TQGetChatDefaultAccess(RKMM_HANDLE chat, uint32_t *rights)
{
    if (!rights) return TQ_ERR_ARG;
    *rights = 0;
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLockLoaded(chat, &c);
    if (r) return r;
    *rights = TQ_CHAT_DEFAULT_RIGHTS;
    for (RKF_FIELD *e = accessEntries(c->properties); e && e->tag; e++) {
        if (!isDefault(tqChatEntryDn(e))) continue;
        // A default entry without a rights text means 0; the preset 3 remains only when there is
        // no default entry.
        if (!entryRights(e, rights)) *rights = 0;
        break;
    }
    tqChatUnlock(chat);
    return 0;
}

// ---- changing

extern "C" int TQAPI TQSetChatAccess(RKMM_HANDLE chat, RKMM_HANDLE contact, uint32_t rights)
{
    return queueFor(chat, contact, rights, TQ_CHAT_M_UPDATE);
}
extern "C" int TQAPI TQAddChatAccess(RKMM_HANDLE chat, RKMM_HANDLE contact, uint32_t rights)
{
    return queueFor(chat, contact, rights, TQ_CHAT_M_ADD);
}
extern "C" int TQAPI TQRemoveChatAccess(RKMM_HANDLE chat, RKMM_HANDLE contact)
{
    // The 0 is never sent, since a removal carries no rights record.
    return queueFor(chat, contact, 0, TQ_CHAT_M_DELETE);
}
extern "C" int TQAPI TQSetChatDefaultAccess(RKMM_HANDLE chat, uint32_t rights)
{
    if (!chat) return TQ_ERR_ARG;
    // The default entry has no contact to look up, so "*" is queued directly as the DN and merges
    // like any other.
    return queue(chat, "*", rights, TQ_CHAT_M_UPDATE);
}
