// The registry form of the remembered login: REG_SZ texts written with their
// terminator, the port and the save flag as decimal text, the saved password
// as its UTF-16 characters in a REG_BINARY value.
#include "tqlogincache.h"

#include <cwchar>
#include <vector>

namespace {

const wchar_t kParentKey[] = L"SOFTWARE\\Ostrel\\Quillet";
const wchar_t kLoginKey[] = L"SOFTWARE\\Ostrel\\Quillet\\Login";
const wchar_t kLoginSubkey[] = L"Login";

// Characters read of a value (a 500-byte buffer with its terminator).
const DWORD kTextChars = 249;
// The saved password in the protected form is longer than any other value
// (a sealed blob in Base64).
const DWORD kSavedPasswordChars = 4095;

class RegKey {
public:
    RegKey() : m_key(nullptr) {}
    ~RegKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;
    HKEY *operator&() { return &m_key; }
    operator HKEY() const { return m_key; }

private:
    HKEY m_key;
};

// A value as text, up to `chars` characters; false when it is missing or
// longer (the field then stays as it was).
bool ReadText(HKEY key, const wchar_t *name, std::wstring *out, DWORD chars = kTextChars)
{
    // Cleared, with room for the terminator and one more so that a value
    // stored without its terminator still ends.
    std::vector<wchar_t> buffer(chars + 2, L'\0');
    DWORD size = (chars + 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    out->assign(buffer.data());
    return true;
}

bool ReadNumber(HKEY key, const wchar_t *name, LONG *out)
{
    std::wstring text;
    if (!ReadText(key, name, &text))
        return false;
    *out = static_cast<LONG>(wcstol(text.c_str(), nullptr, 10));
    return true;
}

void WriteText(HKEY key, const wchar_t *name, const std::wstring &text, DWORD type = REG_SZ)
{
    RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

} // namespace

int ReadLoginCache(CachedLogin *login)
{
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLoginKey, 0, KEY_READ, &key) != ERROR_SUCCESS &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLoginKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    ReadText(key, L"Address", &login->server);
    ReadText(key, L"UserID", &login->userId);
    ReadText(key, L"UserDN", &login->userDN);
    ReadNumber(key, L"Port", &login->port);
    ReadNumber(key, L"SizeOn", &login->savePassword);
    ReadText(key, L"Size", &login->savedPassword, kSavedPasswordChars);
    return 1;
}

int WriteLoginCache(const CachedLogin &login)
{
    RegKey parent, key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kParentKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                        nullptr) != ERROR_SUCCESS)
        return 0;
    if (RegCreateKeyExW(parent, kLoginSubkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 1;
    WriteText(key, L"UserID", login.userId);
    WriteText(key, L"UserDN", login.userDN);
    WriteText(key, L"Address", login.server);
    WriteText(key, L"Port", std::to_wstring(login.port));
    WriteText(key, L"SizeOn", login.savePassword ? L"1" : L"0");
    if (login.savePassword && !login.savedPassword.empty())
        WriteText(key, L"Size", login.savedPassword, REG_BINARY);
    else
        RegDeleteValueW(key, L"Size");
    return 1;
}

void ClearCachedUserDN()
{
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLoginKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
        WriteText(key, L"UserDN", std::wstring());
}
