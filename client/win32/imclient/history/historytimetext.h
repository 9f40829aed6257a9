// Reading the texts of a history file's messages that are not free text:
// the stored time and the entry kind. Plain text handling with no Windows
// calls, so that it also builds natively for fuzzing.
#ifndef HISTORYTIMETEXT_H
#define HISTORYTIMETEXT_H

enum HistoryTimeKind {
    kHistoryTimeRaw,   // empty text or a year below 1: shown as it stands
    kHistoryTimeZero,  // a field out of range or no such date: the zero date
    kHistoryTimeLocal, // a UTC time, converted to local time
};

// The fields of a stored time.
struct HistoryTimeFields {
    int year, month, day, hour, minute, second;
};

// Reads a stored time. The fields are the leading digits at fixed places
// (year 0-3, month 5-6, day 8-9, hour 11-12, minute 14-15, second 17-18).
// kHistoryTimeLocal when they make a UTC time that exists and that the
// system can convert (from 1601 to 9999); `utc` then holds it.
HistoryTimeKind ParseHistoryTime(const wchar_t *text, HistoryTimeFields &utc);

// The entry kind stored in "type": its leading decimal digits, 0 when there
// are none; a run of digits too long for a kind stops at eight or nine.
int ParseHistoryEntryKind(const wchar_t *text);

#endif
