// A line of the reader's own in front of a received document (see rtflead.h).
#include "rtflead.h"

#include <stdio.h>

#include <utility>

#include "rtfreceived.h"
#include "rtfscan.h"

namespace {

const size_t kNone = (size_t)-1;
// Words a document's head holds before its tables and text.
const char *const kDocumentWords[] = {"rtf",       "urtf",      "ansi",      "mac",       "pc",
                                      "pca",       "ansicpg",   "deff",      "adeff",     "deflang",
                                      "deflangfe", "adeflang",  "uc",        "fbidis",    "nouicompat",
                                      "stshfdbch", "stshfloch", "stshfhich", "stshfbi"};
// Groups of the head whose text no reader shows (besides "{\*...").
const char *const kHeadGroups[] = {"stylesheet", "info", "listtable", "listoverridetable", "rsidtbl", "xmlnstbl"};
// Words that name a font by its number.
const char *const kFontWords[] = {"f",         "deff",      "af",        "adeff",
                                  "stshfdbch", "stshfloch", "stshfhich", "stshfbi"};
// Words that name a colour of the table by its number.
const char *const kColorWords[] = {"cf",      "cb",      "highlight", "chcbpat", "chcfpat", "cbpat",   "cfpat",
                                   "clcbpat", "clcfpat", "trcbpat",   "trcfpat", "brdrcf",  "clbrdrcf", "ulc"};
const long kMaxFont = 32767;

bool IsStarred(const char *rtf, size_t length, size_t at)
{
    return at + 2 < length && rtf[at + 1] == '\\' && rtf[at + 2] == '*';
}

// A group of the head: where its brace opens and the position of the brace
// that closes it.
struct Table {
    size_t open = kNone;
    size_t close = kNone;
};

struct Head {
    Table fonts, colors;
    size_t body = kNone; // where the document's text may begin
};

// The head at the outer level: document words, line ends, the tables and
// ignorable groups; false when anything else stands before the first of
// the rest, or the document does not open as RTF or ends in its head.
bool ReadHead(const char *rtf, size_t length, Head &head)
{
    size_t i = 0;
    while (i < length && (rtf[i] == ' ' || rtf[i] == '\t' || rtf[i] == '\r' || rtf[i] == '\n'))
        i++;
    if (i >= length || rtf[i] != '{')
        return false;
    RtfWord word;
    if (!RtfReadWord(rtf, length, i + 1, &word) || !(RtfWordIs(word, "rtf") || RtfWordIs(word, "urtf")))
        return false;
    i++;
    while (i < length) {
        const char c = rtf[i];
        if (c == '\r' || c == '\n') {
            i++;
            continue;
        }
        if (c == '{') {
            const size_t end = RtfGroupEnd(rtf, length, i);
            if (end >= length)
                return false; // the document would end inside the group
            Table *table = nullptr;
            if (!IsStarred(rtf, length, i) && RtfGroupStartsWith(rtf, length, i, "fonttbl"))
                table = &head.fonts;
            else if (!IsStarred(rtf, length, i) && RtfGroupStartsWith(rtf, length, i, "colortbl"))
                table = &head.colors;
            if (table) {
                if (table->open != kNone)
                    return false;
                table->open = i;
                table->close = end - 1;
            } else if (!IsStarred(rtf, length, i)) {
                bool ignorable = false;
                for (const char *name : kHeadGroups)
                    ignorable = ignorable || RtfGroupStartsWith(rtf, length, i, name);
                if (!ignorable)
                    break;
            }
            i = end;
            continue;
        }
        if (c == '\\' && RtfReadWord(rtf, length, i, &word) && RtfWordIsOneOf(word, kDocumentWords)) {
            i = word.end;
            continue;
        }
        break;
    }
    // Where the document's text begins (or its closing brace stands).
    if (i >= length)
        return false;
    head.body = i;
    return true;
}

// The highest numbers the document's words give fonts and colours (-1 for
// none), and how many font and colour tables it opens.
void ReadReferences(const char *rtf, size_t length, long &font, long &color, int &tables)
{
    font = color = -1;
    tables = 0;
    for (size_t i = 0; i < length;) {
        RtfWord word;
        if (RtfReadWord(rtf, length, i, &word)) {
            if (word.hasParameter && RtfWordIsOneOf(word, kFontWords) && word.parameter > font)
                font = word.parameter;
            else if (word.hasParameter && RtfWordIsOneOf(word, kColorWords) && word.parameter > color)
                color = word.parameter;
            else if (RtfWordIs(word, "fonttbl") || RtfWordIs(word, "colortbl"))
                tables++;
            i = word.end;
            continue;
        }
        i = RtfSkipToken(rtf, length, i);
    }
}

bool TextFits(const std::wstring &text)
{
    for (wchar_t c : text)
        if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    return true;
}

bool FaceFits(const std::wstring &face)
{
    if (face.empty() || !TextFits(face))
        return false;
    for (wchar_t c : face)
        if (c == L';' || c == L'{' || c == L'}' || c == L'\\')
            return false;
    return true;
}

std::string Number(const char *word, long n)
{
    char text[40];
    snprintf(text, sizeof text, "\\%s%ld", word, n);
    return text;
}

std::string ColorEntry(uint32_t color)
{
    char text[48];
    snprintf(text, sizeof text, "\\red%u\\green%u\\blue%u;", (unsigned)(color & 0xFF), (unsigned)((color >> 8) & 0xFF),
             (unsigned)((color >> 16) & 0xFF));
    return text;
}

std::string FontEntry(long number, const std::wstring &face, bool braced)
{
    std::string entry = braced ? "{" : "";
    entry += Number("f", number) + "\\fnil\\fcharset0 ";
    AppendRtfText(entry, face.c_str());
    entry += braced ? ";}" : ";";
    return entry;
}

// Whether the entries of the font table opening at `open` are groups of
// their own (an empty table takes them so).
bool FontEntriesBraced(const char *rtf, size_t length, const Table &table)
{
    size_t i = table.open + 1;
    RtfWord word;
    if (!RtfReadWord(rtf, length, i, &word))
        return true;
    i = word.end;
    while (i < table.close && (rtf[i] == ' ' || rtf[i] == '\r' || rtf[i] == '\n'))
        i++;
    return i >= table.close || rtf[i] == '{';
}

} // namespace

size_t RtfLeadLength(const RtfLead &lead)
{
    size_t n = 1;
    for (const RtfLeadRun &run : lead.runs)
        n += run.text.size();
    return n;
}

std::string PrependRtfLead(const char *rtf, size_t length, const RtfLead &lead)
{
    if (!rtf || !FaceFits(lead.face) || lead.halfPoints <= 0 || lead.halfPoints > 3276)
        return std::string();
    for (const RtfLeadRun &run : lead.runs)
        if (!TextFits(run.text))
            return std::string();
    Head head;
    if (!ReadHead(rtf, length, head))
        return std::string();
    long maxFont, maxColor;
    int tables;
    ReadReferences(rtf, length, maxFont, maxColor, tables);
    // A table past the head would come after the lead's.
    if (tables != (head.fonts.open != kNone) + (head.colors.open != kNone))
        return std::string();
    const long font = (maxFont > 0 ? maxFont : 0) + 1;
    if (font > kMaxFont)
        return std::string();
    // A document without a colour table gets one whose first entry is the
    // automatic colour, which is what a \cf0 there meant.
    size_t colors = 1;
    bool openEntry = false;
    if (head.colors.open != kNone) {
        const RtfColorTable table =
            ReadRtfColorTable(rtf + head.colors.open, head.colors.close + 1 - head.colors.open);
        if (!table.found)
            return std::string();
        colors = table.count;
        openEntry = table.openEntry;
    }
    if (maxColor >= (long)colors)
        return std::string();

    std::string colorEntries = openEntry && head.colors.open != kNone ? ";" : "";
    for (const RtfLeadRun &run : lead.runs)
        colorEntries += ColorEntry(run.color);

    // The lead: its tables when the document has none, then a group of the
    // paragraph words, the format, the runs and the paragraph mark.
    std::string text;
    if (head.fonts.open == kNone)
        text += "{\\fonttbl" + FontEntry(font, lead.face, true) + "}";
    if (head.colors.open == kNone)
        text += "{\\colortbl;" + colorEntries + "}";
    text += "{" + lead.paragraph + "\\plain\\uc1" + Number("f", font) + Number("fs", lead.halfPoints);
    for (size_t k = 0; k < lead.runs.size(); k++) {
        text += Number("cf", (long)(colors + k)) + " ";
        AppendRtfText(text, lead.runs[k].text.c_str());
    }
    text += "\\par}";

    // The edits in the order of their places.
    struct Edit {
        size_t at;
        std::string text;
    };
    std::vector<Edit> edits;
    if (head.fonts.open != kNone)
        edits.push_back({head.fonts.close, FontEntry(font, lead.face, FontEntriesBraced(rtf, length, head.fonts))});
    if (head.colors.open != kNone)
        edits.push_back({head.colors.close, colorEntries});
    edits.push_back({head.body, text});
    for (size_t a = 0; a < edits.size(); a++)
        for (size_t b = a + 1; b < edits.size(); b++)
            if (edits[b].at < edits[a].at)
                std::swap(edits[a], edits[b]);
    std::string out;
    out.reserve(length + text.size() + 128);
    size_t from = 0;
    for (const Edit &edit : edits) {
        out.append(rtf + from, edit.at - from);
        out += edit.text;
        from = edit.at;
    }
    out.append(rtf + from, length - from);
    return out;
}
