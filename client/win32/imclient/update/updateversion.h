// The update check's reading of version texts ("major.minor.build") and
// build dates ("day/month/year hour:minute:second") as the server sends
// them, and the comparison with the client's own build.
#ifndef UPDATEVERSION_H
#define UPDATEVERSION_H

#include <windows.h>

struct VersionNumbers {
    long major = 0, minor = 0, build = 0;
};

// The major number up to the first ".", the minor number up to the next
// ".", the build number up to a space, tab, carriage return or line feed
// (0 when there is none); each number is the decimal value of its token's
// leading digits (empty tokens are skipped). False when the major or the
// minor number is missing.
bool ParseVersionText(const wchar_t *text, VersionNumbers *version);
// Both must parse (false otherwise); *order is -1, 0 or 1 as `a` is lower,
// the same or higher (major, minor, then build, as signed numbers).
bool CompareVersionText(const wchar_t *a, const wchar_t *b, int *order);

struct BuildDate {
    unsigned short year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Day "/" month "/" year, then after a space, hyphen, semicolon or tab the
// hour ":" minute ":" second (the last ending at a space, line feed or
// tab). Missing fields stay 0.
BuildDate ParseDateText(const wchar_t *text);
// The calendar fields of a DOS date (low 16 bits) and time (high 16 bits).
BuildDate BuildDateFromStamp(DWORD stamp);
// -1, 0 or 1 by year, month, day and hour; minutes and seconds do not count.
int CompareBuildDate(const BuildDate &a, const BuildDate &b);

// Whether a version and date the server offers are newer than a build:
// the versions decide when both parse and differ, else a given date
// decides against the build's, else not newer.
bool IsNewerThanBuild(const wchar_t *version, const wchar_t *date, const wchar_t *ownVersion, DWORD ownStamp);
// The same against this client's own build (clientbuild.h).
bool IsNewerThanOwnBuild(const wchar_t *version, const wchar_t *date);

#endif
