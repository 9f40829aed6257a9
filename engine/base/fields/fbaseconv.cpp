// The stored list's two forms: entry texts joined by separators, and one
// nested list per entry. Expanding splits the texts into entries (contact
// entries in tree order); packing joins them back. Each entry keeps the
// method of its text and each text the method of its entry, so that an
// entry the server marked (method 2) stays marked through a merge.
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "fbasestore.h"
#include "toolkit/tqmem.h"

namespace {
const uint16_t kEntryParts[8] = {TQ_TAG_OBJECT_ID, TQ_TAG_PARENT, TQ_TAG_POSITION, TQ_TAG_KIND,
                                 TQ_TAG_STATUS,    TQ_TAG_DN,     TQ_TAG_NAME,     TQ_TAG_DESCRIPTION};
const uint16_t kStatusParts[3] = {TQ_TAG_KIND, TQ_TAG_NAME, TQ_TAG_TEXT};

const char *textOf(const RKF_FIELD *f)
{
    if (!f || f->method == RKF_METHOD_OMIT || !tqFieldHasTextType(f)) return nullptr;
    return reinterpret_cast<const char *>(f->value);
}

// A usable part text of an entry: present, not left out, not null.
const char *partText(RKF_FIELD *entry, uint16_t tag) { return textOf(tqFieldFind(tag, tqFieldNested(entry))); }

// The leading decimal digits of a text (saturating); 0 without digits.
uint32_t decimal(const char *text)
{
    uint64_t v = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        v = v * 10 + (uint64_t)(*text - '0');
        if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
    }
    return (uint32_t)v;
}

// Adds a text field holding `len` bytes of `text` to *list.
TQRESULT addText(RKF_FIELD **list, uint16_t tag, const char *text, size_t len)
{
    char *copy = nullptr;
    TQRESULT r = tqStrDup(&copy, text, (uint32_t)len);
    if (r) return r;
    r = tqFieldAdd(list, tag, (uint32_t)len + 1, 0, 0, reinterpret_cast<uintptr_t>(copy), RKF_TYPE_TEXT);
    if (r) tqMemFree(&copy);
    return r;
}

// Adds the entry (when it has fields) to the collected entries with the
// method of the text it was split from.
TQRESULT addEntry(RKF_FIELD **entries, uint16_t tag, uint8_t method, RKF_FIELD *entry)
{
    if (!entry) return 0;
    TQRESULT r = tqFieldAdd(entries, tag, 1, method, 0, reinterpret_cast<uintptr_t>(entry), RKF_TYPE_LIST);
    if (r) tqFieldListFree(&entry);
    return r;
}

TQRESULT splitEntry(const char *text, uint8_t method, RKF_FIELD **entries)
{
    RKF_FIELD *entry = nullptr;
    uint32_t kind = 0;
    const char *p = text;
    for (int part = 0; part < 8; part++) {
        const char *end = strchr(p, ';');
        if (!end) end = p + strlen(p);
        size_t len = (size_t)(end - p);
        if (len) {
            TQRESULT r = addText(&entry, kEntryParts[part], p, len);
            if (r) {
                tqFieldListFree(&entry);
                return r;
            }
        }
        if (part == 3) kind = len ? decimal(p) : 0;
        if (!*end) break;
        p = end + 1;
    }
    uint16_t tag = kind == 1 ? TQ_TAG_FOLDER : kind == 2 ? TQ_TAG_CONTACT : TQ_TAG_OTHER_ENTRY;
    return addEntry(entries, tag, method, entry);
}

TQRESULT splitSetting(const char *text, uint8_t method, RKF_FIELD **entries)
{
    const char *colon = strchr(text, ':');
    if (!colon || colon == text) return 0;
    RKF_FIELD *entry = nullptr;
    TQRESULT r = addText(&entry, TQ_TAG_PAIR_NAME, text, (size_t)(colon - text));
    if (!r && colon[1]) r = addText(&entry, TQ_TAG_PAIR_VALUE, colon + 1, strlen(colon + 1));
    if (r) {
        tqFieldListFree(&entry);
        return r;
    }
    return addEntry(entries, TQ_TAG_PAIR, method, entry);
}

TQRESULT splitStatus(const char *text, uint8_t method, RKF_FIELD **entries)
{
    const char *start[3], *stop[3];
    const char *p = text;
    const char *end = strchr(p, ';');
    start[0] = p;
    stop[0] = end ? end : p + strlen(p);
    p = end ? end + 1 : stop[0];
    if (*p == '"') {
        const char *q = strchr(p + 1, '"');
        start[1] = p + 1;
        stop[1] = q ? q : p + strlen(p);
        p = q ? q + 1 : stop[1];
        if (*p == ';') p++;
    } else {
        end = strchr(p, ';');
        start[1] = p;
        stop[1] = end ? end : p + strlen(p);
        p = end ? end + 1 : stop[1];
    }
    start[2] = p;
    stop[2] = p + strlen(p);
    RKF_FIELD *entry = nullptr;
    for (int i = 0; i < 3; i++) {
        if (stop[i] == start[i]) continue;
        TQRESULT r = addText(&entry, kStatusParts[i], start[i], (size_t)(stop[i] - start[i]));
        if (r) {
            tqFieldListFree(&entry);
            return r;
        }
    }
    return addEntry(entries, TQ_TAG_SAVED_STATUS, method, entry);
}

// ---- tree order of contact-list entries ------------------------------------

struct Item {
    bool placeable; // has a usable parent and position
    bool folder;
    bool hasId;
    uint32_t parent, position, id;
};

struct Level {
    uint32_t parent;
    uint32_t last;
};

// Moves the collected entry into the result and marks it deleted there.
TQRESULT moveEntry(RKF_FIELD *e, RKF_FIELD **result)
{
    TQRESULT r = tqFieldAdd(result, e->tag, e->length, e->method, e->flags, e->value, e->type);
    if (r) return r;
    e->value = 0;
    tqFieldMarkDeleted(e);
    return 0;
}

bool movable(const RKF_FIELD *e)
{
    return e->tag != RKF_TAG_DELETED && e->type == RKF_TYPE_LIST && e->value;
}

// The placeable entries sorted by parent, position and list order, with
// links that skip the entries already taken: the entry a level takes next
// is the first one not taken at or after (parent, last).
struct Placement {
    const Item *items;
    uint32_t *sorted; // item indices
    uint32_t *next;   // next[k] == k while sorted[k] is not taken
    uint32_t count;

    bool before(uint32_t a, uint32_t parent, uint32_t position, uint32_t index) const
    {
        const Item &x = items[a];
        if (x.parent != parent) return x.parent < parent;
        if (x.position != position) return x.position < position;
        return a < index;
    }
    void sort()
    {
        std::sort(sorted, sorted + count, [this](uint32_t a, uint32_t b) {
            return before(a, items[b].parent, items[b].position, b);
        });
        for (uint32_t k = 0; k <= count; k++) next[k] = k;
    }
    uint32_t untaken(uint32_t k)
    {
        while (next[k] != k) {
            next[k] = next[next[k]];
            k = next[k];
        }
        return k;
    }
    // The item a level of this parent takes after `last`, or -1.
    int64_t take(uint32_t parent, uint32_t last)
    {
        uint32_t lo = 0, hi = count;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (before(sorted[mid], parent, last, 0)) lo = mid + 1;
            else hi = mid;
        }
        uint32_t k = untaken(lo);
        if (k == count || items[sorted[k]].parent != parent) return -1;
        next[k] = k + 1;
        return sorted[k];
    }
};

// Puts the entries in folder order: starting at parent 0, at each level
// the entries of that parent by ascending position (ties in list order),
// a folder's own entries right after it; whatever is left comes last.
TQRESULT treeOrder(RKF_FIELD **collected)
{
    RKF_FIELD *c = *collected;
    uint32_t n = tqFieldCount(c);
    if (!n) return 0;
    Item *items = static_cast<Item *>(tqMemAlloc(n * sizeof(Item)));
    Level *levels = static_cast<Level *>(tqMemAlloc((n + 1) * sizeof(Level)));
    uint32_t *sorted = static_cast<uint32_t *>(tqMemAlloc(n * sizeof(uint32_t)));
    uint32_t *next = static_cast<uint32_t *>(tqMemAlloc((n + 1) * sizeof(uint32_t)));
    if (!items || !levels || !sorted || !next) {
        tqMemFree(&items);
        tqMemFree(&levels);
        tqMemFree(&sorted);
        tqMemFree(&next);
        return RKF_ERR_NOMEM;
    }
    uint32_t placeable = 0;
    for (uint32_t i = 0; i < n; i++) {
        Item &it = items[i];
        memset(&it, 0, sizeof it);
        if (!movable(&c[i])) continue;
        const char *parent = partText(&c[i], TQ_TAG_PARENT);
        const char *position = partText(&c[i], TQ_TAG_POSITION);
        const char *kind = partText(&c[i], TQ_TAG_KIND);
        const char *id = partText(&c[i], TQ_TAG_OBJECT_ID);
        it.placeable = parent && position;
        if (parent) it.parent = decimal(parent);
        if (position) it.position = decimal(position);
        it.folder = kind && decimal(kind) == 1;
        it.hasId = id != nullptr;
        if (id) it.id = decimal(id);
        if (it.placeable) sorted[placeable++] = i;
    }
    Placement place = {items, sorted, next, placeable};
    place.sort();

    RKF_FIELD *result = nullptr;
    TQRESULT r = 0;
    uint32_t depth = 1;
    levels[0] = {0, 0};
    while (depth && !r) {
        Level &lv = levels[depth - 1];
        int64_t best = place.take(lv.parent, lv.last);
        if (best < 0) {
            depth--;
            continue;
        }
        Item &taken = items[best];
        lv.last = taken.position;
        r = moveEntry(&c[best], &result);
        if (!r && taken.folder && taken.hasId) levels[depth++] = {taken.id, 0};
    }
    for (uint32_t i = 0; i < n && !r; i++)
        if (movable(&c[i])) r = moveEntry(&c[i], &result);
    tqMemFree(&items);
    tqMemFree(&levels);
    tqMemFree(&sorted);
    tqMemFree(&next);
    if (r) {
        // The entries moved so far are freed with the result; the caller
        // frees the rest with the collected list.
        tqFieldListFree(&result);
        return r;
    }
    tqFieldListFree(collected);
    *collected = result;
    return 0;
}

// ---- expanding -------------------------------------------------------------

typedef TQRESULT (*SplitFn)(const char *text, uint8_t method, RKF_FIELD **entries);
// Joins an entry into a new text (null is allowed: an entry without text).
typedef TQRESULT (*JoinFn)(RKF_FIELD *entry, char **text);

// An entry that packing turns into a text.
bool packable(const RKF_FIELD *e) { return e->method != RKF_METHOD_OMIT && e->type == RKF_TYPE_LIST && e->value; }

// The texts packing would make of the entries, split again as expanding
// would split them.
TQRESULT splitJoined(RKF_FIELD *entries, JoinFn join, SplitFn split, RKF_FIELD **out)
{
    TQRESULT r = 0;
    for (RKF_FIELD *e = entries; e && e->tag && !r; e++) {
        if (!packable(e)) continue;
        char *text = nullptr;
        r = join(e, &text);
        if (!r && text) r = split(text, e->method, out);
        tqMemFree(&text);
    }
    return r;
}

// Copies what a record holds, leaving the array field in place (the first
// records' carry the list's block and shape).
void moveContent(RKF_FIELD *to, const RKF_FIELD &from)
{
    to->tag = from.tag;
    to->length = from.length;
    to->method = from.method;
    to->flags = from.flags;
    to->value = from.value;
    to->type = from.type;
}

// What identifies an entry from one form of the list to the next: its tag
// and object id, or, without an id, its tag and its whole text. False when
// the entry has neither.
bool placeKey(RKF_FIELD *e, JoinFn join, std::string &key)
{
    key.assign(1, (char)(e->tag & 0xFF));
    key += (char)(e->tag >> 8);
    if (const char *id = partText(e, TQ_TAG_OBJECT_ID)) {
        key += '\1';
        key += id;
        return true;
    }
    char *text = nullptr;
    if (join(e, &text) || !text) return false;
    key += '\2';
    key += text;
    tqMemFree(&text);
    return true;
}

// Puts the entries of an item that `held` has (the entries before a merge)
// in that item's place, in held's order; the others follow in their order.
// A new form of an item (a removal and an addition in one reply) thus
// takes the old one's place, as the server keeps it.
TQRESULT keepPlaces(RKF_FIELD *entries, RKF_FIELD *held, JoinFn join)
{
    try {
        std::unordered_map<std::string, uint32_t> places;
        std::string key;
        uint32_t place = 0;
        for (RKF_FIELD *e = held; e && e->tag; e++, place++)
            if (packable(e) && placeKey(e, join, key)) places.emplace(key, place);
        uint32_t n = tqFieldCount(entries);
        if (places.empty() || n < 2) return 0;
        std::vector<std::pair<uint32_t, uint32_t>> order(n); // place, index
        for (uint32_t k = 0; k < n; k++) {
            auto it = placeKey(&entries[k], join, key) ? places.find(key) : places.end();
            order[k] = {it == places.end() ? UINT32_MAX : it->second, k};
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const std::pair<uint32_t, uint32_t> &a, const std::pair<uint32_t, uint32_t> &b) {
                             return a.first < b.first;
                         });
        std::vector<RKF_FIELD> was(entries, entries + n);
        for (uint32_t k = 0; k < n; k++) moveContent(&entries[k], was[order[k].second]);
    } catch (const std::bad_alloc &) {
        return RKF_ERR_NOMEM;
    }
    return 0;
}

TQRESULT expand(RKF_FIELD **list, uint16_t textTag, uint16_t listTag, SplitFn split, bool tree, JoinFn join,
                const TQ_PACK_LATER *later, RKF_FIELD *held)
{
    if (!list) return RKF_ERR_NULL;
    RKF_FIELD *entries = nullptr;
    TQRESULT r = 0;
    RKF_FIELD *l = *list;
    for (uint32_t i = 0; l && l[i].tag && !r; i++) {
        RKF_FIELD *f = &l[i];
        if (f->tag != textTag || f->method == RKF_METHOD_OMIT) continue;
        // The texts packing would have made come first; texts the update
        // added to them follow.
        if (later && later->entries && i == later->index && (r = splitJoined(later->entries, join, split, &entries)))
            break;
        if (f->type == RKF_TYPE_MULTI) {
            RKF_FIELD *texts = tqFieldNested(f);
            for (uint32_t k = 0; texts && texts[k].tag && !r; k++) {
                const char *text = textOf(&texts[k]);
                if (!text) continue;
                r = split(text, texts[k].method, &entries);
                if (!r) tqFieldMarkDeleted(&texts[k]);
            }
        } else if (const char *text = textOf(f)) {
            r = split(text, f->method, &entries);
        }
        if (!r) tqFieldMarkDeleted(f);
    }
    if (!r && entries && tree) r = treeOrder(&entries);
    if (!r && entries && tree && held) r = keepPlaces(entries, held, join);
    if (!r && entries) {
        r = tqFieldAdd(list, listTag, tqFieldCount(entries), 0, 0, reinterpret_cast<uintptr_t>(entries),
                       RKF_TYPE_LIST);
        if (!r) entries = nullptr;
    }
    tqFieldListFree(&entries);
    return r;
}

// ---- packing ---------------------------------------------------------------

// A growing text buffer for the joins.
struct Joiner {
    char *text = nullptr;
    size_t length = 0, size = 0;
    bool failed = false;
    void put(const char *s, size_t n)
    {
        if (failed) return;
        if (length + n + 1 > size) {
            size_t grown = (length + n + 1) * 2;
            char *t = static_cast<char *>(tqMemAlloc(grown));
            if (!t) {
                failed = true;
                return;
            }
            if (text) memcpy(t, text, length);
            tqMemFree(&text);
            text = t;
            size = grown;
        }
        memcpy(text + length, s, n);
        length += n;
        text[length] = 0;
    }
    void put(const char *s) { put(s, strlen(s)); }
    TQRESULT take(char **out)
    {
        if (failed || !text) {
            tqMemFree(&text);
            return RKF_ERR_NOMEM;
        }
        *out = text;
        text = nullptr;
        return 0;
    }
};

TQRESULT joinEntry(RKF_FIELD *entry, char **out)
{
    Joiner j;
    j.put("", 0);
    for (int part = 0; part < 8; part++) {
        if (part) j.put(";", 1);
        const char *text = partText(entry, kEntryParts[part]);
        if (!text && part == 3)
            text = entry->tag == TQ_TAG_FOLDER ? "1" : entry->tag == TQ_TAG_CONTACT ? "2" : "0";
        if (text) j.put(text);
    }
    return j.take(out);
}

TQRESULT joinSetting(RKF_FIELD *entry, char **out)
{
    const char *name = partText(entry, TQ_TAG_PAIR_NAME);
    if (!name) return 0;
    const char *value = partText(entry, TQ_TAG_PAIR_VALUE);
    Joiner j;
    j.put(name);
    j.put(":", 1);
    if (value) j.put(value);
    return j.take(out);
}

TQRESULT joinStatus(RKF_FIELD *entry, char **out)
{
    const char *parts[3];
    for (int i = 0; i < 3; i++) parts[i] = partText(entry, kStatusParts[i]);
    Joiner j;
    j.put("", 0);
    if (parts[0]) j.put(parts[0]);
    j.put(";", 1);
    if (parts[1]) {
        bool quote = strchr(parts[1], ';') != nullptr;
        if (quote) j.put("\"", 1);
        j.put(parts[1]);
        if (quote) j.put("\"", 1);
    }
    j.put(";", 1);
    if (parts[2]) j.put(parts[2]);
    return j.take(out);
}

TQRESULT pack(RKF_FIELD **list, uint16_t textTag, uint16_t listTag, JoinFn join)
{
    if (!list) return RKF_ERR_NULL;
    RKF_FIELD *f = tqFieldFind(listTag, *list);
    if (!f) return 0;
    if (f->type == RKF_TYPE_MULTI) return TQ_ERR_PACK_MULTI;
    RKF_FIELD *texts = nullptr;
    uint32_t made = 0;
    if (f->type == RKF_TYPE_LIST) {
        RKF_FIELD *entries = tqFieldNested(f);
        for (uint32_t i = 0; entries && entries[i].tag; i++) {
            RKF_FIELD *e = &entries[i];
            if (!packable(e)) continue;
            char *text = nullptr;
            TQRESULT r = join(e, &text);
            if (!r)
                r = tqFieldAdd(&texts, textTag, text ? (uint32_t)strlen(text) + 1 : 0, e->method, 0,
                               reinterpret_cast<uintptr_t>(text), RKF_TYPE_TEXT);
            if (r) {
                tqMemFree(&text);
                tqFieldListFree(&texts);
                return r;
            }
            made++;
            tqFieldMarkDeleted(e);
        }
    }
    uint8_t method = f->method, flags = f->flags;
    tqFieldMarkDeleted(f);
    if (!texts) return 0;
    TQRESULT r = tqFieldAdd(list, textTag, made, method, flags, reinterpret_cast<uintptr_t>(texts), RKF_TYPE_MULTI);
    if (r) tqFieldListFree(&texts);
    return r;
}
} // namespace

void tqFieldMarkDeleted(RKF_FIELD *field)
{
    if (!field) return;
    tqFieldClear(field);
    tqFieldTakeValue(field);
}

uintptr_t tqFieldTakeValue(RKF_FIELD *field)
{
    if (!field) return 0;
    uintptr_t value = field->value;
    field->value = 0;
    field->length = 0;
    field->method = RKF_METHOD_OMIT;
    field->type = RKF_TYPE_TEXT;
    field->tag = RKF_TAG_DELETED;
    return value;
}

namespace {
struct Kind {
    uint16_t textTag, listTag;
    SplitFn split;
    JoinFn join;
    bool tree;
};
const Kind kKinds[TQ_KINDS] = {
    {TQ_TAG_ENTRY_TEXTS, TQ_TAG_ENTRY_LIST, splitEntry, joinEntry, true},
    {TQ_TAG_SETTING_TEXTS, TQ_TAG_SETTING_LIST, splitSetting, joinSetting, false},
    {TQ_TAG_SAVED_STATUS_TEXTS, TQ_TAG_SAVED_STATUS_LIST, splitStatus, joinStatus, false},
};
} // namespace

uint16_t tqKindTextTag(int kind) { return kKinds[kind].textTag; }
uint16_t tqKindListTag(int kind) { return kKinds[kind].listTag; }

TQRESULT tqPackKind(RKF_FIELD **list, int kind)
{
    const Kind &k = kKinds[kind];
    return pack(list, k.textTag, k.listTag, k.join);
}

TQRESULT tqExpandKind(RKF_FIELD **list, int kind, const TQ_PACK_LATER *later, RKF_FIELD *held)
{
    const Kind &k = kKinds[kind];
    return expand(list, k.textTag, k.listTag, k.split, k.tree, k.join, later, held);
}

TQRESULT tqPackKindLater(RKF_FIELD **list, int kind, RKF_FIELD *entries, TQ_PACK_LATER *later)
{
    const Kind &k = kKinds[kind];
    later->entries = nullptr;
    RKF_FIELD *f = tqFieldFind(k.listTag, *list);
    if (!f) return 0;
    uint8_t method = f->method, flags = f->flags;
    tqFieldMarkDeleted(f);
    uint32_t made = 0;
    for (RKF_FIELD *e = entries; e && e->tag; e++)
        if (packable(e)) made++;
    if (!made) return 0;
    TQRESULT r = tqFieldAdd(list, k.textTag, made, method, flags, 0, RKF_TYPE_MULTI);
    if (r) return r;
    later->index = tqFieldCount(*list) - 1;
    later->entries = entries;
    return 0;
}

TQRESULT tqExpandEntryTexts(RKF_FIELD **list) { return tqExpandKind(list, TQ_KIND_ENTRIES, nullptr, nullptr); }
TQRESULT tqExpandSettingTexts(RKF_FIELD **list) { return tqExpandKind(list, TQ_KIND_SETTINGS, nullptr, nullptr); }
TQRESULT tqExpandStatusTexts(RKF_FIELD **list) { return tqExpandKind(list, TQ_KIND_STATUSES, nullptr, nullptr); }
TQRESULT tqPackEntryTexts(RKF_FIELD **list) { return tqPackKind(list, TQ_KIND_ENTRIES); }
TQRESULT tqPackSettingTexts(RKF_FIELD **list) { return tqPackKind(list, TQ_KIND_SETTINGS); }
TQRESULT tqPackStatusTexts(RKF_FIELD **list) { return tqPackKind(list, TQ_KIND_STATUSES); }
