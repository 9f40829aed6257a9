// Helpers the settings, saved-state and privacy files share.
#include "tqsett.h"

#include <string.h>

#include "base/fields/fbasestore.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

TQRESULT tqSettAddList(RKF_FIELD **list, uint16_t tag, RKF_FIELD **nested, uint8_t method, uint8_t type)
{
    // The field stores the list's address as its value and the number of its records as its
    // length, so a list of three has length 3. Nothing is copied, which is why the list is freed
    // only on failure.
    TQRESULT r = tqFieldAdd(list, tag, tqFieldCount(*nested), method, 0, (uintptr_t)*nested, type);
    if (r) tqFieldListFree(nested);
    *nested = nullptr;
    return r;
}

RKF_FIELD *tqSettNested(RKF_FIELD *record)
{
    return record && tqFieldIsNested(record) ? reinterpret_cast<RKF_FIELD *>(record->value) : nullptr;
}

const char *tqSettPart(RKF_FIELD *record, uint16_t tag)
{
    return tqFieldText(tqSettNested(record), tag);
}

TQRESULT tqSettCanModify(RKMM_HANDLE user, uint16_t tag, uint32_t *allowed)
{
    if (!user || !allowed) return TQ_ERR_ARG;
    *allowed = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    uint32_t readOnly = 0;
    // *allowed is already 0 here, so a failed lock or lookup reads as not allowed.
    r = tqUserIsTagReadOnly(u, tag, &readOnly);
    tqUserUnlock(user);
    if (!r) *allowed = !readOnly;
    return r;
}

TQRESULT tqSettRefresh(RKMM_HANDLE user, const char *command, const uint16_t *tags, uint32_t count)
{
    if (!user) return TQ_ERR_ARG;
    RKF_FIELD *reply = nullptr;
    // The request runs before the user lock is taken, so other calls do not wait for the network.
    // If it fails, the stored list is untouched.
    TQRESULT r = tqTcpRequest(user, command, nullptr, &reply, TQ_REPLY_NEEDED);
    TQ_USER *u = nullptr;
    if (!r) r = tqUserLock(user, &u);
    if (!r) {
        r = tqSettReplaceTags(u, reply, tags, count);
        tqUserUnlock(user);
    }
    tqFieldListFree(&reply);
    return r;
}

TQRESULT tqSettCount(RKMM_HANDLE user, uint16_t tag, uint32_t *count)
{
    if (!user || !count) return TQ_ERR_ARG;
    *count = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    *count = tqFieldCount(tqSettNested(tqFieldFind(tag, u->stored)));
    tqUserUnlock(user);
    return 0;
}

TQRESULT tqSettReplaceTags(TQ_USER *u, RKF_FIELD *reply, const uint16_t *tags, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        // The caller holds the user lock. A tag the reply lacks is gone afterwards, since its old
        // field is removed and nothing takes its place.
        TQRESULT r = tqFieldListRemove(&u->stored, tags[i]);
        if (r) return r;
    }
    TQRESULT r = tqFieldListAppendTags(&u->stored, reply, tags, count);
    // A text form the server sent in place of the structured one.
    if (!r) r = tqExpandSettingTexts(&u->stored);
    if (!r) r = tqExpandStatusTexts(&u->stored);
    // Expanding leaves deleted records behind; a refresh repeated many
    // times must not grow the stored list with them.
    if (!r && tqFieldFind(RKF_TAG_DELETED, u->stored)) {
        RKF_FIELD *copy = nullptr;
        // The copy is made before the old list is freed, so a failed copy keeps the old one. Field
        // pointers taken from u->stored before this call must not be used after it.
        r = tqFieldListCopy(&copy, u->stored, 0);
        if (!r) {
            tqFieldListFree(&u->stored);
            u->stored = copy;
        }
    }
    return r;
}

// Takes no lock itself; the caller must hold the user lock.
TQRESULT tqSettMerge(TQ_USER *u, RKF_FIELD **change) { return tqFieldListMergeReply(&u->stored, change); }

// The result points into the stored list, so it is good only while the caller holds the user lock.
RKF_FIELD *tqSettPrivacyFind(TQ_USER *u, const char *dn, int allowed) { return tqPrivacyFindEntry(u->stored, dn, allowed); }
