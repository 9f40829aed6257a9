// Contact arrays (handles that other modules return, each holding one
// reference, ended by 0) and the attribute arrays a caller builds to name
// several users at once, with their presence subscriptions.
#include <string.h>

#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

namespace {

// The first successful add settles which sort an array holds; adds of the other sort are refused
// from then on.
enum : uint8_t { KIND_EMPTY = 0, KIND_DNS = 1, KIND_CONTACTS = 2 };

// Only the list that kind names is in use, and it owns what its fields carry: the texts are
// allocated copies, the handles hold references that the release gives back.
typedef struct TQ_ATTRIBUTE_ARRAY {
    RKMM_HANDLE user;
    RKF_FIELD *dns;      // tag 153 texts
    RKF_FIELD *contacts; // tag 6001 contact handles, one reference each
    uint8_t kind;
} TQ_ATTRIBUTE_ARRAY;

// The status records an attribute array names (one reference each); the
// array is the caller's and stays until the caller releases it.
TQRESULT recordsOf(RKMM_HANDLE array, RKMM_HANDLE *user, std::vector<RKMM_HANDLE> &records)
{
    TQ_ATTRIBUTE_ARRAY *a = nullptr;
    if (!array || RKMEM_LOCK(array, &a) || !a) return TQ_ERR_ARG;
    *user = a->user;
    TQRESULT r = a->kind ? tqStatusRecordsOf(a->user, a->kind == KIND_DNS ? a->dns : a->contacts, records) : 0;
    RKMM_UNLOCK(array);
    return r;
}

// Resolves the array to status records and makes one request for all of them; an array that names
// nobody succeeds without a request. The releases run whatever the outcome, so records gathered
// before an error are given back too.
int subscribeArray(RKMM_HANDLE array, bool subscribe)
{
    RKMM_HANDLE user = 0;
    std::vector<RKMM_HANDLE> records;
    TQRESULT r = recordsOf(array, &user, records);
    if (!r && !records.empty()) r = tqStatusSubscribeRecords(user, records.data(), records.size(), subscribe);
    for (RKMM_HANDLE h : records) tqStatusRelease(&h);
    return r;
}

} // namespace

// Takes its own reference on each contact it stores. Contacts that can no longer be referenced are
// left out: of A, B, C with B being destroyed, the array holds A, C, 0.
TQRESULT tqContactArrayMake(const RKMM_HANDLE *contacts, uint32_t count, RKMM_HANDLE *array)
{
    if (!array) return TQ_ERR_ARG;
    *array = 0;
    RKMM_HANDLE h = 0;
    RKMM_HANDLE *slots = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)((count + 1) * sizeof(RKMM_HANDLE)), &h, &slots);
    if (r) return r;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++)
        if (tqContactAddRef(contacts[i])) slots[n++] = contacts[i];
    slots[n] = 0;
    RKMM_UNLOCK(h);
    *array = h;
    return 0;
}

// Hands out a fresh block, ended by 0, with one new reference per contact; the caller frees the
// block and releases the handles. An array of DNs, or one nothing was added to, is refused.
TQRESULT tqAttributeArrayContacts(RKMM_HANDLE array, RKMM_HANDLE **contacts, uint32_t *count)
{
    if (!contacts || !count) return TQ_ERR_ARG;
    *contacts = nullptr;
    *count = 0;
    TQ_ATTRIBUTE_ARRAY *a = nullptr;
    if (!array || RKMEM_LOCK(array, &a) || !a) return TQ_ERR_ARG;
    TQRESULT r = a->kind == KIND_CONTACTS ? 0 : TQ_ERR_BAD_TEXT;
    RKMM_HANDLE *block = nullptr;
    if (!r) {
        block = static_cast<RKMM_HANDLE *>(tqMemAlloc((tqFieldCount(a->contacts) + 1) * sizeof(RKMM_HANDLE)));
        if (!block) r = TQ_ERR_NOMEM;
    }
    uint32_t n = 0;
    // The test of r also keeps the loop from writing to a null block after a failed allocation.
    for (RKF_FIELD *f = a->contacts; !r && f && f->tag; f++)
        if (f->type == RKF_TYPE_OBJECT && f->value && tqContactAddRef(f->value)) block[n++] = f->value;
    if (block) block[n] = 0;
    RKMM_UNLOCK(array);
    *contacts = block;
    *count = n;
    return r;
}

extern "C" int TQAPI TQGetContactFromContactArray(RKMM_HANDLE array, uint32_t index, RKMM_HANDLE *contact)
{
    if (!array || !contact) return TQ_ERR_ARG;
    *contact = 0;
    RKMM_HANDLE *slots = nullptr;
    if (RKMEM_LOCK(array, &slots) || !slots) return TQ_ERR_ARG;
    uint32_t i = 0;
    while (i < index && slots[i]) i++;
    // The walk stops at the closing 0, so with two contacts an index of 5 ends at slot 2 and gives
    // TQ_ERR_INDEX.
    RKMM_HANDLE h = slots[i];
    RKMM_UNLOCK(array);
    if (!h) return TQ_ERR_INDEX;
    if (!tqContactAddRef(h)) return TQ_ERR_NO_OBJECT;
    *contact = h;
    return 0;
}

extern "C" int TQAPI TQReleaseContactArray(RKMM_HANDLE *array)
{
    if (!array) return TQ_ERR_ARG;
    // The caller's handle is cleared first, so a second release through the same variable finds 0
    // and succeeds.
    RKMM_HANDLE h = *array;
    *array = 0;
    if (!h) return 0;
    RKMM_HANDLE *slots = nullptr;
    if (RKMEM_LOCK(h, &slots) || !slots) return TQ_ERR_ARG;
    for (RKMM_HANDLE *s = slots; *s; s++) tqContactRelease(s);
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
    return 0;
}

extern "C" int TQAPI TQInitializeAttributeArray(RKMM_HANDLE user, RKMM_HANDLE *array)
{
    if (!array) return TQ_ERR_ARG;
    *array = 0;
    if (!user) return TQ_ERR_ARG;
    RKMM_HANDLE h = 0;
    TQ_ATTRIBUTE_ARRAY *a = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_ATTRIBUTE_ARRAY), &h, &a);
    if (r) return r;
    a->user = user;
    RKMM_UNLOCK(h);
    *array = h;
    return 0;
}

extern "C" int TQAPI TQReleaseAttributeArray(RKMM_HANDLE *array)
{
    if (!array) return TQ_ERR_ARG;
    RKMM_HANDLE h = *array;
    *array = 0;
    if (!h) return 0;
    TQ_ATTRIBUTE_ARRAY *a = nullptr;
    if (RKMEM_LOCK(h, &a) || !a) return TQ_ERR_ARG;
    tqFieldListFree(&a->dns);
    // The handles are gathered before the list that carries them is freed, and released only after
    // the array is unlocked and gone, so no contact is released under the array's lock.
    std::vector<RKMM_HANDLE> contacts;
    for (RKF_FIELD *f = a->contacts; f && f->tag; f++)
        if (f->type == RKF_TYPE_OBJECT && f->value) contacts.push_back(RKMM_HANDLE(f->value)); // a copy: fields are packed
    tqFieldListFree(&a->contacts);
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
    for (RKMM_HANDLE c : contacts) tqContactRelease(&c);
    return 0;
}

// Adds a copy of the DN, so the caller's text is not needed after the call. Each way out either
// frees the copy or has passed it to the list.
extern "C" int TQAPI TQAddOIDToArray(RKMM_HANDLE array, const void *dn)
{
    if (!array || !dn) return TQ_ERR_ARG;
    char *text = nullptr;
    TQRESULT r = tqApiTextDup(dn, &text);
    if (r) return r;
    if (!text || !*text) {
        tqMemFree(&text);
        return TQ_ERR_ARG;
    }
    TQ_ATTRIBUTE_ARRAY *a = nullptr;
    r = RKMEM_LOCK(array, &a);
    if (r || !a) {
        tqMemFree(&text);
        return TQ_ERR_ARG;
    }
    if (a->kind == KIND_CONTACTS) r = TQ_ERR_BAD_TEXT;
    if (!r) r = tqFieldAdd(&a->dns, TQ_TAG_DN, (uint32_t)strlen(text) + 1, 0, 0, (uintptr_t)text, RKF_TYPE_TEXT);
    // The kind is settled only now, so a failed first add leaves the array open to either sort.
    // The list owns the text from here, and the cleared pointer keeps the free below off it.
    if (!r) {
        a->kind = KIND_DNS;
        text = nullptr;
    }
    RKMM_UNLOCK(array);
    tqMemFree(&text);
    return r;
}

extern "C" int TQAPI TQAddContactToArray(RKMM_HANDLE array, RKMM_HANDLE contact)
{
    if (!array || !contact) return TQ_ERR_ARG;
    TQ_ATTRIBUTE_ARRAY *a = nullptr;
    if (RKMEM_LOCK(array, &a) || !a) return TQ_ERR_ARG;
    TQRESULT r = a->kind == KIND_DNS ? TQ_ERR_BAD_TEXT : 0;
    // A contact being destroyed adds nothing; the call still succeeds.
    bool referenced = !r && tqContactAddRef(contact);
    if (referenced) r = tqFieldAdd(&a->contacts, TQ_TAG_ARRAY_HANDLE, 0, 0, 0, contact, RKF_TYPE_OBJECT);
    // Also set when the contact could not be referenced, so even then later DNs are refused.
    if (!r) a->kind = KIND_CONTACTS;
    RKMM_UNLOCK(array);
    // The list did not take the reference, so it is given back here, after the unlock.
    if (r && referenced) tqContactRelease(&contact);
    return r;
}

extern "C" int TQAPI TQSubscribeToArray(RKMM_HANDLE array) { return subscribeArray(array, true); }

extern "C" int TQAPI TQUnsubscribeFromArray(RKMM_HANDLE array) { return subscribeArray(array, false); }
