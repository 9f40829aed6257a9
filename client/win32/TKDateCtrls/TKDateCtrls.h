// The date controls: window classes "TKSmallMonth", "TKDatePicker" and
// "TKMonthGrid" of tqcd32.dll, their messages, styles and notification
// records. Call InitTKDateCtrls once before creating the first control.
#ifndef TKDATECTRLS_H
#define TKDATECTRLS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif
void WINAPI InitTKDateCtrls(HINSTANCE instance);
#ifdef __cplusplus
}
#endif

#define TK_SMALLMONTH_CLASS L"TKSmallMonth"
#define TK_DATEPICKER_CLASS L"TKDatePicker"
#define TK_MONTHGRID_CLASS L"TKMonthGrid"
#define TK_ITEMTYPE_MSG L"TKWindowItemTypeMsg"

// ---- one-month calendar ------------------------------------------------
#define SMS_TITLEMONTH 0x1
// The title styles are compared as one value under the mask 0x0F, so choose one: 0x1 and 0x2
// together give 3, which has no title text unless SMS_ARROWS is set.
#define SMS_TITLESPLITYEAR 0x2
#define SMS_TITLEMONTHYEAR 0x4
// Border styles are compared as one value under 0xF0; a combination matches none of them and gives
// a border of width 0.
#define SMS_BORDERLINE 0x20
#define SMS_BORDERSUNKEN 0x40
#define SMS_BORDERRAISED 0x80
// Focus styles are compared as one value under 0xF00. Painting acts on the dotted and box values
// alone, so any other value leaves the selected day without a mark.
#define SMS_FOCUSNONE 0x100
#define SMS_FOCUSDOTTED 0x200
#define SMS_FOCUSBOX 0x400
#define SMS_TODAYMARK 0x1000
#define SMS_WEEKNUMBERS 0x2000
#define SMS_WEEKENDCOLOR 0x4000
// Takes precedence over the title styles: measuring and painting test this bit first and then show
// month and year between two arrow pairs.
#define SMS_ARROWS 0x10000
#define SMS_TODAYLINE 0x20000
#define SMS_NONELINK 0x40000
#define SMS_DROPDOWN 0x100000
#define SMS_GRIDCHILD 0x200000
#define SMS_SMALLFONTS 0x400000
#define SMS_LARGEFONTS 0x800000

// Message numbers hold for one window class only: WM_USER + 2 is SMM_GETDATE here, but DPM_SETDATE
// for a picker and MGM_SETDATE for a month grid. Check the class of the target window before
// sending.
#define SMM_GETINFO (WM_USER + 1)
#define SMM_GETDATE (WM_USER + 2)
#define SMM_SETDATE (WM_USER + 3)
#define SMM_GETSTYLE (WM_USER + 4)
#define SMM_SETSTYLE (WM_USER + 5)
#define SMM_GETFIRSTDAYOFWEEK (WM_USER + 6)
#define SMM_SETFIRSTDAYOFWEEK (WM_USER + 7)
#define SMM_GETWEEKDAYMASK (WM_USER + 8)
#define SMM_SETWEEKDAYMASK (WM_USER + 9)
#define SMM_HITTEST (WM_USER + 10)
#define SMM_GETDAYSTATE (WM_USER + 12)
#define SMM_SETDAYSTATE (WM_USER + 13)
#define SMM_SETINACTIVE (WM_USER + 14)

// Notification codes overlap between the classes as well: 2 is SMN_DATECHANGED, DPN_NONEREQUEST or
// MGN_SELECT, so a handler has to look at the sender before the code.
#define SMN_SELECT 1
#define SMN_DATECHANGED 2
#define SMN_DAYDBLCLK 3
#define SMN_WEEKDBLCLK 4
#define SMN_DBLCLK 5
#define SMN_DAYRCLICK 6
#define SMN_GETDAYSTATE 7
#define SMN_NONELINK 8
// Same value as the common controls' NM_SETFOCUS. The code field of NMHDR is unsigned, so it
// arrives there as 0xFFFFFFF9.
#define SMN_SETFOCUS (-7)

#define SMHT_NOWHERE 0
#define SMHT_PREVMONTH 1
#define SMHT_NEXTMONTH 2
#define SMHT_PREVYEAR 3
#define SMHT_NEXTYEAR 4
#define SMHT_MONTH 5
#define SMHT_YEAR 6
#define SMHT_DAYNAMES 7
#define SMHT_GRIDBLANK 8
#define SMHT_DAY 9
#define SMHT_WEEKNUMBER 10
#define SMHT_TODAYLINE 11
#define SMHT_NONELINK 12

// Declared without its members, so that users of this header can pass a pointer to the settings
// but cannot depend on their layout.
struct CalendarSettings;

typedef struct SmallMonthCreateParams {
    DWORD style;
    struct CalendarSettings *settings;
    HWND notifyWnd;
} SmallMonthCreateParams;

typedef struct SmallMonthNotify {
    // Has to stay the first member, so that a pointer to the record is also a pointer to its
    // NMHDR.
    NMHDR hdr;
    int year;
    int month;
    // Part of the record's layout: without it day would move and the size would no longer be 28
    // bytes.
    int zero;
    int day;
} SmallMonthNotify;

typedef struct SmallMonthDayStateNotify {
    NMHDR hdr;
    int year;
    int month;
    DWORD mask;
} SmallMonthDayStateNotify;

typedef struct SmallMonthHitTest {
    POINT pt;
    UINT part;
    SYSTEMTIME date;
    RECT cell;
} SmallMonthHitTest;

// ---- date picker ---------------------------------------------------------
#define DPS_LOOK3D 0x1
#define DPS_FLAT 0x2
#define DPS_SHORTDATE 0x10
#define DPS_LONGDATE 0x20
#define DPS_CUSTOMFORMAT 0x40
#define DPS_ASKFORMAT 0x80
#define DPS_CHECKBOX 0x100
#define DPS_NONELINK 0x200
#define DPS_EDITABLE 0x400
#define DPS_ANIMATE 0x800
#define DPS_READONLY 0x1000
#define DPS_NONEBUTTON 0x2000

#define DPM_GETDATE (WM_USER + 1)
#define DPM_SETDATE (WM_USER + 2)
#define DPM_GETEMPTY (WM_USER + 3)
#define DPM_SETEMPTY (WM_USER + 4)
#define DPM_GETNONE (WM_USER + 5)
#define DPM_SETNONE (WM_USER + 6)
#define DPM_GETSTYLE (WM_USER + 7)
#define DPM_SETSTYLE (WM_USER + 8)
#define DPM_GETCALENDARSTYLE (WM_USER + 9)
#define DPM_SETCALENDARSTYLE (WM_USER + 10)
#define DPM_GETMODIFY (WM_USER + 11)
#define DPM_SETMODIFY (WM_USER + 12)
#define DPM_GETCALENDAR (WM_USER + 13)
#define DPM_GETBKCOLOR (WM_USER + 14)
#define DPM_SETBKCOLOR (WM_USER + 15)
#define DPM_GETTEXTCOLOR (WM_USER + 16)
#define DPM_SETTEXTCOLOR (WM_USER + 17)
#define DPM_GETFORMAT (WM_USER + 18)
#define DPM_SETFORMAT (WM_USER + 19)
#define DPM_SETEMPTYTEXT (WM_USER + 20)

#define DPN_DATECHANGED 1
#define DPN_NONEREQUEST 2
#define DPN_PARSESTRING 3
#define DPN_SETFOCUS 4
#define DPN_KILLFOCUS 5
#define DPN_GETFORMAT 6

typedef struct DatePickerNotify {
    NMHDR hdr;
    int year;
    int month;
    int day;
    int accept;
    int empty;
    int none;
    LPWSTR text;
    int textLength;
} DatePickerNotify;

// The edit child's hand-over of typed text to its picker.
typedef struct DatePickerEditNotify {
    NMHDR hdr;
    LPWSTR text;
} DatePickerEditNotify;

// ---- month grid ------------------------------------------------------------
#define MGM_GETDATE (WM_USER + 1)
#define MGM_SETDATE (WM_USER + 2)
#define MGM_GETSTYLE (WM_USER + 3)
#define MGM_SETSTYLE (WM_USER + 4)
#define MGM_GETFIRSTDAYOFWEEK (WM_USER + 5)
#define MGM_SETFIRSTDAYOFWEEK (WM_USER + 6)
#define MGM_GETWEEKDAYMASK (WM_USER + 7)
#define MGM_SETWEEKDAYMASK (WM_USER + 8)
#define MGM_GETDAYSTATE (WM_USER + 9)
#define MGM_SETDAYSTATE (WM_USER + 10)
#define MGM_GETMONTHDATE (WM_USER + 11)
#define MGM_HITTEST (WM_USER + 12)
#define MGM_GETSIZEFOR (WM_USER + 13)
#define MGM_GETCOUNT (WM_USER + 14)
#define MGM_SNAPSIZE (WM_USER + 15)
#define MGM_MOVE (WM_USER + 16)
#define MGM_GETLAYOUT (WM_USER + 17)
#define MGM_GETFOCUSMONTH (WM_USER + 19)

#define MGN_DATECHANGED 1
#define MGN_SELECT 2
#define MGN_DAYDBLCLK 3

#if defined(_WIN32) && !defined(_WIN64)
// The sizes are checked for 32-bit builds only, because handles and pointers grow on 64-bit. For
// example, SmallMonthNotify is 12 bytes of NMHDR plus four ints of 4, which makes 28.
static_assert(sizeof(SmallMonthCreateParams) == 12, "creation record");
static_assert(sizeof(SmallMonthNotify) == 28, "calendar notification");
static_assert(sizeof(SmallMonthDayStateNotify) == 24, "day-state notification");
static_assert(sizeof(SmallMonthHitTest) == 44, "hit-test record");
static_assert(sizeof(DatePickerNotify) == 44, "picker notification");
#endif

#endif
