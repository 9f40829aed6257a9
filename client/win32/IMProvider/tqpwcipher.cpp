// The saved password: UTF-8, the user's data-protection key, Base64 without
// line breaks. Plain copies are wiped before their memory goes.
#include "tqpwcipher.h"

#include <wincrypt.h>

#include <vector>

namespace {

const wchar_t kDescription[] = L"Quillet saved password";

// Wipes a byte buffer before it is freed.
class WipedBytes {
public:
    explicit WipedBytes(size_t size) : m_bytes(size, 0) {}
    ~WipedBytes() { SecureZeroMemory(m_bytes.data(), m_bytes.size()); }
    WipedBytes(const WipedBytes &) = delete;
    WipedBytes &operator=(const WipedBytes &) = delete;
    BYTE *data() { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }

private:
    std::vector<BYTE> m_bytes;
};

void FreeBlob(DATA_BLOB &blob, bool wipe)
{
    if (blob.pbData && wipe)
        SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    blob.pbData = nullptr;
}

} // namespace

std::wstring PasswordCipher::Encrypt(const wchar_t *password) const
{
    if (!password || !*password)
        return std::wstring();
    int length = WideCharToMultiByte(CP_UTF8, 0, password, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::wstring();
    WipedBytes utf8(length);
    WideCharToMultiByte(CP_UTF8, 0, password, -1, reinterpret_cast<char *>(utf8.data()), length, nullptr,
                        nullptr);
    DATA_BLOB plain = {static_cast<DWORD>(utf8.size()), utf8.data()};
    DATA_BLOB sealed = {};
    if (!CryptProtectData(&plain, kDescription, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed))
        return std::wstring();
    std::wstring text;
    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    if (CryptBinaryToStringW(sealed.pbData, sealed.cbData, flags, nullptr, &chars) && chars) {
        text.resize(chars);
        if (CryptBinaryToStringW(sealed.pbData, sealed.cbData, flags, &text[0], &chars))
            text.resize(chars);
        else
            text.clear();
    }
    FreeBlob(sealed, false);
    return text;
}

std::wstring PasswordCipher::Decrypt(const wchar_t *saved) const
{
    if (!saved || !*saved)
        return std::wstring();
    DWORD size = 0;
    if (!CryptStringToBinaryW(saved, 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr) || !size)
        return std::wstring();
    std::vector<BYTE> bytes(size);
    if (!CryptStringToBinaryW(saved, 0, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr, nullptr))
        return std::wstring();
    DATA_BLOB sealed = {size, bytes.data()};
    DATA_BLOB plain = {};
    if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return std::wstring();
    std::wstring password;
    // The text up to its first zero byte (the terminator is part of it).
    DWORD used = 0;
    while (used < plain.cbData && plain.pbData[used])
        ++used;
    if (used) {
        int chars = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<char *>(plain.pbData), used, nullptr, 0);
        if (chars > 0) {
            password.resize(chars);
            MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<char *>(plain.pbData), used, &password[0], chars);
        }
    }
    FreeBlob(plain, true);
    return password;
}
