// The stored list: text and structured forms, tree order, the update
// methods, the merge of replies and the privacy lookup.
#include <gtest/gtest.h>

#include <string>

#include "base/fields/fbasestore.h"
#include "fieldtext.h"

using fieldtext::build;
using fieldtext::dump;

namespace {
// Checks how a field list is converted, updated, merged and searched: each test builds a list from
// a short text, calls the function and compares the dumped text, the result code or record
// pointers. In that text a number is a tag, "/n" sets the method, "[...]" holds a structured
// record and "{...}" a set of values. The conversions come first because the merge results rest on
// them: a stored entry comes back as its packed text would expand. Each test owns the lists it
// builds and frees them itself. A Convert takes the address of the list pointer, so it may put
// another list in its place.
typedef TQRESULT (*Convert)(RKF_FIELD **);

// Runs a conversion on a list given in text form; returns the result's
// text form (deleted records left out) and the result code.
std::string run(Convert fn, const char *list, TQRESULT *result = nullptr)
{
    RKF_FIELD *l = build(list);
    TQRESULT r = fn(&l);
    // A caller that passes result wants to check the code itself, so a failure is reported here
    // only when nobody asked for it.
    if (result) *result = r;
    else EXPECT_EQ(0, r) << list;
    // The text is taken before the list is freed, and from l as the conversion left it, which need
    // not be the pointer build returned.
    std::string out = dump(l);
    tqFieldListFree(&l);
    return out;
}

// One complete folder entry: id 12 in 146, parent 0 in 147, position 3 in 149, kind 1 in 150 and
// the name in 151.
const char *kFriends = "126[146=12 147=0 149=3 150=1 151=Friends]";
} // namespace

// Parts map by position: 146, 147, 149, 150, 151, 153, 154, 161, and a ninth part is dropped. The
// fourth part also picks the entry tag: 1 gives 126, 2 gives 127 and 9 gives 6016. Texts with
// method 1 or without a value are skipped; if nothing else is there, no 132 field appears and the
// method 1 text stays. A setting needs a name before its colon, so ":nameless" and "nocolon"
// vanish while "empty:" keeps just 6022. An unclosed quote takes the rest of the status.
TEST(StoredList, ExpandSplitsEachForm)
{
    struct Case {
        Convert fn;
        const char *in, *out;
    } cases[] = {
        // contact-list entries: eight parts, empty ones add no field
        {tqExpandEntryTexts, "89=12;0;3;1;Friends;;;", "132[126[146=12 147=0 149=3 150=1 151=Friends]]"},
        {tqExpandEntryTexts, "89=5;12;1;2;Bob;cn=bob;x;y;ignored", "132[127[146=5 147=12 149=1 150=2 151=Bob 153=cn=bob 154=x 161=y]]"},
        {tqExpandEntryTexts, "89=7;0;1;9;Other;;;", "132[6016[146=7 147=0 149=1 150=9 151=Other]]"},
        {tqExpandEntryTexts, "89=;;;;;;;", ""},
        {tqExpandEntryTexts, "89/1=1;0;1;1;Left;;; 1=a", "89/1=1;0;1;1;Left;;; 1=a"},
        {tqExpandEntryTexts, "89{89=12;0;3;1;Friends;;; 89/1=9;0;1;2;skipped;;;} 89~", "132[126[146=12 147=0 149=3 150=1 151=Friends]]"},
        // settings: split at the first colon
        {tqExpandSettingTexts, "69{69=name:va:lue 69=:nameless 69=nocolon 69=empty:}", "133[6024[6022=name 6023=va:lue] 6024[6022=empty]]"},
        // statuses: a quoted middle part may hold the separator
        {tqExpandStatusTexts, "92=2;\"at;work\";later", "139[140[150=2 154=at;work 156=later]]"},
        {tqExpandStatusTexts, "92{92=1;plain;rest;more 92=3}", "139[140[150=1 154=plain 156=rest;more] 140[150=3]]"},
        {tqExpandStatusTexts, "92=4;\"open", "139[140[150=4 154=open]]"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.out, run(c.fn, c.in)) << c.in;
}

// Even a single entry packs into a value set, and the method of the outer field moves along: 132/5
// becomes 89/5. Without 150 the kind follows the entry tag, 1 for 126, 2 for 127 and 0 for 6016.
// Entries with method 1 and entries that are not structured are left out, and an empty 132
// disappears. A nameless setting still leaves a record without a value, seen as "69~". A status
// part is quoted when it holds a semicolon, so "x" stays bare.
TEST(StoredList, PackJoinsEachForm)
{
    struct Case {
        Convert fn;
        const char *in, *out;
    } cases[] = {
        {tqPackEntryTexts, "132[126[146=12 147=0 149=3 150=1 151=Friends]]", "89{89=12;0;3;1;Friends;;;}"},
        // the kind part comes from the entry tag when 150 is missing
        {tqPackEntryTexts, "132/5[126[146=1] 127[146=2] 6016[146=3] 127/1[146=4] 127=text]",
         "89/5{89=1;;;1;;;; 89=2;;;2;;;; 89=3;;;0;;;;}"},
        {tqPackEntryTexts, "132[] 1=a", "1=a"},
        {tqPackSettingTexts, "133[6024[6022=a 6023=b:c] 6024[6022=empty] 6024[6023=nameless]]", "69{69=a:b:c 69=empty: 69~}"},
        {tqPackStatusTexts, "139[140[150=2 154=at;work 156=later] 140[154=x]]", "92{92=2;\"at;work\";later 92=;x;}"},
        // only the first structured field is packed
        {tqPackStatusTexts, "139[140[150=1]] 139[140[150=2]]", "139[140[150=2]] 92{92=1;;}"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.out, run(c.fn, c.in)) << c.in;

    // A 132 field given as a value set instead of a structured list is refused with its own code,
    // and the list keeps its content.
    TQRESULT r = 0;
    EXPECT_EQ("132{126[146=1]}", run(tqPackEntryTexts, "132{126[146=1]}", &r));
    EXPECT_EQ(TQ_ERR_PACK_MULTI, r);
}

// The structured samples must already be in the form expanding produces: parts in ascending tag
// order and entries in tree order, here folder 12 before the contact inside it. Otherwise the
// first comparison would fail though no data was lost.
TEST(StoredList, PackAndExpandRoundTrip)
{
    // Both functions of a pair have the same signature, so one loop can drive all three kinds of
    // list.
    struct Case {
        Convert expand, pack;
        const char *structured;
    } cases[] = {
        {tqExpandEntryTexts, tqPackEntryTexts,
         "132[126[146=12 147=0 149=1 150=1 151=Friends] 127[146=5 147=12 149=1 150=2 151=Bob 153=cn=bob 161=z]]"},
        {tqExpandSettingTexts, tqPackSettingTexts, "133[6024[6022=a 6023=1:2] 6024[6022=b]]"},
        {tqExpandStatusTexts, tqPackStatusTexts, "139[140[150=2 154=at;work 156=later] 140[150=5 156=x]]"},
    };
    for (const Case &c : cases) {
        RKF_FIELD *l = build(c.structured);
        ASSERT_EQ(0, c.pack(&l));
        std::string packed = dump(l);
        ASSERT_EQ(0, c.expand(&l));
        EXPECT_EQ(c.structured, dump(l)) << packed;
        // Packing a second time must give the same text as the first, so repeated conversions
        // cannot make a list drift. Bob's missing 154, for example, has to stay an empty part
        // between "cn=bob" and "z".
        ASSERT_EQ(0, c.pack(&l));
        EXPECT_EQ(packed, dump(l));
        tqFieldListFree(&l);
    }
}

// At the top level Friends and Tie share position 3, and Friends wins because it is listed first;
// its contacts First (1) and Second (2) follow it before Tie. Work (5) then brings Boss.
TEST(StoredList, TreeOrderOfContactEntries)
{
    // Folder 12 holds two contacts given out of order; folder 20 comes after
    // it at the top level; contact 9 names a folder that does not exist and
    // contact 8 has no position: both come last, in list order.
    const char *in = "89{89=9;77;1;2;Lost;;; 89=20;0;5;1;Work;;; 89=31;12;2;2;Second;;; 89=8;0;;2;NoPos;;; "
                     "89=30;12;1;2;First;;; 89=12;0;3;1;Friends;;; 89=40;20;0;2;Boss;;; 89=41;0;3;2;Tie;;;}";
    RKF_FIELD *l = build(in);
    ASSERT_EQ(0, tqExpandEntryTexts(&l));
    // The value of a structured field is itself an array of records. The lookup result is used
    // unchecked, which holds because the expansion above made a 132 field.
    RKF_FIELD *entries = reinterpret_cast<RKF_FIELD *>(tqFieldFind(132, l)->value);
    std::string order;
    // A record with tag 0 ends the array, so the walk needs no count.
    for (RKF_FIELD *e = entries; e && e->tag; e++) {
        // Each sample entry has a name, so 151 is found every time; a nameless one added to the
        // input would break this line.
        RKF_FIELD *name = tqFieldFind(151, reinterpret_cast<RKF_FIELD *>(e->value));
        order += std::string(reinterpret_cast<const char *>(name->value)) + " ";
    }
    EXPECT_EQ("Friends First Second Tie Work Boss Lost NoPos ", order);
    tqFieldListFree(&l);
}

// Under id 5 stand B (position 1) and D (position 3). C comes first and yields "CBD", then E, then
// A at position 2 with nothing left to bring, so each entry appears once.
TEST(StoredList, TreeOrderVisitsAParentAgain)
{
    // Two folders share the id 5: the first taken (C, position 1) brings in
    // all of 5's entries; E ties with C and comes next; the second folder A
    // finds nothing left under 5.
    RKF_FIELD *l = build("89{89=5;0;2;1;A;;; 89=6;5;1;2;B;;; 89=5;0;1;1;C;;; 89=7;5;3;2;D;;; 89=8;0;1;2;E;;;}");
    ASSERT_EQ(0, tqExpandEntryTexts(&l));
    std::string order;
    for (RKF_FIELD *e = reinterpret_cast<RKF_FIELD *>(tqFieldFind(132, l)->value); e && e->tag; e++)
        order += reinterpret_cast<const char *>(tqFieldFind(151, reinterpret_cast<RKF_FIELD *>(e->value))->value);
    EXPECT_EQ("CBDEA", order);
    tqFieldListFree(&l);
}

// Method 3 goes by tag alone: "300/3=x" removes "300=a" although the values differ. Inside a value
// set, records with method 1 or no value are passed over, which is why b survives the removal of a
// and c. A copy added by method 6 keeps that method, while one added by method 5 is stored with
// method 0. The 999 wrapper is not stored; its inner records act on the top-level fields. In the
// last row 700 becomes a, then a and b, is deleted, and returns as "700/6=c".
TEST(StoredList, ApplyUpdateMethods)
{
    struct Case {
        const char *name, *stored, *update, *result;
    } cases[] = {
        {"3 deletes the first field of the tag", "300=a 300=b", "300/3=x", "300=b"},
        {"3 without such a field", "300=a", "301/3=x", "300=a"},
        {"2 removes the matching text, case-blind", "73{73=cn=Bob 73=cn=Ann}", "73/2=CN=ANN", "73{73=cn=Bob}"},
        {"2 with several texts", "73{73=a 73=b 73=c}", "73/2{73=a 73/1=b 73=c}", "73{73=b}"},
        {"2 on a single text", "75=x 76=x", "75/2=X", "76=x"},
        {"2 with no match", "75=x", "75/2=y", "75=x"},
        {"6 replaces the value, keeps tag and method", "400/4=old 400=second", "400/6=new", "400/4=new 400=second"},
        {"6 replaces a text with a list", "400=old", "400/6{400=a 400=b}", "400{400=a 400=b}"},
        {"6 adds a copy when missing", "1=a", "400/6=new", "1=a 400/6=new"},
        {"5 adds when missing", "1=a", "500/5=x", "1=a 500=x"},
        {"5 turns a single value into a list", "500/4=a", "500/5=b", "500/4{500=a 500=b}"},
        {"5 appends to a list", "500{500=a 500=b}", "500/5=c", "500{500=a 500=b 500=c}"},
        {"5 with several values", "500=a", "500/5{500=b 500/1=skip 500~ 500=c}", "500{500=a 500=b 500=c}"},
        {"a list with method 0 carries updates", "600=a 601=b", "999{600/3=x 601/5=c}", "601{601=b 601=c}"},
        {"1 and other methods change nothing", "300=a", "300/1=x 300/4=x 300/7=x 300=x", "300=a"},
        {"updates apply in order", "", "700/5=a 700/5=b 700/3=x 700/6=c", "700/6=c"},
    };
    for (const Case &c : cases) {
        RKF_FIELD *stored = build(c.stored);
        RKF_FIELD *update = build(c.update);
        // The update list goes in by plain pointer and both lists are freed below, so the stored
        // list has to hold its own copies of the values it takes over.
        EXPECT_EQ(0, tqFieldListApplyUpdate(&stored, update)) << c.name;
        EXPECT_EQ(c.result, dump(stored)) << c.name;
        tqFieldListFree(&stored);
        tqFieldListFree(&update);
    }
}

TEST(StoredList, AddValueCountsTheEntries)
{
    RKF_FIELD *stored = build("500=a");
    RKF_FIELD *update = build("500/5=b");
    ASSERT_EQ(0, tqFieldListApplyUpdate(&stored, update));
    // Unary plus hands the macro a promoted copy instead of a reference to the member. For a value
    // set, length counts the entries, not bytes.
    EXPECT_EQ(RKF_TYPE_MULTI, +stored[0].type);
    EXPECT_EQ(2u, +stored[0].length);
    // The same update is applied again, so the first call must have left it usable. Method 5 does
    // not look for duplicates: b is added a second time and the count goes from 2 to 3.
    ASSERT_EQ(0, tqFieldListApplyUpdate(&stored, update));
    EXPECT_EQ(3u, +stored[0].length);
    tqFieldListFree(&stored);
    tqFieldListFree(&update);
}

TEST(StoredList, MergeReply)
{
    // Left open on purpose: each row adds "]" itself, or further entries and then "]".
    const std::string friends = std::string("132[") + kFriends;
    struct Case {
        const char *name, *stored, *reply;
        std::string result;
    } cases[] = {
        {"nothing to merge drops deleted records", "5030#0 194#0 132[126[146=12 147=0 149=3 150=1 151=Friends]]",
         "194#0 1=x", "194#0 " + friends + "]"},
        {"a new contact text lands in its folder", "132[126[146=12 147=0 149=3 150=1 151=Friends]]",
         "194#0 89/5=30;12;1;2;Ann;;;", friends + " 127[146=30 147=12 149=1 150=2 151=Ann]]"},
        {"a structured reply entry is packed and added", "132[126[146=12 147=0 149=3 150=1 151=Friends]]",
         "132/5[127[146=31 147=12 149=1 150=2]]", friends + " 127[146=31 147=12 149=1 150=2]]"},
        {"a removed contact text", "132[126[146=12 147=0 149=3 150=1 151=Friends] 127[146=30 147=12 149=1 150=2 151=Ann]]",
         "89/2=30;12;1;2;ANN;;;", friends + "]"},
        {"a replaced setting list", "133[6024[6022=a 6023=1] 6024[6022=b 6023=2]] 1=x", "69/6=c:3",
         "1=x 133[6024[6022=c 6023=3]]"},
        {"an added setting", "133[6024[6022=a 6023=1]]", "69/5=b:2", "133[6024[6022=a 6023=1] 6024[6022=b 6023=2]]"},
        {"a deleted status list", "139[140[150=1 154=x]] 1=x", "92/3~", "1=x"},
        {"no stored list yet", "", "139/6[140[150=2 154=at;work]]", "139[140[150=2 154=at;work]]"},
        // Stored entries come out as their texts would read: parts in order,
        // others dropped, a separator inside a part splits it.
        {"an entry is rewritten as its text reads", "132[127[151=A;B 146=30 147=0 149=1 150=2 300=extra]]", "194#0",
         "132[127[146=30 147=0 149=1 150=2 151=A 153=B]]"},
        {"text entries after the structured ones held", "89=5;0;1;2;Bo;;; 132[127[146=6 147=0 149=1 150=2]]",
         "89/5=7;0;0;2;;;;",
         "132[127[146=6 147=0 149=1 150=2] 127[146=7 147=0 149=0 150=2] 127[146=5 147=0 149=1 150=2 151=Bo]]"},
        // A merge never revives an entry the server marked (method 2), and
        // the entries held keep their order: a new one goes last, a new
        // form of an item takes the old one's place.
        {"a marked entry stays marked", "132[126[146=1 147=0 149=2 150=1 151=Work] 126/2[146=3 147=0 149=3 150=1 151=Gone] "
                                        "126[146=2 147=0 149=1 150=1 151=Home]]",
         "132/5[126[146=9 147=0 149=4 150=1 151=New]]",
         "132[126[146=1 147=0 149=2 150=1 151=Work] 126/2[146=3 147=0 149=3 150=1 151=Gone] "
         "126[146=2 147=0 149=1 150=1 151=Home] 126[146=9 147=0 149=4 150=1 151=New]]"},
        {"a marked text stays marked", "89{89=1;0;2;1;Work;;; 89/2=3;0;3;1;Gone;;;}", "194#0",
         "132[126[146=1 147=0 149=2 150=1 151=Work] 126/2[146=3 147=0 149=3 150=1 151=Gone]]"},
        {"a new form takes the old one's place", "132[126[146=1 147=0 149=2 150=1] 127[146=5 147=1 149=1 150=2] "
                                                 "126[146=2 147=0 149=1 150=1]]",
         "132[126/2[146=1 147=0 149=2 150=1] 126/5[146=1 147=0 149=7 150=1]]",
         "132[126[146=1 147=0 149=7 150=1] 127[146=5 147=1 149=1 150=2] 126[146=2 147=0 149=1 150=1]]"},
        {"entries without an id keep their places", "132[127[147=0 149=9 150=2 151=x] 127[146=5 147=0 149=1 150=2]]",
         "132/5[127[146=6 147=0 149=0 150=2]]",
         "132[127[147=0 149=9 150=2 151=x] 127[146=5 147=0 149=1 150=2] 127[146=6 147=0 149=0 150=2]]"},
    };
    // Removal compares whole texts, so "89/2=30;12;1;2;ANN;;;" matches because the stored contact
    // packs to the same text apart from case. A field that was changed can move: the replaced
    // settings end up after "1=x". Position numbers do not reorder held entries: item 1 stays
    // first though its new position is 7, and id 6 goes last with position 0. Entries coming from
    // texts are put in tree order behind the held ones, so 7 (position 0) precedes 5 (position 1).
    for (const Case &c : cases) {
        RKF_FIELD *stored = build(c.stored);
        RKF_FIELD *reply = build(c.reply);
        // The reply is passed by address too, yet it still belongs to the caller and is freed
        // after the merge.
        EXPECT_EQ(0, tqFieldListMergeReply(&stored, &reply)) << c.name;
        EXPECT_EQ(c.result, dump(stored)) << c.name;
        tqFieldListFree(&stored);
        tqFieldListFree(&reply);
    }
}

// The reply cannot be packed, and the merge passes on that error code. Both the pointer and the
// content of the stored list must be as before, so a caller can go on using it after a failure.
TEST(StoredList, FailedMergeLeavesTheStoredList)
{
    RKF_FIELD *stored = build("132[126[146=12 147=0 149=3 150=1 151=Friends]]");
    RKF_FIELD *before = stored;
    RKF_FIELD *reply = build("132{126[146=1]}");
    EXPECT_EQ(TQ_ERR_PACK_MULTI, tqFieldListMergeReply(&stored, &reply));
    EXPECT_EQ(before, stored);
    EXPECT_EQ("132[126[146=12 147=0 149=3 150=1 151=Friends]]", dump(stored));
    // A missing reply, in either form, counts as nothing to merge and gives 0.
    EXPECT_EQ(0, tqFieldListMergeReply(&stored, nullptr));
    RKF_FIELD *none = nullptr;
    EXPECT_EQ(0, tqFieldListMergeReply(&stored, &none));
    // This reply gave an error above, but without a stored list the call returns 0.
    EXPECT_EQ(0, tqFieldListMergeReply(nullptr, &reply));
    tqFieldListFree(&stored);
    tqFieldListFree(&reply);
}

// The last argument picks the tags to search: 1 looks in 73 and 74, 0 in 75 and 76. Names match
// without regard to case, and 77 belongs to neither group, so "cn=e" is not found there. The
// result points into the stored list itself: to the inner record for a value set, to the field for
// a single value. It must not be used after the list is freed.
TEST(StoredList, PrivacyAndTextLookup)
{
    RKF_FIELD *stored = build("73{73=cn=a 73=cn=b} 74=cn=c 75/1=cn=d 76{76=cn=d} 77=cn=e");
    RKF_FIELD *allowed73 = reinterpret_cast<RKF_FIELD *>(stored[0].value);
    EXPECT_EQ(&allowed73[1], tqPrivacyFindEntry(stored, "CN=B", 1));
    EXPECT_EQ(&stored[1], tqPrivacyFindEntry(stored, "cn=c", 1));
    EXPECT_EQ(nullptr, tqPrivacyFindEntry(stored, "cn=c", 0));
    // 75 is left out (method 1): the name is found in 76
    RKF_FIELD *denied76 = reinterpret_cast<RKF_FIELD *>(stored[3].value);
    EXPECT_EQ(&denied76[0], tqPrivacyFindEntry(stored, "cn=d", 0));
    EXPECT_EQ(nullptr, tqPrivacyFindEntry(stored, "cn=e", 0));
    EXPECT_EQ(nullptr, tqPrivacyFindEntry(nullptr, "cn=a", 1));

    // The plain text lookup takes any one tag, 77 included, and follows the same rule for which
    // record it returns.
    EXPECT_EQ(&allowed73[0], tqFieldListFindText(73, "CN=A", stored));
    EXPECT_EQ(&stored[4], tqFieldListFindText(77, "cn=e", stored));
    EXPECT_EQ(nullptr, tqFieldListFindText(77, "cn=x", stored));
    EXPECT_EQ(nullptr, tqFieldListFindText(73, "cn=a", nullptr));
    tqFieldListFree(&stored);
}
