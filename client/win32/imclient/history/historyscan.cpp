// Reading the edges of a history file's bytes (see historyscan.h).
#include "historyscan.h"

#include <string.h>

#include <algorithm>

// By the start of a tag's name without regard to case; "messages" must
// come before "message".
const XmlTagDepth kHistoryDepths[] = {
    {"?xml", 0},     {"Ostrel", 0},   {"Quillet", 1}, {"history", 2}, {"session", 3},  {"recipients", 4},
    {"messages", 4}, {"user", 5},     {"message", 5}, {"time", 6},    {"sender", 6},   {"text", 6},
    {"type", 6},     {"filename", 6}, {"fileid", 6},  {"filesize", 6}, {"filehash", 6},
};
const size_t kHistoryDepthRows = sizeof kHistoryDepths / sizeof kHistoryDepths[0];

const char kHistoryClosingLines[] = "\t\t</history>\r\n\t</Quillet>\r\n</Ostrel>";

namespace {

const char kBom[] = "\xEF\xBB\xBF";
const char kDeclaration[] = "<?xml version=\"1.0\"?>";
const char kOpeningLines[] = "<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<history>\r\n";
const char kSessionEnd[] = "\t\t\t</session>\r\n";

bool StartsWith(const std::string &text, size_t at, const char *prefix)
{
    size_t n = strlen(prefix);
    return text.size() >= at + n && !text.compare(at, n, prefix);
}

// The length of the head when the bytes begin as a history file; 0
// otherwise.
size_t HeadLength(const std::string &first)
{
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

} // namespace

bool FindHistoryAppendAt(const std::string &first, const std::string &last, unsigned long long size, size_t &head,
                         unsigned long long &at)
{
    head = HeadLength(first);
    if (!head || last.size() > size)
        return false;
    // At most one line break after the closing lines.
    size_t end = last.size();
    if (end >= 2 && !last.compare(end - 2, 2, "\r\n"))
        end -= 2;
    else if (end >= 1 && last[end - 1] == '\n')
        end -= 1;
    const size_t closing = strlen(kHistoryClosingLines), sessionEnd = strlen(kSessionEnd);
    if (end < closing + sessionEnd || last.compare(end - closing, closing, kHistoryClosingLines) ||
        last.compare(end - closing - sessionEnd, sessionEnd, kSessionEnd))
        return false;
    at = size - (last.size() - (end - closing));
    return at >= head + sessionEnd;
}

bool CutToLastSession(std::string &bytes)
{
    size_t head = HeadLength(bytes.substr(0, kHistoryEdgeBytes));
    size_t end = head ? bytes.rfind(kSessionEnd) : std::string::npos;
    if (end == std::string::npos || end < head)
        return false;
    bytes.resize(end + strlen(kSessionEnd));
    bytes += kHistoryClosingLines;
    return true;
}

namespace {

// The least size of a piece: past a session end, so that a piece always
// keeps at least its last session.
size_t PieceWant(size_t bytes)
{
    const size_t endLength = strlen(kSessionEnd);
    return bytes > endLength ? bytes : endLength + 1;
}

} // namespace

bool FindLastHistoryPiece(const std::string &first, const std::string &last, unsigned long long size,
                          size_t firstBytes, size_t &head, unsigned long long &from, unsigned long long &to)
{
    if (last.size() > size || !FindHistoryAppendAt(first, last.substr(last.size() - std::min(last.size(), kHistoryEdgeBytes)), size, head, to))
        return false;
    const unsigned long long lastStart = size - last.size();
    const size_t want = PieceWant(firstBytes);
    if (to < lastStart + want || to - head <= want)
        return false;
    // As SplitHistorySessionsFromEnd finds it, when it lies in `last`.
    const size_t at = last.rfind(kSessionEnd, (size_t)(to - lastStart) - want);
    if (at == std::string::npos || lastStart + at < head)
        return false;
    from = lastStart + at + strlen(kSessionEnd);
    return true;
}

bool SplitHistorySessionsFromEnd(const std::string &text, size_t firstBytes, size_t bytes, size_t &head,
                                 std::vector<std::pair<size_t, size_t>> &pieces)
{
    pieces.clear();
    head = HeadLength(text.substr(0, kHistoryEdgeBytes));
    const size_t endLength = strlen(kSessionEnd), closing = strlen(kHistoryClosingLines);
    const size_t last = head ? text.rfind(kSessionEnd) : std::string::npos;
    if (last == std::string::npos || last < head)
        return false;
    size_t end = last + endLength;
    if (text.compare(end, closing, kHistoryClosingLines) != 0 ||
        text.find_first_not_of("\r\n", end + closing) != std::string::npos)
        return false;
    size_t want = firstBytes;
    while (end > head) {
        want = PieceWant(want);
        size_t from = head;
        if (end - head > want) {
            // The end of the last session that ends `want` bytes or more
            // before the piece's end.
            const size_t at = text.rfind(kSessionEnd, end - want);
            if (at != std::string::npos && at >= head)
                from = at + endLength;
        }
        pieces.emplace_back(from, end);
        end = from;
        want = bytes;
    }
    return true;
}
