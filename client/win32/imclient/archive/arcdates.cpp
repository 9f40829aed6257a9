// Search dates and displayed times of the archive windows (see arcdates.h).
#include "arcdates.h"

namespace {

// The month indexes the table, so callers must have checked that it is 1 to 12. February of 2000
// has 29 days, of 1900 only 28.
int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// 0.0 means no date here, although the conversion would accept it as 30 December 1899.
bool ToSystemTime(DATE date, SYSTEMTIME &st) { return date != 0.0 && VariantTimeToSystemTime(date, &st) != FALSE; }

} // namespace

bool IsValidSearchDay(const SYSTEMTIME &day)
{
    // The month test must stand before DaysInMonth, which the short circuit then calls only with a
    // month it can index.
    return day.wYear >= 100 && day.wYear <= 9999 && day.wMonth >= 1 && day.wMonth <= 12 && day.wDay >= 1 &&
           day.wDay <= DaysInMonth(day.wYear, day.wMonth);
}

DATE SearchDayStart(const SYSTEMTIME &day)
{
    if (!IsValidSearchDay(day))
        return 0.0;
    // Only the date is copied; the time fields stay zero, so the result is midnight whatever time
    // the caller's structure holds.
    SYSTEMTIME st = {};
    st.wYear = day.wYear;
    st.wMonth = day.wMonth;
    st.wDay = day.wDay;
    DATE date = 0.0;
    return SystemTimeToVariantTime(&st, &date) ? date : 0.0;
}

DATE SearchDayEnd(const SYSTEMTIME &day)
{
    DATE start = SearchDayStart(day);
    // 86399 of 86400 seconds is 23:59:59. The 0.0 of a missing date must pass through unchanged,
    // or it would look like a date.
    return start == 0.0 ? 0.0 : start + 86399.0 / 86400.0;
}

_bstr_t FormatDateTime(DATE date)
{
    SYSTEMTIME st;
    if (!ToSystemTime(date, st))
        return _bstr_t(L"");
    wchar_t day[128] = L"", time[128] = L"";
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, day, 128);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 128);
    return _bstr_t(day) + L" " + time;
}

_bstr_t FormatTimeOfDay(DATE date)
{
    SYSTEMTIME st;
    if (!ToSystemTime(date, st))
        return _bstr_t(L"");
    wchar_t time[128] = L"";
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 128);
    return _bstr_t(time);
}
