// What a transcript shows of one received message (see rtfshown.h).
#include "rtfshown.h"

#include <windows.h>

#include <vector>

#include "rtfscan.h"

const ShownRtfLimits kShownMessageLimits = {2000, 60, 500};

namespace {

// Groups whose text a control does not show.
const char *const kDestinations[] = {
    "fonttbl",   "colortbl",  "stylesheet", "info",      "pict",       "object",     "header",
    "headerl",   "headerr",   "headerf",    "footer",    "footerl",    "footerr",    "footerf",
    "footnote",  "fldinst",   "listtable",  "listoverridetable",       "rsidtbl",    "generator",
    "xmlnstbl",  "themedata", "datastore",  "latentstyles",            "colorschememapping",
    "pgdsctbl",  "revtbl",    "filetbl",    "annotation", "atnid",     "atnauthor",
};

// Control words that stand for one character.
const struct {
    const char *word;
    wchar_t c;
} kCharacters[] = {{"emdash", 0x2014},   {"endash", 0x2013},    {"bullet", 0x2022}, {"lquote", 0x2018},
                   {"rquote", 0x2019},   {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"tab", L'\t'},
                   {"cell", L'\t'},      {"line", L'\r'}};
// Control words that end a paragraph.
const char *const kParagraphEnds[] = {"par", "sect", "page", "row"};

enum class Piece { kByte, kChar, kParagraph };

// The -1 for anything but a hex digit lets WalkRtf reject a malformed \'hh escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// State of one open group. A nested group starts with a copy of it, and closing that group brings
// the outer state back.
struct Group {
    bool hidden;
    long fallback; // \ucN: characters that follow a \uN for readers without Unicode
};

// Calls visit(piece, value, at, depth) for each visible piece of the RTF:
// a text byte (kByte, in the ANSI code page), a character (kChar) or a
// paragraph end; `at` is where its token starts and `depth` the number of
// groups open there. Walks on while visit answers true.
template <typename Visit> void WalkRtf(const char *rtf, size_t length, Visit visit)
{
    // The first entry stands for the text outside all groups and is never popped, so back() is
    // valid even with surplus closing braces.
    std::vector<Group> groups(1, Group{false, 1});
    long skip = 0; // fallback characters of the last \uN still to skip
    size_t at = 0;
    while (at < length) {
        const size_t next = RtfSkipToken(rtf, length, at);
        const char c = rtf[at];
        const size_t depth = groups.size() - 1;
        // A copy, because the push below may move the vector's storage. It also keeps the state
        // from before the token, which decides whether the token is visible.
        const Group group = groups.back();
        Piece piece = Piece::kByte;
        unsigned value = 0;
        bool shown = false;
        if (c == '{') {
            // Hiding is inherited: once a group is hidden, everything nested in it stays hidden as
            // well.
            bool hidden = group.hidden;
            RtfWord word;
            if (at + 2 < length && rtf[at + 1] == '\\' && rtf[at + 2] == '*')
                hidden = true;
            else if (RtfReadWord(rtf, length, at + 1, &word) && RtfWordIsOneOf(word, kDestinations))
                hidden = true;
            groups.push_back(Group{hidden, group.fallback});
            // Fallback skipping stops at a group boundary, so a fallback shorter than announced
            // cannot swallow text beyond the brace.
            skip = 0;
        } else if (c == '}') {
            if (groups.size() > 1)
                groups.pop_back();
            skip = 0;
        } else if (c == '\\') {
            RtfWord word;
            if (RtfReadWord(rtf, length, at, &word)) {
                if (RtfWordIs(word, "uc")) {
                    // Changes the current group only, so the old count returns when the group
                    // closes. A missing or negative parameter counts as 1.
                    groups.back().fallback = word.hasParameter && word.parameter >= 0 ? word.parameter : 1;
                } else if (RtfWordIs(word, "u") && word.hasParameter) {
                    piece = Piece::kChar;
                    // RTF writes this parameter as a signed 16-bit number, so values above 32767
                    // arrive negative: -4051 becomes 61485.
                    value = (unsigned)(word.parameter < 0 ? word.parameter + 65536 : word.parameter) & 0xFFFF;
                    shown = true;
                } else if (RtfWordIsOneOf(word, kParagraphEnds)) {
                    piece = Piece::kParagraph;
                    shown = true;
                } else {
                    // A control word found in none of the tables leaves shown false and yields no
                    // piece.
                    for (const auto &k : kCharacters)
                        if (RtfWordIs(word, k.word)) {
                            piece = Piece::kChar;
                            value = k.c;
                            shown = true;
                        }
                }
            } else if (at + 1 < length) {
                const char s = rtf[at + 1];
                if (s == '\'' && at + 3 < length && HexValue(rtf[at + 2]) >= 0 && HexValue(rtf[at + 3]) >= 0) {
                    // For example, \'e9 gives 14 * 16 + 9 = 233, a byte still in the ANSI code
                    // page.
                    value = (unsigned)(HexValue(rtf[at + 2]) * 16 + HexValue(rtf[at + 3]));
                    shown = true;
                } else if (s == '\\' || s == '{' || s == '}') {
                    value = (unsigned char)s;
                    shown = true;
                } else if (s == '~') {
                    piece = Piece::kChar;
                    value = 0xA0;
                    shown = true;
                } else if (s == '_') {
                    value = '-';
                    shown = true;
                } else if (s == '\r' || s == '\n') {
                    piece = Piece::kParagraph;
                    shown = true;
                }
            }
        } else if (c != '\r' && c != '\n') {
            value = (unsigned char)c;
            shown = true;
        }
        if (shown && !group.hidden) {
            if (skip > 0 && piece != Piece::kParagraph) {
                skip--;
            } else {
                if (!visit(piece, value, at, depth))
                    return;
                if (piece == Piece::kChar && value && at + 1 < length && rtf[at + 1] == 'u')
                    skip = group.fallback;
            }
        }
        // Moves on by at least one byte, so the loop ends even if the token skipper makes no
        // progress.
        at = next > at ? next : at + 1;
    }
}

} // namespace

// Finds the first visible piece that would exceed a limit and cuts the RTF at the start of its
// token, so no token is split. The walk still runs to the end, because the totals must cover the
// whole message. RTF within the limits is returned unchanged.
ShownRtf BoundShownRtf(const char *rtf, size_t length, const ShownRtfLimits &limits)
{
    ShownRtf shown;
    size_t paragraphs = 0, line = 0, cut = 0, cutDepth = 0;
    WalkRtf(rtf, length, [&](Piece piece, unsigned, size_t at, size_t depth) {
        if (!shown.shortened) {
            // The piece is tested before it is counted, so exactly the limit fits. With a limit of
            // 5 characters and 8 in the text, the sixth sets the cut, characters ends at 8 and
            // hidden at 3.
            const bool over = piece == Piece::kParagraph ? paragraphs + 1 > limits.paragraphs
                                                         : shown.characters + 1 > limits.characters ||
                                                               line + 1 > limits.line;
            if (over) {
                shown.shortened = true;
                cut = at;
                cutDepth = depth;
            } else if (piece == Piece::kParagraph) {
                paragraphs++;
                // Only a paragraph end restarts the line count; a \line is an ordinary character
                // here and adds to it.
                line = 0;
            } else {
                line++;
            }
        }
        if (piece != Piece::kParagraph)
            shown.characters++;
        if (shown.shortened && piece != Piece::kParagraph)
            shown.hidden++;
        return true;
    });
    if (!shown.shortened) {
        shown.rtf.assign(rtf, length);
        return shown;
    }
    shown.rtf.assign(rtf, cut);
    // A group of its own ends a control word left without its delimiter.
    shown.rtf += "{\\par}";
    // Closes the groups still open at the cut: with two open, the result ends in {\par}}}.
    shown.rtf.append(cutDepth, '}');
    return shown;
}

// Collects text bytes and converts them in runs, because a character in the ANSI code page may
// take more than one byte. Characters that are already wide go straight into the text, and a
// paragraph end becomes a carriage return.
std::wstring RtfVisibleText(const char *rtf, size_t length)
{
    std::wstring text;
    std::string bytes;
    auto flush = [&] {
        if (bytes.empty())
            return;
        // The first call only measures. As the byte count is passed explicitly, n includes no
        // terminating zero.
        const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)bytes.size(), nullptr, 0);
        if (n > 0) {
            const size_t from = text.size();
            text.resize(from + (size_t)n);
            MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)bytes.size(), &text[from], n);
        }
        bytes.clear();
    };
    WalkRtf(rtf, length, [&](Piece piece, unsigned value, size_t, size_t) {
        if (piece == Piece::kByte) {
            bytes.push_back((char)value);
            return true;
        }
        // Pending bytes precede this piece in the message, so they must be converted before it is
        // appended.
        flush();
        text.push_back(piece == Piece::kParagraph ? L'\r' : (wchar_t)value);
        return true;
    });
    flush();
    // Drops trailing paragraph ends, and also a trailing \line, which is a carriage return too.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.pop_back();
    return text;
}
