// Adding a session to a history file in place: the new session's lines are
// written over the closing lines at the end of the file, followed by the
// closing lines again, so that a save costs what was added rather than the
// whole file. Only a file that begins and ends exactly as this program
// writes its history files is changed this way; the caller saves the whole
// document otherwise.
#ifndef HISTORYAPPEND_H
#define HISTORYAPPEND_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// The lines that close every history file, after its last session.
extern const char kHistoryClosingLines[];

// Where a session goes in a history file, and what the file held there when
// it was last looked at or written.
struct HistoryAppendPoint {
    unsigned long long size = 0; // the file's size
    unsigned long long at = 0;   // where the closing lines (or our session) begin
    std::string head;            // the file's first lines, up to "<history>"
    std::string after;           // the bytes from `at` to the end
};

// Reads the first and last bytes of the file: true when it begins with the
// declaration (a byte-order mark and a lone LF after the declaration
// allowed), the maker, product and "history" lines, and ends with a
// complete session and the closing lines (a line break after them
// allowed). `point` then tells where a new session goes. False for a
// missing or busy file and any other layout.
bool FindHistoryAppendPoint(const wchar_t *path, HistoryAppendPoint &point);

// Replaces the bytes from `point.at` to the end with `bytes` (a session's
// lines and the closing lines), holding the file without sharing, and reads
// them back. S_OK, and `point` describes the file as written; S_FALSE when
// the file is no longer as `point` describes it or cannot be opened now
// (nothing changed); an error when writing or reading back failed (the old
// bytes are put back).
HRESULT WriteHistoryAppend(const wchar_t *path, HistoryAppendPoint &point, const std::string &bytes);

// Whether the file still begins and ends as `point` describes it (read
// with sharing, so a reader does not make it look changed).
bool HistoryFileIsAsWritten(const wchar_t *path, const HistoryAppendPoint &point);

// The text of a history file whose end was cut off or left half written,
// as an interrupted addition in place leaves it: its bytes up to the end of
// its last complete session, followed by the closing lines. False when the
// bytes do not begin as this program begins its history files or hold no
// complete session.
bool CutToLastSession(std::string &bytes);

// A history file's text as pieces of whole sessions, for a reader that
// shows the first sessions before it has read the rest: `head` the file's
// lines up to "<history>", each piece [first, second) the lines of one or
// more sessions, the first piece about `firstBytes` long, the others about
// `bytes`. False when the text does not begin as this program begins its
// history files or holds no complete session; its sessions after the last
// piece, if any, are not whole.
bool SplitHistorySessions(const std::string &text, size_t firstBytes, size_t bytes, size_t &head,
                          std::vector<std::pair<size_t, size_t>> &pieces);

#endif
