// "TKMonthGrid": up to twelve one-month calendars side by side.
#include <stdlib.h>
#include <string.h>

#include "tkdateint.h"

// Runs a window that tiles up to twelve child month calendars and keeps one selected date across
// them. Layout picks rows and columns from the client size and creates, hides and places the
// months; ShowMonths then decides which month comes first, sends the months their dates and gives
// focus to the selected one. Messages, keys and child notifications change the date, mostly
// through Move and SetGridDate, and keys typed in a month are forwarded here. The months share one
// settings block owned by the grid, so it must outlive them.
typedef struct MonthGrid {
    HWND hwnd;
    SYSTEMTIME date;
    int first;    // month index of the first month shown, 0 = none yet
    int selIndex; // month index of the selected date
    int rows, cols, count;
    int current; // position of the selected month, -1 before the first layout
    int gap;
    int rememberedDay;
    HWND months[12];
    bool ignoreFocus;
    CalendarSettings *settings;
} MonthGrid;

static MonthGrid *Rec(HWND hwnd)
{
    return (MonthGrid *)GetWindowLongPtrW(hwnd, 0);
}

static void Notify(MonthGrid *g, int code)
{
    NMHDR h;
    h.hwndFrom = g->hwnd;
    h.idFrom = (UINT_PTR)GetWindowLongPtrW(g->hwnd, GWLP_ID);
    h.code = (UINT)code;
    HWND parent = GetParent(g->hwnd);
    if (parent) SendMessageW(parent, WM_NOTIFY, h.idFrom, (LPARAM)&h);
}

// Picks the first month to show so that month index s is visible, scrolling no more than needed
// from the current first month f. A single row scrolls month by month. Several rows scroll by
// whole rows: with 2 rows of 3 showing April to September 2024 (f = 24291), October is s = 24297,
// t = 0, and the result is 24294, so July to December appear and October sits in the last row.
static int FirstShownMonth(int s, int f, int rows, int cols)
{
    int n = rows * cols;
    // Twelve months always show a whole calendar year, starting in January.
    if (n == 12) return (s / 12) * 12;
    if (rows == 1) {
        // On first display the selection goes to the middle, or just left of it for an even count:
        // three months give s - 1, two give s.
        if (f == 0) return s - (n - 1) / 2;
        if (s < f) return s;
        if (s >= f + n) return s - n + 1;
        return f;
    }
    int t = s % cols;
    if (f == 0) return s - ((rows - 1) / 2) * cols - t;
    if (s < f) return s - t;
    if (s >= f + n) return s - (rows - 1) * cols - t;
    return f;
}

static void ShowMonths(MonthGrid *g, bool forced)
{
    if (g->count <= 0) return;
    g->selIndex = MonthIndex(g->date.wYear, g->date.wMonth);
    int first = FirstShownMonth(g->selIndex, g->first, g->rows, g->cols);
    // The months need new dates only when the range moves or the caller knows some have none yet.
    // SetGridDate handles a change of day within an unchanged range.
    if (first != g->first || forced) {
        g->first = first;
        for (int i = 0; i < g->count; i++) {
            int idx = first + i;
            SYSTEMTIME d;
            memset(&d, 0, sizeof d);
            // A month index counts months from year 0, so 24293 splits into year 2024 and
            // remainder 5, which is June.
            d.wYear = (WORD)(idx / 12);
            d.wMonth = (WORD)(idx % 12 + 1);
            d.wDay = idx == g->selIndex ? g->date.wDay : 1;
            if (g->months[i]) SendMessageW(g->months[i], SMM_SETDATE, 0, (LPARAM)&d);
        }
    }
    int cur = g->selIndex - g->first;
    if (cur < 0 || cur >= g->count) return;
    if (cur != g->current) {
        if (g->current >= 0 && g->current < 12 && g->months[g->current])
            SendMessageW(g->months[g->current], SMM_SETINACTIVE, 0, 1);
        // The new position is stored before SetFocus, because the focus change sends SMN_SETFOCUS
        // back into this window's WM_NOTIFY handler, which compares against it.
        g->current = cur;
        SendMessageW(g->months[cur], SMM_SETINACTIVE, 0, 0);
        if (GetFocus() != g->months[cur]) {
            // Marks the coming SMN_SETFOCUS as caused by the grid itself. The WM_NOTIFY handler
            // clears the flag instead of treating it as a user's move to another month.
            g->ignoreFocus = true;
            SetFocus(g->months[cur]);
        }
    }
}

// Fits as many months as the client area holds, then places them centred. Pass forced after the
// month size may have changed: only then are existing windows resized and repainted, and all dates
// sent again.
static void LayoutMonthGrid(MonthGrid *g, bool forced)
{
    CalendarSettings *s = g->settings;
    RECT c;
    GetClientRect(g->hwnd, &c);
    int cw = c.right - c.left, ch = c.bottom - c.top;
    int mw = s->width, mh = s->height, gap = g->gap;
    // n months need n widths but only n - 1 gaps, so one gap is added before dividing. With width
    // 160 and gap 4, a client width of 488 gives 492 / 164 = 3 columns, and 487 gives 2. At least
    // one month is kept even if it does not fit.
    int cols = max(1, (cw + gap) / (mw + gap)), rows = max(1, (ch + gap) / (mh + gap));
    // The months array has twelve slots, so a larger grid is cut down; 5 columns by 3 rows becomes
    // 4 by 3.
    if (rows * cols > 12) {
        if (cols >= 4 && rows >= 3) {
            cols = 4;
            rows = 3;
        } else if (cols >= 3 && rows >= 4) {
            cols = 3;
            rows = 4;
        } else {
            cols = 6;
            rows = 2;
        }
    }
    int before = g->count;
    g->rows = rows;
    g->cols = cols;
    g->count = rows * cols;
    for (int i = 0; i < 12; i++) {
        if (i < g->count && !g->months[i]) {
            // Each month receives the grid's settings pointer, so a change to the block reaches
            // all of them. Its child id is its position, which the SMN_SETFOCUS handler relies on.
            SmallMonthCreateParams cp = {0, s, nullptr};
            g->months[i] = CreateWindowExW(0, TK_SMALLMONTH_CLASS, nullptr, WS_CHILD, 0, 0, mw, mh, g->hwnd,
                                           (HMENU)(UINT_PTR)i, g_tkInstance, &cp);
            if (g->months[i]) SendMessageW(g->months[i], SMM_SETINACTIVE, 0, 1);
        } else if (i >= g->count && g->months[i]) {
            // Surplus months are hidden, not destroyed, and reused when the grid grows. They must
            // still take a new size here, since a later unforced layout shows them with
            // SWP_NOSIZE.
            ShowWindow(g->months[i], SW_HIDE);
            if (forced) SetWindowPos(g->months[i], nullptr, 0, 0, mw, mh, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        }
    }
    // Splits the space left over evenly between both sides. Three columns of 160 with gap 4 in a
    // width of 500 leave 500 - 492 - 4 = 4, so x0 is 6 and 6 pixels also remain on the right.
    int x0 = gap + (cw - cols * (mw + gap) - gap) / 2, y0 = gap + (ch - rows * (mh + gap) - gap) / 2;
    HDWP batch = BeginDeferWindowPos(g->count);
    for (int i = 0; i < g->count; i++) {
        if (!g->months[i]) continue;
        int r = i / cols, k = i % cols;
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | (forced ? 0 : SWP_NOSIZE);
        if (batch)
            batch = DeferWindowPos(batch, g->months[i], nullptr, x0 + k * (mw + gap), y0 + r * (mh + gap), mw, mh, flags);
        else
            SetWindowPos(g->months[i], nullptr, x0 + k * (mw + gap), y0 + r * (mh + gap), mw, mh, flags);
    }
    if (batch) EndDeferWindowPos(batch);
    if (forced)
        for (int i = 0; i < g->count; i++)
            if (g->months[i]) InvalidateRect(g->months[i], nullptr, FALSE);
    // When the count grows, newly shown months hold no date from the current range, so the dates
    // are sent even if the first month stays the same.
    ShowMonths(g, forced || g->count > before);
}

// Stores the date without its time fields and brings the months in line. d must not point at
// g->date, which is cleared before d is read.
static void SetGridDate(MonthGrid *g, const SYSTEMTIME *d)
{
    memset(&g->date, 0, sizeof g->date);
    g->date.wYear = d->wYear;
    g->date.wMonth = d->wMonth;
    g->date.wDay = d->wDay;
    ShowMonths(g, false);
    // Sent after ShowMonths, which may have made another month current. It also covers a new day
    // in a range that did not move, where ShowMonths sends no dates.
    if (g->current >= 0 && g->current < g->count && g->months[g->current])
        SendMessageW(g->months[g->current], SMM_SETDATE, 0, (LPARAM)&g->date);
}

// Moves the selection without notifying the parent; callers do that where needed. Month and year
// moves remember the starting day, so a short month does not shorten it for good: from 31 January
// through February, a 29 March is raised to min(31, 31) = 31. A move by days forgets it.
static void Move(MonthGrid *g, int unit, int amount)
{
    SYSTEMTIME d = g->date;
    if (unit == TKADJ_DAYS) {
        g->rememberedDay = 0;
        AdjustDate(&d, unit, amount);
    } else {
        if (!g->rememberedDay) g->rememberedDay = d.wDay;
        AdjustDate(&d, unit, amount);
        if (d.wDay < g->rememberedDay) d.wDay = (WORD)min(g->rememberedDay, DaysInMonth(d.wYear, d.wMonth));
    }
    SetGridDate(g, &d);
}

// Turns a position from a message into a month window, with -1 meaning the selected month. Gives
// null when out of range, before the first layout, or if that window could not be created.
static HWND MonthAt(MonthGrid *g, WPARAM position)
{
    int pos = (int)(INT_PTR)position;
    if (pos == -1) pos = g->current;
    if (pos < 0 || pos >= g->count) return nullptr;
    return g->months[pos];
}

// Finds the month under a point given in grid coordinates and lets it do the detailed test in its
// own coordinates. A day's cell is mapped back to the grid. A point between months returns 1 with
// SMHT_NOWHERE; 0 is returned for a null ht.
static LRESULT HitTest(MonthGrid *g, WPARAM wp, SmallMonthHitTest *ht)
{
    if (!ht) return 0;
    ht->part = SMHT_NOWHERE;
    for (int i = 0; i < g->count; i++) {
        if (!g->months[i]) continue;
        RECT r;
        GetWindowRect(g->months[i], &r);
        MapWindowPoints(nullptr, g->hwnd, (POINT *)&r, 2);
        if (!PtInRect(&r, ht->pt)) continue;
        MapWindowPoints(g->hwnd, g->months[i], &ht->pt, 1);
        LRESULT res = SendMessageW(g->months[i], SMM_HITTEST, wp, (LPARAM)ht);
        if (ht->part == SMHT_DAY) MapWindowPoints(g->months[i], g->hwnd, (POINT *)&ht->cell, 2);
        return res;
    }
    return 1;
}

static void SetGridStyle(MonthGrid *g, DWORD st)
{
    CalendarSettings *s = g->settings;
    // SMS_GRIDCHILD is forced on because it makes the months pass their keys to the grid. The
    // tests below give each empty option group a default.
    st = (st & ~(DWORD)0xF0000) | SMS_GRIDCHILD;
    if (!(st & 0x0F)) st |= SMS_TITLEMONTHYEAR;
    if (!(st & 0xF0)) st |= SMS_BORDERLINE;
    if (!(st & 0xF00)) st |= SMS_FOCUSBOX;
    if ((st & 0xC00000) != (s->style & 0xC00000)) {
        FreeCalendarFonts(s);
        InitCalendarSettings(s, (st & SMS_SMALLFONTS) != 0, (st & SMS_LARGEFONTS) != 0);
    }
    // The style must be in place before measuring, and measuring must precede the layout, which
    // reads the new width and height.
    s->style = st;
    MeasureCalendar(s);
    LayoutMonthGrid(g, true);
}

// Builds the grid's state. If an allocation fails, the window's slot stays 0 and MonthGridProc
// returns -1, which makes window creation fail.
static void OnCreate(HWND hwnd)
{
    MonthGrid *g = (MonthGrid *)calloc(1, sizeof(MonthGrid));
    if (!g) return;
    g->settings = (CalendarSettings *)calloc(1, sizeof(CalendarSettings));
    if (!g->settings) {
        free(g);
        return;
    }
    g->hwnd = hwnd;
    g->gap = 4;
    g->current = -1;
    InitCalendarSettings(g->settings, false, false);
    g->settings->style = 0x205424;
    MeasureCalendar(g->settings);
    // The record is attached and the date set before the first layout, because creating and
    // focusing months sends messages back here and ShowMonths reads the date.
    SetWindowLongPtrW(hwnd, 0, (LONG_PTR)g);
    TkTodayDate(&g->date);
    LayoutMonthGrid(g, false);
}

static void OnDestroy(MonthGrid *g)
{
    // Keeps a WM_SETFOCUS that arrives during teardown from passing focus to a month being
    // destroyed. The months must go before the settings they point to are freed.
    g->ignoreFocus = true;
    for (HWND &m : g->months) {
        if (m) DestroyWindow(m);
        m = nullptr;
    }
    FreeCalendarFonts(g->settings);
    free(g->settings);
    SetWindowLongPtrW(g->hwnd, 0, 0);
    free(g);
}

static void InvalidateMonthsGrid(MonthGrid *g)
{
    CalendarSettings *s = g->settings;
    for (int i = 0; i < g->count; i++) {
        if (!g->months[i]) continue;
        InvalidateRect(g->months[i], &s->rcGrid, FALSE);
        InvalidateRect(g->months[i], &s->rcDayNames, FALSE);
        if (!IsRectEmpty(&s->rcWeekCol)) InvalidateRect(g->months[i], &s->rcWeekCol, FALSE);
    }
}

LRESULT CALLBACK MonthGridProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CREATE) {
        OnCreate(hwnd);
        return Rec(hwnd) ? 0 : -1;
    }
    MonthGrid *g = Rec(hwnd);
    if (!g) return DefWindowProcW(hwnd, msg, wp, lp);
    CalendarSettings *s = g->settings;
    switch (msg) {
    case MGM_GETDATE: {
        SYSTEMTIME *st = (SYSTEMTIME *)lp;
        if (!st) return 0;
        memset(st, 0, sizeof *st);
        st->wYear = g->date.wYear;
        st->wMonth = g->date.wMonth;
        st->wDay = g->date.wDay;
        return 1;
    }
    case MGM_SETDATE: {
        // Dates from outside are checked: an invalid one would index the
        // month tables.
        const SYSTEMTIME *st = (const SYSTEMTIME *)lp;
        if (!st || !IsValidDate(st)) return 0;
        SetGridDate(g, st);
        return 1;
    }
    case MGM_GETSTYLE: return s->style;
    case MGM_SETSTYLE: SetGridStyle(g, (DWORD)lp); return 1;
    case MGM_GETFIRSTDAYOFWEEK: return s->firstDayOfWeek;
    case MGM_SETFIRSTDAYOFWEEK:
        // The unsigned cast also rejects negative values, since -1 becomes larger than 6.
        if ((DWORD)lp > 6) return 0;
        s->firstDayOfWeek = (int)lp;
        InvalidateMonthsGrid(g);
        return 1;
    case MGM_GETWEEKDAYMASK: return s->weekdayMask;
    case MGM_SETWEEKDAYMASK:
        s->weekdayMask = (WORD)(lp & 0xFFFF);
        InvalidateMonthsGrid(g);
        return 1;
    case MGM_GETDAYSTATE: {
        HWND m = MonthAt(g, wp);
        return m ? SendMessageW(m, SMM_GETDAYSTATE, 0, 0) : 0;
    }
    case MGM_SETDAYSTATE: {
        HWND m = MonthAt(g, wp);
        return m ? SendMessageW(m, SMM_SETDAYSTATE, 0, lp) : 0;
    }
    case MGM_GETMONTHDATE: {
        HWND m = MonthAt(g, wp);
        return m ? SendMessageW(m, SMM_GETDATE, 0, lp) : 0;
    }
    case MGM_HITTEST: return HitTest(g, wp, (SmallMonthHitTest *)lp);
    case MGM_GETSIZEFOR: {
        int cols = LOWORD(wp), rows = HIWORD(wp);
        if (cols < 1 || rows < 1 || cols * rows > 12 || !lp) return 0;
        int *out = (int *)lp;
        out[0] = cols * (s->width + g->gap) + g->gap;
        out[1] = rows * (s->height + g->gap) + g->gap;
        return 1;
    }
    case MGM_GETCOUNT: return g->count;
    case MGM_SNAPSIZE: {
        if (!lp) return 0;
        // Rounds a width and height up to whole months including the outer gaps. With width 160
        // and gap 4, 400 gives (396 + 163) / 164 = 3 and so 496, while 496 stays 496. Zero or
        // negative entries become 0.
        int *io = (int *)lp;
        int sizes[2] = {s->width, s->height};
        for (int i = 0; i < 2; i++) {
            if (io[i] <= 0) {
                io[i] = 0;
                continue;
            }
            int pitch = sizes[i] + g->gap;
            int k = (io[i] - g->gap + pitch - 1) / pitch;
            if (k < 1) k = 1;
            io[i] = k * pitch + g->gap;
        }
        return 1;
    }
    case MGM_MOVE: {
        int amount = (int)lp;
        switch (wp) {
        case 1: Move(g, TKADJ_DAYS, amount); return 1;
        case 2: Move(g, TKADJ_DAYS, amount * 7); return 1;
        case 3: Move(g, TKADJ_MONTHS, amount); return 1;
        case 4: Move(g, TKADJ_YEARS, amount); return 1;
        default: return 0;
        }
    }
    case MGM_GETLAYOUT: {
        if (!lp) return 0;
        int *out = (int *)lp;
        out[0] = g->cols;
        out[1] = g->rows;
        return 1;
    }
    case MGM_GETFOCUSMONTH: {
        HWND f = GetFocus();
        for (int i = 0; i < g->count; i++)
            if (f && g->months[i] == f) return (LRESULT)f;
        return 0;
    }
    case WM_DESTROY:
        // g and s are freed here, so nothing after this call may use them.
        OnDestroy(g);
        return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_SIZE: LayoutMonthGrid(g, false); return 0;
    case WM_SETFOCUS:
        if (!g->ignoreFocus && g->current >= 0 && g->months[g->current]) SetFocus(g->months[g->current]);
        return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        HWND m = MonthAt(g, (WPARAM)-1);
        return m ? SendMessageW(m, msg, wp, lp) : 0;
    }
    case WM_ERASEBKGND: {
        RECT c;
        GetClientRect(hwnd, &c);
        // Fills only the area around the months by cutting their rectangles out of the region, so
        // they are not painted over and do not flicker.
        HRGN rgn = CreateRectRgnIndirect(&c);
        for (int i = 0; i < g->count; i++) {
            if (!g->months[i]) continue;
            RECT r;
            GetWindowRect(g->months[i], &r);
            MapWindowPoints(nullptr, hwnd, (POINT *)&r, 2);
            HRGN cut = CreateRectRgnIndirect(&r);
            CombineRgn(rgn, rgn, cut, RGN_DIFF);
            DeleteObject(cut);
        }
        FillRgn((HDC)wp, rgn, GetSysColorBrush(COLOR_BTNFACE));
        DeleteObject(rgn);
        return 0;
    }
    case WM_NOTIFY: {
        NMHDR *h = (NMHDR *)lp;
        if (!h) return 0;
        switch ((int)h->code) {
        case SMN_SELECT:
            if (g->current >= 0 && g->months[g->current]) {
                // The month already shows the chosen day, so its date is copied straight into the
                // grid without a redraw. Reading the current month works because a mouse press
                // gives the clicked month focus, and so makes it current, before the release
                // selects.
                SYSTEMTIME d;
                if (SendMessageW(g->months[g->current], SMM_GETDATE, 0, (LPARAM)&d)) g->date = d;
            }
            g->rememberedDay = 0;
            Notify(g, MGN_DATECHANGED);
            Notify(g, MGN_SELECT);
            break;
        case SMN_DAYDBLCLK: Notify(g, MGN_DAYDBLCLK); break;
        case SMN_SETFOCUS:
            if (g->ignoreFocus)
                g->ignoreFocus = false;
            else if (g->current >= 0)
                Move(g, TKADJ_MONTHS, (int)h->idFrom - g->current);
            break;
        default: break;
        }
        return 0;
    }
    case WM_GETDLGCODE: return DefWindowProcW(hwnd, msg, wp, lp) | DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        switch (wp) {
        case VK_SPACE: Notify(g, MGN_SELECT); return 0;
        // Page keys move by the number of months shown, so a grid of three jumps three months.
        case VK_PRIOR: Move(g, TKADJ_MONTHS, -g->count); break;
        case VK_NEXT: Move(g, TKADJ_MONTHS, g->count); break;
        case VK_LEFT: Move(g, TKADJ_DAYS, -1); break;
        case VK_RIGHT: Move(g, TKADJ_DAYS, 1); break;
        case VK_UP: Move(g, TKADJ_DAYS, -7); break;
        case VK_DOWN: Move(g, TKADJ_DAYS, 7); break;
        // Unhandled keys return here so that no MGN_DATECHANGED is sent for them.
        default: return 0;
        }
        Notify(g, MGN_DATECHANGED);
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
