// PasswordCipher: the saved password of the remembered login. The password
// (UTF-8 with its terminating zero) is protected with the current Windows
// user's data-protection key (CryptProtectData) and held as Base64 text, so
// it opens only for the same Windows user on the same machine.
#ifndef TQPWCIPHER_H
#define TQPWCIPHER_H

#include <windows.h>

#include <string>

class PasswordCipher {
public:
    // The saved-password text of `password`; an empty or absent password, or
    // one that cannot be protected, gives an empty text.
    std::wstring Encrypt(const wchar_t *password) const;
    // The password of a saved-password text; an empty text, or one that does
    // not open for this user, gives an empty password.
    std::wstring Decrypt(const wchar_t *saved) const;
};

#endif
