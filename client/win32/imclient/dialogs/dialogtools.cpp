// What the client's dialogs share (see dialogtools.h).
#include "dialogtools.h"

#include <vector>

#include "core/tqclres.h"
#include "tqatlwinbase.h"

void SetAppBigIcon(HWND dialog)
{
    // A shared icon is owned by the system, so it is not destroyed here.
    HICON icon = (HICON)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 0, 0,
                                   LR_DEFAULTSIZE | LR_SHARED);
    if (icon)
        SendMessageW(dialog, WM_SETICON, ICON_BIG, (LPARAM)icon);
}

_bstr_t ReadSecretField(HWND dialog, int id, int limit)
{
    // One more than limit, for the terminator: 16 characters need 17.
    std::vector<wchar_t> text(limit + 1, L'\0');
    GetDlgItemTextW(dialog, id, text.data(), limit + 1);
    _bstr_t value(text.data());
    SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    // This copy still holds the secret; wiping it is left to the caller, through WipeText.
    return value;
}

void WipeText(_bstr_t &text)
{
    // An empty holder may have no characters to write to.
    if (text.length())
        SecureZeroMemory((wchar_t *)text, text.length() * sizeof(wchar_t));
}

// Building from a plain pointer copies the characters, where copying the _bstr_t would share them.
_bstr_t OwnCopy(const _bstr_t &text) { return _bstr_t(text.length() ? (const wchar_t *)text : L""); }
