// "TKDatePicker": the one-line date field.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tkdateint.h"

// Keeps a date field's whole state in one DatePicker record, allocated in WM_CREATE, stored in the
// window's extra bytes at offset 0 and freed in WM_DESTROY. Messages, keys, mouse clicks and
// notifications from the calendar or edit child change the date, the empty flag or the none flag
// through TkPickerSetDate, TkPickerToggleEmpty and SetNone. These update the display but do not
// tell the parent, so a caller that wants it told sends DPN_DATECHANGED afterwards.
// TkPickerDisplayText supplies the text for painting and for the edit child. Layout computes the
// rectangles shared by painting, hit testing and the edit child, so it must run after a size or
// style change.
static DatePicker *Rec(HWND hwnd)
{
    return (DatePicker *)GetWindowLongPtrW(hwnd, 0);
}

static bool Flat(const DatePicker *p)
{
    return (p->style & DPS_FLAT) != 0;
}

// The flag counts only together with the checkbox style, because ParseString can set p->empty
// without looking at the style.
static bool ShowsEmpty(const DatePicker *p)
{
    return (p->style & DPS_CHECKBOX) && p->empty;
}

// DPM_SETNONE stores p->none whatever the style is, so display and query code must ask here and
// not read the flag directly.
static bool ShowsNone(const DatePicker *p)
{
    return (p->style & DPS_NONELINK) && p->none;
}

// Zeroing first matters: it gives the parent a null text, a textLength of 0 and an accept of 0. A
// parent that ignores DPN_PARSESTRING or DPN_NONEREQUEST therefore refuses it; only
// DPN_DATECHANGED starts out accepted.
static void FillNotify(DatePicker *p, DatePickerNotify *n, int code)
{
    memset(n, 0, sizeof *n);
    n->hdr.hwndFrom = p->hwnd;
    n->hdr.idFrom = (UINT_PTR)GetWindowLongPtrW(p->hwnd, GWLP_ID);
    n->hdr.code = (UINT)code;
    n->year = p->date.wYear;
    n->month = p->date.wMonth;
    n->day = p->date.wDay;
    n->accept = code == DPN_DATECHANGED ? 1 : 0;
    // For a parse request both fields stay 0, so a parent that fills in only a date is not taken
    // to have answered empty or none.
    if (code != DPN_PARSESTRING) {
        n->empty = ShowsEmpty(p) ? 1 : 0;
        n->none = ShowsNone(p) ? 1 : 0;
    }
}

// The call is synchronous, so the parent's answers are in n on return and n may live on the
// caller's stack. Without a parent, n keeps the defaults from FillNotify.
static void Send(DatePicker *p, DatePickerNotify *n)
{
    HWND parent = GetParent(p->hwnd);
    if (parent) SendMessageW(parent, WM_NOTIFY, n->hdr.idFrom, (LPARAM)n);
}

static void Notify(DatePicker *p, int code)
{
    DatePickerNotify n;
    FillNotify(p, &n, code);
    Send(p, &n);
}

// The caller owns the copy and releases it with free. Null comes back for a null input and also
// when memory runs out.
static wchar_t *CopyText(const wchar_t *s)
{
    if (!s) return nullptr;
    size_t n = wcslen(s) + 1;
    wchar_t *c = (wchar_t *)malloc(n * sizeof(wchar_t));
    if (c) memcpy(c, s, n * sizeof(wchar_t));
    return c;
}

// Splits the client area into checkbox, text and button. With 2-pixel edges, a sunken 200 x 24
// field has an inner area of 2..198 by 2..22 and a button 21 wide at 177..198. A checkbox then
// takes 4..19 across, with its top at 2 + (20 - 15) / 2 = 4, and the text gets 21..177.
static void Layout(DatePicker *p)
{
    RECT c;
    GetClientRect(p->hwnd, &c);
    int ex = GetSystemMetrics(SM_CXEDGE), ey = GetSystemMetrics(SM_CYEDGE);
    p->rcInner = c;
    if (!Flat(p)) InflateRect(&p->rcInner, -ex, -ey);
    const RECT &in = p->rcInner;
    int bw = Flat(p) ? 17 : 2 * ex + 17;
    // The max keeps the button inside the inner area when the window is narrower than the button.
    SetRect(&p->rcButton, max(in.left, in.right - bw), in.top, in.right, in.bottom);
    if (p->style & DPS_CHECKBOX) {
        int top = in.top + (in.bottom - in.top - 15) / 2;
        SetRect(&p->rcCheck, in.left + 2, top, in.left + 17, top + 15);
    } else {
        // An empty rectangle makes EraseBackground skip the box when it cuts the parts out of the
        // background.
        SetRectEmpty(&p->rcCheck);
    }
    RECT old = p->rcText;
    SetRect(&p->rcText, (p->style & DPS_CHECKBOX) ? p->rcCheck.right + 2 : in.left, in.top, p->rcButton.left,
            in.bottom);
    // In a very narrow window the button can start left of the text; the clamp gives a width of
    // zero instead of a negative one for MoveWindow.
    if (p->rcText.right < p->rcText.left) p->rcText.right = p->rcText.left;
    // The edit child is moved only when the text area really changed, and its text must be centred
    // again for the new height.
    if ((p->style & DPS_EDITABLE) && p->edit && !EqualRect(&old, &p->rcText)) {
        MoveWindow(p->edit, p->rcText.left, p->rcText.top, p->rcText.right - p->rcText.left,
                   p->rcText.bottom - p->rcText.top, TRUE);
        TkPickerCentreEdit(p);
    }
}

// Asks the parent for the date picture (DPN_GETFORMAT) under DPS_ASKFORMAT.
static void AskFormat(DatePicker *p)
{
    // Works in two rounds. The first sends no buffer, and the parent answers with the size it
    // needs in textLength; the second passes a zeroed buffer of that many characters in text for
    // the parent to fill. The old picture is dropped first, so it does not survive a failed
    // request.
    free(p->picture);
    p->picture = nullptr;
    DatePickerNotify n;
    FillNotify(p, &n, DPN_GETFORMAT);
    Send(p, &n);
    // A size outside 1..4095 leaves the picture null, and FormatDate then falls back to the short
    // date.
    if (n.textLength > 0 && n.textLength < 4096) {
        wchar_t *buf = (wchar_t *)calloc((size_t)n.textLength, sizeof(wchar_t));
        if (!buf) return;
        p->picture = buf;
        // The structure is filled afresh because the parent may have written to any field in the
        // first round.
        FillNotify(p, &n, DPN_GETFORMAT);
        n.text = buf;
        n.textLength = 0;
        Send(p, &n);
    }
}

// Formats the date as the style asks; returns the characters written with
// the terminator, 0 when the buffer is too small (size 0 asks the length).
static int FormatDate(DatePicker *p, wchar_t *buf, int size)
{
    // These four bits select the format. A custom or asked-for format starts from the short date
    // flags, which serve when there is no picture.
    DWORD format = p->style & 0xF0;
    const wchar_t *picture = nullptr;
    DWORD flags = DATE_SHORTDATE;
    if (format == DPS_LONGDATE) {
        flags = DATE_LONGDATE;
    } else if (format == DPS_CUSTOMFORMAT) {
        picture = p->picture;
    } else if (format == DPS_ASKFORMAT) {
        AskFormat(p);
        picture = p->picture;
    }
    // An empty picture counts as none, so the date is formatted by the flags instead.
    if (picture && !picture[0]) picture = nullptr;
    return TkFormatDate(&p->date, flags, picture, buf, size);
}

// Picks the text in a fixed order: the none text, then the empty text, then the date. An empty
// field without an empty text still yields its date, which Paint draws in gray. The result is the
// length without the terminator, and longer texts are cut to size - 1 characters.
int TkPickerDisplayText(DatePicker *p, wchar_t *buf, int size)
{
    if (size <= 0) return 0;
    buf[0] = 0;
    if (ShowsNone(p)) {
        _snwprintf(buf, size, L"%ls", p->noneText);
    } else if (ShowsEmpty(p) && p->emptyText) {
        _snwprintf(buf, size, L"%ls", p->emptyText);
    } else if (FormatDate(p, buf, size) <= 0) {
        buf[0] = 0;
    }
    // _snwprintf writes no terminator when the text fills the buffer, so the last position is
    // forced to zero.
    buf[size - 1] = 0;
    return (int)wcslen(buf);
}

// Makes the same choice of text as TkPickerDisplayText for WM_GETTEXT and WM_GETTEXTLENGTH. The
// length query needs no buffer, as FormatDate is asked with size 0; a text query without a buffer
// or size yields 0.
static LRESULT GetText(DatePicker *p, bool lengthOnly, WPARAM wp, LPARAM lp)
{
    wchar_t *out = (wchar_t *)lp;
    int size = (int)wp;
    if (ShowsNone(p) || (ShowsEmpty(p) && p->emptyText)) {
        const wchar_t *text = ShowsNone(p) ? p->noneText : p->emptyText;
        int len = (int)wcslen(text);
        if (lengthOnly) return len + 1;
        if (!out || size <= 0) return 0;
        int n = min(len, size);
        memcpy(out, text, (size_t)n * sizeof(wchar_t));
        if (n < size) out[n] = 0;
        return ShowsNone(p) ? n : len + 1;
    }
    if (lengthOnly) return FormatDate(p, nullptr, 0);
    if (!out || size <= 0) return 0;
    int n = FormatDate(p, out, size);
    return n > 0 ? n : 0;
}

// The edit child is hidden while the field is empty or none, which leaves the text area to Paint.
// SW_SHOWNA shows it again without activating it.
void TkPickerShowEdit(DatePicker *p)
{
    if (!p->edit) return;
    bool visible = !ShowsEmpty(p) && !ShowsNone(p);
    ShowWindow(p->edit, visible ? SW_SHOWNA : SW_HIDE);
}

// Takes a date the caller has already validated, since the parts are cut to WORD unchecked. The
// modified flag is set even when the date stays the same. An empty state is not cleared here;
// DPM_SETDATE does that before it calls.
void TkPickerSetDate(DatePicker *p, int year, int month, int day)
{
    // A date ends the none state. The flag must fall before the text is refreshed below, or
    // TkPickerDisplayText would still return the none text.
    if (p->none) {
        p->none = false;
        if (p->edit) TkPickerShowEdit(p);
    }
    if (p->date.wYear != year || p->date.wMonth != month || p->date.wDay != day) {
        p->date.wYear = (WORD)year;
        p->date.wMonth = (WORD)month;
        p->date.wDay = (WORD)day;
    }
    p->modified = true;
    // With an edit child the new text goes into its window; otherwise the text area is repainted.
    if ((p->style & DPS_EDITABLE) && p->edit)
        TkPickerRefreshEdit(p);
    else
        InvalidateRect(p->hwnd, &p->rcText, TRUE);
}

// Flips the state whatever it was, so a caller that wants a particular value compares first, as
// DPM_SETEMPTY does.
void TkPickerToggleEmpty(DatePicker *p)
{
    p->modified = true;
    p->empty = !p->empty;
    InvalidateRect(p->hwnd, &p->rcCheck, TRUE);
    InvalidateRect(p->hwnd, &p->rcText, TRUE);
    if ((p->style & DPS_EDITABLE) && p->edit) {
        // The flag has already changed here, so the edit gets the date text before it becomes
        // visible. On the way to empty it is only hidden.
        if (!p->empty) TkPickerRefreshEdit(p);
        TkPickerShowEdit(p);
    }
}

// The flag is stored first because both the refreshed text and the edit's visibility are worked
// out from it.
static void SetNone(DatePicker *p, bool none)
{
    p->none = none;
    InvalidateRect(p->hwnd, &p->rcText, TRUE);
    if ((p->style & DPS_EDITABLE) && p->edit) {
        if (!none) TkPickerRefreshEdit(p);
        TkPickerShowEdit(p);
    }
}

// Leaves the decision to the parent. The request carries the current none state, and the state
// changes only if the parent sets accept and returns a different value: with none at 1, an answer
// of accept 1 and none 0 brings the date back.
static void NoneRequest(DatePicker *p)
{
    DatePickerNotify n;
    FillNotify(p, &n, DPN_NONEREQUEST);
    Send(p, &n);
    if (n.accept && (n.none != 0) != p->none) SetNone(p, n.none != 0);
}

// Hands the typed text to the parent and applies its answer, checked in the order empty, none,
// date. A refusal beeps and puts the stored value back into the edit, so the typed text is lost.
static void ParseString(DatePicker *p, wchar_t *text)
{
    DatePickerNotify n;
    FillNotify(p, &n, DPN_PARSESTRING);
    n.text = text;
    Send(p, &n);
    if (!n.accept) {
        MessageBeep(MB_ICONEXCLAMATION);
        if ((p->style & DPS_EDITABLE) && p->edit) TkPickerRefreshEdit(p);
        return;
    }
    if (n.empty == 1) {
        if (!p->empty) TkPickerToggleEmpty(p);
    } else if (n.none) {
        if ((n.none != 0) != p->none) SetNone(p, n.none != 0);
    } else {
        // The answer is checked here: an invalid date would index the month
        // tables, so it is refused like an unparsable text.
        SYSTEMTIME st;
        memset(&st, 0, sizeof st);
        st.wYear = (WORD)n.year;
        st.wMonth = (WORD)n.month;
        st.wDay = (WORD)n.day;
        // The year is tested as it came, before trusting its WORD copy: 67560 would turn into 2024
        // there and look valid.
        if (n.year <= 0 || n.year > 0xFFFF || !IsValidDate(&st)) {
            MessageBeep(MB_ICONEXCLAMATION);
            if ((p->style & DPS_EDITABLE) && p->edit) TkPickerRefreshEdit(p);
            return;
        }
        TkPickerSetDate(p, n.year, n.month, n.day);
    }
    // Sent after the state is updated, so a parent that queries the picker from its handler reads
    // the new value. It goes out even if the answer matched the old state.
    Notify(p, DPN_DATECHANGED);
}

// IsWindowVisible also yields false when an ancestor window is hidden, so text in such an edit is
// not committed by the getters.
static bool EditVisible(DatePicker *p)
{
    return (p->style & DPS_EDITABLE) && p->edit && IsWindowVisible(p->edit);
}

// Lets the getters answer with what the user has typed so far. The parent can therefore receive
// DPN_PARSESTRING and DPN_DATECHANGED while its own DPM_GETDATE call is still running.
static void CommitIfEditing(DatePicker *p)
{
    if (EditVisible(p)) TkPickerCommit(p);
}

// Stores a new style and brings the flags, calendar, edit child and layout into line with it. A
// style with no look bits gets the 3D look, and one with no format bits gets the short date.
static void SetStyle(DatePicker *p, DWORD st)
{
    if (!(st & 0x0F)) st |= DPS_LOOK3D;
    if (!(st & 0xF0)) st |= DPS_SHORTDATE;
    DWORD old = p->style, changed = old ^ st;
    // Losing the checkbox also clears the empty flag, so a box added later starts out checked.
    if ((changed & DPS_CHECKBOX) && (old & DPS_CHECKBOX)) p->empty = false;
    if (changed & DPS_NONELINK) {
        if (old & DPS_NONELINK) p->none = false;
        // Only an existing calendar needs the change; one made later reads the picker's style in
        // TkPickerGetCalendar.
        if (p->calendar && IsWindow(p->calendar)) {
            DWORD cs = (DWORD)SendMessageW(p->calendar, SMM_GETSTYLE, 0, 0);
            cs = (st & DPS_NONELINK) ? (cs | SMS_NONELINK) : (cs & ~(DWORD)SMS_NONELINK);
            SendMessageW(p->calendar, SMM_SETSTYLE, 0, cs);
        }
    }
    // Must come before the edit is made, because TkPickerMakeEdit reads the read-only bit and the
    // display text from p->style.
    p->style = st;
    if (changed & DPS_EDITABLE) {
        if (st & DPS_EDITABLE) {
            TkPickerMakeEdit(p);
        } else if (p->edit) {
            DestroyWindow(p->edit);
            p->edit = nullptr;
        }
    } else if ((st & DPS_EDITABLE) && p->edit) {
        if (changed & DPS_READONLY)
            SendMessageW(p->edit, EM_SETREADONLY, (st & DPS_READONLY) ? TRUE : FALSE, 0);
        else if (changed & DPS_NONELINK)
            TkPickerShowEdit(p);
    }
    if (p->edit) TkPickerShowEdit(p);
    // A new edit was created on the old text rectangle; Layout moves it if the style change
    // shifted that rectangle.
    Layout(p);
    InvalidateRect(p->hwnd, nullptr, TRUE);
}

// The caller owns the returned font. On null, Paint draws with whatever font the device context
// holds.
static HFONT DefaultFont(void)
{
    NONCLIENTMETRICSW ncm;
    memset(&ncm, 0, sizeof ncm);
    ncm.cbSize = sizeof ncm;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) return nullptr;
    return CreateFontIndirectW(&ncm.lfMessageFont);
}

// A failed allocation leaves the window slot at zero, which the WM_CREATE handler turns into -1 so
// that the window is not created. The zeroed record means every handle and pointer not yet set is
// null, which OnDestroy relies on.
static void OnCreate(HWND hwnd)
{
    DatePicker *p = (DatePicker *)calloc(1, sizeof(DatePicker));
    if (!p) return;
    p->hwnd = hwnd;
    p->style = DPS_LOOK3D | DPS_SHORTDATE | DPS_ANIMATE;
    TkTodayDate(&p->date);
    p->bkColor = GetSysColor(COLOR_BTNFACE);
    p->textColor = GetSysColor(COLOR_BTNTEXT);
    SetWindowLongPtrW(hwnd, 0, (LONG_PTR)p);
    Layout(p);
    p->font = DefaultFont();
    HMODULE lib = GetDateLanguageLibrary();
    p->glyph = ImageList_Create(13, 11, ILC_COLOR8 | ILC_MASK, 1, 1);
    if (p->glyph && lib) {
        HBITMAP bmp = (HBITMAP)LoadImageW(lib, MAKEINTRESOURCEW(IDB_TK_DROPGLYPH), IMAGE_BITMAP, 0, 0, 0);
        if (bmp) {
            // Pure green is the mask colour, so those pixels of the bitmap stay transparent on the
            // button.
            ImageList_AddMasked(p->glyph, bmp, RGB(0, 255, 0));
            DeleteObject(bmp);
        }
    }
    TkLoadString(IDS_TK_NONETEXT, p->noneText, 64);
}

// The calendar and edit go first, while the record is still valid, because EditProc reaches it
// through this window during destruction. The slot is cleared before the record is freed, so later
// messages such as WM_NCDESTROY go to DefWindowProcW.
static void OnDestroy(DatePicker *p)
{
    if (p->calendar && IsWindow(p->calendar)) DestroyWindow(p->calendar);
    if (p->edit && IsWindow(p->edit)) DestroyWindow(p->edit);
    if (p->font) DeleteObject(p->font);
    if (p->glyph) ImageList_Destroy(p->glyph);
    free(p->picture);
    free(p->emptyText);
    SetWindowLongPtrW(p->hwnd, 0, 0);
    free(p);
}

static bool Meets(const RECT *a, const RECT *update)
{
    RECT x;
    return !IsRectEmpty(a) && IntersectRect(&x, a, update);
}

// Opaque text output with no characters fills the rectangle in the background colour without
// needing a brush.
static void FillRectColor(HDC dc, const RECT *r, COLORREF c)
{
    COLORREF old = SetBkColor(dc, c);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// Draws only the parts that the update rectangle touches. The gaps between them belong to
// EraseBackground.
static void Paint(DatePicker *p, HDC dc, const RECT *update)
{
    bool enabled = IsWindowEnabled(p->hwnd) != FALSE;
    RECT client;
    GetClientRect(p->hwnd, &client);
    // The sunken edge lies outside rcInner, so it is redrawn only when the update reaches beyond
    // that area.
    if (!Flat(p) && (update->left < p->rcInner.left || update->top < p->rcInner.top ||
                     update->right > p->rcInner.right || update->bottom > p->rcInner.bottom))
        DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
    if (Meets(&p->rcButton, update)) {
        DWORD look = p->style & 0x0F;
        RECT b = p->rcButton;
        if (look == DPS_LOOK3D) {
            DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH | (p->buttonDown ? DFCS_PUSHED | DFCS_FLAT : 0));
            RECT in = b;
            InflateRect(&in, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
            if (p->glyph)
                ImageList_Draw(p->glyph, 0, dc, in.left + 2, in.top + (in.bottom - in.top - 11) / 2, ILD_TRANSPARENT);
        } else if (look == DPS_FLAT) {
            FillRectColor(dc, &b, p->bkColor);
            // Draws a downward triangle from five lines of 10, 8, 6, 4 and 2 pixels, as LineTo
            // leaves out its end point. In a button 17 wide it starts (17 - 10) / 2 = 3 pixels
            // from the left.
            int x = b.left + (b.right - b.left - 10) / 2, y = b.top + (b.bottom - b.top - 10) / 2;
            for (int i = 0; i < 5; i++) {
                MoveToEx(dc, x + i, y + i, nullptr);
                LineTo(dc, x + i + 10 - 2 * i, y + i);
            }
        }
    }
    if ((p->style & DPS_CHECKBOX) && Meets(&p->rcCheck, update)) {
        RECT c = p->rcCheck;
        DrawFrameControl(dc, &c, DFC_BUTTON,
                         DFCS_BUTTONCHECK | (p->empty ? 0 : DFCS_CHECKED) | (enabled ? 0 : DFCS_INACTIVE));
    }
    if (Meets(&p->rcText, update)) {
        COLORREF fill = Flat(p) ? p->bkColor : GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
        FillRectColor(dc, &p->rcText, fill);
        SetBkMode(dc, TRANSPARENT);
        // The order sets the priority: gray for empty or disabled beats the focus highlight, which
        // beats the flat style's own text colour. The opaque mode puts the highlight behind the
        // characters only, not across the field.
        if (ShowsEmpty(p) || !enabled) {
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        } else if (p->focused) {
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
            SetBkMode(dc, OPAQUE);
        } else if (Flat(p)) {
            SetTextColor(dc, p->textColor);
        } else {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        }
        wchar_t text[256];
        TkPickerDisplayText(p, text, 256);
        HGDIOBJ oldFont = p->font ? SelectObject(dc, p->font) : nullptr;
        RECT r = p->rcText;
        // The same two pixels that TkPickerCentreEdit leaves, so painted text and edited text
        // start at the same place.
        r.left += 2;
        DrawTextW(dc, text, -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (oldFont) SelectObject(dc, oldFont);
    }
}

// Fills just the inner area left over by checkbox, text and button. Paint covers those itself, so
// erasing them too would make them flicker.
static void EraseBackground(DatePicker *p, HDC dc)
{
    bool enabled = IsWindowEnabled(p->hwnd) != FALSE;
    COLORREF c;
    if (Flat(p))
        c = p->bkColor;
    else if (enabled && !((p->style & DPS_EDITABLE) && (p->style & DPS_READONLY)))
        c = GetSysColor(COLOR_WINDOW);
    else
        c = GetSysColor(COLOR_BTNFACE);
    HRGN rgn = CreateRectRgnIndirect(&p->rcInner);
    const RECT *parts[] = {&p->rcCheck, &p->rcText, &p->rcButton};
    for (const RECT *r : parts) {
        if (IsRectEmpty(r)) continue;
        HRGN cut = CreateRectRgnIndirect(r);
        CombineRgn(rgn, rgn, cut, RGN_DIFF);
        DeleteObject(cut);
    }
    HBRUSH brush = CreateSolidBrush(c);
    FillRgn(dc, rgn, brush);
    DeleteObject(brush);
    DeleteObject(rgn);
}

// Taking the focus first makes an edit child that held it commit its text, so the click acts on
// the typed date.
static void OnButtonDown(DatePicker *p, LPARAM lp)
{
    SetFocus(p->hwnd);
    POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
    if (PtInRect(&p->rcButton, pt)) {
        if (p->style & DPS_READONLY) return;
        p->buttonDown = true;
        InvalidateRect(p->hwnd, &p->rcButton, TRUE);
        UpdateWindow(p->hwnd);
        // The capture brings the button release here even if the mouse has left the window by
        // then.
        SetCapture(p->hwnd);
        // In the none state with DPS_NONEBUTTON the button opens nothing; OnButtonUp asks the
        // parent on release instead.
        if (!(p->none && (p->style & DPS_NONEBUTTON))) TkPickerOpenDropDown(p);
    } else if ((p->style & DPS_CHECKBOX) && PtInRect(&p->rcCheck, pt)) {
        if (p->style & DPS_READONLY) return;
        TkPickerToggleEmpty(p);
        Notify(p, DPN_DATECHANGED);
    }
}

// Only a press that began on the button is finished here. The captured mouse may be outside the
// window, so the coordinates are read as signed, and a release away from the button cancels the
// none request.
static void OnButtonUp(DatePicker *p, LPARAM lp)
{
    if (!p->buttonDown) return;
    p->buttonDown = false;
    InvalidateRect(p->hwnd, &p->rcButton, TRUE);
    UpdateWindow(p->hwnd);
    ReleaseCapture();
    POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
    if (PtInRect(&p->rcButton, pt) && !(p->style & DPS_READONLY) && p->none && (p->style & DPS_NONEBUTTON))
        NoneRequest(p);
}

// WM_CREATE is handled before the lookup because it makes the record. Messages that arrive before
// it or after WM_DESTROY find none and get the default handling.
LRESULT CALLBACK DatePickerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CREATE) {
        OnCreate(hwnd);
        return Rec(hwnd) ? 0 : -1;
    }
    DatePicker *p = Rec(hwnd);
    if (!p) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case DPM_GETDATE: {
        if (p->style & DPS_EDITABLE) CommitIfEditing(p);
        DWORD *state = (DWORD *)wp;
        // The low word carries empty and the high word none, so a none field reports 0x00010000.
        // The state is written even when no date buffer is given.
        if (state)
            *state = (ShowsEmpty(p) ? 1u : 0u) | ((ShowsNone(p) ? 1u : 0u) << 16);
        SYSTEMTIME *st = (SYSTEMTIME *)lp;
        if (!st) return 0;
        memset(st, 0, sizeof *st);
        st->wYear = p->date.wYear;
        st->wMonth = p->date.wMonth;
        st->wDay = p->date.wDay;
        return 1;
    }
    case DPM_SETDATE: {
        const SYSTEMTIME *st = (const SYSTEMTIME *)lp;
        if (!st || !IsValidDate(st)) return 0;
        if (ShowsEmpty(p)) TkPickerToggleEmpty(p);
        TkPickerSetDate(p, st->wYear, st->wMonth, st->wDay);
        // Stores the whole structure, including the weekday and time fields that TkPickerSetDate
        // leaves alone.
        p->date = *st;
        return 0;
    }
    case DPM_GETEMPTY:
        CommitIfEditing(p);
        return ShowsEmpty(p) ? 1 : 0;
    case DPM_SETEMPTY:
        if (!(p->style & DPS_CHECKBOX)) return 0;
        if ((lp != 0) != p->empty) TkPickerToggleEmpty(p);
        return 1;
    case DPM_GETNONE:
        CommitIfEditing(p);
        return ShowsNone(p) ? 1 : 0;
    case DPM_SETNONE:
        if ((lp != 0) != p->none) SetNone(p, lp != 0);
        return 1;
    case DPM_GETSTYLE: return p->style;
    case DPM_SETSTYLE: SetStyle(p, (DWORD)lp); return 1;
    case DPM_GETCALENDARSTYLE: {
        HWND cal = TkPickerGetCalendar(p);
        return cal ? SendMessageW(cal, SMM_GETSTYLE, 0, 0) : 0;
    }
    case DPM_SETCALENDARSTYLE: {
        HWND cal = TkPickerGetCalendar(p);
        // The drop-down bit is forced on, and the none link bit is added whenever the picker has
        // it, whatever the caller passes.
        DWORD cs = (DWORD)lp | SMS_DROPDOWN | ((p->style & DPS_NONELINK) ? SMS_NONELINK : 0);
        return cal ? SendMessageW(cal, SMM_SETSTYLE, 0, cs) : 0;
    }
    case DPM_GETMODIFY:
        if (p->modified) return 1;
        // Typed text that has not been committed yet counts as a modification too.
        return EditVisible(p) && SendMessageW(p->edit, EM_GETMODIFY, 0, 0) ? 1 : 0;
    case DPM_SETMODIFY: p->modified = lp != 0; return 1;
    case DPM_GETCALENDAR: return (LRESULT)TkPickerGetCalendar(p);
    case DPM_GETBKCOLOR: return p->bkColor;
    case DPM_SETBKCOLOR:
        p->bkColor = (COLORREF)lp;
        if (Flat(p)) InvalidateRect(hwnd, nullptr, TRUE);
        return 1;
    case DPM_GETTEXTCOLOR: return p->textColor;
    case DPM_SETTEXTCOLOR:
        p->textColor = (COLORREF)lp;
        if (Flat(p)) InvalidateRect(hwnd, nullptr, TRUE);
        return 1;
    case DPM_GETFORMAT: {
        int size = (int)wp;
        wchar_t *buf = (wchar_t *)lp;
        if (size <= 0 || !buf || !p->picture) return 0;
        int n = min(size, (int)wcslen(p->picture) + 1);
        memcpy(buf, p->picture, (size_t)n * sizeof(wchar_t));
        return n;
    }
    case DPM_SETFORMAT:
        free(p->picture);
        p->picture = CopyText((const wchar_t *)lp);
        // Under other formats the picture is only stored, ready for a later switch to the custom
        // format.
        if ((p->style & 0xF0) == DPS_CUSTOMFORMAT) {
            if (p->edit) TkPickerRefreshEdit(p);
            InvalidateRect(hwnd, &p->rcText, TRUE);
        }
        return 1;
    case DPM_SETEMPTYTEXT:
        free(p->emptyText);
        p->emptyText = CopyText((const wchar_t *)lp);
        return 1;
    case WM_DESTROY: OnDestroy(p); return 0;
    case WM_SIZE:
        Layout(p);
        if ((p->style & DPS_EDITABLE) && p->edit) {
            MoveWindow(p->edit, p->rcText.left, p->rcText.top, p->rcText.right - p->rcText.left,
                       p->rcText.bottom - p->rcText.top, TRUE);
            TkPickerCentreEdit(p);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        if (!p->focused) {
            p->focused = true;
            // Passes the focus on to a visible edit. The parent then hears DPN_SETFOCUS through
            // the edit's EN_SETFOCUS in WM_COMMAND, not from here.
            if ((p->style & DPS_EDITABLE) && p->edit && IsWindowVisible(p->edit)) {
                SetFocus(p->edit);
            } else {
                InvalidateRect(hwnd, &p->rcText, TRUE);
                Notify(p, DPN_SETFOCUS);
            }
        }
        return 0;
    case WM_KILLFOCUS:
        if (p->focused) {
            p->focused = false;
            InvalidateRect(hwnd, &p->rcText, TRUE);
            Notify(p, DPN_KILLFOCUS);
        }
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        if ((p->style & DPS_EDITABLE) && p->edit) EnableWindow(p->edit, wp ? TRUE : FALSE);
        return 0;
    case WM_GETTEXT: return GetText(p, false, wp, lp);
    case WM_GETTEXTLENGTH: return GetText(p, true, 0, 0);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(p, dc, &ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // No erase message precedes this one, so the background is drawn here and the whole client
    // area counts as needing paint.
    case WM_PRINTCLIENT: {
        RECT c;
        GetClientRect(hwnd, &c);
        EraseBackground(p, (HDC)wp);
        Paint(p, (HDC)wp, &c);
        return 0;
    }
    case WM_ERASEBKGND: EraseBackground(p, (HDC)wp); return 1;
    case WM_SETFONT:
        if (wp) {
            if (p->font) DeleteObject(p->font);
            LOGFONTW lf;
            // The picker makes its own copy because it deletes p->font itself, here and in
            // OnDestroy.
            p->font = GetObjectW((HFONT)wp, sizeof lf, &lf) ? CreateFontIndirectW(&lf) : nullptr;
            if (p->edit) {
                SendMessageW(p->edit, WM_SETFONT, wp, lp);
                // The centring depends on the font height, so it is worked out again.
                TkPickerCentreEdit(p);
            }
            if (LOWORD(lp)) InvalidateRect(hwnd, &p->rcText, TRUE);
        }
        return 0;
    case WM_GETFONT: return (LRESULT)p->font;
    case WM_NOTIFY: {
        NMHDR *h = (NMHDR *)lp;
        if (!h) return 0;
        if (p->calendar && h->hwndFrom == p->calendar) {
            if (h->code == SMN_SELECT) {
                SmallMonthNotify *n = (SmallMonthNotify *)h;
                SYSTEMTIME st;
                memset(&st, 0, sizeof st);
                st.wYear = (WORD)n->year;
                st.wMonth = (WORD)n->month;
                st.wDay = (WORD)n->day;
                if (IsValidDate(&st)) {
                    TkPickerSetDate(p, n->year, n->month, n->day);
                    Notify(p, DPN_DATECHANGED);
                }
            } else if (h->code == SMN_NONELINK) {
                NoneRequest(p);
            }
        } else if (p->edit && h->hwndFrom == p->edit && h->idFrom == TK_EDIT_ID && h->code == 1) {
            ParseString(p, ((DatePickerEditNotify *)h)->text);
        }
        return 0;
    }
    // Inside a dialog, the Down key and the plus and minus characters would otherwise go to the
    // dialog's own keyboard handling.
    case WM_GETDLGCODE: return DefWindowProcW(hwnd, msg, wp, lp) | DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        if (wp == VK_DOWN && !(p->style & DPS_READONLY)) TkPickerOpenDropDown(p);
        return 0;
    case WM_CHAR:
        // The edit child forwards these characters after committing, so the one-day step starts
        // from the date just typed.
        if ((wp == L'+' || wp == L'-') && !(p->style & DPS_READONLY)) {
            SYSTEMTIME d = p->date;
            AdjustDate(&d, TKADJ_DAYS, wp == L'+' ? 1 : -1);
            TkPickerSetDate(p, d.wYear, d.wMonth, d.wDay);
            Notify(p, DPN_DATECHANGED);
        }
        return 0;
    case WM_COMMAND:
        // The extra null test matters because menu commands carry a zero lp, which would equal a
        // missing edit.
        if ((HWND)lp == p->edit && p->edit && HIWORD(wp) == EN_SETFOCUS) Notify(p, DPN_SETFOCUS);
        return 0;
    case WM_LBUTTONDOWN: OnButtonDown(p, lp); return 0;
    case WM_LBUTTONUP: OnButtonUp(p, lp); return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
