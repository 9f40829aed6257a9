// The remembered login: the CachedLogin record and its registry form under
// SOFTWARE\Ostrel\Quillet\Login (current user; reading falls back to the
// local machine, where an administrator can preset a login for every user).
#ifndef TQLOGINCACHE_H
#define TQLOGINCACHE_H

#include <windows.h>

#include <string>

struct CachedLogin {
    std::wstring savedPassword; // saved-password text (PasswordCipher); may be empty
    LONG port = 0;
    LONG savePassword = 0;
    std::wstring server;
    std::wstring userId;
    std::wstring userDN;
};

// Reads the remembered login into `login`: values that are missing leave
// their fields as they are. 0 when neither key opens (`login` unchanged),
// else 1.
int ReadLoginCache(CachedLogin *login);
// Writes the remembered login under the current user; "Size" only while
// the save flag is set and there is a saved password, else it is deleted.
// 0 when the key cannot be made, else 1.
int WriteLoginCache(const CachedLogin &login);
// Sets the remembered "UserDN" to the empty text (after a failed sign-in
// with a DN).
void ClearCachedUserDN();

#endif
