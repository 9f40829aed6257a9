// Internals shared by the date controls' source files.
#ifndef TKDATEINT_H
#define TKDATEINT_H

#include <windows.h>
#include <commctrl.h>

#include <algorithm>

using std::max;
using std::min;

#include "TKDateCtrls.h"
#include "tkdatecalc.h"
#include "tqcdres.h"

// Seams: tests replace these to pin today, the locale, the screen and the
// modal parts; the library itself only reads them.
typedef struct TKDateSeams {
    void (*today)(SYSTEMTIME *out);          // today's local date
    LCID dateLocale;                          // locale of date texts
    LANGID (*userLanguage)(void);             // user default language id
    const wchar_t *libraryFolder;             // folder of the language library, null: the module's
    BOOL (*screenRect)(RECT *out);            // screen the drop-down must stay inside
    UINT (*trackMenu)(HMENU menu, int x, int y, HWND owner); // chosen command or 0
    BOOL(WINAPI *animateWindow)(HWND, DWORD, DWORD);        // null: USER32's, looked up
} TKDateSeams;
extern TKDateSeams g_tkSeams;

// Process-wide state.
extern HINSTANCE g_tkInstance;
extern UINT g_tkItemTypeMsg;
extern LANGID g_tkLangId;

HMODULE GetDateLanguageLibrary(void);
bool IsRightToLeftLanguage(void);
void LoadDayAndMonthNames(void);
void FreeDayAndMonthNames(void);
const wchar_t *TkMonthName(int month);   // 1..12
const wchar_t *TkWeekdayName(int weekday); // 0..6
// String id from the language library into buf (empty when missing).
int TkLoadString(UINT id, wchar_t *buf, int size);
// Forgets the loaded language library (tests choose another one).
void TkDateLangReset(void);
void TkTodayDate(SYSTEMTIME *out);
BOOL TkScreenRect(RECT *out);

bool IsValidDate(const SYSTEMTIME *st);
void AdjustDate(SYSTEMTIME *st, int unit, int amount);
// The user's short date (DATE_SHORTDATE) of y/m/d in the seam's locale.
int TkFormatDate(const SYSTEMTIME *st, DWORD flags, const wchar_t *picture, wchar_t *buf, int size);

// Settings record shared by calendars (painting and measuring).
typedef struct CalendarSettings {
    DWORD style;
    HFONT titleFont, title2Font, dayNameFont, dayFont, markedFont, todayFont, linkFont;
    int height, width, rowHeight, cellWidth, border, margin, arrowMargin;
    COLORREF bkColor, titleText, dayText, markedText, weekendText, weekendMarkedText;
    COLORREF dayNameBk, dayNameText, todayFill, todayFrame, linkColor;
    RECT rcTitle, rcLeftArrows, rcRightArrows, rcDayNames, rcGrid, rcTodayLine, rcNoneLink, rcWeekCol;
    int firstDayOfWeek;
    int columns;
    int weekColWidth;
    WORD weekdayMask;
    int titleTextHeight; // T of the measuring
} CalendarSettings;

void InitCalendarSettings(CalendarSettings *s, bool smallFonts, bool largeFonts);
void MeasureCalendar(CalendarSettings *s);
void FreeCalendarFonts(CalendarSettings *s);

// One calendar's record.
typedef struct SmallMonth {
    HWND hwnd;
    CalendarSettings *settings;
    bool ownsSettings;
    SYSTEMTIME date;
    int firstWeekday;
    int daysInMonth;
    int rememberedDay;
    DWORD marked;
    HIMAGELIST images;
    HCURSOR arrowCursor, handCursor;
    bool focused;
    bool inactive;
    RECT rcMonthHot, rcYearHot;
    HWND notifyWnd;
} SmallMonth;

void TkTitleHotAreas(SmallMonth *m);
void TkPaintCalendar(SmallMonth *m, HDC dc, const RECT *update, bool printing);
// Day in a grid cell (may be outside 1..days) and the cell of a day.
int TkCellDay(const SmallMonth *m, int row, int col);
void TkDayCell(const SmallMonth *m, int day, RECT *out);

LRESULT CALLBACK SmallMonthProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DatePickerProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MonthGridProc(HWND, UINT, WPARAM, LPARAM);

// Date picker internals shared with its edit child and drop-down.
typedef struct DatePicker {
    HWND hwnd;
    DWORD style;
    SYSTEMTIME date;
    bool focused;
    bool empty;
    bool none;
    bool buttonDown;
    bool modified;
    HWND calendar;
    HWND edit;
    WNDPROC editProc;
    RECT rcInner, rcCheck, rcText, rcButton;
    COLORREF bkColor, textColor;
    HFONT font;
    HIMAGELIST glyph;
    wchar_t noneText[64];
    wchar_t *picture;
    wchar_t *emptyText;
} DatePicker;

#define TK_EDIT_ID 101
// Display text of the picker; returns its length without terminator.
int TkPickerDisplayText(DatePicker *p, wchar_t *buf, int size);
void TkPickerMakeEdit(DatePicker *p);
void TkPickerCentreEdit(DatePicker *p);
void TkPickerRefreshEdit(DatePicker *p);
void TkPickerCommit(DatePicker *p);
HWND TkPickerGetCalendar(DatePicker *p);
void TkPickerOpenDropDown(DatePicker *p);
void TkPickerToggleEmpty(DatePicker *p);
void TkPickerSetDate(DatePicker *p, int year, int month, int day);
void TkPickerShowEdit(DatePicker *p);

#endif
