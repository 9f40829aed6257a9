// The remembered login in-process: its registry form under scratch keys
// that stand for the current user and the local machine, the saved password
// under Blowfish with the user key, and the credential-store client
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
// Relative to a root, so the same path serves the user and the machine; once HKEY_CURRENT_USER is
// redirected it resolves below the scratch user key.
const wchar_t kLogin[] = L"SOFTWARE\\Ostrel\\Quillet\\Login";

struct RegValue {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> bytes;
    // The stored terminator is kept as a character: a REG_SZ "ann" holds 8 bytes and comes back as
    // 4 characters. Comparisons therefore need a string that carries its own final null.
    std::wstring text() const
    {
        return std::wstring(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / sizeof(wchar_t));
    }
};

// HKEY_CURRENT_USER redirected to a scratch key, and HKEY_LOCAL_MACHINE to
// another where a test asks.
class LoginRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an interrupted earlier run may have left, since stale values would look like
        // a remembered login.
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        // Both keys are opened while HKEY_CURRENT_USER still means the real one. After the
        // redirection the same path would be looked up inside the scratch user key.
        m_user = Create(HKEY_CURRENT_USER, (std::wstring(kScratch) + L"\\user").c_str());
        m_machine = Create(HKEY_CURRENT_USER, (std::wstring(kScratch) + L"\\machine").c_str());
        ASSERT_TRUE(m_user && m_machine);
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, m_user));
    }
    // Opt-in, and undone in TearDown. ReadLoginCache falls back to the machine key, so a test that
    // expects nothing there has to call this first or it sees the real machine's settings.
    void OverrideMachine() { ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_machine)); }
    void TearDown() override
    {
        // A null key restores the normal mapping. This has to come before the RegDeleteTreeW
        // below, which would otherwise search for the scratch path inside the scratch user key and
        // leave the real one behind.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(m_user);
        RegCloseKey(m_machine);
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    }

    // Opens the key or creates it with any missing parents. Returns null on failure; the caller
    // closes the handle.
    static HKEY Create(HKEY root, const wchar_t *path)
    {
        HKEY h = nullptr;
        RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        return h;
    }
    // Sets text values of the login key under `root` (a text of null deletes).
    static void Plant(HKEY root, std::initializer_list<std::pair<const wchar_t *, const wchar_t *>> values)
    {
        // The key is opened or created, not emptied, so values planted by an earlier call stay
        // beside the new ones.
        HKEY key = Create(root, kLogin);
        ASSERT_TRUE(key);
        for (const auto &v : values) {
            // The byte count includes the terminator, as REG_SZ data should: "own" is written as
            // (3 + 1) * 2 = 8 bytes.
            if (v.second)
                RegSetValueExW(key, v.first, 0, REG_SZ, reinterpret_cast<const BYTE *>(v.second),
                               (DWORD)((wcslen(v.second) + 1) * sizeof(wchar_t)));
            else
                RegDeleteValueW(key, v.first);
        }
        RegCloseKey(key);
    }
    // Looks under HKEY_CURRENT_USER, hence in the scratch user key while the redirection holds. A
    // missing key and a missing value both give present == false, so a test cannot tell them apart
    // here.
    static RegValue Read(const wchar_t *name)
    {
        RegValue v;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kLogin, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return v;
        DWORD size = 0;
        // The first query fetches the type and size alone; the second fills a buffer of just that
        // size.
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
        // The saved password here is a fixed text for the cache to carry unchanged; the registry
        // tests never decipher it. Tests that do decipher replace it first.
        CachedLogin login;
        login.server = L"im.example.org";
        login.port = 8300;
        login.userId = L"ann";
        login.userDN = L"cn=ann,o=Ex\u00e4mple";
        login.savePassword = 1;
        login.savedPassword = L"c2F2ZWQ=";
        return login;
    }

    // Owned by the fixture and kept open for the whole test, then closed in TearDown after the
    // redirections are lifted.
    HKEY m_user = nullptr;
    HKEY m_machine = nullptr;
};

// Checks the raw registry form first and the round trip second, so that a writer and a reader
// sharing the same mistake in a name or type would still be caught.
TEST_F(LoginRegistry, WritesEveryValueInItsFormAndReadsItBack)
{
    ASSERT_EQ(1, WriteLoginCache(Sample()));

    // Texts are REG_SZ with their terminator; the saved password is binary.
    const struct {
        const wchar_t *name;
        DWORD type;
        // The explicit length takes in the literal's own null: "im.example.org" has 14 characters
        // and is built with 15, which matches what RegValue::text() returns.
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
    // A value no login would hold, so the 8300 below must have come from the registry.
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
    // The "Size" value needs both the flag and a text. With the flag 1 and an empty text, "SizeOn"
    // is still written as "1" but "Size" goes away, so the flag alone does not show that a
    // password is stored.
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
        // The second write has to delete the "Size" left by the first; merely not writing it would
        // leave the old password readable.
        ASSERT_EQ(1, WriteLoginCache(login));
        EXPECT_EQ(std::wstring(c.sizeOn) + L'\0', Read(L"SizeOn").text()) << c.save << c.saved;
        EXPECT_EQ(c.kept, Read(L"Size").present) << c.save << c.saved;
    }
}

TEST_F(LoginRegistry, ReadingFallsBackToTheMachineKeyOnlyWhenTheUserHasNone)
{
    // With both roots redirected to empty keys there is nothing to find, so the read returns 0 and
    // must leave the caller's structure as it was.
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
    // A new structure, because `login` still carries the port 443 from the machine read. The
    // machine key keeps that value too, so the 0 expected below shows that values are not mixed
    // from the two keys.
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
    // Three outcomes in one read: 300 characters exceed the limit and are skipped, an empty text
    // is a real value and replaces the field, and absent values change nothing. The call as a
    // whole still returns 1.
    Plant(m_user, {{L"UserID", longText.c_str()}, {L"UserDN", L""}, {L"SizeOn", L"1"}});
    CachedLogin login = Sample();
    // Differs from the planted "1", so the flag checked below can only come from the read.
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
    // Replaces just "UserID"; the other values planted above are still in the key.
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
    // The value becomes an empty text, a lone terminator, and is not deleted. A later read
    // therefore sets the DN to empty, where a missing value would leave the caller's old DN
    // standing.
    EXPECT_EQ(std::wstring(1, L'\0'), Read(L"UserDN").text());
    EXPECT_EQ(std::wstring(L"ann", 4), Read(L"UserID").text());
    EXPECT_TRUE(Read(L"Size").present);
}

// Asks for the decoded size, then decodes into a string of that size. Text that is not Base64
// leaves the size 0 and gives an empty string.
std::string Decoded(const std::wstring &base64)
{
    DWORD size = 0;
    CryptStringToBinaryW(base64.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr);
    std::string bytes(size, '\0');
    CryptStringToBinaryW(base64.c_str(), 0, CRYPT_STRING_BASE64, reinterpret_cast<BYTE *>(&bytes[0]), &size, nullptr,
                         nullptr);
    return bytes;
}

std::wstring Encoded(const std::string &bytes)
{
    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    CryptBinaryToStringW(reinterpret_cast<const BYTE *>(bytes.data()), (DWORD)bytes.size(), flags, nullptr, &chars);
    // The sizing call counts the terminator and the converting call does not. For 8 bytes that is
    // 13 and then 12, so the resize below trims the extra null.
    std::wstring text(chars, L'\0');
    CryptBinaryToStringW(reinterpret_cast<const BYTE *>(bytes.data()), (DWORD)bytes.size(), flags, &text[0], &chars);
    text.resize(chars);
    return text;
}

std::string Utf8(const std::wstring &text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // n counts the terminator because the input length is -1. For "abc" n is 4 and the string is 3
    // long; the fourth byte written is a zero that lands on the string's own terminator.
    std::string out(n - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// Takes the digits in pairs, so "8BB7" gives two bytes and an odd last digit is ignored. A pair
// that does not start with a hex digit makes std::stoul throw.
std::string Bytes(const char *hex)
{
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(static_cast<char>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// The key constant's setting, TQ_PASSWORDKEY, unset around each test; a
// cipher reads it when it is made.
class PasswordKeySetting : public ::testing::Test {
protected:
    void SetUp() override { Set(nullptr); }
    void TearDown() override { Set(nullptr); }
    // Null removes the variable, which differs from setting it to an empty text.
    static void Set(const wchar_t *value) { SetEnvironmentVariableW(L"TQ_PASSWORDKEY", value); }
    // The saved-password text of `password` under the setting (null: unset)
    // and the user name.
    static std::wstring Saved(const wchar_t *setting, const wchar_t *user, const wchar_t *password = L"secret")
    {
        // The setting must be in place before the cipher is constructed and is removed again
        // afterwards, so a call also wipes a setting the test made earlier through Set. With the
        // same password, the old form gives equal texts for equal keys, which lets tests compare
        // keys they cannot see.
        Set(setting);
        PasswordCipher cipher(user);
        std::wstring saved = cipher.EncryptOldForm(password);
        Set(nullptr);
        return saved;
    }
};

TEST_F(PasswordKeySetting, EnciphersWholeBlocksOfTheUtf8TextWithItsTerminator)
{
    PasswordCipher cipher(L"ann");
    // The size is the UTF-8 length plus one for the terminator, rounded up to a multiple of 8;
    // Base64 then takes 4 characters for each started group of 3 bytes. The password with the
    // check mark has 1 + 2 + 2 + 3 + 4 = 12 bytes, 13 with the terminator, so 16 bytes and 24
    // characters.
    const struct {
        std::wstring password;
        size_t bytes; // enciphered
        size_t chars; // Base64
    } cases[] = {
        {L"abc", 8, 12},
        {L"seven77", 8, 12},  // 7 bytes and the terminator fill one block
        {L"eight888", 16, 24}, // the terminator starts a second block
        {L"p\u00e4ss\u2713word", 16, 24},
        {std::wstring(15, L'f'), 16, 24},
        {std::wstring(16, L's'), 24, 32},
    };
    for (const auto &c : cases) {
        const std::wstring saved = cipher.EncryptOldForm(c.password.c_str());
        EXPECT_EQ(c.chars, saved.size()) << saved;
        const std::string bytes = Decoded(saved);
        EXPECT_EQ(c.bytes, bytes.size()) << saved;
        EXPECT_EQ(std::string::npos, bytes.find(Utf8(c.password).substr(0, 4))) << saved;
        EXPECT_EQ(c.password, cipher.Decrypt(saved.c_str()));
    }
    // Each block on its own: a second block of zeros enciphers alike.
    EXPECT_EQ(Decoded(cipher.EncryptOldForm(L"eight888")).substr(8), Decoded(cipher.EncryptOldForm(L"EIGHT888")).substr(8));
    // The first blocks hold the letters that differ in case, so they must differ; this shows that
    // the match above comes from the shared second block and not from equal passwords.
    EXPECT_NE(Decoded(cipher.EncryptOldForm(L"eight888")).substr(0, 8), Decoded(cipher.EncryptOldForm(L"EIGHT888")).substr(0, 8));

    // Null and empty are treated alike in both directions: no block is produced for an empty
    // password, so an empty saved text means no password.
    EXPECT_EQ(L"", cipher.EncryptOldForm(L""));
    EXPECT_EQ(L"", cipher.EncryptOldForm(nullptr));
    EXPECT_EQ(L"", cipher.Decrypt(L""));
    EXPECT_EQ(L"", cipher.Decrypt(nullptr));
}

TEST_F(PasswordKeySetting, NewValuesAreSealedForTheWindowsAccountAndMarked)
{
    // Two names, and so two different old-form keys, to show further down that the sealed form
    // depends on neither.
    PasswordCipher ann(L"ann"), bob(L"bob");
    const std::wstring saved = ann.Encrypt(L"p\u00e4ss \u2713");
    ASSERT_EQ(0u, saved.find(L"DP1:")) << saved;
    EXPECT_FALSE(PasswordCipher::IsOldForm(saved.c_str()));
    EXPECT_TRUE(PasswordCipher::IsOldForm(ann.EncryptOldForm(L"secret").c_str()));
    EXPECT_FALSE(PasswordCipher::IsOldForm(L""));
    // The password is nowhere in the text, in either encoding.
    const std::string bytes = Decoded(saved.substr(4));
    EXPECT_EQ(std::string::npos, bytes.find("ss \xe2\x9c\x93"));
    EXPECT_EQ(L"p\u00e4ss \u2713", ann.Decrypt(saved.c_str()));
    // Sealed for the account, not the provider's user name or key constant.
    EXPECT_EQ(L"p\u00e4ss \u2713", bob.Decrypt(saved.c_str()));
    // Affects ciphers made from here on, which is why the next check constructs a new one instead
    // of using `ann`.
    Set(L"00112233445566");
    EXPECT_EQ(L"p\u00e4ss \u2713", PasswordCipher(L"ann").Decrypt(saved.c_str()));
    // A blob that is no sealed blob, or not Base64, gives no password.
    EXPECT_EQ(L"", ann.Decrypt(L"DP1:AAAAAAAAAAAA"));
    EXPECT_EQ(L"", ann.Decrypt(L"DP1:not base64!"));
    EXPECT_EQ(L"", ann.Decrypt(L"DP1:"));
}

TEST_F(PasswordKeySetting, TheConstantMayAlsoBeARegistrySetting)
{
    // The environment overrides the setting, which overrides the built-in
    // constant; a malformed setting keeps the built-in one.
    const std::wstring builtIn = Saved(nullptr, L"ann");
    // Both reference texts are made before the redirection below, this one through the
    // environment, so the registry route can be compared with it.
    const std::wstring other = Saved(L"00112233445566", L"ann");
    HKEY scratch = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\TqKeyScratch", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &scratch, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, scratch));
    HKEY settings = nullptr;
    // Opened after the redirection, so the handle points into the scratch key and setValue cannot
    // touch the real user's settings.
    RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &settings, nullptr);
    auto setValue = [&](const wchar_t *value) {
        RegSetValueExW(settings, L"PasswordKey", 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                       (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
    };
    setValue(L"00112233445566");
    // With no environment variable the registry constant is used, and the same 14 digits give the
    // same text as they did through the environment.
    EXPECT_EQ(other, Saved(nullptr, L"ann"));
    EXPECT_EQ(Saved(L"F0E1D2C3B4A596", L"ann"), Saved(L"F0E1D2C3B4A596", L"ann"));
    // The registry still holds the constant behind `other`, so a different result means the
    // environment value won.
    EXPECT_NE(other, Saved(L"F0E1D2C3B4A596", L"ann"));
    // 13 digits, one short of the 14 needed.
    setValue(L"0011223344556");
    EXPECT_EQ(builtIn, Saved(nullptr, L"ann"));
    RegCloseKey(settings);
    // Lifted before the delete, whose path is meant for the real HKEY_CURRENT_USER.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(scratch);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TqKeyScratch");
}

TEST_F(PasswordKeySetting, ASavedPasswordOpensOnlyUnderTheSameUserAndConstant)
{
    // Made while the setting is unset, so these three use the same constant and differ by user
    // name alone.
    PasswordCipher ann(L"ann"), bob(L"bob"), annAgain(L"ann");
    const std::wstring saved = ann.EncryptOldForm(L"secret");
    EXPECT_EQ(L"secret", annAgain.Decrypt(saved.c_str()));
    // No integrity check: the other user gets a wrong text, not a failure.
    EXPECT_NE(L"secret", bob.Decrypt(saved.c_str()));
    EXPECT_NE(saved, bob.EncryptOldForm(L"secret"));

    // Changes what `otherConstant` picks up but not `ann`, which already holds its key; the last
    // two checks depend on this order.
    Set(L"00112233445566");
    PasswordCipher otherConstant(L"ann");
    EXPECT_NE(L"secret", otherConstant.Decrypt(saved.c_str()));
    EXPECT_EQ(L"secret", ann.Decrypt(saved.c_str())); // read when the cipher was made
}

// An empty name leaves the constant as it is, so Saved(key, L"") enciphers under a key written out
// in full. For "abcde" the name bytes 61, 63 and 65 go over constant bytes 1, 3 and 5: 00 11 22 33
// 44 55 66 becomes 00 61 22 63 44 65 66.
TEST_F(PasswordKeySetting, TheUserKeyTakesBytesZeroTwoAndFourOfTheUtf8Name)
{
    // The constant with bytes 1, 3 and 5 replaced by 'a', 'c', 'e' is the key
    // of the name "abcde" under the constant; a one-character name replaces
    // byte 1 alone, an empty name nothing.
    EXPECT_EQ(Saved(L"00612263446566", L""), Saved(L"00112233445566", L"abcde"));
    EXPECT_EQ(Saved(L"00612233445566", L""), Saved(L"00112233445566", L"a"));
    // The "b" is name byte 1, which is skipped, and there is no byte 2, so the constant's byte 3
    // stays 33 and the key is the same as for "a".
    EXPECT_EQ(Saved(L"00612233445566", L""), Saved(L"00112233445566", L"ab"));
    EXPECT_NE(Saved(L"00112233445566", L""), Saved(L"00112233445566", L"a"));

    // The accented rows show that positions count UTF-8 bytes. The name written C3 A5 73 61 gives
    // C3 and 73 and has no byte 4; its last letter is byte 3, so changing that letter does not
    // change the key.
    const struct {
        const wchar_t *one, *other;
        bool same;
    } names[] = {
        {L"abcde", L"aXcYe", true},   // bytes 1 and 3 are not used
        {L"abcde", L"abcdeXYZ", true}, // nor anything after byte 4
        {L"abcde", L"Xbcde", false},
        {L"abcde", L"abXde", false},
        {L"abcde", L"abcdX", false},
        {L"\u00e5sa", L"\u00e4sa", true}, // C3 A5 / C3 A4: the bytes, not the characters
        {L"\u00e5sa", L"\u00c5sa", true},
        {L"\u00e5sa", L"\u00e5ta", false}, // byte 2 is the "s"
        {L"\u00e5sa", L"\u00e5sb", true},
    };
    for (const auto &n : names)
        EXPECT_EQ(n.same, Saved(nullptr, n.one) == Saved(nullptr, n.other)) << n.one << " / " << n.other;
}

TEST_F(PasswordKeySetting, TheConstantIsFourteenHexDigitsElseTheBuiltInOne)
{
    const std::wstring builtIn = Saved(nullptr, L"ann");
    // Shows that a well-formed setting does take effect; without this, the malformed cases below
    // would also pass if the setting were ignored altogether.
    EXPECT_NE(builtIn, Saved(L"00112233445566", L"ann"));
    EXPECT_EQ(Saved(L"aabbccddeeff09", L"ann"), Saved(L"AABBCCDDEEFF09", L"ann"));
    // Wrong lengths of 0, 13 and 15, then three texts of the right length with one character that
    // is no hex digit. The leading blank and the "0x" prefix are 14 characters long, so a length
    // check or a lenient number parser alone would let them through.
    for (const wchar_t *malformed :
         {L"", L"0011223344556", L"001122334455667", L"00112233445g66", L" 0112233445566", L"0x112233445566"})
        EXPECT_EQ(builtIn, Saved(malformed, L"ann")) << malformed;
    EXPECT_EQ(builtIn, Saved(nullptr, L"ann"));
}

TEST_F(PasswordKeySetting, DeciphersThePublishedSevenByteKeyVector)
{
    // Key F0E1D2C3B4A596 (the constant, an empty user name) turns the block
    // FEDCBA9876543210 into 8BB77032F960629D; its last four bytes are the
    // text "vT2\x10", the first four are not UTF-8 of their own.
    Set(L"F0E1D2C3B4A596");
    // The empty name replaces no byte, so the cipher runs with just the seven bytes of the
    // vector's key.
    PasswordCipher cipher(L"");
    // The deciphered block contains no terminator, so its last byte still belongs to the text. How
    // many characters the invalid first half turns into is left open; hence the minimum length and
    // the comparison of the last four characters.
    const std::wstring password = cipher.Decrypt(Encoded(Bytes("8B092A9B2ACAB213")).c_str());
    ASSERT_GE(password.size(), 4u);
    EXPECT_EQ(L"vT2\x10", password.substr(password.size() - 4));
    // The name "x" replaces key byte 1, E1, with 78, so the same block deciphers to something
    // else.
    EXPECT_NE(password, PasswordCipher(L"x").Decrypt(Encoded(Bytes("8B092A9B2ACAB213")).c_str()));
}

TEST_F(PasswordKeySetting, TextsThatAreNotWholeEncipheredBlocksGiveAnEmptyPassword)
{
    PasswordCipher cipher(L"ann");
    const std::wstring saved = cipher.EncryptOldForm(L"eight888");
    // The byte counts are the point: 9 and 7 bytes are not multiples of 8. The saved text is 24
    // characters for 16 bytes, and its first 12 characters decode cleanly to 9 bytes, so a cut-off
    // value is refused as well.
    for (const std::wstring &text : {std::wstring(L"not base64!"), Encoded(Bytes("000102030405060708")),
                                     Encoded(Bytes("00010203040506")), saved.substr(0, saved.size() / 2)})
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
        // The detour through void * converts between unrelated function pointer types without a
        // compiler warning.
        m_set = reinterpret_cast<TQVaultSetCredential>(
            reinterpret_cast<void *>(GetProcAddress(m_vault, "miVALTSetCredential")));
        ASSERT_TRUE(m_set);
        // Starts from an empty store, whatever an earlier test left in it.
        store.Remove();
    }
    void TearDown() override
    {
        // Removed while this handle still holds the library, then the handle is given back.
        store.Remove();
        FreeLibrary(m_vault);
    }
    // Stores a credential of the given kind straight through the store.
    int StoreKind(uint32_t kind, const char *user, const char *password)
    {
        // Lengths count the terminator, so the 7 letters of "Quillet" and of "Network" give 8.
        // Both ids must match those the client asks for, or its Get would not find the credential.
        TQVaultSecretId app = {}, shared = {};
        app.length = 8;
        strcpy(app.text, "Quillet");
        shared.length = 8;
        strcpy(shared.text, "Network");
        TQVaultBasicCredential c = {};
        c.kind = kind;
        // Plain copies into fixed fields: the caller passes short texts that fit with their
        // terminators.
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
    // Get reports an empty store by returning false, so the success after Set is known to come
    // from that Set.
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
    // The store itself accepts kind 5 and returns 0. The client is the one that turns it down, and
    // it leaves the caller's string alone when it does.
    ASSERT_EQ(0, StoreKind(5, "bo", "pw"));
    std::wstring user = L"kept", password = L"kept";
    EXPECT_FALSE(store.Get(&user, &password));
    EXPECT_EQ(L"kept", user);
}

TEST_F(CredentialStore, APasswordThatDoesNotFitIsNotStored)
{
    // The password field takes 128 bytes with the terminator. The limit applies after conversion
    // to UTF-8: 64 characters of two bytes each make 128, or 129 with the terminator, and are
    // refused. The user name of 256 characters is refused in the same way.
    ASSERT_TRUE(store.Set(L"bo", std::wstring(127, L'p').c_str())); // 127 bytes and the terminator
    EXPECT_FALSE(store.Set(L"bo", std::wstring(128, L'q').c_str()));
    EXPECT_FALSE(store.Set(L"bo", std::wstring(64, L'\u00e4').c_str())); // 128 UTF-8 bytes
    EXPECT_FALSE(store.Set(std::wstring(256, L'u').c_str(), L"pw"));
    std::wstring user, password;
    // The refused calls must neither cut a value short nor disturb what was stored, so the first
    // credential is still there.
    ASSERT_TRUE(store.Get(&user, &password));
    EXPECT_EQ(std::wstring(127, L'p'), password);
}

// The members of the remembered login: registry scratch keys and the
// stand-in store together.
class RememberedLogin : public LoginRegistry {
protected:
    void SetUp() override
    {
        // The base fixture goes first, so that the registry is already redirected when the rest is
        // prepared.
        LoginRegistry::SetUp();
        m_vault = LoadLibraryW(L"mivalt.DLL"); // kept loaded between the client's calls
        store.Remove();
        login = Sample();
        // Replaces the sample's fixed text with one that deciphers, as the single sign-on calls
        // fall back to this password.
        login.savedPassword = cipher.Encrypt(L"saved pw");
    }
    void TearDown() override
    {
        store.Remove();
        FreeLibrary(m_vault);
        LoginRegistry::TearDown();
    }
    // Uses EXPECT because the ASSERT macros cannot return from a function with a result. If the
    // store is empty the caller gets an empty password, and its own comparison fails too.
    std::wstring StoredPassword(std::wstring *user = nullptr)
    {
        std::wstring u, p;
        EXPECT_TRUE(store.Get(&u, &p));
        if (user)
            *user = u;
        return p;
    }

    CredentialStoreClient store;
    // The same name as Sample().userId, so old-form texts made with this cipher open for the
    // remembered user.
    PasswordCipher cipher{L"ann"};
    CachedLogin login;
    HMODULE m_vault = nullptr;
};

TEST_F(RememberedLogin, TheServersAnswerDecidesTheSaveFlag)
{
    // Only RememberForbidden forces the flag to 0, in both calls. A case that was not asked or got
    // no answer keeps the flag the caller wanted.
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
        // A copy for each case, since the calls change the flag and later cases must start from 1.
        CachedLogin l = login;
        EXPECT_EQ(S_OK, tqRememberCachePassword(l, 1, c.answer));
        EXPECT_EQ(c.cacheFlagAfterCachePassword1, l.savePassword) << c.answer;
        EXPECT_EQ(std::wstring(c.cacheFlagAfterCachePassword1 ? L"1" : L"0") + L'\0', Read(L"SizeOn").text());
        // The case before the forbidden one leaves a "Size" in the registry, so its absence here
        // means it was deleted.
        EXPECT_EQ(c.cacheFlagAfterCachePassword1 == 1, Read(L"Size").present) << c.answer;

        l = login;
        l.savePassword = 1;
        CComBSTR fresh(L"fresh pw");
        EXPECT_EQ(S_OK, tqRememberSetCachedPassword(l, cipher, fresh, c.answer));
        EXPECT_EQ(c.saveFlagAfterSetCachedPassword, l.savePassword) << c.answer;
        // Holds for the forbidden case too: the new password stays in memory for the session, and
        // just the registry copy checked below is withheld.
        EXPECT_EQ(L"fresh pw", cipher.Decrypt(l.savedPassword.c_str()));
        CachedLogin back;
        ASSERT_EQ(1, ReadLoginCache(&back));
        EXPECT_EQ(c.saveFlagAfterSetCachedPassword ? l.savedPassword : std::wstring(), back.savedPassword);
    }
    // CachePassword(0) clears the flag whatever the server says.
    EXPECT_EQ(S_OK, tqRememberCachePassword(login, 0, RememberAllowed));
    EXPECT_EQ(0, login.savePassword);
    // The last loop case ended with a saved password in the registry, so the call with 0 had
    // something to delete.
    EXPECT_FALSE(Read(L"Size").present);
}

TEST_F(RememberedLogin, SavedPasswordsOfEitherFormAreReadBack)
{
    // The protected form is a sealed blob, far longer than the old form and
    // than any other value; old-form texts still read as before.
    PasswordCipher old(L"ann");
    // The old-form password of 183 characters fills 184 bytes with its terminator, 23 whole
    // blocks, and 248 Base64 characters. One more character would need 192 bytes and 256
    // characters.
    for (const std::wstring &saved :
         {cipher.Encrypt(std::wstring(127, L'p').c_str()), old.EncryptOldForm(std::wstring(183, L'p').c_str())}) {
        CachedLogin l = login;
        l.savedPassword = saved;
        ASSERT_EQ(1, WriteLoginCache(l));
        CachedLogin back;
        ASSERT_EQ(1, ReadLoginCache(&back));
        EXPECT_EQ(saved, back.savedPassword);
        EXPECT_EQ(PasswordCipher::IsOldForm(saved.c_str()) ? std::wstring(183, L'p') : std::wstring(127, L'p'),
                  cipher.Decrypt(back.savedPassword.c_str()));
    }
    // A value past any saved password is left as it was.
    CachedLogin l = login;
    // Writing has no such limit and succeeds; it is the read that skips the value, and it still
    // returns 1 because the key exists.
    l.savedPassword = std::wstring(4096, L'A');
    ASSERT_EQ(1, WriteLoginCache(l));
    CachedLogin back;
    back.savedPassword = L"kept";
    ASSERT_EQ(1, ReadLoginCache(&back));
    EXPECT_EQ(L"kept", back.savedPassword);
}

TEST_F(RememberedLogin, SingleSignOnCredentialsGoToTheStoreAndTheSavedPasswordInMemory)
{
    // An empty password stores the saved one.
    CComBSTR id(L"bo");
    // With a null password the cipher opens login.savedPassword and that text goes to the store,
    // leaving the saved password the same.
    EXPECT_EQ(S_OK, tqRememberSetSSOCredentials(store, login, cipher, id, nullptr));
    std::wstring user;
    EXPECT_EQ(L"saved pw", StoredPassword(&user));
    EXPECT_EQ(L"bo", user);
    EXPECT_EQ(L"saved pw", cipher.Decrypt(login.savedPassword.c_str()));

    CComBSTR given(L"given pw");
    // A given password replaces both copies, the one in the store and the enciphered one in
    // `login`.
    EXPECT_EQ(S_OK, tqRememberSetSSOCredentials(store, login, cipher, id, given));
    EXPECT_EQ(L"given pw", StoredPassword());
    EXPECT_EQ(L"given pw", cipher.Decrypt(login.savedPassword.c_str()));

    CComBSTR other(L"other pw");
    // Takes no user id, so the store's entry changes from "bo" to the name in `login`.
    EXPECT_EQ(S_OK, tqRememberSetSSOPassword(store, login, cipher, other));
    EXPECT_EQ(L"other pw", StoredPassword(&user));
    EXPECT_EQ(L"ann", user); // the remembered user id
    EXPECT_EQ(L"other pw", cipher.Decrypt(login.savedPassword.c_str()));
    // Memory only: nothing was written.
    EXPECT_FALSE(Read(L"UserID").present);

    BSTR outId = nullptr, outPassword = nullptr;
    // Reads from the store and not from `login`. The two strings are handed to the caller, who
    // frees them.
    ASSERT_EQ(S_OK, tqRememberGetSSOCredentials(store, &outId, &outPassword));
    EXPECT_STREQ(L"ann", outId);
    EXPECT_STREQ(L"other pw", outPassword);
    SysFreeString(outId);
    SysFreeString(outPassword);
}

TEST_F(RememberedLogin, CredentialsPastTheStoresFieldsAreRefusedWhole)
{
    // 127 bytes and the terminator fit; one more does not, nor does a user
    // id past 255 bytes: E_INVALIDARG, nothing stored, nothing changed.
    const std::wstring saved = login.savedPassword;
    // Lengths just over and just at the limits: 128 bytes of password and 256 of user id are one
    // too many, and `tooLongUtf8` has 64 characters but also 128 bytes.
    CComBSTR id(L"bo"), longId(std::wstring(256, L'u').c_str()), fits(std::wstring(127, L'p').c_str()),
        tooLong(std::wstring(128, L'q').c_str()), tooLongUtf8(std::wstring(64, L'\u00e4').c_str());
    EXPECT_EQ(E_INVALIDARG, tqRememberSetSSOCredentials(store, login, cipher, id, tooLong));
    // The password fits here, so the refusal is due to the user id alone.
    EXPECT_EQ(E_INVALIDARG, tqRememberSetSSOCredentials(store, login, cipher, longId, fits));
    EXPECT_EQ(E_INVALIDARG, tqRememberSetSSOPassword(store, login, cipher, tooLongUtf8));
    EXPECT_EQ(saved, login.savedPassword);
    std::wstring user, password;
    EXPECT_FALSE(store.Get(&user, &password));

    // The limit belongs to the store and not to the cipher, so a saved password of 128 characters
    // can exist and must be refused when it is about to be stored.
    CachedLogin longSaved = login;
    longSaved.savedPassword = cipher.Encrypt(std::wstring(128, L'q').c_str());
    EXPECT_EQ(E_INVALIDARG, tqRememberStoreSSOCredentials(store, longSaved, cipher, 1));
    EXPECT_FALSE(store.Get(&user, &password));

    EXPECT_EQ(S_OK, tqRememberSetSSOCredentials(store, login, cipher, id, fits));
    EXPECT_EQ(std::wstring(127, L'p'), StoredPassword());
}

TEST_F(RememberedLogin, StoringAndRemovingFollowTheFlag)
{
    // Neither 0 nor 1, so the result must have been written by the call.
    LONG installed = -1;
    EXPECT_EQ(S_OK, tqRememberIsSSOInstalled(store, &installed));
    EXPECT_EQ(1, installed);

    EXPECT_EQ(S_OK, tqRememberStoreSSOCredentials(store, login, cipher, 1));
    std::wstring user;
    EXPECT_EQ(L"saved pw", StoredPassword(&user));
    EXPECT_EQ(L"ann", user);

    // The flag 0 removes the entry stored just above, which is why the next read fails.
    EXPECT_EQ(S_OK, tqRememberStoreSSOCredentials(store, login, cipher, 0));
    BSTR outId = SysAllocString(L"x"), outPassword = SysAllocString(L"y");
    // On failure the call sets both outputs to null without freeing what they pointed to. The test
    // keeps the old pointers and frees them itself; a call that also freed them would make that a
    // double free.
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
    // Without a store these calls still return S_OK, and the password is still kept enciphered in
    // `login`, so a login can go on without single sign-on. The same text serves as user id and
    // password here.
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
        // kernel32.dll does load, so the client has to look for the functions themselves before it
        // reports a store as installed.
        CredentialStoreClient store(library);
        std::wstring user, password;
        EXPECT_FALSE(store.IsCredentialStoreInstalled()) << library;
        EXPECT_FALSE(store.Get(&user, &password));
        EXPECT_FALSE(store.Set(L"u", L"p"));
        EXPECT_FALSE(store.Remove());
    }
}

TEST(CredentialStoreMissing, ALibraryInTheCurrentFolderIsNeverLoaded)
{
    // The stand-in under another name in a scratch folder made current: a
    // load by bare name finds it there, the client must not.
    wchar_t temp[MAX_PATH] = {}, program[MAX_PATH] = {}, previous[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps two test programs running at once out of each other's folder.
    const std::wstring folder = std::wstring(temp) + L"tqplanted" + std::to_wstring(GetCurrentProcessId());
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring stand = program;
    // Keeps the path up to and including the last separator and puts the library's name in place
    // of the program's, so the copy comes from beside this program.
    stand = stand.substr(0, stand.find_last_of(L"\\/") + 1) + L"mivalt.DLL";
    const std::wstring planted = folder + L"\\tqplanted.dll";
    // A folder left by an interrupted run is accepted, and the copy below overwrites an old file
    // in it.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CopyFileW(stand.c_str(), planted.c_str(), FALSE));
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));

    // Proves that the setup works: if a bare name did not find the copy, the client's refusal
    // below would show nothing.
    HMODULE byName = LoadLibraryW(L"tqplanted.dll");
    EXPECT_TRUE(byName) << "the planted library is not where a bare name finds it";
    // Must be released before the client tries. A library that is already loaded is found by its
    // bare name wherever it came from, and that would spoil the check.
    if (byName)
        FreeLibrary(byName);
    CredentialStoreClient store(L"tqplanted.dll");
    EXPECT_FALSE(store.IsCredentialStoreInstalled());
    std::wstring user, password;
    EXPECT_FALSE(store.Get(&user, &password));

    // The order matters: Windows does not remove a folder that is some process's current one, nor
    // one that still has a file in it.
    SetCurrentDirectoryW(previous);
    DeleteFileW(planted.c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace
