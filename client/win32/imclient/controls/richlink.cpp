/*
 * Sorts a link by its prefix, ignoring case, into web, mail or refused, and builds the string to
 * open. Whatever matches no listed prefix is refused.
 */
#include "richlink.h"

#include <wchar.h>

namespace {

bool StartsWith(const wchar_t *text, const wchar_t *prefix)
{
    size_t n = wcslen(prefix);
    return _wcsnicmp(text, prefix, n) == 0;
}

// Something after the prefix, without control characters.
bool RestIsAddress(const wchar_t *rest)
{
    if (!*rest)
        return false;
    for (const wchar_t *p = rest; *p; p++) {
        if (*p < 0x20 || *p == 0x7F)
            return false;
    }
    return true;
}

} // namespace

RichLinkKind ClassifyRichLink(const wchar_t *link, _bstr_t *target)
{
    // Cleared first, so a refused link leaves an empty target.
    if (target)
        *target = L"";
    if (!link)
        return RICH_LINK_REFUSED;
    struct {
        const wchar_t *prefix;
        RichLinkKind kind;
        const wchar_t *scheme; // put before the link when opened
    } const kinds[] = {
        {L"http://", RICH_LINK_WEB, L""},
        {L"https://", RICH_LINK_WEB, L""},
        {L"www.", RICH_LINK_WEB, L"http://"},
        {L"mailto:", RICH_LINK_MAIL, L""},
    };
    for (const auto &k : kinds) {
        if (StartsWith(link, k.prefix) && RestIsAddress(link + wcslen(k.prefix))) {
            if (target)
                *target = _bstr_t(k.scheme) + link;
            return k.kind;
        }
    }
    return RICH_LINK_REFUSED;
}
