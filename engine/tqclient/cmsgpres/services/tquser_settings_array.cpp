// Update arrays: several client-setting changes collected, applied to the
// stored list and sent together with "updatesettings".
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqsett.h"

// Marks a handle as an update array: other handles are refused.
#define TQ_SETTINGS_UPDATE_MARKER 0x53545550u

// Gathers setting changes behind a handle until a commit writes them into the user's stored list
// and sends them in one request. Creation ties the array to a user, adding puts entries on its
// pending list, and release frees both list and handle. A commit leaves the pending list as it is,
// so committing again applies and sends the same entries again.
typedef struct TQ_SETTINGS_UPDATE {
    uint32_t marker;      // TQ_SETTINGS_UPDATE_MARKER while the array lives
    RKMM_HANDLE user;     // owning user
    RKF_FIELD *pending;   // 6024 entries: method 6 set, 2 remove
} TQ_SETTINGS_UPDATE;

// Locks the handle when it is an update array; 0xD120 for another handle.
static TQRESULT tqSettingsArrayLock(RKMM_HANDLE array, TQ_SETTINGS_UPDATE **a)
{
    // The size is compared before the lock, so the marker is read only from a block as large as
    // this record.
    uint32_t size = 0;
    if (!array || RkmemTestSize(array, &size, RKMM_AT) || size != sizeof(TQ_SETTINGS_UPDATE))
        return TQ_ERR_WRONG_HANDLE;
    if (RKMEM_LOCK(array, a) || !*a) return TQ_ERR_WRONG_HANDLE;
    if ((*a)->marker != TQ_SETTINGS_UPDATE_MARKER) {
        RKMM_UNLOCK(array);
        return TQ_ERR_WRONG_HANDLE;
    }
    return 0;
}

extern "C" int TQAPI TQCreateClientSettingsArray(RKMM_HANDLE user, RKMM_HANDLE *array)
{
    if (!user || !array) return TQ_ERR_ARG;
    *array = 0;
    TQ_USER *u = nullptr;
    // The lock is taken and dropped at once just to refuse a handle that can't be locked as a
    // user; the array keeps the handle, not the pointer.
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    tqUserUnlock(user);
    RKMM_HANDLE h = 0;
    TQ_SETTINGS_UPDATE *a = nullptr;
    r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_SETTINGS_UPDATE), &h, &a);
    if (r) return r;
    a->marker = TQ_SETTINGS_UPDATE_MARKER;
    a->user = user;
    RKMM_UNLOCK(h);
    *array = h;
    return 0;
}

extern "C" int TQAPI TQReleaseClientSettingsArray(RKMM_HANDLE *array)
{
    if (!array || !*array) return TQ_ERR_ARG;
    TQ_SETTINGS_UPDATE *a = nullptr;
    TQRESULT r = tqSettingsArrayLock(*array, &a);
    if (r) return r;
    // Clearing the marker under the lock makes tqSettingsArrayLock refuse the handle from here on.
    a->marker = 0;
    tqFieldListFree(&a->pending);
    RKMM_UNLOCK(*array);
    RKMEM_FREE(array);
    *array = 0;
    return 0;
}

extern "C" int TQAPI TQAddClientSettingToUpdateArray(RKMM_HANDLE array, const void *name, const void *value)
{
    if (!array || tqApiTextEmpty(name)) return TQ_ERR_ARG;
    char *n = nullptr, *v = nullptr;
    TQRESULT r = tqApiTextDup(name, &n);
    // A null or empty value means removal: v stays null and the entry carries the name alone.
    bool set = !tqApiTextEmpty(value);
    if (!r && set) r = tqApiTextDup(value, &v);
    TQ_SETTINGS_UPDATE *a = nullptr;
    if (!r) r = tqSettingsArrayLock(array, &a);
    if (!r) {
        uint8_t method = set ? TQ_METHOD_SET : TQ_METHOD_REMOVE;
        r = tqSettingsMakeEntry(n, v, method, method, &a->pending);
        RKMM_UNLOCK(array);
    }
    tqMemFree(&n);
    tqMemFree(&v);
    return r;
}

// Applies one pending entry to the stored settings.
static TQRESULT tqSettingsApply(TQ_USER *u, RKF_FIELD *entry)
{
    const char *name = tqSettPart(entry, TQ_TAG_PAIR_NAME);
    if (!name) return 0;
    const char *value = tqSettPart(entry, TQ_TAG_PAIR_VALUE);
    RKF_FIELD *holder = tqFieldFind(TQ_TAG_SETTING_LIST, u->stored);
    RKF_FIELD *record = tqSettingsFind(tqSettNested(holder), name);
    if (record && entry->method == TQ_METHOD_REMOVE) {
        tqFieldNestedDrop(holder, record);
        // When the last record goes, the emptied 133 field goes with it.
        if (!holder->value) tqFieldListRemove(&u->stored, TQ_TAG_SETTING_LIST);
        return 0;
    }
    if (record) {
        RKF_FIELD *v = tqFieldFind(TQ_TAG_PAIR_VALUE, tqSettNested(record));
        if (!value && v) {
            tqFieldClear(v);
            return 0;
        }
        return value ? tqSettingsSetValue(record, value) : 0;
    }
    // Removing a name that isn't stored changes nothing here, but the entry still goes to the
    // server with the request.
    if (entry->method == TQ_METHOD_REMOVE) return 0;
    return tqSettingsAppendStored(u, name, value);
}

extern "C" int TQAPI TQCommitClientSettingsArray(RKMM_HANDLE array)
{
    if (!array) return TQ_ERR_ARG;
    TQ_SETTINGS_UPDATE *a = nullptr;
    TQRESULT r = tqSettingsArrayLock(array, &a);
    if (r) return r;
    RKF_FIELD *request = nullptr;
    // An array with nothing pending is refused before the user is locked.
    if (!a->pending) r = TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    if (!r) r = tqUserLock(a->user, &u);
    if (!r) {
        // Entries run in list order, so a later one for the same name wins: "a" set to "1" and
        // then removed ends up absent. The first failure stops the loop and nothing is sent,
        // though entries already applied stay.
        for (RKF_FIELD *e = a->pending; !r && e && e->tag; e++) r = tqSettingsApply(u, e);
        tqUserUnlock(a->user);
    }
    // The request is a copy, so that the array can be released while the
    // reply is awaited on another thread.
    if (!r) r = tqFieldListCopy(&request, a->pending, 1);
    // The user handle is read while the array is still locked, because a must not be used after
    // the unlock.
    RKMM_HANDLE user = a->user;
    RKMM_UNLOCK(array);
    if (!r) r = tqTcpRequest(user, "updatesettings", request, nullptr, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&request);
    return r;
}
