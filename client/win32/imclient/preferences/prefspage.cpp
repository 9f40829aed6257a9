// The page protocol's shared parts (see prefspage.h).
#include "prefspage.h"

#include <string>

#include "prefslinks.h"
#include "provcalls.h"

PrefsLinks g_prefsLinks;

void CPrefsPage::SetChanged()
{
    // The flag is set even without a window, when there is no dialog to tell. SendMessage returns
    // only after the dialog has handled the notice.
    m_changed = true;
    HWND page = PageHwnd();
    if (page)
        ::SendMessageW(::GetParent(page), WM_PREFS_PAGE_CHANGED, 0, 0);
}

bool IsItemChecked(HWND dialog, int id)
{
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void CheckItem(HWND dialog, int id, bool on)
{
    ::CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void EnableItem(HWND dialog, int id, bool on)
{
    ::EnableWindow(::GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

_bstr_t ItemText(HWND dialog, int id, int maxChars)
{
    // One character more than maxChars holds the terminator; the zero fill yields an empty text if
    // nothing is read.
    std::wstring text((size_t)maxChars + 1, L'\0');
    ::GetDlgItemTextW(dialog, id, &text[0], maxChars + 1);
    text.resize(wcslen(text.c_str()));
    return _bstr_t(text.c_str());
}

bool ItemNumber(HWND dialog, int id, int *value)
{
    _bstr_t text = ItemText(dialog, id, 19);
    const wchar_t *p = text.length() ? static_cast<const wchar_t *>(text) : L"";
    const wchar_t *start = p;
    if (*p == L'-' || *p == L'+')
        ++p;
    if (!*p)
        return false;
    long long n = 0;
    for (; *p; ++p) {
        if (*p < L'0' || *p > L'9')
            return false;
        // Digits stop being added once n reaches 100000000000, so n cannot overflow, yet the rest
        // are still checked. Nineteen nines stop at 999999999999 and are then capped at INT_MAX.
        if (n < 100000000000LL)
            n = n * 10 + (*p - L'0');
    }
    if (*start == L'-')
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    if (n < INT_MIN)
        n = INT_MIN;
    *value = (int)n;
    return true;
}

bool ServerWriteKept(HRESULT hr)
{
    if (SUCCEEDED(hr) || hr == PREFS_E_NOT_SIGNED_IN)
        return true;
    // Without a settings object there is nothing to read again, but the write still counts as
    // refused.
    if (CComPtr<ITQUserSettings> settings = PrefsStore::UserSettings())
        ProvUserSettingsRefreshClientSettings(settings);
    return false;
}
