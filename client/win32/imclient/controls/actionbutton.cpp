/*
 * Draws a flat button of a picture and a text, and runs its action when it is clicked. Mouse
 * messages keep the hover, pressed and captured flags, which Draw turns into colours and a
 * one-pixel shift. Painting, hit testing and hover all rest on LayoutText, so the area that reacts
 * to the mouse follows the text as drawn. A completed click ends in DoAction, which opens a
 * target, calls a function in a library or posts a command to the parent.
 */
#include "actionbutton.h"

#include <math.h>

#include <vector>

#include "core/clientseams.h"
#include "util/clutilfonts.h"
#include "controlfont.h"
#include "util/clutilwindows.h"
#include "util/syslib.h"
#include "controlhost.h"
#include "core/tqrestext.h"
#include "util/bstrtext.h"

namespace {

// COLORREF holds blue, green, red from the high byte down, so 0x2131A5 is red A5, green 31, blue
// 21.
const COLORREF kBackground = 0xECEEED, kHoverText = 0x2131A5, kText = 0;
// Room between the picture and the text.
const int kIndent = 11;

// Selects the font into the DC for the scope of the object.
class FontIn {
public:
    // A null font leaves the DC's own font in place. The old font comes back when the object goes
    // out of scope, which must happen before the DC is released; the inner braces in the measuring
    // methods see to that.
    FontIn(HDC dc, HFONT font) : m_dc(dc), m_old(font ? SelectObject(dc, font) : nullptr) {}
    ~FontIn()
    {
        if (m_old)
            SelectObject(m_dc, m_old);
    }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

} // namespace

CActionButton::CActionButton()
    : m_transparent(FALSE), m_font(nullptr), m_pressed(FALSE), m_captured(FALSE), m_hover(FALSE),
      m_leaveTracking(FALSE), m_actionKind(0), m_commandId(0)
{
}

CActionButton::~CActionButton()
{
    if (m_font)
        DeleteObject(m_font);
    m_buffer.Free();
    m_image.Free();
}

void CActionButton::SetTextId(UINT id) { m_text = LoadResString(id); }

// Drawing uses m_text, so the copy is refreshed here whenever the window text is set; a null
// pointer counts as an empty text.
LRESULT CActionButton::OnSetText(UINT, WPARAM, LPARAM lp, BOOL &handled)
{
    m_text = lp ? reinterpret_cast<const wchar_t *>(lp) : L"";
    Invalidate(true);
    handled = FALSE; // the window keeps the text as well
    return 0;
}

void CActionButton::SetDllAction(const wchar_t *library, const wchar_t *function)
{
    m_library = library;
    m_function = function;
}

// A null source keeps the picture as it was.
void CActionButton::SetImageFile(const wchar_t *source)
{
    if (source)
        m_image.LoadFile(source, false);
}

void CActionButton::SetImageId(UINT id) { m_image.LoadFromResources(id, false); }

void CActionButton::Invalidate(bool contentChanged) { m_buffer.Invalidate(m_hWnd, contentChanged); }

// Zero without a picture; the layout then still keeps the indent to the left of the text.
int CActionButton::PictureWidth() const { return m_image.GetBitmap() ? m_image.GetFrameWidth() : 0; }

void CActionButton::CreateFont()
{
    if (m_font)
        DeleteObject(m_font);
    m_font = CreateInterfaceFont(FontHeightOrDefault(0), FW_NORMAL);
}

// Measures the text wrapped at `width`. *right is counted from the button's left edge and so
// includes the picture and indent, while *height is that of the text alone.
void CActionButton::MeasureLayout(int width, int *right, int *height)
{
    HDC dc = GetDC();
    {
        FontIn font(dc, m_font);
        RECT r = {PictureWidth() + kIndent, 0, width, 1000000};
        DrawTextW(dc, Text(m_text), -1, &r, DT_CALCRECT | DT_WORDBREAK);
        *right = r.right;
        *height = r.bottom - r.top;
    }
    ReleaseDC(dc);
}

// The caller must have selected the button's font into the DC. The width covers picture and
// indent: a text of 60 pixels beside a picture of 16 gives 60 + 16 + 11 = 87.
void CActionButton::MeasureSingleLine(HDC dc, int *width, int *height)
{
    RECT r = {0, 0, 100000, 5000};
    DrawTextW(dc, Text(m_text), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    *width = r.right - r.left + PictureWidth() + kIndent;
    *height = r.bottom - r.top;
}

void CActionButton::MeasureText(int *width, int *height)
{
    HDC dc = GetDC();
    {
        FontIn font(dc, m_font);
        MeasureSingleLine(dc, width, height);
    }
    ReleaseDC(dc);
}

// Picks one of three layouts: a single line if it fits the width, a single line with an ellipsis
// if the button is too low for two lines, else wrapped text. A text with a line feed is always
// wrapped. The font must already be in the DC, since the choice depends on its measures.
void CActionButton::LayoutText(HDC dc, const RECT &client, RECT *text, UINT *flags)
{
    int pw = PictureWidth();
    int w = 0, h = 0;
    bool wrapped = true;
    if (!wcschr(Text(m_text), L'\n')) {
        MeasureSingleLine(dc, &w, &h);
        if (client.right >= w) {
            *flags = DT_SINGLELINE;
            wrapped = false;
        } else {
            // Measures two sample lines in the current font to learn how much height wrapping
            // needs at least.
            RECT two = {0, 0, 5000, 5000};
            DrawTextW(dc, L"Two \nLiney", -1, &two, DT_CALCRECT | DT_WORDBREAK);
            if (two.bottom - two.top > client.bottom) {
                *flags = DT_END_ELLIPSIS | DT_SINGLELINE;
                wrapped = false;
            }
        }
    }
    if (wrapped) {
        RECT r = {client.left + pw + kIndent, client.top, client.right, client.bottom};
        DrawTextW(dc, Text(m_text), -1, &r, DT_CALCRECT | DT_WORDBREAK);
        // Counted from the left edge like the single-line width, so the code below can treat both
        // alike.
        w = r.right - client.left;
        h = r.bottom - r.top;
        *flags = DT_WORDBREAK | DT_WORD_ELLIPSIS;
    }
    // Starts one pixel left of the measured indent. With a 16-pixel picture and a 60-pixel text, w
    // is 87 and the text runs from 26 to 87; in a client width of exactly 87 the right edge is
    // capped at 86, which still leaves the 60 pixels.
    text->left = client.left + pw + 10;
    text->right = w < client.right - 1 ? w : client.right - 1;
    text->top = client.top;
    text->bottom = client.bottom;
    // With a client height of 25 and a text height of 14 the top is 5.5, which becomes 5: five
    // pixels of room above and six below. A text as high as the button or higher keeps the full
    // client height.
    if (h < client.bottom) {
        // Centred; an odd pixel of room goes below the text.
        double top = client.bottom / 2.0 - h / 2.0;
        int whole = (int)floor(top);
        text->top = top - whole > 0.5 ? whole + 1 : whole;
        text->bottom = text->top + h;
    }
}

// The area that reacts to the mouse is the text's rectangle stretched to the left edge, so it
// takes in the picture's side but not the empty room right of the text. It needs the same font as
// Draw to match what is on screen.
RECT CActionButton::HitRect()
{
    RECT client, text = {};
    GetClientRect(&client);
    HDC dc = GetDC();
    {
        FontIn font(dc, m_font);
        UINT flags;
        LayoutText(dc, client, &text, &flags);
    }
    ReleaseDC(dc);
    text.left = 0;
    return text;
}

// Paints from back to front: background, picture, text. Both the buffered paint and OnPrintClient
// come here, so it relies on nothing but the DC it is given.
void CActionButton::Draw(HDC dc)
{
    RECT rc;
    GetClientRect(&rc);
    COLORREF background, text;
    // In this mode the user's system colours replace the button's own, and hovering changes no
    // colour.
    if (GetControlHost().WindowsColorsMode()) {
        background = GetSysColor(COLOR_WINDOW);
        text = GetSysColor(COLOR_WINDOWTEXT);
    } else {
        background = kBackground;
        text = (m_hover && !m_pressed) ? kHoverText : kText;
    }
    if (m_transparent) {
        SetBkMode(dc, TRANSPARENT);
        HWND parent = GetParent();
        // The parent may answer with its background bitmap. It is only selected for copying and
        // not deleted here; without one, the DC's present content stays as the background.
        HBITMAP parentBackground = (HBITMAP)::SendMessageW(parent, WM_GET_BACKGROUND, 0, 0);
        if (parentBackground) {
            // Turns the button's origin into parent coordinates, so the copied part is the one
            // behind the button: a button at (30, 40) copies from (30, 40).
            POINT at = {0, 0};
            ::MapWindowPoints(m_hWnd, parent, &at, 1);
            HDC src = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(src, parentBackground);
            BitBlt(dc, 0, 0, rc.right, rc.bottom, src, at.x, at.y, SRCCOPY);
            SelectObject(src, old);
            DeleteDC(src);
        }
    } else {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, background);
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(dc, &rc, brush);
        DeleteObject(brush);
    }
    RECT picture = {rc.left + 4, rc.top, rc.right, rc.bottom};
    // Picture and text both move one pixel to the right while pressed.
    if (m_pressed) {
        picture.left++;
        picture.right++;
    }
    m_image.DrawCentered(dc, picture);
    FontIn font(dc, m_font);
    RECT layout;
    UINT flags;
    LayoutText(dc, rc, &layout, &flags);
    if (m_pressed) {
        layout.left++;
        layout.right++;
    }
    SetTextColor(dc, text);
    DrawTextW(dc, Text(m_text), -1, &layout, flags);
}

void CActionButton::DoAction()
{
    if (m_actionKind == ACTION_OPEN) {
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof info;
        info.hwnd = m_hWnd;
        info.lpVerb = L"open";
        info.lpFile = Text(m_target);
        info.nShow = SW_SHOWNORMAL;
        g_clientSeams.shellExecuteEx(&info);
    } else if (m_actionKind == ACTION_CALL_LIBRARY) {
        // The library is loaded for each click and released after the call, also when the function
        // is not found.
        HMODULE library = LoadPlugInCode(Text(m_library));
        if (!library)
            return;
        const wchar_t *function = Text(m_function);
        // GetProcAddress takes narrow names only. The first call returns the size with the
        // terminating zero, 4 for "Run"; if it returns 0, the one-byte buffer holds an empty name.
        int size = WideCharToMultiByte(CP_ACP, 0, function, -1, nullptr, 0, nullptr, nullptr);
        std::vector<char> name(size > 0 ? (size_t)size : 1);
        WideCharToMultiByte(CP_ACP, 0, function, -1, name.data(), size, nullptr, nullptr);
        typedef void(WINAPI * ActionFn)(void);
        ActionFn fn = (ActionFn)(void *)GetProcAddress(library, name.data());
        if (fn)
            fn();
        FreeLibrary(library);
    } else {
        // The zero high word is the code of a button click, so the parent sees an ordinary
        // WM_COMMAND. Posting lets the mouse handler finish before the parent acts.
        WORD id = LOWORD(::GetWindowLongW(m_hWnd, GWL_ID));
        ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)m_hWnd);
    }
}

LRESULT CActionButton::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    CreateFont();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return 0;
}

LRESULT CActionButton::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    Invalidate(false);
    return 0;
}

LRESULT CActionButton::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    // A transparent button draws every time: the parent's background may
    // have changed.
    m_buffer.Paint(m_hWnd, [this](HDC dc) { Draw(dc); }, m_transparent != FALSE);
    return 0;
}

// wParam carries the target DC; drawing goes straight into it, past the buffer.
LRESULT CActionButton::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    Draw((HDC)wp);
    return 0;
}

// A transparent button has the parent repaint the area beneath it at once, before its own drawing.
// Returning 1 suppresses the default erase, since Draw provides the background itself.
LRESULT CActionButton::OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_transparent) {
        HWND parent = GetParent();
        RECT rc;
        GetClientRect(&rc);
        ::MapWindowPoints(m_hWnd, parent, (POINT *)&rc, 2);
        ::InvalidateRect(parent, &rc, TRUE);
        ::UpdateWindow(parent);
    }
    return 1;
}

LRESULT CActionButton::OnMouseMove(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // The casts keep the sign: with the mouse captured, a pointer left of the button gives
    // negative values, such as 0xFFFB for -5.
    POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
    RECT hit = HitRect();
    HCURSOR cursor = nullptr;
    if (PtInRect(&hit, pt)) {
        cursor = LoadCursorCompat(IDC_HAND);
        if (!m_hover) {
            m_hover = TRUE;
            Invalidate(true);
        }
    } else if (m_hover) {
        cursor = LoadCursorW(nullptr, IDC_ARROW);
        Invalidate(true);
        m_hover = FALSE;
    }
    // A leave request is used up by one WM_MOUSELEAVE, so it is made once per visit and
    // OnMouseLeave clears the flag for the next.
    if (!m_leaveTracking) {
        if (!cursor)
            cursor = LoadCursorW(nullptr, IDC_ARROW);
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
        m_leaveTracking = TRUE;
    }
    if (cursor)
        SetCursor(cursor);
    ShowCursor(TRUE);
    // While the button is held, sliding off the hit area lifts it and sliding back presses it
    // again, so letting go outside runs no action.
    if (m_captured) {
        if (m_hover && !m_pressed) {
            m_pressed = TRUE;
            Invalidate(true);
        } else if (!m_hover && m_pressed) {
            m_pressed = FALSE;
            Invalidate(true);
        }
    }
    return 0;
}

// Capture brings the later move and release here even when they happen outside the window. A press
// beside the text and picture is ignored.
LRESULT CActionButton::OnLButtonDown(UINT, WPARAM, LPARAM lp, BOOL &)
{
    POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
    RECT hit = HitRect();
    if (PtInRect(&hit, pt)) {
        m_pressed = TRUE;
        Invalidate(true);
        UpdateWindow();
        SetCapture(m_hWnd);
        m_captured = TRUE;
    }
    return 0;
}

// Capture is released and the raised look painted before the action runs, as DoAction may take
// long or open another window.
LRESULT CActionButton::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &)
{
    ReleaseCapture();
    m_captured = FALSE;
    if (m_pressed) {
        m_pressed = FALSE;
        Invalidate(true);
        UpdateWindow();
        DoAction();
    }
    return 0;
}

// Clearing the flag lets the next mouse move ask for leave tracking again.
LRESULT CActionButton::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &)
{
    m_leaveTracking = FALSE;
    if (m_hover) {
        m_hover = FALSE;
        Invalidate(true);
    }
    return 0;
}
