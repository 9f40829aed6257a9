// PasswordCipher: the saved password of the remembered login. The password,
// as UTF-8 with its terminating zero and zero-padded to whole 8-byte blocks,
// is enciphered with Blowfish in ECB mode under a 7-byte user key and held
// as Base64 text. The user key ties the text to the Windows user name; there
// is no integrity check, so under another name it deciphers to a wrong text.
//
// The user key is built from a 7-byte constant, read from the environment
// variable TQ_PASSWORDKEY (14 hexadecimal digits) when the cipher is made;
// an unset or malformed value keeps the built-in constant.
#ifndef TQPWCIPHER_H
#define TQPWCIPHER_H

#include <windows.h>

#include <memory>
#include <string>

struct BF_CONTEXT;

class PasswordCipher {
public:
    static const size_t kKeyBytes = 7;

    explicit PasswordCipher(const wchar_t *windowsUser);
    ~PasswordCipher();
    PasswordCipher(const PasswordCipher &) = delete;
    PasswordCipher &operator=(const PasswordCipher &) = delete;

    // Runs the key schedule with the user key: the constant with its bytes
    // 1, 3 and 5 replaced by bytes 0, 2 and 4 of the UTF-8 form of the
    // user name, as far as the name reaches.
    void SetKeyForUser(const wchar_t *windowsUser);
    // The saved-password text of `password`; an empty or absent password
    // gives an empty text.
    std::wstring Encrypt(const wchar_t *password);
    // The password of a saved-password text, up to its first zero; an empty
    // text, or one that is not Base64 of whole 8-byte blocks, gives an empty
    // password.
    std::wstring Decrypt(const wchar_t *saved);

private:
    std::wstring m_user;
    unsigned char m_constant[kKeyBytes];
    std::unique_ptr<BF_CONTEXT> m_context;
};

#endif
