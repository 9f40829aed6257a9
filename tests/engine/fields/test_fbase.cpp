// Field lists: growth and limit, default types, value ownership through
// copy, append and free, and the GUID text.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "base/fields/fbase.h"
#include "platform/tqos.h"
#include "toolkit/tqmem.h"
#include "fieldtext.h"

using fieldtext::build;
using fieldtext::dump;

namespace {
// The size is asked for through the block handle in the first record, so the list may not be null.
// The result includes the record that ends the list: a block of 10 has room for 9 fields.
uint32_t capacity(RKF_FIELD *list)
{
    uint32_t size = 0;
    EXPECT_EQ(0, RkmemTestSize(list[0].array, &size, RKMM_AT));
    return size / (uint32_t)sizeof(RKF_FIELD);
}

// Length 0 asks for the whole text. The copy comes from the engine's allocator, so a field that
// takes it over can free it with the list.
char *dupText(const char *text)
{
    char *c = nullptr;
    EXPECT_EQ(0, tqStrDup(&c, text, 0));
    return c;
}

uintptr_t v(const void *p) { return reinterpret_cast<uintptr_t>(p); }
template <typename T> T *p(uintptr_t v) { return reinterpret_cast<T *>(v); }
} // namespace

// The end record needs room too: 9 fields fill a block of 10, so the tenth add grows it to 19. The
// expected step is 9 records at first, 19 from a block of 64, 49 from 216 and 199 from 1049. The
// last step is cut short, from 5825 to 5864.
TEST(FieldList, GrowsInStepsUpToTheLimit)
{
    // fields held after an add -> records in the block
    const std::map<uint32_t, uint32_t> steps = {{1, 10},       {9, 10},       {10, 19},     {63, 64},
                                                {64, 83},      {215, 216},    {216, 265},   {1048, 1049},
                                                {1049, 1248},  {5824, 5825},  {5825, 5864}, {5863, 5864}};
    RKF_FIELD *list = nullptr;
    for (uint32_t n = 1; n <= RKF_MAX_FIELDS; n++) {
        ASSERT_EQ(0, tqFieldAdd(&list, 300, 0, 0, 0, n, RKF_TYPE_LONG));
        auto it = steps.find(n);
        if (it != steps.end()) {
            EXPECT_EQ(it->second, capacity(list)) << "after " << n << " fields";
            EXPECT_EQ(n, tqFieldCount(list));
            // Each field's value is its own number, so this shows that a growing block took its
            // contents along. The unary plus hands gtest a temporary instead of a reference to the
            // record's member.
            EXPECT_EQ(n, +list[n - 1].value);
            EXPECT_EQ(0, +list[n].tag);
        }
    }
    // A refused add must leave the list as it was: same block, same count, and no trace of tag
    // 301.
    RKF_FIELD *before = list;
    EXPECT_EQ(RKF_ERR_FULL, tqFieldAdd(&list, 301, 0, 0, 0, 1, RKF_TYPE_LONG));
    EXPECT_EQ(before, list);
    EXPECT_EQ((uint32_t)RKF_MAX_FIELDS, tqFieldCount(list));
    EXPECT_EQ(300, +list[RKF_MAX_FIELDS - 1].tag);
    EXPECT_EQ(nullptr, tqFieldFind(301, list));
    // The first record keeps the handle of the block it lives in.
    void *locked = nullptr;
    EXPECT_EQ(0, RkmemTestLock(list[0].array, &locked, RKMM_AT));
    // A growth that moved the block without renewing the handle in the first record would give
    // another address here.
    EXPECT_EQ(static_cast<void *>(list), locked);
    RkmmTestUnlock(list[0].array, RKMM_AT);
    EXPECT_EQ(0, tqFieldListFree(&list));
    EXPECT_EQ(nullptr, list);
}

TEST(FieldList, DroppingTheLastRecordFreesTheListAndEmptiesItsHolder)
{
    RKF_FIELD *list = nullptr;
    ASSERT_EQ(0, tqFieldAddText(&list, 153, "a"));
    ASSERT_EQ(0, tqFieldAddText(&list, 153, "b"));
    RKF_FIELD *holder = nullptr;
    // The holder takes the nested list over: its value is the pointer and its length the number of
    // records, here 2. From here on `list` is not freed by itself, only through the holder.
    ASSERT_EQ(0, tqFieldAdd(&holder, 140, 2, 0, 0, v(list), RKF_TYPE_LIST));

    RKF_FIELD *nested = p<RKF_FIELD>(holder->value);
    tqFieldNestedDrop(holder, &nested[0]); // the text freed, "b" moved down
    ASSERT_NE(0u, +holder->value);
    EXPECT_EQ(1u, +holder->length);
    // The list is read from the holder again after each drop, since the drop may change the
    // holder's value.
    EXPECT_STREQ("b", tqFieldText(p<RKF_FIELD>(holder->value), 153));
    // "b" is the only record left, so this drop frees the whole list. The holder must not keep a
    // pointer to it, and both its value and its length become 0.
    tqFieldNestedDrop(holder, p<RKF_FIELD>(holder->value));
    EXPECT_EQ(0u, +holder->value);
    EXPECT_EQ(0u, +holder->length);

    // A record that is not the list's changes nothing.
    RKF_FIELD *other = nullptr, *kept = nullptr;
    ASSERT_EQ(0, tqFieldAddText(&other, 1, "x"));
    ASSERT_EQ(0, tqFieldAddText(&kept, 2, "y"));
    // `other` points into a different list. The drop must neither free that record nor shift
    // anything in `kept`, and `other` is still the test's to free below.
    tqFieldListDrop(&kept, other);
    ASSERT_NE(nullptr, kept);
    EXPECT_STREQ("y", tqFieldText(kept, 2));
    // The list is passed by address so that dropping its only record can also set the caller's
    // pointer to null.
    tqFieldListDrop(&kept, kept);
    EXPECT_EQ(nullptr, kept);
    tqFieldListFree(&other);
    tqFieldListFree(&holder);
}

TEST(FieldList, ReservedRoomIsFilledWithoutMoving)
{
    RKF_FIELD *list = nullptr;
    ASSERT_EQ(0, tqFieldListReserve(&list, 6));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0u, tqFieldCount(list));
    // Six fields and the end record make seven.
    EXPECT_EQ(7u, capacity(list));
    // Callers may hold on to the block while they fill reserved room, so the six adds must not
    // move it.
    RKF_FIELD *block = list;
    for (uint32_t i = 1; i <= 6; i++) ASSERT_EQ(0, tqFieldAdd(&list, 300, 0, 0, 0, i, 8));
    EXPECT_EQ(block, list);
    EXPECT_EQ(6u, tqFieldCount(list));
    EXPECT_EQ(7u, capacity(list));
    // More room keeps the fields; room the list has already changes nothing.
    ASSERT_EQ(0, tqFieldListReserve(&list, 40));
    // The number is the total wanted and not an addition: 40 with 6 fields held gives 41 records,
    // not 47.
    EXPECT_EQ(41u, capacity(list));
    ASSERT_EQ(0, tqFieldListReserve(&list, 10));
    EXPECT_EQ(41u, capacity(list));
    EXPECT_EQ(6u, tqFieldCount(list));
    EXPECT_EQ(6u, +list[5].value);
    // Reserved but unused room must not count as fields: the seventh one lands at index 6, with
    // the end record right behind it.
    ASSERT_EQ(0, tqFieldAdd(&list, 301, 0, 0, 0, 7, 8));
    EXPECT_EQ(301, +list[6].tag);
    EXPECT_EQ(0, +list[7].tag);
    // A request above the limit is refused before anything changes, so the block keeps its 41
    // records.
    EXPECT_EQ(RKF_ERR_FULL, tqFieldListReserve(&list, RKF_MAX_FIELDS + 1));
    EXPECT_EQ(41u, capacity(list));
    EXPECT_EQ(RKF_ERR_NULL, tqFieldListReserve(nullptr, 1));
    tqFieldListFree(&list);
}

TEST(FieldList, DroppingPickedRecordsKeepsTheOthersInOrder)
{
    RKF_FIELD *list = nullptr;
    for (const char *t : {"a", "b", "c", "d", "e", "f"}) ASSERT_EQ(0, tqFieldAddText(&list, 153, t));
    RKF_FIELD *holder = nullptr;
    ASSERT_EQ(0, tqFieldAdd(&holder, 140, 6, 0, 0, v(list), RKF_TYPE_LIST));
    // Picks the texts whose first letter is in the context's set.
    auto pick = [](const RKF_FIELD *f, void *letters) {
        // strchr also finds the zero that ends the set, so an empty text would be picked by every
        // set. The texts here all have a letter.
        return strchr(static_cast<const char *>(letters), *p<const char>(f->value)) != nullptr;
    };
    char bde[] = "bde", none[] = "xyz", all[] = "acf";
    // b, d and e go, and a, c and f close up in their old order. The return value is the number of
    // dropped records, and the holder's length follows it from 6 to 3.
    EXPECT_EQ(3u, tqFieldNestedDropIf(holder, pick, bde)); // their texts freed
    EXPECT_EQ("153=a 153=c 153=f", dump(p<RKF_FIELD>(holder->value)));
    EXPECT_EQ(3u, +holder->length);
    EXPECT_EQ(0u, tqFieldNestedDropIf(holder, pick, none));
    EXPECT_EQ(3u, +holder->length);
    // Adds land right behind the kept ones.
    RKF_FIELD *kept = p<RKF_FIELD>(holder->value);
    // The add works on a local pointer and knows nothing of the holder. It may move the block, so
    // the pointer is stored back before the holder is used again.
    ASSERT_EQ(0, tqFieldAddText(&kept, 153, "g"));
    holder->value = v(kept);
    EXPECT_EQ("153=a 153=c 153=f 153=g", dump(kept));
    char g[] = "g";
    EXPECT_EQ(1u, tqFieldNestedDropIf(holder, pick, g));
    // The last three records go in one call, which empties the holder just as a single drop of the
    // last record does.
    EXPECT_EQ(3u, tqFieldNestedDropIf(holder, pick, all));
    EXPECT_EQ(0u, +holder->value);
    EXPECT_EQ(0u, +holder->length);
    // A holder without a list is accepted and reports nothing dropped.
    EXPECT_EQ(0u, tqFieldNestedDropIf(holder, pick, all));
    tqFieldListFree(&holder);
}

// Texts freed through the engine allocator, with the thread that freed them.
struct Frees {
    // Guards the map and the count, since blocks are freed on the worker and on the test's thread.
    static std::mutex lock;
    // The key is only an address and is never read through. An address can be handed out again, so
    // a later free overwrites the earlier thread.
    static std::map<const void *, uint32_t> by;
    static size_t count;
    static void seen(const void *block, size_t)
    {
        std::lock_guard<std::mutex> g(lock);
        by[block] = tqOsThreadId();
        count++;
    }
    static size_t seenSoFar()
    {
        std::lock_guard<std::mutex> g(lock);
        return count;
    }
};
std::mutex Frees::lock;
std::map<const void *, uint32_t> Frees::by;
size_t Frees::count = 0;

// Lists handed over for a later free: freed on the worker while it runs,
// every one of them by the time it stops, and at once without it.
TEST(FieldList, FreedLaterOnTheWorkerAndAtOnceWithoutIt)
{
    // A list of contacts, each a nested list with two texts; its texts.
    auto contacts = [](int n, std::set<const void *> &texts) {
        RKF_FIELD *list = nullptr;
        for (int i = 0; i < n; i++) {
            RKF_FIELD *entry = nullptr;
            EXPECT_EQ(0, tqFieldAddText(&entry, 153, "id"));
            EXPECT_EQ(0, tqFieldAddText(&entry, 10, "cn=someone"));
            // The addresses are noted while the entry is still at hand; the walk ends at the
            // record with tag 0. Fifty contacts give 100 texts.
            for (RKF_FIELD *f = entry; f->tag; f++) texts.insert(p<const void>(f->value));
            EXPECT_EQ(0, tqFieldAdd(&list, 140, 2, 0, 0, v(entry), RKF_TYPE_LIST));
        }
        return list;
    };
    auto freedOn = [](const std::set<const void *> &texts) {
        std::set<uint32_t> threads;
        std::lock_guard<std::mutex> g(Frees::lock);
        // 0 stands for a text that was not seen being freed. The count is asked first because
        // indexing a missing key would add it to the map.
        for (const void *t : texts) threads.insert(Frees::by.count(t) ? Frees::by[t] : 0);
        return threads;
    };
    const uint32_t me = tqOsThreadId();
    // Set before the first list is freed, and taken out at the end so that later tests do not
    // report here.
    tqMemSeams.freeing.store(Frees::seen);

    std::set<const void *> early, pending;
    RKF_FIELD *list = contacts(50, early);
    tqFieldListFreeLater(&list);
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(std::set<uint32_t>{me}, freedOn(early)); // no worker yet

    ASSERT_EQ(0, tqFieldReclaimStart());
    std::set<const void *> first;
    list = contacts(50, first);
    tqFieldListFreeLater(&list);
    EXPECT_EQ(nullptr, list);
    // Without this wait the check below would race the worker and could find texts not freed yet.
    tqFieldReclaimWait();
    std::set<uint32_t> worker = freedOn(first);
    // One single id means that one thread freed all 100 texts; the next two checks rule out "not
    // freed" and the test's own thread.
    ASSERT_EQ(1u, worker.size());
    EXPECT_NE(0u, *worker.begin());
    EXPECT_NE(me, *worker.begin());
    // Handed over right before the stop: freed by the time it returns.
    size_t before = Frees::seenSoFar();
    for (int i = 0; i < 20; i++) {
        list = contacts(200, pending);
        tqFieldListFreeLater(&list);
    }
    // The stop has to finish what is queued before it returns. The lists were handed over just
    // before, so some are likely still waiting at this point.
    tqFieldReclaimStop();
    EXPECT_EQ(0u, freedOn(pending).count(0));
    // A reused address may have an entry from an earlier free, so the map alone does not prove
    // these frees. The count does: 20 lists of 200 contacts with 2 texts are at least 8000. Other
    // blocks may be counted too, hence a lower bound.
    EXPECT_LE(before + 20 * 200 * 2, Frees::seenSoFar());
    std::set<const void *> late;
    list = contacts(5, late);
    tqFieldListFreeLater(&list);
    // After the stop the caller frees again by itself, as before the start.
    EXPECT_EQ(std::set<uint32_t>{me}, freedOn(late));
    tqFieldReclaimWait(); // no worker: returns at once
    tqMemSeams.freeing.store(nullptr);
}

TEST(FieldList, AddsGoRightAfterTheLastFieldAfterRemoveAndCopy)
{
    // An add does not count the list: it must still land after the last
    // field when records were removed or a copy dropped deleted ones.
    RKF_FIELD *list = nullptr;
    // Every third record is a deleted one, ten in all, and the thirtieth is among them: the list
    // ends with a deleted record.
    for (uint32_t i = 1; i <= 30; i++) ASSERT_EQ(0, tqFieldAdd(&list, (uint16_t)(i % 3 ? 300 : 5030), 0, 0, 0, i, 8));
    // Only the first record of the tag is removed. That leaves 29, nine of them deleted, and the
    // old last record with value 30 moves to index 28.
    ASSERT_EQ(0, tqFieldListRemove(&list, 5030));
    ASSERT_EQ(0, tqFieldAdd(&list, 301, 0, 0, 0, 31, 8));
    EXPECT_EQ(30u, tqFieldCount(list));
    EXPECT_EQ(301, +list[29].tag);
    EXPECT_EQ(30u, +list[28].value);

    RKF_FIELD *copy = nullptr;
    ASSERT_EQ(0, tqFieldListCopy(&copy, list, 0));
    // The copy leaves out the nine deleted records: 30 - 9 = 21.
    ASSERT_EQ(21u, tqFieldCount(copy));
    // The block is sized for the 30 fields of the source and the end record, before it is known
    // how many are left out.
    EXPECT_EQ(31u, capacity(copy));
    for (uint32_t i = 0; i < 20; i++) ASSERT_EQ(0, tqFieldAdd(&copy, 302, 0, 0, 0, i, 8));
    EXPECT_EQ(41u, tqFieldCount(copy));
    // The last copied field is still at index 20, so the 20 adds went behind it and not over it or
    // behind a gap.
    EXPECT_EQ(301, +copy[20].tag);
    EXPECT_EQ(19u, +copy[40].value);
    EXPECT_EQ(0, +copy[41].tag);
    EXPECT_EQ(49u, capacity(copy)); // grown from its exact size at 30 fields and again at 39
    tqFieldListFree(&copy);

    // A caller that compacts the records itself ends the list by truncating:
    // the next add lands right behind the kept ones, not at the old end.
    tqFieldListTruncate(list, 12);
    ASSERT_EQ(0, tqFieldAdd(&list, 303, 0, 0, 0, 99, 8));
    // Twelve kept and one added. The cut records hold plain numbers, so they own nothing that
    // would have to be freed first.
    EXPECT_EQ(13u, tqFieldCount(list));
    EXPECT_EQ(303, +list[12].tag);
    EXPECT_EQ(0, +list[13].tag);
    tqFieldListFree(&list);
}

TEST(FieldList, DefaultTypesAndArgumentErrors)
{
    struct Case {
        uint16_t tag;
        TQRESULT result;
        uint8_t type;
    } cases[] = {
        {5030, 0, RKF_TYPE_SHORT}, {5002, 0, RKF_TYPE_LONG}, {5046, 0, RKF_TYPE_TEXT}, {5043, 0, 11},
        {5029, 0, 4},              {5001, RKF_ERR_NOTYPE, 0}, {7000, RKF_ERR_NOTYPE, 0}, {146, RKF_ERR_NOTYPE, 0},
    };
    for (const Case &c : cases) {
        RKF_FIELD *list = nullptr;
        // The type is looked up by the tag. A tag without a default type is refused before a block
        // is made, so the list stays null.
        EXPECT_EQ(c.result, tqFieldAdd(&list, c.tag, 0, 0, 0, 0, RKF_TYPE_DEFAULT)) << c.tag;
        if (c.result == 0) EXPECT_EQ(c.type, +list[0].type) << c.tag;
        else EXPECT_EQ(nullptr, list);
        tqFieldListFree(&list);
    }
    EXPECT_EQ(RKF_ERR_NULL, tqFieldAdd(nullptr, 300, 0, 0, 0, 0, RKF_TYPE_LONG));
    EXPECT_EQ(nullptr, tqFieldFind(300, nullptr));
    RKF_FIELD *none = nullptr;
    EXPECT_EQ(0, tqFieldListFree(&none));
    EXPECT_EQ(0, tqFieldListFree(nullptr));
    // A missing source is an empty list to a copy, which succeeds and leaves null, but an error to
    // an append.
    EXPECT_EQ(0, tqFieldListCopy(&none, nullptr, 0));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(RKF_ERR_NULL, tqFieldListAppend(&none, nullptr));
    EXPECT_EQ(RKF_ERR_NULL, tqFieldListAppend(nullptr, none));
}

// A list holding every kind of value, with a deleted record at the top
// and one inside the nested list.
class EveryKind : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The zero in the middle would cut the value short if it were copied as a text.
        unsigned char bytes[5] = {1, 2, 0, 4, 5};
        void *raw = tqMemAlloc(sizeof bytes);
        memcpy(raw, bytes, sizeof bytes);
        ASSERT_EQ(0, tqFieldAdd(&list, 400, sizeof bytes, 0, 0, v(raw), RKF_TYPE_BYTES));
        ASSERT_EQ(0, tqFieldAdd(&list, 401, 0, 2, 9, 0x1234, RKF_TYPE_SHORT));
        ASSERT_EQ(0, tqFieldAdd(&list, 402, 0, 0, 0, 0xDEADBEEF, RKF_TYPE_LONG));
        ASSERT_EQ(0, tqFieldAdd(&list, 403, 0, 0, 0, v(namedList()), RKF_TYPE_NAMED));
        ASSERT_EQ(0, tqFieldAdd(&list, 404, 0, 5, 3, v(dupText("hello")), RKF_TYPE_TEXT));
        ASSERT_EQ(0, tqFieldAdd(&list, 405, 0, 0, 0, v(dupText("cn=a,o=b")), RKF_TYPE_DN));
        RKMM_HANDLE h = 0;
        char *hp = nullptr;
        // The field stores the handle and not the address, so the block is unlocked again before
        // the list takes it over.
        ASSERT_EQ(0, RkmemTestAllocLocked(4, &h, reinterpret_cast<void **>(&hp), 0, RKMM_AT));
        memcpy(hp, "abc", 4);
        RkmmTestUnlock(h, RKMM_AT);
        ASSERT_EQ(0, tqFieldAdd(&list, 406, 4, 0, 0, h, RKF_TYPE_HANDLE));
        // The nested list has a deleted record of its own, to show that dropping deleted records
        // stops at the top level.
        ASSERT_EQ(0, tqFieldAdd(&list, 407, 0, 0, 0, v(build("146=x 5030#0 147=y")), RKF_TYPE_LIST));
        ASSERT_EQ(0, tqFieldAdd(&list, 408, 0, 0, 0, 0xABCD, RKF_TYPE_OBJECT));
        ASSERT_EQ(0, tqFieldAdd(&list, 409, 2, 0, 0, v(build("409=a 409=b")), RKF_TYPE_MULTI));
        ASSERT_EQ(0, tqFieldAdd(&list, 5030, 0, 1, 0, 0, RKF_TYPE_DEFAULT));
        ASSERT_EQ(0, tqFieldAdd(&list, 410, 0, 0, 0, 77, 18));
        ASSERT_EQ(0, tqFieldAdd(&list, 411, 0, 0, 0, 3, 3));
        ASSERT_EQ(13u, tqFieldCount(list));
    }
    // Frees the original after the copies are gone. A value shared with a copy would be freed
    // twice here.
    void TearDown() override { tqFieldListFree(&list); }

    static RKF_NAMED_FIELD *namedList()
    {
        RKMM_HANDLE h = 0;
        RKF_NAMED_FIELD *n = nullptr;
        // Three records for two fields: the third is never written, and its null name ends the
        // list. As in a field list, the first record keeps the handle of the block.
        EXPECT_EQ(0, RkmemTestAllocLocked(3 * sizeof(RKF_NAMED_FIELD), &h, reinterpret_cast<void **>(&n), 1, RKMM_AT));
        n[0].array = h;
        n[0].name = dupText("first");
        n[0].type = RKF_TYPE_TEXT;
        n[0].value = v(dupText("one"));
        n[1].name = dupText("second");
        n[1].type = RKF_TYPE_LIST;
        n[1].value = v(build("146=z"));
        return n;
    }

    // Every owned value of `copy` equals the original's and is its own block.
    void expectDeepCopy(RKF_FIELD *copy, bool deletedKept)
    {
        // The deleted record's tag is left out here, because whether it is there depends on the
        // call; the last line checks it.
        const uint16_t tags[] = {400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411};
        for (uint16_t tag : tags) {
            RKF_FIELD *a = tqFieldFind(tag, list), *b = tqFieldFind(tag, copy);
            ASSERT_NE(nullptr, b) << tag;
            EXPECT_EQ(+a->type, +b->type) << tag;
            EXPECT_EQ(+a->method, +b->method) << tag;
            EXPECT_EQ(+a->flags, +b->flags) << tag;
            EXPECT_EQ(+a->length, +b->length) << tag;
            switch (a->type) {
            case RKF_TYPE_BYTES: EXPECT_EQ(0, memcmp(p<void>(a->value), p<void>(b->value), 5)); break;
            case RKF_TYPE_TEXT:
            case RKF_TYPE_DN: EXPECT_STREQ(p<char>(a->value), p<char>(b->value)); break;
            case RKF_TYPE_NAMED: {
                RKF_NAMED_FIELD *na = p<RKF_NAMED_FIELD>(a->value), *nb = p<RKF_NAMED_FIELD>(b->value);
                EXPECT_STREQ("second", +nb[1].name);
                // Names are owned like values, so the copy needs its own text for each.
                EXPECT_NE(+na[1].name, +nb[1].name);
                EXPECT_STREQ("one", p<char>(nb[0].value));
                EXPECT_EQ("146=z", dump(p<RKF_FIELD>(nb[1].value)));
                EXPECT_EQ(nullptr, +nb[2].name);
                break;
            }
            case RKF_TYPE_HANDLE: {
                char *text = nullptr;
                // The value is a handle, so the bytes can be read only between a lock and its
                // unlock.
                ASSERT_EQ(0, RkmemTestLock(b->value, reinterpret_cast<void **>(&text), RKMM_AT));
                EXPECT_STREQ("abc", text);
                RkmmTestUnlock(b->value, RKMM_AT);
                break;
            }
            case RKF_TYPE_LIST:
            case RKF_TYPE_MULTI:
                // nested lists always keep their deleted records
                EXPECT_EQ(dump(p<RKF_FIELD>(a->value), true), dump(p<RKF_FIELD>(b->value), true));
                break;
            // Numbers and the object handle are carried over as they are. `continue` skips the
            // check after the switch, which would demand a different value.
            default: EXPECT_EQ(+a->value, +b->value) << tag; continue;
            }
            // Reached only for owned values: equal contents at the same address would mean that
            // both lists free one block.
            EXPECT_NE(+a->value, +b->value) << tag << " is shared, not copied";
        }
        EXPECT_EQ(deletedKept, tqFieldFind(RKF_TAG_DELETED, copy) != nullptr);
    }

    RKF_FIELD *list = nullptr;
};

TEST_F(EveryKind, CopyIsDeepAndDropsDeletedRecordsOnRequest)
{
    RKF_FIELD *copy = nullptr;
    ASSERT_EQ(0, tqFieldListCopy(&copy, list, 0));
    // Of the 13 records only the deleted one at the top is left out.
    EXPECT_EQ(12u, tqFieldCount(copy));
    EXPECT_EQ(14u, capacity(copy)); // one record more than the source has fields
    expectDeepCopy(copy, false);
    EXPECT_EQ("146=x 5030#0 147=y", dump(p<RKF_FIELD>(tqFieldFind(407, copy)->value), true));
    tqFieldListFree(&copy);

    // Without the third argument the deleted records are kept.
    ASSERT_EQ(0, tqFieldListCopy(&copy, list));
    EXPECT_EQ(13u, tqFieldCount(copy));
    expectDeepCopy(copy, true);
    tqFieldListFree(&copy);
}

TEST_F(EveryKind, AppendCopiesEveryRecordAfterTheExistingOnes)
{
    RKF_FIELD *dest = build("1=a");
    ASSERT_EQ(0, tqFieldListAppend(&dest, list));
    // The one record that was there and all 13 of the source, the deleted one included.
    EXPECT_EQ(14u, tqFieldCount(dest));
    EXPECT_EQ(1, +dest[0].tag);
    expectDeepCopy(dest, true);
    tqFieldListFree(&dest);
}

TEST_F(EveryKind, AppendTagsAndRemoveFirst)
{
    RKF_FIELD *dest = build("404=old 1=a");
    const uint16_t refreshed[] = {404, 409};
    // The append only adds, so the old 404 must go first or the list would hold two. It is the
    // first record, the one with the block's handle, which has to pass to the record that moves
    // up; the lock below checks that.
    ASSERT_EQ(0, tqFieldListRemove(&dest, 404));
    ASSERT_EQ(0, tqFieldListAppendTags(&dest, list, refreshed, 2));
    EXPECT_EQ("1=a 404/5=hello 409{409=a 409=b}", dump(dest, true));
    EXPECT_EQ(static_cast<void *>(dest), RkmmTestLock(dest[0].array, RKMM_AT));
    RkmmTestUnlock(dest[0].array, RKMM_AT);
    // Removing a tag the list does not have counts as success.
    EXPECT_EQ(0, tqFieldListRemove(&dest, 999));
    tqFieldListFree(&dest);
}

TEST_F(EveryKind, FindLooksAtTheTopLevelOnly)
{
    EXPECT_EQ(&list[4], tqFieldFind(404, list));
    EXPECT_EQ(nullptr, tqFieldFind(146, list)); // only inside 407
    EXPECT_EQ(nullptr, tqFieldFind(999, list));
}

TEST_F(EveryKind, ClearAndFreeValue)
{
    RKF_FIELD *text = tqFieldFind(404, list);
    EXPECT_EQ(0, tqFieldClear(text));
    EXPECT_EQ(0u, +text->value);
    EXPECT_EQ(0u, +text->length);
    RKF_FIELD *nested = tqFieldFind(407, list);
    EXPECT_EQ(0, tqFieldFreeValue(nested));
    EXPECT_EQ(0u, +nested->value);
    RKF_FIELD *number = tqFieldFind(402, list);
    // Set by hand, to show that freeing a number's value clears the length but leaves the number
    // alone, as it owns nothing.
    number->length = 4;
    EXPECT_EQ(0, tqFieldFreeValue(number));
    EXPECT_EQ(0xDEADBEEFu, +number->value);
    EXPECT_EQ(0u, +number->length);
    EXPECT_EQ(RKF_ERR_NULL, tqFieldClear(nullptr));
}

TEST(FieldList, TextCopyLength)
{
    RKF_FIELD *list = nullptr;
    // With length 0 the copy measures the text itself: ten characters and the ending zero give 11.
    ASSERT_EQ(0, tqFieldAdd(&list, 404, 0, 0, 0, v(dupText("0123456789")), RKF_TYPE_TEXT));
    char *wide = static_cast<char *>(tqMemAlloc(64));
    memset(wide, 'x', 64);
    memcpy(wide, "abcdefghij", 11);
    // A given length wins over the text's end: all 64 bytes are copied, with the filling behind
    // the zero at index 10.
    ASSERT_EQ(0, tqFieldAdd(&list, 405, 64, 0, 0, v(wide), RKF_TYPE_TEXT));
    // A text or bytes field without a value is copied as one, not as an empty text.
    ASSERT_EQ(0, tqFieldAdd(&list, 406, 0, 0, 0, 0, RKF_TYPE_TEXT));
    ASSERT_EQ(0, tqFieldAdd(&list, 407, 0, 0, 0, 0, RKF_TYPE_BYTES));
    RKF_FIELD *copy = nullptr;
    ASSERT_EQ(0, tqFieldListCopy(&copy, list, 0));
    EXPECT_EQ(11u, +copy[0].length);
    EXPECT_EQ(11u, +list[0].length); // the source learns the length too
    EXPECT_EQ(64u, +copy[1].length);
    EXPECT_EQ(0, memcmp(wide, p<char>(copy[1].value), 64));
    EXPECT_EQ(0u, +copy[2].value);
    EXPECT_EQ(0u, +copy[2].length);
    EXPECT_EQ(0u, +copy[3].value);
    tqFieldListFree(&copy);
    tqFieldListFree(&list);
}

TEST(FieldList, StrDup)
{
    char *c = nullptr;
    // Three characters are copied and a zero is added; a length of 0 takes the whole source.
    EXPECT_EQ(0, tqStrDup(&c, "hello", 3));
    EXPECT_STREQ("hel", c);
    tqMemFree(&c);
    EXPECT_EQ(0, tqStrDup(&c, "", 0));
    EXPECT_STREQ("", c);
    tqMemFree(&c);
    // Only a mark, never read through: a null source reports success and leaves the target
    // untouched, so callers must set it beforehand.
    char *kept = reinterpret_cast<char *>(1);
    EXPECT_EQ(0, tqStrDup(&kept, nullptr, 0));
    EXPECT_EQ(reinterpret_cast<char *>(1), kept);
}

TEST(FieldList, AddTextOwnsACopy)
{
    char source[] = "name";
    RKF_FIELD *list = nullptr;
    ASSERT_EQ(0, tqFieldAddText(&list, 154, source));
    ASSERT_EQ(0, tqFieldAddText(&list, 155, nullptr, 3)); // a null text goes as an empty one
    // Changed after the add: the list must still hold "name", in its own copy.
    source[0] = 'X';
    EXPECT_EQ(154, +list[0].tag);
    EXPECT_STREQ("name", p<char>(list[0].value));
    // The length counts the ending zero: 5 for "name", and 1 for the empty text below.
    EXPECT_EQ(5u, +list[0].length);
    EXPECT_EQ(0, +list[0].method);
    EXPECT_EQ(RKF_TYPE_TEXT, +list[0].type);
    EXPECT_STREQ("", p<char>(list[1].value));
    EXPECT_EQ(1u, +list[1].length);
    EXPECT_EQ(3, +list[1].method);
    // A failed add keeps nothing (the leak check sees the copy).
    EXPECT_EQ(RKF_ERR_NULL, tqFieldAddText(nullptr, 154, "lost"));
    EXPECT_EQ(2u, tqFieldCount(list));
    tqFieldListFree(&list);
}

// Every module reads received and stored fields through one rule: the
// first field of the tag, not left out (method 1), of a type that holds
// what is asked for, and a text only with a value.
TEST(FieldReader, OneRuleForTextsNumbersAndLists)
{
    RKF_FIELD *list = build("1=a 2~ 3/1=left 4#7 5/1#8 6[7=x] 8/1[9=y] 10{} 11=first 11=second");
    // A short is read through its low 16 bits: 0x12345 gives 0x2345.
    ASSERT_EQ(0, tqFieldAdd(&list, 12, 0, 0, 0, 0x12345, RKF_TYPE_SHORT));
    ASSERT_EQ(0, tqFieldAdd(&list, 13, 0, 0, 0, 9, 11));
    ASSERT_EQ(0, tqFieldAdd(&list, 14, 0, 0, 0, 0x1000, RKF_TYPE_OBJECT));
    ASSERT_EQ(0, tqFieldAdd(&list, 15, 0, 0, 0, v(dupText("dn")), RKF_TYPE_DN));
    struct Case {
        uint16_t tag;
        const char *text;     // null: no text
        bool number;
        uint32_t value;
        bool nested;
    } cases[] = {
        {1, "a", false, 0, false},       {2, nullptr, false, 0, false}, // a text without a value
        {3, nullptr, false, 0, false},   {4, nullptr, true, 7, false},
        {5, nullptr, false, 0, false},   {6, nullptr, false, 0, true},
        {8, nullptr, false, 0, false},   {10, nullptr, false, 0, true}, // an empty nested list
        {11, "first", false, 0, false},  {12, nullptr, true, 0x2345, false},
        {13, nullptr, true, 9, false},   {14, nullptr, false, 0, false}, // another object's handle
        {15, "dn", false, 0, false},     {99, nullptr, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // Null for tag 99, so the two type checks below must also accept a missing field.
        RKF_FIELD *f = tqFieldFind(c.tag, list);
        const char *text = tqFieldText(list, c.tag);
        if (c.text) EXPECT_STREQ(c.text, text);
        else EXPECT_EQ(nullptr, text);
        EXPECT_EQ(c.text != nullptr, tqFieldIsText(f));
        // A mark that no field holds: a read that finds no number must leave the caller's variable
        // as it was.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(c.number, tqFieldNumber(list, c.tag, &value));
        EXPECT_EQ(c.number ? c.value : 0xDEAD, value);
        EXPECT_EQ(c.nested, tqFieldIsNested(f));
    }
    EXPECT_EQ("7=x", dump(tqFieldNested(list, 6)));
    // The field has a list, but its method is 1 and it counts as left out.
    EXPECT_EQ(nullptr, tqFieldNested(list, 8));
    EXPECT_EQ(nullptr, tqFieldText(nullptr, 1));
    tqFieldListFree(&list);
}

TEST(GuidText, BothWays)
{
    TQ_GUID g = {1, 0xAB00, 0xFFFFFFFF, 0x1234, 0xFF};
    char text[TQ_GUID_TEXT_SIZE];
    // Filled with a visible character, so that a missing ending zero shows in the comparison and
    // in the length.
    memset(text, '#', sizeof text);
    tqGuidToText(text, &g);
    // The digits follow the bytes in memory, lowest first: 0xAB00 becomes 00AB0000 and 0x1234
    // becomes 3412. With 32 digits, four dashes and two brackets the text is 38 long.
    EXPECT_STREQ("[01000000-00AB0000-FFFFFFFF-3412-FF00]", text);
    EXPECT_EQ(38u, strlen(text));

    TQ_GUID back = {};
    ASSERT_EQ(0, tqGuidFromText(text, &back));
    EXPECT_EQ(0, memcmp(&g, &back, sizeof g));
    // either case; brackets and dashes are not looked at
    ASSERT_EQ(0, tqGuidFromText("x01000000x00ab0000xffffffffx3412xff00x", &back));
    EXPECT_EQ(0, memcmp(&g, &back, sizeof g));

    TQ_GUID zero = {};
    tqGuidToText(text, &zero);
    EXPECT_STREQ("[00000000-00000000-00000000-0000-0000]", text);
    // A text that ends before all digits are there is refused like a null one.
    EXPECT_EQ(RKF_ERR_NULL, tqGuidFromText("[0100", &back));
    EXPECT_EQ(RKF_ERR_NULL, tqGuidFromText(nullptr, &back));
}
