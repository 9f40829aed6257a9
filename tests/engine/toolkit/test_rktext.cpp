// UTF-8 / UTF-16 conversion, sizing, comparison, language and lead bytes.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/rktext.h"

namespace {
// Runs bytes through UTF8ToUnicode and returns as many units as the call reports. The converter
// finds the end by a zero byte, which the table rows lack, so one is appended to a copy. The
// output buffer holds 64 units, which the short rows must stay below. ret receives the bare return
// value.
std::vector<uint16_t> toUnits(const std::vector<unsigned char> &bytes, uint32_t *ret = nullptr)
{
    std::vector<unsigned char> z(bytes);
    z.push_back(0);
    TQWCHAR buf[64];
    uint32_t n = UTF8ToUnicode(reinterpret_cast<const char *>(z.data()), buf);
    if (ret) *ret = n;
    return std::vector<uint16_t>(buf, buf + n);
}

// The reverse trip through UnicodeToUTF8, with the same added terminator and the same limit of 64,
// here in bytes. One unit can become three bytes, so longer rows would fill this buffer sooner.
std::vector<unsigned char> toBytes(const std::vector<uint16_t> &units, uint32_t *ret = nullptr)
{
    std::vector<TQWCHAR> z(units.begin(), units.end());
    z.push_back(0);
    char buf[64];
    uint32_t n = UnicodeToUTF8(z.data(), buf);
    if (ret) *ret = n;
    return std::vector<unsigned char>(buf, buf + n);
}
} // namespace

TEST(Utf8ToUtf16, Table)
{
    // The emoji row traced: the four bytes give 0x1F600; less 0x10000 that is 0xF600, whose upper
    // ten bits 0x3D make 0xD83D and whose lower ten bits 0x200 make 0xDE00.
    struct Case {
        std::vector<unsigned char> in;
        std::vector<uint16_t> out;
    } cases[] = {
        {{'A', 'b'}, {0x41, 0x62}},
        {{0xC3, 0xA4}, {0xE4}},                             // a-umlaut
        {{0xE2, 0x82, 0xAC}, {0x20AC}},                     // euro
        {{0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},       // outside the BMP
        {{0xFF, 0x80, 0x80, 0x41}, {0x3F, 0x41}},           // invalid lead eats its continuation bytes
        {{0xF8, 0x80, 0x80, 0x80, 0x80, 0x42}, {0x3F, 0x42}}, // 5-byte form
        {{0xF5, 0x80, 0x80, 0x80}, {0x3F}},                 // beyond U+10FFFF
        {{0xC0, 0x81}, {0x01}},                             // over-long accepted
        {{0x41, 0xE2, 0x82}, {0x41}},                       // cut short by the end
    };
    for (const Case &c : cases) {
        uint32_t n;
        EXPECT_EQ(c.out, toUnits(c.in, &n));
        EXPECT_EQ(c.out.size(), n);
        std::vector<unsigned char> z(c.in);
        z.push_back(0);
        // The sizing call counts the terminator too, so the euro sign, one unit, needs 2.
        EXPECT_EQ(c.out.size() + 1, UTF8CharCount(reinterpret_cast<const char *>(z.data())));
    }
}

TEST(Utf8ToUtf16, NullTextAndBuffer)
{
    // Filled with ones, so a zero in buf[0] shows that the call wrote an empty text.
    TQWCHAR buf[4] = {1, 1, 1, 1};
    EXPECT_EQ(0u, UTF8ToUnicode(nullptr, buf));
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ(0u, UTF8ToUnicode("abc", nullptr));
    // Null text still needs room for the terminator.
    EXPECT_EQ(1u, UTF8CharCount(nullptr));
}

TEST(Utf16ToUtf8, Table)
{
    // A lone surrogate takes the ordinary three-byte form: 0xD800 splits into 0xD, 0x20 and 0,
    // giving 0xED 0xA0 0x80.
    struct Case {
        std::vector<uint16_t> in;
        std::vector<unsigned char> out;
    } cases[] = {
        {{0x41}, {0x41}},
        {{0xE4}, {0xC3, 0xA4}},
        {{0x20AC}, {0xE2, 0x82, 0xAC}},
        {{0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
        {{0xDE00, 0xD83D}, {0xF0, 0x9F, 0x98, 0x80}}, // reversed pair combined
        {{0xD800}, {0xED, 0xA0, 0x80}},               // lone surrogate
        {{0xD800, 0x41}, {0xED, 0xA0, 0x80, 0x41}},
    };
    for (const Case &c : cases) {
        uint32_t n;
        EXPECT_EQ(c.out, toBytes(c.in, &n));
        EXPECT_EQ(c.out.size(), n);
        std::vector<TQWCHAR> z(c.in.begin(), c.in.end());
        z.push_back(0);
        EXPECT_EQ(c.out.size() + 1, UnicodeUTF8Size(z.data()));
        // Length is in units, without the terminator: the emoji pair counts as 2.
        EXPECT_EQ(c.in.size(), UnicodeLength(z.data()));
    }
    char buf[4] = {1, 1, 1, 1};
    EXPECT_EQ(0u, UnicodeToUTF8(nullptr, buf));
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ(1u, UnicodeUTF8Size(nullptr));
    EXPECT_EQ(0u, UnicodeLength(nullptr));
}

TEST(Utf8CompareNoCase, Table)
{
    // The sign is the reverse of strcmp: 1 means that a sorts before b. A limit of 0 compares
    // whole texts, while 2 stops before the c and D that differ.
    struct Case {
        const char *a, *b;
        uint16_t limit;
        int expect;
    } cases[] = {
        {"abc", "ABD", 0, 1},
        {"abc", "ABD", 2, 0},
        {"ABD", "abc", 0, -1},
        {"Hello", "hELLO", 0, 0},
        {"ab", "abc", 0, 1},   // the shorter sorts first
        {"abc", "ab", 0, -1},
        {nullptr, "x", 0, 1},  // null sorts before any text
        {"x", nullptr, 0, -1},
        {nullptr, nullptr, 0, 0},
        {"", "", 0, 0},
        {"\xC3\xA4", "\xC3\xA4", 0, 0},   // equal two-byte forms
        {"\xC3\xA4x", "\xC3\xA4Y", 0, 1},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", 0, 1}, // 4-byte forms compared bytewise
        {"z", "\xC3\xA4", 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expect, UTF8CompareNoCase(c.a, c.b, c.limit))
            << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)") << " limit " << c.limit;
}

TEST(AsciiNoCase, LettersOnlyFoldWithoutCase)
{
    EXPECT_TRUE(RkAsciiEqualNoCase("Location", "lOCATION"));
    EXPECT_TRUE(RkAsciiEqualNoCase("", ""));
    EXPECT_FALSE(RkAsciiEqualNoCase("url", "urls"));
    EXPECT_FALSE(RkAsciiEqualNoCase("urls", "url"));
    EXPECT_FALSE(RkAsciiEqualNoCase("[", "{")); // '[' + 32 is '{': only letters fold
    // The second bytes, 0x84 and 0xA4, also lie 32 apart, yet must not fold.
    EXPECT_FALSE(RkAsciiEqualNoCase("\xC3\x84", "\xC3\xA4"));
    EXPECT_TRUE(RkAsciiStartsNoCase("HTTPS://host", "https:"));
    EXPECT_TRUE(RkAsciiStartsNoCase("anything", ""));
    EXPECT_FALSE(RkAsciiStartsNoCase("http", "https:"));
}

TEST(Language, CodesFromLanguageIds)
{
    // The high bits of an id pick the regional form: 0x0409, 0x0809 and 0x0C09 share the primary
    // language 0x09 but get three codes.
    struct Case {
        uint16_t sys, user, code;
    } cases[] = {
        {0x0409, 0x0409, 12}, {0x0809, 0x0809, 11}, {0x0C09, 0x0C09, 10}, {0x0407, 0x0407, 7},
        {0x0807, 0x0807, 8},  {0x040C, 0x040C, 17}, {0x0C0C, 0x0C0C, 18}, {0x0804, 0x0804, 42},
        {0x0404, 0x0404, 43}, {0x0411, 0x0411, 25}, {0x0412, 0x0412, 26}, {0x0422, 0x0422, 35},
        {0x042A, 0x042A, 135}, {0x0438, 0x0438, 5}, {0x0436, 0x0436, 12},
        {0x0409, 0x0411, 25}, // a CJK user language wins over the system one
        {0x0409, 0x0407, 12}, // any other user language does not
    };
    for (const Case &c : cases) EXPECT_EQ(c.code, RkLanguageCodeFromIds(c.sys, c.user)) << std::hex << c.sys;
    uint16_t code = RkGetLanguageCode();
    // The real code depends on the machine, so only zero is ruled out.
    EXPECT_GE(code, 1);
}

TEST(Language, LeadBytesAndCharacterSteps)
{
    // The second argument is a language code from the table above: 0x81 leads a pair under 25 and
    // 42, but not under 26 or 12.
    EXPECT_TRUE(RkIsLeadByte(0x81, 25));
    EXPECT_TRUE(RkIsLeadByte(0xE0, 25));
    EXPECT_FALSE(RkIsLeadByte(0xA0, 25));
    EXPECT_TRUE(RkIsLeadByte(0xA1, 26));
    EXPECT_FALSE(RkIsLeadByte(0x81, 26));
    EXPECT_TRUE(RkIsLeadByte(0x81, 42));
    EXPECT_FALSE(RkIsLeadByte(0x81, 12));

    // 0x95 0x5C is one Japanese character whose second byte is a backslash.
    const char text[] = "a\x95\x5C" "b";
    // The pair fills offsets 1 and 2, and b sits at 3. Under 25 a step from 1 skips both bytes;
    // under 12 it moves one.
    EXPECT_EQ(text + 1, RkNextChar(text, 25));
    EXPECT_EQ(text + 3, RkNextChar(text + 1, 25));
    EXPECT_EQ(text + 2, RkNextChar(text + 1, 12));
    // Given the end at offset 3, the call must return the start of the pair under 25, not its
    // backslash byte.
    EXPECT_EQ(text + 1, RkLastCharStart(text, text + 3, 25));
    EXPECT_EQ(text + 2, RkLastCharStart(text, text + 3, 12));
}
