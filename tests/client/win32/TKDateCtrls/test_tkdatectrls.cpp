// The date controls under Wine: real windows created in-process and driven
// by messages, with today, the locale, the screen and the menus pinned
// through the controls' seams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tkdateint.h"
#include "winbench.h"

namespace {

SYSTEMTIME g_today = {2024, 3, 3, 13, 0, 0, 0, 0};
RECT g_screen = {0, 0, 1280, 1024};
LANGID g_userLang = 0x0409;

void PinnedToday(SYSTEMTIME *out)
{
    *out = g_today;
}
LANGID PinnedUserLanguage(void)
{
    return g_userLang;
}
BOOL PinnedScreen(RECT *out)
{
    *out = g_screen;
    return TRUE;
}

SYSTEMTIME Date(int y, int m, int d)
{
    SYSTEMTIME st = {};
    st.wYear = (WORD)y;
    st.wMonth = (WORD)m;
    st.wDay = (WORD)d;
    return st;
}

void SetUserValue(const wchar_t *name, const wchar_t *value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Ostrel\\Quillet", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (value)
        RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)value, (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

std::wstring ExeFolder()
{
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring s(buf, n);
    return s.substr(0, s.find_last_of(L"\\/"));
}

class Bench : public ::testing::Environment {
public:
    void SetUp() override
    {
        wb::AnswerBoxes(IDOK);
        ASSERT_TRUE(wb::OverrideCurrentUser(L"tkdatectrls"));
        SetUserValue(L"CurrentLanguage", L"EN");
        g_tkSeams.today = PinnedToday;
        g_tkSeams.dateLocale = 0x0409;
        g_tkSeams.userLanguage = PinnedUserLanguage;
        g_tkSeams.screenRect = PinnedScreen;
        g_tkSeams.trackMenu = wb::MenuSeam;
        wb::PinLocale(0x0409);
        InitTKDateCtrls(GetModuleHandleW(nullptr));
    }
    void TearDown() override
    {
        wb::RestoreCurrentUser();
        wb::StopAnsweringBoxes();
    }
};
::testing::Environment *const g_bench = ::testing::AddGlobalTestEnvironment(new Bench);

SmallMonth *CalendarRecord(HWND cal)
{
    return (SmallMonth *)GetWindowLongPtrW(cal, 0);
}

// Centre of a day's cell, checked through the calendar's own hit test.
POINT DayPoint(HWND cal, int day)
{
    RECT r;
    TkDayCell(CalendarRecord(cal), day, &r);
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    SmallMonthHitTest ht = {};
    ht.pt = p;
    EXPECT_EQ(1, SendMessageW(cal, SMM_HITTEST, 0, (LPARAM)&ht));
    EXPECT_EQ((UINT)SMHT_DAY, ht.part);
    EXPECT_EQ(day, ht.date.wDay);
    return p;
}

POINT Centre(const RECT &r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

HWND MakeCalendar(wb::Host &host, SmallMonthCreateParams *cp = nullptr, DWORD style = WS_CHILD | WS_VISIBLE)
{
    HWND cal = CreateWindowExW(0, TK_SMALLMONTH_CLASS, nullptr, style, 10, 10, 100, 100, host.hwnd(),
                               (HMENU)(UINT_PTR)77, GetModuleHandleW(nullptr), cp);
    int size[2] = {0, 0};
    EXPECT_EQ(1, SendMessageW(cal, SMM_GETINFO, 0, (LPARAM)size));
    SetWindowPos(cal, nullptr, 0, 0, size[0], size[1], SWP_NOMOVE | SWP_NOZORDER);
    return cal;
}

SYSTEMTIME CalendarDate(HWND cal)
{
    SYSTEMTIME st;
    EXPECT_EQ(1, SendMessageW(cal, SMM_GETDATE, 0, (LPARAM)&st));
    return st;
}

#define EXPECT_DATE(y, m, d, st)                                                                                   \
    do {                                                                                                            \
        SYSTEMTIME s_ = (st);                                                                                       \
        EXPECT_EQ(y, s_.wYear);                                                                                     \
        EXPECT_EQ(m, s_.wMonth);                                                                                    \
        EXPECT_EQ(d, s_.wDay);                                                                                      \
    } while (0)

} // namespace

// ---- library ----------------------------------------------------------------

TEST(Library, SecondInitRegistersNothingAndKeepsMessage)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW before;
    ASSERT_TRUE(GetClassInfoW(inst, TK_SMALLMONTH_CLASS, &before));
    EXPECT_TRUE(before.style & CS_DBLCLKS);
    WNDCLASSW wc;
    EXPECT_TRUE(GetClassInfoW(inst, TK_DATEPICKER_CLASS, &wc));
    EXPECT_TRUE(GetClassInfoW(inst, TK_MONTHGRID_CLASS, &wc));
    UINT msg = g_tkItemTypeMsg;
    EXPECT_EQ(RegisterWindowMessageW(TK_ITEMTYPE_MSG), msg);
    // The message is registered only together with the calendar class, so a
    // cleared id stays cleared across a second call.
    g_tkItemTypeMsg = 0;
    InitTKDateCtrls(inst);
    EXPECT_EQ(0u, g_tkItemTypeMsg);
    g_tkItemTypeMsg = msg;
    InitTKDateCtrls(inst);
    EXPECT_EQ(msg, g_tkItemTypeMsg);
    WNDCLASSW after;
    ASSERT_TRUE(GetClassInfoW(inst, TK_SMALLMONTH_CLASS, &after));
    EXPECT_EQ(before.lpfnWndProc, after.lpfnWndProc);
}

TEST(Library, DllExportsInitByName)
{
    std::wstring path = ExeFolder() + L"\\tqcd32.dll";
    HMODULE dll = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, dll);
    EXPECT_NE(nullptr, (void *)GetProcAddress(dll, "InitTKDateCtrls"));
    FreeLibrary(dll);
}

TEST(Library, LanguageLibraryChoice)
{
    wchar_t buf[64];
    // Step 1: "CurrentLanguage" names the library beside the controls.
    TkDateLangReset();
    ASSERT_NE(nullptr, GetDateLanguageLibrary());
    EXPECT_EQ(0, g_tkLangId);
    EXPECT_FALSE(IsRightToLeftLanguage());
    TkLoadString(IDS_TK_MONTH1, buf, 64);
    EXPECT_STREQ(L"January", buf);
    EXPECT_STREQ(L"Sa", TkWeekdayName(6));

    // Step 3 in the controls' own folder: "tqcdXX.dll" is absent, Portuguese
    // (Portugal) has no code for step 2, and the search finds tqcdEN.dll.
    TkDateLangReset();
    SetUserValue(L"CurrentLanguage", L"XX");
    g_userLang = 0x0816;
    ASSERT_NE(nullptr, GetDateLanguageLibrary());
    EXPECT_EQ(0, g_tkLangId);
    TkLoadString(IDS_TK_MONTH1 + 11, buf, 64);
    EXPECT_STREQ(L"December", buf);
    EXPECT_TRUE(wb::Boxes().empty());

    std::wstring exe = ExeFolder();
    std::wstring dir = exe + L"\\langtest";
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring he = dir + L"\\tqcdHE.dll", own = dir + L"\\tqcd32.dll";
    ASSERT_TRUE(CopyFileW((exe + L"\\tqcdEN.dll").c_str(), he.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((exe + L"\\tqcd32.dll").c_str(), own.c_str(), FALSE));
    g_tkSeams.libraryFolder = dir.c_str();

    // A "CurrentLanguage" longer than three characters counts as missing:
    // "Language" names the library.
    TkDateLangReset();
    SetUserValue(L"CurrentLanguage", L"ENGLISH");
    SetUserValue(L"Language", L"HE");
    g_userLang = 0x0409;
    ASSERT_NE(nullptr, GetDateLanguageLibrary());
    EXPECT_EQ(0x040D, g_tkLangId);
    EXPECT_TRUE(IsRightToLeftLanguage());

    // Step 2: without values the user's language names it.
    TkDateLangReset();
    SetUserValue(L"CurrentLanguage", nullptr);
    SetUserValue(L"Language", nullptr);
    g_userLang = 0x040D;
    ASSERT_NE(nullptr, GetDateLanguageLibrary());
    EXPECT_EQ(0x040D, g_tkLangId);

    // Only tqcd32.dll matches "tqcd??.dll": it is passed over, nothing loads,
    // the message box shows, and every later lookup tries again.
    TkDateLangReset();
    DeleteFileW(he.c_str());
    g_userLang = 0x0816;
    EXPECT_EQ(nullptr, GetDateLanguageLibrary());
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(L"Error", wb::Boxes()[0].caption);
    EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(L"tqcd??.dll"));
    EXPECT_EQ(0, TkLoadString(IDS_TK_MONTH1, buf, 64));
    EXPECT_STREQ(L"", buf);
    EXPECT_EQ(2u, wb::Boxes().size());
    DeleteFileW(own.c_str());
    RemoveDirectoryW(dir.c_str());

    g_tkSeams.libraryFolder = nullptr;
    g_userLang = 0x0409;
    SetUserValue(L"CurrentLanguage", L"EN");
    TkDateLangReset();
    ASSERT_NE(nullptr, GetDateLanguageLibrary());
    wb::ClearBoxes();
}
