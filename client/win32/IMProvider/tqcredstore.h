// CredentialStoreClient: the system's credential store "mivalt.DLL", an
// outside library shared with other programs for single sign-on, loaded
// from the program's folder or else the system folder (tqlibload.h). Each
// operation binds the library, works and unbinds it again. The credential is
// kept under the application identifier "Quillet" and the shared identifier
// "Network".
#ifndef TQCREDSTORE_H
#define TQCREDSTORE_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#pragma pack(push, 4)
// The records the store's functions take by address; texts are UTF-8 and
// zero-terminated, lengths count the terminator.
struct TQVaultSecretId {
    uint32_t length;
    char text[512];
};
struct TQVaultBasicCredential {
    uint32_t kind;
    uint32_t userNameLength;
    char userName[256];
    uint32_t passwordLength;
    char password[128];
};
#pragma pack(pop)
static_assert(sizeof(TQVaultSecretId) == 516, "secret identifier record");
static_assert(sizeof(TQVaultBasicCredential) == 396, "basic credential record");
static_assert(offsetof(TQVaultBasicCredential, userName) == 8 && offsetof(TQVaultBasicCredential, passwordLength) == 264 &&
                  offsetof(TQVaultBasicCredential, password) == 268,
              "basic credential fields");

// The store's functions (__stdcall on 32-bit Windows); an answer that is not
// negative means success.
typedef int(WINAPI *TQVaultGetCredential)(uint32_t reserved, TQVaultSecretId *application, TQVaultSecretId *shared,
                                          uint32_t *credentialType, TQVaultBasicCredential *credential, void *extra);
typedef int(WINAPI *TQVaultSetCredential)(uint32_t reserved, TQVaultSecretId *application, TQVaultSecretId *shared,
                                          uint32_t credentialType, TQVaultBasicCredential *credential, void *extra);
typedef int(WINAPI *TQVaultRemoveCredential)(uint32_t reserved, TQVaultSecretId *application, TQVaultSecretId *shared,
                                             void *extra);

// A UTF-8 field of a record as text: up to its first zero byte or its end,
// whatever length was written beside it.
inline std::wstring tqVaultText(const char *field, size_t size)
{
    size_t n = strnlen(field, size);
    int chars = n ? MultiByteToWideChar(CP_UTF8, 0, field, static_cast<int>(n), nullptr, 0) : 0;
    std::wstring text(chars > 0 ? chars : 0, L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, field, static_cast<int>(n), &text[0], chars);
    return text;
}

class CredentialStoreClient {
public:
    // `library` is the file name of the store's library (tests give another
    // one).
    explicit CredentialStoreClient(const wchar_t *library = L"mivalt.DLL");

    // The library loads and has all three functions.
    bool IsCredentialStoreInstalled() const;
    // Reads the credential, trying the kinds 2, 0 and 1 in turn.
    bool Get(std::wstring *userId, std::wstring *password) const;
    // Whether the texts fit the record's fields as UTF-8 with their
    // terminators (256 and 128 bytes).
    static bool Fits(const wchar_t *userId, const wchar_t *password);
    // Stores the credential (kind 0); false also when a text does not fit.
    bool Set(const wchar_t *userId, const wchar_t *password) const;
    bool Remove() const;

private:
    std::wstring m_library;
};

#endif
