#include "historytime.h"

#include <stdio.h>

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

SYSTEMTIME ZeroDate()
{
    SYSTEMTIME zero = {};
    zero.wYear = 1899;
    zero.wMonth = 12;
    zero.wDay = 30;
    return zero;
}

} // namespace

_bstr_t HistoryTimeText(DATE local)
{
    SYSTEMTIME st, utc;
    FILETIME localFile, utcFile;
    if (!VariantTimeToSystemTime(local, &st) || !SystemTimeToFileTime(&st, &localFile) ||
        !LocalFileTimeToFileTime(&localFile, &utcFile) || !FileTimeToSystemTime(&utcFile, &utc) || utc.wYear > 9999)
        return _bstr_t(L"");
    wchar_t text[32];
    _snwprintf(text, sizeof text / sizeof text[0], L"%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth, utc.wDay,
               utc.wHour, utc.wMinute, utc.wSecond);
    text[31] = 0;
    return _bstr_t(text);
}

HistoryTimeKind ReadHistoryTime(const wchar_t *text, SYSTEMTIME &local)
{
    size_t length = text ? wcslen(text) : 0;
    SYSTEMTIME utc = {};
    int year = FieldAt(text, length, 0, 4);
    if (!length || year < 1)
        return kHistoryTimeRaw;
    int month = FieldAt(text, length, 5, 2), day = FieldAt(text, length, 8, 2);
    int hour = FieldAt(text, length, 11, 2), minute = FieldAt(text, length, 14, 2), second = FieldAt(text, length, 17, 2);
    local = ZeroDate();
    if (year < 100 || year > 9999 || month > 12 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return kHistoryTimeZero;
    utc.wYear = (WORD)year;
    utc.wMonth = (WORD)month;
    utc.wDay = (WORD)day;
    utc.wHour = (WORD)hour;
    utc.wMinute = (WORD)minute;
    utc.wSecond = (WORD)second;
    // A date that does not exist (month or day 0, 31 February) or that has
    // no file time (before 1601) has no local form either.
    FILETIME check;
    SYSTEMTIME converted;
    if (month < 1 || day < 1 || day > DaysInMonth(year, month) || !SystemTimeToFileTime(&utc, &check) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &converted))
        return kHistoryTimeZero;
    local = converted;
    return kHistoryTimeLocal;
}

_bstr_t HistoryTimeDisplay(const wchar_t *text)
{
    SYSTEMTIME local;
    if (ReadHistoryTime(text, local) == kHistoryTimeRaw)
        return _bstr_t(text ? text : L"");
    wchar_t date[128] = L"", time[128] = L"";
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &local, nullptr, date, 128);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &local, nullptr, time, 128);
    return _bstr_t(date) + L" " + time;
}

bool HistoryTimeLocalDate(const wchar_t *text, DATE &local)
{
    SYSTEMTIME st;
    switch (ReadHistoryTime(text, st)) {
    case kHistoryTimeRaw:
        return false;
    case kHistoryTimeZero:
        local = 0;
        return true;
    default:
        if (!SystemTimeToVariantTime(&st, &local))
            local = 0;
        return true;
    }
}
