// The saved password: sealed by the Windows data protection and marked, or
// in the old form UTF-8 in zero-padded 8-byte blocks, Blowfish in ECB mode
// under the user key, Base64 without line breaks. Plain copies and key
// material are wiped before their memory goes.
#include "tqpwcipher.h"

#include <wincrypt.h>

#include <memory>
#include <vector>

#include "toolkit/blowfish.h"
#include "tqseams.h"

namespace {

const wchar_t kSettingsKey[] = L"SOFTWARE\\Ostrel\\Quillet";
const wchar_t kKeyValue[] = L"PasswordKey";
// The mark of the protected form; Base64 has no colon.
const wchar_t kProtectedMark[] = L"DP1:";
const size_t kProtectedMarkLength = 4;
// Built-in key constant, used while no setting gives a well-formed one.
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
    // Shortens the buffer; the bytes left over are wiped first.
    void resize(size_t size)
    {
        if (size < m_bytes.size())
            SecureZeroMemory(m_bytes.data() + size, m_bytes.size() - size);
        m_bytes.resize(size);
    }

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

// `value` as the key constant when it is exactly 14 hexadecimal digits.
bool ParseKeyConstant(const wchar_t *value, size_t length, unsigned char constant[PasswordCipher::kKeyBytes])
{
    const size_t digits = PasswordCipher::kKeyBytes * 2;
    unsigned char parsed[PasswordCipher::kKeyBytes] = {};
    bool wellFormed = length == digits;
    for (size_t i = 0; wellFormed && i < digits; i += 2) {
        int high = HexDigit(value[i]), low = HexDigit(value[i + 1]);
        wellFormed = high >= 0 && low >= 0;
        parsed[i / 2] = static_cast<unsigned char>(high << 4 | low);
    }
    if (wellFormed)
        memcpy(constant, parsed, PasswordCipher::kKeyBytes);
    SecureZeroMemory(parsed, sizeof parsed);
    return wellFormed;
}

// The key constant: the tests' setting (test builds), else the
// "PasswordKey" setting of the current user or the machine, else the
// built-in one.
void ReadKeyConstant(unsigned char constant[PasswordCipher::kKeyBytes])
{
    memcpy(constant, kDefaultConstant, PasswordCipher::kKeyBytes);
    const DWORD digits = PasswordCipher::kKeyBytes * 2;
    wchar_t value[digits + 2] = {};
    DWORD length = 0;
    bool found = tqPasswordKeyTestSetting(value, digits + 2, &length) && ParseKeyConstant(value, length, constant);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (found)
            break;
        DWORD size = sizeof value - sizeof(wchar_t);
        SecureZeroMemory(value, sizeof value);
        if (RegGetValueW(root, kSettingsKey, kKeyValue, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS)
            found = ParseKeyConstant(value, wcslen(value), constant);
    }
    SecureZeroMemory(value, sizeof value);
}

// The password as UTF-8 without its terminator, in wiped memory.
void Utf8Of(const wchar_t *password, WipedBytes **out)
{
    *out = nullptr;
    int length = WideCharToMultiByte(CP_UTF8, 0, password, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return;
    WipedBytes *bytes = new WipedBytes(static_cast<size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, password, -1, reinterpret_cast<char *>(bytes->data()), length, nullptr, nullptr);
    bytes->resize(static_cast<size_t>(length) - 1);
    *out = bytes;
}

std::wstring Base64(const BYTE *bytes, DWORD size)
{
    std::wstring text;
    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    if (CryptBinaryToStringW(bytes, size, flags, nullptr, &chars) && chars) {
        text.resize(chars);
        if (CryptBinaryToStringW(bytes, size, flags, &text[0], &chars))
            text.resize(chars);
        else
            text.clear();
    }
    return text;
}

// The text of UTF-8 bytes up to the first zero byte.
std::wstring FromUtf8(const char *bytes, size_t size)
{
    size_t used = 0;
    while (used < size && bytes[used])
        ++used;
    std::wstring text;
    if (used) {
        int chars = MultiByteToWideChar(CP_UTF8, 0, bytes, (int)used, nullptr, 0);
        if (chars > 0) {
            text.resize(chars);
            MultiByteToWideChar(CP_UTF8, 0, bytes, (int)used, &text[0], chars);
        }
    }
    return text;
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
    std::lock_guard<std::mutex> lock(m_contextLock);
    SetKeyLocked(windowsUser);
}

void PasswordCipher::SetKeyLocked(const wchar_t *windowsUser)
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
    WipedBytes *plain = nullptr;
    Utf8Of(password, &plain);
    std::unique_ptr<WipedBytes> owned(plain);
    if (!plain)
        return std::wstring();
    DATA_BLOB in = {static_cast<DWORD>(plain->size()), plain->data()};
    DATA_BLOB out = {0, nullptr};
    if (!CryptProtectData(&in, L"Quillet", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::wstring();
    std::wstring text = Base64(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return text.empty() ? text : kProtectedMark + text;
}

bool PasswordCipher::IsOldForm(const wchar_t *saved)
{
    return saved && *saved && wcsncmp(saved, kProtectedMark, kProtectedMarkLength) != 0;
}

std::wstring PasswordCipher::Decrypt(const wchar_t *saved)
{
    if (!saved || !*saved)
        return std::wstring();
    if (!IsOldForm(saved)) {
        const wchar_t *base64 = saved + kProtectedMarkLength;
        DWORD m = 0;
        if (!CryptStringToBinaryW(base64, 0, CRYPT_STRING_BASE64, nullptr, &m, nullptr, nullptr) || !m)
            return std::wstring();
        std::vector<BYTE> sealed(m);
        if (!CryptStringToBinaryW(base64, 0, CRYPT_STRING_BASE64, sealed.data(), &m, nullptr, nullptr))
            return std::wstring();
        DATA_BLOB in = {m, sealed.data()};
        DATA_BLOB out = {0, nullptr};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::wstring();
        std::wstring password = FromUtf8(reinterpret_cast<const char *>(out.pbData), out.cbData);
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return password;
    }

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
    {
        std::lock_guard<std::mutex> lock(m_contextLock);
        SetKeyLocked(m_user.c_str());
        for (DWORD i = 0; i < m; i += kBlock)
            bf_decrypt_block(m_context.get(), work.data() + i);
    }
    // The text up to its first zero byte (the terminator is part of it).
    return FromUtf8(reinterpret_cast<const char *>(work.data()), m);
}

std::wstring PasswordCipher::EncryptOldForm(const wchar_t *password)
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
    {
        std::lock_guard<std::mutex> lock(m_contextLock);
        SetKeyLocked(m_user.c_str());
        for (size_t i = 0; i < n; i += kBlock)
            bf_encrypt_block(m_context.get(), work.data() + i);
    }
    return Base64(work.data(), static_cast<DWORD>(n));
}
