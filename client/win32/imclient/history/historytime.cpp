/*
 * Converts between local OLE dates and the UTC text of stored messages. Writing is one chain of
 * system conversions that gives empty text if a link fails. Both other readers go through
 * ReadHistoryTime and choose their result by the kind it returns, so a malformed time ends as raw
 * text, the zero date or false.
 */
#include "historytime.h"

#include <stdio.h>

namespace {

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

// For kHistoryTimeRaw `local` is left unset, so callers must test the kind before using it.
HistoryTimeKind ReadHistoryTime(const wchar_t *text, SYSTEMTIME &local)
{
    HistoryTimeFields fields;
    HistoryTimeKind kind = ParseHistoryTime(text, fields);
    if (kind == kHistoryTimeRaw)
        return kind;
    // Set before the conversion, so that a failure below can return kHistoryTimeZero with `local`
    // already right.
    local = ZeroDate();
    if (kind != kHistoryTimeLocal)
        return kind;
    SYSTEMTIME utc = {};
    utc.wYear = (WORD)fields.year;
    utc.wMonth = (WORD)fields.month;
    utc.wDay = (WORD)fields.day;
    utc.wHour = (WORD)fields.hour;
    utc.wMinute = (WORD)fields.minute;
    utc.wSecond = (WORD)fields.second;
    SYSTEMTIME converted;
    // A null zone means the current one.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &converted))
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
        // OLE dates count days from 30 December 1899, so 0 is the same date as ZeroDate.
        local = 0;
        return true;
    default:
        if (!SystemTimeToVariantTime(&st, &local))
            local = 0;
        return true;
    }
}
