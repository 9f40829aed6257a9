// Addresses handed to the shell from the conversation windows (e-mail to
// participants, web meetings, the feedback page): only web (http, https)
// and mail (mailto) addresses, exactly as given, with no spaces, quotes,
// angle brackets or control characters; anything else is refused.
#ifndef SHELLLINKS_H
#define SHELLLINKS_H

#include <windows.h>

#include <string>
#include <vector>

// Whether `address` may go to the shell as it stands.
bool IsShellSafeAddress(const wchar_t *address);

// Opens the address with the shell (`verb`, null for the default) shown
// normally; false when refused or when the shell fails.
bool OpenAddressWithShell(HWND owner, const wchar_t *address, const wchar_t *verb);

// Whether `address` is a plain e-mail address: one "@" with text on both
// sides and no character that would add a recipient, a header or a
// parameter to a mailto link.
bool IsPlainMailAddress(const std::wstring &address);

// "mailto:" and the plain addresses joined by ","; the others are left
// out. Empty when none is plain.
std::wstring BuildMailtoLink(const std::vector<std::wstring> &addresses);

#endif
