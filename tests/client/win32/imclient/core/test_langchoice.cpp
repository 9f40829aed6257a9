// Choosing the language library: a table over the command line's codes, the
// stored "Language", the user's default language and the libraries present
// in the program's folder; the right-to-left layout; "CurrentLanguage"
// written while the client runs and removed at its exit; the branding
// library; the message when there is no library at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "langtest.h"
#include "core/tqlanglib.h"
#include "winbench.h"

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Ostrel\\Quillet";

LANGID g_userLanguage;
// The replacement is a plain function without a context argument, so the language it reports is
// passed through the global above.
LANGID WINAPI PinnedUserLanguage(void)
{
    return g_userLanguage;
}

// A null value deletes the setting. The key is created in either case, so even clearing a value
// leaves the settings key in place.
void SetSetting(const wchar_t *name, const wchar_t *value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The size is in bytes and includes the terminating null, as the registry expects for a
    // string.
    if (value)
        RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)value, (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

// The value, or "(none)" when it is missing.
std::wstring Setting(const wchar_t *name)
{
    wchar_t buf[64];
    DWORD size = sizeof buf;
    // Only a string value is accepted, so a value of another type also reads as "(none)", as does
    // one too long for the buffer.
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return L"(none)";
    return buf;
}

class LanguageChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to precede the first SetSetting, because the settings are written under
        // HKEY_CURRENT_USER.
        ASSERT_TRUE(wb::OverrideCurrentUser(L"langchoice"));
        g_userLanguageSeam = PinnedUserLanguage;
        // Each test starts from US English with no stored language, and sets only what it needs to
        // differ.
        g_userLanguage = 0x0409;
        SetSetting(L"Language", nullptr);
    }
    void TearDown() override
    {
        // An empty list still unloads the libraries and deletes the copies, so nothing placed by
        // one test is found by the next.
        PlaceLibraries({});
        g_userLanguageSeam = GetUserDefaultLangID;
        wb::RestoreCurrentUser();
    }
};

struct Case {
    const char *what;
    std::vector<std::wstring> files;
    const wchar_t *commandLine; // language and region codes, "" for none
    const wchar_t *commandRegion;
    const wchar_t *stored;      // "Language", null for unset
    LANGID user;
    // Compared exactly, letter case included: "iw" from the command line stays in small letters,
    // while codes found in other ways are in capitals.
    const wchar_t *language;    // codes of the library that loads
    const wchar_t *region;
    BOOL rightToLeft;
};

// The rows follow the order of choice: command line, stored setting, user's language, English or
// the bare prefix, then whatever library is there. With only TQCLDE.DLL present and a French user
// (0x040C), the last resort gives DE. A stored "ZHTWX" counts by its first four letters, so it
// loads TQCLZHTW.DLL.
const Case kCases[] = {
    {"the user's language", {L"TQCLEN.DLL", L"TQCLDE.DLL"}, L"", L"", nullptr, 0x0407, L"DE", L"", FALSE},
    {"stored language with region", {L"TQCLEN.DLL", L"TQCLZHTW.DLL", L"TQCLZH.DLL"}, L"", L"", L"ZHTW", 0x0409,
     L"ZH", L"TW", FALSE},
    {"stored language of two letters", {L"TQCLEN.DLL", L"TQCLZHTW.DLL", L"TQCLZH.DLL"}, L"", L"", L"ZH", 0x0409, L"ZH",
     L"", FALSE},
    {"stored text longer than four letters", {L"TQCLEN.DLL", L"TQCLZHTW.DLL"}, L"", L"", L"ZHTWX", 0x0409, L"ZH",
     L"TW", FALSE},
    {"Brazilian Portuguese", {L"TQCLEN.DLL", L"TQCLPT.DLL", L"TQCLPTPT.DLL"}, L"", L"", nullptr, 0x0416, L"PT", L"",
     FALSE},
    {"Portuguese of Portugal", {L"TQCLEN.DLL", L"TQCLPT.DLL", L"TQCLPTPT.DLL"}, L"", L"", nullptr, 0x0816, L"PT",
     L"PT", FALSE},
    {"simplified Chinese", {L"TQCLEN.DLL", L"TQCLZHCN.DLL", L"TQCLZHTW.DLL"}, L"", L"", nullptr, 0x0804, L"ZH",
     L"CN", FALSE},
    {"Chinese of another region", {L"TQCLEN.DLL", L"TQCLZHCN.DLL", L"TQCLZHTW.DLL"}, L"", L"", nullptr, 0x0C04, L"ZH",
     L"TW", FALSE},
    {"a language without codes falls to English", {L"TQCLEN.DLL", L"TQCLDE.DLL"}, L"", L"", nullptr, 0x0408, L"EN",
     L"", FALSE},
    {"a language without codes tries the bare prefix", {L"TQCLEN.DLL", L"TQCL.DLL"}, L"", L"", nullptr, 0x0408, L"",
     L"", FALSE},
    {"only another library present", {L"TQCLDE.DLL"}, L"", L"", nullptr, 0x040C, L"DE", L"", FALSE},
    {"only a library with a region present", {L"TQCLPTBR.DLL"}, L"", L"", nullptr, 0x040C, L"PT", L"BR", FALSE},
    {"command line first", {L"TQCLEN.DLL", L"TQCLDE.DLL", L"TQCLFR.DLL"}, L"DE", L"", L"FR", 0x0409, L"DE", L"",
     FALSE},
    {"command line with region", {L"TQCLEN.DLL", L"TQCLPTBR.DLL"}, L"PT", L"BR", nullptr, 0x0409, L"PT", L"BR",
     FALSE},
    {"missing command-line library falls to the setting", {L"TQCLEN.DLL", L"TQCLFR.DLL"}, L"DE", L"", L"FR", 0x0409,
     L"FR", L"", FALSE},
    {"missing setting library falls to the user's language", {L"TQCLEN.DLL", L"TQCLDE.DLL"}, L"", L"", L"FR", 0x0407,
     L"DE", L"", FALSE},
    {"Hebrew by its old code", {L"TQCLEN.DLL", L"TQCLIW.DLL"}, L"iw", L"", nullptr, 0x0409, L"iw", L"", TRUE},
    {"Arabic", {L"TQCLEN.DLL", L"TQCLAR.DLL"}, L"", L"", nullptr, 0x0401, L"AR", L"", TRUE},
    {"Hebrew", {L"TQCLEN.DLL", L"TQCLHE.DLL"}, L"", L"", nullptr, 0x040D, L"HE", L"", TRUE},
};

TEST_F(LanguageChoice, ChoosesByCommandLineSettingUserLanguageAndFolder)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        // Must stay ahead of the two copies below, since it resets the language state and would
        // wipe the codes.
        PlaceLibraries(c.files);
        SetSetting(L"Language", c.stored);
        // The two globals are both input and output: they carry the command line's codes into the
        // call and hold the loaded library's codes after it. With DE asked for but missing and FR
        // stored, they go in as "DE" and come out as "FR".
        wcscpy(g_languageCode, c.commandLine);
        wcscpy(g_regionCode, c.commandRegion);
        g_userLanguage = c.user;
        ASSERT_EQ(1, LoadLanguageLibrary());
        ASSERT_TRUE(LanguageLibrary());
        EXPECT_EQ(std::wstring(c.language), g_languageCode);
        EXPECT_EQ(std::wstring(c.region), g_regionCode);
        EXPECT_EQ(c.rightToLeft, g_rightToLeft);
        // The flag alone is not enough, so the layout is read back from Windows as well. It is a
        // setting of the whole process, which is why the next case's reset has to undo it.
        EXPECT_EQ(c.rightToLeft ? (DWORD)LAYOUT_RTL : 0u, [] {
            DWORD layout = 0;
            GetProcessDefaultLayout(&layout);
            return layout;
        }());
        // The library is a resource module: its texts load.
        wchar_t title[64] = L"";
        EXPECT_GT(LoadStringW(LanguageLibrary(), 114, title, 64), 0);
    }
}

// Most regions of a language share one code: 0x0407 and 0x0807 both give DE. Chinese always gets a
// region, CN for 0x0804 and TW for the other identifiers listed, and Portuguese gets one only for
// 0x0816. A language without a library code gives two empty strings.
TEST_F(LanguageChoice, LanguageIdentifiersMapToLibraryCodes)
{
    const struct {
        LANGID id;
        const wchar_t *language, *region;
    } ids[] = {
        {0x0401, L"AR", L""},   {0x0404, L"ZH", L"TW"}, {0x0804, L"ZH", L"CN"}, {0x1004, L"ZH", L"TW"},
        {0x0405, L"CS", L""},   {0x0406, L"DA", L""},   {0x0407, L"DE", L""},   {0x0807, L"DE", L""},
        {0x0409, L"EN", L""},   {0x0809, L"EN", L""},   {0x040A, L"ES", L""},   {0x040B, L"FI", L""},
        {0x040C, L"FR", L""},   {0x040D, L"HE", L""},   {0x040E, L"HU", L""},   {0x0410, L"IT", L""},
        {0x0411, L"JA", L""},   {0x0412, L"KO", L""},   {0x0413, L"NL", L""},   {0x0414, L"NO", L""},
        {0x0814, L"NO", L""},   {0x0415, L"PL", L""},   {0x0416, L"PT", L""},   {0x0816, L"PT", L"PT"},
        {0x0419, L"RU", L""},   {0x041D, L"SV", L""},   {0x041E, L"TH", L""},   {0x0408, L"", L""},
        {0x041F, L"", L""},     {0x0000, L"", L""},     {0x0436, L"", L""},
    };
    for (auto t : ids) {
        // Room for two letters and the null. The filler letters make sure that an empty result was
        // really written and not just left over.
        wchar_t language[3] = L"xx", region[3] = L"yy";
        LanguageCodeFromLangId(t.id, language, region);
        EXPECT_EQ(std::wstring(t.language), language) << std::hex << t.id;
        EXPECT_EQ(std::wstring(t.region), region) << std::hex << t.id;
    }
}

TEST_F(LanguageChoice, NoLibraryTellsTheUserAndLoadsNothing)
{
    PlaceLibraries({});
    // Set up before the load, because a message box is modal and would otherwise hold the test
    // until someone closed it.
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    EXPECT_EQ(0, LoadLanguageLibrary());
    wb::StopAnsweringBoxes();
    EXPECT_FALSE(LanguageLibrary());
    ASSERT_EQ(1u, wb::Boxes().size());
    // Exactly one box is recorded, with only an OK button and no owner window.
    const wb::BoxRecord &box = wb::Boxes()[0];
    EXPECT_TRUE(box.messageBox);
    EXPECT_EQ(L"Tarnwick Quillet was unable to locate a valid language file.\r\nRe-install Tarnwick Quillet.",
              box.text);
    EXPECT_EQ((UINT)MB_OK, box.flags);
    EXPECT_FALSE(box.owner);
    EXPECT_EQ(L"(none)", Setting(L"CurrentLanguage"));
}

// The value is written by LoadLanguageLibrary and taken away by RemoveCurrentLanguage. A stored
// "ZHTW" shows up as "ZH", because the region is left out.
TEST_F(LanguageChoice, CurrentLanguageLivesWhileTheClientRuns)
{
    // Written at start into the existing settings key, without the region.
    PlaceLibraries({L"TQCLEN.DLL", L"TQCLZHTW.DLL"});
    SetSetting(L"Language", L"ZHTW");
    ASSERT_EQ(1, LoadLanguageLibrary());
    EXPECT_EQ(L"ZH", Setting(L"CurrentLanguage"));
    // Removed at exit; the stored choice stays.
    RemoveCurrentLanguage();
    EXPECT_EQ(L"(none)", Setting(L"CurrentLanguage"));
    EXPECT_EQ(L"ZHTW", Setting(L"Language"));

    // The settings key is not created for it.
    PlaceLibraries({L"TQCLEN.DLL"});
    // SetUp has already created the settings key through SetSetting, so it is deleted with its
    // parent to get a registry without it.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel");
    ASSERT_EQ(1, LoadLanguageLibrary());
    HKEY key;
    // The open is expected to fail, so there is no handle to close.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    // Also exercises the removal when the key itself is absent.
    RemoveCurrentLanguage();
}

// The result is 1 with or without the file, so success does not mean that a library was loaded.
// Callers have to look at g_brandingLibrary, which stays null when there is none.
TEST_F(LanguageChoice, BrandingLibraryIsOptional)
{
    PlaceLibraries({L"TQCLEN.DLL"});
    EXPECT_EQ(1, LoadBrandingLibrary());
    EXPECT_FALSE(g_brandingLibrary);
    PlaceFile(FixturePath(L"brand.dll"), L"TQCB32.DLL");
    EXPECT_EQ(1, LoadBrandingLibrary());
    ASSERT_TRUE(g_brandingLibrary);
    wchar_t title[64] = L"";
    // The text exists in the fixture library, so reading it back shows that the placed file is the
    // one that was loaded.
    LoadStringW(g_brandingLibrary, 114, title, 64);
    EXPECT_STREQ(L"Brand Title", title);
}

TEST_F(LanguageChoice, AFileThatIsNoResourceLibraryIsPassedOver)
{
    // A German "library" that is not a module at all: English is taken.
    PlaceLibraries({L"TQCLEN.DLL"});
    // Written after PlaceLibraries, which would delete it, as its name matches the language
    // library pattern.
    HANDLE f = CreateFileW((TestFolder() + L"\\TQCLDE.DLL").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written;
    WriteFile(f, "not a library", 13, &written, nullptr);
    CloseHandle(f);
    // A German user makes TQCLDE.DLL the first candidate. The file exists but cannot be loaded, so
    // the choice must go on to English instead of stopping there.
    g_userLanguage = 0x0407;
    ASSERT_EQ(1, LoadLanguageLibrary());
    EXPECT_STREQ(L"EN", g_languageCode);
}

} // namespace
