/*
 * Turns received text into RTF that a control can be given, and edits the colours of such RTF.
 * Cleaning copies the input token by token through an RtfWriter, leaving out unwanted groups and
 * words while keeping the braces balanced; plain text is escaped into a small document instead.
 * The colour functions work on a RtfColorTable, whose positions are offsets into the text it was
 * read from, so it must be used with that same text, unchanged. No state outlives a call.
 */
#include "rtfreceived.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <type_traits>

#include "rtfscan.h"

namespace {

// Destinations dropped with the rest of their group.
const char *const kDroppedGroups[] = {"object", "objdata", "pict", "fldinst", "datafield"};
// Control words dropped alone (\bin with its data).
const char *const kDroppedWords[] = {"field", "fldrslt", "v", "bin", "objattph"};
// Groups nested deeper than this lose their braces and keep their text:
// rich-edit readers keep a small stack of groups (and take long over deep
// ones), and no message needs more.
const size_t kMaxDepth = 16;

// The position of the brace that closes the group the scan stands in (not
// consumed), or the end.
size_t RestOfGroup(const char *rtf, size_t length, size_t at)
{
    // Depth counts only groups opened after `at`. The closing brace is left for CleanReceivedRtf's
    // main loop, which must see it to keep its own depth right.
    size_t depth = 0;
    for (size_t i = at; i < length;) {
        if (rtf[i] == '{')
            depth++;
        else if (rtf[i] == '}') {
            if (!depth)
                return i;
            depth--;
        }
        i = RtfSkipToken(rtf, length, i);
    }
    return length;
}

// The colour of one entry's text, or false when its numbers cannot be read.
bool ReadEntryColor(const char *rtf, size_t from, size_t to, uint32_t *color)
{
    // A component that is missing or has no number stays -1 and fails the range check, so an empty
    // entry (the automatic colour) matches no colour.
    long red = -1, green = -1, blue = -1;
    for (size_t i = from; i < to;) {
        RtfWord word;
        // Passing `to` as the length keeps a word from being read past the entry's end.
        if (RtfReadWord(rtf, to, i, &word)) {
            long value = word.hasParameter ? word.parameter : -1;
            if (RtfWordIs(word, "red"))
                red = value;
            else if (RtfWordIs(word, "green"))
                green = value;
            else if (RtfWordIs(word, "blue"))
                blue = value;
            i = word.end;
        } else {
            i = RtfSkipToken(rtf, to, i);
        }
    }
    if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255)
        return false;
    *color = (uint32_t)red | ((uint32_t)green << 8) | ((uint32_t)blue << 16);
    return true;
}

// Walks the entries of the table: `visit(index, from, to)` for each, `to`
// being its ";" (or the closing brace for an open last entry).
template <typename Visit> void ForEachEntry(const char *rtf, const RtfColorTable &table, size_t body, Visit visit)
{
    // The index is the number \cfN uses. In "\colortbl;\red0\green0\blue0;" entry 0 is the empty
    // text before the first ";" and black is entry 1.
    size_t index = 0, from = body;
    for (size_t i = body; i < table.close;) {
        if (rtf[i] == ';') {
            visit(index++, from, i);
            from = i + 1;
            i++;
            continue;
        }
        i = RtfSkipToken(rtf, table.close, i);
    }
    if (table.openEntry)
        visit(index, from, table.close);
}

// The position after "\colortbl" (and its delimiter), or `length`.
size_t ColorTableBody(const char *rtf, size_t length)
{
    // Stops at the first \colortbl wherever it stands. A word that ends exactly at `length` gives
    // the same result as none, and ReadRtfColorTable takes both as no table.
    for (size_t i = 0; i < length;) {
        RtfWord word;
        if (RtfReadWord(rtf, length, i, &word)) {
            if (RtfWordIs(word, "colortbl"))
                return word.end;
            i = word.end;
        } else {
            i = RtfSkipToken(rtf, length, i);
        }
    }
    return length;
}

template <typename Char> bool IsWhite(Char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text opens an RTF document.
template <typename Char> bool OpensRtf(const Char *text, size_t length)
{
    // Only the prefix is compared, so whatever follows, such as a version number, does not matter.
    static const char kOpen[] = "{\\rtf", kOpenUnicode[] = "{\\urtf";
    auto starts = [&](const char *prefix, size_t n) {
        if (length < n)
            return false;
        for (size_t i = 0; i < n; i++)
            if (text[i] != (Char)prefix[i])
                return false;
        return true;
    };
    return starts(kOpen, sizeof kOpen - 1) || starts(kOpenUnicode, sizeof kOpenUnicode - 1);
}

} // namespace

bool IsRichText(const char *text, size_t length)
{
    if (!text)
        return false;
    // CleanReceivedRtf drops the same leading white space, so text accepted here comes out of it
    // starting with the brace.
    size_t i = 0;
    while (i < length && IsWhite(text[i]))
        i++;
    return OpensRtf(text + i, length - i);
}

bool IsRichText(const wchar_t *text)
{
    if (!text)
        return false;
    while (IsWhite(*text))
        text++;
    size_t length = 0;
    while (length < 6 && text[length])
        length++;
    return OpensRtf(text, length);
}

namespace {

// The characters of text[0, length) as RTF text; `high` writes one past
// ASCII.
template <typename Char, typename High> void AppendEscaped(std::string &rtf, const Char *text, size_t length, High high)
{
    for (size_t i = 0; i < length; i++) {
        const Char c = text[i];
        if (c == '\r' || c == '\n') {
            // A CR LF pair is one line end; without this step it would make two paragraphs.
            if (c == '\r' && i + 1 < length && text[i + 1] == '\n')
                i++;
            rtf += "\\par\n";
        } else if (c == '\t') {
            rtf += "\\tab ";
        } else if (c == '\\' || c == '{' || c == '}') {
            rtf += '\\';
            rtf += (char)c;
        } else if ((typename std::make_unsigned<Char>::type)c < 0x80) {
            rtf += (char)c;
        } else {
            high(c);
        }
    }
}

} // namespace

void AppendRtfText(std::string &rtf, const wchar_t *text)
{
    if (!text)
        return;
    char escape[16];
    auto unit = [&](unsigned long u) {
        snprintf(escape, sizeof escape, "\\u%d?", (int)(short)(unsigned short)u);
        rtf += escape;
    };
    // RTF's \u takes a signed 16-bit number; a wider character goes as its
    // two UTF-16 units.
    AppendEscaped(rtf, text, wcslen(text), [&](wchar_t c) {
        const unsigned long code = (unsigned long)c;
        if (code > 0xFFFF && code <= 0x10FFFF) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    });
}

std::string PlainTextAsRtf(const wchar_t *text)
{
    std::string rtf = "{\\rtf1\\ansi\\uc1 ";
    AppendRtfText(rtf, text);
    rtf += "\\par}";
    return rtf;
}

std::string ReadableReceivedRtf(const char *text, size_t length)
{
    if (!text)
        return std::string();
    if (IsRichText(text, length))
        return CleanReceivedRtf(text, length);
    std::string rtf = "{\\rtf1\\ansi ";
    char escape[8];
    AppendEscaped(rtf, text, length, [&](char c) {
        // Bytes past ASCII go out as \'hh, which the reader takes in the document's character set.
        // The unsigned char cast keeps it to two digits: 0xE9 gives \'e9, not a sign-extended
        // number.
        snprintf(escape, sizeof escape, "\\'%02x", (unsigned)(unsigned char)c);
        rtf += escape;
    });
    rtf += "\\par}";
    return rtf;
}

std::string CleanReceivedRtf(const char *rtf, size_t length)
{
    std::string out;
    if (!rtf)
        return out;
    out.reserve(length);
    RtfWriter writer(out);
    // Groups whose opening brace was written and not yet closed. The loop at the end adds a brace
    // for each, so "{\rtf1 {a" gets "}}".
    size_t depth = 0;
    // Groups opened past the bound, whose braces are left out.
    size_t flattened = 0;
    for (size_t i = 0; i < length;) {
        // Holds only until something has been written; later white space is copied like other
        // text.
        if (out.empty() && IsWhite(rtf[i])) {
            i++;
            continue;
        }
        if (rtf[i] == '{') {
            bool dropped = false;
            for (const char *name : kDroppedGroups)
                dropped = dropped || RtfGroupStartsWith(rtf, length, i, name);
            // Past the bound an ignorable destination ("{\*...") goes whole:
            // what it holds is no text to show.
            const bool deep = depth >= kMaxDepth;
            if (dropped || (deep && i + 2 < length && rtf[i + 1] == '\\' && rtf[i + 2] == '*')) {
                writer.Drop();
                i = RtfGroupEnd(rtf, length, i);
                continue;
            }
            if (deep) {
                flattened++;
                writer.Drop();
                i++;
                continue;
            }
            depth++;
        } else if (rtf[i] == '}') {
            // Flattened groups are the innermost ones, so closing braces belong to them first.
            // Taking depth down first would write a brace for a group whose opening one was left
            // out.
            if (flattened) {
                flattened--;
                writer.Drop();
                i++;
                continue;
            }
            // A brace that closes nothing is left out.
            if (!depth) {
                writer.Drop();
                i++;
                continue;
            }
            depth--;
        }
        RtfWord word;
        if (RtfReadWord(rtf, length, i, &word)) {
            // Catches such a word when it does not open its group. The group's brace may already
            // be written, so only the rest of the group goes, and its closing brace is handled on
            // the next turn.
            if (RtfWordIsOneOf(word, kDroppedGroups)) {
                writer.Drop();
                i = RestOfGroup(rtf, length, word.end);
            } else if (RtfWordIsOneOf(word, kDroppedWords)) {
                // Only the word goes and the text around it stays: a field loses its instruction
                // through kDroppedGroups but keeps its result as ordinary text, and text marked
                // with \v becomes visible.
                writer.Drop();
                i = word.end;
            } else {
                writer.Copy(rtf, i, word.end);
                i = word.end;
            }
            continue;
        }
        size_t next = RtfSkipToken(rtf, length, i);
        // A lone backslash at the end would escape a closing brace added
        // below.
        if (rtf[i] == '\\' && next == length && next - i == 1) {
            writer.Drop();
            break;
        }
        writer.Copy(rtf, i, next);
        i = next;
    }
    // Groups left open are closed.
    while (depth--)
        writer.Append("}");
    return out;
}

RtfColorTable ReadRtfColorTable(const char *rtf, size_t length)
{
    RtfColorTable table;
    if (!rtf)
        return table;
    size_t body = ColorTableBody(rtf, length);
    if (body >= length)
        return table;
    // Going by tokens keeps an escaped "\}" from being taken as the end of the table.
    size_t close = body;
    while (close < length && rtf[close] != '}')
        close = RtfSkipToken(rtf, length, close);
    // A table that is never closed counts as not found, because AdjustRtfColors needs the brace as
    // the place to insert an entry.
    if (close >= length)
        return table;
    table.found = true;
    table.close = close;
    size_t last = body;
    for (size_t i = body; i < close;) {
        if (rtf[i] == ';') {
            table.count++;
            last = i + 1;
            i++;
            continue;
        }
        i = RtfSkipToken(rtf, close, i);
    }
    // Blanks and line ends after the last ";" are no entry, but other text is:
    // "\colortbl;\red0\green0\blue0}" has one ";" and an open entry, so count is 2.
    for (size_t i = last; i < close; i++)
        if (rtf[i] != ' ' && rtf[i] != '\r' && rtf[i] != '\n')
            table.openEntry = true;
    if (table.openEntry)
        table.count++;
    return table;
}

long FindRtfColor(const char *rtf, size_t length, const RtfColorTable &table, uint32_t color)
{
    if (!table.found)
        return -1;
    long found = -1;
    // The walk visits the whole table, but the `found < 0` test keeps the first match, so of equal
    // entries the lowest number is returned.
    ForEachEntry(rtf, table, ColorTableBody(rtf, length), [&](size_t index, size_t from, size_t to) {
        uint32_t entry = 0;
        if (found < 0 && ReadEntryColor(rtf, from, to, &entry) && entry == color)
            found = (long)index;
    });
    return found;
}

std::string AdjustRtfColors(const char *rtf, size_t length, uint32_t background)
{
    if (!rtf)
        return std::string();
    const std::string unchanged(rtf, length);
    uint32_t unreadable, replacement;
    // Only pure white and pure black backgrounds are handled: white text turns black on the first,
    // black text turns white on the second.
    if (background == 0xFFFFFF) {
        unreadable = 0xFFFFFF;
        replacement = 0;
    } else if (background == 0) {
        unreadable = 0;
        replacement = 0xFFFFFF;
    } else {
        return unchanged;
    }
    RtfColorTable table = ReadRtfColorTable(rtf, length);
    long old = FindRtfColor(rtf, length, table, unreadable);
    // This also covers a text without a table, so table.close is valid from here on.
    if (old < 0)
        return unchanged;
    long now = FindRtfColor(rtf, length, table, replacement);
    // Copies up to the table's closing brace without the brace itself, so that a new entry can be
    // appended inside the table.
    std::string out(rtf, table.close);
    if (now < 0) {
        // Entries are numbered from 0, so with three of them the new one is number 3. An open last
        // entry needs its ";" first, or the new components would run into it.
        now = (long)table.count;
        if (table.openEntry)
            out += ';';
        const unsigned level = replacement ? 255 : 0;
        out += "\\red" + std::to_string(level) + "\\green" + std::to_string(level) + "\\blue" +
               std::to_string(level) + ";";
    }
    // Starts at the closing brace, so the table is not written twice and words in front of it keep
    // their numbers.
    for (size_t i = table.close; i < length;) {
        RtfWord word;
        if (RtfReadWord(rtf, length, i, &word)) {
            if (RtfWordIs(word, "cf") && word.hasParameter && word.parameter == old) {
                out += "\\cf" + std::to_string(now);
                // The delimiter space belongs to the word and must be written again: "\cf1 5"
                // without it would become "\cf25", another colour number with the text lost.
                if (rtf[word.end - 1] == ' ')
                    out += ' ';
            } else {
                out.append(rtf + i, word.end - i);
            }
            i = word.end;
            continue;
        }
        size_t next = RtfSkipToken(rtf, length, i);
        out.append(rtf + i, next - i);
        i = next;
    }
    return out;
}
