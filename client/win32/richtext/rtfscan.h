// The token scan under the client's readers of 8-bit RTF: control words with
// their parameter, control symbols and hexadecimal escapes, braces, and the
// groups they make. Every function stays within the `length` bytes it is
// given and never fails: a token cut off by the end ends there.
//
// Portable: the native fuzz tree builds it too.
#ifndef RTFSCAN_H
#define RTFSCAN_H

#include <stddef.h>

#include <string>

// A control word: the letters after the backslash and the optional signed
// number behind them; `end` is past the word, its number and the one space
// that may delimit it. \binN is one token with its N bytes of data.
struct RtfWord {
    const char *name;
    size_t nameLength;
    bool hasParameter;
    long parameter; // clamped to +-999,999,999
    size_t end;
};

// The position after the token at `at`: a control word (with \bin's data),
// a control symbol (two bytes, "\'hh" four), a brace or one byte of text.
size_t RtfSkipToken(const char *rtf, size_t length, size_t at);
// Reads the control word at `at`; false when none stands there.
bool RtfReadWord(const char *rtf, size_t length, size_t at, RtfWord *word);
// The word is `name`, exactly.
bool RtfWordIs(const RtfWord &word, const char *name);
// The word is one of `names`.
template <size_t N> bool RtfWordIsOneOf(const RtfWord &word, const char *const (&names)[N])
{
    for (const char *name : names)
        if (RtfWordIs(word, name))
            return true;
    return false;
}
// The group opening at `at` ('{') starts with the control word `name`,
// possibly after "\*".
bool RtfGroupStartsWith(const char *rtf, size_t length, size_t at, const char *name);
// The position after the brace that closes the group opening at `at`, or
// `length` when it stays open.
size_t RtfGroupEnd(const char *rtf, size_t length, size_t at);

// Writes RTF tokens into a text, keeping them apart where tokens between
// them were left out: a control word written without its delimiter gets a
// space before anything that follows a gap, so that "\o{dropped}bject"
// cannot join into a different word.
class RtfWriter {
public:
    explicit RtfWriter(std::string &out) : m_out(out) {}
    // Appends rtf[from, to), one or more whole tokens.
    void Copy(const char *rtf, size_t from, size_t to);
    // Appends text of the writer's own (whole tokens or plain text).
    void Append(const std::string &text);
    // Something was left out here.
    void Drop();

private:
    void Track();
    std::string &m_out;
    size_t m_lastToken = 0; // where the last token written starts
    bool m_gap = false;
};

#endif
