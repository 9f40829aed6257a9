// The registrar on scripts of the tests' own, in the current user's hive of
// the test prefix, and write failures through its registry seam.
#include <gtest/gtest.h>

#include <windows.h>

#include "tqatl.h"
#include "tqatltestreg.h"

namespace {

const wchar_t kBase[] = L"Software\\TqAtlRegTest";

const wchar_t kScript[] = LR"(
HKCU
{
    NoRemove Software
    {
        NoRemove TqAtlRegTest = s 'kept'
        {
            Plain = s 'p'
            {
                val Count = d '42'
                val Hex = d 0x10
                val Zero = d '010'
                Inner = s 'i'
            }
            ForceRemove Forced = s '%WHO% 100%%'
            {
                Sub
            }
            'Quoted {name}' = s 'it''s'
        }
    }
}
)";

class Registrar : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kBase);
        // Someone else's keys beside and inside the script's.
        for (const wchar_t *k : {L"\\Sibling", L"\\Plain\\Foreign", L"\\Forced\\Stale"})
            Create(k);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kBase); }

    static void Create(const std::wstring &sub)
    {
        HKEY h;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (kBase + sub).c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &h, nullptr));
        RegCloseKey(h);
    }
    static std::wstring Value(const std::wstring &sub, const wchar_t *name = nullptr)
    {
        return ValueText(HKEY_CURRENT_USER, kBase + sub, name);
    }
    static bool Exists(const std::wstring &sub) { return KeyExists(HKEY_CURRENT_USER, kBase + sub); }

    HRESULT Run(const wchar_t *script, BOOL doRegister, CComRegistryOps *ops = nullptr)
    {
        CComRegistrar reg(ops);
        reg.AddReplacement(L"WHO", L"me");
        return reg.RunScript(script, doRegister);
    }
};

TEST_F(Registrar, RegistersThenRemovesOnlyWhatItWrote)
{
    ASSERT_EQ(S_OK, Run(kScript, TRUE));
    EXPECT_EQ(L"kept", Value(L""));
    EXPECT_EQ(L"p", Value(L"\\Plain"));
    EXPECT_EQ(L"42", Value(L"\\Plain", L"Count"));
    EXPECT_EQ(L"16", Value(L"\\Plain", L"Hex"));
    EXPECT_EQ(L"10", Value(L"\\Plain", L"Zero"));
    EXPECT_EQ(L"i", Value(L"\\Plain\\Inner"));
    EXPECT_EQ(L"me 100%", Value(L"\\Forced"));
    EXPECT_TRUE(Exists(L"\\Forced\\Sub"));
    EXPECT_EQ(L"it's", Value(L"\\Quoted {name}"));
    // A ForceRemove key is written anew; keys beside the script's stay.
    EXPECT_FALSE(Exists(L"\\Forced\\Stale"));
    EXPECT_TRUE(Exists(L"\\Plain\\Foreign"));
    EXPECT_TRUE(Exists(L"\\Sibling"));

    // Registering again changes nothing.
    auto once = Tree(HKEY_CURRENT_USER, kBase);
    ASSERT_EQ(S_OK, Run(kScript, TRUE));
    EXPECT_EQ(once, Tree(HKEY_CURRENT_USER, kBase));

    ASSERT_EQ(S_OK, Run(kScript, FALSE));
    EXPECT_FALSE(Exists(L"\\Forced"));
    EXPECT_FALSE(Exists(L"\\Quoted {name}"));
    EXPECT_FALSE(Exists(L"\\Plain\\Inner"));
    // A plain key that still holds someone else's subkey stays, without the
    // script's values; a NoRemove key stays with its value.
    EXPECT_TRUE(Exists(L"\\Plain\\Foreign"));
    EXPECT_EQ(L"<missing>", Value(L"\\Plain"));
    EXPECT_EQ(L"<missing>", Value(L"\\Plain", L"Count"));
    EXPECT_EQ(L"kept", Value(L""));
    EXPECT_TRUE(Exists(L"\\Sibling"));
    // Unregistering what is gone is no error.
    EXPECT_EQ(S_OK, Run(kScript, FALSE));

    // With the foreign key gone, the plain key goes too.
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kBase) + L"\\Plain").c_str());
    ASSERT_EQ(S_OK, Run(kScript, TRUE));
    ASSERT_EQ(S_OK, Run(kScript, FALSE));
    EXPECT_FALSE(Exists(L"\\Plain"));
}

TEST_F(Registrar, ABadScriptWritesNothing)
{
    const wchar_t *bad[] = {
        L"HKCU { NoRemove Software { X = s 'unterminated } }",
        L"HKCU { NoRemove Software { X = s 'a' }",
        L"HKCU { NoRemove Software { X = s '%NOBODY%' } }",
        L"HKCU { NoRemove Software { X = s '50%' } }",
        L"HKXX { Software }",
        L"HKCU { NoRemove Software { X = x 'a' } }",
        L"HKCU { NoRemove Software { X = d 'ten' } }",
        L"HKCU { NoRemove Software { X = } }",
        L"HKCU { NoRemove Software { X { val = s 'a' } } }",
        L"HKCU NoRemove Software",
        L"HKCU { ForceRemove }",
    };
    for (const wchar_t *script : bad) {
        for (BOOL doRegister : {TRUE, FALSE}) {
            RecordingOps ops;
            EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), Run(script, doRegister, &ops)) << script;
            EXPECT_EQ(0, ops.writes) << script;
        }
    }
}

TEST_F(Registrar, AFailedWriteIsReported)
{
    struct Case {
        const wchar_t *failName;
        BOOL doRegister;
    } cases[] = {
        {L"TqAtlRegTest", TRUE}, // creating a key
        {L"Count", TRUE},        // a named value
        {L"Forced", TRUE},       // deleting a ForceRemove key before writing it
        {L"Forced", FALSE},      // deleting it on unregistration
        {L"Count", FALSE},       // removing a value
        {L"Inner", FALSE},       // removing an emptied key
    };
    for (const Case &c : cases) {
        ASSERT_EQ(S_OK, Run(kScript, TRUE));
        RecordingOps ops;
        ops.failName = c.failName;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), Run(kScript, c.doRegister, &ops))
            << c.failName << " " << c.doRegister;
    }
}

TEST_F(Registrar, ReadsUtf8AndUtf16Scripts)
{
    const char utf8[] = "\xEF\xBB\xBFHKCU { NoRemove Software { NoRemove TqAtlRegTest { U = s 'caf\xC3\xA9' } } }";
    CComRegistrar reg;
    ASSERT_EQ(S_OK, reg.RunScript(utf8, sizeof(utf8) - 1, TRUE));
    EXPECT_EQ(L"caf\u00e9", Value(L"\\U"));

    std::wstring wide = L"\xFEFFHKCU { NoRemove Software { NoRemove TqAtlRegTest { W = s '\u4e2d' } } }";
    ASSERT_EQ(S_OK, reg.RunScript(reinterpret_cast<const char *>(wide.c_str()), wide.size() * sizeof(wchar_t),
                                  TRUE));
    EXPECT_EQ(L"\u4e2d", Value(L"\\W"));

    const char broken[] = "HKCU { NoRemove Software { B = s '\xC3' } }";
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), reg.RunScript(broken, sizeof(broken) - 1, TRUE));
}

} // namespace
