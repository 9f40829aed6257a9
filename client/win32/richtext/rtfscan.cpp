/*
 * Splits 8-bit RTF into tokens and writes chosen tokens back out. RtfSkipToken is the one step on
 * which both the search for a group's end and the writer's tracking walk; it lets RtfReadWord try
 * for a control word first and then falls back to symbols, hexadecimal escapes and single bytes.
 * RtfWriter remembers where its last token starts and whether something was dropped since, so the
 * next non-empty Append can separate the two sides.
 */
#include "rtfscan.h"

#include <string.h>

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

const long kParameterLimit = 999999999;

} // namespace

bool RtfReadWord(const char *rtf, size_t length, size_t at, RtfWord *word)
{
    if (!rtf || at + 1 >= length || rtf[at] != '\\' || !IsLetter(rtf[at + 1]))
        return false;
    size_t i = at + 1;
    while (i < length && IsLetter(rtf[i]))
        i++;
    word->name = rtf + at + 1;
    word->nameLength = i - at - 1;
    word->hasParameter = false;
    word->parameter = 0;
    bool negative = false;
    // A minus belongs to the number only with a digit behind it: in "\li-x" the word ends after
    // "li" and "-x" is text.
    if (i + 1 < length && rtf[i] == '-' && IsDigit(rtf[i + 1])) {
        negative = true;
        i++;
    }
    while (i < length && IsDigit(rtf[i])) {
        word->hasParameter = true;
        if (word->parameter < kParameterLimit)
            word->parameter = word->parameter * 10 + (rtf[i] - '0');
        if (word->parameter > kParameterLimit)
            word->parameter = kParameterLimit;
        i++;
    }
    if (negative)
        word->parameter = -word->parameter;
    if (i < length && rtf[i] == ' ')
        i++;
    // \binN: N bytes of data follow that are not RTF.
    if (RtfWordIs(*word, "bin") && word->parameter > 0)
        i = (size_t)word->parameter >= length - i ? length : i + (size_t)word->parameter;
    // For "\bin3 abcd" the scan stands at 6 after the space, and three data bytes move the end to
    // 9, the "d".
    word->end = i;
    return true;
}

bool RtfWordIs(const RtfWord &word, const char *name)
{
    return word.nameLength == strlen(name) && memcmp(word.name, name, word.nameLength) == 0;
}

size_t RtfSkipToken(const char *rtf, size_t length, size_t at)
{
    if (at >= length)
        return length;
    if (rtf[at] != '\\')
        return at + 1;
    RtfWord word;
    if (RtfReadWord(rtf, length, at, &word))
        return word.end;
    if (at + 1 >= length)
        return length;
    if (rtf[at + 1] == '\'') {
        size_t i = at + 2;
        for (int n = 0; n < 2 && i < length && IsHex(rtf[i]); n++)
            i++;
        return i;
    }
    // The escaped byte goes with its backslash, so RtfGroupEnd does not count the brace in "\{".
    return at + 2;
}

bool RtfGroupStartsWith(const char *rtf, size_t length, size_t at, const char *name)
{
    if (at >= length || rtf[at] != '{')
        return false;
    size_t i = at + 1;
    if (i + 1 < length && rtf[i] == '\\' && rtf[i + 1] == '*')
        i += 2;
    while (i < length && (rtf[i] == '\r' || rtf[i] == '\n'))
        i++;
    RtfWord word;
    return RtfReadWord(rtf, length, i, &word) && RtfWordIs(word, name);
}

size_t RtfGroupEnd(const char *rtf, size_t length, size_t at)
{
    size_t depth = 0;
    for (size_t i = at; i < length;) {
        if (rtf[i] == '{')
            depth++;
        else if (rtf[i] == '}' && depth && --depth == 0)
            return i + 1;
        i = RtfSkipToken(rtf, length, i);
    }
    return length;
}

void RtfWriter::Copy(const char *rtf, size_t from, size_t to)
{
    if (to <= from)
        return;
    Append(std::string(rtf + from, to - from));
}

void RtfWriter::Append(const std::string &text)
{
    if (text.empty())
        return;
    // After "\o", a drop and "bject", the last word ends exactly where the output ends, so a space
    // goes in: "\o bject". Empty appends return earlier and leave the gap pending.
    if (m_gap) {
        // The last token written is a control word without its delimiter.
        RtfWord word;
        if (RtfReadWord(m_out.data(), m_out.size(), m_lastToken, &word) && word.end == m_out.size() &&
            m_out.back() != ' ')
            m_out += ' ';
        m_gap = false;
    }
    m_out += text;
    Track();
}

void RtfWriter::Drop() { m_gap = true; }

// Finds where the last token of the text written starts, scanning from the
// last known start.
void RtfWriter::Track()
{
    // The scan restarts at the last token, not behind it, because appended text may have
    // lengthened it: "\b" followed by "1" is now "\b1".
    size_t at = m_lastToken;
    while (at < m_out.size()) {
        size_t next = RtfSkipToken(m_out.data(), m_out.size(), at);
        if (next >= m_out.size())
            break;
        at = next;
    }
    m_lastToken = at;
}
