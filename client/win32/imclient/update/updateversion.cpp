// Version texts and build dates of the update check (see updateversion.h).
#include "updateversion.h"

#include <wchar.h>

#include "core/clientbuild.h"

namespace {

// The next token of `text` from `at` up to one of `stops` (empty tokens
// skipped and the ending stop taken, as the C library's tokenizer does);
// false at the end.
bool NextToken(const wchar_t *&at, const wchar_t *stops, const wchar_t **start, size_t *length)
{
    if (!at)
        return false;
    // Skipping the stops first makes "1..2" yield 1 and 2 with no empty token between.
    at += wcsspn(at, stops);
    if (!*at)
        return false;
    *start = at;
    *length = wcscspn(at, stops);
    at += *length;
    // The stop that ended the token goes with it.
    if (*at)
        at++;
    return true;
}

// The decimal value of a token's leading digits.
long LeadingNumber(const wchar_t *start, size_t length)
{
    // Unsigned, so that too many digits wrap around instead of overflowing a signed number. "12a"
    // gives 12 and "abc" gives 0.
    unsigned long value = 0;
    for (size_t i = 0; i < length && start[i] >= L'0' && start[i] <= L'9'; i++)
        value = value * 10 + (unsigned long)(start[i] - L'0');
    return (long)value;
}

int Order(long a, long b) { return a < b ? -1 : a > b ? 1 : 0; }

} // namespace

bool ParseVersionText(const wchar_t *text, VersionNumbers *version)
{
    // Filled locally, so that the caller's version is untouched when parsing fails.
    VersionNumbers v;
    const wchar_t *at = text, *start = nullptr;
    size_t length = 0;
    if (!NextToken(at, L".", &start, &length))
        return false;
    v.major = LeadingNumber(start, length);
    if (!NextToken(at, L".", &start, &length))
        return false;
    v.minor = LeadingNumber(start, length);
    if (NextToken(at, L" \t\r\n", &start, &length))
        v.build = LeadingNumber(start, length);
    if (version)
        *version = v;
    return true;
}

bool CompareVersionText(const wchar_t *a, const wchar_t *b, int *order)
{
    VersionNumbers x, y;
    if (!ParseVersionText(a, &x) || !ParseVersionText(b, &y))
        return false;
    // The first difference decides, as numbers and not as text: 5.10.0 is higher than 5.9.99.
    int o = Order(x.major, y.major);
    if (!o)
        o = Order(x.minor, y.minor);
    if (!o)
        o = Order(x.build, y.build);
    if (order)
        *order = o;
    return true;
}

BuildDate ParseDateText(const wchar_t *text)
{
    BuildDate d;
    // Fields in the order of the text, each paired with the stops that end it. With 14:05 after
    // the year, the hour is 14, the minute 5 and the second stays 0.
    unsigned short *fields[] = {&d.day, &d.month, &d.year, &d.hour, &d.minute, &d.second};
    const wchar_t *stops[] = {L"/", L"/", L" -;\t", L":", L":", L" \n\t"};
    const wchar_t *at = text, *start = nullptr;
    size_t length = 0;
    for (int i = 0; i < 6 && NextToken(at, stops[i], &start, &length); i++)
        *fields[i] = (unsigned short)LeadingNumber(start, length);
    return d;
}

BuildDate BuildDateFromStamp(DWORD stamp)
{
    const WORD date = LOWORD(stamp), time = HIWORD(stamp);
    BuildDate d;
    // Seven bits of years since 1980, four of month, five of day: 0x5062 gives 2020, month 3, day
    // 2.
    d.year = (unsigned short)(1980 + (date >> 9));
    d.month = (unsigned short)((date >> 5) & 15);
    d.day = (unsigned short)(date & 31);
    d.hour = (unsigned short)(time >> 11);
    d.minute = (unsigned short)((time >> 5) & 63);
    // DOS time counts seconds in steps of two, so 29 means 58.
    d.second = (unsigned short)((time & 31) * 2);
    return d;
}

int CompareBuildDate(const BuildDate &a, const BuildDate &b)
{
    const unsigned short x[] = {a.year, a.month, a.day, a.hour}, y[] = {b.year, b.month, b.day, b.hour};
    for (int i = 0; i < 4; i++)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

bool IsNewerThanBuild(const wchar_t *version, const wchar_t *date, const wchar_t *ownVersion, DWORD ownStamp)
{
    int order = 0;
    // Equal versions fall through to the dates, so a rebuild under the same number can count as
    // newer. A lower version is refused here whatever its date.
    if (version && *version && CompareVersionText(version, ownVersion, &order) && order)
        return order > 0;
    if (date && *date)
        return CompareBuildDate(ParseDateText(date), BuildDateFromStamp(ownStamp)) > 0;
    return false;
}

bool IsNewerThanOwnBuild(const wchar_t *version, const wchar_t *date)
{
    return IsNewerThanBuild(version, date, TQ_CLIENT_VERSION_TEXT, TQ_CLIENT_BUILD_STAMP);
}
