// Spelling out the characters that would not show as themselves (see
// spellout.h).
#include "spellout.h"

#include <wchar.h>

#include <algorithm>
#include <iterator>

namespace {

struct Range {
    unsigned long first, last;
};

// Sorted and apart. Controls (Cc), format characters (Cf), line and
// paragraph separators, spaces other than U+0020 (Zs), characters that are
// ignored when drawn (fillers, variation selectors, the combining grapheme
// joiner), surrogates, noncharacters and the replacement objects.
const Range kSpelledOut[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800},   {0x3000, 0x3000},   {0x3164, 0x3164},
    {0xD800, 0xDFFF},   {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFFC},   {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

} // namespace

bool IsSpelledOutCharacter(unsigned long c)
{
    // Each plane's last two code points are noncharacters.
    if ((c & 0xFFFE) == 0xFFFE)
        return true;
    const Range *end = std::end(kSpelledOut);
    const Range *r = std::lower_bound(std::begin(kSpelledOut), end, c,
                                      [](const Range &range, unsigned long value) { return range.last < value; });
    return r != end && r->first <= c;
}

std::wstring SpellOutHiddenCharacters(const std::wstring &text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned long c = text[i];
        size_t units = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        if (IsSpelledOutCharacter(c)) {
            wchar_t code[16];
            swprintf(code, 16, L"<U+%04lX>", c);
            out += code;
        } else {
            out.append(text, i, units);
        }
        i += units - 1;
    }
    return out;
}
