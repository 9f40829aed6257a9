// Bounded texts from peers (see convtext.h).
#include "convtext.h"

#include <string>

namespace {

bool IsControl(wchar_t c)
{
    // C0, DEL and C1 controls; the line and paragraph separators; the
    // bidirectional embeddings, overrides and isolates, which would turn
    // the rest of a caption around.
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

_bstr_t BoundedPeerText(const wchar_t *text, size_t limit)
{
    if (!text)
        return _bstr_t(L"");
    std::wstring out;
    size_t i = 0;
    for (; text[i] && out.size() < limit; i++)
        out.push_back(IsControl(text[i]) ? L' ' : text[i]);
    if (text[i]) {
        // Cut: room for the mark, and no high surrogate left without its pair.
        size_t keep = limit > 3 ? limit - 3 : 0;
        if (out.size() > keep)
            out.resize(keep);
        if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF)
            out.pop_back();
        out += L"...";
    }
    size_t first = out.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return _bstr_t(L"");
    size_t last = out.find_last_not_of(L' ');
    return _bstr_t(out.substr(first, last - first + 1).c_str());
}
