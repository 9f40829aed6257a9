// What a history file's bytes are read for before (or without) the XML
// parser: whether it begins and ends as this program writes its history
// files, and the text of one whose end was cut off. Plain byte handling with
// no Windows calls, so that it also builds natively for fuzzing.
#ifndef HISTORYSCAN_H
#define HISTORYSCAN_H

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#include "util/xmlindent.h"

// The depth of each tag of a saved history file (IndentXmlText).
extern const XmlTagDepth kHistoryDepths[];
extern const size_t kHistoryDepthRows;

// The lines that close every history file, after its last session.
extern const char kHistoryClosingLines[];
// How many bytes of either end of a file the scans need: enough for the
// longest head and for the closing lines with the end of the last session
// and a line break.
const size_t kHistoryEdgeBytes = 128;

// Where a new session goes in a file of `size` bytes whose first and last
// bytes (kHistoryEdgeBytes of each, or the whole file when it is shorter)
// are `first` and `last`: true when the file begins with the declaration (a
// byte-order mark and a lone LF after it allowed), the maker, product and
// "history" lines, and ends with a complete session and the closing lines
// (a line break after them allowed). `head` is then the length of its lines
// up to "<history>", and `at` the position where the closing lines begin.
bool FindHistoryAppendAt(const std::string &first, const std::string &last, unsigned long long size, size_t &head,
                         unsigned long long &at);

// The text of a history file whose end was cut off or left half written,
// as an interrupted addition in place leaves it: its bytes up to the end of
// its last complete session, followed by the closing lines. False when the
// bytes do not begin as this program begins its history files or hold no
// complete session.
bool CutToLastSession(std::string &bytes);

// The last piece of whole sessions (as SplitHistorySessionsFromEnd makes it)
// of a file of `size` bytes, from its first and last bytes (`first`, as for
// FindHistoryAppendAt, and `last`, any number of them): true when the file
// begins and ends as FindHistoryAppendAt wants and `last` holds where that
// piece begins; [from, to) is then the piece in the file and `head` the
// length of the file's lines up to "<history>".
bool FindLastHistoryPiece(const std::string &first, const std::string &last, unsigned long long size,
                          size_t firstBytes, size_t &head, unsigned long long &from, unsigned long long &to);

// A history file's text as pieces of whole sessions taken from its end,
// for a reader that shows the newest sessions first: `head` the file's
// lines up to "<history>", each piece [first, second) the lines of one or
// more sessions; the first piece holds the file's last sessions, about
// `firstBytes` long, each next one the sessions before, about `bytes`, the
// last one beginning at `head`. False when the text does not begin as this
// program begins its history files, holds no complete session, or what
// follows its last whole session is not the closing lines (line breaks
// after them allowed).
bool SplitHistorySessionsFromEnd(const std::string &text, size_t firstBytes, size_t bytes, size_t &head,
                                 std::vector<std::pair<size_t, size_t>> &pieces);

#endif
