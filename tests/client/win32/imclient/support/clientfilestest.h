// What the tests of the client's files share.
#ifndef CLIENTFILESTEST_H
#define CLIENTFILESTEST_H

#include <windows.h>

#include <string>

namespace cft {

// How often `what` occurs in `text` (overlaps counted).
inline size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// A text in a code page (CP_ACP, CP_UTF8).
inline std::string Bytes(const std::wstring &text, UINT codePage)
{
    int n = WideCharToMultiByte(codePage, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

} // namespace cft

#endif
