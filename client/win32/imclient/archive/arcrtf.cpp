// Received rich text without objects, pictures, fields and hidden text
// (see arcrtf.h). One pass over the bytes with a stack of the open groups:
// where each began in the output, so that a group can be taken back whole
// once a word inside it shows what it holds, and the hidden state to go
// back to at its end.
#include "arcrtf.h"

#include <vector>

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One control word or symbol starting at a backslash.
struct Token {
    std::string word; // empty for a control symbol
    bool hasParam = false;
    long long param = 0;
    size_t end = 0;   // after the token and its delimiting blank
};

Token ReadControl(const std::string &rtf, size_t at)
{
    Token t;
    const size_t n = rtf.size();
    size_t p = at + 1;
    if (p >= n) {
        t.end = n;
        return t;
    }
    if (!IsLetter(rtf[p])) {
        // A control symbol; \'hh carries two hexadecimal digits.
        t.end = rtf[p] == '\'' ? std::min(n, p + 3) : p + 1;
        return t;
    }
    const size_t wordStart = p;
    while (p < n && IsLetter(rtf[p]))
        p++;
    t.word.assign(rtf, wordStart, p - wordStart);
    bool negative = false;
    if (p + 1 < n && rtf[p] == '-' && IsDigit(rtf[p + 1])) {
        negative = true;
        p++;
    }
    while (p < n && IsDigit(rtf[p])) {
        t.hasParam = true;
        if (t.param < 0x7FFFFFFF)
            t.param = t.param * 10 + (rtf[p] - '0');
        p++;
    }
    if (negative)
        t.param = -t.param;
    if (p < n && rtf[p] == ' ')
        p++;
    t.end = p;
    return t;
}

// Where binary data of \binN that starts at `from` ends.
size_t BinaryEnd(const std::string &rtf, const Token &t)
{
    const size_t left = rtf.size() - t.end;
    return t.hasParam && t.param > 0 ? t.end + std::min<size_t>(left, (size_t)t.param) : t.end;
}

// Past the brace that closes the group whose content continues at `from`.
size_t SkipGroupRest(const std::string &rtf, size_t from)
{
    int depth = 1;
    size_t i = from;
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '\\') {
            Token t = ReadControl(rtf, i);
            i = t.word == "bin" ? BinaryEnd(rtf, t) : t.end;
        } else {
            i++;
            if (c == '{')
                depth++;
            else if (c == '}' && --depth == 0)
                break;
        }
    }
    return i;
}

bool DropsItsGroup(const std::string &word)
{
    return word == "object" || word == "objdata" || word == "pict" || word == "field";
}

// Control symbols that stand for a character of text.
bool IsTextSymbol(char c) { return c == '\\' || c == '{' || c == '}' || c == '~' || c == '_' || c == '-' || c == '\''; }

} // namespace

std::string StripReceivedRtf(const std::string &rtf)
{
    struct Group {
        size_t start;   // of its brace in the output
        bool hiddenOut; // the hidden state outside it
    };
    std::vector<Group> groups;
    std::string out;
    out.reserve(rtf.size());
    bool hidden = false;
    size_t i = 0;
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '{') {
            groups.push_back({out.size(), hidden});
            out += c;
            i++;
        } else if (c == '}') {
            // A brace that closes nothing is left out.
            if (!groups.empty()) {
                hidden = groups.back().hiddenOut;
                groups.pop_back();
                out += c;
            }
            i++;
        } else if (c == '\\') {
            Token t = ReadControl(rtf, i);
            if (DropsItsGroup(t.word)) {
                if (groups.empty()) {
                    i = t.end;
                    continue;
                }
                out.resize(groups.back().start);
                hidden = groups.back().hiddenOut;
                groups.pop_back();
                i = SkipGroupRest(rtf, t.end);
                continue;
            }
            size_t end = t.word == "bin" ? BinaryEnd(rtf, t) : t.end;
            if (t.word == "v") {
                hidden = !t.hasParam || t.param != 0;
            } else if (t.word.empty()) {
                if (!hidden || i + 1 >= rtf.size() || !IsTextSymbol(rtf[i + 1]))
                    out.append(rtf, i, end - i);
            } else {
                if (t.word == "plain")
                    hidden = false;
                // Hidden characters go, and so do hidden pictures' bytes.
                if (!hidden || (t.word != "u" && t.word != "bin"))
                    out.append(rtf, i, end - i);
            }
            i = end;
        } else {
            if (!hidden || c == '\r' || c == '\n')
                out += c;
            i++;
        }
    }
    return out;
}
