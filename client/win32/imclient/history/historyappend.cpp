// Adding a session to a history file in place (see historyappend.h).
#include "historyappend.h"

#include <string.h>

// Adds a session to a history file by overwriting only its tail, and cuts or splits history text
// held in memory. FindHistoryAppendPoint measures the file and records its head and tail;
// WriteHistoryAppend later checks both again, writes at that place and updates the point, so the
// same point serves the next save. CutToLastSession and SplitHistorySessions work on strings
// alone. They all recognise a file by the exact bytes of the constants here, so changing one of
// these makes existing files unrecognisable.
const char kHistoryClosingLines[] = "\t\t</history>\r\n\t</Quillet>\r\n</Ostrel>";

namespace {

const char kBom[] = "\xEF\xBB\xBF";
const char kDeclaration[] = "<?xml version=\"1.0\"?>";
const char kOpeningLines[] = "<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<history>\r\n";
const char kSessionEnd[] = "\t\t\t</session>\r\n";
// Enough for the longest head and for the closing lines with the end of
// the last session and a line break.
const DWORD kEdgeBytes = 128;

// The length is tested first because compare throws when its start lies past the end of the text.
bool StartsWith(const std::string &text, size_t at, const char *prefix)
{
    size_t n = strlen(prefix);
    return text.size() >= at + n && !text.compare(at, n, prefix);
}

bool ReadAt(HANDLE h, unsigned long long at, DWORD count, std::string &out)
{
    out.assign(count, '\0');
    // The offset goes in as two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1. A
    // read that brings fewer than `count` bytes is a failure.
    OVERLAPPED where = {};
    where.Offset = (DWORD)at;
    where.OffsetHigh = (DWORD)(at >> 32);
    DWORD got = 0;
    return !count || (ReadFile(h, &out[0], count, &got, &where) && got == count);
}

bool WriteAt(HANDLE h, unsigned long long at, const std::string &bytes)
{
    LARGE_INTEGER to;
    to.QuadPart = (LONGLONG)at;
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN))
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        // A write of zero bytes counts as a failure too, otherwise the loop would never end.
        if (!WriteFile(h, bytes.data() + done, (DWORD)(bytes.size() - done), &wrote, nullptr) || !wrote)
            return false;
        done += wrote;
    }
    // The file position now stands just after the last byte written, so this cuts off whatever is
    // left of a longer old tail. Writing 50 bytes at 1000 leaves a file of 1050.
    return SetEndOfFile(h) && FlushFileBuffers(h);
}

// The length of the file's head (its lines up to "<history>") when it
// begins as a history file of this program; 0 otherwise.
size_t HeadLength(const std::string &first)
{
    // With the mark and CR LF the head is 3 + 21 + 2 + 49 = 75 bytes long; without the mark and
    // with a lone LF it is 71. Both fit in kEdgeBytes.
    size_t at = StartsWith(first, 0, kBom) ? 3 : 0;
    if (!StartsWith(first, at, kDeclaration))
        return 0;
    at += strlen(kDeclaration);
    if (StartsWith(first, at, "\r\n"))
        at += 2;
    else if (StartsWith(first, at, "\n"))
        at += 1;
    else
        return 0;
    return StartsWith(first, at, kOpeningLines) ? at + strlen(kOpeningLines) : 0;
}

HRESULT LastError()
{
    DWORD e = GetLastError();
    // HRESULT_FROM_WIN32(0) would be S_OK, so a failure that left no error code becomes E_FAIL.
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

} // namespace

bool FindHistoryAppendPoint(const wchar_t *path, HistoryAppendPoint &point)
{
    // The head is filled in only at the very end, so after a false answer it is empty and Matches
    // refuses the point.
    point = HistoryAppendPoint();
    // Without FILE_SHARE_WRITE the open fails while another handle has the file open for writing.
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    std::string first, last;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0;
    // A file shorter than kEdgeBytes is read whole both times, so `first` and `last` then hold the
    // same bytes.
    DWORD edge = ok && size.QuadPart < (LONGLONG)kEdgeBytes ? (DWORD)size.QuadPart : kEdgeBytes;
    ok = ok && ReadAt(h, 0, edge, first) && ReadAt(h, size.QuadPart - edge, edge, last);
    CloseHandle(h);
    size_t head = ok ? HeadLength(first) : 0;
    if (!head)
        return false;
    // At most one line break after the closing lines.
    size_t end = last.size();
    if (end >= 2 && !last.compare(end - 2, 2, "\r\n"))
        end -= 2;
    else if (end >= 1 && last[end - 1] == '\n')
        end -= 1;
    const size_t closing = strlen(kHistoryClosingLines), sessionEnd = strlen(kSessionEnd);
    // The length test comes first, since the subtractions after it are unsigned and would wrap on
    // a short tail.
    if (end < closing + sessionEnd || last.compare(end - closing, closing, kHistoryClosingLines) ||
        last.compare(end - closing - sessionEnd, sessionEnd, kSessionEnd))
        return false;
    point.size = (unsigned long long)size.QuadPart;
    // For a file of 1000 bytes ending in CR LF, `last` holds 128 bytes, `end` is 126 and the
    // closing lines start at 90 in it, so `at` is 1000 - 38 = 962.
    point.at = point.size - (last.size() - (end - closing));
    // In a short file the two edges overlap; this makes sure that a session's end fits between the
    // head and the closing lines.
    if (point.at < head + sessionEnd)
        return false;
    point.head = first.substr(0, head);
    point.after = last.substr(end - closing);
    return true;
}

namespace {

// Whether the open file begins and ends as `point` describes it.
bool Matches(HANDLE h, const HistoryAppendPoint &point)
{
    LARGE_INTEGER size;
    std::string head, after;
    // The fields are compared before any reading, and `size >= at` keeps the unsigned difference
    // from wrapping. Only the size, the head and the tail are checked; the bytes between them are
    // not read.
    return !point.head.empty() && point.size >= point.at && point.size - point.at == point.after.size() &&
           GetFileSizeEx(h, &size) && (unsigned long long)size.QuadPart == point.size &&
           ReadAt(h, 0, (DWORD)point.head.size(), head) && head == point.head &&
           ReadAt(h, point.at, (DWORD)point.after.size(), after) && after == point.after;
}

} // namespace

bool HistoryFileIsAsWritten(const wchar_t *path, const HistoryAppendPoint &point)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool same = Matches(h, point);
    CloseHandle(h);
    return same;
}

HRESULT WriteHistoryAppend(const wchar_t *path, HistoryAppendPoint &point, const std::string &bytes)
{
    // No sharing: a reader never sees the file half written.
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK to know that the session was
    // written.
    if (h == INVALID_HANDLE_VALUE)
        return S_FALSE;
    // Checked through the same unshared handle that writes, so no one can change the file between
    // the check and the write.
    if (!Matches(h, point)) {
        CloseHandle(h);
        return S_FALSE;
    }
    HRESULT hr = S_OK;
    std::string back;
    if (!WriteAt(h, point.at, bytes))
        hr = LastError();
    else if (!ReadAt(h, point.at, (DWORD)bytes.size(), back) || back != bytes)
        hr = E_FAIL;
    if (FAILED(hr)) {
        // The file as it was: what stood at the end goes back.
        WriteAt(h, point.at, point.after);
    } else {
        // `at` stays where it is, so the next call with this point replaces the session just
        // written, which lets a growing session be saved again. With `at` 962 and 500 bytes the
        // size becomes 1462. After a failure the point still describes the old tail.
        point.after = bytes;
        point.size = point.at + bytes.size();
    }
    CloseHandle(h);
    return hr;
}

bool CutToLastSession(std::string &bytes)
{
    size_t head = HeadLength(bytes.substr(0, kEdgeBytes));
    size_t end = head ? bytes.rfind(kSessionEnd) : std::string::npos;
    if (end == std::string::npos || end < head)
        return false;
    // If the last session's end begins at 900, the text is cut to 915 bytes and the 36 bytes of
    // closing lines make it 951. A false answer leaves the text untouched.
    bytes.resize(end + strlen(kSessionEnd));
    bytes += kHistoryClosingLines;
    return true;
}

bool SplitHistorySessions(const std::string &text, size_t firstBytes, size_t bytes, size_t &head,
                          std::vector<std::pair<size_t, size_t>> &pieces)
{
    pieces.clear();
    head = HeadLength(text.substr(0, kEdgeBytes));
    if (!head)
        return false;
    const size_t endLength = strlen(kSessionEnd);
    size_t from = head;
    size_t want = firstBytes;
    for (;;) {
        // The end of the session that ends at or after `want` bytes on.
        size_t end = text.find(kSessionEnd, from + (want > endLength ? want - endLength : 0));
        // Otherwise the piece ends with the session found: from 75 with 1000 wanted, the search
        // starts at 75 + 985 = 1060, and an end found at 1200 gives the piece [75, 1215).
        if (end == std::string::npos) {
            // The last sessions of the file, shorter than a piece.
            end = text.rfind(kSessionEnd);
            // An end before `from` belongs to a piece already taken, so no complete session is
            // left and the loop stops.
            if (end == std::string::npos || end < from)
                break;
        }
        end += endLength;
        pieces.emplace_back(from, end);
        from = end;
        want = bytes;
    }
    return !pieces.empty();
}
