// Checks of plug-in descriptions (see plugincheck.h).
#include "plugincheck.h"

#include <windows.h>
#include <objbase.h>
#include <wchar.h>

bool ResolvePluginPath(const std::wstring &folder, const std::wstring &value, std::wstring &path)
{
    path.clear();
    if (value.empty() || value.find_first_of(L":\0", 0, 2) != std::wstring::npos || value[0] == L'\\' ||
        value[0] == L'/')
        return false;
    // Each component must be a name: not empty, not "." or "..", not only
    // dots and blanks (which the system would read as such).
    std::wstring normal;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = value.size();
        std::wstring part = value.substr(start, end - start);
        if (part.empty() || part.find_first_not_of(L". ") == std::wstring::npos)
            return false;
        for (wchar_t c : part)
            if (c < 32 || wcschr(L"<>\"|?*", c))
                return false;
        if (!normal.empty())
            normal += L'\\';
        normal += part;
        start = end + 1;
    }
    if (folder.size() + normal.size() > 259)
        return false;
    path = folder + normal;
    return true;
}

bool ResolvePluginImage(const std::wstring &folder, const std::wstring &value, std::wstring &image)
{
    image.clear();
    if (value.empty())
        return true;
    size_t bar = value.find(L'|');
    if (bar == std::wstring::npos)
        return ResolvePluginPath(folder, value, image);
    std::wstring number = value.substr(bar + 1);
    if (number.empty() || number.size() > 5 || number.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    std::wstring library;
    if (!ResolvePluginPath(folder, value.substr(0, bar), library) || library.size() + 1 + number.size() > 259)
        return false;
    image = library + L"|" + number;
    return true;
}

bool CheckPluginClassId(const std::wstring &value, std::wstring &clean)
{
    clean.clear();
    std::wstring braced = value.size() == 36 ? L"{" + value + L"}" : value;
    if (braced.size() != 38 || braced[0] != L'{' || braced[37] != L'}')
        return false;
    for (size_t i = 1; i < 37; i++) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? braced[i] != L'-' : !iswxdigit(braced[i]))
            return false;
    }
    CLSID id;
    wchar_t text[40];
    if (FAILED(CLSIDFromString(braced.c_str(), &id)) || !StringFromGUID2(id, text, 40))
        return false;
    clean.assign(text + 1, 36);
    return true;
}

bool IsShellSafeLink(const wchar_t *url)
{
    if (!url)
        return false;
    for (const wchar_t *scheme : {L"http://", L"https://", L"mailto:"}) {
        size_t n = wcslen(scheme);
        if (!_wcsnicmp(url, scheme, n) && url[n])
            return true;
    }
    return false;
}
