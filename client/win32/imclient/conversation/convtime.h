// The time of a conversation entry: an OLE date with its validity, and the
// one way the conversation windows write it: the system's date-to-text
// conversion in the user's default locale, "?" for an invalid time and
// nothing for a null one.
#ifndef CONVTIME_H
#define CONVTIME_H

#include <windows.h>
#include <comdef.h>

enum ConvTimeStatus { kConvTimeValid, kConvTimeInvalid, kConvTimeNull };

struct ConvTime {
    DATE date = 0;
    ConvTimeStatus status = kConvTimeNull;

    static ConvTime Valid(DATE date) { return {date, kConvTimeValid}; }
};

// The current local time (the client's clock seam) at one-second resolution.
DATE ConvTimeNow();

// The time as text: date and time together, or the time only; with
// `leadingSpace` a space goes before, with `parentheses` the text is put
// in "(" ")" (after that space). An invalid time is "?" (with the same
// additions), a null one empty without them.
_bstr_t FormatConvTime(const ConvTime &time, bool timeOnly, bool leadingSpace = false, bool parentheses = false);

#endif
