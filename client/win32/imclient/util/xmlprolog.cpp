/*
 * Decides from the leading markup alone whether a document may go on to the parser. The two entry
 * points differ only in how they turn storage into code units; one template scans those, consuming
 * processing instructions and comments until something else starts. Null, empty or unterminated
 * input ends in false.
 */
#include "xmlprolog.h"

namespace {

// The prolog scan over `n` code units read through `at`.
template <class At> bool PrologIsPlain(size_t n, At at)
{
    size_t i = 0;
    auto startsWith = [&](const wchar_t *s) {
        for (size_t k = 0; s[k]; k++)
            if (i + k >= n || at(i + k) != (unsigned)s[k])
                return false;
        return true;
    };
    // Moves past the next `end`; false when there is none.
    auto skipPast = [&](const wchar_t *end, size_t length) {
        for (; i < n; i++)
            if (startsWith(end)) {
                i += length;
                return true;
            }
        return false;
    };
    if (n && at(0) == 0xFEFF)
        i = 1;
    for (;;) {
        while (i < n && (at(i) == ' ' || at(i) == '\t' || at(i) == '\r' || at(i) == '\n'))
            i++;
        if (i >= n || at(i) != '<')
            return false;
        if (startsWith(L"<?")) {
            i += 2;
            if (!skipPast(L"?>", 2))
                return false;
        } else if (startsWith(L"<!--")) {
            // Stepping over the whole opener first keeps its two dashes from being read as the
            // start of the end mark.
            i += 4;
            if (!skipPast(L"-->", 3))
                return false;
        } else {
            // A declaration ("<!DOCTYPE" and the like), or the first element.
            return !startsWith(L"<!");
        }
    }
}

} // namespace

bool XmlPrologIsPlain(const wchar_t *text, size_t length)
{
    if (!text)
        return false;
    return PrologIsPlain(length, [text](size_t i) { return (unsigned)(unsigned short)text[i]; });
}

bool XmlBytesPrologIsPlain(const unsigned char *b, size_t size)
{
    if (!b)
        return false;
    // UTF-32 little endian (FF FE 00 00) also lands here and is refused, since its second unit is
    // 0 and not an opening bracket. An odd last byte is dropped by the halving.
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0)))
        return PrologIsPlain(size / 2, [b](size_t i) { return (unsigned)(b[2 * i] | b[2 * i + 1] << 8); });
    if (size >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<')))
        return PrologIsPlain(size / 2, [b](size_t i) { return (unsigned)(b[2 * i] << 8 | b[2 * i + 1]); });
    size_t skip = size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    return PrologIsPlain(size - skip, [b, skip](size_t i) { return (unsigned)b[skip + i]; });
}
