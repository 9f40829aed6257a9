// A received broadcast as the broadcast window keeps it (one per row of its
// list), and the rules of the list that need no window: the stored column
// widths, the sort comparison and the text block of an entry.
#ifndef BCASTENTRY_H
#define BCASTENTRY_H

#include <windows.h>
#include <comdef.h>

#include <string>

#include "tqcontract.h"

class CBroadcastEntry {
public:
    // Holds one reference to `message` (never null) and reads its time,
    // sender name, plain text and RTF text; a failed read gives an empty
    // text or a zero date.
    CBroadcastEntry(ITQReceiveInstantMessage *message, bool system);
    ~CBroadcastEntry();
    CBroadcastEntry(const CBroadcastEntry &) = delete;
    CBroadcastEntry &operator=(const CBroadcastEntry &) = delete;

    ITQReceiveInstantMessage *message;
    _bstr_t senderName, plainText, rtfText;
    DATE received = 0.0;
    // 0 valid, 1 invalid, 2 null (a failed read).
    int receivedStatus = 2;
    bool system;
    bool read = false;

    // The sender of the message with a reference, or null.
    ITQContact *GetSender() const;
    // The received time in the user's date and time format.
    _bstr_t FormatReceived() const;
};

// The four columns and their default widths; the text column's default
// is what the list's width leaves.
enum { kBroadcastColumns = 4, kBroadcastMaxWidth = 2000 };
// Parses "BroadcastColumnWidths" into `widths` (which hold the defaults on
// entry): 1 to 4 decimal tokens of 1 to 2000 joined by ","; the columns
// after the last token become 60. Any bad token, or a fifth, keeps the
// defaults. Answers the number of tokens taken.
int ParseColumnWidths(const wchar_t *value, int widths[kBroadcastColumns]);
// The value to store, or empty (store nothing) when a width passes 2000.
std::wstring FormatColumnWidths(const int widths[kBroadcastColumns]);

// Sort comparison by column 0 to 3 (kind, time, sender, text), ascending.
int CompareBroadcasts(const CBroadcastEntry &a, const CBroadcastEntry &b, int column);

// "<165> <sender>\r\n<559> <time>\r\n<text>\r\n": the saved text block.
std::wstring FormatEntryBlock(const CBroadcastEntry &entry);

#endif
