// Merging server replies into the stored list, the update methods, and the
// text and privacy lookups.
#include <string.h>

#include "../../toolkit/rktext.h"
#include "fbasestore.h"

namespace {
constexpr uint8_t kMethodRemoveText = 2;
constexpr uint8_t kMethodRemove = 3;
constexpr uint8_t kMethodAddValue = 5;
constexpr uint8_t kMethodReplace = 6;

bool textEquals(const RKF_FIELD *f, const char *text)
{
    return tqFieldHasTextType(f) && f->value && UTF8CompareNoCase(reinterpret_cast<const char *>(f->value), text, 0) == 0;
}

// The entry of a list of several values, or the field itself, whose text
// equals the given one.
RKF_FIELD *searchField(RKF_FIELD *f, const char *text)
{
    if (f->type == RKF_TYPE_MULTI) {
        for (RKF_FIELD *e = tqFieldNested(f); e && e->tag; e++)
            if (textEquals(e, text)) return e;
        return nullptr;
    }
    return textEquals(f, text) ? f : nullptr;
}

// Method 5 for one value: add it, append it to the tag's list of several
// values, or turn the tag's single value into such a list.
TQRESULT addValue(RKF_FIELD **list, RKF_FIELD *x)
{
    RKF_FIELD tmp;
    memset(&tmp, 0, sizeof tmp);
    TQRESULT r = tqFieldCopyValue(x, &tmp);
    if (r) return r;
    RKF_FIELD *f = tqFieldFind(x->tag, *list);
    if (!f) {
        r = tqFieldAdd(list, x->tag, tmp.length, 0, x->flags, tmp.value, tmp.type);
    } else if (f->type == RKF_TYPE_MULTI) {
        RKF_FIELD *values = tqFieldNested(f);
        r = tqFieldAdd(&values, x->tag, tmp.length, 0, x->flags, tmp.value, tmp.type);
        f->value = reinterpret_cast<uintptr_t>(values);
        if (!r) f->length += 1;
    } else {
        RKF_FIELD *values = nullptr;
        r = tqFieldAdd(&values, f->tag, f->length, 0, f->flags, f->value, f->type);
        if (!r) {
            r = tqFieldAdd(&values, x->tag, tmp.length, 0, x->flags, tmp.value, tmp.type);
            if (r) {
                values[0].value = 0; // the old value stays with the field
                tqFieldListFree(&values);
            } else {
                f->value = reinterpret_cast<uintptr_t>(values);
                f->type = RKF_TYPE_MULTI;
                f->length = 2;
            }
        }
    }
    if (r) tqFieldClear(&tmp);
    return r;
}

TQRESULT replaceValue(RKF_FIELD **list, RKF_FIELD *u)
{
    RKF_FIELD tmp;
    memset(&tmp, 0, sizeof tmp);
    TQRESULT r = tqFieldCopyValue(u, &tmp);
    if (r) return r;
    RKF_FIELD *f = tqFieldFind(u->tag, *list);
    if (!f) {
        r = tqFieldAdd(list, u->tag, tmp.length, u->method, u->flags, tmp.value, tmp.type);
        if (r) tqFieldClear(&tmp);
        return r;
    }
    tqFieldClear(f);
    f->value = tmp.value;
    f->type = tmp.type;
    f->length = tmp.length;
    f->flags = u->flags;
    return 0;
}

void removeText(RKF_FIELD *list, uint16_t tag, const RKF_FIELD *t)
{
    if (!tqFieldHasTextType(t) || !t->value) return;
    tqFieldMarkDeleted(tqFieldListFindText(tag, reinterpret_cast<const char *>(t->value), list));
}

TQRESULT applyOne(RKF_FIELD **list, RKF_FIELD *u, bool outer)
{
    if (u->method == RKF_METHOD_OMIT) return 0;
    if (outer && u->type == RKF_TYPE_MULTI && u->method == 0) {
        for (RKF_FIELD *e = tqFieldNested(u); e && e->tag; e++) {
            TQRESULT r = applyOne(list, e, false);
            if (r) return r;
        }
        return 0;
    }
    switch (u->method) {
    case kMethodRemove: tqFieldMarkDeleted(tqFieldFind(u->tag, *list)); return 0;
    case kMethodRemoveText:
        if (u->type == RKF_TYPE_MULTI) {
            for (RKF_FIELD *e = tqFieldNested(u); e && e->tag; e++)
                if (e->method != RKF_METHOD_OMIT) removeText(*list, u->tag, e);
        } else {
            removeText(*list, u->tag, u);
        }
        return 0;
    case kMethodReplace: return replaceValue(list, u);
    case kMethodAddValue:
        if (u->type == RKF_TYPE_MULTI) {
            for (RKF_FIELD *e = tqFieldNested(u); e && e->tag; e++) {
                if (e->method == RKF_METHOD_OMIT || !e->value) continue;
                TQRESULT r = addValue(list, e);
                if (r) return r;
            }
            return 0;
        }
        return addValue(list, u);
    default: return 0;
    }
}

TQRESULT packAll(RKF_FIELD **list)
{
    TQRESULT r = 0;
    for (int k = 0; k < TQ_KINDS && !r; k++) r = tqPackKind(list, k);
    return r;
}

// Whether applying the update can change or look up a field of the tag
// other than by adding values to it (method 5).
bool updateReaches(RKF_FIELD *update, uint16_t tag)
{
    for (RKF_FIELD *u = update; u && u->tag; u++) {
        if (u->method == RKF_METHOD_OMIT) continue;
        if (u->type == RKF_TYPE_MULTI && u->method == 0) {
            for (RKF_FIELD *e = tqFieldNested(u); e && e->tag; e++)
                if (e->tag == tag && e->method != kMethodAddValue) return true;
        } else if (u->tag == tag && u->method != kMethodAddValue) {
            return true;
        }
    }
    return false;
}

// The packed working copy of the stored list. A kind's structured field
// whose texts the update only adds to is not packed into texts: its entries
// are read in place when the result is expanded (the texts would only be
// split again), and what the update adds lands in the empty text field.
TQRESULT packedCopy(RKF_FIELD *stored, RKF_FIELD *update, RKF_FIELD **work, TQ_PACK_LATER *later)
{
    RKF_FIELD *shallow[TQ_KINDS] = {};
    for (int k = 0; k < TQ_KINDS; k++) {
        RKF_FIELD *f = tqFieldFind(tqKindListTag(k), stored);
        if (f && f->type == RKF_TYPE_LIST && f->method != RKF_METHOD_OMIT && !updateReaches(update, tqKindTextTag(k)))
            shallow[k] = f;
    }
    TQRESULT r = tqFieldListCopyShallow(work, stored, 0, shallow, TQ_KINDS);
    for (int k = 0; k < TQ_KINDS && !r; k++)
        r = shallow[k] ? tqPackKindLater(work, k, tqFieldNested(shallow[k]), &later[k]) : tqPackKind(work, k);
    return r;
}
// A privacy group: its entries or its own text, when it is sent (method 0).
RKF_FIELD *searchGroup(RKF_FIELD *f, const char *dn)
{
    if (!f || f->method != 0 || !f->value) return nullptr;
    return searchField(f, dn);
}
} // namespace

RKF_FIELD *tqFieldListFindText(uint16_t tag, const char *text, RKF_FIELD *list)
{
    if (!text) return nullptr;
    RKF_FIELD *f = tqFieldFind(tag, list);
    return f ? searchField(f, text) : nullptr;
}

RKF_FIELD *tqPrivacyFindEntry(RKF_FIELD *stored, const char *dn, int allowed)
{
    if (!dn) return nullptr;
    RKF_FIELD *hit = searchGroup(tqFieldFind(allowed ? TQ_TAG_ALLOW_GROUP_A : TQ_TAG_DENY_GROUP_A, stored), dn);
    return hit ? hit : searchGroup(tqFieldFind(allowed ? TQ_TAG_ALLOW_GROUP_B : TQ_TAG_DENY_GROUP_B, stored), dn);
}

TQRESULT tqFieldListApplyUpdate(RKF_FIELD **list, RKF_FIELD *update)
{
    if (!list) return RKF_ERR_NULL;
    for (RKF_FIELD *u = update; u && u->tag; u++) {
        TQRESULT r = applyOne(list, u, true);
        if (r) return r;
    }
    return 0;
}

TQRESULT tqFieldListMergeReply(RKF_FIELD **stored, RKF_FIELD **reply)
{
    if (!stored || !reply || !*reply) return 0;
    TQRESULT r = packAll(reply);
    if (r) return r;
    RKF_FIELD *work = nullptr;
    TQ_PACK_LATER later[TQ_KINDS] = {};
    if (*stored) r = packedCopy(*stored, *reply, &work, later);
    if (!r) r = tqFieldListApplyUpdate(&work, *reply);
    // The contact-list entries held before the merge, whose order it keeps.
    RKF_FIELD *heldList = tqFieldFind(TQ_TAG_ENTRY_LIST, *stored);
    RKF_FIELD *held = heldList && heldList->type == RKF_TYPE_LIST ? tqFieldNested(heldList) : nullptr;
    for (int k = 0; k < TQ_KINDS && !r; k++)
        r = tqExpandKind(&work, k, &later[k], k == TQ_KIND_ENTRIES ? held : nullptr);
    if (r || !tqFieldCount(work)) {
        tqFieldListFree(&work);
        return r;
    }
    tqFieldListFree(stored);
    *stored = work;
    return 0;
}
