// Client settings: named texts the server keeps for the user (tag 133 of
// the stored list, one 6024 record {6022 name, 6023 value} each), read,
// changed one at a time and read again from the server.
#include <string.h>

#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqsett.h"

RKF_FIELD *tqSettingsFind(RKF_FIELD *settings, const char *name)
{
    for (RKF_FIELD *f = settings; f && f->tag; f++) {
        if (f->tag != TQ_TAG_PAIR) continue;
        const char *n = tqSettPart(f, TQ_TAG_PAIR_NAME);
        if (n && UTF8CompareNoCase(n, name, 0) == 0) return f;
    }
    return nullptr;
}

RKF_FIELD *tqSettingsList(TQ_USER *u) { return tqSettNested(tqFieldFind(TQ_TAG_SETTING_LIST, u->stored)); }

TQRESULT tqSettingsSetValue(RKF_FIELD *record, const char *value)
{
    RKF_FIELD *nested = tqSettNested(record);
    RKF_FIELD *v = tqFieldFind(TQ_TAG_PAIR_VALUE, nested);
    if (!v) {
        TQRESULT r = tqFieldAddText(&nested, TQ_TAG_PAIR_VALUE, value, TQ_METHOD_ADD);
        if (!r) {
            record->value = reinterpret_cast<uintptr_t>(nested);
            record->length = tqFieldCount(nested);
        }
        return r;
    }
    char *copy = nullptr;
    TQRESULT r = tqStrDup(&copy, value ? value : "", 0);
    if (r) return r;
    tqFieldClear(v);
    v->value = reinterpret_cast<uintptr_t>(copy);
    v->length = (uint32_t)strlen(copy) + 1;
    v->type = RKF_TYPE_TEXT;
    return 0;
}

TQRESULT tqSettingsMakeEntry(const char *name, const char *value, uint8_t method, uint8_t valueMethod,
                             RKF_FIELD **entry)
{
    RKF_FIELD *inner = nullptr;
    TQRESULT r = tqFieldAddText(&inner, TQ_TAG_PAIR_NAME, name, method);
    if (!r && value) r = tqFieldAddText(&inner, TQ_TAG_PAIR_VALUE, value, valueMethod);
    if (r) {
        tqFieldListFree(&inner);
        return r;
    }
    return tqSettAddList(entry, TQ_TAG_PAIR, &inner, method, RKF_TYPE_LIST);
}

TQRESULT tqSettingsAppendStored(TQ_USER *u, const char *name, const char *value)
{
    RKF_FIELD *entry = nullptr;
    TQRESULT r = tqSettingsMakeEntry(name, value, TQ_METHOD_KEEP, TQ_METHOD_ADD, &entry);
    if (r) return r;
    RKF_FIELD *holder = tqFieldFind(TQ_TAG_SETTING_LIST, u->stored);
    if (!holder || !tqFieldIsNested(holder)) {
        // The new list goes in as the stored list's 133.
        return tqSettAddList(&u->stored, TQ_TAG_SETTING_LIST, &entry, TQ_METHOD_KEEP, RKF_TYPE_LIST);
    }
    RKF_FIELD *list = reinterpret_cast<RKF_FIELD *>(holder->value);
    // Moves the entry's record into the stored list: the value now belongs
    // there, the emptied entry list is freed.
    r = tqFieldAdd(&list, entry->tag, entry->length, entry->method, entry->flags, entry->value, entry->type);
    if (!r) {
        entry->value = 0;
        entry->type = RKF_TYPE_TEXT;
        holder->value = reinterpret_cast<uintptr_t>(list);
        holder->length = tqFieldCount(list);
    }
    tqFieldListFree(&entry);
    return r;
}

// Runs `read` on the value of the named setting (the first record of that
// name that has a value) under the user lock; 0xD10E when there is none.
template <typename Read> static TQRESULT tqSettingsReadValue(RKMM_HANDLE user, const void *name, Read read)
{
    char *n = nullptr;
    TQRESULT r = tqApiTextDup(name, &n);
    if (r) return r;
    TQ_USER *u = nullptr;
    r = tqUserLockToRead(user, &u);
    if (!r) {
        r = TQ_ERR_MISSING;
        for (RKF_FIELD *f = tqSettingsList(u); f && f->tag; f++) {
            if (f->tag != TQ_TAG_PAIR) continue;
            const char *fn = tqSettPart(f, TQ_TAG_PAIR_NAME), *v = tqSettPart(f, TQ_TAG_PAIR_VALUE);
            if (fn && v && UTF8CompareNoCase(fn, n, 0) == 0) {
                r = read(v);
                break;
            }
        }
        tqUserUnlock(user);
    }
    tqMemFree(&n);
    return r;
}

extern "C" int TQAPI TQGetUserClientSetting(RKMM_HANDLE user, const void *name, void *buffer, uint32_t size)
{
    if (!user || tqApiTextEmpty(name) || !buffer || !size) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    return tqSettingsReadValue(user, name, [&](const char *v) { return tqApiTextGet(v, buffer, size); });
}

extern "C" int TQAPI TQGetUserClientSettingSize(RKMM_HANDLE user, const void *name, uint32_t *size)
{
    if (!user || !size) return TQ_ERR_ARG;
    *size = 0;
    if (tqApiTextEmpty(name)) return TQ_ERR_ARG;
    return tqSettingsReadValue(user, name, [&](const char *v) {
        *size = tqApiTextSize(v);
        return (TQRESULT)0;
    });
}

extern "C" int TQAPI TQGetClientSettingCount(RKMM_HANDLE user, uint32_t *count)
{
    return tqSettCount(user, TQ_TAG_SETTING_LIST, count);
}

extern "C" int TQAPI TQGetIndexedClientSetting(RKMM_HANDLE user, uint32_t index, void *nameBuffer, uint32_t nameSize,
                                               void *valueBuffer, uint32_t valueSize)
{
    if (!user || !nameBuffer || !valueBuffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, nameBuffer, nameSize);
    tqApiTextGet(nullptr, valueBuffer, valueSize);
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    RKF_FIELD *list = tqSettingsList(u);
    if (index >= tqFieldCount(list)) {
        r = TQ_ERR_INDEX;
    } else {
        const char *n = tqSettPart(&list[index], TQ_TAG_PAIR_NAME);
        const char *v = tqSettPart(&list[index], TQ_TAG_PAIR_VALUE);
        if (n) {
            r = tqApiTextGet(n, nameBuffer, nameSize);
            if (!r && v) r = tqApiTextGet(v, valueBuffer, valueSize);
        }
    }
    tqUserUnlock(user);
    return r;
}

// The change list of one setting, built and applied to the stored record
// under the user lock. *added tells whether the stored list must get a new
// record once the server accepts.
static TQRESULT tqSettingChange(TQ_USER *u, const char *name, const char *value, RKF_FIELD **change, bool *add,
                                bool *nothing)
{
    *add = *nothing = false;
    RKF_FIELD *holder = tqFieldFind(TQ_TAG_SETTING_LIST, u->stored);
    RKF_FIELD *record = tqSettingsFind(tqSettNested(holder), name);
    if (!record) {
        if (!value) {
            *nothing = true;
            return 0;
        }
        *add = true;
        return tqSettingsMakeEntry(name, value, TQ_METHOD_ADD, TQ_METHOD_ADD, change);
    }
    // The old entry, to remove on the server; its value moves out of the
    // stored record into the request.
    RKF_FIELD *inner = nullptr;
    TQRESULT r = tqFieldAddText(&inner, TQ_TAG_PAIR_NAME, name, TQ_METHOD_REMOVE);
    RKF_FIELD *old = tqFieldFind(TQ_TAG_PAIR_VALUE, tqSettNested(record));
    if (!r && old) {
        r = tqFieldAdd(&inner, TQ_TAG_PAIR_VALUE, old->length, TQ_METHOD_REMOVE, 0, old->value, old->type);
        if (!r) old->value = 0, old->length = 0;
    }
    if (!r) r = tqSettAddList(change, TQ_TAG_PAIR, &inner, TQ_METHOD_REMOVE, RKF_TYPE_LIST);
    tqFieldListFree(&inner);
    if (r) return r;
    if (!value) {
        tqFieldNestedDrop(holder, record);
        return 0;
    }
    r = tqSettingsSetValue(record, value);
    if (!r) r = tqSettingsMakeEntry(name, value, TQ_METHOD_ADD, TQ_METHOD_ADD, change);
    return r;
}

extern "C" int TQAPI TQSetUserClientSetting(RKMM_HANDLE user, const void *name, const void *value)
{
    if (!user || tqApiTextEmpty(name)) return TQ_ERR_ARG;
    char *n = nullptr, *v = nullptr;
    TQRESULT r = tqApiTextDup(name, &n);
    if (!r && !tqApiTextEmpty(value)) r = tqApiTextDup(value, &v);
    RKF_FIELD *change = nullptr, *request = nullptr;
    bool add = false, nothing = false;
    TQ_USER *u = nullptr;
    if (!r) r = tqUserLock(user, &u);
    if (!r) {
        r = tqSettingChange(u, n, v, &change, &add, &nothing);
        // The user lock is not held while the reply is awaited: an event
        // that arrives meanwhile must be able to read the stored list.
        tqUserUnlock(user);
    }
    if (!r && !nothing) {
        r = tqSettAddList(&request, TQ_TAG_SETTING_LIST, &change, TQ_METHOD_KEEP, RKF_TYPE_LIST);
        // A new setting is stored only once the server took it; a changed
        // one is kept whatever it answers.
        if (!r) r = tqTcpRequest(user, "updateattribs", request, nullptr, add ? TQ_REPLY_NEEDED : TQ_REPLY_OPTIONAL);
        if (!r && add && !(r = tqUserLock(user, &u))) {
            // Another thread may have added the name meanwhile.
            RKF_FIELD *record = tqSettingsFind(tqSettingsList(u), n);
            r = record ? tqSettingsSetValue(record, v) : tqSettingsAppendStored(u, n, v);
            tqUserUnlock(user);
        }
    }
    tqFieldListFree(&change);
    tqFieldListFree(&request);
    tqMemFree(&n);
    tqMemFree(&v);
    return r;
}

extern "C" int TQAPI TQRefreshClientSettings(RKMM_HANDLE user)
{
    static const uint16_t tags[] = {TQ_TAG_SETTING_LIST, TQ_TAG_SETTING_TEXTS};
    return tqSettRefresh(user, "getclientsettings", tags, 2);
}
