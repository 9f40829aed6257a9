// The remembered-login members: the save-flag rules, the saved password kept
// in memory until the next registry write, and the credential store.
#include "tqremember.h"

#include <string>

#include "tqsecret.h"

namespace {

std::wstring TextOf(BSTR text)
{
    // SysStringLen reads the length prefix, so a text with zeros inside is copied whole.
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
    // The temporary from TextOf binds to the rvalue constructor, which copies it in and wipes it,
    // so no readable copy is left in freed memory.
    CTQSecret plain(TextOf(password));
    // Encrypt gives an empty text for an empty password, so a null BSTR clears the saved one. This
    // happens under a forbidding answer too, which changes only the flag.
    login.savedPassword = cipher.Encrypt(plain.c_str());
    WriteLoginCache(login);
    return S_OK;
}

HRESULT tqRememberGetSSOCredentials(const CredentialStoreClient &store, BSTR *userId, BSTR *password)
{
    // Each out is cleared before the pointer check, so E_POINTER for one still leaves the other
    // null.
    if (userId)
        *userId = nullptr;
    if (password)
        *password = nullptr;
    if (!userId || !password)
        return E_POINTER;
    std::wstring id, secret;
    bool found = store.Get(&id, &secret);
    // Taken over before `found` is looked at, so the text is wiped on the failure path as well.
    CTQSecret plain(std::move(secret));
    if (!found)
        return E_FAIL;
    *userId = SysAllocStringLen(id.c_str(), static_cast<UINT>(id.size()));
    *password = SysAllocString(plain.c_str());
    if (!*userId || !*password) {
        // SysFreeString accepts null, so whichever text was made is freed and the caller gets both
        // or neither.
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
    // SysStringLen of null is 0, so a null and an empty password both fall back to the saved one.
    CTQSecret plain(SysStringLen(password) ? TextOf(password) : cipher.Decrypt(login.savedPassword.c_str()));
    const std::wstring id = TextOf(userId);
    if (!CredentialStoreClient::Fits(id.c_str(), plain.c_str()))
        return E_INVALIDARG;
    store.Set(id.c_str(), plain.c_str());
    // Changed in memory only: unlike tqRememberSetCachedPassword, this path does not call
    // WriteLoginCache.
    login.savedPassword = cipher.Encrypt(plain.c_str());
    return S_OK;
}

HRESULT tqRememberSetSSOPassword(const CredentialStoreClient &store, CachedLogin &login,
                                 PasswordCipher &cipher, BSTR password)
{
    CTQSecret plain(TextOf(password));
    // An empty password is not replaced by the saved one here, as tqRememberSetSSOCredentials
    // would do.
    if (!CredentialStoreClient::Fits(login.userId.c_str(), plain.c_str()))
        return E_INVALIDARG;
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
    CTQSecret plain(cipher.Decrypt(login.savedPassword.c_str()));
    if (!CredentialStoreClient::Fits(login.userId.c_str(), plain.c_str()))
        return E_INVALIDARG;
    store.Set(login.userId.c_str(), plain.c_str());
    return S_OK;
}
