// Making, copying, duplicating and releasing events.
#include "tqevent.h"

#include <string.h>

#include <new>

#include "toolkit/tqmem.h"
#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

TQRESULT tqEventCreate(uint32_t code, int stamp, RKMM_HANDLE *event, TQ_EVENT **record)
{
    if (!event || !record) return TQ_ERR_ARG;
    *event = 0;
    *record = nullptr;
    TQ_EVENT *e = nullptr;
    // The new block comes back locked, so each path that gets past this line owes an unlock before
    // the handle is passed on or released.
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_EVENT), event, &e);
    if (r) return r;
    // The atomic is constructed in place because the block is raw memory; TQReleaseEvent destroys
    // it by hand before the block is freed.
    new (&e->references) std::atomic<uint16_t>(1);
    e->code = code;
    if (stamp) e->time = RkdateGetTime();
    *record = e;
    return 0;
}

TQRESULT tqEventSetObject(TQ_EVENT *record, TQ_EVENT_OBJECT kind, RKMM_HANDLE object)
{
    if (!record || kind < 0 || kind >= TQ_EVOBJ_COUNT) return TQ_ERR_ARG;
    // A null object is a success that leaves the member as it is, it does not clear it.
    // tqEventDuplicate relies on this to pass every member through without checking.
    if (!object) return 0;
    TQRESULT r = tqEventObjectAddRef(kind, object);
    if (r) return r;
    // The new reference is taken before the old one is given back. Were the same object set twice,
    // the other order could drop its last reference and then store a dead handle.
    tqEventObjectRelease(kind, &record->objects[kind]);
    record->objects[kind] = object;
    return 0;
}

TQRESULT tqEventSetSource(TQ_EVENT *record, const char *dn)
{
    if (!record) return TQ_ERR_ARG;
    char *copy = nullptr;
    TQRESULT r = tqStrDup(&copy, dn, 0);
    if (r) return r;
    // The old DN goes only once the copy exists, so a failed copy leaves the event unchanged.
    tqMemFree(&record->sourceDn);
    record->sourceDn = copy;
    return 0;
}

static void freeCertificate(RKMM_HANDLE *block)
{
    if (!*block) return;
    TQ_EVENT_CERTIFICATE *c = nullptr;
    if (RKMEM_LOCK(*block, &c) == 0 && c) {
        // The bytes are an allocation of their own, reachable only through the block, so they go
        // before it.
        tqMemFree(&c->der);
        RKMM_UNLOCK(*block);
    }
    RKMEM_FREE(block);
}

TQRESULT tqEventSetCertificate(TQ_EVENT *record, const uint8_t *der, uint32_t length)
{
    // Null bytes are accepted with length 0: the block then holds length 0 and a single zero byte.
    if (!record || (!der && length)) return TQ_ERR_ARG;
    uint8_t *copy = static_cast<uint8_t *>(tqMemAlloc((size_t)length + 1));
    if (!copy) return TQ_ERR_NOMEM;
    if (length) memcpy(copy, der, length);
    copy[length] = 0;
    RKMM_HANDLE block = 0;
    TQ_EVENT_CERTIFICATE *c = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_EVENT_CERTIFICATE), &block, &c);
    if (r) {
        tqMemFree(&copy);
        return r;
    }
    c->length = length;
    c->der = copy;
    RKMM_UNLOCK(block);
    // The old certificate is replaced only when the new block is complete; the failures above
    // leave it in place.
    freeCertificate(&record->certificate);
    record->certificate = block;
    return 0;
}

int TQAPI TQCopyEvent(RKMM_HANDLE event, RKMM_HANDLE *copy)
{
    if (!copy) return TQ_ERR_ARG;
    *copy = 0;
    if (!event) return 0;
    TQ_EVENT *e = nullptr;
    TQRESULT r = RKMEM_LOCK(event, &e);
    if (r) return r;
    // No new record is made: the copy is the same handle with the count raised, say from 1 to 2,
    // and each holder must call TQReleaseEvent once. Use tqEventDuplicate for a record that can be
    // changed separately.
    bool held = tqRefAcquire(e->references);
    RKMM_UNLOCK(event);
    if (!held) return TQ_ERR_RELEASED;
    *copy = event;
    return 0;
}

// Gives back everything the event owns, in the order the event names it.
static void freeMembers(TQ_EVENT *e)
{
    tqMemFree(&e->sourceDn);
    static const TQ_EVENT_OBJECT order[] = {TQ_EVOBJ_CONFERENCE,   TQ_EVOBJ_MESSAGE, TQ_EVOBJ_FILE,
                                            TQ_EVOBJ_CONTACT,      TQ_EVOBJ_HISTORY_FILE,
                                            TQ_EVOBJ_CHAT,         TQ_EVOBJ_NOTIFICATION};
    for (TQ_EVENT_OBJECT k : order) tqEventObjectRelease(k, &e->objects[k]);
    freeCertificate(&e->certificate);
    tqFieldListFree(&e->attribute);
}

int TQAPI TQReleaseEvent(RKMM_HANDLE *event)
{
    if (!event || !*event) return 0;
    TQ_EVENT *e = nullptr;
    TQRESULT r = RKMEM_LOCK(*event, &e);
    if (r) return r;
    // With a count of 2 the first release stops here and only clears the caller's handle; the
    // second takes the count to 0 and goes on to free the members and the block.
    if (!tqRefRelease(e->references)) {
        RKMM_UNLOCK(*event);
        *event = 0;
        return 0;
    }
    freeMembers(e);
    e->references.~atomic();
    RKMM_UNLOCK(*event);
    return RKMEM_FREE(event);
}

TQRESULT tqEventDuplicate(RKMM_HANDLE event, RKMM_HANDLE *copy)
{
    if (!copy) return TQ_ERR_ARG;
    *copy = 0;
    if (!event) return TQ_ERR_ARG;
    TQ_EVENT *src = nullptr;
    TQRESULT r = RKMEM_LOCK(event, &src);
    if (r) return r;
    RKMM_HANDLE made = 0;
    TQ_EVENT *dst = nullptr;
    // No stamp, since the duplicate keeps the time of the event it is made from.
    r = tqEventCreate(src->code, 0, &made, &dst);
    if (!r) {
        dst->time = src->time;
        r = tqEventSetSource(dst, src->sourceDn);
        for (int k = 0; !r && k < TQ_EVOBJ_COUNT; k++)
            r = tqEventSetObject(dst, (TQ_EVENT_OBJECT)k, src->objects[k]);
        if (!r) r = tqFieldListCopy(&dst->attribute, src->attribute, 1);
        RKMM_UNLOCK(made);
        // The release gives back the DN and the object references taken before the failing step.
        // It locks the handle itself, so the creation lock is dropped first.
        if (r) TQReleaseEvent(&made);
    }
    RKMM_UNLOCK(event);
    *copy = made;
    return r;
}
