// The registry key wrapper against scratch keys of the current user.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include "util/tqregistry.h"

namespace {

// Drives CRegistry over real registry keys, with one scratch tree under the current user's hive as
// the place for whatever is written. The fixture deletes that tree before and after each test, so
// a run that was cut short leaves nothing behind to change the next. A CRegistry object carries a
// held key and a last error code from one call to the next, so the order of calls within a test
// matters. The tests follow both through successful calls, failed ones and a key that may only be
// read.
const wchar_t kScratch[] = L"Software\\TqRegistryScratch";

class RegistryKey : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    // Gives the read-only key back its full access (its owner may always
    // change the access list), then deletes the scratch tree.
    static void Clean()
    {
        HKEY key;
        // Only WRITE_DAC is requested: asking for write or delete rights as well would be refused
        // while the list grants reading only. If the key does not exist, the open fails and there
        // is nothing to restore.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Path(L"ReadOnly").c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
            PSECURITY_DESCRIPTOR sd = nullptr;
            // The new list has a single entry that gives everyone full access to the key, so that
            // the tree delete below can remove it.
            if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &sd,
                                                                     nullptr)) {
                RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
                // The conversion allocates the descriptor, and the caller has to release it with
                // LocalFree.
                LocalFree(sd);
            }
            RegCloseKey(key);
        }
        // The result is ignored because the tree is often absent, for example before the first
        // test.
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    }

    static std::wstring Path(const wchar_t *sub) { return std::wstring(kScratch) + L"\\" + sub; }
};

TEST_F(RegistryKey, CreatesWritesReadsEnumeratesAndDeletes)
{
    CRegistry reg;
    EXPECT_EQ(nullptr, reg.GetKey());
    ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, L"Software"));
    // A null parent is the held key, which the new key replaces.
    ASSERT_TRUE(reg.CreateKey(nullptr, L"TqRegistryScratch"));
    // The held key is now the scratch key, so this creates Quillet below it rather than below
    // Software.
    ASSERT_TRUE(reg.CreateKey(nullptr, L"Quillet"));

    const wchar_t text[] = L"en";
    DWORD number = 42;
    // Sizes are in bytes and include the terminator: "en" is three wide characters, so 6 bytes are
    // stored, and the query below must report the same 6.
    ASSERT_TRUE(reg.SetValue(L"CurrentLanguage", REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof(text)));
    ASSERT_TRUE(reg.SetValue(L"Count", REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof(number)));
    ASSERT_TRUE(reg.CreateKey(nullptr, L"Login"));
    // Creating Login made Login the held key. Without going back to Quillet by its full path, the
    // reads below would look for the values in the empty subkey.
    ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, Path(L"Quillet").c_str()));

    wchar_t got[16] = {};
    DWORD type = 0, size = sizeof(got);
    ASSERT_TRUE(reg.QueryValue(L"CurrentLanguage", &type, reinterpret_cast<BYTE *>(got), &size));
    EXPECT_EQ((DWORD)REG_SZ, type);
    EXPECT_EQ(sizeof(text), size);
    EXPECT_STREQ(L"en", got);
    // Two bytes are too few for the 6 stored, so the query must fail and report the shortage
    // instead of handing back a cut string.
    size = 2;
    EXPECT_FALSE(reg.QueryValue(L"CurrentLanguage", &type, reinterpret_cast<BYTE *>(got), &size));
    EXPECT_EQ(ERROR_MORE_DATA, reg.GetLastError());

    wchar_t name[32];
    ASSERT_TRUE(reg.EnumKey(0, name, 32));
    EXPECT_STREQ(L"Login", name);
    // Login is the only subkey, so index 1 is already past the end.
    EXPECT_FALSE(reg.EnumKey(1, name, 32));
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, reg.GetLastError());
    int values = 0;
    for (DWORD i = 0;; ++i) {
        // Both sizes are set again on each pass, since a successful call overwrites them with the
        // lengths it found. The name is measured in characters, the data in bytes.
        DWORD nameChars = 32, dataSize = sizeof(got);
        if (!reg.EnumValue(i, name, &nameChars, &type, reinterpret_cast<BYTE *>(got), &dataSize))
            break;
        ++values;
    }
    EXPECT_EQ(2, values);
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, reg.GetLastError());

    EXPECT_TRUE(reg.DeleteValue(L"Count"));
    // The second delete finds no such value, which shows that the first one really removed it.
    EXPECT_FALSE(reg.DeleteValue(L"Count"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, reg.GetLastError());
    EXPECT_TRUE(reg.DeleteKey(L"Login"));
    EXPECT_FALSE(reg.EnumKey(0, name, 32));
}

// A failed open holds no key; later operations fail without calling Windows,
// so the open's error stays.
TEST_F(RegistryKey, MissingKeyHoldsNothingAndLeavesItsError)
{
    // The fixture has just removed the scratch tree, so this path cannot exist.
    CRegistry reg(HKEY_CURRENT_USER, Path(L"Missing").c_str());
    EXPECT_EQ(nullptr, reg.GetKey());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, reg.GetLastError());
    BYTE data[8];
    DWORD type, size = sizeof(data);
    wchar_t name[8];
    DWORD nameChars = 8;
    EXPECT_FALSE(reg.QueryValue(L"x", &type, data, &size));
    EXPECT_FALSE(reg.SetValue(L"x", REG_SZ, data, 2));
    EXPECT_FALSE(reg.DeleteValue(L"x"));
    EXPECT_FALSE(reg.DeleteKey(L"x"));
    EXPECT_FALSE(reg.EnumKey(0, name, 8));
    EXPECT_FALSE(reg.EnumValue(0, name, &nameChars, &type, data, &size));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, reg.GetLastError());

    // A failed create holds nothing either, whatever was held before.
    ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, L"Software"));
    // The parent is a handle value that no call returned, so Windows itself refuses it and its
    // error replaces the earlier one.
    EXPECT_FALSE(reg.CreateKey(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234)), L"x"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, reg.GetLastError());
    EXPECT_EQ(nullptr, reg.GetKey());
    // With the held key gone, a null parent no longer stands for anything.
    EXPECT_FALSE(reg.CreateKey(nullptr, L"x"));
}

TEST_F(RegistryKey, EmptyPathHoldsTheRootAndKeepsTheLastError)
{
    // The failed open leaves a known error code behind, so the loop can tell that a successful
    // open of an empty path does not reset it.
    CRegistry reg(HKEY_CURRENT_USER, Path(L"Missing").c_str());
    for (const wchar_t *empty : {L"", static_cast<const wchar_t *>(nullptr)}) {
        ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, empty));
        EXPECT_EQ(HKEY_CURRENT_USER, reg.GetKey());
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, reg.GetLastError());
    }
    {
        // The classes root is never closed, by the destructor either.
        CRegistry classes(HKEY_CLASSES_ROOT, L"");
        EXPECT_EQ(HKEY_CLASSES_ROOT, classes.GetKey());
    }
    CRegistry clsid(HKEY_CLASSES_ROOT, L"CLSID");
    EXPECT_TRUE(clsid.GetKey());
}

// A key whose access list grants everyone reading only: the wrapper falls
// back to a read handle, reads through it and refuses writes.
TEST_F(RegistryKey, ReadOnlyKeyOpensForReading)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, Path(L"ReadOnly").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const wchar_t value[] = L"1";
    RegSetValueExW(key, L"Flag", 0, REG_SZ, reinterpret_cast<const BYTE *>(value), sizeof(value));
    PSECURITY_DESCRIPTOR sd = nullptr;
    // The P in the list blocks entries inherited from the parent key. Without it the user's
    // inherited full access would still allow writing, and the fallback to a read handle would not
    // be tested.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &sd,
                                                                     nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd));
    LocalFree(sd);
    RegCloseKey(key);
    HKEY probe = nullptr;
    // If full access is still granted here, the list has no effect and the checks below would
    // prove nothing, so the test is skipped.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Path(L"ReadOnly").c_str(), 0, KEY_ALL_ACCESS, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        GTEST_SKIP() << "this registry does not enforce key access lists";
    }

    CRegistry reg(HKEY_CURRENT_USER, Path(L"ReadOnly").c_str());
    ASSERT_TRUE(reg.GetKey());
    wchar_t got[4] = {};
    DWORD type, size = sizeof(got);
    EXPECT_TRUE(reg.QueryValue(L"Flag", &type, reinterpret_cast<BYTE *>(got), &size));
    EXPECT_STREQ(L"1", got);
    EXPECT_FALSE(reg.SetValue(L"Flag", REG_SZ, reinterpret_cast<const BYTE *>(value), sizeof(value)));
    EXPECT_EQ(ERROR_ACCESS_DENIED, reg.GetLastError());
}

} // namespace
