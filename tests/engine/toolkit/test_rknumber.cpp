// Number texts in the engine's radix kinds.
#include <gtest/gtest.h>

#include "toolkit/rktext.h"

TEST(NumberToText, Table)
{
    // min is the least number of digits, padded in front with the kind's zero digit: "a" for 26, a
    // space for 95. Kind 17 is hexadecimal with a 0x prefix that min does not count, so 255 with
    // min 4 gives "0x00FF". In kind 95 the value 95 has the digits 1 and 0, "! ", and min 3 adds a
    // leading space.
    struct Case {
        uint32_t value;
        uint16_t radix, min;
        const char *text;
    } cases[] = {
        {255, 17, 4, "0x00FF"}, {0, 26, 3, "aaa"},   {0, 10, 0, "0"},       {1234, 10, 0, "1234"},
        {255, 16, 0, "FF"},     {25, 26, 0, "z"},    {26, 26, 0, "ba"},     {94, 95, 0, "~"},
        {95, 95, 3, " ! "},     {0xFFFFFFFFu, 16, 0, "FFFFFFFF"}, {7, 10, 14, "00000000000007"},
    };
    for (const Case &c : cases) {
        char buf[20];
        ASSERT_EQ(0, RkNumberToText(c.value, buf, c.radix, c.min));
        EXPECT_STREQ(c.text, buf);
        // Starts at 1 so that the rows with value 0 show the output is really written.
        uint32_t back = 1;
        // The count covers the whole text, prefix included: 6 for "0x00FF".
        ASSERT_EQ(0, RkTextToNumber(&back, buf, c.radix, (uint16_t)strlen(buf)));
        EXPECT_EQ(c.value, back) << buf;
    }
}

TEST(NumberToText, Errors)
{
    char buf[20];
    // The table has a minimum of 14 digits accepted; 15 is the first one refused.
    EXPECT_EQ(0xAA02, RkNumberToText(1, buf, 10, 15));
    EXPECT_EQ(0xAA01, RkNumberToText(1, buf, 8, 0));
    EXPECT_EQ(0, RkShortToText(0xFFFF, buf, 10, 0));
    EXPECT_STREQ("65535", buf);
}

TEST(TextToNumber, Rules)
{
    uint32_t v = 99;
    // The count of 4 includes the prefix, and lower-case digits are accepted: 1 * 16 + 15 = 31.
    EXPECT_EQ(0, RkTextToNumber(&v, "0x1f", 17, 4));
    EXPECT_EQ(31u, v);
    EXPECT_EQ(0, RkTextToNumber(&v, "0x", 17, 2));
    EXPECT_EQ(0u, v) << "a count of 2 or less gives 0";
    // 1 * 10 + 10 = 20.
    EXPECT_EQ(0, RkTextToNumber(&v, "1A", 10, 2));
    EXPECT_EQ(20u, v) << "letters A-F count 10-15 even in decimal";
    // 1 * 100 + 0 * 10 + 2 = 102.
    EXPECT_EQ(0, RkTextToNumber(&v, "1-2", 10, 3));
    EXPECT_EQ(102u, v) << "another character counts 0 but keeps its place";
    EXPECT_EQ(0, RkTextToNumber(&v, "12345", 10, 3));
    EXPECT_EQ(123u, v) << "only the counted characters";
    EXPECT_EQ(0, RkTextToNumber(&v, "4294967296", 10, 10));
    EXPECT_EQ(0u, v) << "wraps around in 32 bits";
    EXPECT_EQ(0xAA01, RkTextToNumber(&v, "1", 3, 1));
    EXPECT_EQ(0u, v);
    uint16_t s = 0;
    // 65537 - 65536 = 1. RkDecimalToShort, tested below, refuses such a text instead of wrapping.
    EXPECT_EQ(0, RkTextToShort(&s, "65537", 10, 5));
    EXPECT_EQ(1, s) << "wraps around in 16 bits";
}

TEST(DecimalToShort, WholeTextsThatFitSixteenBits)
{
    // The rows that fail expect 7, the value v is preset to, so a refused text must leave the
    // output untouched.
    struct Case {
        const char *text;
        bool ok;
        uint16_t value;
    } cases[] = {
        {"0", true, 0},     {"2", true, 2},      {"65535", true, 65535}, {"65536", false, 7},
        {"", false, 7},     {nullptr, false, 7}, {"12x", false, 7},      {"99999999999999999999", false, 7},
        {"-1", false, 7},
    };
    for (const Case &c : cases) {
        uint16_t v = 7;
        EXPECT_EQ(c.ok, RkDecimalToShort(c.text, &v)) << (c.text ? c.text : "(null)");
        EXPECT_EQ(c.value, v) << (c.text ? c.text : "(null)");
    }
}
