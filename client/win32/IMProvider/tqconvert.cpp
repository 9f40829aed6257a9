// Presence codes both ways, and engine seconds to local DATE values. The
// local-time conversion is the thread-safe one: events convert times on the
// engine's thread.
#include "tqconvert.h"

#include <cmath>
#include <ctime>

namespace {

// The calendar date `days` days after 1 January 1970.
void CivilFromDays(long long days, int &year, int &month, int &day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = (int)(doy - (153 * mp + 2) / 5 + 1);
    month = (int)(mp < 10 ? mp + 3 : mp - 9);
    year = (int)(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Local calendar fields to seconds; false when the runtime cannot.
bool LocalSeconds(struct tm fields, long long &out)
{
    fields.tm_isdst = -1;
    time_t t = mktime(&fields);
    if (t == (time_t)-1 || t < 0 || (unsigned long long)t > 0xFFFFFFFFull)
        return false;
    out = (long long)t;
    return true;
}

} // namespace

TQPresenceState EngineStatusToPresence(long status)
{
    switch (status) {
    case 1:
        return TQPrsOffline;
    case 2:
        return TQPrsAvailable;
    case 3:
        return TQPrsBusy;
    case 4:
        return TQPrsAway;
    case 5:
        return TQPrsIdle;
    case 6:
        return TQPrsInvalid;
    default:
        return TQPrsUnknown;
    }
}

long PresenceToEngineStatus(TQPresenceState presence)
{
    switch (presence) {
    case TQPrsOffline:
        return 1;
    case TQPrsAvailable:
        return 2;
    case TQPrsBusy:
        return 3;
    case TQPrsAway:
        return 4;
    case TQPrsIdle:
        return 5;
    default:
        return 0;
    }
}

HRESULT GmtSecondsToDate(uint32_t seconds, DATE *out)
{
    *out = 0;
    time_t t = (time_t)seconds;
    struct tm local = {};
    if (localtime_s(&local, &t) != 0)
        return E_FAIL;
    SYSTEMTIME st = {};
    st.wYear = (WORD)(local.tm_year + 1900);
    st.wMonth = (WORD)(local.tm_mon + 1);
    st.wDay = (WORD)local.tm_mday;
    st.wHour = (WORD)local.tm_hour;
    st.wMinute = (WORD)local.tm_min;
    st.wSecond = (WORD)local.tm_sec;
    return SystemTimeToVariantTime(&st, out) ? S_OK : E_FAIL;
}

HRESULT DateToQuerySeconds(DATE date, uint32_t *out)
{
    *out = 0;
    if (!std::isfinite(date) || std::fabs(date) > 3.0e6)
        return E_FAIL;
    // The day part counts from 30 December 1899; the time of day is the
    // fraction's size, rounded to the second.
    long long days = (long long)std::trunc(date);
    long long secs = (long long)std::floor(std::fabs(date - (double)days) * 86400 + 0.5);
    if (secs >= 86400) {
        secs -= 86400;
        ++days;
    }
    struct tm fields = {};
    CivilFromDays(days - 25569, fields.tm_year, fields.tm_mon, fields.tm_mday);
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    fields.tm_hour = (int)(secs / 3600);
    fields.tm_min = (int)(secs / 60 % 60);
    fields.tm_sec = (int)(secs % 60);
    long long first = 0, second = 0;
    if (!LocalSeconds(fields, first))
        return E_FAIL;
    time_t t = (time_t)first;
    struct tm utc = {};
    if (gmtime_s(&utc, &t) != 0 || !LocalSeconds(utc, second))
        return E_FAIL;
    *out = (uint32_t)second;
    return S_OK;
}
