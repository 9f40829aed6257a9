// The stored-list operations the settings files use, kept apart because
// the stored-list header and the session header name different tags alike.
#include "base/fields/fbasestore.h"
#include "tqsett.h"

TQRESULT tqSettReplaceTags(TQ_USER *u, RKF_FIELD *reply, const uint16_t *tags, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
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
        r = tqFieldListCopy(&copy, u->stored, 0);
        if (!r) {
            tqFieldListFree(&u->stored);
            u->stored = copy;
        }
    }
    return r;
}

TQRESULT tqSettMerge(TQ_USER *u, RKF_FIELD **change) { return tqFieldListMergeReply(&u->stored, change); }

RKF_FIELD *tqSettPrivacyFind(TQ_USER *u, const char *dn, int allowed) { return tqPrivacyFindEntry(u->stored, dn, allowed); }
