/*
 * Reads the clock and writes entry times as text.
 */
#include "convtime.h"

#include <oleauto.h>

#include "core/clientseams.h"

DATE ConvTimeNow()
{
    SYSTEMTIME now = {};
    g_clientSeams.getLocalTime(&now);
    now.wMilliseconds = 0;
    DATE date = 0;
    SystemTimeToVariantTime(&now, &date);
    return date;
}

_bstr_t FormatConvTime(const ConvTime &time, bool timeOnly, bool leadingSpace, bool parentheses)
{
    _bstr_t text;
    if (time.status == kConvTimeInvalid) {
        text = L"?";
    } else if (time.status == kConvTimeValid) {
        BSTR formatted = nullptr;
        // _bstr_t takes over the string without a copy, so nothing frees it here; when the
        // conversion fails the text stays empty but the space and parentheses are still added.
        if (SUCCEEDED(VarBstrFromDate(time.date, LOCALE_USER_DEFAULT, timeOnly ? VAR_TIMEVALUEONLY : 0, &formatted)))
            text = _bstr_t(formatted, false);
    }
    _bstr_t out;
    // Leaves before the additions, so a null time yields no stray "()".
    if (time.status == kConvTimeNull)
        return out;
    if (leadingSpace)
        out += L" ";
    if (parentheses)
        out += L"(";
    out += text;
    if (parentheses)
        out += L")";
    return out;
}
