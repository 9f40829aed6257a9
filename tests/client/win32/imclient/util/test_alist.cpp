// The item list: its positions, where each operation leaves the cursor, and
// the sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/tqalist.h"

namespace {

// Items are one-letter texts; a list reads as the string of its letters.
char g_items[] = "PQRSXYZ";
void *It(char c)
{
    return &g_items[strchr(g_items, c) - g_items];
}
char Letter(void *item)
{
    return item ? *static_cast<char *>(item) : '-';
}

void Fill(CAList &list, const char *letters)
{
    for (const char *c = letters; *c; ++c)
        list.AddTail(It(*c));
}

// The cursor's item ('-' for none), read without moving it: a step forward
// and back lands on the same node, also from the tail, while from no
// cursor it answers null.
char Cursor(CAList &list)
{
    list.GetNext();
    return Letter(list.GetPrev());
}

std::string Contents(CAList &list)
{
    std::string s;
    for (void *i = list.GetFirst(); i; i = list.GetNext())
        s += Letter(i);
    return s;
}

int CompareLetters(void *a, void *b)
{
    return Letter(a) - Letter(b);
}

TEST(ItemList, WalksFromEitherEndAndFromNoCursor)
{
    CAList list;
    EXPECT_EQ(nullptr, list.GetNext());
    EXPECT_EQ(nullptr, list.GetFirst());
    Fill(list, "PQRS");
    EXPECT_EQ(4, list.GetCount());

    // With no cursor GetNext starts at the head and GetPrev at the tail.
    CAList fresh;
    Fill(fresh, "PQR");
    EXPECT_EQ('P', Letter((fresh.Find(It('X')), fresh.GetNext())));
    EXPECT_EQ('R', Letter((fresh.Find(It('X')), fresh.GetPrev())));
    // Walking off either end clears the cursor.
    fresh.GetLast();
    EXPECT_EQ(nullptr, fresh.GetNext());
    EXPECT_EQ('-', Cursor(fresh));
    fresh.GetFirst();
    EXPECT_EQ(nullptr, fresh.GetPrev());
    EXPECT_EQ('P', Letter(fresh.GetNext()));

    // Out of range leaves the cursor where it was.
    list.GetAt(1);
    EXPECT_EQ(nullptr, list.GetAt(-1));
    EXPECT_EQ(nullptr, list.GetAt(4));
    EXPECT_EQ('Q', Cursor(list));
    // Position 2 of 4 is a tie and walks from the tail; the cursor rests there.
    EXPECT_EQ('R', Letter(list.GetAt(2)));
    EXPECT_EQ('S', Letter(list.GetNext()));
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ("PQRS"[n], Letter(list.GetAt(n))) << n;

    EXPECT_TRUE(list.Find(It('R')));
    EXPECT_EQ('R', Cursor(list));
    EXPECT_EQ(nullptr, list.Find(It('X')));
    EXPECT_EQ('-', Cursor(list));
}

struct InsertCase {
    const char *name;
    const char *before;
    int (*insert)(CAList &);
    int answer;
    const char *after;
    char cursor;  // '-' for none
};

const InsertCase kInserts[] = {
    {"AddHead", "PQR", [](CAList &l) { return l.AddHead(It('X')); }, 0, "XPQR", 'X'},
    {"AddTail", "PQR", [](CAList &l) { return l.AddTail(It('X')); }, 3, "PQRX", 'X'},
    {"AddTail empty", "", [](CAList &l) { return l.AddTail(It('X')); }, 0, "X", 'X'},
    {"InsertAt 0", "PQR", [](CAList &l) { return l.InsertAt(It('X'), 0); }, 0, "XPQR", 'X'},
    {"InsertAt -5", "PQR", [](CAList &l) { return l.InsertAt(It('X'), -5); }, 0, "XPQR", 'X'},
    {"InsertAt count", "PQR", [](CAList &l) { return l.InsertAt(It('X'), 3); }, 3, "PQRX", 'X'},
    {"InsertAt past", "PQR", [](CAList &l) { return l.InsertAt(It('X'), 9); }, 3, "PQRX", 'X'},
    {"InsertAt empty", "", [](CAList &l) { return l.InsertAt(It('X'), 5); }, 0, "X", 'X'},
    // In the middle the cursor stays before the new node.
    {"InsertAt 2", "PQR", [](CAList &l) { return l.InsertAt(It('X'), 2); }, 2, "PQXR", 'Q'},
    {"InsertAt 1", "PQR", [](CAList &l) { return l.InsertAt(It('X'), 1); }, 1, "PXQR", 'P'},
    {"InsertBefore R", "PQR", [](CAList &l) { return l.InsertBefore(It('X'), It('R')); }, 2, "PQXR", 'X'},
    {"InsertBefore head", "PQR", [](CAList &l) { return l.InsertBefore(It('X'), It('P')); }, 0, "XPQR", 'X'},
    {"InsertBefore absent", "PQR", [](CAList &l) { return l.InsertBefore(It('X'), It('Z')); }, 3, "PQRX", 'X'},
    {"InsertAfter P", "PQR", [](CAList &l) { return l.InsertAfter(It('X'), It('P')); }, 1, "PXQR", 'X'},
    {"InsertAfter Q", "PQR", [](CAList &l) { return l.InsertAfter(It('X'), It('Q')); }, 2, "PQXR", 'X'},
    {"InsertAfter tail", "PQR", [](CAList &l) { return l.InsertAfter(It('X'), It('R')); }, 3, "PQRX", 'X'},
    {"InsertAfter absent", "PQR", [](CAList &l) { return l.InsertAfter(It('X'), It('Z')); }, 3, "PQRX", 'X'},
};

TEST(ItemList, InsertsAnswerThePositionAndPlaceTheCursor)
{
    for (const InsertCase &c : kInserts) {
        CAList list;
        Fill(list, c.before);
        EXPECT_EQ(c.answer, c.insert(list)) << c.name;
        EXPECT_EQ(c.cursor, Cursor(list)) << c.name;
        EXPECT_EQ(c.after, Contents(list)) << c.name;
        EXPECT_EQ((int)strlen(c.after), list.GetCount()) << c.name;
    }
    // After InsertAt in the middle GetNext answers the new item.
    CAList list;
    Fill(list, "PQR");
    list.InsertAt(It('X'), 2);
    EXPECT_EQ('X', Letter(list.GetNext()));
}

struct RemoveCase {
    const char *name;
    void *(*remove)(CAList &);
    char removed;  // '-' for nothing answered
    const char *after;
    char cursor;
};

const RemoveCase kRemoves[] = {
    // Remove answers nothing.
    {"Remove middle", [](CAList &l) -> void * { l.Remove(It('Q')); return nullptr; }, '-', "PR", 'R'},
    {"Remove tail", [](CAList &l) -> void * { l.Remove(It('R')); return nullptr; }, '-', "PQ", 'Q'},
    {"Remove head", [](CAList &l) -> void * { l.Remove(It('P')); return nullptr; }, '-', "QR", 'Q'},
    {"Remove absent", [](CAList &l) -> void * { l.Remove(It('X')); return nullptr; }, '-', "PQR", '-'},
    {"RemoveAt 1", [](CAList &l) { return l.RemoveAt(1); }, 'Q', "PR", 'R'},
    {"RemoveAt 3", [](CAList &l) { return l.RemoveAt(3); }, '-', "PQR", 'Q'},
    {"RemoveAt -1", [](CAList &l) { return l.RemoveAt(-1); }, '-', "PQR", 'Q'},
    {"RemoveHead", [](CAList &l) { return l.RemoveHead(); }, 'P', "QR", 'Q'},
    {"RemoveTail", [](CAList &l) { return l.RemoveTail(); }, 'R', "PQ", 'Q'},
};

TEST(ItemList, RemovesMoveTheCursorToTheFollowingElement)
{
    for (const RemoveCase &c : kRemoves) {
        CAList list;
        Fill(list, "PQR");
        list.GetAt(1);  // the cursor starts on Q
        EXPECT_EQ(c.removed, Letter(c.remove(list))) << c.name;
        EXPECT_EQ(c.cursor, Cursor(list)) << c.name;
        EXPECT_EQ(c.after, Contents(list)) << c.name;
    }
    CAList empty;
    EXPECT_EQ(nullptr, empty.RemoveHead());
    EXPECT_EQ(nullptr, empty.RemoveTail());
    EXPECT_EQ(nullptr, empty.RemoveAt(0));
    // Emptying through RemoveHead leaves no cursor and a list to refill.
    Fill(empty, "PQ");
    empty.RemoveHead();
    empty.RemoveHead();
    EXPECT_EQ(0, empty.GetCount());
    EXPECT_EQ('-', Cursor(empty));
    EXPECT_EQ(0, empty.AddTail(It('X')));
    EXPECT_EQ("X", Contents(empty));
}

int g_compares = 0;
int CountingCompare(void *a, void *b)
{
    ++g_compares;
    return CompareLetters(a, b);
}

TEST(ItemList, SortAnswersWhetherAnythingMoved)
{
    struct {
        const char *before, *after;
        bool moved;
    } cases[] = {
        {"", "", false},   {"P", "P", false},      {"PQR", "PQR", false},     {"RPQ", "PQR", true},
        {"QP", "PQ", true}, {"SRQP", "PQRS", true}, {"PPQP", "PPPQ", true}, {"QQQ", "QQQ", false},
        {"ZYXSRQP", "PQRSXYZ", true},
    };
    for (const auto &c : cases) {
        CAList list;
        Fill(list, c.before);
        g_compares = 0;
        EXPECT_EQ(c.moved, list.Sort(CountingCompare)) << c.before;
        EXPECT_EQ(c.after, Contents(list)) << c.before;
        EXPECT_EQ((int)strlen(c.after), list.GetCount()) << c.before;
        if (strlen(c.before) < 2) {
            EXPECT_EQ(0, g_compares) << c.before;
        }
    }
}

// Every arrangement of a few letters with repeats sorts into order and keeps
// its elements.
TEST(ItemList, SortOrdersEveryArrangement)
{
    std::string letters = "PPQRSSX";
    std::sort(letters.begin(), letters.end());
    do {
        CAList list;
        Fill(list, letters.c_str());
        list.Sort(CompareLetters);
        std::string sorted = letters;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, Contents(list)) << letters;
    } while (std::next_permutation(letters.begin(), letters.end()));
}

} // namespace
