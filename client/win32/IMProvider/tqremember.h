// The provider's members for the remembered login and single sign-on, as
// functions of the state the provider keeps: its remembered login, its
// password cipher and the credential-store client. The provider object
// answers its members through these.
#ifndef TQREMEMBER_H
#define TQREMEMBER_H

#include <windows.h>
#include <oleauto.h>

#include "tqcredstore.h"
#include "tqlogincache.h"
#include "tqpwcipher.h"

// What the provider knows of the current user's CanRememberPassword when a
// member asks.
enum RememberAnswer {
    RememberNotAsked,  // no current user, or the provider is marked disconnected
    RememberAllowed,   // the user's answer is non-zero
    RememberForbidden, // the user's answer is 0
    RememberUnknown    // the call failed
};

// CachePassword: the save flag becomes `cache` unless the server forbids
// saved passwords (an answer that cannot be had does not forbid); the
// remembered login is written. Always S_OK.
HRESULT tqRememberCachePassword(CachedLogin &login, LONG cache, RememberAnswer answer);
// SetCachedPassword: a forbidding answer clears the save flag; the saved
// password becomes the enciphered form of `password`; the remembered login
// is written. Always S_OK.
HRESULT tqRememberSetCachedPassword(CachedLogin &login, PasswordCipher &cipher, BSTR password,
                                    RememberAnswer answer);
// GetSSOCredentials: the stored credential as two new texts; E_FAIL (outs
// null) when there is none or no store.
HRESULT tqRememberGetSSOCredentials(const CredentialStoreClient &store, BSTR *userId, BSTR *password);
// SetSSOCredentials: stores `userId` with `password`, or with the saved
// password when `password` is empty; the saved password in memory becomes
// the enciphered form of what was stored. S_OK, or E_INVALIDARG (nothing
// stored, nothing changed) when a text does not fit the store's record.
HRESULT tqRememberSetSSOCredentials(const CredentialStoreClient &store, CachedLogin &login,
                                    PasswordCipher &cipher, BSTR userId, BSTR password);
// SetSSOPassword: stores the remembered user id with `password`; the saved
// password in memory becomes its enciphered form. S_OK, or E_INVALIDARG as
// SetSSOCredentials.
HRESULT tqRememberSetSSOPassword(const CredentialStoreClient &store, CachedLogin &login,
                                 PasswordCipher &cipher, BSTR password);
// IsSSOInstalled: 1 when the store can be bound, else 0.
HRESULT tqRememberIsSSOInstalled(const CredentialStoreClient &store, LONG *installed);
// StoreSSOCredentials: non-zero stores the remembered user id and saved
// password (E_INVALIDARG when they do not fit the store's record), 0
// removes the stored credential; else S_OK.
HRESULT tqRememberStoreSSOCredentials(const CredentialStoreClient &store, const CachedLogin &login,
                                      PasswordCipher &cipher, LONG storeFlag);

#endif
