// Conference objects: creation, references, the lock, the last release and
// the member lists shared by every conference module.
#include "tqconf.h"

#include <new>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/chat/tqchat.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/contacts/userstat.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

namespace {

// A tag no list uses, given to an entry just before it is removed.

std::atomic<uint32_t> g_serial{0};

// Adapts tqConfAddRef, which answers with the handle or 0, to the error-code form registered for
// events. A conference whose count has already reached 0 reports TQ_ERR_RELEASED.
TQRESULT confEventAddRef(RKMM_HANDLE conference) { return tqConfAddRef(conference) ? 0 : TQ_ERR_RELEASED; }
void confEventRelease(RKMM_HANDLE *conference) { TQReleaseConference(conference); }
// The comma expression runs the registration during static initialization and yields true, so the
// bool exists just to trigger the call.
const bool g_confRefsInstalled = (tqEventSetObjectRefs(TQ_EVOBJ_CONFERENCE, confEventAddRef, confEventRelease), true);

// Only the exact text "1" counts as logged. A missing field, other text or a user that cannot be
// locked gives false, so creation goes on without the flag.
bool isLogged(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (tqUserLockToRead(user, &u)) return false;
    const char *text = tqFieldText(u->stored, TQ_TAG_ARCHIVING);
    bool logged = text && strcmp(text, "1") == 0;
    tqUserUnlock(user);
    return logged;
}

// Takes the conference out of its user's conference list.
void unlist(RKMM_HANDLE user, RKMM_HANDLE conference)
{
    // Takes the user lock, so the caller must not hold a conference lock here. The list entry
    // carries no reference of its own, hence nothing is released when it goes.
    TQ_USER *u = nullptr;
    if (!user || tqUserLock(user, &u)) return;
    RKF_FIELD *e = tqConfListFindHandle(u->conferences, conference);
    if (e) tqConfListRemove(&u->conferences, e);
    tqUserUnlock(user);
}

// Runs once the count is 0. Each list is emptied into an array first and its contact references
// are given back afterwards; the lock and the memory go last because everything before still reads
// the record.
void freeRecord(RKMM_HANDLE h, TQ_CONFERENCE *c)
{
    RKF_FIELD **lists[] = {&c->participants, &c->invitees, &c->ignored};
    for (RKF_FIELD **l : lists) {
        RKMM_HANDLE *contacts = nullptr;
        uint32_t n = 0;
        tqConfListTake(l, &contacts, &n);
        tqConfContactsRelease(&contacts, n);
    }
    tqMemFree(&c->topic);
    tqChatRelease(&c->chat);
    svLockDestroy(&c->lock);
    RKMEM_FREE(&h);
}

} // namespace

// ---- GUIDs

int tqConfGuidCompare(const TQ_GUID *a, const TQ_GUID *b) { return memcmp(a, b, sizeof *a); }

// An all-zero GUID means the conference has no identity yet, as with one fresh from
// TQCreateConference.
bool tqConfGuidIsSet(const TQ_GUID *guid)
{
    static const TQ_GUID zero = {};
    return memcmp(guid, &zero, sizeof zero) != 0;
}

bool tqConfIsLive(const TQ_CONFERENCE *c) { return !c->closed && tqConfGuidIsSet(&c->guid); }

// ---- the object

TQRESULT tqConfLock(RKMM_HANDLE conference, TQ_CONFERENCE **record)
{
    if (!record) return TQ_ERR_ARG;
    *record = nullptr;
    void *p = nullptr;
    // The generic object lock finds the lock inside the record by its offset, so tqConfUnlock must
    // pass the same offset. On failure *record stays null and there is nothing to unlock.
    TQRESULT r = tqObjectLock(conference, offsetof(TQ_CONFERENCE, lock), &p);
    if (!r) *record = static_cast<TQ_CONFERENCE *>(p);
    return r;
}

void tqConfUnlock(RKMM_HANDLE conference) { tqObjectUnlock(conference, offsetof(TQ_CONFERENCE, lock)); }

// Pins the memory without taking the conference lock; the count alone decides. Returns the same
// handle, now owning one more reference, or 0 when the object is already on its way out.
RKMM_HANDLE tqConfAddRef(RKMM_HANDLE conference)
{
    TQ_CONFERENCE *c = nullptr;
    if (!conference || RKMEM_LOCK(conference, &c) || !c) return 0;
    bool held = tqRefAcquire(c->references);
    RKMM_UNLOCK(conference);
    return held ? conference : 0;
}

extern "C" int TQAPI TQReleaseConference(RKMM_HANDLE *conference)
{
    if (!conference || !*conference) return 0;
    // The caller's variable is cleared before anything can fail, so a second release through it
    // does nothing.
    RKMM_HANDLE h = *conference;
    *conference = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = RKMEM_LOCK(h, &c);
    if (r || !c) return r ? r : TQ_ERR_ARG;
    if (!tqRefRelease(c->references)) {
        RKMM_UNLOCK(h);
        return 0;
    }
    // The last reference: nobody can take another (a count of 0 refuses
    // it), so the record is taken apart with no conference lock held.
    unlist(c->owner.load(), h);
    // Comes after unlist, so the user's list no longer offers the handle when its memory goes
    // away.
    freeRecord(h, c);
    return 0;
}

TQRESULT tqConfCreate(RKMM_HANDLE user, const TQ_GUID *guid, RKMM_HANDLE *out)
{
    if (!user || !guid || !out) return TQ_ERR_ARG;
    *out = 0;
    // Read before the record exists, so the user lock is taken and dropped on its own and a
    // failure needs no cleanup.
    bool logged = isLogged(user);
    RKMM_HANDLE h = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED(sizeof(TQ_CONFERENCE), &h, &c);
    if (r) return r;
    // The allocation is raw memory; placement new constructs the members, including the atomic
    // ones, before any is assigned.
    new (c) TQ_CONFERENCE();
    c->guid = *guid;
    // This one reference belongs to the caller through *out. The entry in the user's conference
    // list below does not add another.
    c->references = 1;
    c->owner = user;
    c->flags = logged ? TQ_CONF_LOGGED : 0;
    // Pre-increment on the atomic gives each creation its own number, starting at 1.
    c->serial = ++g_serial;
    r = svLockCreate(&c->lock);
    if (r) {
        RKMEM_FREE(&h);
        return r;
    }
    RKMM_UNLOCK(h);
    TQ_USER *u = nullptr;
    r = tqUserLock(user, &u);
    if (!r) {
        r = tqFieldAdd(&u->conferences, TQ_TAG_TABLE_HANDLE, 0, 0, 0, h, RKF_TYPE_OBJECT);
        tqUserUnlock(user);
    }
    // A zero GUID stays out of the table, since conferences without an identity would share one
    // key. Such a conference is only in the user's list until it is registered under a real GUID.
    if (!r && tqConfGuidIsSet(guid)) r = tqConfTableAdd(user, guid, h);
    if (r) {
        // Dropping the single reference runs the full teardown, which also takes the handle back
        // out of the user's list; if listing itself failed, unlist simply finds no entry.
        TQReleaseConference(&h);
        return r;
    }
    *out = h;
    return 0;
}

// Hands out a copy the caller frees with tqMemFree, so the text stays valid after the user lock is
// dropped. A user without an own DN gives TQ_ERR_ARG.
TQRESULT tqConfOwnDn(RKMM_HANDLE user, char **dn)
{
    *dn = nullptr;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    r = u->ownDn ? tqStrDup(dn, u->ownDn, 0) : TQ_ERR_ARG;
    tqUserUnlock(user);
    return r;
}

TQRESULT tqConfOwnContact(RKMM_HANDLE user, RKMM_HANDLE *contact)
{
    *contact = 0;
    char *dn = nullptr;
    TQRESULT r = tqConfOwnDn(user, &dn);
    if (!r) r = tqContactGetForDN(user, dn, contact);
    tqMemFree(&dn);
    return r;
}

TQRESULT tqConfContactDn(RKMM_HANDLE contact, char **dn)
{
    *dn = nullptr;
    TQ_CONTACT *k = nullptr;
    TQRESULT r = tqContactLock(contact, &k);
    if (r) return r;
    r = tqStrDup(dn, k->name, 0);
    tqContactUnlock(contact);
    return r;
}

// False also covers a null DN and a contact that cannot be locked, so it does not prove that the
// names differ.
bool tqConfContactIsDn(RKMM_HANDLE contact, const char *dn)
{
    TQ_CONTACT *k = nullptr;
    if (!dn || tqContactLock(contact, &k)) return false;
    bool same = UTF8CompareNoCase(k->name, dn, 0) == 0;
    tqContactUnlock(contact);
    return same;
}

// A local conference holding the own contact with rights 0.
extern "C" int TQAPI TQCreateConference(RKMM_HANDLE user, RKMM_HANDLE *conference)
{
    if (!user || !conference) return TQ_ERR_ARG;
    *conference = 0;
    TQ_GUID zero = {};
    RKMM_HANDLE own = 0;
    // The own contact is looked up before the conference is made, because that lookup takes the
    // user lock and must not run under the conference lock.
    TQRESULT r = tqConfOwnContact(user, &own);
    if (!r) r = tqConfCreate(user, &zero, conference);
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(*conference, &c)) == 0) {
        r = tqConfListAppend(&c->participants, own, 0);
        // The list entry now owns the contact reference; clearing the local keeps the release
        // below from giving it back a second time.
        if (!r) own = 0;
        tqConfUnlock(*conference);
    }
    tqContactRelease(&own);
    return r;
}

TQRESULT tqConfCreateOfKind(RKMM_HANDLE user, uint32_t kind, RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    // Notifications need no right. For the rest, the right is checked before anything is created:
    // TQ_CONF_SYSTEM needs the system right, any other kind the broadcast right.
    if (!(kind & TQ_CONF_NOTIFY)) {
        uint32_t broadcast = 0, system = 0;
        TQRESULT r = (TQRESULT)TQCanUserBroadcast(user, &broadcast, &system);
        if (r) return r;
        if ((kind & TQ_CONF_SYSTEM) ? !system : !broadcast) return TQ_ERR_NO_RIGHT;
    }
    RKMM_HANDLE h = 0;
    TQRESULT r = (TQRESULT)TQCreateConference(user, &h);
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(h, &c)) == 0) {
        c->flags |= kind;
        tqConfUnlock(h);
    }
    // The release also sets h to 0, so *out is 0 on every failure from here.
    if (r) TQReleaseConference(&h);
    *out = h;
    return r;
}

extern "C" int TQAPI TQCreateBroadcast(RKMM_HANDLE user, int system, RKMM_HANDLE *conference)
{
    if (!user || !conference) return TQ_ERR_ARG;
    return tqConfCreateOfKind(user, system ? TQ_CONF_SYSTEM : TQ_CONF_BROADCAST, conference);
}

// On success the owner's memory stays locked, and the caller must end that with RKMM_UNLOCK on
// *user. The conference lock is dropped before the owner is pinned, so the two are not held
// together.
TQRESULT tqConfPinOwner(RKMM_HANDLE conference, RKMM_HANDLE *user)
{
    *user = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    RKMM_HANDLE owner = c->owner.load();
    tqConfUnlock(conference);
    void *p = nullptr;
    if (!owner || RKMEM_LOCK(owner, &p) || !p) return TQ_ERR_ARG;
    *user = owner;
    return 0;
}

TQRESULT tqConfPinOwnerUnless(RKMM_HANDLE conference, uint32_t refused, uint32_t *flags, RKMM_HANDLE *user)
{
    *user = 0;
    TQ_CONFERENCE *c = nullptr;
    TQRESULT r = tqConfLock(conference, &c);
    if (r) return r;
    *flags = c->flags;
    tqConfUnlock(conference);
    // *flags is already filled in, so a caller can still see which kind was refused. One common
    // bit is enough: with refused covering two flags, a conference carrying either is turned away.
    if (*flags & refused) return TQ_ERR_NOT_SUPPORTED;
    return tqConfPinOwner(conference, user);
}

// The caller holds the conference lock, as the list is walked in place. Selector 0 searches the
// participants, any other value the invitees. Equal handles match at once; otherwise the DN is
// compared, since two handles may name the same contact. A member that cannot be locked ends the
// search with its error.
TQRESULT tqConfHasContact(TQ_CONFERENCE *c, RKMM_HANDLE contact, int selector, int *found)
{
    if (!c || !contact || !found) return TQ_ERR_ARG;
    *found = 0;
    char *dn = nullptr;
    TQRESULT r = tqConfContactDn(contact, &dn);
    if (r) return r;
    const uint32_t key = tqConfDnKey(dn);
    RKF_FIELD *list = selector == 0 ? c->participants : c->invitees;
    for (RKF_FIELD *e = list; e && e->tag && !r; e++) {
        if (!e->value || e->type != RKF_TYPE_OBJECT) continue;
        if (e->value == contact) {
            *found = 1;
            break;
        }
        // The entry's length slot holds the key from tqConfDnKey. Two different non-zero keys
        // prove different names and save a contact lock; a 0 on either side means unknown, and
        // equal keys may collide, so both go on to the full comparison.
        if (key && e->length && e->length != key) continue;
        TQ_CONTACT *k = nullptr;
        if ((r = tqContactLock(e->value, &k)) != 0) break;
        *found = UTF8CompareNoCase(k->name, dn, 0) == 0;
        tqContactUnlock(e->value);
        if (*found) break;
    }
    tqMemFree(&dn);
    return r;
}

// ---- member lists

uint32_t tqConfDnKey(const char *dn)
{
    // A 32-bit FNV-1a hash over the name with ASCII capitals folded, so "CN=A" and "cn=a" share a
    // key, in step with the case-blind comparison.
    uint32_t h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)dn; p && *p; p++) {
        // Case folding beyond ASCII cannot be done byte by byte, so such a name gets 0 and is
        // compared in full.
        if (*p >= 0x80) return 0;
        const unsigned char folded = *p >= 'A' && *p <= 'Z' ? (unsigned char)(*p + 32) : *p;
        h = (h ^ folded) * 16777619u;
    }
    // Setting the low bit keeps 0 free for "no key". Hashes 6 and 7 both become 7, which costs one
    // extra comparison and no wrong answer.
    return h | 1u;
}

// The key of a contact's DN; 0 for a folder, whose name may change.
static uint32_t contactKey(RKMM_HANDLE contact)
{
    TQ_CONTACT *k = nullptr;
    if (tqContactLock(contact, &k)) return 0;
    const uint32_t key = k->kind.load() == TQ_CONTACT_USER ? tqConfDnKey(k->name) : 0;
    tqContactUnlock(contact);
    return key;
}

// On success the entry takes over the caller's contact reference; on failure the caller still owns
// it. Locks the contact briefly to compute the key, and does not look for duplicates.
TQRESULT tqConfListAppend(RKF_FIELD **list, RKMM_HANDLE contact, uint8_t flags)
{
    return tqFieldAdd(list, TQ_TAG_TABLE_HANDLE, contactKey(contact), 0, flags, contact, RKF_TYPE_OBJECT);
}

uint32_t tqConfListActive(const RKF_FIELD *list)
{
    // Entries marked RKF_METHOD_OMIT stay in the list but do not count as members.
    uint32_t n = 0;
    for (const RKF_FIELD *e = list; e && e->tag; e++)
        if (e->value && e->method != RKF_METHOD_OMIT) n++;
    return n;
}

uint32_t tqConfLimit(uint32_t flags)
{
    return (flags & (TQ_CONF_BROADCAST | TQ_CONF_NOTIFY | TQ_CONF_CHAT)) ? TQ_CONF_LIMIT_LARGE : TQ_CONF_LIMIT;
}

uint32_t tqConfSeatsTaken(const TQ_CONFERENCE *c)
{
    // Invitees hold seats except in broadcasts and notifications: 2 participants and 3 invitees
    // take 5 seats normally, 2 in a broadcast. Chat is not in this test although tqConfLimit gives
    // it the large limit.
    bool large = c->flags & (TQ_CONF_BROADCAST | TQ_CONF_NOTIFY);
    return tqConfListActive(c->participants) + (large ? 0 : tqConfListActive(c->invitees));
}

bool tqConfAddsLocally(uint32_t flags, uint32_t seatsTaken)
{
    // With at most one seat taken, normally the own contact, there is nobody else in the
    // conference yet. A chat room does not qualify through this rule however few are in it.
    return (flags & (TQ_CONF_BROADCAST | TQ_CONF_NOTIFY)) || (seatsTaken <= 1 && !(flags & TQ_CONF_CHAT));
}

RKF_FIELD *tqConfListFindHandle(RKF_FIELD *list, RKMM_HANDLE contact)
{
    for (RKF_FIELD *e = list; e && e->tag; e++)
        if (e->type == RKF_TYPE_OBJECT && e->value == contact) return e;
    return nullptr;
}

// Does not release the contact: a caller that owns the entry's reference must save the handle
// first, because it is cleared here. The entry must belong to this list.
void tqConfListRemove(RKF_FIELD **list, RKF_FIELD *entry)
{
    entry->value = 0;
    tqFieldListDrop(list, entry);
}

// Moves the references out so that they can be released after the conference lock is dropped,
// through tqConfContactsRelease. The list ends up empty either way. *count may be below the number
// of fields, as entries without a contact are skipped.
void tqConfListTake(RKF_FIELD **list, RKMM_HANDLE **contacts, uint32_t *count)
{
    *contacts = nullptr;
    *count = 0;
    uint32_t n = tqFieldCount(*list);
    if (n) *contacts = static_cast<RKMM_HANDLE *>(tqMemAlloc(n * sizeof(RKMM_HANDLE)));
    for (RKF_FIELD *e = *list; *contacts && e && e->tag; e++) {
        if (e->type == RKF_TYPE_OBJECT && e->value) (*contacts)[(*count)++] = e->value;
        // Cleared so that freeing the list below finds no handle that now belongs to the array.
        e->value = 0;
    }
    // Out of memory: the references are given back here, not lost.
    if (!*contacts)
        for (RKF_FIELD *e = *list; e && e->tag; e++) {
            RKMM_HANDLE k = e->type == RKF_TYPE_OBJECT ? e->value : 0;
            tqContactRelease(&k);
        }
    tqFieldListFree(list);
}

// Accepts the null array that tqConfListTake leaves for an empty list, and frees the array itself
// too.
void tqConfContactsRelease(RKMM_HANDLE **contacts, uint32_t count)
{
    for (uint32_t i = 0; *contacts && i < count; i++) tqContactRelease(&(*contacts)[i]);
    tqMemFree(contacts);
}

TQRESULT tqConfSubscribe(RKMM_HANDLE contact)
{
    RKMM_HANDLE record = 0;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    if (!r) r = tqStatusSubscribe(record);
    tqStatusRelease(&record);
    return r;
}

void tqConfUnsubscribe(RKMM_HANDLE contact)
{
    RKMM_HANDLE record = 0;
    if (tqContactStatusRecord(contact, &record) == 0) tqStatusUnsubscribe(record);
    tqStatusRelease(&record);
}

void tqConfWatch(RKMM_HANDLE contact)
{
    // The hold is taken only after the subscription succeeded, so that tqConfUnwatch has a
    // matching pair to undo.
    if (tqConfSubscribe(contact) == 0) tqContactStatusHold(contact);
}

// Same pairing as tqConfWatch, but through tqStatusSubscribeSoon, and the status record is
// released before the hold is taken.
void tqConfWatchSoon(RKMM_HANDLE contact)
{
    RKMM_HANDLE record = 0;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    if (!r) r = tqStatusSubscribeSoon(record);
    tqStatusRelease(&record);
    if (!r) tqContactStatusHold(contact);
}

void tqConfUnwatch(RKMM_HANDLE contact)
{
    tqContactStatusDrop(contact);
    tqConfUnsubscribe(contact);
}

// ---- request building and reply reading

TQRESULT tqConfAddText(RKF_FIELD **list, uint16_t tag, const char *text, uint8_t method)
{
    char *copy = nullptr;
    TQRESULT r = text ? tqStrDup(&copy, text, 0) : 0;
    if (r) return r;
    // The length includes the terminator, so "abc" is stored as 4; a null text becomes a field
    // with length 0 and no value. The field owns the copy once the add succeeds, otherwise it is
    // freed here.
    r = tqFieldAdd(list, tag, copy ? (uint32_t)strlen(copy) + 1 : 0, method, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
    if (r) tqMemFree(&copy);
    return r;
}

// Builds one TQ_TAG_CONF field whose nested list holds extraBefore, the GUID as text, then
// extraAfter, in that order. After success the nested list belongs to *list; any failure frees it.
TQRESULT tqConfAddRef128(RKF_FIELD **list, const TQ_GUID *guid, RKF_FIELD *extraBefore, RKF_FIELD *extraAfter)
{
    char text[TQ_GUID_TEXT_SIZE];
    tqGuidToText(text, guid);
    RKF_FIELD *nested = nullptr;
    TQRESULT r = extraBefore ? tqFieldListAppend(&nested, extraBefore) : 0;
    if (!r) r = tqConfAddText(&nested, TQ_TAG_OBJECT_ID, text);
    if (!r && extraAfter) r = tqFieldListAppend(&nested, extraAfter);
    if (!r) r = tqFieldAdd(list, TQ_TAG_CONF, tqFieldCount(nested), 0, 0, (uintptr_t)nested, RKF_TYPE_LIST);
    if (r) tqFieldListFree(&nested);
    return r;
}

// Skips omitted fields, fields of other types and empty ones, and goes on to a later field with
// the same tag. The result points into the caller's list and lives no longer than it.
RKF_FIELD *tqConfNested(RKF_FIELD *list, uint16_t tag)
{
    for (RKF_FIELD *f = list; f && f->tag; f++)
        if (f->tag == tag && f->method != RKF_METHOD_OMIT && (f->type == RKF_TYPE_LIST || f->type == RKF_TYPE_MULTI) &&
            f->value)
            return f;
    return nullptr;
}

RKF_FIELD *tqConfNestedList(RKF_FIELD *list, uint16_t tag)
{
    RKF_FIELD *f = tqConfNested(list, tag);
    return f ? reinterpret_cast<RKF_FIELD *>(f->value) : nullptr;
}

// Parsing stops at the first character that is not a digit, so "12x" gives 12; null or text
// without a number gives 0, which cannot be told from a real 0.
uint32_t tqConfDecimal(const char *text) { return text ? (uint32_t)strtoul(text, nullptr, 10) : 0; }
