/*
 * Decides which addresses may reach the shell, and opens or builds them. OpenAddressWithShell asks
 * IsShellSafeAddress first, and that one combines ClassifyRichLink with its own character check.
 * Mail links are put together separately, from addresses that pass IsPlainMailAddress.
 */
#include "shelllinks.h"

#include <comdef.h>

#include "controls/richlink.h"
#include "core/clientseams.h"

bool IsShellSafeAddress(const wchar_t *address)
{
    if (!address || !*address)
        return false;
    _bstr_t target;
    if (ClassifyRichLink(address, &target) == RICH_LINK_REFUSED)
        return false;
    // Exactly the address: a "www." form would be opened as another text.
    if (wcscmp((const wchar_t *)target, address) != 0)
        return false;
    for (const wchar_t *p = address; *p; p++) {
        if (*p <= 0x20 || *p == 0x7F || *p == L'"' || *p == L'<' || *p == L'>' || *p == L'\\' || *p == L'^' ||
            *p == L'`' || *p == L'|')
            return false;
    }
    return true;
}

bool OpenAddressWithShell(HWND owner, const wchar_t *address, const wchar_t *verb)
{
    if (!IsShellSafeAddress(address))
        return false;
    HINSTANCE result = g_clientSeams.shellExecute(owner, verb, address, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32; the others are error codes.
    return (INT_PTR)result > 32;
}

bool IsPlainMailAddress(const std::wstring &address)
{
    size_t at = address.find(L'@');
    // In "a@b" the sign is at index 1 of 3 characters and passes; "@b" and "a@" fail.
    if (at == std::wstring::npos || at == 0 || at + 1 == address.size() || address.find(L'@', at + 1) != std::wstring::npos)
        return false;
    for (wchar_t c : address) {
        if (c <= 0x20 || c == 0x7F || wcschr(L",;?&#%\"<>()[]\\:/|^`", c))
            return false;
    }
    return true;
}

std::wstring BuildMailtoLink(const std::vector<std::wstring> &addresses)
{
    std::wstring link;
    for (const std::wstring &address : addresses) {
        if (!IsPlainMailAddress(address))
            continue;
        // Only an accepted address adds the prefix or a comma, so skipped ones leave no gap.
        link += link.empty() ? L"mailto:" : L",";
        link += address;
    }
    return link;
}
