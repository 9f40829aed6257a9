// Choice and loading of the language and branding libraries (see tqlanglib.h).
#include "tqlanglib.h"

#include <wchar.h>

#include "util/clutilfiles.h"
#include "util/syslib.h"
#include "tqatlwinbase.h"

// Picks one language library by trying several sources in a fixed order, each failed load handing
// over to the next, and makes the winner the resource module. The two global codes carry the
// current candidate: each step writes them before it loads, so after a success they name the
// loaded library and decide the layout and the registry value. LoadLanguageLibrary has to run
// before windows are created and before texts are read from the resource module.
wchar_t g_languageCode[3];
wchar_t g_regionCode[3];
HMODULE g_brandingLibrary;
BOOL g_rightToLeft;
LANGID(WINAPI *g_userLanguageSeam)(void) = GetUserDefaultLangID;

static const wchar_t kPrefix[] = L"TQCL";
static const wchar_t kSettingsKey[] = L"SOFTWARE\\Ostrel\\Quillet";
// Shown before any library is loaded, so it cannot come from one.
static const wchar_t kNoLibraryText[] =
    L"Tarnwick Quillet was unable to locate a valid language file.\r\nRe-install Tarnwick Quillet.";

// Copies at most two characters of a code.
static void SetCode(wchar_t code[3], const wchar_t *from)
{
    // Clearing all three characters first keeps the code terminated whatever is copied. A null or
    // empty source leaves it empty.
    code[0] = code[1] = code[2] = 0;
    if (from && from[0]) {
        code[0] = from[0];
        code[1] = from[1];
    }
}

HMODULE TryLoadLanguageLibrary(const wchar_t *prefix, const wchar_t *language, const wchar_t *region)
{
    wchar_t name[64];
    // The precision .2 takes at most two characters of each code: prefix "TQCL" with "ZH" and "TW"
    // gives TQCLZHTW.DLL, and "DE" without a region gives TQCLDE.DLL.
    if (region && region[0])
        _snwprintf(name, 64, L"%ls%.2ls%.2ls.DLL", prefix, language ? language : L"", region);
    else
        _snwprintf(name, 64, L"%ls%.2ls.DLL", prefix, language ? language : L"");
    // _snwprintf writes no terminator when the text fills the buffer, so the last place is set by
    // hand.
    name[63] = 0;
    return LoadResourceLibrary(name);
}

struct LanguageCodes {
    WORD primary;
    const wchar_t *language;
};

static const LanguageCodes kLanguages[] = {
    {0x01, L"AR"}, {0x04, L"ZH"}, {0x05, L"CS"}, {0x06, L"DA"}, {0x07, L"DE"}, {0x09, L"EN"}, {0x0A, L"ES"},
    {0x0B, L"FI"}, {0x0C, L"FR"}, {0x0D, L"HE"}, {0x0E, L"HU"}, {0x10, L"IT"}, {0x11, L"JA"}, {0x12, L"KO"},
    {0x13, L"NL"}, {0x14, L"NO"}, {0x15, L"PL"}, {0x16, L"PT"}, {0x19, L"RU"}, {0x1D, L"SV"}, {0x1E, L"TH"},
};

void LanguageCodeFromLangId(LANGID id, wchar_t language[3], wchar_t region[3])
{
    // The low 10 bits hold the primary language and the bits above them the sublanguage. 0x0816
    // splits into 0x16 and 2, which gives "PT" "PT"; 0x0416 has sublanguage 1 and gets no region.
    WORD primary = id & 0x3FF, sub = id >> 10;
    SetCode(language, nullptr);
    SetCode(region, nullptr);
    for (const LanguageCodes &c : kLanguages) {
        if (c.primary != primary) continue;
        SetCode(language, c.language);
        if (primary == 0x04) SetCode(region, sub == 2 ? L"CN" : L"TW");
        if (primary == 0x16 && sub == 2) SetCode(region, L"PT");
        return;
    }
}

int FindAnyLanguageLibrary(const wchar_t *prefix)
{
    wchar_t pattern[64];
    _snwprintf(pattern, 64, L"%ls*.DLL", prefix);
    pattern[63] = 0;
    _bstr_t path;
    MakeProgramFilePath(pattern, path);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(path, &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    FindClose(h);
    // The name begins with the prefix (compared without case); a match of
    // the file's short name alone gives no codes.
    size_t skip = wcslen(prefix);
    const wchar_t *rest = _wcsnicmp(found.cFileName, prefix, skip) == 0 ? found.cFileName + skip : L"";
    SetCode(g_languageCode, rest);
    size_t taken = wcslen(g_languageCode);
    // TQCLZHTW.DLL leaves "ZHTW.DLL" and so the region "TW"; in "DE.DLL" the third character is
    // the dot and the region stays empty. The length is tested first so that rest[2] is not read
    // past the end of an empty rest.
    SetCode(g_regionCode, taken == 2 && rest[2] != L'.' ? rest + 2 : nullptr);
    return 1;
}

// The stored interface language: two or four characters, empty when unset.
// Read where the settings store keeps its text "Language".
static void ReadLanguageSetting(wchar_t out[5])
{
    out[0] = 0;
    wchar_t value[260] = L"";
    // A value too long for the buffer makes the call fail and counts as unset.
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"Language", RRF_RT_REG_SZ, &type, value, &size) != ERROR_SUCCESS)
        return;
    wcsncpy(out, value, 4);
    out[4] = 0;
}

static bool IsRightToLeftLanguage(const wchar_t *code)
{
    return _wcsicmp(code, L"AR") == 0 || _wcsicmp(code, L"IW") == 0 || _wcsicmp(code, L"HE") == 0;
}

// SetProcessDefaultLayout where the system has it; looked up once.
typedef BOOL(WINAPI *SetLayoutProc)(DWORD);
static SetLayoutProc ProcessLayoutSetter()
{
    static const SetLayoutProc proc =
        BindFunction<SetLayoutProc>(GetModuleHandleW(L"USER32.DLL"), "SetProcessDefaultLayout");
    return proc;
}

int LoadLanguageLibrary(void)
{
    g_rightToLeft = FALSE;
    HMODULE lib = nullptr;
    if (g_languageCode[0]) lib = TryLoadLanguageLibrary(kPrefix, g_languageCode, g_regionCode);
    if (!lib) {
        // A preset region must not survive into a stored setting of two characters, which brings
        // no region of its own.
        SetCode(g_languageCode, nullptr);
        SetCode(g_regionCode, nullptr);
        wchar_t stored[5];
        ReadLanguageSetting(stored);
        SetCode(g_languageCode, stored);
        // Only a four-character setting carries a region: "ZHTW" gives "ZH" and "TW", while "DE"
        // leaves the region empty.
        if (wcslen(stored) == 4) SetCode(g_regionCode, stored + 2);
        if (g_languageCode[0]) lib = TryLoadLanguageLibrary(kPrefix, g_languageCode, g_regionCode);
    }
    if (!lib) {
        // A language missing from the table empties both codes, and the name tried is then plain
        // TQCL.DLL.
        LanguageCodeFromLangId(g_userLanguageSeam(), g_languageCode, g_regionCode);
        lib = TryLoadLanguageLibrary(kPrefix, g_languageCode, g_regionCode);
    }
    if (!lib) {
        SetCode(g_languageCode, L"EN");
        SetCode(g_regionCode, nullptr);
        lib = TryLoadLanguageLibrary(kPrefix, g_languageCode, g_regionCode);
    }
    if (!lib && FindAnyLanguageLibrary(kPrefix)) lib = TryLoadLanguageLibrary(kPrefix, g_languageCode, g_regionCode);
    if (!lib) {
        MessageBoxW(nullptr, kNoLibraryText, nullptr, MB_OK);
        return 0;
    }
    tqatl::SetResourceInstance(lib);

    if (IsRightToLeftLanguage(g_languageCode)) {
        SetLayoutProc setLayout = ProcessLayoutSetter();
        if (setLayout) {
            g_rightToLeft = TRUE;
            // The default layout applies only to windows created from now on, so this has to come
            // before the first of them.
            setLayout(LAYOUT_RTL);
        }
    }

    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        // The region is not stored. The size of REG_SZ data includes the terminator: "DE" takes (2
        // + 1) * 2 = 6 bytes. If the key cannot be opened the value is skipped and the load still
        // counts as a success.
        RegSetValueExW(key, L"CurrentLanguage", 0, REG_SZ, (const BYTE *)g_languageCode,
                       (DWORD)((wcslen(g_languageCode) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    return 1;
}

int LoadBrandingLibrary(void)
{
    g_brandingLibrary = LoadResourceLibrary(L"TQCB32.DLL");
    return 1;
}

void RemoveCurrentLanguage(void)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, L"CurrentLanguage");
    RegCloseKey(key);
}
