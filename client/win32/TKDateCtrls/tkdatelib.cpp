// The library's export, class registration, the language library and the
// month and weekday names.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tkdateint.h"

// Registers the three control classes, finds the language library, and serves its strings, month
// and weekday names and date helpers to the controls. A name request fills the name cache through
// TkLoadString, which has GetDateLanguageLibrary search for the library on first use and keep its
// handle. That search also sets g_tkLangId, on which the reading direction depends. The date
// helpers wrap the TKDate arithmetic for SYSTEMTIME. Today, locale, language, folder and screen
// are read through g_tkSeams, whose defaults are the small functions here.
static void DefaultToday(SYSTEMTIME *out)
{
    GetLocalTime(out);
}

static LANGID DefaultUserLanguage(void)
{
    return GetUserDefaultLangID();
}

static UINT DefaultTrackMenu(HMENU menu, int x, int y, HWND owner)
{
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed;
    // TPM_NONOTIFY keeps the owner from being sent menu messages as well.
    return (UINT)TrackPopupMenu(menu, TPM_CENTERALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON,
                                x, y, 0, owner, nullptr);
}

static BOOL DefaultScreenRect(RECT *out);

// Filled by position, so the order must match the fields of TKDateSeams. The null folder means the
// module's own.
TKDateSeams g_tkSeams = {DefaultToday, LOCALE_USER_DEFAULT, DefaultUserLanguage, nullptr, DefaultScreenRect,
                         DefaultTrackMenu, nullptr};

HINSTANCE g_tkInstance;
UINT g_tkItemTypeMsg;
// The primary language in the low ten bits is 0 here, so IsRightToLeftLanguage answers false until
// a search has set the id.
LANGID g_tkLangId = 0x0400;
static HMODULE s_langLib;
static wchar_t *s_monthNames[12];
static wchar_t *s_weekdayNames[7];
// Kept apart from the pointers, since an entry can be null after a failed allocation even when
// loading is done.
static bool s_namesLoaded;

// ---- registration -----------------------------------------------------------

static void RegisterOne(HINSTANCE inst, const wchar_t *name, UINT style, WNDPROC proc, HCURSOR cursor)
{
    WNDCLASSW wc;
    // An existing class is left alone, so InitTKDateCtrls can be called again with the same
    // instance.
    if (GetClassInfoW(inst, name, &wc)) return;
    memset(&wc, 0, sizeof wc);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(void *);
    wc.hInstance = inst;
    wc.hCursor = cursor;
    // A system colour used as a class brush is passed as its index plus one.
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

extern "C" void WINAPI InitTKDateCtrls(HINSTANCE instance)
{
    g_tkInstance = instance;
    WNDCLASSW wc;
    if (!GetClassInfoW(instance, TK_SMALLMONTH_CLASS, &wc)) {
        // With no class cursor, Windows does not set a pointer over this window by itself; the
        // window procedure has to choose one.
        RegisterOne(instance, TK_SMALLMONTH_CLASS, CS_GLOBALCLASS | CS_DBLCLKS, SmallMonthProc, nullptr);
        g_tkItemTypeMsg = RegisterWindowMessageW(TK_ITEMTYPE_MSG);
    }
    HCURSOR arrow = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    RegisterOne(instance, TK_DATEPICKER_CLASS, CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW, DatePickerProc, arrow);
    RegisterOne(instance, TK_MONTHGRID_CLASS, CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW, MonthGridProc, arrow);
}

// ---- language library -------------------------------------------------------

struct CodeId {
    const wchar_t *code;
    LANGID id;
};
static const CodeId kCodeIds[] = {
    {L"AR", 0x0401}, {L"CS", 0x0804}, {L"CT", 0x0404}, {L"CZ", 0x0405}, {L"DK", 0x0406}, {L"NL", 0x0413},
    {L"SU", 0x040B}, {L"DE", 0x0407}, {L"HE", 0x040D}, {L"MA", 0x040E}, {L"IT", 0x0410}, {L"JP", 0x0411},
    {L"KR", 0x0412}, {L"NO", 0x0414}, {L"FR", 0x040C}, {L"PL", 0x0415}, {L"BR", 0x0416}, {L"RU", 0x0419},
    {L"ES", 0x040A}, {L"SV", 0x041D}, {L"TH", 0x041E}, {L"US", 0x0409},
};

static LANGID CodeToLangId(const wchar_t *code)
{
    for (const CodeId &c : kCodeIds)
        if (wcscmp(c.code, code) == 0) return c.id;
    return 0;
}

static const wchar_t *LangIdToCode(LANGID id)
{
    // The low ten bits are the primary language and the bits above them the sublanguage: 0x0804
    // splits into 4 and 2, giving CS, while 0x0404 gives CT.
    switch (PRIMARYLANGID(id)) {
    case 1: return L"AR";
    case 4: return SUBLANGID(id) == 2 ? L"CS" : L"CT";
    case 5: return L"CZ";
    case 6: return L"DK";
    case 7: return L"DE";
    case 10: return L"ES";
    case 11: return L"SU";
    case 12: return L"FR";
    case 13: return L"HE";
    case 14: return L"MA";
    case 16: return L"IT";
    case 17: return L"JP";
    case 18: return L"KR";
    case 19: return L"NL";
    case 20: return L"NO";
    case 21: return L"PL";
    case 22: return SUBLANGID(id) == 1 ? L"BR" : L"";
    case 25: return L"RU";
    case 29: return L"SV";
    case 30: return L"TH";
    default: return L"EN";
    }
}

// The folder that holds this library (beside the program in an install).
static void LibraryFolder(wchar_t *out, size_t size)
{
    out[0] = 0;
    if (g_tkSeams.libraryFolder) {
        _snwprintf(out, size, L"%ls", g_tkSeams.libraryFolder);
        // _snwprintf writes no terminator when the text is cut.
        out[size - 1] = 0;
        return;
    }
    HMODULE self = nullptr;
    // The address of a function in this module finds the module itself, whether it is a DLL or the
    // program. The reference count is unchanged, so the handle must not be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCWSTR)(void *)&LibraryFolder, &self);
    DWORD n = GetModuleFileNameW(self, out, (DWORD)size);
    // A result equal to size means the path was cut; the folder is then left empty, which makes
    // LoadFromFolder fail.
    if (n == 0 || n >= size) {
        out[0] = 0;
        return;
    }
    wchar_t *slash = wcsrchr(out, L'\\');
    wchar_t *fslash = wcsrchr(out, L'/');
    if (fslash > slash) slash = fslash;
    if (slash) *slash = 0;
    else out[0] = 0;
}

// Loads folder\name as a resource-only data file.
static HMODULE LoadFromFolder(const wchar_t *folder, const wchar_t *name)
{
    // Without a folder the path would start with a backslash and point at the root of the current
    // drive.
    if (!name[0] || !folder[0]) return nullptr;
    wchar_t path[MAX_PATH + 32];
    int n = _snwprintf(path, MAX_PATH + 32, L"%ls\\%ls", folder, name);
    if (n < 0 || n >= MAX_PATH + 32) return nullptr;
    return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

// Reads a language code of at most three characters; false when missing.
static bool ReadCode(HKEY key, const wchar_t *value, wchar_t code[4])
{
    // The size is in bytes and includes the terminator. A longer value makes the query fail
    // instead of being cut.
    DWORD type = 0, size = 4 * sizeof(wchar_t);
    memset(code, 0, 4 * sizeof(wchar_t));
    if (RegQueryValueExW(key, value, nullptr, &type, (BYTE *)code, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // Registry strings may be stored without a terminator.
    code[3] = 0;
    return true;
}

// Tries the language set in the registry, then the user's Windows language, then the first
// matching file in the folder, and reports failure in a message box. g_tkLangId changes together
// with the handle, so that reading direction and texts agree. The cached handle belongs to this
// file; callers must not free it.
HMODULE GetDateLanguageLibrary(void)
{
    if (s_langLib) return s_langLib;
    wchar_t folder[MAX_PATH];
    LibraryFolder(folder, MAX_PATH);
    wchar_t name[64];

    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Ostrel\\Quillet", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        wchar_t code[4];
        // Language is read only when CurrentLanguage gives no usable value.
        bool have = ReadCode(key, L"CurrentLanguage", code) || ReadCode(key, L"Language", code);
        RegCloseKey(key);
        if (have) {
            _snwprintf(name, 64, L"tqcd%2ls.dll", code);
            name[63] = 0;
            if ((s_langLib = LoadFromFolder(folder, name)) != nullptr) {
                g_tkLangId = CodeToLangId(code);
                return s_langLib;
            }
        }
    }

    LANGID user = g_tkSeams.userLanguage();
    _snwprintf(name, 64, L"tqcd%2ls.dll", LangIdToCode(user));
    name[63] = 0;
    if ((s_langLib = LoadFromFolder(folder, name)) != nullptr) {
        g_tkLangId = user;
        return s_langLib;
    }

    // Any language library in the folder; tqcd32.dll matches the pattern too.
    wchar_t found[MAX_PATH] = L"";
    if (folder[0]) {
        wchar_t pattern[MAX_PATH + 16];
        _snwprintf(pattern, MAX_PATH + 16, L"%ls\\tqcd??.dll", folder);
        pattern[MAX_PATH + 15] = 0;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(pattern, &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                // The length test keeps the index n - 6 below within the name.
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && _wcsicmp(fd.cFileName, L"tqcd32.dll") != 0 &&
                    wcslen(fd.cFileName) >= 6) {
                    wcscpy(found, fd.cFileName);
                    break;
                }
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
    }
    if ((s_langLib = LoadFromFolder(folder, found)) != nullptr) {
        size_t n = wcslen(found);
        // The code is the two characters before the four of ".dll": in tqcdDE.dll, n is 10, so
        // indexes 4 and 5 give DE.
        wchar_t code[3] = {found[n - 6], found[n - 5], 0};
        g_tkLangId = CodeToLangId(code);
        return s_langLib;
    }

    MessageBoxW(nullptr,
                L"Unable to locate any interface language DLL. Looking for: tqcd??.dll, where ?? is the two letter "
                L"abbreviation language ID (i.e. \"US\" = U.S. English Interface)",
                L"Error", MB_OK);
    // Even without a library, the reading direction follows the user's locale.
    g_tkLangId = LANGIDFROMLCID(GetUserDefaultLCID());
    return nullptr;
}

void TkDateLangReset(void)
{
    if (s_langLib) FreeLibrary(s_langLib);
    s_langLib = nullptr;
    g_tkLangId = 0x0400;
    // The names came from the old library, so they are dropped too and read again on the next
    // request.
    FreeDayAndMonthNames();
}

bool IsRightToLeftLanguage(void)
{
    WORD primary = PRIMARYLANGID(g_tkLangId);
    return primary == LANG_ARABIC || primary == LANG_HEBREW;
}

// Needs a size above 0: given 0, LoadStringW stores a pointer to the resource in buf instead of
// copying text.
int TkLoadString(UINT id, wchar_t *buf, int size)
{
    buf[0] = 0;
    HMODULE lib = GetDateLanguageLibrary();
    if (!lib) return 0;
    int n = LoadStringW(lib, id, buf, size);
    if (n <= 0) buf[0] = 0;
    return n > 0 ? n : 0;
}

// ---- names ------------------------------------------------------------------

static wchar_t *CopyString(const wchar_t *s)
{
    // Counts the terminator. The copy is freed by FreeDayAndMonthNames.
    size_t n = wcslen(s) + 1;
    wchar_t *c = (wchar_t *)malloc(n * sizeof(wchar_t));
    if (c) memcpy(c, s, n * sizeof(wchar_t));
    return c;
}

void LoadDayAndMonthNames(void)
{
    if (s_namesLoaded) return;
    wchar_t buf[256];
    for (int i = 0; i < 12; i++) {
        // The ids must run on without gaps, January first; a missing string is stored as empty
        // text.
        TkLoadString(IDS_TK_MONTH1 + i, buf, 256);
        s_monthNames[i] = CopyString(buf);
    }
    for (int i = 0; i < 7; i++) {
        TkLoadString(IDS_TK_WEEKDAY0 + i, buf, 256);
        s_weekdayNames[i] = CopyString(buf);
    }
    s_namesLoaded = true;
}

void FreeDayAndMonthNames(void)
{
    for (wchar_t *&n : s_monthNames) {
        // The loop variable is a reference, so the array entry itself becomes null and a second
        // call frees nothing twice.
        free(n);
        n = nullptr;
    }
    for (wchar_t *&n : s_weekdayNames) {
        free(n);
        n = nullptr;
    }
    s_namesLoaded = false;
}

// Never returns null. The pointer belongs to the cache and is valid until FreeDayAndMonthNames or
// TkDateLangReset runs.
const wchar_t *TkMonthName(int month)
{
    LoadDayAndMonthNames();
    if (month < 1 || month > 12 || !s_monthNames[month - 1]) return L"";
    return s_monthNames[month - 1];
}

const wchar_t *TkWeekdayName(int weekday)
{
    LoadDayAndMonthNames();
    if (weekday < 0 || weekday > 6 || !s_weekdayNames[weekday]) return L"";
    return s_weekdayNames[weekday];
}

// ---- dates ------------------------------------------------------------------

void TkTodayDate(SYSTEMTIME *out)
{
    SYSTEMTIME t;
    memset(&t, 0, sizeof t);
    g_tkSeams.today(&t);
    // Time of day and wDayOfWeek stay zero; only the date is passed on.
    memset(out, 0, sizeof *out);
    out->wYear = t.wYear;
    out->wMonth = t.wMonth;
    out->wDay = t.wDay;
}

bool IsValidDate(const SYSTEMTIME *st)
{
    TKDate d = {st->wYear, st->wMonth, st->wDay};
    return IsValidTKDate(&d);
}

// The time fields and wDayOfWeek keep their old values, so the weekday may no longer fit the date.
void AdjustDate(SYSTEMTIME *st, int unit, int amount)
{
    TKDate d = {st->wYear, st->wMonth, st->wDay};
    AdjustTKDate(&d, unit, amount);
    st->wYear = (WORD)d.year;
    st->wMonth = (WORD)d.month;
    st->wDay = (WORD)d.day;
}

int TkFormatDate(const SYSTEMTIME *st, DWORD flags, const wchar_t *picture, wchar_t *buf, int size)
{
    SYSTEMTIME t;
    memset(&t, 0, sizeof t);
    t.wYear = st->wYear;
    t.wMonth = st->wMonth;
    t.wDay = st->wDay;
    // Worked out afresh, because the caller's wDayOfWeek may be zero or out of date.
    t.wDayOfWeek = (WORD)DayOfWeek(t.wYear, t.wMonth, t.wDay);
    // GetDateFormatW rejects format flags such as DATE_SHORTDATE along with a picture, so they are
    // dropped then. The returned length includes the terminator; 0 means failure.
    return GetDateFormatW(g_tkSeams.dateLocale, picture ? 0 : flags, &t, picture, buf, size);
}

// ---- screen -----------------------------------------------------------------

static BOOL DefaultScreenRect(RECT *out)
{
    int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w > 0 && h > 0) {
        // The origin can be negative when a monitor stands left of or above the primary one: left
        // -1920 with width 3840 gives right 1920.
        out->left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        out->top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        out->right = out->left + w;
        out->bottom = out->top + h;
        return TRUE;
    }
    SetRect(out, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return TRUE;
}

BOOL TkScreenRect(RECT *out)
{
    return g_tkSeams.screenRect(out);
}
