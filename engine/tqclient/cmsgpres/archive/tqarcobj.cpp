// What the archive objects share: entries of their lists, texts at the
// interface, and counting references.
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqarc.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

// Stores a private copy of the text, so the source may be an unterminated slice of a larger
// buffer. Once the field is added the list owns the copy.
TQRESULT tqArcAddText(RKF_FIELD **list, uint16_t tag, const char *text, uint32_t length, uint8_t type)
{
    char *copy = nullptr;
    // A length of 0 goes in with "" because tqStrDup is also called with 0 to copy a whole
    // terminated string; an empty slice passed as it stands could pull in the text after it.
    TQRESULT r = length ? tqStrDup(&copy, text, length) : tqStrDup(&copy, "", 0);
    if (r) return r;
    r = tqFieldAdd(list, tag, length, 0, 0, (uintptr_t)copy, type);
    if (r) tqMemFree(&copy);
    return r;
}

// Takes over `entry` whatever the result: the list holds it on success, and it is freed here on
// failure. Callers must not free or use it after an error.
TQRESULT tqArcAddEntry(RKF_FIELD **list, uint16_t tag, RKF_FIELD *entry)
{
    TQRESULT r = tqFieldAdd(list, tag, tqFieldCount(entry), 0, 0, (uintptr_t)entry, RKF_TYPE_LIST);
    if (r) tqFieldListFree(&entry);
    return r;
}

// Counts only fields with this tag that are not marked as omitted, from 0. With tags A, B, A and
// index 1, the first A lowers index to 0, B is skipped and the second A is returned.
RKF_FIELD *tqArcEntryAt(RKF_FIELD *list, uint16_t tag, uint32_t index)
{
    if (!list) return nullptr;
    for (RKF_FIELD *f = list; f->tag; f++) {
        if (f->tag != tag || f->method == RKF_METHOD_OMIT) continue;
        if (index-- == 0) return f;
    }
    return nullptr;
}

// Uses the same filter as tqArcEntryAt, so every index below this count finds an entry.
uint32_t tqArcEntryCount(RKF_FIELD *list, uint16_t tag)
{
    uint32_t n = 0;
    if (list)
        for (RKF_FIELD *f = list; f->tag; f++)
            if (f->tag == tag && f->method != RKF_METHOD_OMIT) n++;
    return n;
}

// The returned pointer still belongs to the entry and lasts no longer than it does.
const char *tqArcEntryText(RKF_FIELD *entry, uint16_t tag)
{
    if (!entry || entry->type != RKF_TYPE_LIST) return nullptr;
    RKF_FIELD *f = tqFieldFind(tag, reinterpret_cast<RKF_FIELD *>(entry->value));
    if (!f || (f->type != RKF_TYPE_TEXT && f->type != RKF_TYPE_DN)) return nullptr;
    return reinterpret_cast<const char *>(f->value);
}

TQRESULT tqArcParticipantText(RKF_FIELD *list, uint32_t index, uint16_t tag, void *buffer, uint32_t size)
{
    if (!buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    RKF_FIELD *entry = tqArcEntryAt(list, TQ_TAG_PARTICIPANT, index);
    if (!entry) return TQ_ERR_ARC_INDEX;
    const char *text = tqArcEntryText(entry, tag);
    // Tells a participant without this text from an index past the last participant.
    if (!text) return TQ_ERR_ARC_MISSING;
    return tqApiTextGet(text, buffer, size);
}

uint32_t tqArcTextSize(const char *text)
{
    if (!text) text = "";
    return tqApiTextSize(text);
}

// Without a buffer this only reports the size needed. With one, *size is the capacity going in and
// changes only if the copy succeeds.
TQRESULT tqArcTextOut(const char *text, void *buffer, uint32_t *size)
{
    if (!size) return TQ_ERR_ARG;
    uint32_t needed = tqArcTextSize(text);
    if (!buffer) {
        *size = needed;
        return 0;
    }
    TQRESULT r = tqApiTextGet(text, buffer, *size);
    if (!r) *size = needed;
    return r;
}

// Serves every record type: countOffset locates the reference count and `destroy` frees what the
// record owns, not the record itself. A null or zero handle counts as already released.
int tqArcRelease(RKMM_HANDLE *object, size_t countOffset, void (*destroy)(void *record))
{
    if (!object || !*object) return 0;
    char *record = nullptr;
    TQRESULT r = RKMEM_LOCK(*object, &record);
    if (r) return r;
    auto *count = reinterpret_cast<std::atomic<uint16_t> *>(record + countOffset);
    // Other holders remain, so only the caller's handle is cleared.
    if (!tqRefRelease(*count)) {
        RKMM_UNLOCK(*object);
        *object = 0;
        return 0;
    }
    // Must run before the unlock, while the record pointer is still valid.
    destroy(record);
    RKMM_UNLOCK(*object);
    return RKMEM_FREE(object);
}
