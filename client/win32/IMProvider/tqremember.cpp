// The remembered-login members: the save-flag rules, the saved password kept
// in memory until the next registry write, and the credential store.
#include "tqremember.h"

#include <string>

namespace {

// Wipes a plain password copy when it goes.
class PlainText {
public:
    explicit PlainText(std::wstring text) : m_text(std::move(text)) {}
    ~PlainText()
    {
        if (!m_text.empty())
            SecureZeroMemory(&m_text[0], m_text.size() * sizeof(wchar_t));
    }
    PlainText(const PlainText &) = delete;
    PlainText &operator=(const PlainText &) = delete;
    const wchar_t *c_str() const { return m_text.c_str(); }
    bool empty() const { return m_text.empty(); }

private:
    std::wstring m_text;
};

std::wstring TextOf(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

} // namespace

HRESULT tqRememberCachePassword(CachedLogin &login, LONG cache, RememberAnswer answer)
{
    login.savePassword = answer == RememberForbidden ? 0 : cache;
    WriteLoginCache(login);
    return S_OK;
}

HRESULT tqRememberSetCachedPassword(CachedLogin &login, PasswordCipher &cipher, BSTR password,
                                    RememberAnswer answer)
{
    if (answer == RememberForbidden)
        login.savePassword = 0;
    PlainText plain(TextOf(password));
    login.savedPassword = cipher.Encrypt(plain.c_str());
    WriteLoginCache(login);
    return S_OK;
}

HRESULT tqRememberGetSSOCredentials(const CredentialStoreClient &store, BSTR *userId, BSTR *password)
{
    if (userId)
        *userId = nullptr;
    if (password)
        *password = nullptr;
    if (!userId || !password)
        return E_POINTER;
    std::wstring id, secret;
    bool found = store.Get(&id, &secret);
    PlainText plain(std::move(secret));
    if (!found)
        return E_FAIL;
    *userId = SysAllocStringLen(id.c_str(), static_cast<UINT>(id.size()));
    *password = SysAllocString(plain.c_str());
    if (!*userId || !*password) {
        SysFreeString(*userId);
        SysFreeString(*password);
        *userId = *password = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT tqRememberSetSSOCredentials(const CredentialStoreClient &store, CachedLogin &login,
                                    PasswordCipher &cipher, BSTR userId, BSTR password)
{
    PlainText plain(SysStringLen(password) ? TextOf(password) : cipher.Decrypt(login.savedPassword.c_str()));
    const std::wstring id = TextOf(userId);
    store.Set(id.c_str(), plain.c_str());
    login.savedPassword = cipher.Encrypt(plain.c_str());
    return S_OK;
}

HRESULT tqRememberSetSSOPassword(const CredentialStoreClient &store, CachedLogin &login,
                                 PasswordCipher &cipher, BSTR password)
{
    PlainText plain(TextOf(password));
    store.Set(login.userId.c_str(), plain.c_str());
    login.savedPassword = cipher.Encrypt(plain.c_str());
    return S_OK;
}

HRESULT tqRememberIsSSOInstalled(const CredentialStoreClient &store, LONG *installed)
{
    if (!installed)
        return E_POINTER;
    *installed = store.IsCredentialStoreInstalled() ? 1 : 0;
    return S_OK;
}

HRESULT tqRememberStoreSSOCredentials(const CredentialStoreClient &store, const CachedLogin &login,
                                      PasswordCipher &cipher, LONG storeFlag)
{
    if (!storeFlag) {
        store.Remove();
        return S_OK;
    }
    PlainText plain(cipher.Decrypt(login.savedPassword.c_str()));
    store.Set(login.userId.c_str(), plain.c_str());
    return S_OK;
}
