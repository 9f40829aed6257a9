// Field lists: add, find, clear, free, copy and append, with the value
// ownership rules of each type.
#include "fbase.h"

#include <string.h>

#include "../../platform/tqos.h"
#include "../../toolkit/rkmemory.h"
#include "toolkit/tqmem.h"

namespace {
constexpr uint32_t kFirstBlock = 10;
constexpr uint32_t kMaxRecords = RKF_MAX_FIELDS + 1;
// Freeing yields the processor once per this many records walked, nested
// ones included, so that a large list gives way in proportion to its size.
constexpr uint32_t kYieldEvery = 1000;

bool isTextType(uint8_t t) { return t == RKF_TYPE_TEXT || t == RKF_TYPE_DN; }

// Resolves type 0 to the tag's default; stays 0 when the tag has none.
uint8_t resolvedType(RKF_FIELD *f)
{
    // Written back into the record, so freeing or copying a list can change the types in the
    // source.
    if (f->type == RKF_TYPE_DEFAULT) f->type = tqFieldDefaultType(f->tag);
    return f->type;
}

// Counts the records a free has walked and yields now and then.
struct FreeWalk {
    uint32_t records = 0;
    void step()
    {
        // One FreeWalk goes down through the nested lists, so the 1000th record yields wherever it
        // lies.
        if (++records % kYieldEvery == 0) tqOsSleep(0);
    }
};

// Needed ahead because lists and named lists can hold each other, and freeOwned recurses into
// both.
void namedListFree(RKF_NAMED_FIELD *list, FreeWalk &walk);
TQRESULT listFree(RKF_FIELD *l, FreeWalk &walk);

// Frees a value of the given type when the type owns it.
void freeOwned(uint8_t type, uintptr_t value, FreeWalk &walk)
{
    if (!value) return;
    switch (type) {
    case RKF_TYPE_BYTES:
    case RKF_TYPE_TEXT:
    case RKF_TYPE_DN: {
        void *p = reinterpret_cast<void *>(value);
        tqMemFree(&p);
        break;
    }
    case RKF_TYPE_NAMED:
    case RKF_TYPE_NAMED2: namedListFree(reinterpret_cast<RKF_NAMED_FIELD *>(value), walk); break;
    case RKF_TYPE_HANDLE: {
        RKMM_HANDLE h = value;
        RKMEM_FREE(&h);
        break;
    }
    case RKF_TYPE_LIST:
    case RKF_TYPE_MULTI: listFree(reinterpret_cast<RKF_FIELD *>(value), walk); break;
    default: break;
    }
}

void freeOwned(uint8_t type, uintptr_t value)
{
    FreeWalk walk;
    freeOwned(type, value, walk);
}

TQRESULT namedListCopy(RKF_NAMED_FIELD **dest, RKF_NAMED_FIELD *src);

// Deep copy of one value by its type. *length may be rewritten (texts).
TQRESULT copyOwned(uint8_t type, uintptr_t value, uint32_t *length, uintptr_t *out)
{
    *out = 0;
    switch (type) {
    case RKF_TYPE_TEXT:
    case RKF_TYPE_DN: {
        if (!value) {
            *length = 0;
            return 0;
        }
        const char *text = reinterpret_cast<const char *>(value);
        uint32_t n = (uint32_t)strlen(text) + 1;
        // The copy covers at least the text and its terminator, and more if the field says so:
        // "hello" with length 3 becomes 6, with length 10 stays 10. Ten bytes are then read from
        // the source, so a length must not go past its buffer.
        if (*length > n) n = *length;
        *length = n;
        char *copy = static_cast<char *>(tqMemAlloc(n));
        if (!copy) return RKF_ERR_NOMEM;
        memcpy(copy, text, n);
        *out = reinterpret_cast<uintptr_t>(copy);
        return 0;
    }
    case RKF_TYPE_BYTES: {
        if (!value || !*length) return 0;
        void *copy = tqMemAlloc(*length);
        if (!copy) return RKF_ERR_NOMEM;
        memcpy(copy, reinterpret_cast<const void *>(value), *length);
        *out = reinterpret_cast<uintptr_t>(copy);
        return 0;
    }
    case RKF_TYPE_NAMED:
    case RKF_TYPE_NAMED2: {
        RKF_NAMED_FIELD *copy = nullptr;
        TQRESULT r = namedListCopy(&copy, reinterpret_cast<RKF_NAMED_FIELD *>(value));
        *out = reinterpret_cast<uintptr_t>(copy);
        return r;
    }
    case RKF_TYPE_HANDLE: {
        if (!value) return 0;
        RKMM_HANDLE copy = 0;
        TQRESULT r = RkmemTestDup(value, &copy, RKMM_AT);
        *out = copy;
        return r;
    }
    case RKF_TYPE_LIST:
    case RKF_TYPE_MULTI: {
        RKF_FIELD *copy = nullptr;
        // Nested lists keep their deleted records, even when the outer copy leaves its own out.
        TQRESULT r = tqFieldListCopy(&copy, reinterpret_cast<RKF_FIELD *>(value), 1);
        *out = reinterpret_cast<uintptr_t>(copy);
        return r;
    }
    default: *out = value; return 0;
    }
}

void namedListFree(RKF_NAMED_FIELD *list, FreeWalk &walk)
{
    if (!list) return;
    for (uint32_t i = 0; list[i].name; i++) {
        walk.step();
        char *name = list[i].name;
        tqMemFree(&name);
        freeOwned(list[i].type, list[i].value, walk);
    }
    // The handle is read before the block goes, since it is stored in the block's first record.
    RKMM_HANDLE h = list[0].array;
    RKMM_UNLOCK(h);
    RKMEM_FREE(&h);
}

void namedListFree(RKF_NAMED_FIELD *list)
{
    FreeWalk walk;
    namedListFree(list, walk);
}

TQRESULT listFree(RKF_FIELD *l, FreeWalk &walk)
{
    if (!l) return 0;
    for (uint32_t i = 0; l[i].tag; i++) {
        walk.step();
        // The type is resolved first, so a value in a record with type 0 is still freed by its
        // tag's default.
        freeOwned(resolvedType(&l[i]), l[i].value, walk);
    }
    RKMM_HANDLE h = l[0].array;
    RKMM_UNLOCK(h);
    return RKMEM_FREE(&h);
}

TQRESULT namedListCopy(RKF_NAMED_FIELD **dest, RKF_NAMED_FIELD *src)
{
    *dest = nullptr;
    if (!src) return 0;
    uint32_t n = 0;
    while (src[n].name) n++;
    RKMM_HANDLE h = 0;
    RKF_NAMED_FIELD *copy = nullptr;
    // One record more than the entries. Nothing below writes the closing null name, so the code
    // relies on the block coming zeroed.
    TQRESULT r = RKMEM_ALLOC_LOCKED((n + 1) * (uint32_t)sizeof(RKF_NAMED_FIELD), &h, &copy);
    if (r) return r;
    copy[0].array = h;
    for (uint32_t i = 0; i < n; i++) {
        RKF_NAMED_FIELD &s = src[i];
        RKF_NAMED_FIELD &d = copy[i];
        char *name = nullptr;
        r = tqStrDup(&name, s.name, 0);
        uintptr_t value = 0;
        uint32_t length = s.length;
        if (!r) {
            r = copyOwned(s.type, s.value, &length, &value);
            if (r) tqMemFree(&name);
        }
        // The entry is filled in only once its name and value both exist. Until then its name is
        // null, so namedListFree stops there and frees just the finished entries before it.
        if (r) {
            namedListFree(copy);
            return r;
        }
        d.name = name;
        d.length = length;
        d.method = s.method;
        d.flags = s.flags;
        d.value = value;
        d.type = s.type;
    }
    *dest = copy;
    return 0;
}

uint32_t capacityOf(RKF_FIELD *list)
{
    uint32_t size = 0;
    if (RkmemTestSize(list[0].array, &size, RKMM_AT) != 0) return 0;
    return size / (uint32_t)sizeof(RKF_FIELD);
}

// A list's count of fields and the records of its block travel in the
// array field of its second record (only the first record's is used), so
// that an add neither walks the list nor asks the heap. The hint is checked
// against the terminator before it is believed; a list without one (or
// with a stale one) is walked once.
struct Shape {
    uint32_t count, capacity;
};

void setShape(RKF_FIELD *list, uint32_t count, uint32_t capacity)
{
    // Count in the low 16 bits, capacity above them: 3 fields in 10 records give 0x000A0003. The
    // count must fit its 16 bits. A block of one record has no second record to hold the hint.
    if (capacity >= 2) list[1].array = (RKMM_HANDLE)((uintptr_t)capacity << 16 | count);
}

Shape shapeOf(RKF_FIELD *list)
{
    if (list[0].tag) {
        uintptr_t hint = (uintptr_t)list[1].array;
        uint32_t n = (uint32_t)(hint & 0xFFFF), cap = (uint32_t)(hint >> 16);
        // The hint holds if the record at its count is the terminator and the one before is not.
        // cap > n keeps list[n] within the block the hint describes. For 0x000A0003 that means
        // list[3] has tag 0 and list[2] does not.
        if (n && cap > n && cap <= kMaxRecords && !list[n].tag && list[n - 1].tag) return {n, cap};
    }
    Shape s = {tqFieldCount(list), capacityOf(list)};
    setShape(list, s.count, s.capacity);
    return s;
}

// Larger lists grow in larger steps: 9 fields give 19 records, 60 give 70, 61 give 81, 1001 give
// 1201. tqFieldAdd turns away a full list first, so even the capped size has room for one more
// field and the terminator.
uint32_t grownCapacity(uint32_t n)
{
    uint32_t c;
    if (n <= 60) c = n + 10;
    else if (n <= 200) c = n + 20;
    else if (n <= 1000) c = n + 50;
    else c = n + 200;
    return c > kMaxRecords ? kMaxRecords : c;
}

// Moves the list's array to a block of `records` records; on failure the
// list keeps its old block. *list is updated either way (the block may be
// locked at a new address).
TQRESULT resize(RKF_FIELD **list, uint32_t records, uint32_t oldRecords)
{
    RKMM_HANDLE h = (*list)[0].array;
    RKMM_UNLOCK(h);
    TQRESULT r = RkmemTestRealloc(records * (uint32_t)sizeof(RKF_FIELD), &h, RKMM_AT);
    RKF_FIELD *p = nullptr;
    TQRESULT lr = RKMEM_LOCK(h, &p);
    if (lr || !p) return lr ? lr : RKMM_ERR;
    *list = p;
    // Reported only after the block is locked again, so the caller's list stays usable when the
    // memory runs out.
    if (r) return r;
    p[0].array = h;
    if (records > oldRecords) memset(static_cast<void *>(p + oldRecords), 0, (records - oldRecords) * sizeof(RKF_FIELD));
    return 0;
}

bool tagIn(uint16_t tag, const uint16_t *tags, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        if (tags[i] == tag) return true;
    return false;
}

// Appends copies of the source records that pass the filter (null: all).
TQRESULT appendCopies(RKF_FIELD **dest, RKF_FIELD *src, const uint16_t *tags, uint32_t count)
{
    if (!dest || !src) return RKF_ERR_NULL;
    for (uint32_t i = 0; src[i].tag; i++) {
        if (tags && !tagIn(src[i].tag, tags, count)) continue;
        RKF_FIELD tmp;
        memset(&tmp, 0, sizeof tmp);
        TQRESULT r = tqFieldCopyValue(&src[i], &tmp);
        // tqFieldAdd takes the copied value over only when it succeeds; otherwise it is freed
        // here. Records appended before the failure stay in dest. src must not be the list in
        // dest, as each add moves the terminator that ends this loop.
        if (!r) r = tqFieldAdd(dest, tmp.tag, tmp.length, tmp.method, tmp.flags, tmp.value, tmp.type);
        if (r) {
            freeOwned(tmp.type, tmp.value);
            return r;
        }
    }
    return 0;
}
} // namespace

uint8_t tqFieldDefaultType(uint16_t tag)
{
    switch (tag) {
    case 5002: case 5013: case 5035: case 5045: return RKF_TYPE_LONG;
    case 5003: case 5004: case 5005: case 5006: case 5007: case 5008: case 5009: case 5024: case 5027:
    case 5031: case 5032: case 5033: case 5034: case 5036: case 5037: case 5040: case 5041: case 5042:
    case 5046: return RKF_TYPE_TEXT;
    case 5010: case 5011: case 5014: case 5015: case 5016: case 5019: case 5021: case 5022: case 5023:
    case 5028: case 5030: case 5038: case 5044: return RKF_TYPE_SHORT;
    case 5012: case 5017: case 5018: case 5025: case 5026: case 5039: case 5043: return 11;
    case 5020: case 5029: return 4;
    // 0 means the tag has no default; adding or copying such a field gives RKF_ERR_NOTYPE, and a
    // free finds nothing to release.
    default: return 0;
    }
}

// Stores value as it is, without a copy. On success the list owns it and tqFieldListFree frees it
// by its type; on an error the caller still owns it.
TQRESULT tqFieldAdd(RKF_FIELD **list, uint16_t tag, uint32_t length, uint8_t method, uint8_t flags,
                    uintptr_t value, uint8_t type)
{
    if (!list) return RKF_ERR_NULL;
    if (type == RKF_TYPE_DEFAULT) {
        type = tqFieldDefaultType(tag);
        if (!type) return RKF_ERR_NOTYPE;
    }
    RKF_FIELD *l = *list;
    uint32_t n = 0, cap = kFirstBlock;
    if (!l) {
        RKMM_HANDLE h = 0;
        TQRESULT r = RKMEM_ALLOC_LOCKED(kFirstBlock * (uint32_t)sizeof(RKF_FIELD), &h, &l);
        if (r) return r;
        l[0].array = h;
    } else {
        Shape shape = shapeOf(l);
        n = shape.count;
        cap = shape.capacity;
        if (n >= RKF_MAX_FIELDS) return RKF_ERR_FULL;
        // Room for the new field and the terminator: in a block of 10 the ninth field (n = 8)
        // fits, the tenth makes the block grow to 19.
        if (cap < n + 2) {
            uint32_t grown = grownCapacity(n);
            TQRESULT r = resize(list, grown, cap);
            if (r) return r;
            l = *list;
            cap = grown;
        }
    }
    RKF_FIELD &f = l[n];
    // The array field is left out: in the first record it holds the block's handle.
    f.tag = tag;
    f.length = length;
    f.method = method;
    f.flags = flags;
    f.value = value;
    f.type = type;
    RKF_FIELD &end = l[n + 1];
    end.tag = 0;
    end.length = 0;
    end.method = 0;
    end.flags = 0;
    end.value = 0;
    end.type = 0;
    setShape(l, n + 1, cap);
    *list = l;
    return 0;
}

TQRESULT tqFieldListReserve(RKF_FIELD **list, uint32_t fields)
{
    if (!list) return RKF_ERR_NULL;
    if (fields > RKF_MAX_FIELDS) return RKF_ERR_FULL;
    uint32_t records = fields + 1;
    if (!*list) {
        RKMM_HANDLE h = 0;
        RKF_FIELD *l = nullptr;
        TQRESULT r = RKMEM_ALLOC_LOCKED(records * (uint32_t)sizeof(RKF_FIELD), &h, &l);
        if (r) return r;
        l[0].array = h;
        setShape(l, 0, records);
        *list = l;
        return 0;
    }
    Shape shape = shapeOf(*list);
    if (shape.capacity >= records) return 0;
    TQRESULT r = resize(list, records, shape.capacity);
    if (!r) setShape(*list, shape.count, records);
    return r;
}

RKF_FIELD *tqFieldFind(uint16_t tag, RKF_FIELD *list)
{
    if (!list) return nullptr;
    // Gives the first of several records with the tag. A later add can move the block, so the
    // pointer must not be kept across one.
    for (RKF_FIELD *f = list; f->tag; f++)
        if (f->tag == tag) return f;
    return nullptr;
}

uint32_t tqFieldCount(const RKF_FIELD *list)
{
    uint32_t n = 0;
    if (list)
        while (list[n].tag) n++;
    return n;
}

// Also zeroes values held in the field itself, unlike tqFieldFreeValue. The record keeps its tag
// and its place in the list.
TQRESULT tqFieldClear(RKF_FIELD *field)
{
    if (!field) return RKF_ERR_NULL;
    freeOwned(resolvedType(field), field->value);
    field->value = 0;
    field->length = 0;
    return 0;
}

TQRESULT tqFieldFreeValue(RKF_FIELD *field)
{
    if (!field) return RKF_ERR_NULL;
    uint8_t type = resolvedType(field);
    bool owned = type == RKF_TYPE_BYTES || isTextType(type) || type == RKF_TYPE_NAMED || type == RKF_TYPE_NAMED2 ||
                 type == RKF_TYPE_HANDLE || type == RKF_TYPE_LIST || type == RKF_TYPE_MULTI;
    if (owned) {
        freeOwned(type, field->value);
        field->value = 0;
    }
    field->length = 0;
    return 0;
}

TQRESULT tqFieldListFree(RKF_FIELD **list)
{
    if (!list || !*list) return 0;
    // The caller's pointer is cleared before the free, so it does not dangle even if the free
    // reports an error.
    RKF_FIELD *l = *list;
    *list = nullptr;
    FreeWalk walk;
    return listFree(l, walk);
}

namespace {
TQRESULT settleNamed(RKF_NAMED_FIELD *list);

// What copying a list does to it, without the copy: type 0 resolved and
// written back (0xAB03 when the tag has none) and text lengths raised to
// cover their terminator, nested lists alike.
TQRESULT settleList(RKF_FIELD *list)
{
    for (RKF_FIELD *f = list; f && f->tag; f++) {
        uint8_t type = resolvedType(f);
        if (!type) return RKF_ERR_NOTYPE;
        TQRESULT r = 0;
        if (isTextType(type)) {
            // The same rule as in copyOwned: "abc" with length 2 becomes 4, with length 9 stays 9,
            // and a null text gets 0.
            uint32_t n = f->value ? (uint32_t)strlen(reinterpret_cast<const char *>(f->value)) + 1 : 0;
            f->length = f->value && f->length > n ? f->length : n;
        } else if (type == RKF_TYPE_LIST || type == RKF_TYPE_MULTI) {
            r = settleList(reinterpret_cast<RKF_FIELD *>(f->value));
        } else if (type == RKF_TYPE_NAMED || type == RKF_TYPE_NAMED2) {
            r = settleNamed(reinterpret_cast<RKF_NAMED_FIELD *>(f->value));
        }
        if (r) return r;
    }
    return 0;
}

// Types and text lengths of the named entries themselves do not change here: namedListCopy writes
// lengths to its copy and leaves its source alone. Only field lists nested below are settled.
TQRESULT settleNamed(RKF_NAMED_FIELD *list)
{
    for (RKF_NAMED_FIELD *f = list; f && f->name; f++) {
        TQRESULT r = 0;
        if (f->type == RKF_TYPE_LIST || f->type == RKF_TYPE_MULTI) r = settleList(reinterpret_cast<RKF_FIELD *>(f->value));
        else if (f->type == RKF_TYPE_NAMED || f->type == RKF_TYPE_NAMED2)
            r = settleNamed(reinterpret_cast<RKF_NAMED_FIELD *>(f->value));
        if (r) return r;
    }
    return 0;
}

bool isShallow(const RKF_FIELD *f, RKF_FIELD *const *shallow, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        if (shallow[i] == f) return true;
    return false;
}
} // namespace

TQRESULT tqFieldListCopy(RKF_FIELD **dest, RKF_FIELD *src, int keepDeleted)
{
    return tqFieldListCopyShallow(dest, src, keepDeleted, nullptr, 0);
}

TQRESULT tqFieldListCopyShallow(RKF_FIELD **dest, RKF_FIELD *src, int keepDeleted, RKF_FIELD *const *shallow,
                                uint32_t shallowCount)
{
    if (!dest) return RKF_ERR_NULL;
    *dest = nullptr;
    if (!src) return 0;
    uint32_t n = tqFieldCount(src);
    RKMM_HANDLE h = 0;
    RKF_FIELD *copy = nullptr;
    // Sized for the whole source even if deleted records are then left out: 5 records with 2
    // deleted give count 3 and capacity 6.
    TQRESULT r = RKMEM_ALLOC_LOCKED((n + 1) * (uint32_t)sizeof(RKF_FIELD), &h, &copy);
    if (r) return r;
    copy[0].array = h;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (!keepDeleted && src[i].tag == RKF_TAG_DELETED) continue;
        RKF_FIELD tmp;
        memset(&tmp, 0, sizeof tmp);
        if (shallowCount && isShallow(&src[i], shallow, shallowCount)) {
            // A shallow record goes into the copy without its value, but the source is settled as
            // a full copy would settle it. The value is read as a field list, so records of other
            // types must not be passed as shallow.
            r = resolvedType(&src[i]) ? settleList(reinterpret_cast<RKF_FIELD *>(src[i].value)) : RKF_ERR_NOTYPE;
            tmp = src[i];
            tmp.value = 0;
        } else {
            r = tqFieldCopyValue(&src[i], &tmp);
        }
        if (r) {
            // Ends the copy at the finished records, so the free does not touch the one that
            // failed.
            copy[k].tag = 0;
            copy[k].value = 0;
            tqFieldListFree(&copy);
            return r;
        }
        // Field by field, because array in the first record already holds the handle of the copy's
        // block.
        RKF_FIELD &d = copy[k++];
        d.tag = tmp.tag;
        d.length = tmp.length;
        d.method = tmp.method;
        d.flags = tmp.flags;
        d.value = tmp.value;
        d.type = tmp.type;
    }
    copy[k].tag = 0;
    copy[k].value = 0;
    setShape(copy, k, n + 1);
    *dest = copy;
    return 0;
}

TQRESULT tqFieldListCopy(RKF_FIELD **dest, RKF_FIELD *src) { return tqFieldListCopy(dest, src, 1); }

TQRESULT tqFieldListAppend(RKF_FIELD **dest, RKF_FIELD *src) { return appendCopies(dest, src, nullptr, 0); }

TQRESULT tqFieldListAppendTags(RKF_FIELD **dest, RKF_FIELD *src, const uint16_t *tags, uint32_t count)
{
    if (!tags) return RKF_ERR_NULL;
    return appendCopies(dest, src, tags, count);
}

// Removes the first record with the tag and leaves later ones. A tag that is not in the list
// counts as success.
TQRESULT tqFieldListRemove(RKF_FIELD **list, uint16_t tag)
{
    if (!list) return RKF_ERR_NULL;
    return tqFieldListRemoveRecord(list, tqFieldFind(tag, *list));
}

namespace {
// Moves a record to another place of its list, field by field: the array
// handles of the first records (the block, the shape) stay where they are.
void moveRecord(RKF_FIELD &d, const RKF_FIELD &s)
{
    d.tag = s.tag;
    d.length = s.length;
    d.method = s.method;
    d.flags = s.flags;
    d.value = s.value;
    d.type = s.type;
}

// The holder of a nested list follows it: no value once it is empty, and
// the count of its entries as its length.
void followList(RKF_FIELD *holder, RKF_FIELD *list)
{
    if (list && !list->tag) tqFieldListFree(&list);
    holder->value = reinterpret_cast<uintptr_t>(list);
    holder->length = list ? shapeOf(list).count : 0;
}
} // namespace

TQRESULT tqFieldListRemoveRecord(RKF_FIELD **list, RKF_FIELD *f)
{
    if (!list) return RKF_ERR_NULL;
    RKF_FIELD *l = *list;
    if (!l || !f || f < l) return 0;
    Shape shape = shapeOf(l);
    uint32_t n = shape.count;
    if ((uint32_t)(f - l) >= n) return 0;
    // The value has to be freed before the records after it move over it. Pointers the caller
    // holds to those later records then name the wrong ones.
    tqFieldClear(f);
    // Move the records after it (and the terminator) down.
    for (uint32_t i = (uint32_t)(f - l); i < n; i++) moveRecord(l[i], l[i + 1]);
    setShape(l, n - 1, shape.capacity);
    return 0;
}

void tqFieldListDrop(RKF_FIELD **list, RKF_FIELD *record)
{
    tqFieldListRemoveRecord(list, record);
    if (list && *list && !(*list)->tag) tqFieldListFree(list);
}

void tqFieldNestedDrop(RKF_FIELD *holder, RKF_FIELD *record)
{
    RKF_FIELD *list = reinterpret_cast<RKF_FIELD *>(holder->value);
    tqFieldListRemoveRecord(&list, record);
    followList(holder, list);
}

uint32_t tqFieldNestedDropIf(RKF_FIELD *holder, bool (*drop)(const RKF_FIELD *record, void *context), void *context)
{
    RKF_FIELD *l = reinterpret_cast<RKF_FIELD *>(holder->value);
    if (!l) return 0;
    Shape shape = shapeOf(l);
    uint32_t kept = 0;
    // One pass closes the gaps: of 5 records with 1 and 3 dropped, 0, 2 and 4 move to 0, 1 and 2,
    // the terminator goes from 5 to 3, and the result is 2.
    for (uint32_t i = 0; i < shape.count; i++) {
        // drop sees the records in order; it must not add or remove any, since count and pointer
        // were taken before the loop.
        if (drop(&l[i], context)) {
            tqFieldClear(&l[i]);
            continue;
        }
        if (kept != i) moveRecord(l[kept], l[i]);
        kept++;
    }
    if (kept == shape.count) return 0;
    moveRecord(l[kept], l[shape.count]);
    setShape(l, kept, shape.capacity);
    followList(holder, l);
    // followList may have freed the list by now; shape is a copy and still holds the old count.
    return shape.count - kept;
}

// Cuts the list without freeing the values past count, so they must have another owner or be freed
// already. The block keeps its size.
void tqFieldListTruncate(RKF_FIELD *list, uint32_t count)
{
    if (!list) return;
    Shape shape = shapeOf(list);
    if (count >= shape.count) return;
    RKF_FIELD &end = list[count];
    end.tag = 0;
    end.length = 0;
    end.method = 0;
    end.flags = 0;
    end.value = 0;
    end.type = 0;
    setShape(list, count, shape.capacity);
}

TQRESULT tqFieldCopyValue(RKF_FIELD *src, RKF_FIELD *dest)
{
    if (!src || !dest) return RKF_ERR_NULL;
    uint8_t type = resolvedType(src);
    if (!type) return RKF_ERR_NOTYPE;
    uint32_t length = src->length;
    uintptr_t value = 0;
    TQRESULT r = copyOwned(type, src->value, &length, &value);
    if (r) return r;
    if (isTextType(type)) src->length = length;
    // dest is written only after the copy has worked, and a value it held before is not freed. Its
    // array field stays as it was.
    dest->tag = src->tag;
    dest->method = src->method;
    dest->flags = src->flags;
    dest->type = type;
    dest->length = length;
    dest->value = value;
    return 0;
}

TQRESULT tqStrDup(char **out, const char *text, uint32_t length)
{
    if (!out) return RKF_ERR_NULL;
    // *out is left alone for a null text, so callers set it to null first.
    if (!text) return 0;
    size_t n = length ? strnlen(text, length) : strlen(text);
    // With a length given, the buffer takes that size whatever the text: "hi" with 5 gets 6 bytes,
    // "hello" with 3 becomes "hel" in 4. The code counts on zeroed memory for the terminator.
    size_t size = (length ? length : n) + 1;
    char *copy = nullptr;
    if (tqMemCalloc(size, reinterpret_cast<void **>(&copy)) != 0) return RKF_ERR_NOMEM;
    memcpy(copy, text, n);
    *out = copy;
    return 0;
}

TQRESULT tqFieldAddText(RKF_FIELD **list, uint16_t tag, const char *text, uint8_t method)
{
    char *copy = nullptr;
    // A null text is stored as an empty string of length 1. The length counts the terminator, and
    // the copy is freed here if the list did not take it.
    TQRESULT r = tqStrDup(&copy, text ? text : "", 0);
    if (!r) r = tqFieldAdd(list, tag, (uint32_t)strlen(copy) + 1, method, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
    if (r) tqMemFree(&copy);
    return r;
}
