// The credential-store client: binding by name, the two identifiers and the
// records in UTF-8. Password copies are wiped once a call is done.
#include "tqcredstore.h"

#include <cstring>

#include "tqlibload.h"

namespace {

// Get, Set and Remove each load the library into a local Vault, stop with false unless it is
// usable, and pass fresh identifiers to one of its functions. Get and Set also use a zeroed record
// on the stack. Locals are destroyed in reverse order, so the record is wiped before the library
// is unloaded. Only the library's name outlives a call, so operations share no loaded state.
const char kApplicationId[] = "Quillet";
const char kSharedId[] = "Network";
const uint32_t kBasicCredentialType = 1;

// Owns the module for one operation. The function pointers are valid only while this object lives,
// because its destructor unloads the library; a copy would free the same module twice.
class Vault {
public:
    explicit Vault(const std::wstring &library)
        : m_library(tqLoadApplicationLibrary(library.c_str())), m_get(nullptr), m_set(nullptr), m_remove(nullptr)
    {
        // The three pointers stay null, so usable() answers false.
        if (!m_library)
            return;
        m_get = Find<TQVaultGetCredential>("miVALTGetCredential");
        m_set = Find<TQVaultSetCredential>("miVALTSetCredential");
        m_remove = Find<TQVaultRemoveCredential>("miVALTRemoveCredential");
    }
    ~Vault()
    {
        if (m_library)
            FreeLibrary(m_library);
    }
    Vault(const Vault &) = delete;
    Vault &operator=(const Vault &) = delete;

    // One missing function makes the whole library unusable: Get fails even when only the remove
    // function is absent.
    bool usable() const { return m_get && m_set && m_remove; }
    TQVaultGetCredential get() const { return m_get; }
    TQVaultSetCredential set() const { return m_set; }
    TQVaultRemoveCredential remove() const { return m_remove; }

private:
    template <class Fn> Fn Find(const char *name)
    {
        // The cast checks nothing, so Fn must match the export's parameters and calling
        // convention.
        return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(m_library, name)));
    }

    HMODULE m_library;
    TQVaultGetCredential m_get;
    TQVaultSetCredential m_set;
    TQVaultRemoveCredential m_remove;
};

void FillId(TQVaultSecretId *id, const char *text)
{
    memset(id, 0, sizeof *id);
    // The length counts the terminator: "Quillet" has 7 letters and gives 8. The text with its
    // terminator must fit the 512 bytes of the field, as both constants do.
    id->length = static_cast<uint32_t>(strlen(text) + 1);
    memcpy(id->text, text, id->length);
}

// The application and shared identifiers every call passes.
struct Identifiers {
    TQVaultSecretId application;
    TQVaultSecretId shared;
    Identifiers()
    {
        FillId(&application, kApplicationId);
        FillId(&shared, kSharedId);
    }
};

// Wipes the credential record when the call is done.
struct WipedCredential {
    TQVaultBasicCredential record;
    WipedCredential() { memset(&record, 0, sizeof record); }
    // A plain memset on a dying object may be optimised away; SecureZeroMemory is not.
    ~WipedCredential() { SecureZeroMemory(&record, sizeof record); }
};

// `text` as UTF-8 with its terminator into `field`; false when it does not fit.
bool ToField(const wchar_t *text, char *field, int size, uint32_t *length)
{
    // With -1 the terminator is converted and counted too, so a null or empty text gives n = 1.
    int n = WideCharToMultiByte(CP_UTF8, 0, text ? text : L"", -1, field, size, nullptr, nullptr);
    if (n <= 0) {
        // A conversion that runs out of room may already have written part of the text.
        SecureZeroMemory(field, size);
        return false;
    }
    *length = static_cast<uint32_t>(n);
    return true;
}

} // namespace

CredentialStoreClient::CredentialStoreClient(const wchar_t *library) : m_library(library ? library : L"")
{
}

bool CredentialStoreClient::IsCredentialStoreInstalled() const
{
    return Vault(m_library).usable();
}

bool CredentialStoreClient::Get(std::wstring *userId, std::wstring *password) const
{
    Vault vault(m_library);
    if (!vault.usable())
        return false;
    Identifiers ids;
    WipedCredential credential;
    bool found = false;
    // The first answer that is not negative ends the loop. Type and kind are set again each round
    // because the library gets both by address.
    for (uint32_t kind : {2u, 0u, 1u}) {
        uint32_t type = kBasicCredentialType;
        credential.record.kind = kind;
        if (vault.get()(0, &ids.application, &ids.shared, &type, &credential.record, nullptr) >= 0) {
            found = true;
            break;
        }
    }
    // The caller's strings are left untouched on failure.
    if (!found)
        return false;
    *userId = tqVaultText(credential.record.userName, sizeof credential.record.userName);
    *password = tqVaultText(credential.record.password, sizeof credential.record.password);
    return true;
}

bool CredentialStoreClient::Fits(const wchar_t *userId, const wchar_t *password)
{
    // Used only inside sizeof, which never evaluates it, so the null pointer is not followed.
    const TQVaultBasicCredential *record = nullptr;
    auto bytes = [](const wchar_t *text) {
        // A zero buffer size asks for the bytes needed, terminator included: 255 ASCII letters
        // need 256 and fit the user name, 256 letters need 257 and do not.
        return WideCharToMultiByte(CP_UTF8, 0, text ? text : L"", -1, nullptr, 0, nullptr, nullptr);
    };
    const int user = bytes(userId), secret = bytes(password);
    return user > 0 && user <= (int)sizeof record->userName && secret > 0 && secret <= (int)sizeof record->password;
}

bool CredentialStoreClient::Set(const wchar_t *userId, const wchar_t *password) const
{
    Vault vault(m_library);
    if (!vault.usable())
        return false;
    Identifiers ids;
    WipedCredential credential;
    credential.record.kind = 0;
    if (!ToField(userId, credential.record.userName, sizeof credential.record.userName,
                 &credential.record.userNameLength) ||
        !ToField(password, credential.record.password, sizeof credential.record.password,
                 &credential.record.passwordLength))
        return false;
    return vault.set()(0, &ids.application, &ids.shared, kBasicCredentialType, &credential.record, nullptr) >= 0;
}

bool CredentialStoreClient::Remove() const
{
    Vault vault(m_library);
    if (!vault.usable())
        return false;
    Identifiers ids;
    return vault.remove()(0, &ids.application, &ids.shared, nullptr) >= 0;
}
