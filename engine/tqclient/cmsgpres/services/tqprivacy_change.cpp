// Changing the privacy lists: the default ("updateblocks" with 72), adding
// a user by name or contact ("createblock"), removing one
// ("updateblocks"), and keeping the privacy contacts in step.
#include <string.h>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqprivacy.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqsett.h"

extern "C" int TQAPI TQCanModifyPrivacy(RKMM_HANDLE user, uint32_t *allowed)
{
    return tqSettCanModify(user, TQ_TAG_DEFAULT_DENY, allowed);
}

// The check every change makes first.
static TQRESULT tqPrivacyMayChange(RKMM_HANDLE user)
{
    uint32_t allowed = 0;
    TQRESULT r = TQCanModifyPrivacy(user, &allowed);
    return r ? r : allowed ? 0 : TQ_ERR_NOT_ALLOWED;
}

extern "C" int TQAPI TQGetPrivacyDefaultDeny(RKMM_HANDLE user, int *deny)
{
    if (!user || !deny) return TQ_ERR_ARG;
    uint32_t on = 0;
    TQRESULT r = tqUserSwitches(user, true, TQ_TAG_DEFAULT_DENY, &on);
    *deny = (int)on;
    return r;
}

extern "C" int TQAPI TQSetPrivacyDefaultDeny(RKMM_HANDLE user, int deny)
{
    if (!user) return TQ_ERR_ARG;
    TQRESULT r = tqPrivacyMayChange(user);
    if (r) return r;
    TQ_USER *u = nullptr;
    r = tqUserLock(user, &u);
    if (r) return r;
    const char *stored = tqFieldText(u->stored, TQ_TAG_DEFAULT_DENY);
    // Sent only when it changes what the server holds.
    const char *value = deny ? (stored && !strcmp(stored, "1") ? nullptr : "1")
                             : (stored && strcmp(stored, "0") ? "0" : nullptr);
    tqUserUnlock(user);
    if (!value) return 0;
    RKF_FIELD *request = nullptr;
    r = tqFieldAddText(&request, TQ_TAG_DEFAULT_DENY, value, TQ_METHOD_SET);
    if (!r) r = tqTcpRequest(user, "updateblocks", request, nullptr, TQ_REPLY_NEEDED);
    if (!r && !(r = tqUserLock(user, &u))) {
        r = tqSettMerge(u, &request);
        tqUserUnlock(user);
    }
    tqFieldListFree(&request);
    return r;
}

// The DN a change names: the interface text in UTF-8 (0xD11D when it does
// not fit a contact's name), or the contact's own.
static TQRESULT tqPrivacyChangeName(const void *text, RKMM_HANDLE contact, char dn[TQ_CONTACT_NAME_SIZE])
{
    if (!contact) return tqApiTextToBuffer(text, dn, TQ_CONTACT_NAME_SIZE);
    TQ_CONTACT *c = nullptr;
    TQRESULT r = tqContactLock(contact, &c);
    if (r) return r;
    memcpy(dn, c->name, TQ_CONTACT_NAME_SIZE);
    dn[TQ_CONTACT_NAME_SIZE - 1] = 0;
    tqContactUnlock(contact);
    return dn[0] ? 0 : TQ_ERR_ARG;
}

// Adds a user to the allowed (1) or denied (0) list, by name (with a
// display name) or by contact.
static TQRESULT tqPrivacyAdd(RKMM_HANDLE user, int allowed, const void *name, const void *displayName,
                             RKMM_HANDLE contact)
{
    TQRESULT r = tqPrivacyMayChange(user);
    char dn[TQ_CONTACT_NAME_SIZE];
    if (!r) r = tqPrivacyChangeName(name, contact, dn);
    TQ_USER *u = nullptr;
    if (!r && !(r = tqUserLock(user, &u))) {
        if (tqSettPrivacyFind(u, dn, allowed)) r = TQ_ERR_LISTED;
        tqUserUnlock(user);
    }
    if (r) return r;
    RKMM_HANDLE found = 0;
    if (!contact) tqContactFindByDN(user, dn, &found);
    RKF_FIELD *request = nullptr, *reply = nullptr;
    r = tqFieldAddText(&request, allowed ? TQ_TAG_PRIVACY_ALLOW : TQ_TAG_PRIVACY_DENY, dn, TQ_METHOD_ADD);
    if (!r) r = tqTcpRequest(user, "createblock", request, &reply, TQ_REPLY_NEEDED);
    if (!r && !(r = tqUserLock(user, &u))) {
        r = tqSettMerge(u, &reply);
        tqUserUnlock(user);
    }
    // The contact to keep: the given one, the one found, or a new one that
    // keeps the display name.
    RKMM_HANDLE keep = 0;
    if (!r && contact) keep = TQCopyContact(contact);
    if (!r && !contact && found) keep = found, found = 0;
    if (!r && !keep) {
        char *shown = nullptr;
        r = tqContactGetForDN(user, dn, &keep);
        if (!r && !tqApiTextEmpty(displayName)) r = tqApiTextDup(displayName, &shown);
        TQ_CONTACT *c = nullptr;
        if (!r && shown && !tqContactLock(keep, &c)) {
            if (!c->keptName) c->keptName = shown, shown = nullptr;
            tqContactUnlock(keep);
        }
        tqMemFree(&shown);
    }
    if (!r && keep && !(r = tqUserLock(user, &u))) {
        r = tqPrivacyHold(&u->privacyContacts, &keep);
        tqUserUnlock(user);
    }
    if (keep) tqContactRelease(&keep);
    if (found) tqContactRelease(&found);
    tqFieldListFree(&request);
    tqFieldListFree(&reply);
    return r;
}

extern "C" int TQAPI TQCreatePrivacyAllowedEntry(RKMM_HANDLE user, const void *dn, const void *displayName)
{
    if (!user || tqApiTextEmpty(dn)) return TQ_ERR_ARG;
    return tqPrivacyAdd(user, 1, dn, displayName, 0);
}
extern "C" int TQAPI TQCreatePrivacyDeniedEntry(RKMM_HANDLE user, const void *dn, const void *displayName)
{
    if (!user || tqApiTextEmpty(dn)) return TQ_ERR_ARG;
    return tqPrivacyAdd(user, 0, dn, displayName, 0);
}
extern "C" int TQAPI TQAddPrivacyAllowedContact(RKMM_HANDLE user, RKMM_HANDLE contact)
{
    if (!user || !contact) return TQ_ERR_ARG;
    return tqPrivacyAdd(user, 1, nullptr, nullptr, contact);
}
extern "C" int TQAPI TQAddPrivacyDeniedContact(RKMM_HANDLE user, RKMM_HANDLE contact)
{
    if (!user || !contact) return TQ_ERR_ARG;
    return tqPrivacyAdd(user, 0, nullptr, nullptr, contact);
}

// Finds the user's own entry of the name and the stored field that holds
// it (the entry itself or its list of several).
static TQRESULT tqPrivacyLocate(TQ_USER *u, int allowed, const char *dn, RKF_FIELD **entry, RKF_FIELD **holder)
{
    RKF_FIELD *e = tqSettPrivacyFind(u, dn, allowed);
    if (!e || !e->value) return TQ_ERR_MISSING;
    const uint16_t *tags = allowed ? tqPrivacyAllowedTags : tqPrivacyDeniedTags;
    if (e->tag == tags[2] || e->tag == tags[3]) return TQ_ERR_NOT_ALLOWED;
    for (int i = 0; i < 2; i++) {
        RKF_FIELD *f = tqFieldFind(tags[i], u->stored);
        bool holds = f == e;
        if (!holds && f && f->type == RKF_TYPE_MULTI && f->value) {
            RKF_FIELD *list = reinterpret_cast<RKF_FIELD *>(f->value);
            holds = e >= list && e < list + tqFieldCount(list);
        }
        if (holds) {
            *entry = e;
            *holder = f;
            return 0;
        }
    }
    return TQ_ERR_MISSING;
}

// Puts a removal (method 2) of the user's own entry of the name into the
// request; the stored entry stays until the server has accepted it.
static TQRESULT tqPrivacyRemovalRequest(TQ_USER *u, int allowed, const char *dn, RKF_FIELD **request)
{
    RKF_FIELD *entry = nullptr, *holder = nullptr;
    TQRESULT r = tqPrivacyLocate(u, allowed, dn, &entry, &holder);
    if (r) return r;
    RKF_FIELD copy;
    memset(&copy, 0, sizeof copy);
    r = tqFieldCopyValue(entry, &copy);
    if (r) return r;
    r = tqFieldAdd(request, entry->tag ? entry->tag : holder->tag, copy.length, TQ_METHOD_REMOVE, 0, copy.value,
                   copy.type);
    if (r) tqFieldClear(&copy);
    return r;
}

// Drops the accepted entry from the stored list, or from the list of
// several that held it (the following records move up).
static void tqPrivacyDropEntry(TQ_USER *u, int allowed, const char *dn)
{
    RKF_FIELD *entry = nullptr, *holder = nullptr;
    if (tqPrivacyLocate(u, allowed, dn, &entry, &holder)) return;
    if (holder == entry) tqFieldListRemoveRecord(&u->stored, entry);
    else {
        tqFieldNestedDrop(holder, entry);
        if (!holder->value) tqFieldListRemoveRecord(&u->stored, holder);
    }
}

// Drops the first privacy contact that is this contact.
static void tqPrivacyForget(RKMM_HANDLE user, RKMM_HANDLE contact)
{
    TQ_USER *u = nullptr;
    RKMM_HANDLE dropped = 0;
    if (tqUserLock(user, &u)) return;
    RKF_FIELD *list = u->privacyContacts;
    for (RKF_FIELD *f = list; f && f->tag; f++) {
        if (f->type != RKF_TYPE_OBJECT || (RKMM_HANDLE)f->value != contact) continue;
        RKF_FIELD holder;
        memset(&holder, 0, sizeof holder);
        holder.value = (uintptr_t)list;
        dropped = contact;
        f->value = 0;
        f->type = RKF_TYPE_TEXT;
        tqFieldNestedDrop(&holder, f);
        u->privacyContacts = reinterpret_cast<RKF_FIELD *>(holder.value);
        break;
    }
    tqUserUnlock(user);
    if (dropped) tqContactRelease(&dropped);
}

static TQRESULT tqPrivacyRemove(RKMM_HANDLE user, int allowed, const void *name, RKMM_HANDLE contact)
{
    TQRESULT r = tqPrivacyMayChange(user);
    char dn[TQ_CONTACT_NAME_SIZE];
    if (!r) r = tqPrivacyChangeName(name, contact, dn);
    // Only where the answer can be read: the entry leaves the stored list
    // once the server has accepted the removal, and stays when it refuses.
    if (!r) r = tqTcpMayWait(user);
    RKF_FIELD *request = nullptr;
    TQ_USER *u = nullptr;
    if (!r && !(r = tqUserLock(user, &u))) {
        r = tqPrivacyRemovalRequest(u, allowed, dn, &request);
        tqUserUnlock(user);
    }
    if (!r) r = tqTcpRequest(user, "updateblocks", request, nullptr, TQ_REPLY_NEEDED);
    tqFieldListFree(&request);
    if (!r && !(r = tqUserLock(user, &u))) {
        tqPrivacyDropEntry(u, allowed, dn);
        tqUserUnlock(user);
    }
    if (r) return r;
    RKMM_HANDLE found = 0;
    if (!contact && tqContactFindByDN(user, dn, &found) == 0) contact = found;
    if (contact) tqPrivacyForget(user, contact);
    if (found) tqContactRelease(&found);
    return 0;
}

extern "C" int TQAPI TQRemovePrivacyAllowedEntry(RKMM_HANDLE user, const void *dn)
{
    if (!user || tqApiTextEmpty(dn)) return TQ_ERR_ARG;
    return tqPrivacyRemove(user, 1, dn, 0);
}
extern "C" int TQAPI TQRemovePrivacyDeniedEntry(RKMM_HANDLE user, const void *dn)
{
    if (!user || tqApiTextEmpty(dn)) return TQ_ERR_ARG;
    return tqPrivacyRemove(user, 0, dn, 0);
}
extern "C" int TQAPI TQRemovePrivacyAllowedContact(RKMM_HANDLE user, RKMM_HANDLE contact)
{
    if (!user || !contact) return TQ_ERR_ARG;
    return tqPrivacyRemove(user, 1, nullptr, contact);
}
extern "C" int TQAPI TQRemovePrivacyDeniedContact(RKMM_HANDLE user, RKMM_HANDLE contact)
{
    if (!user || !contact) return TQ_ERR_ARG;
    return tqPrivacyRemove(user, 0, nullptr, contact);
}
