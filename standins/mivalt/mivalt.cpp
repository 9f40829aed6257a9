// The credential store's three functions over the Windows Credential
// Manager: one generic credential per pair of identifiers, its user name as
// the credential's user name and its kind and password as the secret. A read
// answers only for the kind the credential was stored with.
#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <string>
#include <vector>

#include "tqcredstore.h"

namespace {

// Results below zero; 0 means success in the three functions.
const int kMissing = -1;
const int kWrongKind = -2;
const int kBadArgument = -3;
const int kFailed = -4;

// The Credential Manager's name of a pair of identifiers. Test programs
// that run side by side in one Wine prefix keep apart by naming a scope in
// MIVALT_SCOPE.
bool Target(const TQVaultSecretId *application, const TQVaultSecretId *shared, std::wstring *target)
{
    if (!application || !shared)
        return false;
    wchar_t scope[64] = {};
    // GetEnvironmentVariableW answers 0 for an unset name and the needed size for a value that
    // does not fit. A scope of 63 characters fits; one of 64 answers 65 and is left out. With
    // scope "a" the target reads "mivalt:a:" and then the two texts joined by "/".
    DWORD n = GetEnvironmentVariableW(L"MIVALT_SCOPE", scope, 64);
    *target = L"mivalt:" + std::wstring(n && n < 64 ? scope : L"") + (n && n < 64 ? L":" : L"") +
              tqVaultText(application->text, sizeof application->text) + L"/" +
              tqVaultText(shared->text, sizeof shared->text);
    return true;
}

} // namespace

// On entry credential->kind holds the kind the caller asks for; on a mismatch the caller's buffers
// stay as they were.
extern "C" int WINAPI miVALTGetCredential(uint32_t, TQVaultSecretId *application, TQVaultSecretId *shared,
                                          uint32_t *credentialType, TQVaultBasicCredential *credential, void *)
{
    std::wstring target;
    if (!Target(application, shared, &target) || !credentialType || *credentialType != 1 || !credential)
        return kBadArgument;
    PCREDENTIALW stored = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &stored))
        return kMissing;
    int result = 0;
    uint32_t kind = 0;
    const DWORD size = stored->CredentialBlobSize;
    // The first test must come first: the sizes are unsigned, so the subtraction would wrap for a
    // blob shorter than the kind.
    if (size < sizeof kind || size - sizeof kind > sizeof credential->password) {
        result = kFailed;
    } else {
        memcpy(&kind, stored->CredentialBlob, sizeof kind);
        if (kind != credential->kind) {
            result = kWrongKind;
        } else {
            // Clearing the whole field leaves nothing of a longer earlier password and ends the
            // copied one.
            memset(credential->password, 0, sizeof credential->password);
            memcpy(credential->password, stored->CredentialBlob + sizeof kind, size - sizeof kind);
            // Both lengths count the closing zero: "abc" gives 4.
            credential->passwordLength = static_cast<uint32_t>(strnlen(credential->password, sizeof credential->password) + 1);
            memset(credential->userName, 0, sizeof credential->userName);
            // A source length of -1 converts the closing zero too. A failed conversion answers 0,
            // which becomes the length.
            int n = WideCharToMultiByte(CP_UTF8, 0, stored->UserName ? stored->UserName : L"", -1,
                                        credential->userName, sizeof credential->userName, nullptr, nullptr);
            credential->userNameLength = n > 0 ? static_cast<uint32_t>(n) : 0;
        }
    }
    // The blob belongs to the block CredFree releases, so it is wiped first, whatever the result.
    SecureZeroMemory(stored->CredentialBlob, stored->CredentialBlobSize);
    CredFree(stored);
    return result;
}

extern "C" int WINAPI miVALTSetCredential(uint32_t, TQVaultSecretId *application, TQVaultSecretId *shared,
                                          uint32_t credentialType, TQVaultBasicCredential *credential, void *)
{
    std::wstring target;
    if (!Target(application, shared, &target) || credentialType != 1 || !credential)
        return kBadArgument;
    const size_t length = strnlen(credential->password, sizeof credential->password);
    // Kind first, then the password and one zero, the layout the read function takes apart.
    std::vector<BYTE> blob(sizeof credential->kind + length + 1, 0);
    memcpy(blob.data(), &credential->kind, sizeof credential->kind);
    memcpy(blob.data() + sizeof credential->kind, credential->password, length);
    std::wstring user = tqVaultText(credential->userName, sizeof credential->userName);

    CREDENTIALW record = {};
    record.Type = CRED_TYPE_GENERIC;
    // The record only points into target, user and blob, so they must live until CredWriteW
    // returns.
    record.TargetName = &target[0];
    record.UserName = &user[0];
    record.CredentialBlob = blob.data();
    record.CredentialBlobSize = static_cast<DWORD>(blob.size());
    record.Persist = CRED_PERSIST_LOCAL_MACHINE;
    BOOL ok = CredWriteW(&record, 0);
    // Wiped on failure as well, before the vector gives its memory back.
    SecureZeroMemory(blob.data(), blob.size());
    return ok ? 0 : kFailed;
}

extern "C" int WINAPI miVALTRemoveCredential(uint32_t, TQVaultSecretId *application, TQVaultSecretId *shared, void *)
{
    std::wstring target;
    if (!Target(application, shared, &target))
        return kBadArgument;
    // A delete that fails for whatever reason is reported as missing.
    return CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) ? 0 : kMissing;
}
