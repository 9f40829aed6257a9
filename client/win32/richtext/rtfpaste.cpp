#include "rtfpaste.h"

#include <string.h>

#include <vector>

#include "rtfreceived.h"
#include "rtfscan.h"

namespace {

// Groups that hold no text to show.
const char *const kDestinations[] = {"fonttbl", "colortbl", "stylesheet", "info", "listtable",
                                     "listoverridetable", "revtbl", "rsidtbl", "filetbl", "header",
                                     "footer", "headerl", "headerr", "headerf", "footerl", "footerr",
                                     "footerf", "footnote", "pict", "object"};
// Control words that show one character.
const char *const kOneCharacter[] = {"par", "line", "tab", "cell", "row", "sect", "page", "emdash",
                                     "endash", "bullet", "lquote", "rquote", "ldblquote", "rdblquote",
                                     "emspace", "enspace", "qmspace"};

bool IsDestination(const char *rtf, size_t length, size_t at)
{
    // A starred group is skipped whatever its name, so destinations missing from the list are
    // covered too.
    if (at + 2 < length && rtf[at + 1] == '\\' && rtf[at + 2] == '*')
        return true;
    for (const char *name : kDestinations)
        if (RtfGroupStartsWith(rtf, length, at, name))
            return true;
    return false;
}

bool ShowsOne(const RtfWord &word)
{
    for (const char *name : kOneCharacter)
        if (RtfWordIs(word, name))
            return true;
    return false;
}

} // namespace

size_t RtfShownLength(const char *rtf, size_t length)
{
    if (!rtf)
        return 0;
    size_t shown = 0;
    // The fallback count of \uN (\ucN) in each open group, and the fallback
    // characters still to pass over.
    std::vector<long> fallback(1, 1);
    long skip = 0;
    auto character = [&] {
        if (skip > 0)
            skip--;
        else
            shown++;
    };
    for (size_t i = 0; i < length;) {
        const char c = rtf[i];
        if (c == '{') {
            // The jump goes past the closing brace as well, so a skipped group neither pushes nor
            // pops a fallback count.
            if (IsDestination(rtf, length, i)) {
                i = RtfGroupEnd(rtf, length, i);
                continue;
            }
            fallback.push_back(fallback.back());
            skip = 0;
            i++;
            continue;
        }
        if (c == '}') {
            // The bottom entry stays even when braces close nothing, because back() needs an
            // element.
            if (fallback.size() > 1)
                fallback.pop_back();
            skip = 0;
            i++;
            continue;
        }
        RtfWord word;
        if (RtfReadWord(rtf, length, i, &word)) {
            if (RtfWordIs(word, "u") && word.hasParameter) {
                shown++;
                skip = fallback.back();
            } else if (RtfWordIs(word, "uc") && word.hasParameter) {
                fallback.back() = word.parameter < 0 ? 0 : word.parameter;
            } else if (ShowsOne(word)) {
                character();
            }
            i = word.end;
            continue;
        }
        const size_t next = RtfSkipToken(rtf, length, i);
        if (c == '\\') {
            // \'hh, \~, \_ and the escaped \\, \{ and \} show one character;
            // the other symbols none.
            const char symbol = i + 1 < length ? rtf[i + 1] : 0;
            // strchr also finds the terminating NUL, so a backslash at the very end (symbol 0) has
            // to be ruled out separately.
            if (strchr("'~_\\{}", symbol) && symbol)
                character();
        } else if (c != '\r' && c != '\n') {
            character();
        }
        i = next;
    }
    return shown;
}

PastedRtf ReadPastedRtf(const char *bytes, size_t size)
{
    PastedRtf pasted;
    if (!bytes)
        return pasted;
    const void *nul = memchr(bytes, 0, size);
    const size_t length = nul ? (size_t)((const char *)nul - bytes) : size;
    if (!IsRichText(bytes, length))
        return pasted;
    pasted.rtf = CleanReceivedRtf(bytes, length);
    pasted.shown = RtfShownLength(pasted.rtf.data(), pasted.rtf.size());
    return pasted;
}
