// The engine's clocks.
#include <gtest/gtest.h>

#include "toolkit/rkdate.h"

TEST(LocalSeconds, Table)
{
    struct Case {
        uint16_t year;
        uint8_t month0, day, h, m, s;
        uint32_t expect;
    } cases[] = {
        {1970, 0, 1, 0, 0, 0, 0},
        {1970, 0, 2, 0, 0, 0, 86400},
        {1969, 11, 31, 23, 59, 59, 0},            // before 1970 clamps to 0
        {2000, 1, 29, 12, 0, 0, 951825600},       // leap day of a 400-year
        {2100, 2, 1, 0, 0, 0, 4107542400u},       // 2100 is no leap year
        {2106, 1, 7, 6, 28, 15, 0xFFFFFFFFu},
        {2106, 1, 7, 6, 28, 16, 0xFFFFFFFFu},     // after the last second clamps
        {2024, 11, 31, 23, 59, 59, 1735689599},
    };
    for (const Case &c : cases) {
        RK_LOCALTIME t = {};
        t.year = c.year;
        t.month = c.month0;
        t.day = c.day;
        t.hour = c.h;
        t.minute = c.m;
        t.second = c.s;
        EXPECT_EQ(c.expect, RkdateLocalToSeconds(&t)) << c.year << "-" << c.month0 + 1 << "-" << (int)c.day;
    }
}

TEST(Clocks, LocalTimeAndGmtAgree)
{
    RK_LOCALTIME t;
    RkGetLocalTime(&t);
    EXPECT_GE(t.year, 2020);
    EXPECT_LE(t.month, 11);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.weekday, 6);
    // The weekday of the record agrees with its date (1970-01-01 was a Thursday).
    int64_t days = RkdateDaysFromEpoch(t.year, t.month + 1, t.day);
    EXPECT_EQ((days % 7 + 11) % 7, t.weekday);

    uint32_t gmt = 0;
    EXPECT_EQ(0, RkdateGetGMT(&gmt, 0));
    uint32_t fromRecord = RkdateLocalToSeconds(&t);
    EXPECT_LE(fromRecord > gmt ? fromRecord - gmt : gmt - fromRecord, 2u);
    // UTC and the local wall clock differ by less than a day.
    uint32_t utc = RkdateGetTime();
    EXPECT_LT(utc > gmt ? utc - gmt : gmt - utc, 86400u);
}
