// "TKSmallMonth": the one-month calendar window.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tkdateint.h"

// Runs a calendar window for one month: it keeps the date, answers messages and turns mouse and
// keyboard input into date changes. The window procedure fetches the record from the window's
// extra bytes; clicks pass through HitTest to find the part hit, then to Step, ChooseDay or a
// menu. Date changes end in SmallMonthSetDate, which refreshes the cached month data and
// invalidates what changed, while Notify reports events to the owner by WM_NOTIFY. Settings are
// either the window's own or borrowed from its creator, as the record's ownsSettings flag tells.
static SmallMonth *Rec(HWND hwnd)
{
    return (SmallMonth *)GetWindowLongPtrW(hwnd, 0);
}

static HWND NotifyTarget(SmallMonth *m)
{
    return m->notifyWnd ? m->notifyWnd : GetParent(m->hwnd);
}

static void FillHeader(SmallMonth *m, NMHDR *h, int code)
{
    h->hwndFrom = m->hwnd;
    h->idFrom = (UINT_PTR)GetWindowLongPtrW(m->hwnd, GWLP_ID);
    h->code = (UINT)code;
}

static LRESULT SendNotify(SmallMonth *m, NMHDR *h)
{
    HWND target = NotifyTarget(m);
    if (!target) return 0;
    return SendMessageW(target, WM_NOTIFY, h->idFrom, (LPARAM)h);
}

// Sends an event with the current date attached, so the date must be updated first. SMN_NONELINK
// and SMN_SETFOCUS carry a bare NMHDR, and a receiver must not read date fields behind it.
static void Notify(SmallMonth *m, int code)
{
    if (code == SMN_NONELINK || code == SMN_SETFOCUS) {
        NMHDR h;
        FillHeader(m, &h, code);
        SendNotify(m, &h);
        return;
    }
    SmallMonthNotify n;
    memset(&n, 0, sizeof n);
    FillHeader(m, &n.hdr, code);
    n.year = m->date.wYear;
    n.month = m->date.wMonth;
    n.day = m->date.wDay;
    SendNotify(m, &n.hdr);
}

static void InvalidateDay(SmallMonth *m, int day)
{
    // Skips day numbers that cannot have a cell, such as the 0 of a date not yet set.
    if (day < 1 || day > 31) return;
    RECT r;
    TkDayCell(m, day, &r);
    InvalidateRect(m->hwnd, &r, FALSE);
}

static void InvalidateGridParts(SmallMonth *m, bool names)
{
    CalendarSettings *s = m->settings;
    if (names) InvalidateRect(m->hwnd, &s->rcDayNames, FALSE);
    if (!IsRectEmpty(&s->rcWeekCol)) InvalidateRect(m->hwnd, &s->rcWeekCol, FALSE);
    RECT g = s->rcGrid;
    // The today mark reaches beyond the grid by the margin, so the repainted area is widened to
    // match or parts of an old mark would stay.
    if (s->style & SMS_TODAYMARK) InflateRect(&g, s->margin, s->margin);
    InvalidateRect(m->hwnd, &g, FALSE);
}

// Sets the calendar's date; a new month asks the owner for its marked days.
static void SmallMonthSetDate(SmallMonth *m, int year, int month, int day)
{
    SYSTEMTIME old = m->date;
    memset(&m->date, 0, sizeof m->date);
    m->date.wYear = (WORD)year;
    m->date.wMonth = (WORD)month;
    m->date.wDay = (WORD)day;
    // A new record has year 0, so the first call always takes this branch and fills the cached
    // values.
    if (old.wYear != year || old.wMonth != month) {
        SmallMonthDayStateNotify n;
        memset(&n, 0, sizeof n);
        FillHeader(m, &n.hdr, SMN_GETDAYSTATE);
        n.year = year;
        n.month = month;
        SendNotify(m, &n.hdr);
        // The owner writes its marks into n.mask while SendNotify runs. Without a target or an
        // answer the mask stays 0 and no day is marked.
        m->marked = n.mask;
        // The day count and first weekday must be renewed along with the date, because cell
        // positions and hit tests depend on them.
        m->daysInMonth = DaysInMonth(year, month);
        m->firstWeekday = DayOfWeek(year, month, 1);
        TkTitleHotAreas(m);
        InvalidateRect(m->hwnd, &m->settings->rcTitle, FALSE);
        InvalidateGridParts(m, false);
    } else if (old.wDay != day) {
        // Within the same month only the old and the new day cell need repainting; setting the
        // same date again does nothing.
        InvalidateDay(m, old.wDay);
        InvalidateDay(m, day);
    }
}

static void SetToday(SmallMonth *m)
{
    SYSTEMTIME t;
    TkTodayDate(&t);
    SmallMonthSetDate(m, t.wYear, t.wMonth, t.wDay);
}

// Selects a day as a final choice. SMN_DATECHANGED goes out before SMN_SELECT, and both are sent
// even if the day was already selected.
static void ChooseDay(SmallMonth *m, int day)
{
    SmallMonthSetDate(m, m->date.wYear, m->date.wMonth, day);
    m->rememberedDay = 0;
    Notify(m, SMN_DATECHANGED);
    Notify(m, SMN_SELECT);
    // A drop-down closes through timer 1 after 50 ms instead of at once, which leaves time for the
    // chosen day to be painted.
    if (m->settings->style & SMS_DROPDOWN) SetTimer(m->hwnd, 1, 50, nullptr);
}

// Moves the date and notifies. Month and year steps remember the starting day: from 31 May a step
// to June gives min(31, 30) = 30, and the next step to July goes back to 31. Choosing a day or
// stepping by days clears the memory.
static void Step(SmallMonth *m, int unit, int amount)
{
    SYSTEMTIME d = m->date;
    if (unit == TKADJ_DAYS) {
        m->rememberedDay = 0;
        AdjustDate(&d, unit, amount);
    } else {
        if (!m->rememberedDay) m->rememberedDay = d.wDay;
        AdjustDate(&d, unit, amount);
        if (d.wDay < m->rememberedDay) d.wDay = (WORD)min(m->rememberedDay, DaysInMonth(d.wYear, d.wMonth));
    }
    SmallMonthSetDate(m, d.wYear, d.wMonth, d.wDay);
    Notify(m, SMN_DATECHANGED);
}

static bool In(const RECT *r, int x, int y)
{
    POINT p = {x, y};
    // An empty rectangle stands for a part that is not displayed and never matches. PtInRect
    // leaves out the right and bottom edges, so parts that touch do not both claim a point.
    return !IsRectEmpty(r) && PtInRect(r, p);
}

// Names the part under a client point, with date and cell filled in only for SMHT_DAY. Title areas
// other than arrows, month and year stay SMHT_NOWHERE.
static void HitTest(SmallMonth *m, SmallMonthHitTest *ht)
{
    CalendarSettings *s = m->settings;
    int x = ht->pt.x, y = ht->pt.y;
    ht->part = SMHT_NOWHERE;
    memset(&ht->date, 0, sizeof ht->date);
    if (In(&s->rcGrid, x, y)) {
        int col = (x - s->rcGrid.left) / s->cellWidth, row = (y - s->rcGrid.top) / s->rowHeight;
        int day = TkCellDay(m, row, col);
        // Pixels left over past the last full cell give column 7 or row 6: with cells 20 wide, an
        // offset of 145 is column 7. These count as blank, as do cells outside the month.
        if (col < 7 && row < 6 && day >= 1 && day <= m->daysInMonth) {
            ht->part = SMHT_DAY;
            ht->date.wYear = m->date.wYear;
            ht->date.wMonth = m->date.wMonth;
            ht->date.wDay = (WORD)day;
            TkDayCell(m, day, &ht->cell);
        } else {
            ht->part = SMHT_GRIDBLANK;
        }
    } else if (In(&s->rcWeekCol, x, y)) {
        ht->part = SMHT_WEEKNUMBER;
    } else if (In(&s->rcTitle, x, y)) {
        const RECT &l = s->rcLeftArrows, &r = s->rcRightArrows;
        if (In(&l, x, y))
            ht->part = x < l.left + (l.right - l.left) / 2 ? SMHT_PREVMONTH : SMHT_NEXTMONTH;
        else if (In(&r, x, y))
            ht->part = x < r.left + (r.right - r.left) / 2 ? SMHT_PREVYEAR : SMHT_NEXTYEAR;
        else if (In(&m->rcMonthHot, x, y))
            ht->part = SMHT_MONTH;
        else if (In(&m->rcYearHot, x, y))
            ht->part = SMHT_YEAR;
    } else if (In(&s->rcDayNames, x, y)) {
        ht->part = SMHT_DAYNAMES;
    } else if (In(&s->rcTodayLine, x, y)) {
        ht->part = SMHT_TODAYLINE;
    } else if (In(&s->rcNoneLink, x, y)) {
        ht->part = SMHT_NONELINK;
    }
}

static UINT HitPart(SmallMonth *m, LPARAM lp, SmallMonthHitTest *ht)
{
    memset(ht, 0, sizeof *ht);
    // The cast to short keeps the sign of coordinates left of or above the window; LOWORD alone
    // would turn -5 into 65531.
    ht->pt.x = (short)LOWORD(lp);
    ht->pt.y = (short)HIWORD(lp);
    HitTest(m, ht);
    return ht->part;
}

// Offers the twelve months, or the years from five before to five after the current one, below the
// clicked title text. The command id is the month or year itself, so 0 can mean that nothing was
// picked.
static void MonthOrYearMenu(SmallMonth *m, bool year)
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    if (year) {
        for (int y = m->date.wYear - 5; y <= m->date.wYear + 5; y++) {
            wchar_t text[16];
            _snwprintf(text, 16, L"%04d", y);
            // _snwprintf does not terminate the text when it fills the buffer.
            text[15] = 0;
            AppendMenuW(menu, MF_STRING, (UINT_PTR)y, text);
        }
    } else {
        for (int i = 1; i <= 12; i++) AppendMenuW(menu, MF_STRING, (UINT_PTR)i, TkMonthName(i));
    }
    const RECT &hot = year ? m->rcYearHot : m->rcMonthHot;
    POINT p = {(hot.left + hot.right) / 2, hot.bottom};
    ClientToScreen(m->hwnd, &p);
    UINT cmd = g_tkSeams.trackMenu(menu, p.x, p.y, m->hwnd);
    DestroyMenu(menu);
    if (!cmd) return;
    SYSTEMTIME d = m->date;
    if (year)
        AdjustDate(&d, TKADJ_YEARS, (int)cmd - d.wYear);
    else
        AdjustDate(&d, TKADJ_MONTHS, (int)cmd - d.wMonth);
    SmallMonthSetDate(m, d.wYear, d.wMonth, d.wDay);
}

// Builds the record and shows today's date. If an allocation fails, the window's slot stays 0 and
// the procedure returns -1, so creation fails.
static void OnCreate(HWND hwnd, CREATESTRUCTW *cs)
{
    SmallMonth *m = (SmallMonth *)calloc(1, sizeof(SmallMonth));
    if (!m) return;
    m->hwnd = hwnd;
    SmallMonthCreateParams *cp = (SmallMonthCreateParams *)cs->lpCreateParams;
    if (cp && cp->settings) {
        // Borrowed settings stay the creator's property and must outlive this window. In that case
        // cp->style is not used; the style in the shared block applies.
        m->settings = cp->settings;
    } else {
        m->settings = (CalendarSettings *)calloc(1, sizeof(CalendarSettings));
        if (!m->settings) {
            free(m);
            return;
        }
        m->ownsSettings = true;
        InitCalendarSettings(m->settings, false, false);
        if (cp) m->settings->style = cp->style;
        MeasureCalendar(m->settings);
    }
    SetWindowLongPtrW(hwnd, 0, (LONG_PTR)m);
    HMODULE lib = GetDateLanguageLibrary();
    m->images = ImageList_Create(18, 15, ILC_COLOR8 | ILC_MASK, 1, 1);
    if (m->images && lib) {
        HBITMAP bmp = (HBITMAP)LoadImageW(lib, MAKEINTRESOURCEW(IDB_TK_CALENDAR), IMAGE_BITMAP, 0, 0, 0);
        if (bmp) {
            // Green pixels of the bitmap become transparent. The image list keeps its own copy, so
            // the bitmap can be deleted.
            ImageList_AddMasked(m->images, bmp, RGB(0, 255, 0));
            DeleteObject(bmp);
        }
    }
    m->arrowCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    m->handCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_HAND);
    SetToday(m);
    if (cp) m->notifyWnd = cp->notifyWnd;
}

static void OnDestroy(SmallMonth *m)
{
    // Borrowed settings are left alone, since other months may still be using them.
    if (m->ownsSettings) {
        FreeCalendarFonts(m->settings);
        free(m->settings);
    }
    if (m->images) ImageList_Destroy(m->images);
    FreeDayAndMonthNames();
    SetWindowLongPtrW(m->hwnd, 0, 0);
    free(m);
}

static LRESULT OnKey(SmallMonth *m, WPARAM key, LPARAM lp)
{
    DWORD style = m->settings->style;
    // Inside a grid the parent owns the selected date, so the key goes there unhandled and this
    // window's own date is not stepped.
    if (style & SMS_GRIDCHILD) {
        SendMessageW(GetParent(m->hwnd), WM_KEYDOWN, key, lp);
        return 0;
    }
    switch (key) {
    case VK_ESCAPE:
        if (style & SMS_DROPDOWN) ShowWindow(m->hwnd, SW_HIDE);
        break;
    // Space confirms the day already selected, with the same notifications as a click.
    case VK_SPACE: ChooseDay(m, m->date.wDay); break;
    case VK_PRIOR: Step(m, TKADJ_MONTHS, 1); break;
    case VK_NEXT: Step(m, TKADJ_MONTHS, -1); break;
    case VK_LEFT: Step(m, TKADJ_DAYS, -1); break;
    case VK_RIGHT: Step(m, TKADJ_DAYS, 1); break;
    case VK_UP: Step(m, TKADJ_DAYS, -7); break;
    case VK_DOWN: Step(m, TKADJ_DAYS, 7); break;
    default: break;
    }
    return 0;
}

static void OnClick(SmallMonth *m, LPARAM lp)
{
    SmallMonthHitTest ht;
    bool arrows = (m->settings->style & SMS_ARROWS) != 0;
    switch (HitPart(m, lp, &ht)) {
    case SMHT_DAY: ChooseDay(m, ht.date.wDay); break;
    case SMHT_PREVMONTH: Step(m, TKADJ_MONTHS, -1); break;
    case SMHT_NEXTMONTH: Step(m, TKADJ_MONTHS, 1); break;
    case SMHT_PREVYEAR: Step(m, TKADJ_YEARS, -1); break;
    case SMHT_NEXTYEAR: Step(m, TKADJ_YEARS, 1); break;
    case SMHT_MONTH:
        if (arrows) MonthOrYearMenu(m, false);
        break;
    case SMHT_YEAR:
        if (arrows) MonthOrYearMenu(m, true);
        break;
    case SMHT_TODAYLINE:
        SetToday(m);
        Notify(m, SMN_DATECHANGED);
        break;
    case SMHT_NONELINK:
        // The date stays as it is; the owner learns of the choice from the notification alone.
        Notify(m, SMN_NONELINK);
        if (m->settings->style & SMS_DROPDOWN) SetTimer(m->hwnd, 1, 50, nullptr);
        break;
    default: break;
    }
}

LRESULT CALLBACK SmallMonthProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CREATE) {
        OnCreate(hwnd, (CREATESTRUCTW *)lp);
        return Rec(hwnd) ? 0 : -1;
    }
    SmallMonth *m = Rec(hwnd);
    if (!m) return DefWindowProcW(hwnd, msg, wp, lp);
    // The check for 0 matters because message 0 is WM_NULL, which would otherwise be forwarded
    // while the number is not set.
    if (g_tkItemTypeMsg && msg == g_tkItemTypeMsg) return SendMessageW(GetParent(hwnd), msg, wp, lp);
    CalendarSettings *s = m->settings;
    switch (msg) {
    case SMM_GETINFO: {
        int *out = (int *)lp;
        if (!out) return 0;
        out[0] = s->width;
        out[1] = s->height;
        return 1;
    }
    case SMM_GETDATE: {
        SYSTEMTIME *st = (SYSTEMTIME *)lp;
        if (!st) return 0;
        memset(st, 0, sizeof *st);
        st->wYear = m->date.wYear;
        st->wMonth = m->date.wMonth;
        st->wDay = m->date.wDay;
        return 1;
    }
    case SMM_SETDATE: {
        const SYSTEMTIME *st = (const SYSTEMTIME *)lp;
        if (!st || !IsValidDate(st)) return 0;
        SmallMonthSetDate(m, st->wYear, st->wMonth, st->wDay);
        return 1;
    }
    case SMM_GETSTYLE: return s->style;
    case SMM_SETSTYLE: {
        DWORD st = (DWORD)lp;
        // Each option group left empty gets a default. The style is then stored before measuring,
        // and the title's hot areas are recomputed before everything is repainted.
        if (!(st & 0x0F)) st |= SMS_TITLEMONTHYEAR;
        if (!(st & 0xF0)) st |= SMS_BORDERLINE;
        if (!(st & 0xF00)) st |= SMS_FOCUSNONE;
        s->style = st;
        MeasureCalendar(s);
        TkTitleHotAreas(m);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    }
    case SMM_GETFIRSTDAYOFWEEK: return s->firstDayOfWeek;
    case SMM_SETFIRSTDAYOFWEEK:
        if ((DWORD)lp > 6) return 0;
        if ((int)lp != s->firstDayOfWeek) {
            s->firstDayOfWeek = (int)lp;
            InvalidateGridParts(m, true);
        }
        return 1;
    case SMM_GETWEEKDAYMASK: return s->weekdayMask;
    case SMM_SETWEEKDAYMASK: {
        WORD mask = (WORD)(lp & 0x7F);
        if (mask != s->weekdayMask) {
            s->weekdayMask = mask;
            InvalidateRect(hwnd, &s->rcDayNames, FALSE);
            InvalidateGridParts(m, false);
        }
        return 1;
    }
    case SMM_HITTEST: {
        SmallMonthHitTest *ht = (SmallMonthHitTest *)lp;
        if (!ht) return 0;
        HitTest(m, ht);
        return 1;
    }
    case SMM_GETDAYSTATE: return m->marked;
    case SMM_SETDAYSTATE: {
        // Bit d - 1 stands for day d, and XOR leaves only the days whose mark differs. Going from
        // binary 0101 to 0110 gives 0011, so days 1 and 2 are repainted.
        DWORD changed = m->marked ^ (DWORD)lp;
        m->marked = (DWORD)lp;
        for (int d = 1; d <= 31; d++)
            if (changed & (1u << (d - 1))) InvalidateDay(m, d);
        return 1;
    }
    case SMM_SETINACTIVE: {
        // The flag is inverted: a nonzero lp makes the month inactive and 0 makes it the active
        // one. Only the selected day and the title are repainted for it.
        bool inactive = lp != 0;
        if (inactive != m->inactive) {
            m->inactive = inactive;
            InvalidateDay(m, m->date.wDay);
            InvalidateRect(hwnd, &s->rcTitle, FALSE);
        }
        return 1;
    }
    case WM_DESTROY:
        OnDestroy(m);
        return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_SETFOCUS:
        // The flag keeps a repeated WM_SETFOCUS from sending SMN_SETFOCUS twice, which a grid
        // would take as another move.
        if (!m->focused) {
            m->focused = true;
            InvalidateRect(hwnd, &s->rcTitle, FALSE);
            Notify(m, SMN_SETFOCUS);
        }
        return 0;
    case WM_KILLFOCUS:
        if (s->style & SMS_DROPDOWN) {
            ShowWindow(hwnd, SW_HIDE);
        } else if (m->focused) {
            m->focused = false;
            InvalidateRect(hwnd, &s->rcTitle, FALSE);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        TkPaintCalendar(m, dc, &ps.rcPaint, false);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        TkPaintCalendar(m, (HDC)wp, nullptr, true);
        return 0;
    // Nothing is erased beforehand, which avoids flicker but means TkPaintCalendar must cover the
    // whole area it is asked to paint.
    case WM_ERASEBKGND: return 0;
    case WM_GETDLGCODE: return DefWindowProcW(hwnd, msg, wp, lp) | DLGC_WANTARROWS;
    case WM_KEYDOWN: return OnKey(m, wp, lp);
    case WM_TIMER:
        if (wp == 1) {
            // SetTimer repeats until stopped, so the timer is removed on its first tick.
            KillTimer(hwnd, 1);
            ShowWindow(hwnd, SW_HIDE);
        }
        return 0;
    case WM_MOUSEMOVE: {
        SmallMonthHitTest ht;
        UINT part = HitPart(m, lp, &ht);
        // The hand appears over the clickable parts other than days. Keep this list in step with
        // OnClick, including the SMS_ARROWS condition for month and year.
        bool hand = part == SMHT_PREVMONTH || part == SMHT_NEXTMONTH || part == SMHT_PREVYEAR ||
                    part == SMHT_NEXTYEAR || part == SMHT_TODAYLINE || part == SMHT_NONELINK ||
                    ((part == SMHT_MONTH || part == SMHT_YEAR) && (s->style & SMS_ARROWS));
        SetCursor(hand ? m->handCursor : m->arrowCursor);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Taking focus on the press lets a grid make this month current before the release chooses
        // a day.
        SetFocus(hwnd);
        return 0;
    case WM_LBUTTONUP:
        OnClick(m, lp);
        return 0;
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        SmallMonthHitTest ht;
        UINT part = HitPart(m, lp, &ht);
        // The release that follows a double click still runs OnClick, so over a day the owner gets
        // the selection notifications again after SMN_DAYDBLCLK.
        Notify(m, part == SMHT_DAY ? SMN_DAYDBLCLK : part == SMHT_WEEKNUMBER ? SMN_WEEKDBLCLK : SMN_DBLCLK);
        return 0;
    }
    case WM_RBUTTONUP: {
        SmallMonthHitTest ht;
        UINT part = HitPart(m, lp, &ht);
        if (part == SMHT_DAY) {
            // The day is selected first so that SMN_DAYRCLICK carries the clicked date and not the
            // previous one.
            ChooseDay(m, ht.date.wDay);
            Notify(m, SMN_DAYRCLICK);
        } else if ((part == SMHT_MONTH || part == SMHT_YEAR) && (s->style & SMS_ARROWS)) {
            MonthOrYearMenu(m, part == SMHT_YEAR);
        }
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
