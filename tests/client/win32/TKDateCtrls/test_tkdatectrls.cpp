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
        wb::Prepare();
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

// ---- one-month calendar ----------------------------------------------------------

class Calendar : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.recordSize = sizeof(SmallMonthNotify);
        host.onNotify = [this](NMHDR *h) -> LRESULT {
            if ((int)h->code == SMN_GETDAYSTATE) ((SmallMonthDayStateNotify *)h)->mask = dayState;
            return 0;
        };
        cal = MakeCalendar(host);
    }
    std::vector<int> Codes()
    {
        std::vector<int> c = host.codes(cal);
        host.clear();
        return c;
    }
    wb::Host host;
    DWORD dayState = 0x5;
    HWND cal = nullptr;
};

TEST_F(Calendar, CreationShowsTodayAndAsksForMarkedDays)
{
    EXPECT_DATE(2024, 3, 13, CalendarDate(cal));
    ASSERT_EQ(std::vector<int>{SMN_GETDAYSTATE}, Codes());
    EXPECT_EQ(0x5, SendMessageW(cal, SMM_GETDAYSTATE, 0, 0));
    EXPECT_EQ(0x67424, SendMessageW(cal, SMM_GETSTYLE, 0, 0));
    wchar_t title[64];
    GetWindowTextW(cal, title, 64);
    EXPECT_STREQ(L"March 2024", title);
    // The measured width shares one column pitch for title, names and cells.
    CalendarSettings *s = CalendarRecord(cal)->settings;
    EXPECT_EQ(2 * s->margin + 8 * s->cellWidth + 2 * s->border, s->width);
}

TEST_F(Calendar, ClickRightClickAndDoubleClickNotifyInOrder)
{
    SetFocus(cal);
    EXPECT_EQ((std::vector<int>{SMN_GETDAYSTATE, SMN_SETFOCUS}), Codes());
    POINT p = DayPoint(cal, 20);
    wb::Click(cal, p.x, p.y);
    EXPECT_EQ((std::vector<int>{SMN_DATECHANGED, SMN_SELECT}), host.codes(cal));
    ASSERT_EQ(2u, host.notices.size());
    const SmallMonthNotify &n = host.notices[1].as<SmallMonthNotify>();
    EXPECT_EQ(2024, n.year);
    EXPECT_EQ(3, n.month);
    EXPECT_EQ(20, n.day);
    EXPECT_EQ(0, n.zero);
    EXPECT_EQ(77u, host.notices[1].id);
    host.clear();

    p = DayPoint(cal, 21);
    wb::RightClick(cal, p.x, p.y);
    EXPECT_EQ((std::vector<int>{SMN_DATECHANGED, SMN_SELECT, SMN_DAYRCLICK}), Codes());
    EXPECT_DATE(2024, 3, 21, CalendarDate(cal));

    p = DayPoint(cal, 22);
    wb::DoubleClick(cal, p.x, p.y);
    EXPECT_EQ((std::vector<int>{SMN_DATECHANGED, SMN_SELECT, SMN_DAYDBLCLK, SMN_DATECHANGED, SMN_SELECT}), Codes());

    CalendarSettings *s = CalendarRecord(cal)->settings;
    POINT week = Centre(s->rcWeekCol);
    SendMessageW(cal, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(week.x, week.y));
    POINT names = Centre(s->rcDayNames);
    SendMessageW(cal, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(names.x, names.y));
    EXPECT_EQ((std::vector<int>{SMN_WEEKDBLCLK, SMN_DBLCLK}), Codes());
}

TEST_F(Calendar, PagingKeysRememberTheDay)
{
    SYSTEMTIME jan31 = Date(2024, 1, 31);
    ASSERT_EQ(1, SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&jan31));
    Codes();
    wb::Key(cal, VK_PRIOR);
    EXPECT_DATE(2024, 2, 29, CalendarDate(cal));
    EXPECT_EQ((std::vector<int>{SMN_GETDAYSTATE, SMN_DATECHANGED}), Codes());
    wb::Key(cal, VK_PRIOR);
    EXPECT_DATE(2024, 3, 31, CalendarDate(cal));
    wb::Key(cal, VK_PRIOR);
    EXPECT_DATE(2024, 4, 30, CalendarDate(cal));
    wb::Key(cal, VK_NEXT);
    EXPECT_DATE(2024, 3, 31, CalendarDate(cal));
    Codes();

    SYSTEMTIME mar1 = Date(2024, 3, 1);
    SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&mar1);
    Codes();
    wb::Key(cal, VK_LEFT);
    EXPECT_DATE(2024, 2, 29, CalendarDate(cal));
    wb::Key(cal, VK_DOWN);
    EXPECT_DATE(2024, 3, 7, CalendarDate(cal));
    wb::Key(cal, VK_UP);
    wb::Key(cal, VK_RIGHT);
    EXPECT_DATE(2024, 3, 1, CalendarDate(cal));
    EXPECT_EQ((std::vector<int>{SMN_GETDAYSTATE, SMN_DATECHANGED, SMN_GETDAYSTATE, SMN_DATECHANGED, SMN_GETDAYSTATE,
                                SMN_DATECHANGED, SMN_GETDAYSTATE, SMN_DATECHANGED}),
              Codes());
    wb::Key(cal, VK_SPACE);
    EXPECT_EQ((std::vector<int>{SMN_DATECHANGED, SMN_SELECT}), Codes());
    wb::Key(cal, 'A');
    EXPECT_TRUE(Codes().empty());
}

TEST_F(Calendar, SetDateChecksTheDate)
{
    Codes();
    SYSTEMTIME feb30 = Date(2024, 2, 30), zero = Date(0, 1, 1), may = Date(2025, 5, 6);
    EXPECT_EQ(0, SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&feb30));
    EXPECT_EQ(0, SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&zero));
    EXPECT_EQ(0, SendMessageW(cal, SMM_SETDATE, 0, 0));
    EXPECT_DATE(2024, 3, 13, CalendarDate(cal));
    EXPECT_TRUE(Codes().empty());
    dayState = 0x80;
    EXPECT_EQ(1, SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&may));
    ASSERT_EQ(1u, host.notices.size());
    const SmallMonthDayStateNotify &n = host.notices[0].as<SmallMonthDayStateNotify>();
    EXPECT_EQ(SMN_GETDAYSTATE, host.notices[0].code);
    EXPECT_EQ(2025, n.year);
    EXPECT_EQ(5, n.month);
    EXPECT_EQ(0x80, SendMessageW(cal, SMM_GETDAYSTATE, 0, 0));
    EXPECT_EQ(0, SendMessageW(cal, SMM_GETDATE, 0, 0));
    EXPECT_EQ(0, SendMessageW(cal, SMM_GETINFO, 0, 0));
    EXPECT_EQ(0, SendMessageW(cal, SMM_SETFIRSTDAYOFWEEK, 0, 7));
    EXPECT_EQ(1, SendMessageW(cal, SMM_SETFIRSTDAYOFWEEK, 0, 1));
    EXPECT_EQ(1, SendMessageW(cal, SMM_GETFIRSTDAYOFWEEK, 0, 0));

    // The same marked days again invalidate nothing; a change only its cells.
    UpdateWindow(cal);
    SendMessageW(cal, SMM_SETDAYSTATE, 0, 0x80);
    EXPECT_FALSE(GetUpdateRect(cal, nullptr, FALSE));
    SendMessageW(cal, SMM_SETDAYSTATE, 0, 0x81);
    RECT u, cell;
    ASSERT_TRUE(GetUpdateRect(cal, &u, FALSE));
    TkDayCell(CalendarRecord(cal), 1, &cell);
    EXPECT_TRUE(EqualRect(&u, &cell));
}

TEST_F(Calendar, HitTestParts)
{
    SYSTEMTIME feb = Date(2015, 2, 10); // 28 days from a Sunday: day 1 in the first cell
    SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&feb);
    CalendarSettings *s = CalendarRecord(cal)->settings;
    SmallMonth *m = CalendarRecord(cal);
    EXPECT_EQ(1, TkCellDay(m, 0, 0));
    struct Case {
        POINT pt;
        UINT part;
    } cases[] = {
        {{s->rcTitle.right - 2, s->rcTitle.top + 2}, SMHT_NOWHERE},
        {{CalendarRecord(cal)->rcMonthHot.left + 1, s->rcTitle.top + 2}, SMHT_MONTH},
        {Centre(s->rcDayNames), SMHT_DAYNAMES},
        {Centre(s->rcWeekCol), SMHT_WEEKNUMBER},
        {Centre(s->rcTodayLine), SMHT_TODAYLINE},
        {Centre(s->rcNoneLink), SMHT_NONELINK},
        {{s->rcGrid.left + 2, s->rcGrid.bottom - 2}, SMHT_GRIDBLANK},
        {{-5, -5}, SMHT_NOWHERE},
    };
    for (const Case &c : cases) {
        SmallMonthHitTest ht = {};
        ht.pt = c.pt;
        EXPECT_EQ(1, SendMessageW(cal, SMM_HITTEST, 0, (LPARAM)&ht));
        EXPECT_EQ(c.part, ht.part) << c.pt.x << "," << c.pt.y;
    }
    EXPECT_EQ(0, SendMessageW(cal, SMM_HITTEST, 0, 0));
}

TEST_F(Calendar, TodayLineNoneLinkArrowsAndMenus)
{
    SYSTEMTIME d = Date(2024, 8, 31);
    SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&d);
    Codes();
    CalendarSettings *s = CalendarRecord(cal)->settings;
    POINT today = Centre(s->rcTodayLine);
    wb::Click(cal, today.x, today.y);
    EXPECT_DATE(2024, 3, 13, CalendarDate(cal));
    std::vector<int> codes = Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(SMN_DATECHANGED, codes.back());
    POINT none = Centre(s->rcNoneLink);
    wb::Click(cal, none.x, none.y);
    EXPECT_EQ(std::vector<int>{SMN_NONELINK}, Codes());

    ASSERT_EQ(1, SendMessageW(cal, SMM_SETSTYLE, 0, SMS_ARROWS | SMS_WEEKNUMBERS));
    EXPECT_EQ(SMS_ARROWS | SMS_WEEKNUMBERS | SMS_TITLEMONTHYEAR | SMS_BORDERLINE | SMS_FOCUSNONE,
              SendMessageW(cal, SMM_GETSTYLE, 0, 0));
    EXPECT_TRUE(IsRectEmpty(&s->rcTodayLine));
    RECT l = s->rcLeftArrows, r = s->rcRightArrows;
    wb::Click(cal, l.left + 1, (l.top + l.bottom) / 2);
    EXPECT_DATE(2024, 2, 13, CalendarDate(cal));
    wb::Click(cal, r.right - 1, (r.top + r.bottom) / 2);
    EXPECT_DATE(2025, 2, 13, CalendarDate(cal));
    EXPECT_EQ((std::vector<int>{SMN_GETDAYSTATE, SMN_DATECHANGED, SMN_GETDAYSTATE, SMN_DATECHANGED}), Codes());

    SmallMonth *m = CalendarRecord(cal);
    wb::SetMenuAnswer(2030);
    POINT year = Centre(m->rcYearHot);
    wb::Click(cal, year.x, year.y);
    ASSERT_FALSE(wb::MenusSeen().empty());
    std::vector<std::wstring> items = wb::MenusSeen().back();
    ASSERT_EQ(11u, items.size());
    EXPECT_EQ(L"2020", items.front());
    EXPECT_EQ(L"2030", items.back());
    EXPECT_DATE(2030, 2, 13, CalendarDate(cal));
    wb::SetMenuAnswer(12);
    POINT month = Centre(m->rcMonthHot);
    wb::RightClick(cal, month.x, month.y);
    EXPECT_EQ(L"January", wb::MenusSeen().back().front());
    EXPECT_DATE(2030, 12, 13, CalendarDate(cal));
    // The menus send no notification beyond the new month's marked days.
    EXPECT_EQ((std::vector<int>{SMN_GETDAYSTATE, SMN_GETDAYSTATE}), Codes());
    wb::SetMenuAnswer(0);
}

TEST_F(Calendar, ItemTypeMessageGoesToTheParent)
{
    host.onMessage = [](UINT msg, WPARAM wp, LPARAM lp, LRESULT *res) {
        if (msg != g_tkItemTypeMsg) return false;
        *res = (LRESULT)(wp + lp);
        return true;
    };
    EXPECT_EQ(42, SendMessageW(cal, g_tkItemTypeMsg, 40, 2));
}

TEST(CalendarDropDown, HidesOnEscFocusLossAndAfterAChoice)
{
    wb::Host host;
    SmallMonthCreateParams cp = {0x135424, nullptr, host.hwnd()};
    HWND cal = CreateWindowExW(WS_EX_TOOLWINDOW, TK_SMALLMONTH_CLASS, nullptr, WS_POPUP, 100, 100, 100, 100,
                               host.hwnd(), nullptr, GetModuleHandleW(nullptr), &cp);
    ASSERT_NE(nullptr, cal);
    int size[2];
    SendMessageW(cal, SMM_GETINFO, 0, (LPARAM)size);
    SetWindowPos(cal, nullptr, 100, 100, size[0], size[1], SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(cal, SW_SHOW);
    wb::Key(cal, VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(cal));

    ShowWindow(cal, SW_SHOW);
    SetFocus(cal);
    SetFocus(host.hwnd());
    EXPECT_FALSE(IsWindowVisible(cal));

    ShowWindow(cal, SW_SHOW);
    CalendarSettings *s = CalendarRecord(cal)->settings;
    POINT today = Centre(s->rcTodayLine);
    wb::Click(cal, today.x, today.y);
    wb::Pump();
    EXPECT_TRUE(IsWindowVisible(cal));
    host.clear();
    POINT p = DayPoint(cal, 5);
    wb::Click(cal, p.x, p.y);
    EXPECT_TRUE(IsWindowVisible(cal)); // hides 50 ms later
    EXPECT_TRUE(wb::PumpUntil([&] { return !IsWindowVisible(cal); }));
    std::vector<int> codes = host.codes(cal);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(SMN_SELECT, codes.back());
    DestroyWindow(cal);
}

TEST(CalendarPicture, SavedAsPng)
{
    wb::Host host(360, 300);
    SmallMonthCreateParams cp = {0x67424 | SMS_TODAYMARK | SMS_ARROWS, nullptr, nullptr};
    HWND cal = MakeCalendar(host, &cp);
    SendMessageW(cal, SMM_SETDAYSTATE, 0, (1u << 4) | (1u << 19));
    SetFocus(cal);
    wb::Pump();
    std::string path = wb::ScreenshotDir() + "\\calendar.png";
    EXPECT_TRUE(wb::PrintWindowsPng({cal}, path));
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    unsigned char sig[8] = {};
    EXPECT_EQ(8u, fread(sig, 1, 8, f));
    fclose(f);
    EXPECT_EQ(0x89, sig[0]);
    EXPECT_EQ('P', sig[1]);
}
