// The chat-room property exports: setters that record pending changes,
// getters that read the properties (loading them once), and the commit
// that sends the change set with "chatupdate".
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqchat.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

// Records a change of the tag under the chat lock, for an owner only;
// takes *value when the change keeps it, frees it otherwise.
TQRESULT setProperty(RKMM_HANDLE chat, uint16_t tag, char *value)
{
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLock(chat, &c);
    if (!r) {
        // The owner test uses the rights held in the chat record, without asking the server. The
        // text goes in by address, so that the change can take it over and clear the local
        // pointer.
        r = (c->ownRights & TQ_CHAT_RIGHT_OWNER) ? tqChatSetPending(c, tag, &value) : TQ_ERR_CHAT_NOT_OWNER;
        tqChatUnlock(chat);
    }
    // Runs on every outcome. After a failed lock or a refused change the text is still here and is
    // freed; once the change has kept it, the pointer is null.
    tqMemFree(&value);
    return r;
}

// Null and empty text are recorded alike, as a change with no value. A required text refuses both:
// "" as a name gives TQ_ERR_ARG before the chat is locked, while "" as a description records a
// change without text.
TQRESULT setText(RKMM_HANDLE chat, uint16_t tag, const void *text, bool required)
{
    if (!chat) return TQ_ERR_ARG;
    char *utf8 = nullptr;
    if (text) {
        TQRESULT r = tqApiTextDup(text, &utf8);
        if (r) return r;
        if (!*utf8) tqMemFree(&utf8);
    }
    if (required && !utf8) return TQ_ERR_ARG;
    return setProperty(chat, tag, utf8);
}

// Numbers are kept as decimal text, 25 as "25", because the getters compare or parse text. The
// largest 32-bit value has ten digits, so 16 bytes hold it with its terminator.
TQRESULT setNumber(RKMM_HANDLE chat, uint16_t tag, uint32_t value)
{
    if (!chat) return TQ_ERR_ARG;
    char buffer[16];
    char *copy = nullptr;
    TQRESULT r = RkNumberToText(value, buffer, RK_RADIX_DEC, 0);
    if (!r) r = tqStrDup(&copy, buffer, 0);
    // setProperty owns the copy from here on and frees it if the change is refused.
    return r ? r : setProperty(chat, tag, copy);
}

// The list the getters read: the properties, or the pending changes when
// there is no property list at all.
RKF_FIELD *readable(TQ_CHAT *c, bool orPending) { return c->properties || !orPending ? c->properties : c->pending; }

// The returned pointer leads into the chat's own list, so it holds only while the chat is locked.
// Callers copy or parse the text before they unlock.
const char *propertyText(TQ_CHAT *c, uint16_t tag, bool orPending)
{
    return tqChatText(tqFieldFind(tag, readable(c, orPending)));
}

TQRESULT getText(RKMM_HANDLE chat, uint16_t tag, bool orPending, void *buffer, uint32_t size)
{
    if (!chat || !buffer) return TQ_ERR_ARG;
    // Done before the lock, so that the buffer has already been written with no text if locking or
    // loading fails below.
    tqApiTextGet(nullptr, buffer, size);
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLockLoaded(chat, &c);
    // A failed tqChatLockLoaded leaves nothing locked, so this return must not unlock.
    if (r) return r;
    r = tqApiTextGet(propertyText(c, tag, orPending), buffer, size);
    tqChatUnlock(chat);
    return r;
}

// A property holding "1".
TQRESULT getFlag(RKMM_HANDLE chat, uint16_t tag, int *out)
{
    // The output is checked and zeroed before the chat is looked at, so a caller who passes a null
    // chat still reads 0.
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    if (!chat) return TQ_ERR_ARG;
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLockLoaded(chat, &c);
    if (r) return r;
    // Without a property list the pending change is read, so a flag just set on a room not yet
    // created reads back. Once there is a property list, a pending change stays invisible until it
    // is committed.
    const char *t = propertyText(c, tag, true);
    *out = t && strcmp(t, "1") == 0;
    tqChatUnlock(chat);
    return 0;
}

TQRESULT getNumber(RKMM_HANDLE chat, uint16_t tag, bool orPending, int *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    if (!chat) return TQ_ERR_ARG;
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLockLoaded(chat, &c);
    if (r) return r;
    const char *t = propertyText(c, tag, orPending);
    uint32_t value = 0;
    // An absent property is no error: the result is 0 with success. Text that does not parse
    // returns the error, and the output keeps its 0.
    if (t) r = tqChatDecimal(t, &value);
    if (!r) *out = (int)value;
    tqChatUnlock(chat);
    return r;
}

// The contact for a DN property; the chat lock is let go before the
// contact list is touched. *missing tells an absent or empty property.
TQRESULT getContact(RKMM_HANDLE chat, uint16_t tag, bool load, bool orPending, RKMM_HANDLE *out, bool *missing)
{
    *missing = false;
    TQ_CHAT *c = nullptr;
    // Without load the answer comes from what the chat already holds; with load the properties may
    // have to be fetched first.
    TQRESULT r = load ? tqChatLockLoaded(chat, &c) : tqChatLock(chat, &c);
    if (r) return r;
    RKMM_HANDLE user = c->user;
    char *dn = nullptr;
    const char *t = propertyText(c, tag, orPending);
    // The text belongs to the chat's list and may change after the unlock, so the contact lookup
    // works on a copy. Empty text makes no copy and is reported as missing.
    if (t && *t) r = tqStrDup(&dn, t, 0);
    tqChatUnlock(chat);
    if (r) return r;
    if (!dn) {
        *missing = true;
        return 0;
    }
    r = tqContactGetForDN(user, dn, out);
    tqMemFree(&dn);
    return r;
}

// Deep equality of two change records: a change still pending as it was
// sent has been delivered.
bool sameRecord(const RKF_FIELD *a, const RKF_FIELD *b)
{
    if (a->tag != b->tag || a->method != b->method) return false;
    // Two texts are equal when both are null or both have the same characters; a null text differs
    // from an empty one. A text never equals a record of another type.
    if (tqFieldIsText(a) || tqFieldIsText(b)) {
        const char *x = tqFieldIsText(a) ? reinterpret_cast<const char *>(a->value) : nullptr;
        const char *y = tqFieldIsText(b) ? reinterpret_cast<const char *>(b->value) : nullptr;
        return tqFieldIsText(a) == tqFieldIsText(b) && ((!x && !y) || (x && y && strcmp(x, y) == 0));
    }
    if (tqFieldIsNested(a) || tqFieldIsNested(b)) {
        if (tqFieldIsNested(a) != tqFieldIsNested(b)) return false;
        const RKF_FIELD *x = reinterpret_cast<const RKF_FIELD *>(a->value);
        const RKF_FIELD *y = reinterpret_cast<const RKF_FIELD *>(b->value);
        // Nested lists are compared in step, so the order of the entries counts. A tag of 0 ends a
        // list.
        for (; x && x->tag && y && y->tag; x++, y++)
            if (!sameRecord(x, y)) return false;
        // Both lists must end together: after a first equal entry, a list of two against a list of
        // one still has an entry left and is unequal.
        return !(x && x->tag) && !(y && y->tag);
    }
    return a->value == b->value && a->type == b->type;
}

// Takes out of the pending list what the commit delivered: each sent
// change that is still pending unchanged (for the access list, entry by
// entry). Changes made while the request was on its way stay.
} // namespace

// Call with the chat locked. Two copies are made because the request is freed after sending, while
// the caller still needs sent to see what was delivered. On failure sent may already be filled,
// and the caller frees it.
TQRESULT tqChatPendingRequest(TQ_CHAT *c, RKF_FIELD **sent, RKF_FIELD **req)
{
    RKF_FIELD *copy = nullptr;
    TQRESULT r = tqFieldListCopy(sent, c->pending, 1);
    if (!r) r = tqFieldListCopy(&copy, c->pending, 1);
    if (!r) r = tqFieldAdd(req, TQ_TAG_CHAT_ROOM, tqFieldCount(copy), 0, 0, (uintptr_t)copy, RKF_TYPE_LIST);
    // Once added, the copy belongs to the request and goes with it; it is freed here when it did
    // not get that far.
    if (r) tqFieldListFree(&copy);
    return r;
}

// Call with the chat locked. Example: name "A" was sent and a setter recorded "B" meanwhile; the
// records differ, so "B" stays pending for the next commit. Had "A" still been pending, it would
// be dropped.
void tqChatDropDelivered(TQ_CHAT *c, RKF_FIELD *sent)
{
    for (RKF_FIELD *s = sent; s && s->tag; s++) {
        RKF_FIELD *p = tqFieldFind(s->tag, c->pending);
        if (!p) continue;
        if (s->tag != TQ_TAG_CHAT_ACCESS || !tqFieldIsNested(s) || !tqFieldIsNested(p)) {
            if (sameRecord(s, p)) tqFieldListDrop(&c->pending, p);
            continue;
        }
        // Dropping an entry may change the start of the list, so a local pointer is worked on and
        // written back into the record afterwards.
        RKF_FIELD *entries = reinterpret_cast<RKF_FIELD *>(p->value);
        for (RKF_FIELD *e = reinterpret_cast<RKF_FIELD *>(s->value); e && e->tag; e++) {
            for (RKF_FIELD *q = entries; q && q->tag; q++) {
                if (!sameRecord(e, q)) continue;
                tqFieldListDrop(&entries, q);
                // One sent entry removes one pending entry, so equal entries cancel one for one.
                // Leaving the loop also matters because the drop has changed the list under q.
                break;
            }
        }
        p->value = (uintptr_t)entries;
        p->length = tqFieldCount(entries);
        // An access record with no entries left is removed whole, so that it does not count as a
        // change still to be committed.
        if (!entries) tqFieldListDrop(&c->pending, p);
    }
}

// ---- setters

extern "C" int TQAPI TQSetChatName(RKMM_HANDLE chat, const void *name) { return setText(chat, TQ_TAG_CHAT_NAME, name, true); }
extern "C" int TQAPI TQSetChatDescription(RKMM_HANDLE chat, const void *description)
{
    return setText(chat, TQ_TAG_CHAT_DESCRIPTION, description, false);
}
extern "C" int TQAPI TQSetChatDisclaimer(RKMM_HANDLE chat, const void *disclaimer)
{
    return setText(chat, TQ_TAG_CHAT_DISCLAIMER, disclaimer, false);
}
extern "C" int TQAPI TQSetChatAlwaysArchive(RKMM_HANDLE chat, int always)
{
    // Any nonzero argument is stored as "1", the one text that getFlag takes as true.
    return setNumber(chat, TQ_TAG_ARCHIVING, always ? 1 : 0);
}
extern "C" int TQAPI TQSetChatPublished(RKMM_HANDLE chat, int published)
{
    return setNumber(chat, TQ_TAG_CHAT_PUBLISHED, published ? 1 : 0);
}
extern "C" int TQAPI TQSetChatMaxParticipants(RKMM_HANDLE chat, int limit)
{
    return setNumber(chat, TQ_TAG_CHAT_MAX_PARTICIPANTS, (uint32_t)limit);
}

extern "C" int TQAPI TQSetChatOwner(RKMM_HANDLE chat, RKMM_HANDLE contact)
{
    if (!chat) return TQ_ERR_ARG;
    char *dn = nullptr;
    // A null contact leaves the DN null, which records an owner change without a value.
    if (contact) {
        TQ_CONTACT *k = nullptr;
        TQRESULT r = tqContactLock(contact, &k);
        if (r) return r;
        // The name is copied under the contact lock, reading at most 767 bytes. The contact is
        // unlocked before setProperty locks the chat, so the two locks are not held together.
        r = tqStrDup(&dn, k->name, (uint32_t)strnlen(k->name, 767));
        tqContactUnlock(contact);
        if (r) return r;
    }
    return setProperty(chat, TQ_TAG_CHAT_OWNER, dn);
}

extern "C" int TQAPI TQSetUserAsChatOwner(RKMM_HANDLE chat)
{
    RKMM_HANDLE user = 0;
    TQRESULT r = tqChatUser(chat, &user);
    if (r) return r;
    // Fetched while the chat is unlocked, because the user lock comes before the chat's. The
    // string passes to setProperty, which frees or keeps it.
    char *dn = tqChatUserDn(user);
    if (!dn) return TQ_ERR_ARG;
    return setProperty(chat, TQ_TAG_CHAT_OWNER, dn);
}

// ---- getters

extern "C" int TQAPI TQGetChatName(RKMM_HANDLE chat, void *buffer, uint32_t size)
{
    if (!chat || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLock(chat, &c);
    if (r) return r;
    // The name comes from the chat record itself, so no properties are loaded. A rename shows here
    // after its commit, not while it is pending.
    r = tqApiTextGet(c->name, buffer, size);
    tqChatUnlock(chat);
    return r;
}
extern "C" int TQAPI TQGetChatDescription(RKMM_HANDLE chat, void *buffer, uint32_t size)
{
    return getText(chat, TQ_TAG_CHAT_DESCRIPTION, true, buffer, size);
}
extern "C" int TQAPI TQGetChatDisclaimer(RKMM_HANDLE chat, void *buffer, uint32_t size)
{
    return getText(chat, TQ_TAG_CHAT_DISCLAIMER, true, buffer, size);
}
extern "C" int TQAPI TQGetChatCreatorName(RKMM_HANDLE chat, void *buffer, uint32_t size)
{
    // Pending changes are not consulted here: without a property list there is no creator name.
    return getText(chat, TQ_TAG_CHAT_CREATOR_NAME, false, buffer, size);
}
extern "C" int TQAPI TQGetChatAlwaysArchive(RKMM_HANDLE chat, int *always) { return getFlag(chat, TQ_TAG_ARCHIVING, always); }
extern "C" int TQAPI TQGetChatPublished(RKMM_HANDLE chat, int *published)
{
    return getFlag(chat, TQ_TAG_CHAT_PUBLISHED, published);
}
extern "C" int TQAPI TQGetChatMaxParticipants(RKMM_HANDLE chat, int *limit)
{
    return getNumber(chat, TQ_TAG_CHAT_MAX_PARTICIPANTS, true, limit);
}
extern "C" int TQAPI TQGetChatCreationTime(RKMM_HANDLE chat, int *time)
{
    return getNumber(chat, TQ_TAG_CHAT_CREATED, false, time);
}

extern "C" int TQAPI TQGetChatOwner(RKMM_HANDLE chat, RKMM_HANDLE *owner)
{
    if (!owner) return TQ_ERR_ARG;
    *owner = 0;
    if (!chat) return TQ_ERR_ARG;
    bool missing = false;
    // The owner is looked up without loading the properties, and a pending owner counts when there
    // is no property list.
    TQRESULT r = getContact(chat, TQ_TAG_CHAT_OWNER, false, true, owner, &missing);
    // A missing owner becomes an error of its own, while TQGetChatCreator reports a missing
    // creator as success with a 0 handle.
    return !r && missing ? TQ_ERR_CHAT_NO_OWNER : r;
}

extern "C" int TQAPI TQGetChatCreator(RKMM_HANDLE chat, RKMM_HANDLE *creator)
{
    if (!creator) return TQ_ERR_ARG;
    *creator = 0;
    if (!chat) return TQ_ERR_ARG;
    bool missing = false;
    return getContact(chat, TQ_TAG_CHAT_CREATOR, true, false, creator, &missing);
}

extern "C" int TQAPI TQIsChatPasswordRequired(RKMM_HANDLE chat, int *required)
{
    if (!required) return TQ_ERR_ARG;
    *required = 0;
    if (!chat) return TQ_ERR_ARG;
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLockLoaded(chat, &c);
    if (r) return r;
    // This property is a number record, as TQSetChatPassword stores it, and not the text "1" that
    // getFlag compares with.
    RKF_FIELD *f = tqChatFindLive(c->properties, TQ_TAG_CHAT_PASSWORD_REQUIRED);
    *required = tqChatNumber(f) == 1;
    tqChatUnlock(chat);
    return 0;
}

extern "C" int TQAPI TQGetChatParticipantCount(RKMM_HANDLE chat, int *count)
{
    if (!count) return TQ_ERR_ARG;
    *count = 0;
    TQ_CHAT *c = nullptr;
    // The count is a plain field of the record, so the properties are not loaded for it.
    if (!chat || RKMEM_LOCK(chat, &c) || !c) return TQ_ERR_ARG;
    *count = (int)__atomic_load_n(&c->participants, __ATOMIC_RELAXED);
    RKMM_UNLOCK(chat);
    return 0;
}

// ---- commit and abandon

extern "C" int TQAPI TQAbandonChatChanges(RKMM_HANDLE chat)
{
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLock(chat, &c);
    if (r) return r;
    // Only the recorded changes go; the properties and the name stay as they were.
    tqFieldListFree(&c->pending);
    tqChatUnlock(chat);
    return 0;
}

// The chat is unlocked while the request travels, so setters can record further changes meanwhile.
// That is why a copy is sent, and why the pending list is compared with it afterwards instead of
// being cleared.
extern "C" int TQAPI TQCommitChatChanges(RKMM_HANDLE chat)
{
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLock(chat, &c);
    if (r) return r;
    RKMM_HANDLE user = c->user;
    bool none = !c->pending;
    tqChatUnlock(chat);
    if (none) return TQ_ERR_CHAT_NO_CHANGES;
    // The user's DN first: the user lock comes before the chat's.
    char *dn = tqChatUserDn(user);
    r = tqChatLock(chat, &c);
    if (r) {
        tqMemFree(&dn);
        return r;
    }
    RKF_FIELD *sent = nullptr, *req = nullptr;
    // Checked again because the chat was unlocked while the DN was fetched, and the changes may
    // have been abandoned in between.
    if (!c->pending) r = TQ_ERR_CHAT_NO_CHANGES;
    if (!r) r = tqChatPendingRequest(c, &sent, &req);
    // The current name tells the server which room is meant. Renaming "A" to "B" sends "A" here
    // and "B" inside the room list.
    if (!r) r = tqFieldAddText(&req, TQ_TAG_CHAT_NAME, c->name);
    tqChatUnlock(chat);
    if (!r) r = tqTcpRequest(user, "chatupdate", req, nullptr, TQ_REPLY_NEEDED);
    tqFieldListFree(&req);
    char *oldName = nullptr, *newName = nullptr;
    if (!r) r = tqChatLock(chat, &c);
    if (!r) {
        const char *renamed = tqChatText(tqFieldFind(TQ_TAG_CHAT_NAME, sent));
        // The name changes only if the new one could be copied. The old string is kept, because
        // the table entry is still to be found under it.
        if (renamed && tqStrDup(&newName, renamed, 0) == 0) {
            oldName = c->name;
            c->name = nullptr;
            tqStrDup(&c->name, newName, 0);
        }
        // From here a failed request has changed nothing in the chat: its pending list is whole
        // and can be committed again.
        tqChatDropDelivered(c, sent);
        r = tqChatApplyChanges(c, sent);
        RKF_FIELD *owner = tqFieldFind(TQ_TAG_CHAT_OWNER, c->properties);
        // A live owner record loses its change method and stays as a plain property; one that is
        // deleted, omitted or without a value is taken out.
        if (owner && owner->value && owner->method != RKF_METHOD_OMIT && owner->method != TQ_CHAT_M_DELETE)
            owner->method = 0;
        else if (owner)
            tqFieldListDrop(&c->properties, owner);
        // Rights follow the new owner and access list, so a user who gave the room away can be
        // refused by the next setter.
        c->ownRights = tqChatRightsFromProperties(dn, c->properties);
        tqChatUnlock(chat);
    }
    tqFieldListFree(&sent);
    tqMemFree(&dn);
    // The table entry follows once the chat is let go; a room that is not
    // in the table is fine.
    if (!r && oldName) {
        TQRESULT t = tqChatTableRename(user, oldName, newName);
        if (t != TQ_ERR_CHAT_UNKNOWN) r = t;
    }
    tqMemFree(&oldName);
    tqMemFree(&newName);
    return r;
}
