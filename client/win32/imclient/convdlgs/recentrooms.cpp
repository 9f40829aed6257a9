/*
 * Rewrites the recent-rooms text by splitting it at the separators, putting the new name in front
 * and joining the names again, with long names cut on both paths so that they still compare equal.
 */
#include "recentrooms.h"

#include <wchar.h>

namespace {

std::wstring Cut(const std::wstring &name)
{
    return name.size() > RECENT_ROOM_NAME_MAX ? name.substr(0, RECENT_ROOM_NAME_MAX) : name;
}

bool SameName(const std::wstring &a, const std::wstring &b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

} // namespace

std::vector<std::wstring> SplitRecentRooms(const wchar_t *list)
{
    std::vector<std::wstring> names;
    if (!list || !*list)
        return names;
    std::wstring text(list);
    size_t start = 0;
    for (;;) {
        size_t at = text.find(L"~~", start);
        // For "a~~b" the first pass finds 1 and takes "a", then starts at 3 and takes "b"; a
        // separator at the end yields a last empty name.
        names.push_back(Cut(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start)));
        if (at == std::wstring::npos)
            break;
        start = at + 2;
    }
    return names;
}

std::wstring JoinRecentRooms(const std::wstring &name, const std::vector<std::wstring> &others)
{
    std::wstring first = Cut(name);
    std::wstring out = first;
    int appended = 0;
    for (const std::wstring &other : others) {
        // The new name fills one place of four, and skipped duplicates do not count.
        if (appended == RECENT_ROOMS_MAX - 1)
            break;
        if (SameName(other, first))
            continue;
        out += L"~~";
        out += other;
        appended++;
    }
    return out;
}

bool AddRecentChatRoom(const _bstr_t &name, _bstr_t &list)
{
    const wchar_t *n = name.length() ? (const wchar_t *)name : L"";
    if (!list.length()) {
        list = _bstr_t(Cut(n).c_str());
        return true;
    }
    if (_wcsicmp((const wchar_t *)list, n) == 0)
        return false;
    list = _bstr_t(JoinRecentRooms(n, SplitRecentRooms(list)).c_str());
    return true;
}
