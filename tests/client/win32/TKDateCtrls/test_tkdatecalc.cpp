// The date controls' calendar arithmetic as tables, checked against plain
// day counting where a closed rule exists.
#include <gtest/gtest.h>

#include "tkdatecalc.h"

// Days since 1600-01-01 (a Saturday), counted the slow way.
static long DaysSince1600(int year, int month, int day)
{
    // The date's own year and month are left out of the sums and its day counts from 0: 1600-02-01
    // gives 31 + 1 - 1 = 31.
    long n = 0;
    for (int y = 1600; y < year; y++) n += IsLeapYear(y) ? 366 : 365;
    for (int m = 1; m < month; m++) n += DaysInMonth(year, m);
    return n + day - 1;
}

TEST(DateCalc, LeapYearsAndMonthLengths)
{
    // Century years are leap only when 400 divides them, so 1900 and 2100 stand against 1600, 2000
    // and 2400.
    struct Case {
        int year;
        bool leap;
        int feb;
    } cases[] = {{2000, true, 29}, {1900, false, 28}, {2024, true, 29}, {2023, false, 28},
                 {2100, false, 28}, {1600, true, 29}, {2400, true, 29}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.leap, IsLeapYear(c.year)) << c.year;
        EXPECT_EQ(c.feb, DaysInMonth(c.year, 2)) << c.year;
    }
    const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; m++) EXPECT_EQ(lengths[m - 1], DaysInMonth(2023, m)) << m;
    // Days of the year count from 1: 31 + 29 = 60 for 29 February, and the same number falls on 1
    // March in a common year.
    EXPECT_EQ(60, DayOfYear(2024, 2, 29));
    EXPECT_EQ(61, DayOfYear(2024, 3, 1));
    EXPECT_EQ(60, DayOfYear(2023, 3, 1));
    EXPECT_EQ(366, DayOfYear(2024, 12, 31));
    // The index is year * 12 + month - 1, so neighbouring months differ by 1 across a year's end
    // too.
    EXPECT_EQ(2024 * 12, MonthIndex(2024, 1));
    EXPECT_EQ(2024 * 12 + 11, MonthIndex(2024, 12));
}

TEST(DateCalc, WeekdaysMatchDayCounting)
{
    // Weekdays run from 0 for Sunday to 6 for Saturday.
    EXPECT_EQ(4, DayOfWeek(2026, 1, 1)); // Thursday
    EXPECT_EQ(6, FirstWeekdayOfYear(1600));
    EXPECT_EQ(5, FirstWeekdayOfYear(2021));
    // Every first of a month from 1600 to 2400, and a day in it, against counting.
    for (int y = 1600; y <= 2400; y++) {
        for (int m = 1; m <= 12; m++) {
            long n = DaysSince1600(y, m, 1);
            // Day 0 of the count is a Saturday, hence the 6: n = 0 gives 6 % 7 = 6. The 28th lies
            // 27 days after the first.
            ASSERT_EQ((int)((n + 6) % 7), DayOfWeek(y, m, 1)) << y << "-" << m;
            ASSERT_EQ((int)((n + 6 + 27) % 7), DayOfWeek(y, m, 28)) << y << "-" << m;
        }
    }
}

// ISO 8601 week by its definition: the year and week of the date's Thursday.
static int IsoWeek(int year, int month, int day)
{
    // For 2021-01-01, a Friday, wd is 5 and mondayBased 4, so the date moves by 3 - 4 = -1 to
    // Thursday 2020-12-31. That is day 366, and 365 / 7 + 1 gives week 53. The result depends on
    // AdjustTKDate crossing a year's end correctly.
    int wd = DayOfWeek(year, month, day);
    int mondayBased = (wd + 6) % 7; // 0 = Monday
    TKDate thu = {year, month, day};
    AdjustTKDate(&thu, TKADJ_DAYS, 3 - mondayBased);
    return (DayOfYear(thu.year, thu.month, thu.day) - 1) / 7 + 1;
}

TEST(DateCalc, WeekNumbers)
{
    // These rows hold dates near a year's end whose week belongs to the neighbouring year, such as
    // Tuesday 2024-12-31, whose Thursday is 2025-01-02 and so in week 1.
    struct Case {
        int y, m, d, week;
    } cases[] = {
        {2021, 1, 1, 53}, {2024, 12, 31, 1}, {2016, 1, 3, 53}, {2016, 1, 4, 1}, {2026, 1, 1, 1},
        {2020, 12, 31, 53}, {2027, 1, 1, 53}, {2008, 12, 29, 1}, {2015, 2, 4, 6},
    };
    for (const Case &c : cases) EXPECT_EQ(c.week, WeekOfYear(c.y, c.m, c.d)) << c.y << "-" << c.m << "-" << c.d;
    // Only the first and last days of January and December are compared, since the week's year can
    // differ from the date's year there.
    for (int y = 1700; y <= 2300; y++)
        for (int m : {1, 12})
            for (int d : {1, 2, 3, 4, 5, 6, 7, 25, 26, 27, 28, 29, 30, 31})
                ASSERT_EQ(IsoWeek(y, m, d), WeekOfYear(y, m, d)) << y << "-" << m << "-" << d;
}

TEST(DateCalc, AdjustAcrossMonthAndYearEnds)
{
    // Month and year steps cut the day to the target month's length, while day steps carry over
    // exactly. From 2024-01-31, -13 months is index 24288 - 13 = 24275, December 2022, where 31
    // still fits. 146097 days are 400 Gregorian years.
    struct Case {
        TKDate from;
        int unit, amount;
        TKDate to;
    } cases[] = {
        {{2023, 1, 31}, TKADJ_MONTHS, 1, {2023, 2, 28}},
        {{2024, 1, 31}, TKADJ_MONTHS, 1, {2024, 2, 29}},
        {{2024, 3, 1}, TKADJ_DAYS, -1, {2024, 2, 29}},
        {{2023, 3, 1}, TKADJ_DAYS, -1, {2023, 2, 28}},
        {{2024, 12, 30}, TKADJ_DAYS, 5, {2025, 1, 4}},
        {{2024, 2, 29}, TKADJ_YEARS, 1, {2025, 2, 28}},
        {{2024, 1, 15}, TKADJ_MONTHS, -1, {2023, 12, 15}},
        {{2024, 1, 3}, TKADJ_DAYS, -7, {2023, 12, 27}},
        {{2024, 12, 31}, TKADJ_DAYS, 1, {2025, 1, 1}},
        {{2024, 1, 31}, TKADJ_MONTHS, -13, {2022, 12, 31}},
        {{2024, 1, 1}, TKADJ_DAYS, 366, {2025, 1, 1}},
        {{2024, 3, 31}, TKADJ_MONTHS, 1, {2024, 4, 30}},
        {{2024, 5, 10}, TKADJ_DAYS, 0, {2024, 5, 10}},
        // Large amounts settle without walking month by month.
        {{2000, 1, 1}, TKADJ_DAYS, 1000000, {4737, 11, 28}},
        {{2024, 1, 1}, TKADJ_DAYS, 146097, {2424, 1, 1}},
        {{2024, 3, 31}, TKADJ_MONTHS, 12 * 1000 + 1, {3024, 4, 30}},
        {{2024, 3, 31}, TKADJ_MONTHS, -(12 * 1000 + 1), {1024, 2, 29}},
        {{2024, 3, 10}, TKADJ_DAYS, -1000000, {2024, 2, 1}},
    };
    for (const Case &c : cases) {
        // AdjustTKDate changes its argument in place, so a copy is moved and the row's start date
        // stays available for the message.
        TKDate d = c.from;
        AdjustTKDate(&d, c.unit, c.amount);
        EXPECT_TRUE(d.year == c.to.year && d.month == c.to.month && d.day == c.to.day)
            << c.from.year << "-" << c.from.month << "-" << c.from.day << " by " << c.amount << " unit " << c.unit
            << " gave " << d.year << "-" << d.month << "-" << d.day;
    }
}

TEST(DateCalc, ValidDates)
{
    // Year 1 is the lowest year accepted here and year 0 is refused; the bad rows also step just
    // outside the month and day ranges.
    TKDate good[] = {{2024, 2, 29}, {1, 1, 1}, {2023, 12, 31}};
    TKDate bad[] = {{2023, 2, 29}, {2024, 2, 30}, {0, 1, 1}, {2024, 13, 1}, {2024, 0, 1}, {2024, 4, 31}, {2024, 1, 0}};
    for (const TKDate &d : good) EXPECT_TRUE(IsValidTKDate(&d)) << d.year << "-" << d.month << "-" << d.day;
    for (const TKDate &d : bad) EXPECT_FALSE(IsValidTKDate(&d)) << d.year << "-" << d.month << "-" << d.day;
}
