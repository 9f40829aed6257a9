// The indentation of the client's saved XML files.
#include "xmlindent.h"

#include <string.h>

namespace {

// The end of the markup that starts at `p` ("<"): past its ">", with quoted
// attribute values, comments, CDATA sections and processing instructions
// taken whole. Null when the text ends first.
const char *MarkupEnd(const char *p)
{
    static const struct {
        const char *open, *close;
    } kWhole[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (const auto &w : kWhole) {
        size_t n = strlen(w.open);
        if (!strncmp(p, w.open, n)) {
            const char *close = strstr(p + n, w.close);
            return close ? close + strlen(w.close) : nullptr;
        }
    }
    for (const char *q = p + 1; *q; q++) {
        if (*q == '"' || *q == '\'') {
            q = strchr(q + 1, *q);
            if (!q)
                return nullptr;
        } else if (*q == '>') {
            return q + 1;
        }
    }
    return nullptr;
}

// Whether `name` starts with `word`, without regard to ASCII letter case.
bool StartsWithNoCase(const char *name, const char *word)
{
    for (; *word; name++, word++) {
        char a = *name, b = *word;
        if (a >= 'A' && a <= 'Z')
            a = (char)(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = (char)(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// The depth of the tag at `p`, or `previous` when no row matches.
int TagDepth(const char *p, const XmlTagDepth *table, size_t rows, int previous)
{
    const char *name = p + 1;
    if (*name == '/')
        name++;
    for (size_t i = 0; i < rows; i++)
        if (StartsWithNoCase(name, table[i].word))
            return table[i].depth;
    return previous;
}

} // namespace

void IndentXmlText(const char *input, const XmlTagDepth *table, size_t rows, std::string &out)
{
    out.clear();
    if (!input)
        return;
    int depth = 0;
    bool afterContent = false; // the last thing written was text, not a tag
    const char *p = input;
    while (*p) {
        if (!strncmp(p, "<![CDATA[", 9)) {
            // A CDATA section is text content: no line of its own.
            const char *end = MarkupEnd(p);
            if (!end) {
                out.append(p);
                return;
            }
            out.append(p, end);
            p = end;
            afterContent = true;
            continue;
        }
        bool startsLine = false, breakBefore = false;
        if (*p == '<') {
            startsLine = !afterContent;
        } else if (p[0] == '\r' && p[1] == '\n' && p[2] == '<') {
            startsLine = breakBefore = true;
            p += 2;
        } else if (p[0] == '\n' && p[1] == '<') {
            startsLine = breakBefore = true;
            p += 1;
        } else {
            // Text content goes out unchanged, beside the tag after it.
            const char *next = strchr(p, '<');
            if (!next) {
                // After the last tag only the DOM's closing line break is
                // dropped; anything else stays.
                if (strspn(p, "\r\n") != strlen(p))
                    out.append(p);
                return;
            }
            out.append(p, next);
            p = next;
            afterContent = true;
            continue;
        }
        afterContent = false;
        const char *end = MarkupEnd(p);
        if (!end) {
            out.append(p);
            return;
        }
        depth = TagDepth(p, table, rows, depth);
        if (startsLine) {
            if (breakBefore)
                out.append("\r\n");
            if (depth > 0)
                out.append((size_t)depth, '\t');
        }
        out.append(p, end);
        if (*end == '<' && strncmp(end, "<![CDATA[", 9))
            out.append("\r\n");
        p = end;
    }
}
