// Dates of the archive windows: the search dates the user gives, and the
// times of archived sessions and events in the user's formats.
#ifndef ARCDATES_H
#define ARCDATES_H

#include <windows.h>
#include <comdef.h>

// A calendar day that exists (year 100 to 9999, month 1 to 12, a day of
// that month), as the search takes it; a year of 0 means no date and is
// not valid here.
bool IsValidSearchDay(const SYSTEMTIME &day);
// The day's start as an OLE date; 0.0 for no date (year 0) and for a day
// that is not valid.
DATE SearchDayStart(const SYSTEMTIME &day);
// The day's last second, so that an end date takes in its whole day; 0.0
// as above.
DATE SearchDayEnd(const SYSTEMTIME &day);

// An OLE date in the user's default date and time format ("date time");
// empty for a date that cannot be shown.
_bstr_t FormatDateTime(DATE date);
// Its time of day in the user's default time format.
_bstr_t FormatTimeOfDay(DATE date);

#endif
