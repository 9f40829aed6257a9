// Calendar arithmetic of the date controls (integer division truncates).
#include "tkdatecalc.h"

// Computes weekdays, ISO weeks and date steps in plain integers. The tables describe a common
// year, and leap days are added in code. Day of the year plus the weekday of 1 January gives both
// weekday and week number. AdjustTKDate adds the amount to one field, then carries months and days
// until the date fits.
static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kMonthDays[month - 1];
}

int DayOfYear(int year, int month, int day)
{
    if (month < 1 || month > 12) return day;
    int n = kDaysBefore[month - 1] + day;
    if (month > 2 && IsLeapYear(year)) n++;
    return n;
}

int FirstWeekdayOfYear(int year)
{
    // The quotients already count the year's own leap day, which comes after 1 January, so leap
    // removes it: 2024 gives (424 + 106 - 4 + 1 - 1 + 7) % 7 = 1, Monday.
    int a = year - 1600;
    int leap = IsLeapYear(year) ? 1 : 0;
    int w = (a + a / 4 - a / 100 + a / 400 - leap + 7) % 7;
    return w < 0 ? w + 7 : w;
}

int DayOfWeek(int year, int month, int day)
{
    int w = (DayOfYear(year, month, day) + FirstWeekdayOfYear(year) - 1) % 7;
    return w < 0 ? w + 7 : w;
}

static int RawWeek(int year, int month, int day)
{
    // Makes the quotient rise on Mondays: when 1 January is a Friday, (1 + 3) / 7 = 0, and Monday
    // the 4th gives 1.
    static const int kOffset[7] = {5, 6, 7, 8, 9, 3, 4};
    return (DayOfYear(year, month, day) + kOffset[FirstWeekdayOfYear(year)]) / 7;
}

int WeekOfYear(int year, int month, int day)
{
    int w = RawWeek(year, month, day);
    if (w == 0) return RawWeek(year - 1, 12, 31);
    // 30 December 2024 gives (365 + 6) / 7 = 53, yet shares its week with 1 January 2025, so the
    // answer is 1.
    if (w == 53) return RawWeek(year + 1, 1, 1) == 1 ? 1 : 53;
    return w;
}

int MonthIndex(int year, int month)
{
    return year * 12 + month - 1;
}

bool IsValidTKDate(const TKDate *d)
{
    return d && d->year != 0 && d->month >= 1 && d->month <= 12 && d->day >= 1 &&
           d->day <= DaysInMonth(d->year, d->month);
}

void AdjustTKDate(TKDate *d, int unit, int amount)
{
    int dayBefore = d->day;
    // Sums are formed wide and kept within int: no overflow on any amount.
    auto add = [](int a, int b) {
        long long s = (long long)a + b;
        return (int)(s > 0x3FFFFFFF ? 0x3FFFFFFF : s < -0x3FFFFFFF ? -0x3FFFFFFF : s);
    };
    if (unit == TKADJ_DAYS) d->day = add(d->day, amount);
    else if (unit == TKADJ_MONTHS) d->month = add(d->month, amount);
    else if (unit == TKADJ_YEARS) d->year = add(d->year, amount);
    // Whole years of months and whole 400-year cycles of days (146097 days,
    // after which the calendar repeats) are taken in one step, so that large
    // amounts settle quickly; the passes below do the rest.
    if (d->month < 1 || d->month > 12) {
        int m0 = d->month - 1, years = m0 / 12;
        m0 %= 12;
        // A negative remainder borrows a year: month -1 gives m0 = -2, then 10, so November of the
        // year before.
        if (m0 < 0) {
            m0 += 12;
            years -= 1;
        }
        d->year += years;
        d->month = m0 + 1;
    }
    if (d->day > 146097) {
        int cycles = (d->day - 1) / 146097;
        d->day -= cycles * 146097;
        d->year += cycles * 400;
    }
    for (;;) {
        // Months settle before days, because DaysInMonth returns 0 outside 1-12.
        if (d->month < 1) {
            d->month += 12;
            d->year -= 1;
        } else if (d->month > 12) {
            d->month -= 12;
            d->year += 1;
        } else if (d->day < 1) {
            d->month -= 1;
            // Longer than any month, so a later pass enters the length branch with the previous
            // month's length.
            d->day = 32;
        } else if (d->day > DaysInMonth(d->year, d->month)) {
            int len = DaysInMonth(d->year, d->month);
            if (unit != TKADJ_DAYS) {
                d->day = len;
                return;
            }
            if (amount >= 0) {
                d->day -= len;
                d->month += 1;
            } else {
                // 5 March 2024 less 10 days: 29 + 5 - 10 = 24 February.
                d->day = add(len + dayBefore, amount);
                if (d->day < 1) d->day = 1; // a step back of more than a month
                if (d->day > len) d->day = len;
                return;
            }
        } else {
            return;
        }
    }
}
