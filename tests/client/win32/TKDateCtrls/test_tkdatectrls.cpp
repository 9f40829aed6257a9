// The date controls under Wine: real windows created in-process and driven
// by messages, with today, the locale, the screen and the menus pinned
// through the controls' seams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tkdateint.h"
#include "winbench.h"

namespace {

// The third member of SYSTEMTIME is the weekday, so this is Wednesday 13 March 2024. Many expected
// dates below are counted from it.
SYSTEMTIME g_today = {2024, 3, 3, 13, 0, 0, 0, 0};
RECT g_screen = {0, 0, 1280, 1024};
// Read through PinnedUserLanguage at the time of the call, so a test changes the user's language
// by assigning here and must put 0x0409 back afterwards.
LANGID g_userLang = 0x0409;

void PinnedToday(SYSTEMTIME *out)
{
    *out = g_today;
}
LANGID PinnedUserLanguage(void)
{
    return g_userLang;
}
DWORD g_animateFlags;
// Takes the place of AnimateWindow. It must show the window itself, because the tests check
// visibility right after opening, and it keeps the flags so that the slide direction can be
// compared.
BOOL WINAPI RecordAnimation(HWND hwnd, DWORD ms, DWORD flags)
{
    g_animateFlags = flags;
    ShowWindow(hwnd, SW_SHOW);
    return TRUE;
}
BOOL PinnedScreen(RECT *out)
{
    *out = g_screen;
    return TRUE;
}

// The weekday and the time stay 0. EXPECT_DATE compares year, month and day alone, so that does
// not matter to the checks.
SYSTEMTIME Date(int y, int m, int d)
{
    SYSTEMTIME st = {};
    st.wYear = (WORD)y;
    st.wMonth = (WORD)m;
    st.wDay = (WORD)d;
    return st;
}

// A null value deletes the entry, which is how a test makes a setting missing. The stored size
// counts the closing zero, as REG_SZ expects. The ASSERT leaves only this helper, not the test
// that called it.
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
    // find_last_of gives the position of the last separator, which is cut off too, so callers add
    // their own backslash before a file name.
    return s.substr(0, s.find_last_of(L"\\/"));
}

// Registered as a global environment, so SetUp runs once before the first test and TearDown once
// after the last. What a test changes in the registry values or the seams therefore stays for the
// following tests unless it puts them back.
class Bench : public ::testing::Environment {
public:
    void SetUp() override
    {
        wb::Prepare();
        wb::AnswerBoxes(IDOK);
        ASSERT_TRUE(wb::OverrideCurrentUser(L"tkdatectrls"));
        // Written after the current user's key has been overridden, so that the value lands in the
        // key set up for the tests.
        SetUserValue(L"CurrentLanguage", L"EN");
        // The seams are filled before InitTKDateCtrls and before a control exists, so no control
        // is created with the real date, locale or screen.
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

// The calendar keeps the pointer to its record in its first window extra bytes. The tests read the
// layout rectangles through it; it must not be used once the window is destroyed.
SmallMonth *CalendarRecord(HWND cal)
{
    return (SmallMonth *)GetWindowLongPtrW(cal, 0);
}

// Centre of a day's cell, checked through the calendar's own hit test.
POINT DayPoint(HWND cal, int day)
{
    // TkDayCell turns the day into a rectangle and SMM_HITTEST turns the centre back into a day,
    // so a wrong layout shows up here before a test clicks on the point. The result is in the
    // calendar's client coordinates and holds for the month shown at the time.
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

// The window starts at 100 by 100 and is then resized to what SMM_GETINFO measures, so that the
// cells and links a test clicks lie inside it. Messages sent during creation reach the host before
// the handle is returned. The control id 77 is what the notifications carry.
HWND MakeCalendar(wb::Host &host, SmallMonthCreateParams *cp = nullptr, DWORD style = WS_CHILD | WS_VISIBLE)
{
    HWND cal = CreateWindowExW(0, TK_SMALLMONTH_CLASS, nullptr, style, 10, 10, 100, 100, host.hwnd(),
                               (HMENU)(UINT_PTR)77, GetModuleHandleW(nullptr), cp);
    int size[2] = {0, 0};
    EXPECT_EQ(1, SendMessageW(cal, SMM_GETINFO, 0, (LPARAM)size));
    SetWindowPos(cal, nullptr, 0, 0, size[0], size[1], SWP_NOMOVE | SWP_NOZORDER);
    return cal;
}

// Goes through the public message and not the record, so it also checks that SMM_GETDATE answers
// 1.
SYSTEMTIME CalendarDate(HWND cal)
{
    SYSTEMTIME st;
    EXPECT_EQ(1, SendMessageW(cal, SMM_GETDATE, 0, (LPARAM)&st));
    return st;
}

// The argument is copied into s_ first, so a call given as st is evaluated once although three
// members are compared. The do and while make the macro one statement that can follow an if.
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
    // The id is saved because the test clears it below; the calendar's forwarding and a later test
    // depend on its value.
    UINT msg = g_tkItemTypeMsg;
    EXPECT_EQ(RegisterWindowMessageW(TK_ITEMTYPE_MSG), msg);
    // The message is registered only together with the calendar class, so a
    // cleared id stays cleared across a second call.
    g_tkItemTypeMsg = 0;
    InitTKDateCtrls(inst);
    EXPECT_EQ(0u, g_tkItemTypeMsg);
    g_tkItemTypeMsg = msg;
    // Repeats the call with the real id in place: the first repeat showed that a 0 is not
    // refilled, this one that a valid id is not replaced.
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
    // The lookup is by the undecorated name, so an export with a decorated name or by ordinal
    // alone would fail here.
    EXPECT_NE(nullptr, (void *)GetProcAddress(dll, "InitTKDateCtrls"));
    FreeLibrary(dll);
}

TEST(Library, LanguageLibraryChoice)
{
    wchar_t buf[64];
    // Step 1: "CurrentLanguage" names the library beside the controls.
    TkDateLangReset();
    ASSERT_NE(nullptr, GetDateLanguageLibrary());
    // The English library leaves the language id at 0; the Hebrew name further down gives 0x040D,
    // and that is what turns the layout right to left.
    EXPECT_EQ(0, g_tkLangId);
    EXPECT_FALSE(IsRightToLeftLanguage());
    TkLoadString(IDS_TK_MONTH1, buf, 64);
    EXPECT_STREQ(L"January", buf);
    EXPECT_STREQ(L"Sa", TkWeekdayName(6));

    // Step 3 in the controls' own folder: "tqcdXX.dll" is absent, Portuguese
    // (Portugal) has no code for step 2, and the search finds tqcdEN.dll.
    TkDateLangReset();
    // With "XX" there is no library of that name, and 0x0816 keeps the user's language from
    // supplying one, so the choice can only come from the folder search.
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
    // The file named HE is a copy of the English library, so the Hebrew id and the reading
    // direction expected below can come from the file's name alone and not from its contents.
    ASSERT_TRUE(CopyFileW((exe + L"\\tqcdEN.dll").c_str(), he.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((exe + L"\\tqcd32.dll").c_str(), own.c_str(), FALSE));
    // The seam holds a bare pointer into dir, so dir must stay unchanged and alive until the seam
    // is set back to null at the end.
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
    // A text lookup without a library answers 0 and empties the buffer, replacing the "December"
    // left from before. It also searches again, which raises the box count from 1 to 2.
    EXPECT_EQ(0, TkLoadString(IDS_TK_MONTH1, buf, 64));
    EXPECT_STREQ(L"", buf);
    EXPECT_EQ(2u, wb::Boxes().size());
    DeleteFileW(own.c_str());
    RemoveDirectoryW(dir.c_str());

    // Puts the folder, the user's language and the registry value back and loads the English
    // library again, since the later tests expect English month names.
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
    // The notification handler is installed before the calendar is made, because creation already
    // asks for the marked days. Installed later, the first SMN_GETDAYSTATE would go unanswered and
    // the mask 0x5 would be missing.
    void SetUp() override
    {
        host.recordSize = sizeof(SmallMonthNotify);
        host.onNotify = [this](NMHDR *h) -> LRESULT {
            if ((int)h->code == SMN_GETDAYSTATE) ((SmallMonthDayStateNotify *)h)->mask = dayState;
            return 0;
        };
        cal = MakeCalendar(host);
    }
    // Returns the calendar's codes and forgets them, so each expected list covers what arrived
    // since the last call. Tests that still need the records themselves use host.codes and clear
    // the host afterwards.
    std::vector<int> Codes()
    {
        std::vector<int> c = host.codes(cal);
        host.clear();
        return c;
    }
    wb::Host host;
    // Bit 0 stands for day 1, so 0x5 marks days 1 and 3. The handler reads the member at each
    // request, and a test can change the answer before it moves to another month.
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
    // Eight columns of one width: the week numbers and the seven weekdays. The margin and the
    // border count once on each side.
    EXPECT_EQ(2 * s->margin + 8 * s->cellWidth + 2 * s->border, s->width);
}

TEST_F(Calendar, ClickRightClickAndDoubleClickNotifyInOrder)
{
    // Taking the focus first and checking its notification here keeps SMN_SETFOCUS out of the
    // lists that the clicks below are compared with.
    SetFocus(cal);
    EXPECT_EQ((std::vector<int>{SMN_GETDAYSTATE, SMN_SETFOCUS}), Codes());
    POINT p = DayPoint(cal, 20);
    wb::Click(cal, p.x, p.y);
    EXPECT_EQ((std::vector<int>{SMN_DATECHANGED, SMN_SELECT}), host.codes(cal));
    ASSERT_EQ(2u, host.notices.size());
    // Read in place from the host's list, so host.clear must wait until the last use of n.
    const SmallMonthNotify &n = host.notices[1].as<SmallMonthNotify>();
    EXPECT_EQ(2024, n.year);
    EXPECT_EQ(3, n.month);
    EXPECT_EQ(20, n.day);
    EXPECT_EQ(0, n.zero);
    EXPECT_EQ(77u, host.notices[1].id);
    host.clear();

    p = DayPoint(cal, 21);
    wb::RightClick(cal, p.x, p.y);
    // A right click selects the day before it reports the click, so a parent that handles
    // SMN_DAYRCLICK can already ask for the new date.
    EXPECT_EQ((std::vector<int>{SMN_DATECHANGED, SMN_SELECT, SMN_DAYRCLICK}), Codes());
    EXPECT_DATE(2024, 3, 21, CalendarDate(cal));

    p = DayPoint(cal, 22);
    wb::DoubleClick(cal, p.x, p.y);
    // The second half of the double click reports the date change and the selection again,
    // although day 22 is already selected. A parent must therefore not take SMN_DATECHANGED as
    // proof of a different date.
    EXPECT_EQ((std::vector<int>{SMN_DATECHANGED, SMN_SELECT, SMN_DAYDBLCLK, SMN_DATECHANGED, SMN_SELECT}), Codes());

    CalendarSettings *s = CalendarRecord(cal)->settings;
    POINT week = Centre(s->rcWeekCol);
    // The double-click message is sent alone, without the clicks around it, so the list below
    // holds nothing but the notification for the part that was hit.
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
    // In this calendar Page Up moves to the later month and Page Down to the earlier one, while
    // Page Down in the month grid moves forward. The day wanted stays 31: February cuts it to 29,
    // March shows 31 again, April cuts it to 30.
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
    // Each of the four arrow keys crosses between February and March: 1 March, 29 February, 7
    // March, 29 February, 1 March. So each one first asks for the new month's marked days and then
    // reports the date, which gives the four pairs below.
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
    // Space confirms the selected day and sends the date change along with the selection, though
    // the date stays the same.
    EXPECT_EQ((std::vector<int>{SMN_DATECHANGED, SMN_SELECT}), Codes());
    wb::Key(cal, 'A');
    EXPECT_TRUE(Codes().empty());
}

TEST_F(Calendar, SetDateChecksTheDate)
{
    Codes();
    SYSTEMTIME feb30 = Date(2024, 2, 30), zero = Date(0, 1, 1), may = Date(2025, 5, 6);
    // An impossible day, year 0 and a null pointer each answer 0 and leave date and notifications
    // alone.
    EXPECT_EQ(0, SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&feb30));
    EXPECT_EQ(0, SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&zero));
    EXPECT_EQ(0, SendMessageW(cal, SMM_SETDATE, 0, 0));
    EXPECT_DATE(2024, 3, 13, CalendarDate(cal));
    EXPECT_TRUE(Codes().empty());
    dayState = 0x80;
    EXPECT_EQ(1, SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&may));
    // A date set by message asks for the new month's marked days but sends no SMN_DATECHANGED;
    // that code is for the user's own changes.
    ASSERT_EQ(1u, host.notices.size());
    const SmallMonthDayStateNotify &n = host.notices[0].as<SmallMonthDayStateNotify>();
    EXPECT_EQ(SMN_GETDAYSTATE, host.notices[0].code);
    EXPECT_EQ(2025, n.year);
    EXPECT_EQ(5, n.month);
    EXPECT_EQ(0x80, SendMessageW(cal, SMM_GETDAYSTATE, 0, 0));
    EXPECT_EQ(0, SendMessageW(cal, SMM_GETDATE, 0, 0));
    EXPECT_EQ(0, SendMessageW(cal, SMM_GETINFO, 0, 0));
    // The first day of the week runs from 0 to 6, so 7 is refused and the value stays as it was.
    EXPECT_EQ(0, SendMessageW(cal, SMM_SETFIRSTDAYOFWEEK, 0, 7));
    EXPECT_EQ(1, SendMessageW(cal, SMM_SETFIRSTDAYOFWEEK, 0, 1));
    EXPECT_EQ(1, SendMessageW(cal, SMM_GETFIRSTDAYOFWEEK, 0, 0));

    // The same marked days again invalidate nothing; a change only its cells.
    UpdateWindow(cal);
    SendMessageW(cal, SMM_SETDAYSTATE, 0, 0x80);
    EXPECT_FALSE(GetUpdateRect(cal, nullptr, FALSE));
    // From 0x80 to 0x81 only bit 0 changes, so the area to be redrawn must be exactly the cell of
    // day 1. This relies on the window having been brought up to date beforehand; an older invalid
    // area would be joined to it.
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
    // The title answers SMHT_MONTH only over the month's name, so its right end counts as nowhere.
    // February 2015 fills four rows from the first cell, which leaves the lower left of the grid
    // blank.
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
    // Only the last code is compared, because the jump from August to March also asks for marked
    // days before it reports the date.
    EXPECT_EQ(SMN_DATECHANGED, codes.back());
    POINT none = Centre(s->rcNoneLink);
    wb::Click(cal, none.x, none.y);
    EXPECT_EQ(std::vector<int>{SMN_NONELINK}, Codes());

    ASSERT_EQ(1, SendMessageW(cal, SMM_SETSTYLE, 0, SMS_ARROWS | SMS_WEEKNUMBERS));
    // The calendar adds three style bits of its own to the two that were set. The today line was
    // not among them, and its rectangle becomes empty.
    EXPECT_EQ(SMS_ARROWS | SMS_WEEKNUMBERS | SMS_TITLEMONTHYEAR | SMS_BORDERLINE | SMS_FOCUSNONE,
              SendMessageW(cal, SMM_GETSTYLE, 0, 0));
    EXPECT_TRUE(IsRectEmpty(&s->rcTodayLine));
    // The outer end of the left arrows steps back one month, from March to February 2024, while
    // the outer end of the right arrows steps forward a year. The rectangles are copied before the
    // first click moves the calendar.
    RECT l = s->rcLeftArrows, r = s->rcRightArrows;
    wb::Click(cal, l.left + 1, (l.top + l.bottom) / 2);
    EXPECT_DATE(2024, 2, 13, CalendarDate(cal));
    wb::Click(cal, r.right - 1, (r.top + r.bottom) / 2);
    EXPECT_DATE(2025, 2, 13, CalendarDate(cal));
    EXPECT_EQ((std::vector<int>{SMN_GETDAYSTATE, SMN_DATECHANGED, SMN_GETDAYSTATE, SMN_DATECHANGED}), Codes());

    SmallMonth *m = CalendarRecord(cal);
    // The year itself is the menu's answer. The calendar stands at 2025, so the menu lists five
    // years to either side, 2020 to 2030, which makes 11 items.
    wb::SetMenuAnswer(2030);
    POINT year = Centre(m->rcYearHot);
    wb::Click(cal, year.x, year.y);
    ASSERT_FALSE(wb::MenusSeen().empty());
    std::vector<std::wstring> items = wb::MenusSeen().back();
    ASSERT_EQ(11u, items.size());
    EXPECT_EQ(L"2020", items.front());
    EXPECT_EQ(L"2030", items.back());
    EXPECT_DATE(2030, 2, 13, CalendarDate(cal));
    // For the month menu the answer is the month's number from 1 to 12, and a right click opens it
    // too. The day 13 is kept.
    wb::SetMenuAnswer(12);
    POINT month = Centre(m->rcMonthHot);
    wb::RightClick(cal, month.x, month.y);
    EXPECT_EQ(L"January", wb::MenusSeen().back().front());
    EXPECT_DATE(2030, 12, 13, CalendarDate(cal));
    // The menus send no notification beyond the new month's marked days.
    EXPECT_EQ((std::vector<int>{SMN_GETDAYSTATE, SMN_GETDAYSTATE}), Codes());
    // Puts the menu's answer back to 0 so that the chosen month does not reach a later test.
    wb::SetMenuAnswer(0);
}

TEST_F(Calendar, ItemTypeMessageGoesToTheParent)
{
    host.onMessage = [](UINT msg, WPARAM wp, LPARAM lp, LRESULT *res) {
        // Returning false leaves other messages to the host's normal handling. The sum 40 + 2
        // shows that both parameters reach the parent unchanged and that its result comes back to
        // the sender.
        if (msg != g_tkItemTypeMsg) return false;
        *res = (LRESULT)(wp + lp);
        return true;
    };
    EXPECT_EQ(42, SendMessageW(cal, g_tkItemTypeMsg, 40, 2));
}

TEST(CalendarDropDown, HidesOnEscFocusLossAndAfterAChoice)
{
    wb::Host host;
    // A popup has the host as its owner and not as its parent; the host is also named in the
    // parameters, and the codes checked at the end arrive there.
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
    // Moving the focus to the owner is enough to hide the drop-down; no key or click is needed.
    SetFocus(host.hwnd());
    EXPECT_FALSE(IsWindowVisible(cal));

    ShowWindow(cal, SW_SHOW);
    CalendarSettings *s = CalendarRecord(cal)->settings;
    POINT today = Centre(s->rcTodayLine);
    wb::Click(cal, today.x, today.y);
    wb::Pump();
    // The today line moves the date but does not count as a choice, so the drop-down stays open
    // even after the waiting messages have run.
    EXPECT_TRUE(IsWindowVisible(cal));
    host.clear();
    POINT p = DayPoint(cal, 5);
    wb::Click(cal, p.x, p.y);
    EXPECT_TRUE(IsWindowVisible(cal)); // hides 50 ms later
    // The hiding comes from a delayed message, so messages must be pumped while waiting; a plain
    // sleep would never deliver it.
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
    // Bits 4 and 19 mark days 5 and 20, so the picture shows marked days next to today's mark and
    // the arrows.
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
    // Only the first two signature bytes are compared. The picture is there to be looked at, and
    // its pixels are not checked.
    EXPECT_EQ(0x89, sig[0]);
    EXPECT_EQ('P', sig[1]);
}

// ---- date picker ------------------------------------------------------------------

namespace {

// The expected text comes from the same system call and locale the controls are pinned to, so the
// tests do not depend on how the system writes a short date.
std::wstring ShortDate(const SYSTEMTIME &d)
{
    wchar_t buf[64];
    GetDateFormatW(0x0409, DATE_SHORTDATE, &d, nullptr, buf, 64);
    return buf;
}

std::wstring WindowText(HWND hwnd)
{
    wchar_t buf[256] = L"";
    GetWindowTextW(hwnd, buf, 256);
    return buf;
}

} // namespace

class Picker : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.recordSize = sizeof(DatePickerNotify);
        host.onNotify = [this](NMHDR *h) -> LRESULT {
            // While the picker is being created its member is still null, so notifications from
            // that time do not match and are passed over.
            if (h->hwndFrom != picker || (int)h->code != DPN_PARSESTRING) return 0;
            DatePickerNotify *n = (DatePickerNotify *)h;
            std::wstring text = n->text ? n->text : L"";
            parsed.push_back(text);
            // The texts a test types choose the parent's answer. A text without a branch leaves
            // accept as it came, which the picker takes as a refusal.
            if (text == L"tomorrow") {
                n->accept = 1;
                n->year = 2024;
                n->month = 3;
                n->day = 14;
            } else if (text == L"empty") {
                n->accept = 1;
                n->empty = 1;
            } else if (text == L"none") {
                n->accept = 1;
                n->none = 1;
            } else if (text == L"feb30") {
                // Accepted, but with a day that does not exist: the picker has to check the
                // parent's date itself and keep its old one.
                n->accept = 1;
                n->year = 2024;
                n->month = 2;
                n->day = 30;
            }
            return 0;
        };
        picker = CreateWindowExW(0, TK_DATEPICKER_CLASS, nullptr, 0x50010000, 20, 20, 180, 26, host.hwnd(),
                                 (HMENU)(UINT_PTR)55, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, picker);
    }
    std::vector<int> Codes()
    {
        std::vector<int> c = host.codes(picker);
        host.clear();
        return c;
    }
    // More than a plain read: DPM_GETDATE first commits text typed into the edit child, which can
    // send DPN_PARSESTRING and DPN_DATECHANGED. The optional state receives the empty state in its
    // low word and the none state in its high word.
    SYSTEMTIME PickerDate(DWORD *state = nullptr)
    {
        SYSTEMTIME st;
        EXPECT_EQ(1, SendMessageW(picker, DPM_GETDATE, (WPARAM)state, (LPARAM)&st));
        return st;
    }
    // Null as long as the picker's style has no typing; the edit child is looked up anew because a
    // style change can make it.
    HWND Edit() { return GetDlgItem(picker, TK_EDIT_ID); }
    // The archive search dialog's set-up: check box and typing, unchecked.
    void ClientSetUp()
    {
        EXPECT_EQ(0x811, SendMessageW(picker, DPM_GETSTYLE, 0, 0));
        // The bits are added to the style read back: 0x811 | 0x500 = 0xD11. The style must come
        // before DPM_SETEMPTY, which answers 0 for a picker without the check box.
        SendMessageW(picker, DPM_SETSTYLE, 0, SendMessageW(picker, DPM_GETSTYLE, 0, 0) | 0x500);
        SendMessageW(picker, DPM_SETEMPTYTEXT, 0, (LPARAM)L"(any date)");
        EXPECT_EQ(1, SendMessageW(picker, DPM_SETEMPTY, 0, 1));
    }
    void Type(const wchar_t *text)
    {
        SetWindowTextW(Edit(), text);
        // Setting the text by message clears the edit control's modified flag, so it is set by
        // hand to make the text look typed. Without it the picker would have nothing to commit.
        SendMessageW(Edit(), EM_SETMODIFY, TRUE, 0);
    }
    wb::Host host;
    HWND picker = nullptr;
    std::vector<std::wstring> parsed;
};

TEST_F(Picker, ShowsSetsAndReportsADate)
{
    SYSTEMTIME today = Date(2024, 3, 13);
    DWORD state = 0xFFFF;
    EXPECT_DATE(2024, 3, 13, PickerDate(&state));
    EXPECT_EQ(0u, state);
    std::wstring text = ShortDate(today);
    // This length counts the closing zero, so it is one more than the text; the text "None" later
    // gives 5.
    EXPECT_EQ((LRESULT)text.size() + 1, SendMessageW(picker, WM_GETTEXTLENGTH, 0, 0));
    EXPECT_EQ(text, WindowText(picker));

    SYSTEMTIME d = Date(2023, 7, 4), feb30 = Date(2024, 2, 30);
    // DPM_SETDATE answers 0 even when it takes the date, so the checks read the date back. A day
    // that does not exist and a null pointer leave the old date.
    EXPECT_EQ(0, SendMessageW(picker, DPM_SETDATE, 0, (LPARAM)&d));
    EXPECT_DATE(2023, 7, 4, PickerDate());
    EXPECT_EQ(ShortDate(d), WindowText(picker));
    SendMessageW(picker, DPM_SETDATE, 0, (LPARAM)&feb30);
    SendMessageW(picker, DPM_SETDATE, 0, 0);
    EXPECT_DATE(2023, 7, 4, PickerDate());
    EXPECT_TRUE(Codes().empty());
    // Setting the date by message sends no notification but does mark the field as modified.
    EXPECT_EQ(1, SendMessageW(picker, DPM_GETMODIFY, 0, 0));
    SendMessageW(picker, DPM_SETMODIFY, 0, 0);
    EXPECT_EQ(0, SendMessageW(picker, DPM_GETMODIFY, 0, 0));

    // "+" and "-" step a day and report it.
    wb::Char(picker, L'+');
    // From 4 July one step forward gives the 5th and two steps back the 3rd, with one notification
    // for each key.
    EXPECT_DATE(2023, 7, 5, PickerDate());
    wb::Char(picker, L'-');
    wb::Char(picker, L'-');
    EXPECT_DATE(2023, 7, 3, PickerDate());
    EXPECT_EQ((std::vector<int>{DPN_DATECHANGED, DPN_DATECHANGED, DPN_DATECHANGED}), host.codes(picker));
    const DatePickerNotify &n = host.notices.back().as<DatePickerNotify>();
    EXPECT_EQ(3, n.day);
    EXPECT_EQ(1, n.accept);
    host.clear();

    // Formats: long date and a date picture.
    SendMessageW(picker, DPM_SETSTYLE, 0, DPS_LONGDATE);
    wchar_t longText[64];
    GetDateFormatW(0x0409, DATE_LONGDATE, &d, nullptr, longText, 64);
    // The field stands at 3 July after the three steps, so the expected long date is built from
    // that day.
    SYSTEMTIME shown = Date(2023, 7, 3);
    GetDateFormatW(0x0409, DATE_LONGDATE, &shown, nullptr, longText, 64);
    EXPECT_EQ(longText, WindowText(picker));
    SendMessageW(picker, DPM_SETSTYLE, 0, DPS_CUSTOMFORMAT);
    SendMessageW(picker, DPM_SETFORMAT, 0, (LPARAM)L"yyyy'-'MM'-'dd");
    EXPECT_EQ(L"2023-07-03", WindowText(picker));
    wchar_t pic[8];
    // The picture is longer than the buffer, so the answer is the buffer's 8 characters. A buffer
    // of size 0 answers 0.
    EXPECT_EQ(8, SendMessageW(picker, DPM_GETFORMAT, 8, (LPARAM)pic));
    EXPECT_EQ(0, SendMessageW(picker, DPM_GETFORMAT, 0, (LPARAM)pic));
    // DPM_SETSTYLE answers 1. A style of 0 still reads back as 0x11.
    EXPECT_EQ(0, SendMessageW(picker, DPM_SETSTYLE, 0, 0) - 1);
    EXPECT_EQ(0x11, SendMessageW(picker, DPM_GETSTYLE, 0, 0));
}

TEST_F(Picker, EmptyStateThroughTheClientsSequence)
{
    ClientSetUp();
    EXPECT_EQ(0xD11, SendMessageW(picker, DPM_GETSTYLE, 0, 0));
    EXPECT_EQ(1, SendMessageW(picker, DPM_GETEMPTY, 0, 0));
    DWORD state = 0;
    PickerDate(&state);
    // The empty state shows as 1 in the low word; the none state shows as 0x10000.
    EXPECT_EQ(1u, state);
    ASSERT_NE(nullptr, Edit());
    EXPECT_FALSE(IsWindowVisible(Edit()));
    EXPECT_EQ(L"(any date)", WindowText(picker));
    EXPECT_TRUE(Codes().empty());

    // A click on the check box checks the field, shows today's date in the
    // edit child and reports the change.
    DatePicker *p = (DatePicker *)GetWindowLongPtrW(picker, 0);
    // The rectangle is read from the picker's own record, so the click finds the check box
    // wherever the layout puts it.
    POINT c = Centre(p->rcCheck);
    wb::Click(picker, c.x, c.y);
    EXPECT_EQ(0, SendMessageW(picker, DPM_GETEMPTY, 0, 0));
    EXPECT_TRUE(IsWindowVisible(Edit()));
    EXPECT_EQ(ShortDate(Date(2024, 3, 13)), WindowText(Edit()));
    std::vector<int> codes = host.codes(picker);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(DPN_DATECHANGED, codes.back());
    EXPECT_EQ(0, host.notices.back().as<DatePickerNotify>().empty);
    // The new style has no check box, and so the field can no longer be made empty: the next
    // message answers 0.
    EXPECT_EQ(0, SendMessageW(picker, DPM_SETSTYLE, 0, 0x811) - 1);
    EXPECT_EQ(0, SendMessageW(picker, DPM_SETEMPTY, 0, 1));
}

TEST_F(Picker, ParsesTypedTextThroughItsParent)
{
    ClientSetUp();
    // Checks the field, since the edit child is hidden while it is empty, and then drops what that
    // reported.
    SendMessageW(picker, DPM_SETEMPTY, 0, 0);
    host.clear();

    Type(L"tomorrow");
    EXPECT_EQ(1, SendMessageW(picker, DPM_GETMODIFY, 0, 0));
    EXPECT_DATE(2024, 3, 14, PickerDate()); // commits first
    // The parent is asked first and the change is reported only after it has accepted. The edit
    // child then shows the date in the field's format with its modified flag cleared, so the next
    // read does not ask again.
    EXPECT_EQ((std::vector<int>{DPN_PARSESTRING, DPN_DATECHANGED}), Codes());
    EXPECT_EQ(std::vector<std::wstring>{L"tomorrow"}, parsed);
    EXPECT_EQ(ShortDate(Date(2024, 3, 14)), WindowText(Edit()));
    EXPECT_FALSE(SendMessageW(Edit(), EM_GETMODIFY, 0, 0));

    // Refused, and an invalid date answered: the old text comes back.
    Type(L"gibberish");
    EXPECT_DATE(2024, 3, 14, PickerDate());
    Type(L"feb30");
    EXPECT_DATE(2024, 3, 14, PickerDate());
    EXPECT_EQ(ShortDate(Date(2024, 3, 14)), WindowText(Edit()));
    // One question for each refused text and no date change, since the field kept 14 March.
    EXPECT_EQ((std::vector<int>{DPN_PARSESTRING, DPN_PARSESTRING}), Codes());

    // "+" in the edit child commits the text first, then steps a day.
    Type(L"tomorrow");
    // This replaces the pending "tomorrow" without asking the parent: the list below holds a
    // single DPN_PARSESTRING, from the second typing. The step then goes from 14 to 15 March.
    SendMessageW(picker, DPM_SETDATE, 0, (LPARAM)&(const SYSTEMTIME &)Date(2024, 1, 1));
    Type(L"tomorrow");
    wb::Char(Edit(), L'+');
    EXPECT_DATE(2024, 3, 15, PickerDate());
    EXPECT_EQ((std::vector<int>{DPN_PARSESTRING, DPN_DATECHANGED, DPN_DATECHANGED}), Codes());

    // Esc restores the field's text; leaving the edit child commits.
    Type(L"whatever");
    wb::Key(Edit(), VK_ESCAPE);
    EXPECT_EQ(ShortDate(Date(2024, 3, 15)), WindowText(Edit()));
    EXPECT_FALSE(SendMessageW(Edit(), EM_GETMODIFY, 0, 0));
    // Tab is left to the dialog, other keys stay with the edit child.
    MSG tab = {Edit(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}}, key = {Edit(), WM_KEYDOWN, 'A', 0, 0, {0, 0}};
    // A dialog passes the message it is about to handle in lParam, and the answer depends on the
    // key in it. If Tab were claimed too, the user could not leave the field with it.
    EXPECT_FALSE(SendMessageW(Edit(), WM_GETDLGCODE, VK_TAB, (LPARAM)&tab) & DLGC_WANTALLKEYS);
    EXPECT_TRUE(SendMessageW(Edit(), WM_GETDLGCODE, 'A', (LPARAM)&key) & DLGC_WANTALLKEYS);
    // Down arrow restores the text and opens the drop-down.
    Type(L"whatever");
    wb::Key(Edit(), VK_DOWN);
    EXPECT_EQ(ShortDate(Date(2024, 3, 15)), WindowText(Edit()));
    HWND cal = (HWND)SendMessageW(picker, DPM_GETCALENDAR, 0, 0);
    EXPECT_TRUE(IsWindowVisible(cal));
    wb::Key(cal, VK_ESCAPE);
    host.clear();

    // The edit child must hold the focus first, because it is the loss of the focus that commits
    // the text. The accepted "empty" then hides the edit child.
    SetFocus(Edit());
    Type(L"empty");
    SetFocus(host.hwnd());
    EXPECT_EQ(1, SendMessageW(picker, DPM_GETEMPTY, 0, 0));
    EXPECT_FALSE(IsWindowVisible(Edit()));
    std::vector<int> codes = Codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(DPN_DATECHANGED, codes.back());
}

TEST_F(Picker, NoneState)
{
    SendMessageW(picker, DPM_SETSTYLE, 0, DPS_NONELINK | DPS_EDITABLE);
    EXPECT_EQ(0, SendMessageW(picker, DPM_GETNONE, 0, 0));
    EXPECT_EQ(1, SendMessageW(picker, DPM_SETNONE, 0, 1));
    EXPECT_EQ(1, SendMessageW(picker, DPM_GETNONE, 0, 0));
    EXPECT_EQ(L"None", WindowText(picker));
    EXPECT_EQ(5, SendMessageW(picker, WM_GETTEXTLENGTH, 0, 0));
    EXPECT_FALSE(IsWindowVisible(Edit()));
    DWORD state = 0;
    PickerDate(&state);
    // The high word carries the none state and the low word stays 0, so none and empty can be told
    // apart.
    EXPECT_EQ(0x10000u, state);
    SYSTEMTIME d = Date(2022, 2, 2);
    // Setting a valid date ends the none state and brings the hidden edit child back.
    SendMessageW(picker, DPM_SETDATE, 0, (LPARAM)&d);
    EXPECT_EQ(0, SendMessageW(picker, DPM_GETNONE, 0, 0));
    EXPECT_TRUE(IsWindowVisible(Edit()));

    // A typed "none" accepted by the parent enters the state.
    Type(L"none");
    EXPECT_EQ(1, SendMessageW(picker, DPM_GETNONE, 0, 0));
    EXPECT_EQ((std::vector<int>{DPN_PARSESTRING, DPN_DATECHANGED}), Codes());

    // The drop-down's none link asks the parent; an accepted answer applies.
    host.onNotify = [this](NMHDR *h) -> LRESULT {
        // This handler replaces the fixture's, so typed texts are no longer answered from here on.
        // The field is in the none state, and the answer none = 0 must end it, which shows that
        // the parent's decision is applied and not just the click.
        if (h->hwndFrom == picker && (int)h->code == DPN_NONEREQUEST) {
            DatePickerNotify *n = (DatePickerNotify *)h;
            n->accept = 1;
            n->none = 0;
        }
        return 0;
    };
    HWND cal = (HWND)SendMessageW(picker, DPM_GETCALENDAR, 0, 0);
    ASSERT_NE(nullptr, cal);
    EXPECT_TRUE(SendMessageW(cal, SMM_GETSTYLE, 0, 0) & SMS_NONELINK);
    // Stands for a click on the link: the picker gets the notification as if its calendar had sent
    // it, so hwndFrom has to be the calendar.
    NMHDR link = {cal, 0, (UINT)SMN_NONELINK};
    SendMessageW(picker, WM_NOTIFY, 0, (LPARAM)&link);
    EXPECT_EQ(0, SendMessageW(picker, DPM_GETNONE, 0, 0));
    EXPECT_EQ(std::vector<int>{DPN_NONEREQUEST}, Codes());
}

TEST_F(Picker, DropDownOpensChoosesAndStaysOnScreen)
{
    ClientSetUp();
    host.clear();
    DatePicker *p = (DatePicker *)GetWindowLongPtrW(picker, 0);
    POINT b = Centre(p->rcButton);
    wb::Click(picker, b.x, b.y);
    HWND cal = (HWND)SendMessageW(picker, DPM_GETCALENDAR, 0, 0);
    ASSERT_NE(nullptr, cal);
    EXPECT_TRUE(IsWindowVisible(cal));
    // Opening checks an unchecked field without a notification.
    EXPECT_EQ(0, SendMessageW(picker, DPM_GETEMPTY, 0, 0));
    // The codes are looked at one by one because opening may send other notifications; just the
    // date change is ruled out.
    for (int code : host.codes(picker)) EXPECT_NE(DPN_DATECHANGED, code);
    EXPECT_EQ(0x135424, SendMessageW(cal, SMM_GETSTYLE, 0, 0));
    RECT br = p->rcButton, cr;
    // Two points mapped at once turn the button's rectangle into screen coordinates, the ones
    // GetWindowRect gives for the popup.
    MapWindowPoints(picker, nullptr, (POINT *)&br, 2);
    GetWindowRect(cal, &cr);
    int size[2];
    SendMessageW(cal, SMM_GETINFO, 0, (LPARAM)size);
    // With room on both sides the calendar's right edge meets the button's left edge, and its top
    // meets the button's bottom.
    EXPECT_EQ(br.left - size[0], cr.left);
    EXPECT_EQ(br.bottom, cr.top);
    EXPECT_EQ(size[0], cr.right - cr.left);

    wb::Pump();
    std::string path = wb::ScreenshotDir() + "\\picker-dropdown.png";
    EXPECT_TRUE(wb::PrintWindowsPng({host.hwnd(), cal}, path));

    // A day chosen in the drop-down becomes the field's date.
    host.clear();
    POINT day = DayPoint(cal, 21);
    wb::Click(cal, day.x, day.y);
    EXPECT_DATE(2024, 3, 21, PickerDate());
    std::vector<int> codes = host.codes(picker);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(DPN_DATECHANGED, codes.back());
    EXPECT_EQ(21, host.notices.back().as<DatePickerNotify>().day);
    // The date is taken at once, but the drop-down closes a little later, so messages are pumped
    // until it is hidden.
    EXPECT_TRUE(wb::PumpUntil([&] { return !IsWindowVisible(cal); }));
    EXPECT_EQ(ShortDate(Date(2024, 3, 21)), WindowText(Edit()));
}

TEST_F(Picker, DropDownKeepsInsideTheScreenAtItsEdges)
{
    DatePicker *p = (DatePicker *)GetWindowLongPtrW(picker, 0);
    // Asking for the calendar makes it available without opening it, so its size can be measured
    // before the cases run.
    HWND cal = (HWND)SendMessageW(picker, DPM_GETCALENDAR, 0, 0);
    int size[2];
    SendMessageW(cal, SMM_GETINFO, 0, (LPARAM)size);
    RECT saved = g_screen;
    g_tkSeams.animateWindow = RecordAnimation;
    struct Case {
        int hostX, hostY;
        const char *what;
        DWORD slide; // the direction it slides open in
    } cases[] = {{700, 500, "right and bottom edge", AW_HOR_NEGATIVE | AW_VER_NEGATIVE},
                 {-120, 0, "left edge", AW_HOR_POSITIVE | AW_VER_POSITIVE}};
    for (const Case &c : cases) {
        // Cleared for each case so that flags kept from the case before cannot satisfy the
        // comparison.
        g_animateFlags = 0;
        g_screen = {0, 0, 800, 600};
        SetWindowPos(host.hwnd(), nullptr, c.hostX, c.hostY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The host stands near the lower right here, and a bottom of 560 leaves no room under the
        // button, so the calendar has to open above it.
        if (c.hostX == 700) g_screen.right = 800, g_screen.bottom = 560; // button near both edges
        SendMessageW(picker, WM_KEYDOWN, VK_DOWN, 0);
        ASSERT_TRUE(IsWindowVisible(cal)) << c.what;
        RECT br = p->rcButton, cr;
        MapWindowPoints(picker, nullptr, (POINT *)&br, 2);
        GetWindowRect(cal, &cr);
        EXPECT_GE(cr.left, 0) << c.what;
        EXPECT_LE(cr.right, g_screen.right) << c.what;
        EXPECT_LE(cr.bottom, g_screen.bottom) << c.what;
        // Beyond the left edge the calendar is moved to 0 and still opens downwards; in the other
        // case its bottom meets the button's top.
        if (c.hostX < 0) {
            EXPECT_EQ(0, cr.left) << c.what;
            EXPECT_EQ(br.bottom, cr.top) << c.what;
        } else {
            EXPECT_EQ(br.top - size[1], cr.top) << c.what;
        }
        // The mask takes in all four directions, so an opposite direction set as well would fail.
        // Flags outside the mask are ignored.
        EXPECT_EQ(c.slide | AW_SLIDE, g_animateFlags & (c.slide | AW_SLIDE | AW_HOR_POSITIVE | AW_HOR_NEGATIVE |
                                                         AW_VER_POSITIVE | AW_VER_NEGATIVE))
            << c.what;
        wb::Key(cal, VK_ESCAPE);
        EXPECT_FALSE(IsWindowVisible(cal));
    }
    // Both seams go back to their former state, since the following tests open drop-downs too.
    g_tkSeams.animateWindow = nullptr;
    g_screen = saved;
}

// ---- month grid ---------------------------------------------------------------------

class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.recordSize = sizeof(NMHDR);
        // Measure one month through a throw-away grid.
        HWND probe = Make(10, 10);
        int one[2];
        ASSERT_EQ(1, SendMessageW(probe, MGM_GETSIZEFOR, MAKEWPARAM(1, 1), (LPARAM)one));
        // One month alone has a gap of 4 pixels on each side, hence the 8. The month's size
        // depends on fonts, so the tests count in months through W and H and not in fixed pixels.
        mw = one[0] - 8;
        mh = one[1] - 8;
        DestroyWindow(probe);
        host.clear();
    }
    HWND Make(int width, int height)
    {
        return CreateWindowExW(0, TK_MONTHGRID_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, width, height, host.hwnd(),
                               (HMENU)(UINT_PTR)66, GetModuleHandleW(nullptr), nullptr);
    }
    // Each month brings one gap and the last 4 closes the row: W(1) is mw + 8, the width measured
    // in SetUp.
    int W(int cols) const { return cols * (mw + 4) + 4; }
    int H(int rows) const { return rows * (mh + 4) + 4; }
    // Positions count from 0 row by row, and -1 asks for the active month. Months other than the
    // active one answer with their first day.
    SYSTEMTIME MonthDate(HWND grid, int pos)
    {
        SYSTEMTIME st = {};
        EXPECT_EQ(1, SendMessageW(grid, MGM_GETMONTHDATE, (WPARAM)pos, (LPARAM)&st)) << pos;
        return st;
    }
    std::pair<int, int> Layout(HWND grid)
    {
        int l[2] = {0, 0};
        EXPECT_EQ(1, SendMessageW(grid, MGM_GETLAYOUT, 0, (LPARAM)l));
        return {l[0], l[1]};
    }
    wb::Host host{1400, 1000};
    int mw = 0, mh = 0;
};

TEST_F(Grid, LaysOutAsManyMonthsAsFit)
{
    // At most 12 months are shown and at least one. Five by three would be 15, so it becomes 4 by
    // 3; a width for 13 becomes 6 by 2 although the height holds one row; half a month still gives
    // 1 by 1. Left-over pixels add no month.
    struct Case {
        int width, height, cols, rows;
    } cases[] = {
        {W(5), H(3), 4, 3}, {W(13), H(1), 6, 2}, {mw / 2, mh / 2, 1, 1}, {W(3), H(1), 3, 1},
        {W(3) + 10, H(4) + 3, 3, 4}, {W(2), H(2), 2, 2},
    };
    for (const Case &c : cases) {
        HWND grid = Make(c.width, c.height);
        ASSERT_NE(nullptr, grid);
        EXPECT_EQ(std::make_pair(c.cols, c.rows), Layout(grid)) << c.width << "x" << c.height;
        EXPECT_EQ(c.cols * c.rows, SendMessageW(grid, MGM_GETCOUNT, 0, 0));
        // The block of months is centred, row by row, 4 pixels apart.
        int x0 = 4 + (c.width - c.cols * (mw + 4) - 4) / 2, y0 = 4 + (c.height - c.rows * (mh + 4) - 4) / 2;
        // The months are child windows whose ids are their positions, so the place of the last one
        // checks columns and rows together. For 6 by 2 in the height of one row the centred block
        // starts above the grid's top.
        HWND last = GetDlgItem(grid, c.cols * c.rows - 1);
        ASSERT_NE(nullptr, last);
        RECT r;
        GetWindowRect(last, &r);
        MapWindowPoints(nullptr, grid, (POINT *)&r, 2);
        EXPECT_EQ(x0 + (c.cols - 1) * (mw + 4), r.left);
        EXPECT_EQ(y0 + (c.rows - 1) * (mh + 4), r.top);
        EXPECT_EQ(mw, r.right - r.left);
        // Exactly the current month is active, and it holds the selection.
        SYSTEMTIME sel;
        SendMessageW(grid, MGM_GETDATE, 0, (LPARAM)&sel);
        EXPECT_DATE(2024, 3, 13, sel);
        EXPECT_DATE(2024, 3, 13, MonthDate(grid, -1));
        // One month fewer than shown must be inactive, which leaves exactly one active month in
        // the layout.
        int inactive = 0;
        for (int i = 0; i < c.cols * c.rows; i++)
            inactive += CalendarRecord(GetDlgItem(grid, i))->inactive ? 1 : 0;
        EXPECT_EQ(c.cols * c.rows - 1, inactive);
        // A grid of twelve months begins with January of the selection's year, while three months
        // put the selection in the middle.
        if (c.cols * c.rows == 12) EXPECT_DATE(2024, 1, 1, MonthDate(grid, 0));
        DestroyWindow(grid);
    }
    EXPECT_TRUE(host.notices.empty());

    // Shrinking hides months but keeps their windows; growing shows them again.
    HWND grid = Make(W(3), H(1));
    HWND third = GetDlgItem(grid, 2);
    SetWindowPos(grid, nullptr, 0, 0, W(1), H(1), SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(1, SendMessageW(grid, MGM_GETCOUNT, 0, 0));
    EXPECT_FALSE(IsWindowVisible(third));
    // With room for a single month the grid shows the one with the selection, not the one that
    // stood first.
    EXPECT_DATE(2024, 3, 13, MonthDate(grid, 0));
    SetWindowPos(grid, nullptr, 0, 0, W(3), H(1), SWP_NOMOVE | SWP_NOZORDER);
    // The same handle comes back, so a month's window can be kept across resizing; it is hidden
    // and not destroyed.
    EXPECT_EQ(third, GetDlgItem(grid, 2));
    EXPECT_TRUE(IsWindowVisible(third));
    EXPECT_EQ(3, SendMessageW(grid, MGM_GETCOUNT, 0, 0));
    DestroyWindow(grid);
}

TEST_F(Grid, PagingScrollsTheMonthsWithTheSelection)
{
    HWND grid = Make(W(3), H(1));
    EXPECT_DATE(2024, 2, 1, MonthDate(grid, 0)); // the selection in the middle
    wb::Key(grid, VK_NEXT);
    SYSTEMTIME sel;
    SendMessageW(grid, MGM_GETDATE, 0, (LPARAM)&sel);
    // A page is the number of months shown, here 3, so March becomes June with the day kept. The
    // months scroll just far enough to show June as the last of April to June.
    EXPECT_DATE(2024, 6, 13, sel);
    EXPECT_DATE(2024, 4, 1, MonthDate(grid, 0));
    EXPECT_DATE(2024, 6, 13, MonthDate(grid, 2));
    EXPECT_EQ(std::vector<int>{MGN_DATECHANGED}, host.codes(grid));
    host.clear();

    // Keys reach the grid from its months too.
    HWND month = GetDlgItem(grid, 2);
    wb::Key(month, VK_RIGHT);
    // Space selects without a date change in the grid, so the single MGN_DATECHANGED below belongs
    // to the Right key. The one-month calendar sends both for Space.
    wb::Key(month, VK_SPACE);
    SendMessageW(grid, MGM_GETDATE, 0, (LPARAM)&sel);
    EXPECT_DATE(2024, 6, 14, sel);
    EXPECT_EQ((std::vector<int>{MGN_DATECHANGED, MGN_SELECT}), host.codes(grid));
    DestroyWindow(grid);

    // Twelve months: December to January shows the next year.
    grid = Make(W(4), H(3));
    SYSTEMTIME dec31 = Date(2024, 12, 31), feb30 = Date(2024, 2, 30);
    EXPECT_EQ(1, SendMessageW(grid, MGM_SETDATE, 0, (LPARAM)&dec31));
    EXPECT_EQ(0, SendMessageW(grid, MGM_SETDATE, 0, (LPARAM)&feb30));
    EXPECT_DATE(2024, 1, 1, MonthDate(grid, 0));
    // Unit 1 moves by days: 31 December plus one is 1 January, and the grid turns to the new year.
    // An unknown unit such as 5 answers 0, as does position 12 in a grid of positions 0 to 11.
    EXPECT_EQ(1, SendMessageW(grid, MGM_MOVE, 1, 1));
    EXPECT_DATE(2025, 1, 1, MonthDate(grid, 0));
    EXPECT_DATE(2025, 12, 1, MonthDate(grid, 11));
    EXPECT_EQ(0, SendMessageW(grid, MGM_MOVE, 5, 1));
    EXPECT_EQ(0, SendMessageW(grid, MGM_GETMONTHDATE, 12, (LPARAM)&sel));
    // Months remember the day across short months.
    SYSTEMTIME jan31 = Date(2025, 1, 31);
    SendMessageW(grid, MGM_SETDATE, 0, (LPARAM)&jan31);
    // Unit 3 moves by months. The first step cuts 31 January to 28 February, and the second
    // returns to the 31st in March because the wanted day is remembered.
    SendMessageW(grid, MGM_MOVE, 3, 1);
    SendMessageW(grid, MGM_MOVE, 3, 1);
    SendMessageW(grid, MGM_GETDATE, 0, (LPARAM)&sel);
    EXPECT_DATE(2025, 3, 31, sel);
    DestroyWindow(grid);
}

TEST_F(Grid, SizesStylesAndHitTest)
{
    HWND grid = Make(W(2), H(1));
    int sz[2];
    EXPECT_EQ(1, SendMessageW(grid, MGM_GETSIZEFOR, MAKEWPARAM(3, 4), (LPARAM)sz));
    EXPECT_EQ(W(3), sz[0]);
    EXPECT_EQ(H(4), sz[1]);
    // More than 12 columns or a count of 0 is refused; 3 by 4 uses the full 12.
    EXPECT_EQ(0, SendMessageW(grid, MGM_GETSIZEFOR, MAKEWPARAM(13, 1), (LPARAM)sz));
    EXPECT_EQ(0, SendMessageW(grid, MGM_GETSIZEFOR, MAKEWPARAM(3, 0), (LPARAM)sz));
    // A size is rounded up to whole months, so one pixel over two months gives three. A 0 leaves
    // that direction alone, and an exact size such as H(2) does not grow.
    int snap[2] = {W(2) + 1, 0};
    EXPECT_EQ(1, SendMessageW(grid, MGM_SNAPSIZE, 0, (LPARAM)snap));
    EXPECT_EQ(W(3), snap[0]);
    EXPECT_EQ(0, snap[1]);
    int snap2[2] = {1, H(2)};
    SendMessageW(grid, MGM_SNAPSIZE, 0, (LPARAM)snap2);
    EXPECT_EQ(W(1), snap2[0]);
    EXPECT_EQ(H(2), snap2[1]);

    // Hit test in grid coordinates: a day of the second month.
    HWND second = GetDlgItem(grid, 1);
    POINT p = DayPoint(second, 10);
    POINT inGrid = p;
    MapWindowPoints(second, grid, &inGrid, 1);
    SmallMonthHitTest ht = {};
    ht.pt = inGrid;
    EXPECT_EQ(1, SendMessageW(grid, MGM_HITTEST, 0, (LPARAM)&ht));
    EXPECT_EQ((UINT)SMHT_DAY, ht.part);
    EXPECT_EQ(10, ht.date.wDay);
    // The cell's rectangle comes back in the grid's coordinates as well, so its centre must be the
    // mapped point and not the month's own.
    POINT c = Centre(ht.cell);
    EXPECT_EQ(inGrid.x, c.x);
    SmallMonthHitTest none = {};
    // This point lies in the 4 pixel gap around the months. The message still answers 1, and the
    // part 0 says that nothing was hit.
    none.pt = {1, 1};
    EXPECT_EQ(1, SendMessageW(grid, MGM_HITTEST, 0, (LPARAM)&none));
    EXPECT_EQ(0u, none.part);

    // A click on a day of another month moves the selection there.
    host.clear();
    SetFocus(second);
    wb::Click(second, p.x, p.y);
    SYSTEMTIME sel;
    SendMessageW(grid, MGM_GETDATE, 0, (LPARAM)&sel);
    SYSTEMTIME shown = MonthDate(grid, 1);
    // Compared with the month at position 1 and not with a fixed month, since which two months are
    // shown depends on the layout.
    EXPECT_EQ(shown.wMonth, sel.wMonth);
    EXPECT_EQ(10, sel.wDay);
    std::vector<int> codes = host.codes(grid);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(MGN_SELECT, codes.back());
    wchar_t text[64];
    GetWindowTextW(grid, text, 64);
    // The grid's text is that of its active month. The difference of the month numbers gives that
    // month's position, which holds because both months lie in one year.
    EXPECT_EQ(WindowText(GetDlgItem(grid, (int)(sel.wMonth - MonthDate(grid, 0).wMonth))), std::wstring(text));

    // A style change measures again and resizes every month.
    EXPECT_EQ(1, SendMessageW(grid, MGM_SETSTYLE, 0, SMS_ARROWS | SMS_WEEKNUMBERS));
    DWORD st = (DWORD)SendMessageW(grid, MGM_GETSTYLE, 0, 0);
    // The arrows asked for are dropped and the grid adds bits of its own; the months carry the
    // same style as the grid reports.
    EXPECT_EQ((DWORD)(SMS_WEEKNUMBERS | SMS_GRIDCHILD | SMS_TITLEMONTHYEAR | SMS_BORDERLINE | SMS_FOCUSBOX), st);
    EXPECT_EQ(st, (DWORD)SendMessageW(GetDlgItem(grid, 0), SMM_GETSTYLE, 0, 0));
    EXPECT_EQ(0, SendMessageW(grid, MGM_SETFIRSTDAYOFWEEK, 0, 7));
    EXPECT_EQ(1, SendMessageW(grid, MGM_SETFIRSTDAYOFWEEK, 0, 1));
    EXPECT_EQ(1, SendMessageW(GetDlgItem(grid, 1), SMM_GETFIRSTDAYOFWEEK, 0, 0));

    // With the week numbers a month is wider, so the width measured for two months now holds one
    // column.
    EXPECT_EQ(1, Layout(grid).first);
    DestroyWindow(grid);
    grid = Make(W(3), H(2));
    std::string path = wb::ScreenshotDir() + "\\month-grid.png";
    EXPECT_TRUE(wb::PrintWindowsPng({grid}, path));
    DestroyWindow(grid);
}

TEST_F(Picker, AsksItsParentForTheDatePicture)
{
    int asked = 0;
    host.onNotify = [&](NMHDR *h) -> LRESULT {
        if (h->hwndFrom != picker || (int)h->code != DPN_GETFORMAT) return 0;
        DatePickerNotify *n = (DatePickerNotify *)h;
        static const wchar_t kPicture[] = L"dd'.'MM'.'yyyy";
        asked++;
        // The picker asks twice: without a buffer it wants the length, then it passes a buffer to
        // fill. The length must count the closing zero, because wcscpy writes it too.
        if (!n->text)
            n->textLength = (int)(sizeof kPicture / sizeof kPicture[0]);
        else
            wcscpy(n->text, kPicture);
        return 0;
    };
    SendMessageW(picker, DPM_SETSTYLE, 0, DPS_ASKFORMAT);
    // The style change may already have asked, so the count starts again here and covers just the
    // reading of the text.
    asked = 0;
    EXPECT_EQ(L"13.03.2024", WindowText(picker));
    EXPECT_EQ(2, asked); // once for the length, once for the picture
    wchar_t pic[32];
    // 14 characters and the closing zero make 15.
    EXPECT_EQ(15, SendMessageW(picker, DPM_GETFORMAT, 32, (LPARAM)pic));
    EXPECT_STREQ(L"dd'.'MM'.'yyyy", pic);
}

TEST_F(Picker, FocusAndNoneButton)
{
    SetFocus(picker);
    SetFocus(host.hwnd());
    EXPECT_EQ((std::vector<int>{DPN_SETFOCUS, DPN_KILLFOCUS}), Codes());

    // With an edit child the picker hands the focus on: its own loss comes
    // first, the edit child's notice then brings DPN_SETFOCUS.
    SendMessageW(picker, DPM_SETSTYLE, 0, DPS_EDITABLE);
    SetFocus(picker);
    EXPECT_EQ(Edit(), GetFocus());
    EXPECT_EQ((std::vector<int>{DPN_KILLFOCUS, DPN_SETFOCUS}), Codes());
    SetFocus(host.hwnd());
    // Leaving the edit child with unchanged text sends nothing, as there is nothing to commit.
    EXPECT_TRUE(Codes().empty());

    // In the none state under DPS_NONEBUTTON the drop button asks the parent.
    SendMessageW(picker, DPM_SETSTYLE, 0, DPS_NONELINK | DPS_NONEBUTTON);
    SendMessageW(picker, DPM_SETNONE, 0, 1);
    DatePicker *p = (DatePicker *)GetWindowLongPtrW(picker, 0);
    POINT b = Centre(p->rcButton);
    host.clear();
    wb::Click(picker, b.x, b.y);
    // Null if the picker never had to make its calendar, so the check accepts a missing calendar
    // as well as a hidden one.
    HWND cal = p->calendar;
    EXPECT_TRUE(!cal || !IsWindowVisible(cal));
    std::vector<int> codes = Codes();
    ASSERT_FALSE(codes.empty());
    // The request comes last, after the focus codes that the click may bring.
    EXPECT_EQ(DPN_NONEREQUEST, codes.back());
    // Read-only: no drop-down, no steps.
    SendMessageW(picker, DPM_SETSTYLE, 0, DPS_READONLY);
    wb::Key(picker, VK_DOWN);
    wb::Char(picker, L'+');
    EXPECT_TRUE(!p->calendar || !IsWindowVisible(p->calendar));
    // Neither key changed the date: it is still the pinned today, which the none state had left in
    // place.
    EXPECT_DATE(2024, 3, 13, PickerDate());
}

// ---- the bench's PNG writer ------------------------------------------------------------

TEST(Bench, PngMatchesAReferenceEncoding)
{
    // Two pixels, red and (0, 128, 255): the bytes a stored-block zlib stream
    // and the standard CRC-32 give.
    const unsigned char rgb[6] = {255, 0, 0, 0, 128, 255};
    const unsigned char expect[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00,
        0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x07, 0x00, 0xf8, 0xff, 0x00, 0xff, 0x00,
        0x00, 0x00, 0x80, 0xff, 0x08, 0x00, 0x02, 0x7f, 0xd5, 0x70, 0x6e, 0xaa, 0x00, 0x00, 0x00, 0x00, 0x49,
        0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::string path = wb::ScreenshotDir() + "\\bench-reference.png";
    ASSERT_TRUE(wb::WritePng(path, 2, 1, rgb));
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // Larger than the expected file and then cut to what was read, so extra bytes at the end would
    // show as a difference too.
    std::vector<unsigned char> got(200);
    got.resize(fread(got.data(), 1, got.size(), f));
    fclose(f);
    DeleteFileA(path.c_str());
    EXPECT_EQ(std::vector<unsigned char>(expect, expect + sizeof expect), got);
    // A picture without width is refused by the return value.
    EXPECT_FALSE(wb::WritePng(path, 0, 1, rgb));
}
