// The user's devices (the other connections of the same account), signing
// them off, whether the session is encrypted, and the advanced
// authentication data of a login that needs more factors.
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

// The record behind a device handle: copies, so it outlives list changes.
typedef struct TQ_DEVICE {
    // The three texts are copies owned by this object: TQGetDevice duplicates them from the record
    // and TQReleaseDevice frees each one before the object.
    char *name;
    char *userAgent;
    char *address;
    // The three numbers are read through a member offset as uint32_t by tqDeviceNumber, so their
    // type must not change alone.
    uint32_t type;
    uint32_t loginTime;
    // Holds 1 for the record of this very session; TQLogoutOtherDevice refuses such a device.
    uint32_t isMe;
} TQ_DEVICE;

namespace {

// A record without the field, or with a number other than 1, counts as another device and may be
// removed.
bool isMe(RKF_FIELD *record)
{
    uint32_t me = 0;
    return tqFieldNumber(record, TQ_TAG_DEVICE_IS_ME, &me) && me == 1;
}

// A tag that no record of the list carries, to name one record for removal.
uint16_t unusedTag(RKF_FIELD *list)
{
    // Starts at 1 because tag 0 ends a list. With the tags 1, 2 and 5 in use the result is 3.
    for (uint16_t tag = 1;; tag++)
        if (!tqFieldFind(tag, list)) return tag;
}

// Removes the device records the predicate names (those with a nested
// list only); an empty list is freed. Under the user lock.
template <typename Pred> void removeDevices(RKF_FIELD **devices, Pred pred, bool firstOnly)
{
    // The list pointer is read again on each turn, since a removal gets its address and may change
    // it. The index moves on only past a record that stays; after a removal the next record stands
    // at the same index.
    for (uint32_t i = 0; *devices && (*devices)[i].tag;) {
        RKF_FIELD *f = &(*devices)[i];
        if (tqFieldIsNested(f) && f->value && pred(reinterpret_cast<RKF_FIELD *>(f->value))) {
            // Removal goes by tag, and device records may share one. Giving this record a tag of
            // its own first keeps the removal from hitting a neighbour.
            f->tag = unusedTag(*devices);
            tqFieldListRemove(devices, f->tag);
            if (firstOnly) break;
            continue;
        }
        i++;
    }
    if (*devices && !(*devices)[0].tag) tqFieldListFree(devices);
}

// The lock's own error code is dropped: a failure is TQ_ERR_ARG for the caller. After success the
// caller must unlock the handle or free it.
TQRESULT lockDevice(RKMM_HANDLE device, TQ_DEVICE **d)
{
    if (!device || RKMEM_LOCK(device, d) || !*d) return TQ_ERR_ARG;
    return 0;
}

} // namespace

extern "C" int TQAPI TQIsUserSecure(RKMM_HANDLE user, uint32_t *secure)
{
    if (!user || !secure) return TQ_ERR_ARG;
    *secure = 0;
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    // A successful get must be matched by tqConnPut, so the flag is read between the two and
    // nothing returns in between.
    TQRESULT r = tqConnGet(user, &u, &c);
    if (r) return r;
    *secure = c->tls;
    tqConnPut(user, c);
    return 0;
}

extern "C" int TQAPI TQGetDeviceCount(RKMM_HANDLE user, uint32_t *count)
{
    if (!user || !count) return TQ_ERR_ARG;
    *count = 0;
    TQ_USER *u = nullptr;
    // The reading lock is enough here and leaves listRevision alone, which tqUserLock would raise.
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    *count = (uint16_t)tqFieldCount(u->devices);
    tqUserUnlock(user);
    return 0;
}

extern "C" int TQAPI TQGetDevice(RKMM_HANDLE user, uint32_t index, RKMM_HANDLE *device)
{
    if (!user || !device) return TQ_ERR_ARG;
    *device = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    // With three records the indexes 0 to 2 pass. A larger index leaves the pointer null and ends
    // in TQ_ERR_NO_DEVICE, as does a record that is not nested or is empty.
    RKF_FIELD *f = index < (uint16_t)tqFieldCount(u->devices) ? &u->devices[index] : nullptr;
    RKF_FIELD *record = tqFieldIsNested(f) ? reinterpret_cast<RKF_FIELD *>(f->value) : nullptr;
    if (!record || !record->tag) {
        tqUserUnlock(user);
        return TQ_ERR_NO_DEVICE;
    }
    // The copy is made while the user lock is held, because the record and its texts belong to the
    // user's list.
    RKMM_HANDLE h = 0;
    TQ_DEVICE *d = nullptr;
    r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_DEVICE), &h, &d);
    if (!r) {
        struct {
            uint16_t tag;
            char **to;
        } texts[] = {{TQ_TAG_DEVICE_NAME, &d->name},
                     {TQ_TAG_USER_AGENT, &d->userAgent},
                     {TQ_TAG_DEVICE_ADDRESS, &d->address}};
        // A text the record lacks is skipped without an error. After the first failed copy r stops
        // the remaining ones.
        for (auto &t : texts) {
            const char *v = tqFieldText(record, t.tag);
            if (!r && v && tqStrDup(t.to, v, 0)) r = TQ_ERR_NOMEM;
        }
        tqFieldNumber(record, TQ_TAG_DEVICE_TYPE, &d->type);
        tqFieldNumber(record, TQ_TAG_DEVICE_LOGIN_TIME, &d->loginTime);
        d->isMe = isMe(record);
        // TQReleaseDevice takes the object's lock itself, so this one is given back first. On a
        // failed copy it frees the texts made so far, and the caller's handle stays 0.
        RKMM_UNLOCK(h);
        if (r) TQReleaseDevice(&h);
    }
    tqUserUnlock(user);
    if (r) return r;
    *device = h;
    return 0;
}

extern "C" void TQAPI TQReleaseDevice(RKMM_HANDLE *device)
{
    // A null or unusable handle is ignored. The caller's variable is zeroed at the end, so
    // releasing it twice does nothing the second time.
    TQ_DEVICE *d = nullptr;
    if (!device || lockDevice(*device, &d)) return;
    tqMemFree(&d->name);
    tqMemFree(&d->userAgent);
    tqMemFree(&d->address);
    RKMEM_FREE(device);
    *device = 0;
}

// One body serves the three text getters; member must be the offset of a char pointer in
// TQ_DEVICE, since it is read as one.
static TQRESULT tqDeviceText(RKMM_HANDLE device, size_t member, void *buffer, uint32_t size)
{
    if (!device || !buffer) return TQ_ERR_ARG;
    // Done before the lock, so that an early error return does not leave the caller's old text in
    // the buffer.
    tqApiTextGet(nullptr, buffer, size);
    TQ_DEVICE *d = nullptr;
    TQRESULT r = lockDevice(device, &d);
    if (r) return r;
    r = tqApiTextGet(*reinterpret_cast<char **>(reinterpret_cast<char *>(d) + member), buffer, size);
    RKMM_UNLOCK(device);
    return r;
}

// Like tqDeviceText, but member must be the offset of a uint32_t. The output is 0 when the handle
// cannot be locked.
static TQRESULT tqDeviceNumber(RKMM_HANDLE device, size_t member, uint32_t *out)
{
    if (!device || !out) return TQ_ERR_ARG;
    *out = 0;
    TQ_DEVICE *d = nullptr;
    TQRESULT r = lockDevice(device, &d);
    if (r) return r;
    *out = *reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(d) + member);
    RKMM_UNLOCK(device);
    return 0;
}

extern "C" int TQAPI TQDeviceGetName(RKMM_HANDLE device, void *buffer, uint32_t size)
{
    return tqDeviceText(device, offsetof(TQ_DEVICE, name), buffer, size);
}
extern "C" int TQAPI TQDeviceGetUserAgent(RKMM_HANDLE device, void *buffer, uint32_t size)
{
    return tqDeviceText(device, offsetof(TQ_DEVICE, userAgent), buffer, size);
}
extern "C" int TQAPI TQDeviceGetAddress(RKMM_HANDLE device, void *buffer, uint32_t size)
{
    return tqDeviceText(device, offsetof(TQ_DEVICE, address), buffer, size);
}
extern "C" int TQAPI TQDeviceGetType(RKMM_HANDLE device, uint32_t *type)
{
    return tqDeviceNumber(device, offsetof(TQ_DEVICE, type), type);
}
extern "C" int TQAPI TQDeviceGetLoginTime(RKMM_HANDLE device, uint32_t *time)
{
    return tqDeviceNumber(device, offsetof(TQ_DEVICE, loginTime), time);
}
extern "C" int TQAPI TQDeviceIsMe(RKMM_HANDLE device, uint32_t *isMe)
{
    return tqDeviceNumber(device, offsetof(TQ_DEVICE, isMe), isMe);
}

extern "C" int TQAPI TQLogoutOtherConnections(RKMM_HANDLE user)
{
    if (!user) return TQ_ERR_ARG;
    // The request runs without the user lock, and the local list is changed only after it
    // succeeded; on an error the list stays as it was.
    TQRESULT r = tqTcpRequest(user, "isolate", nullptr, nullptr, TQ_REPLY_NEEDED);
    if (r) return r;
    TQ_USER *u = nullptr;
    r = tqUserLock(user, &u);
    if (r) return r;
    removeDevices(&u->devices, [](RKF_FIELD *record) { return !isMe(record); }, false);
    tqUserUnlock(user);
    return 0;
}

extern "C" int TQAPI TQLogoutOtherDevice(RKMM_HANDLE user, RKMM_HANDLE device)
{
    if (!user || !device) return TQ_ERR_ARG;
    TQ_DEVICE *d = nullptr;
    TQRESULT r = lockDevice(device, &d);
    if (r) return r;
    RKF_FIELD *req = nullptr;
    char *name = nullptr;
    // The name is copied so that the device can be unlocked before the request goes out.
    if (d->isMe) r = TQ_ERR_OWN_DEVICE;
    else if (d->name && tqStrDup(&name, d->name, 0)) r = TQ_ERR_NOMEM;
    RKMM_UNLOCK(device);
    if (r) return r;
    // A device without a name sends the tag without a text.
    r = tqFieldAdd(&req, TQ_TAG_DEVICE_NAME, name ? (uint32_t)strlen(name) + 1 : 0, 0, 0, (uintptr_t)name,
                   RKF_TYPE_TEXT);
    // Until the field is added the name belongs to this function; afterwards it belongs to the
    // request list.
    if (r) {
        tqMemFree(&name);
        return r;
    }
    r = tqTcpRequest(user, "discdevice", req, nullptr, TQ_REPLY_NEEDED);
    if (!r) {
        TQ_USER *u = nullptr;
        r = tqUserLock(user, &u);
        if (!r) {
            // The name is the only link between the handle and the list, compared without regard
            // to case. Of two devices with the same name just the first record goes, and a device
            // without a name removes none.
            removeDevices(
                &u->devices,
                [name](RKF_FIELD *record) {
                    const char *n = tqFieldText(record, TQ_TAG_DEVICE_NAME);
                    return !isMe(record) && n && name && UTF8CompareNoCase(n, name, 0) == 0;
                },
                true);
            tqUserUnlock(user);
        }
    }
    // Freed last and on failure too, because the comparison above still reads the name this list
    // owns.
    tqFieldListFree(&req);
    return r;
}

extern "C" int TQAPI TQGetAdvancedAuthenticationData(RKMM_HANDLE user, void *address, uint32_t addressSize,
                                                     void *clientId, uint32_t clientIdSize, void *signedId,
                                                     uint32_t signedIdSize)
{
    if (!user || !address || !addressSize || !clientId || !clientIdSize || !signedId || !signedIdSize)
        return TQ_ERR_ARG;
    tqApiTextGet(nullptr, address, addressSize);
    tqApiTextGet(nullptr, clientId, clientIdSize);
    tqApiTextGet(nullptr, signedId, signedIdSize);
    TQ_USER *u = nullptr;
    // The changing lock is needed, not the reading one, since parts are removed from the stored
    // list.
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    struct {
        uint16_t tag;
        void *buffer;
        uint32_t size;
    } parts[] = {{TQ_TAG_AUTH_SERVICE, address, addressSize},
                 {TQ_TAG_SIGNED_ID, signedId, signedIdSize},
                 {TQ_TAG_CLIENT_ID, clientId, clientIdSize}};
    // Each part is read once: it leaves the stored list when copied out.
    for (auto &p : parts) {
        RKF_FIELD *f = tqFieldFind(p.tag, u->stored);
        if (!f) continue;
        // A part that is not a text, or has no value, is still removed; its buffer stays cleared.
        if (tqFieldIsText(f) && f->value) r = tqApiTextGet(reinterpret_cast<const char *>(f->value), p.buffer, p.size);
        // A part that could not be copied stays stored for another call. If the signed id fails,
        // the service address is already gone, while the signed id and the client id remain.
        if (r) break;
        tqFieldListRemove(&u->stored, p.tag);
    }
    tqUserUnlock(user);
    return r;
}
