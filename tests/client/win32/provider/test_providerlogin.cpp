// The remembered login in-process: its registry form under scratch keys
// that stand for the current user and the local machine, the saved password
// under the user's data-protection key, and the credential-store client
// against the stand-in store (bin/mivalt.DLL).
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include "tqatl.h"

#include <string>
#include <vector>

#include "tqcredstore.h"
#include "tqlogincache.h"
#include "tqpwcipher.h"
#include "tqremember.h"

namespace {

const wchar_t kScratch[] = L"Software\\TqLoginScratch";
const wchar_t kLogin[] = L"SOFTWARE\\Ostrel\\Quillet\\Login";

struct RegValue {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> bytes;
    std::wstring text() const
    {
        return std::wstring(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / sizeof(wchar_t));
    }
};

// HKEY_CURRENT_USER redirected to a scratch key, and HKEY_LOCAL_MACHINE to
// another where a test asks (only then: the data protection finds its
// cryptographic provider under the real one).
class LoginRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        m_user = Create(HKEY_CURRENT_USER, (std::wstring(kScratch) + L"\\user").c_str());
        m_machine = Create(HKEY_CURRENT_USER, (std::wstring(kScratch) + L"\\machine").c_str());
        ASSERT_TRUE(m_user && m_machine);
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, m_user));
    }
    void OverrideMachine() { ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_machine)); }
    void TearDown() override
    {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(m_user);
        RegCloseKey(m_machine);
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    }

    static HKEY Create(HKEY root, const wchar_t *path)
    {
        HKEY h = nullptr;
        RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        return h;
    }
    // Sets text values of the login key under `root` (a text of null deletes).
    static void Plant(HKEY root, std::initializer_list<std::pair<const wchar_t *, const wchar_t *>> values)
    {
        HKEY key = Create(root, kLogin);
        ASSERT_TRUE(key);
        for (const auto &v : values) {
            if (v.second)
                RegSetValueExW(key, v.first, 0, REG_SZ, reinterpret_cast<const BYTE *>(v.second),
                               (DWORD)((wcslen(v.second) + 1) * sizeof(wchar_t)));
            else
                RegDeleteValueW(key, v.first);
        }
        RegCloseKey(key);
    }
    static RegValue Read(const wchar_t *name)
    {
        RegValue v;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kLogin, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return v;
        DWORD size = 0;
        if (RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
            v.present = true;
            v.bytes.resize(size);
            RegQueryValueExW(key, name, nullptr, &v.type, v.bytes.data(), &size);
        }
        RegCloseKey(key);
        return v;
    }
    static CachedLogin Sample()
    {
        CachedLogin login;
        login.server = L"im.example.org";
        login.port = 8300;
        login.userId = L"ann";
        login.userDN = L"cn=ann,o=Ex\u00e4mple";
        login.savePassword = 1;
        login.savedPassword = L"c2F2ZWQ=";
        return login;
    }

    HKEY m_user = nullptr;
    HKEY m_machine = nullptr;
};

TEST_F(LoginRegistry, WritesEveryValueInItsFormAndReadsItBack)
{
    ASSERT_EQ(1, WriteLoginCache(Sample()));

    // Texts are REG_SZ with their terminator; the saved password is binary.
    const struct {
        const wchar_t *name;
        DWORD type;
        std::wstring text;
    } expected[] = {
        {L"Address", REG_SZ, std::wstring(L"im.example.org", 15)},
        {L"UserID", REG_SZ, std::wstring(L"ann", 4)},
        {L"UserDN", REG_SZ, std::wstring(L"cn=ann,o=Ex\u00e4mple", 17)},
        {L"Port", REG_SZ, std::wstring(L"8300", 5)},
        {L"SizeOn", REG_SZ, std::wstring(L"1", 2)},
        {L"Size", REG_BINARY, std::wstring(L"c2F2ZWQ=", 9)},
    };
    for (const auto &e : expected) {
        RegValue v = Read(e.name);
        ASSERT_TRUE(v.present) << e.name;
        EXPECT_EQ(e.type, v.type) << e.name;
        EXPECT_EQ(e.text, v.text()) << e.name;
    }

    CachedLogin back;
    back.port = -1;
    ASSERT_EQ(1, ReadLoginCache(&back));
    CachedLogin sample = Sample();
    EXPECT_EQ(sample.server, back.server);
    EXPECT_EQ(sample.userId, back.userId);
    EXPECT_EQ(sample.userDN, back.userDN);
    EXPECT_EQ(8300, back.port);
    EXPECT_EQ(1, back.savePassword);
    EXPECT_EQ(sample.savedPassword, back.savedPassword);
}

TEST_F(LoginRegistry, TheSavedPasswordIsKeptOnlyWhileItMayBeSaved)
{
    const struct {
        LONG save;
        const wchar_t *saved;
        const wchar_t *sizeOn;
        bool kept;
    } cases[] = {
        {1, L"c2F2ZWQ=", L"1", true},
        {1, L"", L"1", false},
        {0, L"c2F2ZWQ=", L"0", false},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(1, WriteLoginCache(Sample())); // leaves a "Size" behind
        CachedLogin login = Sample();
        login.savePassword = c.save;
        login.savedPassword = c.saved;
        ASSERT_EQ(1, WriteLoginCache(login));
        EXPECT_EQ(std::wstring(c.sizeOn) + L'\0', Read(L"SizeOn").text()) << c.save << c.saved;
        EXPECT_EQ(c.kept, Read(L"Size").present) << c.save << c.saved;
    }
}

TEST_F(LoginRegistry, ReadingFallsBackToTheMachineKeyOnlyWhenTheUserHasNone)
{
    OverrideMachine();
    CachedLogin login;
    login.userId = L"untouched";
    EXPECT_EQ(0, ReadLoginCache(&login));
    EXPECT_EQ(L"untouched", login.userId);

    Plant(m_machine, {{L"UserID", L"preset"}, {L"Address", L"im.corp"}, {L"Port", L"443"}});
    ASSERT_EQ(1, ReadLoginCache(&login));
    EXPECT_EQ(L"preset", login.userId);
    EXPECT_EQ(L"im.corp", login.server);
    EXPECT_EQ(443, login.port);

    // A user key, even a partial one, is read alone: what it lacks stays.
    Plant(m_user, {{L"UserID", L"own"}});
    CachedLogin mine;
    mine.server = L"kept";
    ASSERT_EQ(1, ReadLoginCache(&mine));
    EXPECT_EQ(L"own", mine.userId);
    EXPECT_EQ(L"kept", mine.server);
    EXPECT_EQ(0, mine.port);
}

TEST_F(LoginRegistry, ValuesThatAreMissingOrTooLongLeaveTheirFields)
{
    const std::wstring longText(300, L'x');
    Plant(m_user, {{L"UserID", longText.c_str()}, {L"UserDN", L""}, {L"SizeOn", L"1"}});
    CachedLogin login = Sample();
    login.savePassword = 0;
    ASSERT_EQ(1, ReadLoginCache(&login));
    EXPECT_EQ(L"ann", login.userId);                  // too long
    EXPECT_EQ(L"", login.userDN);                     // present and empty
    EXPECT_EQ(L"im.example.org", login.server);       // missing
    EXPECT_EQ(8300, login.port);                      // missing
    EXPECT_EQ(1, login.savePassword);
    EXPECT_EQ(L"c2F2ZWQ=", login.savedPassword);      // missing

    // 249 characters is the longest text read.
    const std::wstring longest(249, L'y');
    Plant(m_user, {{L"UserID", longest.c_str()}});
    ASSERT_EQ(1, ReadLoginCache(&login));
    EXPECT_EQ(longest, login.userId);
}

TEST_F(LoginRegistry, ClearingTheDNTouchesOnlyTheDN)
{
    ClearCachedUserDN(); // nothing remembered: nothing made
    EXPECT_FALSE(Read(L"UserDN").present);

    ASSERT_EQ(1, WriteLoginCache(Sample()));
    ClearCachedUserDN();
    EXPECT_EQ(std::wstring(1, L'\0'), Read(L"UserDN").text());
    EXPECT_EQ(std::wstring(L"ann", 4), Read(L"UserID").text());
    EXPECT_TRUE(Read(L"Size").present);
}

bool IsBase64(const std::wstring &text)
{
    return !text.empty() && text.size() % 4 == 0 &&
           text.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
               std::wstring::npos;
}

std::string Decoded(const std::wstring &base64)
{
    DWORD size = 0;
    CryptStringToBinaryW(base64.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr);
    std::string bytes(size, '\0');
    CryptStringToBinaryW(base64.c_str(), 0, CRYPT_STRING_BASE64, reinterpret_cast<BYTE *>(&bytes[0]), &size, nullptr,
                         nullptr);
    return bytes;
}

std::string Utf8(const std::wstring &text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

TEST(PasswordCipher, RoundTripsPasswordsAsBase64WithoutTheirPlainForm)
{
    PasswordCipher cipher;
    const std::wstring passwords[] = {L"abcd", L"seven77", L"eight888", L"p\u00e4ssw\u00f6rd \u2713",
                                      std::wstring(127, L'z')};
    for (const auto &password : passwords) {
        std::wstring saved = cipher.Encrypt(password.c_str());
        ASSERT_TRUE(IsBase64(saved)) << saved;
        EXPECT_EQ(std::string::npos, Decoded(saved).find(Utf8(password))) << saved;
        EXPECT_EQ(password, cipher.Decrypt(saved.c_str()));
    }
    EXPECT_EQ(L"", cipher.Encrypt(L""));
    EXPECT_EQ(L"", cipher.Encrypt(nullptr));
    EXPECT_EQ(L"", cipher.Decrypt(L""));
    EXPECT_EQ(L"", cipher.Decrypt(nullptr));
}

TEST(PasswordCipher, TextsThatDoNotOpenGiveAnEmptyPassword)
{
    PasswordCipher cipher;
    std::wstring saved = cipher.Encrypt(L"secret");
    // Base64 of an enciphered 8-byte block (a value of another form) does
    // not open either.
    for (const std::wstring &text :
         {std::wstring(L"not base64!"), std::wstring(L"AAECAwQFBgc="), saved.substr(0, saved.size() / 2)})
        EXPECT_EQ(L"", cipher.Decrypt(text.c_str())) << text;
}

// The stand-in store beside this program; a second handle keeps it loaded
// so that the test can reach its functions directly.
class CredentialStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_vault = LoadLibraryW(L"mivalt.DLL");
        ASSERT_TRUE(m_vault);
        m_set = reinterpret_cast<TQVaultSetCredential>(
            reinterpret_cast<void *>(GetProcAddress(m_vault, "miVALTSetCredential")));
        ASSERT_TRUE(m_set);
        store.Remove();
    }
    void TearDown() override
    {
        store.Remove();
        FreeLibrary(m_vault);
    }
    // Stores a credential of the given kind straight through the store.
    int StoreKind(uint32_t kind, const char *user, const char *password)
    {
        TQVaultSecretId app = {}, shared = {};
        app.length = 8;
        strcpy(app.text, "Quillet");
        shared.length = 8;
        strcpy(shared.text, "Network");
        TQVaultBasicCredential c = {};
        c.kind = kind;
        strcpy(c.userName, user);
        c.userNameLength = (uint32_t)strlen(user) + 1;
        strcpy(c.password, password);
        c.passwordLength = (uint32_t)strlen(password) + 1;
        return m_set(0, &app, &shared, 1, &c, nullptr);
    }

    CredentialStoreClient store;
    HMODULE m_vault = nullptr;
    TQVaultSetCredential m_set = nullptr;
};

TEST_F(CredentialStore, StoresReadsAndRemovesTheCredential)
{
    EXPECT_TRUE(store.IsCredentialStoreInstalled());
    std::wstring user, password;
    EXPECT_FALSE(store.Get(&user, &password));

    ASSERT_TRUE(store.Set(L"\u00e5sa", L"p\u00e4ss \u2713"));
    ASSERT_TRUE(store.Get(&user, &password));
    EXPECT_EQ(L"\u00e5sa", user);
    EXPECT_EQ(L"p\u00e4ss \u2713", password);

    EXPECT_TRUE(store.Remove());
    EXPECT_FALSE(store.Get(&user, &password));
}

TEST_F(CredentialStore, ReadsAStoredCredentialOfAnyOfTheThreeKinds)
{
    for (uint32_t kind : {2u, 0u, 1u}) {
        ASSERT_EQ(0, StoreKind(kind, "bo", "pw")) << kind;
        std::wstring user, password;
        ASSERT_TRUE(store.Get(&user, &password)) << kind;
        EXPECT_EQ(L"bo", user);
        EXPECT_EQ(L"pw", password);
    }
    ASSERT_EQ(0, StoreKind(5, "bo", "pw"));
    std::wstring user = L"kept", password = L"kept";
    EXPECT_FALSE(store.Get(&user, &password));
    EXPECT_EQ(L"kept", user);
}

TEST_F(CredentialStore, APasswordThatDoesNotFitIsNotStored)
{
    ASSERT_TRUE(store.Set(L"bo", std::wstring(127, L'p').c_str())); // 127 bytes and the terminator
    EXPECT_FALSE(store.Set(L"bo", std::wstring(128, L'q').c_str()));
    EXPECT_FALSE(store.Set(L"bo", std::wstring(64, L'\u00e4').c_str())); // 128 UTF-8 bytes
    EXPECT_FALSE(store.Set(std::wstring(256, L'u').c_str(), L"pw"));
    std::wstring user, password;
    ASSERT_TRUE(store.Get(&user, &password));
    EXPECT_EQ(std::wstring(127, L'p'), password);
}

// The members of the remembered login: registry scratch keys and the
// stand-in store together.
class RememberedLogin : public LoginRegistry {
protected:
    void SetUp() override
    {
        LoginRegistry::SetUp();
        m_vault = LoadLibraryW(L"mivalt.DLL"); // kept loaded between the client's calls
        store.Remove();
        login = Sample();
        login.savedPassword = cipher.Encrypt(L"saved pw");
    }
    void TearDown() override
    {
        store.Remove();
        FreeLibrary(m_vault);
        LoginRegistry::TearDown();
    }
    std::wstring StoredPassword(std::wstring *user = nullptr)
    {
        std::wstring u, p;
        EXPECT_TRUE(store.Get(&u, &p));
        if (user)
            *user = u;
        return p;
    }

    CredentialStoreClient store;
    PasswordCipher cipher;
    CachedLogin login;
    HMODULE m_vault = nullptr;
};

TEST_F(RememberedLogin, TheServersAnswerDecidesTheSaveFlag)
{
    const struct {
        RememberAnswer answer;
        LONG cacheFlagAfterCachePassword1;
        LONG saveFlagAfterSetCachedPassword;
    } cases[] = {
        {RememberNotAsked, 1, 1},
        {RememberAllowed, 1, 1},
        {RememberForbidden, 0, 0},
        {RememberUnknown, 1, 1}, // a failed question forbids nothing here
    };
    for (const auto &c : cases) {
        CachedLogin l = login;
        EXPECT_EQ(S_OK, tqRememberCachePassword(l, 1, c.answer));
        EXPECT_EQ(c.cacheFlagAfterCachePassword1, l.savePassword) << c.answer;
        EXPECT_EQ(std::wstring(c.cacheFlagAfterCachePassword1 ? L"1" : L"0") + L'\0', Read(L"SizeOn").text());
        EXPECT_EQ(c.cacheFlagAfterCachePassword1 == 1, Read(L"Size").present) << c.answer;

        l = login;
        l.savePassword = 1;
        CComBSTR fresh(L"fresh pw");
        EXPECT_EQ(S_OK, tqRememberSetCachedPassword(l, cipher, fresh, c.answer));
        EXPECT_EQ(c.saveFlagAfterSetCachedPassword, l.savePassword) << c.answer;
        EXPECT_EQ(L"fresh pw", cipher.Decrypt(l.savedPassword.c_str()));
        CachedLogin back;
        ASSERT_EQ(1, ReadLoginCache(&back));
        EXPECT_EQ(c.saveFlagAfterSetCachedPassword ? l.savedPassword : std::wstring(), back.savedPassword);
    }
    // CachePassword(0) clears the flag whatever the server says.
    EXPECT_EQ(S_OK, tqRememberCachePassword(login, 0, RememberAllowed));
    EXPECT_EQ(0, login.savePassword);
    EXPECT_FALSE(Read(L"Size").present);
}

TEST_F(RememberedLogin, SingleSignOnCredentialsGoToTheStoreAndTheSavedPasswordInMemory)
{
    // An empty password stores the saved one.
    CComBSTR id(L"bo");
    EXPECT_EQ(S_OK, tqRememberSetSSOCredentials(store, login, cipher, id, nullptr));
    std::wstring user;
    EXPECT_EQ(L"saved pw", StoredPassword(&user));
    EXPECT_EQ(L"bo", user);
    EXPECT_EQ(L"saved pw", cipher.Decrypt(login.savedPassword.c_str()));

    CComBSTR given(L"given pw");
    EXPECT_EQ(S_OK, tqRememberSetSSOCredentials(store, login, cipher, id, given));
    EXPECT_EQ(L"given pw", StoredPassword());
    EXPECT_EQ(L"given pw", cipher.Decrypt(login.savedPassword.c_str()));

    CComBSTR other(L"other pw");
    EXPECT_EQ(S_OK, tqRememberSetSSOPassword(store, login, cipher, other));
    EXPECT_EQ(L"other pw", StoredPassword(&user));
    EXPECT_EQ(L"ann", user); // the remembered user id
    EXPECT_EQ(L"other pw", cipher.Decrypt(login.savedPassword.c_str()));
    // Memory only: nothing was written.
    EXPECT_FALSE(Read(L"UserID").present);

    BSTR outId = nullptr, outPassword = nullptr;
    ASSERT_EQ(S_OK, tqRememberGetSSOCredentials(store, &outId, &outPassword));
    EXPECT_STREQ(L"ann", outId);
    EXPECT_STREQ(L"other pw", outPassword);
    SysFreeString(outId);
    SysFreeString(outPassword);
}

TEST_F(RememberedLogin, StoringAndRemovingFollowTheFlag)
{
    LONG installed = -1;
    EXPECT_EQ(S_OK, tqRememberIsSSOInstalled(store, &installed));
    EXPECT_EQ(1, installed);

    EXPECT_EQ(S_OK, tqRememberStoreSSOCredentials(store, login, cipher, 1));
    std::wstring user;
    EXPECT_EQ(L"saved pw", StoredPassword(&user));
    EXPECT_EQ(L"ann", user);

    EXPECT_EQ(S_OK, tqRememberStoreSSOCredentials(store, login, cipher, 0));
    BSTR outId = SysAllocString(L"x"), outPassword = SysAllocString(L"y");
    BSTR oldId = outId, oldPassword = outPassword;
    EXPECT_EQ(E_FAIL, tqRememberGetSSOCredentials(store, &outId, &outPassword));
    EXPECT_EQ(nullptr, outId);
    EXPECT_EQ(nullptr, outPassword);
    SysFreeString(oldId);
    SysFreeString(oldPassword);
}

TEST_F(RememberedLogin, WithoutAStoreOnlyTheQuestionsFail)
{
    CredentialStoreClient none(L"tqnosuchvault.dll");
    LONG installed = -1;
    EXPECT_EQ(S_OK, tqRememberIsSSOInstalled(none, &installed));
    EXPECT_EQ(0, installed);
    BSTR outId = nullptr, outPassword = nullptr;
    EXPECT_EQ(E_FAIL, tqRememberGetSSOCredentials(none, &outId, &outPassword));
    CComBSTR given(L"given pw");
    EXPECT_EQ(S_OK, tqRememberSetSSOCredentials(none, login, cipher, given, given));
    EXPECT_EQ(L"given pw", cipher.Decrypt(login.savedPassword.c_str()));
    EXPECT_EQ(S_OK, tqRememberSetSSOPassword(none, login, cipher, given));
    EXPECT_EQ(S_OK, tqRememberStoreSSOCredentials(none, login, cipher, 1));
    EXPECT_EQ(S_OK, tqRememberStoreSSOCredentials(none, login, cipher, 0));
}

TEST(CredentialStoreMissing, NothingWorksWithoutAllThreeFunctions)
{
    // A library that is not there, and one that lacks the functions.
    for (const wchar_t *library : {L"tqnosuchvault.dll", L"kernel32.dll"}) {
        CredentialStoreClient store(library);
        std::wstring user, password;
        EXPECT_FALSE(store.IsCredentialStoreInstalled()) << library;
        EXPECT_FALSE(store.Get(&user, &password));
        EXPECT_FALSE(store.Set(L"u", L"p"));
        EXPECT_FALSE(store.Remove());
    }
}

} // namespace
