// A history file's bytes as the client reads them before and around the
// XML parser, through their portable core: the prolog check that keeps
// declarations from the parser (on the bytes, and on the text as a wide
// string), the scan of the file's first and last bytes that decides where
// a session is added in place, the cut of a damaged file to its last whole
// session, the indentation of a saved text, and a message's stored time
// and kind. An addition point lies between the head and the end, before
// the closing lines; a cut text can be added to in place; indenting adds
// only tabs and line breaks; a time taken is a date that exists.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzzwide.h"
#include "history/historyscan.h"
#include "history/historytimetext.h"
#include "util/xmlprolog.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

std::string WithoutLayout(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

// The first and last bytes as the file scan reads them.
bool AppendAt(const std::string &bytes, size_t &head, unsigned long long &at)
{
    size_t edge = bytes.size() < kHistoryEdgeBytes ? bytes.size() : kHistoryEdgeBytes;
    std::string first = bytes.substr(0, edge), last = bytes.substr(bytes.size() - edge);
    if (!FindHistoryAppendAt(first, last, bytes.size(), head, at)) return false;
    const size_t closing = strlen(kHistoryClosingLines);
    check(head <= first.size() && at <= bytes.size() && at >= head && bytes.size() - at <= closing + 2);
    check(!bytes.compare(at, closing, kHistoryClosingLines));
    return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

void Times(const std::wstring &text)
{
    HistoryTimeFields t;
    if (ParseHistoryTime(text.c_str(), t) == kHistoryTimeLocal) {
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        check(t.year >= 1601 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
              t.day <= kDays[t.month - 1] + (t.month == 2 && IsLeap(t.year)) && t.hour >= 0 && t.hour <= 23 &&
              t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59);
    }
    int kind = ParseHistoryEntryKind(text.c_str());
    check(kind >= 0 && kind < 1000000000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    XmlBytesPrologIsPlain(data, size);
    std::wstring wide = FuzzWideText(data, size);
    XmlPrologIsPlain(wide.c_str(), wide.size());
    Times(wide);

    size_t head = 0;
    unsigned long long at = 0;
    AppendAt(bytes, head, at);
    std::string cut = bytes;
    if (CutToLastSession(cut)) {
        check(cut.size() <= bytes.size() + strlen(kHistoryClosingLines));
        check(AppendAt(cut, head, at));
    }

    // The DOM's saved text ends at its first zero byte.
    std::string text(bytes.c_str());
    std::string indented;
    IndentXmlText(text.c_str(), kHistoryDepths, kHistoryDepthRows, indented);
    check(WithoutLayout(indented) == WithoutLayout(text));
    return 0;
}
