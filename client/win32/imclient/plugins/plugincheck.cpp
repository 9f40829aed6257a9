// Checks of plug-in descriptions (see plugincheck.h).
#include "plugincheck.h"

#include <wchar.h>

namespace {

// Judges the texts of a description: each check answers yes or no, and the path, picture and class
// checks also write a cleaned value, left empty when they refuse. The picture check hands its file
// part to the path check. Words, link schemes and language codes share one prefix comparison that
// folds ASCII letters only, so the answer does not depend on the locale.
wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? (wchar_t)(c - L'A' + L'a') : c; }

// Whether the first `n` characters of `text` are `word`, without regard to
// ASCII letter case (a shorter text is not).
bool StartsNoCase(const wchar_t *text, const wchar_t *word, size_t n)
{
    // The end of the text is tested first, so a text shorter than n is never read past its
    // terminator.
    for (size_t i = 0; i < n; i++)
        if (!text[i] || AsciiLower(text[i]) != AsciiLower(word[i]))
            return false;
    return true;
}

bool IsWord(const wchar_t *text, const wchar_t *word)
{
    size_t n = wcslen(word);
    return text && StartsNoCase(text, word, n) && !text[n];
}

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

} // namespace

bool ResolvePluginPath(const std::wstring &folder, const std::wstring &value, std::wstring &path)
{
    path.clear();
    // The explicit length 2 makes the null character part of the set; an embedded one would
    // otherwise cut the path short once it is passed on as a C string.
    if (value.empty() || value.find_first_of(L":\0", 0, 2) != std::wstring::npos || value[0] == L'\\' ||
        value[0] == L'/')
        return false;
    // Each component must be a name: not empty, not "." or "..", not only
    // dots and blanks (which the system would read as such).
    std::wstring normal;
    size_t start = 0;
    // With <= a trailing separator still yields a last, empty component: "lib\" has size 4, start
    // becomes 4, and the empty part is refused.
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
    // 259 characters and the terminating null fill MAX_PATH (260).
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
    // The first bar splits, so "a.dll|1|2" leaves "1|2" as the number and is refused.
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
    // A bare identifier gets braces, so both forms are checked at the same positions.
    std::wstring braced = value.size() == 36 ? L"{" + value + L"}" : value;
    if (braced.size() != 38 || braced[0] != L'{' || braced[37] != L'}')
        return false;
    for (size_t i = 1; i < 37; i++) {
        // The brace takes index 0, so 8-4-4-4-12 digits put the dashes at 9, 14, 19 and 24.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? braced[i] != L'-' : !IsHexDigit(braced[i]))
            return false;
    }
    clean = braced.substr(1, 36);
    for (wchar_t &c : clean)
        if (c >= L'a' && c <= L'f')
            c = (wchar_t)(c - L'a' + L'A');
    return true;
}

bool IsShellSafeLink(const wchar_t *url)
{
    if (!url)
        return false;
    for (const wchar_t *scheme : {L"http://", L"https://", L"mailto:"}) {
        size_t n = wcslen(scheme);
        if (StartsNoCase(url, scheme, n) && url[n])
            return true;
    }
    return false;
}

PluginActionPlace ReadPluginActionPlace(const wchar_t *context, const wchar_t *main, const wchar_t *conversation,
                                        const wchar_t *menu, const wchar_t *pane)
{
    PluginActionPlace place;
    place.contactContext = IsWord(context, L"contact");
    place.folderContext = IsWord(context, L"folder");
    place.inMainWindow = !IsWord(main, L"false");
    place.inConversation = IsWord(conversation, L"true");
    // An empty "menu" counts as absent: context "contact" alone gives 0, together with menu "yes"
    // it gives 1.
    place.inMenus = menu && *menu ? !IsWord(menu, L"false") : !(place.contactContext || place.folderContext);
    place.inPanes = IsWord(pane, L"true");
    return place;
}

bool PluginTextReplaces(bool chosen, const wchar_t *language, const wchar_t *ownLanguage, const wchar_t *ownRegion)
{
    const size_t length = language ? wcslen(language) : 0;
    if (!length)
        return !chosen;
    std::wstring own = ownLanguage ? ownLanguage : L"";
    if (length == 4 && ownRegion)
        own += ownRegion;
    // A match replaces even a text chosen earlier. Own "de" and "ch" match "de" and "DECH";
    // without a region, no four-character language can match.
    return (length == 2 || length == 4) && own.size() == length && StartsNoCase(language, own.c_str(), length);
}
