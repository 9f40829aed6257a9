// Calendar settings: defaults and fonts, measuring, title hot areas and the
// painting of a one-month calendar.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tkdateint.h"

// Takes face, quality and character set from base but never its italics or width; a width of 0
// lets GDI choose the one that fits the height. The caller owns the font and must delete it.
static HFONT MakeFont(const LOGFONTW *base, int height, LONG weight, bool underline)
{
    LOGFONTW lf = *base;
    lf.lfHeight = height;
    lf.lfWidth = 0;
    lf.lfWeight = weight;
    lf.lfUnderline = underline ? TRUE : FALSE;
    lf.lfItalic = FALSE;
    return CreateFontIndirectW(&lf);
}

// Fills in colours, style and fonts, but no sizes: MeasureCalendar has to run afterwards, before
// anything is laid out or painted. The clearing at the start drops any font handles already held,
// so settings in use need FreeCalendarFonts first.
void InitCalendarSettings(CalendarSettings *s, bool smallFonts, bool largeFonts)
{
    memset(s, 0, sizeof *s);
    // Month and year title (0x4), line border (0x20), focus box (0x400), today mark, week numbers
    // and weekend colour (0x7000), today line and none link (0x60000); no arrows.
    s->style = 0x67424;
    // Bits 0 and 6, that is weekdays 0 and 6 as InMask counts them.
    s->weekdayMask = 0x41;
    s->arrowMargin = 2;
    s->margin = 2;
    s->firstDayOfWeek = 0;
    s->bkColor = RGB(255, 255, 255);
    s->titleText = RGB(0, 0, 0);
    s->dayText = RGB(128, 128, 128);
    s->markedText = RGB(0, 0, 0);
    s->weekendText = s->weekendMarkedText = RGB(165, 49, 33);
    s->dayNameBk = RGB(255, 255, 255);
    s->dayNameText = RGB(0, 0, 0);
    s->todayFill = RGB(247, 247, 241);
    s->todayFrame = RGB(173, 172, 166);
    s->linkColor = RGB(0, 0, 255);

    NONCLIENTMETRICSW ncm;
    memset(&ncm, 0, sizeof ncm);
    ncm.cbSize = sizeof ncm;
    // Windows before Vista refuses the structure with iPaddedBorderWidth, so a failed call is
    // repeated with the size that ends before that field. If both fail, the cleared structure
    // leads to the fallback face and weight below.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
        ncm.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0);
    }
    LOGFONTW lf = ncm.lfMessageFont;
    wchar_t face[32];
    if (TkLoadString(IDS_TK_FONTFACE, face, 32) > 0) {
        // A face name from the string table wins over the system's message font. wcsncpy writes no
        // terminator when the name fills its count, hence the explicit one.
        wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    } else if (!lf.lfFaceName[0]) {
        wcscpy(lf.lfFaceName, L"Tahoma");
    }
    lf.lfQuality = ANTIALIASED_QUALITY;

    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    if (dpi <= 0) dpi = 96;
    // Font heights are points times scale over 72, so scale is normally the screen's dpi. With
    // large fonts it is ten times the point size of the message font instead: a height of 12
    // pixels at 96 dpi gives 12 * 720 / 96 = 90. Small fonts take 70 percent of either.
    long scale = dpi;
    if (largeFonts) scale = (long)((unsigned long)labs(lf.lfHeight) * 720 / (unsigned long)dpi);
    if (smallFonts) scale = scale * 70 / 100;
    int large = largeFonts ? 11 : 10, small = largeFonts ? 9 : 8;
    // Computes size * scale / 72 rounded to the nearest pixel in integers: 10 points at scale 96
    // give (1920 + 72) / 144 = 13. The minus sign makes GDI take it as character height, not cell
    // height.
    int hLarge = -(int)((large * scale * 2 + 72) / 144);
    int hSmall = -(int)((small * scale * 2 + 72) / 144);
    LONG normal = lf.lfWeight ? lf.lfWeight : FW_NORMAL;

    s->dayNameFont = MakeFont(&lf, hLarge, normal, false);
    s->dayFont = MakeFont(&lf, hLarge, normal, false);
    s->todayFont = MakeFont(&lf, hLarge, normal, false);
    s->linkFont = MakeFont(&lf, hSmall, normal, true);
    s->markedFont = MakeFont(&lf, hLarge, FW_BOLD, false);
    s->titleFont = MakeFont(&lf, hLarge, FW_BOLD, false);
    s->title2Font = MakeFont(&lf, hLarge, FW_BOLD, false);
}

// Clears each handle after deleting it, so a second call does no harm. None of the fonts may still
// be selected into a device context, because GDI does not delete a selected font.
void FreeCalendarFonts(CalendarSettings *s)
{
    HFONT *fonts[] = {&s->titleFont, &s->title2Font, &s->dayNameFont, &s->dayFont,
                      &s->markedFont, &s->todayFont, &s->linkFont};
    for (HFONT *f : fonts) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

// Puts the old font back before returning, so the caller's context is unchanged and the measured
// font can be deleted later. Gives 0 when the metrics cannot be read.
static int FontHeight(HDC dc, HFONT f)
{
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICW tm;
    memset(&tm, 0, sizeof tm);
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    return tm.tmHeight;
}

static int TextWidth(HDC dc, HFONT f, const wchar_t *text)
{
    HGDIOBJ old = SelectObject(dc, f);
    SIZE sz = {0, 0};
    GetTextExtentPoint32W(dc, text, (int)wcslen(text), &sz);
    SelectObject(dc, old);
    return sz.cx;
}

// The today line's text: string 105, ": " and today's short date.
static void TodayText(wchar_t *buf, int size)
{
    wchar_t label[128], date[80];
    TkLoadString(IDS_TK_TODAY, label, 128);
    SYSTEMTIME t;
    TkTodayDate(&t);
    // When the date cannot be formatted the line still shows the label, with nothing after the
    // colon.
    if (TkFormatDate(&t, DATE_SHORTDATE, nullptr, date, 80) <= 0) date[0] = 0;
    _snwprintf(buf, size, L"%ls: %ls", label, date);
    // _snwprintf leaves the buffer without a terminator when the text is cut off.
    buf[size - 1] = 0;
}

// Makes the width odd for either parity: 14 gives 15 and 15 gives 17. MeasureCalendar passes the
// title height, T + 1.
static int ArrowPairWidth(int t1)
{
    return t1 + 1 + (t1 % 2);
}

// Turns style and fonts into the sizes and rectangles that painting, TkDayCell and TkTitleHotAreas
// read without checking. Run it again after a change of style, fonts or display language. It
// measures on the screen's context, so no window is needed.
void MeasureCalendar(CalendarSettings *s)
{
    DWORD st = s->style;
    DWORD border = st & 0xF0;
    s->border = border == SMS_BORDERLINE ? 1
                : (border == SMS_BORDERSUNKEN || border == SMS_BORDERRAISED) ? GetSystemMetrics(SM_CXEDGE)
                                                                             : 0;
    s->margin = 2;
    HDC dc = GetDC(nullptr);
    int ht = FontHeight(dc, s->titleFont), ht2 = FontHeight(dc, s->title2Font), hn = FontHeight(dc, s->dayNameFont);
    int hd = FontHeight(dc, s->dayFont), hm = FontHeight(dc, s->markedFont), hy = FontHeight(dc, s->todayFont);
    int hl = FontHeight(dc, s->linkFont);
    DWORD titleValue = st & 0x0F;
    bool arrows = (st & SMS_ARROWS) != 0;
    // With no title text T is 0, yet the title strip keeps one pixel row because T + 1 is used
    // throughout.
    int T = (arrows || titleValue == 2) ? max(ht, ht2) : (titleValue == 1 || titleValue == 4) ? ht : 0;
    s->titleTextHeight = T;
    s->rowHeight = max(hd, hm);
    // At least 17 pixels, the height in which PaintTodayLine centres its image.
    int todayH = (st & SMS_TODAYLINE) ? max(hy, 17) : 0;
    int linkH = (st & SMS_NONELINK) ? hl + 4 : 0;
    // Counts six week rows whatever the month needs, so the control keeps its height when the
    // month changes. The sum must match the rectangles stacked below.
    s->height = 2 * s->border + 2 * s->margin + (T + 1) + hn + 6 * s->rowHeight + todayH + linkH;

    int titleW = 0;
    // The widest of all twelve names is taken, so that the width does not depend on the month
    // shown.
    for (int m = 1; m <= 12; m++) titleW = max(titleW, TextWidth(dc, s->titleFont, TkMonthName(m)));
    if (arrows)
        titleW += TextWidth(dc, s->titleFont, L"0000") + 2 * ArrowPairWidth(T + 1) + 4 * s->arrowMargin;
    else if (titleValue == 2)
        titleW += 2 * TextWidth(dc, s->titleFont, L"00 ");
    else if (titleValue == 4)
        titleW += TextWidth(dc, s->titleFont, L"0000");

    int nameW = 0;
    for (int w = 0; w < 7; w++) nameW = max(nameW, TextWidth(dc, s->dayNameFont, TkWeekdayName(w)));
    int numW = 0;
    // Two-digit days are the widest. Both fonts are measured because any day can be marked and
    // then appears in the bold one.
    for (int d = 10; d <= 31; d++) {
        wchar_t num[4];
        _snwprintf(num, 4, L"%d", d);
        num[3] = 0;
        numW = max(numW, max(TextWidth(dc, s->dayFont, num), TextWidth(dc, s->markedFont, num)));
    }
    // Pads by two or three pixels to an odd width: 14 and 15 both become 17.
    numW += (numW % 2 == 0) ? 3 : 2;
    int todayW = 0, linkW = 0;
    if (st & SMS_TODAYLINE) {
        wchar_t text[256];
        TodayText(text, 256);
        // PaintTodayLine starts the text 19 pixels after the image's left edge; the 20 covers that
        // offset.
        todayW = TextWidth(dc, s->todayFont, text) + 20;
    }
    if (st & SMS_NONELINK) {
        wchar_t text[128];
        TkLoadString(IDS_TK_NONELINK, text, 128);
        linkW = TextWidth(dc, s->linkFont, text) + 20;
    }
    ReleaseDC(nullptr, dc);

    bool weeks = (st & SMS_WEEKNUMBERS) != 0;
    s->columns = weeks ? 8 : 7;
    int widest = 2 * s->margin + s->columns * numW;
    widest = max(widest, s->columns * nameW);
    widest = max(widest, titleW);
    widest = max(widest, todayW);
    widest = max(widest, linkW);
    // Adding 6 rounds the division up for seven columns. If the title needs 130 pixels, (130 - 4 +
    // 6) / 7 = 18, and seven cells of 18 plus both margins are 130 again.
    s->cellWidth = (widest - 2 * s->margin + 6) / s->columns;
    s->weekColWidth = weeks ? s->cellWidth : 0;
    // Computed back from the whole cells, so the grid has no leftover pixels at its right edge.
    s->width = 2 * s->margin + s->columns * s->cellWidth + 2 * s->border;

    int b = s->border, W = s->width;
    SetRect(&s->rcTitle, b, b, W - b, b + T + 1);
    SetRect(&s->rcDayNames, b, s->rcTitle.bottom, W - b, s->rcTitle.bottom + hn);
    int gridTop = s->rcDayNames.bottom + s->margin;
    if (weeks)
        SetRect(&s->rcWeekCol, b, gridTop, b + s->cellWidth, gridTop + 6 * s->rowHeight);
    else
        SetRectEmpty(&s->rcWeekCol);
    // Starts one margin after the week column, or after the border without one. The right edge
    // then leaves exactly seven cell widths, as TkDayCell and PaintGrid assume.
    SetRect(&s->rcGrid, s->margin + (weeks ? s->rcWeekCol.right : b), gridTop, W - b - s->margin,
            gridTop + 6 * s->rowHeight);
    if (arrows) {
        int pw = ArrowPairWidth(T + 1);
        SetRect(&s->rcLeftArrows, s->rcTitle.left + s->arrowMargin, s->rcTitle.top,
                s->rcTitle.left + s->arrowMargin + pw, s->rcTitle.top + T + 1);
        SetRect(&s->rcRightArrows, s->rcTitle.right - s->arrowMargin - pw, s->rcTitle.top,
                s->rcTitle.right - s->arrowMargin, s->rcTitle.top + T + 1);
    } else {
        // Parts that are switched off get empty rectangles, which Meets never reports as touched.
        SetRectEmpty(&s->rcLeftArrows);
        SetRectEmpty(&s->rcRightArrows);
    }
    if (st & SMS_TODAYLINE)
        SetRect(&s->rcTodayLine, b, s->rcGrid.bottom + s->margin, W - b, s->rcGrid.bottom + s->margin + todayH);
    else
        SetRectEmpty(&s->rcTodayLine);
    if (st & SMS_NONELINK) {
        // The link moves up to the grid's lower margin when there is no today line.
        int top = (st & SMS_TODAYLINE) ? s->rcTodayLine.bottom : s->rcGrid.bottom + s->margin;
        SetRect(&s->rcNoneLink, b, top, W - b, top + linkH);
    } else {
        SetRectEmpty(&s->rcNoneLink);
    }
}

// Needs the rectangles of MeasureCalendar and the month now shown, so call it again when either
// changes. It also sets the window text to month and year, the same wording as the combined title.
void TkTitleHotAreas(SmallMonth *m)
{
    CalendarSettings *s = m->settings;
    wchar_t year[16], text[300];
    _snwprintf(year, 16, L"%d", m->date.wYear);
    year[15] = 0;
    const wchar_t *month = TkMonthName(m->date.wMonth);
    _snwprintf(text, 300, L"%ls %ls", month, year);
    text[299] = 0;
    SetWindowTextW(m->hwnd, text);

    HDC dc = GetDC(m->hwnd);
    HGDIOBJ old = SelectObject(dc, s->titleFont);
    SIZE ms = {0, 0}, ys = {0, 0}, ts = {0, 0};
    GetTextExtentPoint32W(dc, month, (int)wcslen(month), &ms);
    GetTextExtentPoint32W(dc, year, (int)wcslen(year), &ys);
    GetTextExtentPoint32W(dc, text, (int)wcslen(text), &ts);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(m->hwnd, dc);
    int h = tm.tmHeight;
    const RECT &t = s->rcTitle;
    DWORD titleValue = s->style & 0x0F;
    if (s->style & SMS_ARROWS) {
        // Centres the text height h within the title strip of titleTextHeight + 1 pixels.
        int top = t.top + (s->titleTextHeight + 1 - h) / 2;
        SetRect(&m->rcMonthHot, s->rcLeftArrows.right, top, s->rcLeftArrows.right + ms.cx, top + h);
        SetRect(&m->rcYearHot, s->rcRightArrows.left - ys.cx, top, s->rcRightArrows.left, top + h);
    } else if (titleValue == 4) {
        SetRect(&m->rcMonthHot, t.left, t.top, t.left + ms.cx, t.top + h);
        SetRect(&m->rcYearHot, t.left + ts.cx - ys.cx, t.top, t.left + ts.cx, t.top + h);
    } else if (titleValue == 1 || titleValue == 2) {
        SetRect(&m->rcMonthHot, t.left, t.top, t.left + ms.cx, t.top + h);
        SetRectEmpty(&m->rcYearHot);
    }
}

// Gives the day number for a grid cell, which is below 1 before the month starts and above
// daysInMonth after it ends; callers have to check the range. With the first on weekday 3 and
// weeks starting on 0, the top left cell gives -2 and column 3 gives 1.
int TkCellDay(const SmallMonth *m, int row, int col)
{
    int f = m->settings->firstDayOfWeek;
    // Subtracting 7 keeps the left side negative, and C++ then yields a remainder from -6 to 0.
    // Without it, a week starting on day 1 and a first on day 0 would put day 2 in the first cell
    // instead of -5.
    return ((f - m->firstWeekday - 7) % 7) + 7 * row + col + 1;
}

// The inverse of TkCellDay, with the same offset for the first weekday. With the first on weekday
// 3 and weeks starting on 0, day 15 has p = 15 + 3 - 1 = 17, which is column 3 of row 2. The
// largest p is 31 + 6 - 1 = 36, in row 5, so six rows are enough.
void TkDayCell(const SmallMonth *m, int day, RECT *out)
{
    const CalendarSettings *s = m->settings;
    int p = day + ((m->firstWeekday - s->firstDayOfWeek + 7) % 7) - 1;
    int col = p % 7, row = p / 7;
    out->left = s->rcGrid.left + col * s->cellWidth;
    out->top = s->rcGrid.top + row * s->rowHeight;
    out->right = out->left + s->cellWidth;
    out->bottom = out->top + s->rowHeight;
}

// ---- painting -----------------------------------------------------------------

static void Fill(HDC dc, const RECT *r, COLORREF c)
{
    COLORREF old = SetBkColor(dc, c);
    // An opaque ExtTextOutW without text fills the rectangle in the background colour, which saves
    // creating and deleting a brush.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

static bool Meets(const RECT *a, const RECT *update)
{
    RECT x;
    return !IsRectEmpty(a) && IntersectRect(&x, a, update);
}

// LineTo leaves out its end point, so the line covers y0 up to y1 - 1.
static void VLine(HDC dc, int x, int y0, int y1)
{
    MoveToEx(dc, x, y0, nullptr);
    LineTo(dc, x, y1);
}

// An arrow pair: a left- and a right-pointing triangle of vertical lines.
static void DrawArrowPair(HDC dc, const RECT *r, COLORREF color)
{
    int w = r->right - r->left, h = r->bottom - r->top;
    int a = (w - w % 2) / 2, n = h - h % 2 - 4;
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    // Each step draws both triangles one column further from the middle and two pixels shorter. A
    // rectangle 17 wide and 15 high has a = 8 and n = 10: lines of 10, 8, 6, 4 and 2 pixels, going
    // out from columns 7 and 10. A height too small for n to reach 2 draws nothing.
    for (int i = 0; n - 2 * i >= 2; i++) {
        int len = n - 2 * i, y = r->top + 2 + i;
        VLine(dc, r->left + a - 1 - i, y, y + len);
        VLine(dc, r->left + a + 2 + i, y, y + len);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

static void PaintTitle(SmallMonth *m, HDC dc)
{
    CalendarSettings *s = m->settings;
    COLORREF bk, fg;
    // Inactive is tested before focused, so an inactive calendar keeps its own colours even with
    // the focus.
    if (m->inactive) {
        bk = s->bkColor;
        fg = s->titleText;
    } else if (m->focused) {
        bk = GetSysColor(COLOR_ACTIVECAPTION);
        fg = GetSysColor(COLOR_CAPTIONTEXT);
    } else {
        bk = GetSysColor(COLOR_INACTIVECAPTION);
        fg = GetSysColor(COLOR_INACTIVECAPTIONTEXT);
    }
    Fill(dc, &s->rcTitle, bk);
    HGDIOBJ oldFont = SelectObject(dc, s->titleFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fg);
    wchar_t year[16];
    _snwprintf(year, 16, L"%d", m->date.wYear);
    year[15] = 0;
    const wchar_t *month = TkMonthName(m->date.wMonth);
    RECT r = s->rcTitle;
    DWORD titleValue = s->style & 0x0F;
    if (s->style & SMS_ARROWS) {
        DrawArrowPair(dc, &s->rcLeftArrows, fg);
        RECT tr = {s->rcLeftArrows.right + s->arrowMargin, r.top, s->rcRightArrows.left - s->arrowMargin, r.bottom};
        DrawTextW(dc, month, -1, &tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
        DrawTextW(dc, year, -1, &tr, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
        DrawArrowPair(dc, &s->rcRightArrows, fg);
    } else if (titleValue == 1) {
        DrawTextW(dc, month, -1, &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    } else if (titleValue == 2) {
        DrawTextW(dc, month, -1, &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        // The year is split around the month name: 2024 shows 20 at the left and 24 at the right.
        // The length checks keep a shorter year from reading in front of the string.
        size_t n = wcslen(year);
        wchar_t first[3] = {n > 0 ? year[0] : L'\0', n > 1 ? year[1] : L'\0', L'\0'};
        const wchar_t *last = n >= 2 ? year + n - 2 : year;
        DrawTextW(dc, first, -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
        DrawTextW(dc, last, -1, &r, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
    } else if (titleValue == 4) {
        wchar_t text[300];
        _snwprintf(text, 300, L"%ls %ls", month, year);
        text[299] = 0;
        DrawTextW(dc, text, -1, &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
}

// The weekday must be 0 to 6, counted as in TkWeekdayName and not from the first column. Without
// SMS_WEEKENDCOLOR the mask has no effect.
static bool InMask(const CalendarSettings *s, int weekday)
{
    return (s->style & SMS_WEEKENDCOLOR) && (s->weekdayMask & (1u << weekday));
}

static void PaintDayNames(SmallMonth *m, HDC dc)
{
    CalendarSettings *s = m->settings;
    Fill(dc, &s->rcDayNames, s->dayNameBk);
    HGDIOBJ oldFont = SelectObject(dc, s->dayNameFont);
    SetBkMode(dc, TRANSPARENT);
    for (int k = 0; k < 7; k++) {
        int wd = (s->firstDayOfWeek + k) % 7;
        // The same left edge as the grid column below it; weekColWidth is 0 without week numbers,
        // so one formula serves both layouts.
        RECT r = {s->rcDayNames.left + s->weekColWidth + s->margin + k * s->cellWidth, s->rcDayNames.top, 0,
                  s->rcDayNames.bottom};
        r.right = r.left + s->cellWidth;
        SetTextColor(dc, InMask(s, wd) ? s->weekendText : s->dayNameText);
        DrawTextW(dc, TkWeekdayName(wd), -1, &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
}

static void PaintWeekNumbers(SmallMonth *m, HDC dc)
{
    CalendarSettings *s = m->settings;
    RECT col = s->rcWeekCol;
    // Covers the margins above and below the column as well, because the strips PaintGrid fills
    // begin only to the right of it.
    RECT fill = {col.left, col.top - s->margin, col.right, col.bottom + s->margin};
    Fill(dc, &fill, s->bkColor);
    HPEN pen = CreatePen(PS_SOLID, 1, s->dayText);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    VLine(dc, col.right - 1, col.top, col.bottom);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    int k1 = (m->firstWeekday - s->firstDayOfWeek + 7) % 7;
    // Rounds up to the rows that hold a day of this month: 30 days after 3 blank cells give (30 +
    // 3 + 6) / 7 = 5. Rows beyond that get no number.
    int rows = (m->daysInMonth + k1 + 6) / 7;
    HGDIOBJ oldFont = SelectObject(dc, s->dayNameFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s->dayText);
    for (int r = 0; r < rows; r++) {
        SYSTEMTIME d = m->date;
        d.wDay = 1;
        // Asks for the week of the row's fourth day, so that a row crossing New Year is counted
        // with the year that has most of its days. With k1 = 3 the first row uses day 1 itself;
        // with k1 = 5 it goes back two days into the month before.
        AdjustDate(&d, TKADJ_DAYS, 3 - k1 + 7 * r);
        wchar_t num[8];
        _snwprintf(num, 8, L"%d", WeekOfYear(d.wYear, d.wMonth, d.wDay));
        num[7] = 0;
        RECT cell = {col.left, col.top + r * s->rowHeight, col.right, col.top + (r + 1) * s->rowHeight};
        DrawTextW(dc, num, -1, &cell, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
}

// Outlined and filled with the pen and brush the caller has selected.
static void CornerTriangle(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2)
{
    POINT p[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    Polygon(dc, p, 3);
}

// Paints the margin strips first, then the cells touched by the update, and last the corners of
// today's mark. Those corners reach one pixel into the neighbouring cells, which would paint over
// them in any other order.
static void PaintGrid(SmallMonth *m, HDC dc, const RECT *update)
{
    CalendarSettings *s = m->settings;
    RECT outer = s->rcGrid;
    InflateRect(&outer, s->margin, s->margin);
    if (Meets(&outer, update)) {
        // Four strips around the cells and not the whole area: the cells fill their own
        // background, so nothing is painted twice.
        RECT parts[4] = {{outer.left, outer.top, outer.right, s->rcGrid.top},
                         {outer.left, s->rcGrid.bottom, outer.right, outer.bottom},
                         {outer.left, s->rcGrid.top, s->rcGrid.left, s->rcGrid.bottom},
                         {s->rcGrid.right, s->rcGrid.top, outer.right, s->rcGrid.bottom}};
        for (RECT &p : parts) Fill(dc, &p, s->bkColor);
    }
    UINT flags = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX;
    if (IsRightToLeftLanguage()) flags |= DT_RTLREADING;
    SYSTEMTIME today;
    TkTodayDate(&today);
    // The day number alone would match in every month, so year and month are compared first.
    bool showToday = (s->style & SMS_TODAYMARK) && today.wYear == m->date.wYear && today.wMonth == m->date.wMonth;
    RECT todayRect;
    bool haveToday = false;
    SetBkMode(dc, TRANSPARENT);
    for (int row = 0; row < 6; row++) {
        for (int col = 0; col < 7; col++) {
            int day = TkCellDay(m, row, col);
            RECT cell = {s->rcGrid.left + col * s->cellWidth, s->rcGrid.top + row * s->rowHeight, 0, 0};
            cell.right = cell.left + s->cellWidth;
            cell.bottom = cell.top + s->rowHeight;
            bool isToday = showToday && day == today.wDay;
            // Noted before the update test, because repainting a neighbour erases part of the
            // corners even when today's own cell is not touched.
            if (isToday) {
                todayRect = cell;
                InflateRect(&todayRect, 1, 1);
                haveToday = true;
            }
            RECT x;
            if (!IntersectRect(&x, &cell, update)) continue;
            if (isToday) {
                HBRUSH fill = CreateSolidBrush(s->todayFill);
                HPEN pen = CreatePen(PS_SOLID, 1, s->todayFrame);
                HGDIOBJ ob = SelectObject(dc, fill), op = SelectObject(dc, pen);
                Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
                SelectObject(dc, ob);
                SelectObject(dc, op);
                DeleteObject(fill);
                DeleteObject(pen);
            } else {
                // Cells outside the month are filled too and just get no number, which removes
                // days left from the month shown before.
                Fill(dc, &cell, s->bkColor);
            }
            if (day >= 1 && day <= m->daysInMonth) {
                int wd = (s->firstDayOfWeek + col) % 7;
                // Bit 0 stands for day 1 and bit 30 for day 31.
                bool marked = (m->marked >> (day - 1)) & 1;
                HGDIOBJ oldFont = SelectObject(dc, marked ? s->markedFont : s->dayFont);
                COLORREF c = InMask(s, wd) ? (marked ? s->weekendMarkedText : s->weekendText)
                                           : (marked ? s->markedText : s->dayText);
                SetTextColor(dc, c);
                wchar_t num[4];
                _snwprintf(num, 4, L"%d", day);
                num[3] = 0;
                DrawTextW(dc, num, -1, &cell, flags);
                SelectObject(dc, oldFont);
                // The selected day is marked whether or not the window has the focus; only an
                // inactive calendar omits it.
                if (day == m->date.wDay && !m->inactive) {
                    DWORD focus = s->style & 0xF00;
                    if (focus == SMS_FOCUSDOTTED) {
                        // DrawFocusRect inverts pixels, so a second call would remove the mark.
                        // The cell was filled just above, so it is drawn on a fresh background.
                        DrawFocusRect(dc, &cell);
                    } else if (focus == SMS_FOCUSBOX) {
                        // The hollow brush keeps the frame from covering the number already drawn.
                        HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
                        HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
                        Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
                        SelectObject(dc, ob);
                        SelectObject(dc, op);
                    }
                }
            }
        }
    }
    // todayRect is set only when haveToday is true, so that is tested first.
    if (haveToday && Meets(&todayRect, update)) {
        int l = todayRect.left, t = todayRect.top, r = todayRect.right, b = todayRect.bottom;
        HGDIOBJ ob = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
        CornerTriangle(dc, l, t, l + 4, t, l, t + 4);
        // Right and bottom lie just outside the rectangle, so r - 1 is the last column and r - 5
        // to r - 1 spans five pixels, like l to l + 4 on the other side.
        CornerTriangle(dc, r - 5, t, r - 1, t, r - 1, t + 4);
        CornerTriangle(dc, r - 1, b - 5, r - 1, b - 1, r - 5, b - 1);
        CornerTriangle(dc, l, b - 5, l + 4, b - 1, l, b - 1);
        SelectObject(dc, ob);
        SelectObject(dc, op);
    }
}

static void PaintTodayLine(SmallMonth *m, HDC dc)
{
    CalendarSettings *s = m->settings;
    const RECT &line = s->rcTodayLine;
    Fill(dc, &line, s->bkColor);
    wchar_t text[256];
    TodayText(text, 256);
    HGDIOBJ oldFont = SelectObject(dc, s->todayFont);
    SIZE sz = {0, 0};
    GetTextExtentPoint32W(dc, text, (int)wcslen(text), &sz);
    int lw = line.right - line.left, lh = line.bottom - line.top;
    // Centres image and text as one block, with 19 pixels from the image's left edge to the text.
    // A line of 150 and a text of 91 give x = 20, which leaves 20 pixels on the right too. Without
    // an image list the text stays in the same place.
    int x = line.left + (lw - sz.cx - 19) / 2;
    if (m->images) ImageList_Draw(m->images, 0, dc, x, line.top + (lh - 17) / 2, ILD_TRANSPARENT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s->titleText);
    RECT tr = {x + 19, line.top + (lh - sz.cy) / 2, line.right, line.bottom};
    DrawTextW(dc, text, -1, &tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

// Uses the string and font that MeasureCalendar measured for the width; change them in both
// places, or the text may not fit.
static void PaintNoneLink(SmallMonth *m, HDC dc)
{
    CalendarSettings *s = m->settings;
    Fill(dc, &s->rcNoneLink, s->bkColor);
    wchar_t text[128];
    TkLoadString(IDS_TK_NONELINK, text, 128);
    HGDIOBJ oldFont = SelectObject(dc, s->linkFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s->linkColor);
    RECT r = s->rcNoneLink;
    DrawTextW(dc, text, -1, &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

// Drawn from the window's origin with the measured size, not the client rectangle, so it fits only
// a window sized to the settings.
static void PaintBorder(SmallMonth *m, HDC dc)
{
    CalendarSettings *s = m->settings;
    DWORD border = s->style & 0xF0;
    if (border == SMS_BORDERLINE) {
        HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
        HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
        Rectangle(dc, 0, 0, s->width, s->height);
        SelectObject(dc, ob);
        SelectObject(dc, op);
    } else if (border == SMS_BORDERSUNKEN || border == SMS_BORDERRAISED) {
        RECT r = {0, 0, s->width - 1, s->height - 1};
        DrawEdge(dc, &r, border == SMS_BORDERSUNKEN ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
}

// Paints each part only where the update rectangle touches it. When printing, update is not read:
// the whole client area is painted and the border is left out.
void TkPaintCalendar(SmallMonth *m, HDC dc, const RECT *update, bool printing)
{
    CalendarSettings *s = m->settings;
    RECT client;
    GetClientRect(m->hwnd, &client);
    const RECT *u = printing ? &client : update;
    if (!printing) PaintBorder(m, dc);
    if (Meets(&s->rcTitle, u)) PaintTitle(m, dc);
    if (Meets(&s->rcDayNames, u)) PaintDayNames(m, dc);
    if ((s->style & SMS_WEEKNUMBERS) && Meets(&s->rcWeekCol, u)) PaintWeekNumbers(m, dc);
    RECT outer = s->rcGrid;
    // Grown by the margin, so that an update touching only the strip around the cells still
    // reaches PaintGrid.
    InflateRect(&outer, s->margin, s->margin);
    if (Meets(&outer, u)) PaintGrid(m, dc, u);
    if ((s->style & SMS_TODAYLINE) && Meets(&s->rcTodayLine, u)) PaintTodayLine(m, dc);
    if ((s->style & SMS_NONELINK) && Meets(&s->rcNoneLink, u)) PaintNoneLink(m, dc);
}
