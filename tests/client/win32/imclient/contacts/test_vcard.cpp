// The contact lists' vCard text, natively: the writer's cards, and the
// reader over cards as other programs write them and over hostile text.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "vcard.h"

namespace {

struct Card {
    std::string userId, name;
    bool ok;
};

// Every card of a text as the drop reads them.
std::vector<Card> Cards(std::string text)
{
    std::vector<Card> cards;
    text.push_back(0);
    char *card = &text[0], *rest = nullptr;
    while (NextVCardBlock(card, &rest)) {
        Card c;
        c.ok = ParseVCard(card, &c.userId, &c.name);
        cards.push_back(c);
        card = rest;
    }
    return cards;
}

} // namespace

TEST(VCard, WriterLinesInTheirOrderAndLeftOutWhenEmpty)
{
    std::wstring text;
    VCardFields full;
    full.fullName = L"Ann Example";
    full.firstName = L"Ann";
    full.lastName = L"Example";
    full.email = L"ann@example.org";
    full.department = L"Sales";
    full.title = L"Lead";
    AppendVCard(text, full);
    AppendVCard(text, VCardFields());
    EXPECT_EQ(L"BEGIN:VCARD\nVERSION:2.1\nFN:Ann Example\nN:Example;Ann;\nG:Ann\nF:Example\n"
              L"EMAIL;INTERNET:ann@example.org\nORG:;Sales\nTITLE:Lead\nEND:VCARD\n\n"
              // A contact without names: "N:" and two semicolons only.
              L"BEGIN:VCARD\nVERSION:2.1\nN:;;\nEND:VCARD\n\n",
              text);
    // The two cards read back: the first by its full name, the second by
    // nothing (no e-mail address, so no name either).
    std::vector<Card> cards = Cards(std::string(text.begin(), text.end()));
    ASSERT_EQ(2u, cards.size());
    EXPECT_EQ("ann@example.org", cards[0].userId);
    EXPECT_EQ("Ann Example", cards[0].name);
    EXPECT_EQ("", cards[1].userId);
    EXPECT_EQ("", cards[1].name);
}

TEST(VCard, ValuesByNamePrefixFirstLineWins)
{
    const char *card = "BEGIN:VCARD\n  \tNOTE:first\nN:Last;First;\nEMAIL;INTERNET;;:x@y\r\nEND:VCARD";
    std::string value;
    ASSERT_TRUE(GetVCardValue(card, "n", &value));
    EXPECT_EQ("first", value);  // "N" matches the NOTE line, which comes first
    ASSERT_TRUE(GetVCardValue(card, "EMAIL", &value));
    EXPECT_EQ("x@y", value);    // past ":" and any further ":" and ";", up to CR
    ASSERT_TRUE(GetVCardValue(card, "TITLE", &value));
    EXPECT_EQ("", value);
    // A matching line without ":" gives an empty value, and no later line.
    ASSERT_TRUE(GetVCardValue("FN Ann\nFN:Bob\n", "FN", &value));
    EXPECT_EQ("", value);
}

// Cards as other programs write them, and text that no program should
// write: what becomes a card, and what each card gives.
TEST(VCard, HostileAndForeignCards)
{
    const std::string longValue(kMaxVCardValue + 1, 'x');
    struct Case {
        const char *what;
        std::string text;
        std::vector<Card> want;
    } cases[] = {
        {"no empty line: no card", "BEGIN:VCARD\nEMAIL:a\nEND:VCARD\n", {}},
        {"CR LF lines and a CR LF empty line", "BEGIN:VCARD\r\nEMAIL:a@b\r\nFN:Ann\r\nEND:VCARD\r\n\r\n",
         {{"a@b", "Ann", true}}},
        {"an empty line of tabs, CRs and high bytes", "EMAIL:a\n\t\r\x80\xff\nEMAIL:b\n\n",
         {{"a", "a", true}, {"b", "b", true}}},
        {"an empty line holding a printable byte is no end", "EMAIL:a\n \x7f\n", {}},
        {"only N names the contact, semicolons and all", "EMAIL:a\nN:Last;First;\n\n", {{"a", "Last;First;", true}}},
        {"G, then F, then the e-mail address", "EMAIL:a\nF:Fam\n\nEMAIL:b\n\n", {{"a", "Fam", true}, {"b", "b", true}}},
        {"no EMAIL line: an empty user id", "FN:Ann\n\n", {{"", "Ann", true}}},
        {"a value over the limit fails its card", "EMAIL:" + longValue + "\n\nEMAIL:c\n\n",
         {{"", "", false}, {"c", "c", true}}},
        {"a name over the limit fails its card", "EMAIL:a\nFN:" + longValue + "\n\n", {{"a", "", false}}},
        {"empty text", "", {}},
        {"empty lines only: empty cards", "\n\n\n\n", {{"", "", true}, {"", "", true}}},
        {"the card ends in a partial name", "FN:Ann\nEM\n\n", {{"", "Ann", true}}},
        {"colons and semicolons only", "EMAIL:;;:::\nFN:;\n\n", {{"", "", true}}},
    };
    for (const Case &c : cases) {
        std::vector<Card> got = Cards(c.text);
        ASSERT_EQ(c.want.size(), got.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.want[i].ok, got[i].ok) << c.what << " #" << i;
            if (!c.want[i].ok)
                continue;
            EXPECT_EQ(c.want[i].userId, got[i].userId) << c.what << " #" << i;
            EXPECT_EQ(c.want[i].name, got[i].name) << c.what << " #" << i;
        }
    }
}

// A long text of many cards is split in one pass: the time is that of
// reading the text, whatever its number of cards.
TEST(VCard, ManyCardsSplitInOnePass)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "BEGIN:VCARD\nEMAIL:user" + std::to_string(i) + "\nEND:VCARD\n\n";
    std::vector<Card> cards = Cards(text);
    ASSERT_EQ(20000u, cards.size());
    EXPECT_EQ("user19999", cards.back().userId);
}
