// PasswordCipher: the saved password of the remembered login.
//
// It is written in the protected form: the password's UTF-8 bytes sealed by
// the per-user data protection of Windows (CryptProtectData), held as
// "DP1:" and the Base64 of the sealed blob. Only the same Windows account
// opens it.
//
// The old form is still read, from values saved before and from machine
// presets: the password as UTF-8 with its terminating zero, zero-padded to
// whole 8-byte blocks, Blowfish in ECB mode under a 7-byte user key, held
// as Base64 (never with a colon, so the two forms cannot be confused). The
// user key ties that text to the Windows user name; there is no integrity
// check, so under another name it deciphers to a wrong text. The key is
// built from a 7-byte constant (14 hexadecimal digits): in test builds the
// environment variable TQ_PASSWORDKEY (tqseams.h), else the value
// "PasswordKey" under SOFTWARE\Ostrel\Quillet (current user, then local
// machine), else the built-in constant; it is read when the cipher is made.
#ifndef TQPWCIPHER_H
#define TQPWCIPHER_H

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

struct BF_CONTEXT;

// One object may serve several threads at once: the Blowfish context of
// the old form is keyed and used under the object's own lock.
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
    // The saved-password text of `password` in the protected form; an empty
    // or absent password, or one that cannot be sealed, gives an empty text.
    std::wstring Encrypt(const wchar_t *password);
    // The password of a saved-password text of either form. An empty text,
    // a sealed blob that does not open, or an old-form text that is not
    // Base64 of whole 8-byte blocks gives an empty password.
    std::wstring Decrypt(const wchar_t *saved);
    // Whether `saved` is a non-empty text of the old form (rewritten in the
    // protected form at the next save).
    static bool IsOldForm(const wchar_t *saved);
    // The old form of `password` (as values saved before were written).
    std::wstring EncryptOldForm(const wchar_t *password);

private:
    void SetKeyLocked(const wchar_t *windowsUser);

    std::wstring m_user;
    unsigned char m_constant[kKeyBytes];
    std::mutex m_contextLock;
    std::unique_ptr<BF_CONTEXT> m_context;
};

#endif
