// Reading the stored time and kind of a history message (see
// historytimetext.h).
#include "historytimetext.h"

#include <stddef.h>
#include <wchar.h>

namespace {

// The number of the leading decimal digits of text[from, from + count);
// 0 when there are none.
int FieldAt(const wchar_t *text, size_t length, size_t from, size_t count)
{
    int value = 0;
    for (size_t i = from; i < from + count && i < length && text[i] >= L'0' && text[i] <= L'9'; i++)
        value = value * 10 + (text[i] - L'0');
    return value;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

} // namespace

HistoryTimeKind ParseHistoryTime(const wchar_t *text, HistoryTimeFields &utc)
{
    size_t length = text ? wcslen(text) : 0;
    utc = HistoryTimeFields();
    int year = FieldAt(text, length, 0, 4);
    if (!length || year < 1)
        return kHistoryTimeRaw;
    int month = FieldAt(text, length, 5, 2), day = FieldAt(text, length, 8, 2);
    int hour = FieldAt(text, length, 11, 2), minute = FieldAt(text, length, 14, 2), second = FieldAt(text, length, 17, 2);
    if (year < 100 || year > 9999 || month > 12 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return kHistoryTimeZero;
    // A date that does not exist (month or day 0, 31 February) or that has
    // no file time (before 1601) has no local form either.
    if (year < 1601 || month < 1 || day < 1 || day > DaysInMonth(year, month))
        return kHistoryTimeZero;
    utc = HistoryTimeFields{year, month, day, hour, minute, second};
    return kHistoryTimeLocal;
}

int ParseHistoryEntryKind(const wchar_t *text)
{
    int value = 0;
    for (const wchar_t *p = text ? text : L""; *p >= L'0' && *p <= L'9' && value < 100000000; p++)
        value = value * 10 + (*p - L'0');
    return value;
}
