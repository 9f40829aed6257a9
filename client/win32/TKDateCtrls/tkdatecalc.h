// Calendar arithmetic of the date controls: plain integer functions with no
// window-system dependency, so the native build can test them too.
#ifndef TKDATECALC_H
#define TKDATECALC_H

// A calendar date: year, month 1-12, day 1-31.
typedef struct TKDate {
    int year;
    int month;
    int day;
} TKDate;

// Units of AdjustDate.
enum { TKADJ_DAYS = 0, TKADJ_MONTHS = 1, TKADJ_YEARS = 2 };

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
int DayOfYear(int year, int month, int day);
int FirstWeekdayOfYear(int year);          // 0 = Sunday; years from 1600 on
int DayOfWeek(int year, int month, int day);
int WeekOfYear(int year, int month, int day); // ISO 8601 week number
int MonthIndex(int year, int month);
bool IsValidTKDate(const TKDate *d);
// Moves the date by amount units; month and year steps clamp the day to the
// target month's last day. A backward step of days lands in the same or the
// previous month only.
void AdjustTKDate(TKDate *d, int unit, int amount);

#endif
