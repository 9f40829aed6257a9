// The chat-room object: its lock and references, making it from a name or
// a room record, the pending change set, folding sent changes into the
// properties, the rights the properties imply and reading them from the
// server.
#include <string.h>

#include <new>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqchat.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

namespace {

// The copy equals the handle the event already has, so it is dropped; what counts is the raised
// reference count.
TQRESULT chatEventAddRef(RKMM_HANDLE chat)
{
    RKMM_HANDLE copy = 0;
    return tqChatAddRef(chat, &copy);
}
void chatEventRelease(RKMM_HANDLE *chat) { tqChatRelease(chat); }

// Events hold their rooms through these once the module is linked in.
const bool g_chatRefsInstalled = (tqEventSetObjectRefs(TQ_EVOBJ_CHAT, chatEventAddRef, chatEventRelease), true);

// A null equals nothing, not even another null, so a property without text counts as different
// from a new value.
bool sameText(const char *a, const char *b) { return a && b && strcmp(a, b) == 0; }

} // namespace

// ---- field helpers

TQRESULT tqChatPropertyPut(RKF_FIELD **list, uint16_t tag, uintptr_t value, uint32_t length, uint8_t type)
{
    // The list takes over `value` on success; after an error it still belongs to the caller.
    RKF_FIELD *p = tqFieldFind(tag, *list);
    if (!p) return tqFieldAdd(list, tag, length, 0, 0, value, type);
    // The old value is freed before the new one is stored, so `value` must not point into it.
    tqFieldFreeValue(p);
    p->value = value;
    p->length = length;
    // Properties are state and not changes, so a method left from an earlier list is cleared.
    p->method = 0;
    p->type = type;
    return 0;
}

TQRESULT tqChatPropertyPutText(RKF_FIELD **list, uint16_t tag, const char *text)
{
    char *copy = nullptr;
    TQRESULT r = tqStrDup(&copy, text ? text : "", 0);
    // The stored length counts the terminator, and a null text is kept as an empty string.
    if (!r) r = tqChatPropertyPut(list, tag, reinterpret_cast<uintptr_t>(copy), (uint32_t)strlen(copy) + 1, RKF_TYPE_TEXT);
    // Freed on failure alone, as the list owns the copy otherwise.
    if (r) tqMemFree(&copy);
    return r;
}

void tqChatPropertyDrop(RKF_FIELD **list, uint16_t tag)
{
    RKF_FIELD *p = tqFieldFind(tag, *list);
    if (p) tqFieldListDrop(list, p);
}

uint32_t tqChatNumber(const RKF_FIELD *f)
{
    // The result of the conversion is ignored, so callers do not learn that a field held no
    // number.
    uint32_t value = 0;
    tqFieldNumberOf(f, &value);
    return value;
}

TQRESULT tqChatDecimal(const char *text, uint32_t *value)
{
    size_t n = strlen(text);
    // The length parameter has 16 bits. Without the cap a text of 65536 bytes would be passed as
    // length 0.
    return RkTextToNumber(value, text, RK_RADIX_DEC, (uint16_t)(n > 0xFFFF ? 0xFFFF : n));
}

const char *tqChatText(RKF_FIELD *record)
{
    // Points into the record, so it is good only until that value is freed or replaced.
    return tqFieldIsText(record) ? reinterpret_cast<const char *>(record->value) : nullptr;
}

// Unlike a plain find, this looks past omitted fields to a later one with the same tag. The list
// ends at tag 0.
RKF_FIELD *tqChatFindLive(RKF_FIELD *list, uint16_t tag)
{
    for (RKF_FIELD *f = list; f && f->tag; f++)
        if (f->tag == tag && f->method != RKF_METHOD_OMIT) return f;
    return nullptr;
}

// ---- lock and references

TQRESULT tqChatLock(RKMM_HANDLE chat, TQ_CHAT **record)
{
    if (!record) return TQ_ERR_ARG;
    *record = nullptr;
    // The offset tells the shared object code where the lock lies inside this record.
    TQRESULT r = tqObjectLock(chat, offsetof(TQ_CHAT, lock), reinterpret_cast<void **>(record));
    return r;
}

void tqChatUnlock(RKMM_HANDLE chat) { tqObjectUnlock(chat, offsetof(TQ_CHAT, lock)); }

// The handle is handed out as stored; no reference to the user is taken here.
TQRESULT tqChatUser(RKMM_HANDLE chat, RKMM_HANDLE *user)
{
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLock(chat, &c);
    if (r) return r;
    *user = c->user;
    tqChatUnlock(chat);
    return 0;
}

TQRESULT tqChatAddRef(RKMM_HANDLE chat, RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    // An empty handle is a success with an empty result, so optional rooms need no test at the
    // caller.
    if (!chat) return 0;
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLock(chat, &c);
    if (r) return r;
    // The count can refuse when the room is already on its way out; the caller then gets an error
    // and no handle.
    if (tqRefAcquire(c->references)) *out = chat;
    else r = TQ_ERR_RELEASED;
    tqChatUnlock(chat);
    return r;
}

TQRESULT tqChatRelease(RKMM_HANDLE *chat)
{
    if (!chat || !*chat) return 0;
    // The caller's variable is cleared before anything can fail, so a second release through it
    // does nothing.
    RKMM_HANDLE h = *chat;
    *chat = 0;
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLock(h, &c);
    if (r) return r;
    if (!tqRefRelease(c->references)) {
        tqChatUnlock(h);
        return 0;
    }
    // The last reference is gone. The contents are freed while the record is still locked in
    // memory, then the lock inside it is destroyed, which is why the plain memory unlock follows
    // and not tqChatUnlock.
    tqMemFree(&c->name);
    tqFieldListFree(&c->properties);
    tqFieldListFree(&c->pending);
    svLockDestroy(&c->lock);
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
    return 0;
}

extern "C" int TQAPI TQReleaseChat(RKMM_HANDLE *chat)
{
    if (!chat) return 0;
    return tqChatRelease(chat);
}

// Gives a copy, because the user's own text may be read only under its lock. The caller frees it
// and must expect null, as when the user has no name or cannot be locked.
char *tqChatUserDn(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    char *dn = nullptr;
    if (tqUserLockToRead(user, &u)) return nullptr;
    if (u->ownDn) tqStrDup(&dn, u->ownDn, 0);
    tqUserUnlock(user);
    return dn;
}

// ---- making rooms

void tqChatTakeCounts(TQ_CHAT *c, const char *userDn, bool ownerRule)
{
    // The participant count and the own rights move out of the list into record fields and are
    // dropped there, so that each is kept in one place.
    RKF_FIELD *f = tqFieldFind(TQ_TAG_CHAT_PARTICIPANTS, c->properties);
    if (f) {
        if (f->method != RKF_METHOD_OMIT) __atomic_store_n(&c->participants, tqChatNumber(f), __ATOMIC_RELAXED);
        tqFieldListDrop(&c->properties, f);
    }
    f = tqChatFindLive(c->properties, TQ_TAG_CHAT_OWN_RIGHTS);
    if (f) {
        c->ownRights = tqChatNumber(f);
        tqFieldListDrop(&c->properties, f);
        // Rights stated in the list win; the owner comparison below is not reached.
        return;
    }
    const char *owner = tqChatText(tqFieldFind(TQ_TAG_CHAT_OWNER, c->properties));
    // A match raises the rights to full; without one they stay as they were.
    if (ownerRule && owner && userDn && UTF8CompareNoCase(owner, userDn, 0) == 0) c->ownRights = TQ_CHAT_ALL_RIGHTS;
}

static TQRESULT newChat(RKMM_HANDLE user, const char *name, RKMM_HANDLE *out, TQ_CHAT **record)
{
    RKMM_HANDLE h = 0;
    TQ_CHAT *c = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_CHAT), &h, &c);
    if (r) return r;
    c->user = user;
    // The block is raw memory, so the atomic has to be constructed. The count of 1 is the
    // creator's reference.
    new (&c->references) std::atomic<uint16_t>(1);
    r = tqStrDup(&c->name, name, 0);
    if (!r) r = svLockCreate(&c->lock);
    // Undone by hand and not through tqChatRelease, which needs a working lock.
    if (r) {
        tqMemFree(&c->name);
        RKMM_UNLOCK(h);
        RKMEM_FREE(&h);
        return r;
    }
    // The caller fills the record while the handle is still locked.
    *out = h;
    *record = c;
    return 0;
}

// Makes a room, fills it while its handle is still locked, and enters it in the user's table last,
// so that a half-built room is not found there.
TQRESULT tqChatNew(RKMM_HANDLE user, const char *name, const char *ownerDn, RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    if (!user || !name) return TQ_ERR_ARG;
    char *dn = tqChatUserDn(user);
    RKMM_HANDLE h = 0;
    TQ_CHAT *c = nullptr;
    TQRESULT r = newChat(user, name, &h, &c);
    if (!r) r = tqFieldAddText(&c->properties, TQ_TAG_CHAT_NAME, name);
    if (!r && ownerDn) r = tqFieldAddText(&c->properties, TQ_TAG_CHAT_OWNER, ownerDn);
    if (!r && ownerDn && dn && UTF8CompareNoCase(ownerDn, dn, 0) == 0) c->ownRights = TQ_CHAT_ALL_RIGHTS;
    // The handle is set only if newChat succeeded, and it came back locked.
    if (h) RKMM_UNLOCK(h);
    tqMemFree(&dn);
    if (!r) r = tqChatTableInsert(user, name, 0, h);
    // The release also clears h, so the caller gets 0 along with the error.
    if (r) tqChatRelease(&h);
    *out = h;
    return r;
}

// Gives the room already in the user's table, refreshed from the record, or makes a new one. A
// record's list moves into the room and the record is emptied, so the caller can still free it. If
// the call fails before that move, the record keeps its list.
TQRESULT tqChatFromRecord(RKMM_HANDLE user, const char *name, RKF_FIELD *record, uint16_t flags, int insert,
                          RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    if (!user) return TQ_ERR_ARG;
    RKF_FIELD *props = nullptr;
    if (record) {
        if (record->tag != TQ_TAG_CHAT_ROOM || !tqFieldIsNested(record)) return TQ_ERR_ARG;
        props = reinterpret_cast<RKF_FIELD *>(record->value);
        // With a record the `name` argument is replaced by the record's own name, which points
        // into the list.
        name = tqChatText(tqFieldFind(TQ_TAG_CHAT_NAME, props));
    }
    if (!name || !*name) return TQ_ERR_ARG;
    char *dn = tqChatUserDn(user);
    RKMM_HANDLE h = 0;
    TQRESULT r = tqChatTableFind(user, name, flags, &h);
    if (!r) {
        TQ_CHAT *c = nullptr;
        // If the lock fails, the known room is still returned and the record keeps its list.
        if (record && tqChatLock(h, &c) == 0) {
            tqFieldListFree(&c->properties);
            c->properties = props;
            record->value = 0;
            record->length = 0;
            // The old details went with the old list, so the next tqChatLockLoaded asks the server
            // again.
            c->detailsLoaded = 0;
            tqChatTakeCounts(c, dn, true);
            tqChatUnlock(h);
        }
        tqMemFree(&dn);
        *out = h;
        return 0;
    }
    // Only "unknown" leads to a new room; other errors go to the caller.
    if (r != TQ_ERR_CHAT_UNKNOWN) {
        tqMemFree(&dn);
        return r;
    }
    // Copied before the record gives up the list that holds the name.
    char *nameCopy = nullptr;
    r = tqStrDup(&nameCopy, name, 0);
    TQ_CHAT *c = nullptr;
    if (!r) r = newChat(user, nameCopy, &h, &c);
    if (!r) {
        if (record) {
            c->properties = props;
            record->value = 0;
            record->length = 0;
            tqChatTakeCounts(c, dn, true);
        }
        // newChat left the handle locked. It is released before the room is entered in the table.
        RKMM_UNLOCK(h);
        // With `insert` 0 the new room stays out of the table, as TQCreateChat wants it.
        if (insert) r = tqChatTableInsert(user, nameCopy, flags, h);
        if (r) tqChatRelease(&h);
    }
    tqMemFree(&nameCopy);
    tqMemFree(&dn);
    *out = h;
    return r;
}

extern "C" int TQAPI TQCreateChat(RKMM_HANDLE user, const void *name, RKMM_HANDLE *chat)
{
    if (!chat) return TQ_ERR_ARG;
    *chat = 0;
    if (!user || !name) return TQ_ERR_ARG;
    uint32_t on = 0;
    // Two different refusals: r means the right could not be determined, a zero `on` means the
    // user does not have it.
    TQRESULT r = TQCanUserChat(user, &on);
    if (r) return r;
    if (!on) return TQ_ERR_CHAT_NO_RIGHT;
    char *utf8 = nullptr;
    r = tqApiTextDup(name, &utf8);
    if (r) return r;
    RKMM_HANDLE h = 0;
    r = tqChatFromRecord(user, utf8, nullptr, 0, 0, &h);
    tqMemFree(&utf8);
    if (r) return r;
    // A failure here is no error for the caller: the room is returned, just without the extra
    // rights.
    if (TQCanCreateChat(user, &on) == 0 && on) {
        TQ_CHAT *c = nullptr;
        if (tqChatLock(h, &c) == 0) {
            // A room with properties was known before and keeps the rights it has; one without
            // them is treated as the user's own.
            if (!c->properties) c->ownRights = TQ_CHAT_ALL_RIGHTS;
            tqChatUnlock(h);
        }
    }
    *chat = h;
    return 0;
}

// ---- the pending change set

TQRESULT tqChatSetPending(TQ_CHAT *c, uint16_t tag, char **value)
{
    // The new value is weighed against the stored property and the change already waiting, so the
    // list holds at most the net change for a tag. On taking the text *value is set to null; if it
    // is still set afterwards, the caller frees it.
    RKF_FIELD *kept = tqFieldFind(tag, c->properties);
    RKF_FIELD *change = tqFieldFind(tag, c->pending);
    const char *keptText = kept && tqFieldIsText(kept) ? reinterpret_cast<const char *>(kept->value) : nullptr;
    // No value means removal. A stored property gets a delete entry; a change with nothing stored
    // behind it is just dropped, as there is nothing to delete.
    if (!value || !*value) {
        if (kept && change) {
            tqFieldFreeValue(change);
            // The text was just freed, so the pointer must go before the list is freed later.
            change->value = 0;
            change->method = TQ_CHAT_M_DELETE;
            change->length = 0;
        } else if (kept) {
            return tqFieldAdd(&c->pending, tag, 0, TQ_CHAT_M_DELETE, 0, 0, RKF_TYPE_TEXT);
        } else if (change) {
            tqFieldListDrop(&c->pending, change);
        }
        return 0;
    }
    if (change) {
        // Going back to the stored text cancels the change: with "A" stored and "B" waiting,
        // setting "A" leaves nothing to send.
        if (kept && sameText(keptText, *value)) {
            tqFieldListDrop(&c->pending, change);
            return 0;
        }
        tqFieldFreeValue(change);
        change->value = (uintptr_t)*value;
        change->length = (uint32_t)strlen(*value) + 1;
        change->method = TQ_CHAT_M_SET;
        change->type = RKF_TYPE_TEXT;
        *value = nullptr;
        return 0;
    }
    if (kept && sameText(keptText, *value)) return 0;
    TQRESULT r = tqFieldAdd(&c->pending, tag, (uint32_t)strlen(*value) + 1, TQ_CHAT_M_UPDATE, 0, (uintptr_t)*value,
                            RKF_TYPE_TEXT);
    if (!r) *value = nullptr;
    return r;
}

// ---- folding changes into the properties

// The first property of the tag; one that is left out or empty is dropped
// and counts as absent, and so is an access list (144) that is not a
// nested list: a change replaces it whole.
static RKF_FIELD *liveProperty(TQ_CHAT *c, uint16_t tag)
{
    // After a null result the caller can add the property afresh without meeting a dead one of the
    // same tag.
    RKF_FIELD *p = tqFieldFind(tag, c->properties);
    if (p && (p->method == RKF_METHOD_OMIT || !p->value || (tag == TQ_TAG_CHAT_ACCESS && !tqFieldIsNested(p)))) {
        tqFieldListDrop(&c->properties, p);
        p = nullptr;
    }
    return p;
}

const char *tqChatEntryDn(RKF_FIELD *entry)
{
    if (!tqFieldIsNested(entry)) return nullptr;
    return tqChatText(tqFieldFind(TQ_TAG_DN, reinterpret_cast<RKF_FIELD *>(entry->value)));
}

RKF_FIELD *tqChatFindEntry(RKF_FIELD *entries, const char *dn)
{
    // A null name finds nothing, and entries without a name are passed over. Names are compared
    // without regard to case.
    for (RKF_FIELD *m = entries; dn && m && m->tag; m++) {
        const char *n = tqChatEntryDn(m);
        if (n && UTF8CompareNoCase(n, dn, 0) == 0) return m;
    }
    return nullptr;
}

// Adds {145, method 0, the entry's list} to the access list, the property
// 144 (made when *access is null; the caller's pointer follows it). The
// entry gives up its list.
static TQRESULT addAccessEntry(TQ_CHAT *c, RKF_FIELD **access, RKF_FIELD *e)
{
    RKF_FIELD *list = reinterpret_cast<RKF_FIELD *>(e->value);
    // Worked on through a local pointer, because adding may move the list; the new address is
    // written back below.
    RKF_FIELD *nested = *access ? reinterpret_cast<RKF_FIELD *>((*access)->value) : nullptr;
    TQRESULT r = tqFieldAdd(&nested, TQ_TAG_CHAT_ACCESS_ENTRY, tqFieldCount(list), 0, 0, (uintptr_t)list, RKF_TYPE_LIST);
    if (r) return r;
    // The list now belongs to the new entry. Left here, it would be freed a second time with the
    // change set.
    e->value = 0;
    e->length = 0;
    if (*access) {
        (*access)->value = (uintptr_t)nested;
        (*access)->length = tqFieldCount(nested);
        return 0;
    }
    // The length is 1 because the new list holds just the entry added above.
    r = tqChatPropertyPut(&c->properties, TQ_TAG_CHAT_ACCESS, (uintptr_t)nested, 1, RKF_TYPE_LIST);
    if (r) {
        // This also frees the list taken from the entry, which has already given it up.
        tqFieldListFree(&nested);
        return r;
    }
    *access = tqFieldFind(TQ_TAG_CHAT_ACCESS, c->properties);
    return 0;
}

// Merges access changes entry by entry, matched by name: a delete removes the entry, a known name
// gets new rights, an unknown one is added whole.
static TQRESULT applyAccess(TQ_CHAT *c, RKF_FIELD *change)
{
    RKF_FIELD *access = liveProperty(c, TQ_TAG_CHAT_ACCESS);
    if (!tqFieldIsNested(change)) return 0;
    for (RKF_FIELD *e = reinterpret_cast<RKF_FIELD *>(change->value); e && e->tag; e++) {
        if (!tqFieldIsNested(e) || !e->value) continue;
        RKF_FIELD *entryList = reinterpret_cast<RKF_FIELD *>(e->value);
        RKF_FIELD *entries = access ? reinterpret_cast<RKF_FIELD *>(access->value) : nullptr;
        RKF_FIELD *m = tqChatFindEntry(entries, tqChatEntryDn(e));
        if (e->method == TQ_CHAT_M_DELETE) {
            if (!m) continue;
            tqFieldListDrop(&entries, m);
            // Dropping an entry can change the list's address or leave no list, so both fields are
            // written back.
            access->value = (uintptr_t)entries;
            access->length = tqFieldCount(entries);
            if (!entries) {
                tqFieldListDrop(&c->properties, access);
                // The property went with its last entry; null makes a later entry in the same
                // change set build a new one.
                access = nullptr;
            }
            continue;
        }
        if (m) {
            // For a known name the rights alone are taken over; the other fields stay with the
            // change.
            RKF_FIELD *rights = tqFieldFind(TQ_TAG_RIGHTS, entryList);
            if (!rights || !rights->value) continue;
            RKF_FIELD *mList = reinterpret_cast<RKF_FIELD *>(m->value);
            TQRESULT r = tqChatPropertyPut(&mList, TQ_TAG_RIGHTS, rights->value, rights->length, rights->type);
            if (r) return r;
            rights->value = 0;
            rights->length = 0;
            // Adding the rights can move the entry's list, so its address is stored again.
            m->value = (uintptr_t)mList;
            m->length = tqFieldCount(mList);
            continue;
        }
        TQRESULT r = addAccessEntry(c, &access, e);
        if (r) return r;
    }
    return 0;
}

// Moves the values of sent changes into the properties and clears them in the change list, which
// the caller still frees. It takes no lock itself. An error stops it midway, with the earlier
// changes already applied.
TQRESULT tqChatApplyChanges(TQ_CHAT *c, RKF_FIELD *changes)
{
    if (!c) return TQ_ERR_ARG;
    for (RKF_FIELD *ch = changes; ch && ch->tag; ch++) {
        // A delete carries no value, as tqChatSetPending records it, so an empty value is a reason
        // to skip only for the other methods.
        if (ch->method == RKF_METHOD_OMIT || (!ch->value && ch->method != TQ_CHAT_M_DELETE)) continue;
        // Access changes are merged into the list, while other tags replace the stored value.
        if (ch->tag == TQ_TAG_CHAT_ACCESS) {
            TQRESULT r = applyAccess(c, ch);
            if (r) return r;
            continue;
        }
        RKF_FIELD *p = liveProperty(c, ch->tag);
        if (ch->method == TQ_CHAT_M_DELETE) {
            if (p) tqFieldListDrop(&c->properties, p);
            continue;
        }
        TQRESULT r = tqChatPropertyPut(&c->properties, ch->tag, ch->value, ch->length, ch->type);
        if (r) return r;
        ch->value = 0;
        ch->length = 0;
    }
    return 0;
}

// The owner has full rights. Otherwise the user's own entry wins over "*", wherever it stands:
// with "*" at 1 and the own entry at 3 the result is 3 in either order, since the own entry
// returns at once and "*" just sets the fallback.
uint32_t tqChatRightsFromProperties(const char *userDn, RKF_FIELD *properties)
{
    const char *owner = tqChatText(tqFieldFind(TQ_TAG_CHAT_OWNER, properties));
    if (owner && *owner && userDn && UTF8CompareNoCase(owner, userDn, 0) == 0) return TQ_CHAT_ALL_RIGHTS;
    uint32_t rights = TQ_CHAT_DEFAULT_RIGHTS;
    RKF_FIELD *access = tqFieldFind(TQ_TAG_CHAT_ACCESS, properties);
    if (!access || access->method == RKF_METHOD_OMIT || !tqFieldIsNested(access)) return rights;
    for (RKF_FIELD *e = reinterpret_cast<RKF_FIELD *>(access->value); e && e->tag; e++) {
        if (e->tag != TQ_TAG_CHAT_ACCESS_ENTRY) continue;
        const char *dn = tqChatEntryDn(e);
        if (!dn) continue;
        const char *text = tqChatText(tqFieldFind(TQ_TAG_RIGHTS, reinterpret_cast<RKF_FIELD *>(e->value)));
        uint32_t value = 0;
        if (text) tqChatDecimal(text, &value);
        if (strcmp(dn, "*") == 0) {
            // A "*" entry without a rights text leaves the fallback as it is.
            if (text) rights = value;
        } else if (userDn && UTF8CompareNoCase(dn, userDn, 0) == 0) {
            // An own entry without a rights text means no rights, not the default.
            return text ? value : 0;
        }
    }
    return rights;
}

// ---- reading the properties

TQRESULT tqChatNameRequest(RKMM_HANDLE chat, RKMM_HANDLE *user, RKF_FIELD **req, uint32_t needRights)
{
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLock(chat, &c);
    if (r) return r;
    *user = c->user;
    // The needed bits must be there together: with 6 needed and 2 held, 2 & 6 is 2 and the request
    // is refused. A need of 0 passes for everyone.
    if ((c->ownRights & needRights) != needRights) r = TQ_ERR_CHAT_NOT_OWNER;
    if (!r) r = tqFieldAddText(req, TQ_TAG_CHAT_NAME, c->name);
    tqChatUnlock(chat);
    // On failure the request is freed with whatever the caller had put in before.
    if (r) tqFieldListFree(req);
    return r;
}

TQRESULT tqChatTakeRoom(RKMM_HANDLE chat, RKF_FIELD *reply, bool always)
{
    RKF_FIELD *room = tqFieldFind(TQ_TAG_CHAT_ROOM, reply);
    bool has = room && tqFieldIsNested(room) && room->value;
    TQ_CHAT *c = nullptr;
    // Without a room in the reply, `always` decides: false leaves the object untouched, true
    // empties its properties and marks them as loaded.
    if (!has && !always) return 0;
    TQRESULT r = tqChatLock(chat, &c);
    if (r) return r;
    tqFieldListFree(&c->properties);
    if (has) {
        c->properties = reinterpret_cast<RKF_FIELD *>(room->value);
        // The list has moved to the room, so freeing the reply must not reach it.
        room->value = 0;
        room->length = 0;
        // Without a name and the owner rule, the own rights change only if the reply states them.
        tqChatTakeCounts(c, nullptr, false);
    }
    c->detailsLoaded = 1;
    tqChatUnlock(chat);
    return 0;
}

TQRESULT tqChatFetchDetails(RKMM_HANDLE chat)
{
    RKMM_HANDLE user = 0;
    RKF_FIELD *req = nullptr;
    TQRESULT r = tqChatNameRequest(chat, &user, &req, 0);
    if (r) return r;
    // Inside the callback no reply can come: the caller answers from what
    // the room already holds.
    if (tqTcpMayWait(user)) {
        tqFieldListFree(&req);
        // Reported as success although nothing was loaded; detailsLoaded keeps its value, so a
        // later call outside the callback can still fetch.
        return 0;
    }
    RKF_FIELD *reply = nullptr;
    // The room's lock is not held while waiting: tqChatNameRequest has released it, and
    // tqChatTakeRoom takes it again for the reply.
    r = tqChatSend(user, "chatproperties", &req, &reply);
    if (!r) r = tqChatTakeRoom(chat, reply, true);
    tqFieldListFree(&reply);
    return r;
}

// On success the caller holds the lock and has to release it with tqChatUnlock.
TQRESULT tqChatLockLoaded(RKMM_HANDLE chat, TQ_CHAT **record)
{
    TQRESULT r = tqChatLock(chat, record);
    if (r || (*record)->detailsLoaded) return r;
    // Released first, because the fetch locks the room itself and waits for the server.
    tqChatUnlock(chat);
    *record = nullptr;
    r = tqChatFetchDetails(chat);
    // The record is looked up afresh, as it may have changed meanwhile. Its details can still be
    // missing when the fetch was passed over inside the callback.
    return r ? r : tqChatLock(chat, record);
}

extern "C" int TQAPI TQRefreshChatDetails(RKMM_HANDLE chat)
{
    if (!chat) return TQ_ERR_ARG;
    // Asks the server even when the details are already loaded, unlike tqChatLockLoaded.
    return tqChatFetchDetails(chat);
}
