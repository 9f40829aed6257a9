// Clocks and the local time record.
#ifndef RKDATE_H
#define RKDATE_H

#include "tqenv2.h"

// Local time record: month counted from 0, day of week 0 = Sunday.
typedef struct RK_LOCALTIME {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t weekday;
    uint8_t hour, minute, second;
    uint16_t milliseconds;
} RK_LOCALTIME;

uint32_t RkdateGetTime(void);
// The clock the protocol and the engine's time-outs read as "GMT": the
// local wall clock counted as seconds since 1970 (RkdateGetGMT's value).
uint32_t RkdateNowGMT(void);
void RkGetLocalTime(RK_LOCALTIME *out);
// The local record counted as seconds since 1970 with no zone offset,
// clamped to 0 before 1970 and 0xFFFFFFFF after 2106-02-07 06:28:15.
uint32_t RkdateLocalToSeconds(const RK_LOCALTIME *t);
// Days from 1970-01-01 to the given Gregorian date (may be negative).
int64_t RkdateDaysFromEpoch(int year, int month1, int day);

#endif
