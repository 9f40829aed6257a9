// The date picker's edit child and its drop-down calendar.
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tkdateint.h"

// Runs the picker's edit child and its drop-down calendar, both created on demand and both
// reporting to the picker's window through WM_NOTIFY. The edit is subclassed, and EditProc finds
// the picker's record through the parent window. Text enters the edit by TkPickerRefreshEdit and
// leaves it by TkPickerCommit. The edit's modify flag links the two: it is cleared on refresh, and
// without it nothing is committed or reverted.
static DatePicker *PickerOf(HWND edit)
{
    HWND picker = GetParent(edit);
    return picker ? (DatePicker *)GetWindowLongPtrW(picker, 0) : nullptr;
}

void TkPickerRefreshEdit(DatePicker *p)
{
    if (!p->edit) return;
    wchar_t text[256];
    TkPickerDisplayText(p, text, 256);
    SetWindowTextW(p->edit, text);
    // Everything is selected so that the next typed character replaces the whole date.
    SendMessageW(p->edit, EM_SETSEL, 0, -1);
    SendMessageW(p->edit, EM_SETMODIFY, FALSE, 0);
}

// EM_SETRECTNP works only on multi-line edits, which is why TkPickerMakeEdit creates one for a
// single line. With a client height of 20 and a font height of 16, the text runs from 2 to 18; a
// font that does not fit gets the full height. The message does not repaint, hence the
// invalidation.
void TkPickerCentreEdit(DatePicker *p)
{
    if (!p->edit) return;
    RECT c;
    GetClientRect(p->edit, &c);
    HDC dc = GetDC(p->edit);
    HFONT font = (HFONT)SendMessageW(p->edit, WM_GETFONT, 0, 0);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW tm;
    memset(&tm, 0, sizeof tm);
    GetTextMetricsW(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(p->edit, dc);
    RECT r = c;
    r.left += 2;
    int h = tm.tmHeight, ch = c.bottom - c.top;
    if (h > 0 && h < ch) {
        r.top = c.top + (ch - h) / 2;
        r.bottom = r.top + h;
    }
    SendMessageW(p->edit, EM_SETRECTNP, 0, (LPARAM)&r);
    InvalidateRect(p->edit, nullptr, TRUE);
}

// Sends the typed text to the picker, where ParseString handles it. The buffer is freed right
// after the synchronous call, so no receiver may keep the pointer.
void TkPickerCommit(DatePicker *p)
{
    if (!p->edit || !SendMessageW(p->edit, EM_GETMODIFY, 0, 0)) return;
    int len = GetWindowTextLengthW(p->edit);
    wchar_t *copy = (wchar_t *)calloc((size_t)len + 1, sizeof(wchar_t));
    if (!copy) return;
    GetWindowTextW(p->edit, copy, len + 1);
    DatePickerEditNotify n;
    memset(&n, 0, sizeof n);
    n.hdr.hwndFrom = p->edit;
    n.hdr.idFrom = TK_EDIT_ID;
    n.hdr.code = 1;
    n.text = copy;
    SendMessageW(p->hwnd, WM_NOTIFY, TK_EDIT_ID, (LPARAM)&n);
    free(copy);
}

// Unmodified text is left alone, which also keeps the user's selection.
static void Revert(DatePicker *p)
{
    if (p->edit && SendMessageW(p->edit, EM_GETMODIFY, 0, 0)) TkPickerRefreshEdit(p);
}

static LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp)
{
    DatePicker *p = PickerOf(edit);
    if (!p || !p->editProc) return DefWindowProcW(edit, msg, wp, lp);
    WNDPROC own = p->editProc;
    switch (msg) {
    case WM_KILLFOCUS:
        TkPickerCommit(p);
        break;
    case WM_GETDLGCODE: {
        LRESULT code = CallWindowProcW(own, edit, msg, wp, lp);
        const MSG *m = (const MSG *)lp;
        // A multi-line edit claims all keys, Tab included; dropping that claim lets the dialog
        // move to the next control.
        if (m && m->message == WM_KEYDOWN && m->wParam == VK_TAB) code &= ~(LRESULT)DLGC_WANTALLKEYS;
        return code;
    }
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE) {
            Revert(p);
            return 0;
        }
        if (wp == VK_DOWN) {
            // Typed text is discarded here, not committed, so the calendar opens on the stored
            // date.
            Revert(p);
            SendMessageW(p->hwnd, WM_KEYDOWN, wp, lp);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wp == 27) return 0;
        if (wp == L'+' || wp == L'-') {
            // Committing first makes the day step start from the typed date. The sign itself is
            // not inserted into the text.
            TkPickerCommit(p);
            SendMessageW(p->hwnd, WM_CHAR, wp, lp);
            return 0;
        }
        break;
    default: break;
    }
    return CallWindowProcW(own, edit, msg, wp, lp);
}

// The window is created hidden, and TkPickerShowEdit decides at the end whether it appears. The
// font must be set before centring, which measures it.
void TkPickerMakeEdit(DatePicker *p)
{
    if (p->edit) return;
    wchar_t text[256];
    TkPickerDisplayText(p, text, 256);
    DWORD style = 0x40010084; // child, tab stop, multi-line, horizontal auto-scroll
    if (p->style & DPS_READONLY) style |= ES_READONLY;
    const RECT &r = p->rcText;
    p->edit = CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"EDIT", text, style, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, p->hwnd, (HMENU)(UINT_PTR)TK_EDIT_ID, g_tkInstance, nullptr);
    if (!p->edit) return;
    if (p->font) SendMessageW(p->edit, WM_SETFONT, (WPARAM)p->font, FALSE);
    if (!IsWindowEnabled(p->hwnd)) EnableWindow(p->edit, FALSE);
    p->editProc = (WNDPROC)SetWindowLongPtrW(p->edit, GWLP_WNDPROC, (LONG_PTR)EditProc);
    TkPickerCentreEdit(p);
    SendMessageW(p->edit, EM_SETMODIFY, FALSE, 0);
    TkPickerShowEdit(p);
}

// Makes the calendar on first use and again if its window has gone. The 100 x 100 size is
// provisional; TkPickerOpenDropDown asks for the real one.
HWND TkPickerGetCalendar(DatePicker *p)
{
    if (p->calendar && IsWindow(p->calendar)) return p->calendar;
    SmallMonthCreateParams cp;
    memset(&cp, 0, sizeof cp);
    cp.style = 0x135424 | ((p->style & DPS_NONELINK) ? SMS_NONELINK : 0);
    cp.notifyWnd = p->hwnd;
    p->calendar = CreateWindowExW(WS_EX_TOOLWINDOW, TK_SMALLMONTH_CLASS, nullptr, WS_POPUP, 0, 0, 100, 100, p->hwnd,
                                  nullptr, g_tkInstance, &cp);
    if (p->calendar) SetParent(p->calendar, nullptr);
    return p->calendar;
}

typedef BOOL(WINAPI *AnimateWindowFn)(HWND, DWORD, DWORD);

// Yields null if USER32 lacks the function; the drop-down then appears through ShowWindow.
static AnimateWindowFn LookUpAnimateWindow(void)
{
    // Initialised once, safely against a concurrent first use.
    static const AnimateWindowFn fn = [] {
        HMODULE user = GetModuleHandleW(L"USER32.DLL");
        return user ? (AnimateWindowFn)(void *)GetProcAddress(user, "AnimateWindow") : nullptr;
    }();
    return fn;
}

void TkPickerOpenDropDown(DatePicker *p)
{
    HWND cal = TkPickerGetCalendar(p);
    if (!cal) return;
    if ((p->style & DPS_CHECKBOX) && p->empty) {
        // Checked without a notification.
        p->modified = true;
        p->empty = false;
        InvalidateRect(p->hwnd, &p->rcCheck, TRUE);
        InvalidateRect(p->hwnd, &p->rcText, TRUE);
        if (p->edit) {
            TkPickerRefreshEdit(p);
            TkPickerShowEdit(p);
        }
    }
    DWORD cs = (DWORD)SendMessageW(cal, SMM_GETSTYLE, 0, 0);
    if (!(cs & SMS_DROPDOWN)) SendMessageW(cal, SMM_SETSTYLE, 0, cs | SMS_DROPDOWN);
    SendMessageW(cal, SMM_SETDATE, 0, (LPARAM)&p->date);

    RECT b = p->rcButton;
    // The calendar is placed in screen coordinates, so the button is converted to them.
    MapWindowPoints(p->hwnd, nullptr, (POINT *)&b, 2);
    int size[2] = {100, 100};
    SendMessageW(cal, SMM_GETINFO, 0, (LPARAM)size);
    RECT screen;
    TkScreenRect(&screen);
    // The calendar's right edge meets the button's left. With a 180 x 160 calendar on a 1024 x 768
    // screen, a button at left 500, top 280 and bottom 300 gives x 320 and y 300. A button at left
    // 100 gives -80, moved to 0; one at top 680 and bottom 700 lacks room below, so y is 680 - 160
    // = 520.
    int x0 = b.left - size[0];
    int x = x0;
    if (x > screen.right - size[0]) x = screen.right - size[0];
    if (x < screen.left) x = screen.left;
    bool below = b.bottom + size[1] <= screen.bottom;
    int y = below ? b.bottom : b.top - size[1];
    SetWindowPos(cal, nullptr, x, y, size[0], size[1], SWP_NOZORDER | SWP_NOACTIVATE);

    AnimateWindowFn animate = nullptr;
    if (p->style & DPS_ANIMATE) animate = g_tkSeams.animateWindow ? g_tkSeams.animateWindow : LookUpAnimateWindow();
    bool shown = false;
    if (animate) {
        // The slide runs away from the button: leftwards unless the left screen edge got in the
        // way, and down or up to match the placement.
        DWORD flags = AW_SLIDE | AW_ACTIVATE | (x0 >= screen.left ? AW_HOR_NEGATIVE : AW_HOR_POSITIVE) |
                      (below ? AW_VER_POSITIVE : AW_VER_NEGATIVE);
        shown = animate(cal, 200, flags) != FALSE;
    }
    // Covers a missing or failed animation as well as one that left the window hidden.
    if (!shown || !IsWindowVisible(cal)) ShowWindow(cal, SW_SHOW);
    SetFocus(cal);
}
