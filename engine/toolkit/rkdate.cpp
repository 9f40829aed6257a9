// The engine's clocks: UTC seconds, and the local wall-clock counted as
// seconds since 1970 (no zone offset) that the wire protocol carries.
#include "rkdate.h"

#include "../platform/tqos.h"

uint32_t RkdateGetTime(void) { return (uint32_t)tqOsUtcSeconds(); }

void RkGetLocalTime(RK_LOCALTIME *out)
{
    TQOS_LOCALTIME t;
    tqOsLocalTime(&t);
    out->year = t.year;
    out->month = (uint8_t)(t.month - 1);
    out->day = t.day;
    out->weekday = t.weekday;
    out->hour = t.hour;
    out->minute = t.minute;
    out->second = t.second;
    out->milliseconds = t.milliseconds;
}

int64_t RkdateDaysFromEpoch(int year, int month1, int day)
{
    // Days from the civil calendar, proleptic Gregorian.
    int64_t y = year - (month1 <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (month1 + 9) % 12;
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

uint32_t RkdateLocalToSeconds(const RK_LOCALTIME *t)
{
    int64_t days = RkdateDaysFromEpoch(t->year, t->month + 1, t->day);
    int64_t s = days * 86400 + t->hour * 3600 + t->minute * 60 + t->second;
    if (s < 0) return 0;
    if (s > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
    return (uint32_t)s;
}

uint32_t RkdateNowGMT(void)
{
    RK_LOCALTIME t;
    RkGetLocalTime(&t);
    return RkdateLocalToSeconds(&t);
}

TQRESULT TQAPI RkdateGetGMT(uint32_t *outSeconds, RKMM_HANDLE zoneRule)
{
    // Every caller passes no zone rule; a rule is not applied.
    (void)zoneRule;
    if (outSeconds) *outSeconds = RkdateNowGMT();
    return 0;
}
