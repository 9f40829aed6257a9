// Saved custom states: presence values with a name and an optional
// automatic reply, kept by the server (tag 139 of the stored list, one 140
// record {150 presence, 154 name, 156 message} each).
#include <stdio.h>
#include <string.h>

#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqsett.h"

// The stored 139 field, or null.
static RKF_FIELD *tqSavedStatusHolder(TQ_USER *u) { return tqFieldFind(TQ_TAG_SAVED_STATUS_LIST, u->stored); }

// The entry at the index: 0xD116 past the end; 0 with a null entry when
// there is no 139 list at all.
static TQRESULT tqSavedStatusAt(TQ_USER *u, uint32_t index, RKF_FIELD **entry)
{
    *entry = nullptr;
    RKF_FIELD *holder = tqSavedStatusHolder(u);
    if (!holder) return 0;
    RKF_FIELD *list = tqSettNested(holder);
    if (index >= tqFieldCount(list)) return TQ_ERR_INDEX;
    *entry = &list[index];
    return 0;
}

// Whether another entry (not `except`) is named so, without case.
static bool tqSavedStatusNameUsed(TQ_USER *u, const char *name, RKF_FIELD *except)
{
    for (RKF_FIELD *f = tqSettNested(tqSavedStatusHolder(u)); f && f->tag; f++) {
        const char *n = f == except ? nullptr : tqSettPart(f, TQ_TAG_NAME);
        if (n && UTF8CompareNoCase(n, name, 0) == 0) return true;
    }
    return false;
}

extern "C" int TQAPI TQCanModifySavedStatusList(RKMM_HANDLE user, int *allowed)
{
    if (!allowed) return TQ_ERR_ARG;
    uint32_t a = 0;
    TQRESULT r = tqSettCanModify(user, TQ_TAG_SAVED_STATUS_TEXTS, &a);
    *allowed = (int)a;
    return r;
}

extern "C" int TQAPI TQGetSavedStatusCount(RKMM_HANDLE user, int *count)
{
    if (!count) return TQ_ERR_ARG;
    uint32_t n = 0;
    TQRESULT r = tqSettCount(user, TQ_TAG_SAVED_STATUS_LIST, &n);
    *count = (int)n;
    return r;
}

extern "C" int TQAPI TQGetSavedStatus(RKMM_HANDLE user, uint32_t index, uint16_t *presence, void *name,
                                      uint32_t nameSize, void *message, uint32_t messageSize)
{
    if (!user || !presence || !name || !message) return TQ_ERR_ARG;
    *presence = 0;
    tqApiTextGet(nullptr, name, nameSize);
    tqApiTextGet(nullptr, message, messageSize);
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    // Counted and read under one hold: another thread cannot move the
    // entry the index names in between.
    RKF_FIELD *entry = nullptr;
    r = tqSavedStatusAt(u, index, &entry);
    if (!r && !entry) r = TQ_ERR_INDEX;
    if (!r) {
        if (const char *p = tqSettPart(entry, TQ_TAG_KIND))
            RkTextToShort(presence, p, RK_RADIX_DEC, (uint16_t)strlen(p));
        r = tqApiTextGet(tqSettPart(entry, TQ_TAG_NAME), name, nameSize);
        if (!r) r = tqApiTextGet(tqSettPart(entry, TQ_TAG_TEXT), message, messageSize);
    }
    tqUserUnlock(user);
    return r;
}

extern "C" int TQAPI TQRefreshCustomStatus(RKMM_HANDLE user)
{
    static const uint16_t tags[] = {TQ_TAG_SAVED_STATUS_LIST, TQ_TAG_SAVED_STATUS_TEXTS};
    return tqSettRefresh(user, "getcustomstatus", tags, 2);
}

// Sends {139: change list} with "updateattribs".
static TQRESULT tqSavedStatusSend(RKMM_HANDLE user, RKF_FIELD **change, RKF_FIELD **request, TQ_REPLY_USE use)
{
    TQRESULT r = tqSettAddList(request, TQ_TAG_SAVED_STATUS_LIST, change, TQ_METHOD_KEEP, RKF_TYPE_LIST);
    return r ? r : tqTcpRequest(user, "updateattribs", *request, nullptr, use);
}

extern "C" int TQAPI TQCreateSavedStatus(RKMM_HANDLE user, uint16_t presence, const void *name, const void *message)
{
    if (!user || tqApiTextEmpty(name)) return TQ_ERR_ARG;
    char *n = nullptr, *m = nullptr;
    TQRESULT r = tqApiTextDup(name, &n);
    if (!r && !tqApiTextEmpty(message)) r = tqApiTextDup(message, &m);
    TQ_USER *u = nullptr;
    if (!r && !(r = tqUserLock(user, &u))) {
        if (tqSavedStatusNameUsed(u, n, nullptr)) r = TQ_ERR_NAME_USED;
        tqUserUnlock(user);
    }
    RKF_FIELD *entry = nullptr, *change = nullptr, *request = nullptr;
    char number[8];
    snprintf(number, sizeof number, "%u", (unsigned)presence);
    if (!r) r = tqFieldAddText(&entry, TQ_TAG_NAME, n, TQ_METHOD_KEEP);
    if (!r) r = tqFieldAddText(&entry, TQ_TAG_KIND, number, TQ_METHOD_KEEP);
    if (!r && m) r = tqFieldAddText(&entry, TQ_TAG_TEXT, m, TQ_METHOD_KEEP);
    if (!r) r = tqSettAddList(&change, TQ_TAG_SAVED_STATUS, &entry, TQ_METHOD_ADD, RKF_TYPE_LIST);
    if (!r) r = tqSavedStatusSend(user, &change, &request, TQ_REPLY_NEEDED);
    if (!r && !(r = tqUserLock(user, &u))) {
        r = tqSettMerge(u, &request);
        tqUserUnlock(user);
    }
    tqFieldListFree(&entry);
    tqFieldListFree(&change);
    tqFieldListFree(&request);
    tqMemFree(&n);
    tqMemFree(&m);
    return r;
}

// Changes the stored entry in place: the name and presence it has, and the
// message given (none removes it).
static TQRESULT tqSavedStatusChange(RKF_FIELD *entry, uint16_t presence, const char *name, const char *message)
{
    RKF_FIELD *inner = tqSettNested(entry);
    char number[8];
    snprintf(number, sizeof number, "%u", (unsigned)presence);
    struct Part {
        uint16_t tag;
        const char *text;
    } parts[] = {{TQ_TAG_NAME, name}, {TQ_TAG_KIND, number}, {TQ_TAG_TEXT, message}};
    for (Part &p : parts) {
        RKF_FIELD *f = tqFieldFind(p.tag, inner);
        if (p.tag == TQ_TAG_TEXT && !message) {
            if (f) tqFieldNestedDrop(entry, f);
            inner = tqSettNested(entry);
            continue;
        }
        if (!f) {
            // Only a message is added; an entry without a name or a
            // presence keeps having none.
            if (p.tag != TQ_TAG_TEXT) continue;
            TQRESULT r = tqFieldAddText(&inner, p.tag, p.text, TQ_METHOD_KEEP);
            if (r) return r;
            entry->value = reinterpret_cast<uintptr_t>(inner);
            entry->length = tqFieldCount(inner);
            continue;
        }
        if (!f->value && p.tag != TQ_TAG_TEXT) continue;
        char *copy = nullptr;
        TQRESULT r = tqStrDup(&copy, p.text, 0);
        if (r) return r;
        tqFieldClear(f);
        f->value = reinterpret_cast<uintptr_t>(copy);
        f->length = 0;
        f->method = TQ_METHOD_KEEP;
        f->type = RKF_TYPE_TEXT;
    }
    return 0;
}

// Adds a deep copy of the entry with the method to the change list.
static TQRESULT tqSavedStatusCopy(RKF_FIELD *entry, uint8_t method, RKF_FIELD **change)
{
    RKF_FIELD copy;
    memset(&copy, 0, sizeof copy);
    TQRESULT r = tqFieldCopyValue(entry, &copy);
    if (!r) r = tqFieldAdd(change, copy.tag, copy.length, method, copy.flags, copy.value, copy.type);
    if (r) tqFieldClear(&copy);
    return r;
}

extern "C" int TQAPI TQSetSavedStatus(RKMM_HANDLE user, uint32_t index, uint16_t presence, const void *name,
                                      const void *message)
{
    if (!user || tqApiTextEmpty(name)) return TQ_ERR_ARG;
    char *n = nullptr, *m = nullptr;
    TQRESULT r = tqApiTextDup(name, &n);
    if (!r && !tqApiTextEmpty(message)) r = tqApiTextDup(message, &m);
    RKF_FIELD *change = nullptr, *request = nullptr;
    TQ_USER *u = nullptr;
    if (!r && !(r = tqUserLock(user, &u))) {
        RKF_FIELD *entry = nullptr;
        r = tqSavedStatusAt(u, index, &entry);
        // No saved-state list at all: nothing to change.
        if (!r && !entry) r = TQ_ERR_INDEX;
        // An entry the server sent in another form is left as it is.
        if (!r && !tqFieldIsNested(entry)) r = TQ_ERR_MISSING;
        if (!r) {
            const char *old = tqSettPart(entry, TQ_TAG_NAME);
            if (old && UTF8CompareNoCase(old, n, 0) != 0 && tqSavedStatusNameUsed(u, n, entry)) r = TQ_ERR_NAME_USED;
        }
        if (!r) r = tqSavedStatusCopy(entry, TQ_METHOD_REMOVE, &change);
        if (!r) r = tqSavedStatusChange(entry, presence, n, m);
        if (!r) r = tqSavedStatusCopy(entry, TQ_METHOD_ADD, &change);
        tqUserUnlock(user);
    }
    // The stored entry changed already: kept whatever the server answers.
    if (!r) r = tqSavedStatusSend(user, &change, &request, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&change);
    tqFieldListFree(&request);
    tqMemFree(&n);
    tqMemFree(&m);
    return r;
}

extern "C" int TQAPI TQRemoveSavedStatus(RKMM_HANDLE user, uint32_t index)
{
    if (!user) return TQ_ERR_ARG;
    RKF_FIELD *change = nullptr, *request = nullptr;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    RKF_FIELD *entry = nullptr;
    r = tqSavedStatusAt(u, index, &entry);
    if (!r && !entry) r = RKF_ERR_NULL;
    if (!r) r = tqSavedStatusCopy(entry, TQ_METHOD_REMOVE, &change);
    if (!r) tqFieldNestedDrop(tqSavedStatusHolder(u), entry);
    tqUserUnlock(user);
    // The stored entry changed already: kept whatever the server answers.
    if (!r) r = tqSavedStatusSend(user, &change, &request, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&change);
    tqFieldListFree(&request);
    return r;
}
