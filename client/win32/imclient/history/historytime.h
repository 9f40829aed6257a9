// The times of the history files: written as UTC text
// "YYYY-MM-DDTHH:MM:SSZ" from the client's local dates, read back into the
// local time of the current time zone.
#ifndef HISTORYTIME_H
#define HISTORYTIME_H

#include <windows.h>
#include <comdef.h>

#include "historytimetext.h"

// The UTC text of a local OLE date; empty when the date has no UTC form
// (before 1601 or beyond 9999).
_bstr_t HistoryTimeText(DATE local);

// Reads a stored time (ParseHistoryTime). For kHistoryTimeLocal `local`
// receives the local time, for kHistoryTimeZero the zero date (30 December
// 1899, midnight).
HistoryTimeKind ReadHistoryTime(const wchar_t *text, SYSTEMTIME &local);
// The stored time for display: in the user's date and time format, or the
// text itself when it is not a time.
_bstr_t HistoryTimeDisplay(const wchar_t *text);
// The stored time as a local OLE date; false when it is not a time.
bool HistoryTimeLocalDate(const wchar_t *text, DATE &local);

#endif
