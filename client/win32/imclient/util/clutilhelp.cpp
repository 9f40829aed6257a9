/*
 * Builds the address of the help page from the language and region codes of the interface and
 * hands it to the shell, which opens it in the browser.
 */
#include "clutilhelp.h"

#include "core/clientseams.h"
#include "core/tqlanglib.h"

#include <stdio.h>

namespace {

// The help page's address; %ls is the language tag.
const wchar_t kHelpAddress[] = L"https://help.ostrel.com/quillet/%ls/index.html";

struct HelpLanguage {
    const wchar_t *language;
    const wchar_t *tag;
};

const HelpLanguage kHelpLanguages[] = {
    {L"ar", L"ar-ar"}, {L"cs", L"cs-cz"}, {L"da", L"da-dk"}, {L"de", L"de-de"}, {L"es", L"es-es"},
    {L"fi", L"fi-fi"}, {L"fr", L"fr-fr"}, {L"he", L"he-il"}, {L"hu", L"hu-hu"}, {L"it", L"it-it"},
    {L"ja", L"ja-jp"}, {L"ko", L"ko-ko"}, {L"nl", L"nl-nl"}, {L"no", L"no-no"}, {L"pl", L"pl-pl"},
    {L"pt", L"pt-br"}, {L"ru", L"ru-ru"}, {L"sv", L"sv-se"},
};

} // namespace

_bstr_t GetHelpLanguageCode()
{
    const wchar_t *language = g_languageCode, *region = g_regionCode;
    for (const HelpLanguage &h : kHelpLanguages)
        if (!_wcsicmp(language, h.language))
            return _bstr_t(h.tag);
    // Chinese is the one language here split by region; a region other than cn or tw falls through
    // to English.
    if (!_wcsicmp(language, L"zh")) {
        if (!_wcsicmp(region, L"cn"))
            return _bstr_t(L"zh-cn");
        if (!_wcsicmp(region, L"tw"))
            return _bstr_t(L"zh-tw");
    }
    return _bstr_t(L"en-us");
}

void OpenHelpPage()
{
    _bstr_t tag = GetHelpLanguageCode();
    wchar_t address[100];
    _snwprintf(address, 100, kHelpAddress, (const wchar_t *)tag);
    // _snwprintf writes no terminator when the text fills the buffer, so the last character is set
    // by hand.
    address[99] = 0;
    g_clientSeams.shellExecute(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
}
