// Reading the stored contact list: finding records, their identity, the
// item counts and the limits the server sets.
#include <stdlib.h>
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqfolder.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

// Walks the nested field list held under the stored list's TQ_TAG_ENTRY_LIST, which ends at the
// first field with tag 0. Lookups hand back pointers into that list, so a found record is good
// only while the caller keeps the list from changing. Counts are cached in the user object, and
// limits are read from its stored text on each call. The two exports take the user lock
// themselves; the other functions leave locking to their caller.
RKF_FIELD *tqListRecords(TQ_USER *u) { return u ? tqFieldNested(u->stored, TQ_TAG_ENTRY_LIST) : nullptr; }

const char *tqListPart(RKF_FIELD *record, uint16_t tag)
{
    // A record without nested fields has no parts, so it reads the same as one that lacks the tag.
    if (!record || !tqFieldIsNested(record)) return nullptr;
    return tqFieldText(reinterpret_cast<RKF_FIELD *>(record->value), tag);
}

namespace {

TQRESULT findRecord(TQ_USER *u, uint16_t recordTag, uint16_t tag, const char *text, RKF_FIELD **record)
{
    if (!record) return TQ_ERR_ARG;
    *record = nullptr;
    RKF_FIELD *list = tqListRecords(u);
    // A missing or empty list is an argument error and not "no such object", the same answer
    // tqListIndexFindContact gives, so both ways through tqListFindContactById agree.
    if (!list || !list->tag || !text) return TQ_ERR_ARG;
    for (RKF_FIELD *f = list; f->tag; f++) {
        if (f->tag != recordTag || f->method != 0) continue;
        const char *part = tqListPart(f, tag);
        if (!part) continue;
        // Contact texts match with only ASCII letters taken without case, folder texts with UTF-8
        // case folding.
        bool equal = recordTag == TQ_TAG_CONTACT ? RkAsciiEqualNoCase(part, text)
                                                        : UTF8CompareNoCase(part, text, 0) == 0;
        if (equal) {
            *record = f;
            return 0;
        }
    }
    return TQ_ERR_NO_OBJECT;
}

uint32_t countRecords(TQ_USER *u, uint16_t recordTag)
{
    uint32_t n = 0;
    // Counts records of any method, while findRecord accepts method 0 only.
    for (RKF_FIELD *f = tqListRecords(u); f && f->tag; f++) n += f->tag == recordTag;
    return n;
}

// Tag 96 or 97: absent (or left out, or without text) gives the default;
// otherwise its decimal value read as unsigned, capped.
uint32_t limitOf(TQ_USER *u, uint16_t tag, uint32_t absent, uint32_t cap)
{
    const char *text = u ? tqFieldText(u->stored, tag) : nullptr;
    if (!text) return absent;
    unsigned long long v = strtoull(text, nullptr, 10);
    // strtoull accepts a minus sign and wraps the value, so signed text is given the cap whatever
    // its digits. With the contact cap of 1000, "250" gives 250, "5000" gives 1000 and "-5" gives
    // 1000.
    if (text[strspn(text, " \t")] == '-') return cap;
    return v > cap ? cap : (uint32_t)v;
}

} // namespace

TQRESULT tqListFindContactRecord(TQ_USER *u, uint16_t tag, const char *text, RKF_FIELD **record)
{
    return findRecord(u, TQ_TAG_CONTACT, tag, text, record);
}

TQRESULT tqListFindFolderRecord(TQ_USER *u, uint16_t tag, const char *text, RKF_FIELD **record)
{
    return findRecord(u, TQ_TAG_FOLDER, tag, text, record);
}

TQRESULT tqListRecordIdentity(RKF_FIELD *record, uint8_t *kind, char **objectId)
{
    if (!record || !kind || !objectId) return TQ_ERR_ARG;
    *objectId = nullptr;
    if (record->tag == TQ_TAG_FOLDER) *kind = TQ_CONTACT_FOLDER;
    else if (record->tag == TQ_TAG_CONTACT) *kind = TQ_CONTACT_USER;
    else return TQ_ERR_BAD_KIND;
    if (!record->value) return TQ_ERR_ARG;
    const char *id = tqListPart(record, TQ_TAG_OBJECT_ID);
    // A record without an id still succeeds, with *objectId left null.
    if (id && tqStrDup(objectId, id, 0)) return RKF_ERR_NOMEM;
    return 0;
}

uint32_t tqListContactCount(TQ_USER *u)
{
    // Zero means "not counted yet": code that changes the records resets it to force a new count,
    // and an empty list is simply walked again each time.
    if (!u->contactCount) u->contactCount = countRecords(u, TQ_TAG_CONTACT);
    return u->contactCount;
}

uint32_t tqListFolderCount(TQ_USER *u)
{
    if (!u->folderCount) u->folderCount = countRecords(u, TQ_TAG_FOLDER);
    return u->folderCount;
}

uint32_t tqListContactLimit(TQ_USER *u) { return limitOf(u, TQ_TAG_CONTACT_LIMIT, 100, 1000); }
uint32_t tqListFolderLimit(TQ_USER *u) { return limitOf(u, TQ_TAG_FOLDER_LIMIT, 50, 100); }

TQRESULT tqListContactLimitCheck(TQ_USER *u, uint32_t adding)
{
    // The sum is made in 64 bits so that a large `adding` cannot wrap. With limit 100 and 99
    // contacts, adding 1 passes and adding 2 fails.
    return (uint64_t)tqListContactLimit(u) < (uint64_t)tqListContactCount(u) + adding ? TQ_ERR_CONTACT_LIMIT : 0;
}

static int limitInfo(RKMM_HANDLE user, uint32_t *count, uint32_t *limit, bool folders)
{
    if (!user || (!count && !limit)) return TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    if (count) *count = folders ? tqListFolderCount(u) : tqListContactCount(u);
    if (limit) *limit = folders ? tqListFolderLimit(u) : tqListContactLimit(u);
    tqUserUnlock(user);
    return 0;
}

extern "C" int TQAPI TQGetContactLimitInfo(RKMM_HANDLE user, uint32_t *count, uint32_t *limit)
{
    return limitInfo(user, count, limit, false);
}

extern "C" int TQAPI TQGetFolderLimitInfo(RKMM_HANDLE user, uint32_t *count, uint32_t *limit)
{
    return limitInfo(user, count, limit, true);
}
