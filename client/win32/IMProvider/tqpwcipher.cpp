// The saved password: UTF-8 in zero-padded 8-byte blocks, Blowfish in ECB
// mode under the user key, Base64 without line breaks. Plain copies and key
// material are wiped before their memory goes.
#include "tqpwcipher.h"

#include <wincrypt.h>

#include <vector>

#include "toolkit/blowfish.h"

namespace {

const wchar_t kKeySetting[] = L"TQ_PASSWORDKEY";
// Built-in key constant, used while TQ_PASSWORDKEY is unset or malformed.
const unsigned char kDefaultConstant[PasswordCipher::kKeyBytes] = {0x6B, 0x1D, 0xA4, 0x3E, 0xC7, 0x52, 0x98};
const size_t kBlock = 8;

// A zero-filled byte buffer, wiped before it is freed.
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

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The key constant of TQ_PASSWORDKEY: exactly 14 hexadecimal digits, else
// the built-in one.
void ReadKeyConstant(unsigned char constant[PasswordCipher::kKeyBytes])
{
    memcpy(constant, kDefaultConstant, PasswordCipher::kKeyBytes);
    const DWORD digits = PasswordCipher::kKeyBytes * 2;
    wchar_t value[digits + 2] = {};
    DWORD length = GetEnvironmentVariableW(kKeySetting, value, digits + 2);
    unsigned char parsed[PasswordCipher::kKeyBytes] = {};
    bool wellFormed = length == digits;
    for (DWORD i = 0; wellFormed && i < digits; i += 2) {
        int high = HexDigit(value[i]), low = HexDigit(value[i + 1]);
        wellFormed = high >= 0 && low >= 0;
        parsed[i / 2] = static_cast<unsigned char>(high << 4 | low);
    }
    if (wellFormed)
        memcpy(constant, parsed, PasswordCipher::kKeyBytes);
    SecureZeroMemory(value, sizeof value);
    SecureZeroMemory(parsed, sizeof parsed);
}

} // namespace

PasswordCipher::PasswordCipher(const wchar_t *windowsUser)
    : m_user(windowsUser ? windowsUser : L""), m_context(new BF_CONTEXT())
{
    ReadKeyConstant(m_constant);
}

PasswordCipher::~PasswordCipher()
{
    SecureZeroMemory(m_constant, sizeof m_constant);
    SecureZeroMemory(m_context.get(), sizeof(BF_CONTEXT));
}

void PasswordCipher::SetKeyForUser(const wchar_t *windowsUser)
{
    unsigned char key[kKeyBytes];
    memcpy(key, m_constant, sizeof key);
    char name[4 * 100] = {};
    int length = windowsUser && *windowsUser
                     ? WideCharToMultiByte(CP_UTF8, 0, windowsUser, -1, name, sizeof name, nullptr, nullptr) - 1
                     : 0;
    for (int i = 0; i < 3 && 2 * i < length; ++i)
        key[2 * i + 1] = static_cast<unsigned char>(name[2 * i]);
    bf_key_schedule(m_context.get(), key, kKeyBytes);
    SecureZeroMemory(key, sizeof key);
}

std::wstring PasswordCipher::Encrypt(const wchar_t *password)
{
    if (!password || !*password)
        return std::wstring();
    // The UTF-8 length with the terminator, in whole blocks.
    int length = WideCharToMultiByte(CP_UTF8, 0, password, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::wstring();
    const size_t n = (static_cast<size_t>(length) + kBlock - 1) / kBlock * kBlock;
    WipedBytes work(n + 2);
    WideCharToMultiByte(CP_UTF8, 0, password, -1, reinterpret_cast<char *>(work.data()), length, nullptr, nullptr);
    SetKeyForUser(m_user.c_str());
    for (size_t i = 0; i < n; i += kBlock)
        bf_encrypt_block(m_context.get(), work.data() + i);

    std::wstring text;
    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    if (CryptBinaryToStringW(work.data(), static_cast<DWORD>(n), flags, nullptr, &chars) && chars) {
        text.resize(chars);
        if (CryptBinaryToStringW(work.data(), static_cast<DWORD>(n), flags, &text[0], &chars))
            text.resize(chars);
        else
            text.clear();
    }
    return text;
}

std::wstring PasswordCipher::Decrypt(const wchar_t *saved)
{
    if (!saved || !*saved)
        return std::wstring();
    DWORD m = 0;
    if (!CryptStringToBinaryW(saved, 0, CRYPT_STRING_BASE64, nullptr, &m, nullptr, nullptr) || !m)
        return std::wstring();
    // Only whole blocks were enciphered: anything else is not a saved
    // password, and its tail would decipher past the text.
    if (m % kBlock)
        return std::wstring();
    WipedBytes work(m + 2);
    if (!CryptStringToBinaryW(saved, 0, CRYPT_STRING_BASE64, work.data(), &m, nullptr, nullptr))
        return std::wstring();
    SetKeyForUser(m_user.c_str());
    for (DWORD i = 0; i < m; i += kBlock)
        bf_decrypt_block(m_context.get(), work.data() + i);

    // The text up to its first zero byte (the terminator is part of it).
    const char *bytes = reinterpret_cast<const char *>(work.data());
    int used = 0;
    while (static_cast<DWORD>(used) < m && bytes[used])
        ++used;
    std::wstring password;
    if (used) {
        int chars = MultiByteToWideChar(CP_UTF8, 0, bytes, used, nullptr, 0);
        if (chars > 0) {
            password.resize(chars);
            MultiByteToWideChar(CP_UTF8, 0, bytes, used, &password[0], chars);
        }
    }
    return password;
}
