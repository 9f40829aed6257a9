/*
 * Shows the emoticons in a grid of four columns and three rows and hands the picked one to
 * m_compose. CellAt and CellRect convert between points and cells, and hit testing, highlighting
 * and tooltips rest on them. MoveHighlight sets m_current and m_hoverRect together and
 * OnMouseLeave clears them together, so the two agree on the highlighted cell. Mouse messages are
 * relayed to the tooltip, whose show and pop notices come back to OnNotify and lead to a posted
 * redraw of the highlight. Pick and OnKillFocus both hide the window and tell m_notify.
 */
#include "emoticonpicker.h"

#include <commctrl.h>

#include "core/tqclres.h"
#include "emoticons.h"
#include "util/postpayload.h"

namespace {

const int kColumns = 4, kRows = 3;
// The grid takes 128 by 99 pixels; the line positions in Paint follow from these sizes and must
// change with them.
const int kCellWidth = 32, kCellHeight = 33;
const int kPictureInset = 5;
const COLORREF kHoverColor = 0xE7EEF1;
const COLORREF kGridColor = 0x969696;
const COLORREF kHighlightFrame = 0x804000;

} // namespace

CEmoticons::CEmoticons() : m_hoverBrush(CreateSolidBrush(kHoverColor)) {}

CEmoticons::~CEmoticons()
{
    // OnDestroy sets the brush to null after deleting it, so it is not deleted twice.
    if (m_hoverBrush)
        DeleteObject(m_hoverBrush);
}

int CEmoticons::CellAt(int x, int y)
{
    // Negative values are tested first because division rounds toward zero: -5 / 32 is 0 and would
    // land in column 0. Point (70, 40) gives 2 + 1 * 4, cell 6.
    if (x < 0 || y < 0 || x / kCellWidth >= kColumns || y / kCellHeight >= kRows)
        return -1;
    return x / kCellWidth + (y / kCellHeight) * kColumns;
}

RECT CEmoticons::CellRect(int cell)
{
    RECT rect = {0, 0, 0, 0};
    if (cell < 0 || cell >= kEmoticonCount)
        return rect;
    rect.left = (cell % kColumns) * kCellWidth;
    rect.top = (cell / kColumns) * kCellHeight;
    rect.right = rect.left + kCellWidth;
    rect.bottom = rect.top + kCellHeight;
    return rect;
}

// ---- window ---------------------------------------------------------------------------

LRESULT CEmoticons::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    m_strip.LoadFromResources(IDB_EMOTICONS, true);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    m_tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Without tooltips the picker works all the same.
    for (int cell = 0; m_tooltip && cell < kEmoticonCount; cell++) {
        TOOLINFOW tool = {};
        tool.cbSize = sizeof tool;
        tool.hwnd = m_hWnd;
        tool.uId = (UINT_PTR)cell;
        tool.rect = CellRect(cell);
        tool.hinst = tqatl::ResourceInstance();
        tool.lpszText = MAKEINTRESOURCEW(IDS_EMOTICON_SMILE + cell);
        if (!::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, (LPARAM)&tool))
            break;
    }
    return 0;
}

LRESULT CEmoticons::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_hoverBrush)
        DeleteObject(m_hoverBrush);
    m_hoverBrush = nullptr;
    // The tooltip was created without an owner window, so it does not go away with the picker.
    if (m_tooltip)
        ::DestroyWindow(m_tooltip);
    m_tooltip = nullptr;
    m_strip.Free();
    return 0;
}

LRESULT CEmoticons::OnKillFocus(UINT, WPARAM, LPARAM, BOOL &)
{
    ShowWindow(SW_HIDE);
    if (m_notify)
        ::SendMessageW(m_notify, WM_EMOTICONS_HIDDEN, 0, 0);
    return 0;
}

void CEmoticons::DrawPicture(HDC dc, int cell, int x, int y) { m_strip.DrawFrame(dc, cell, x, y); }

void CEmoticons::Paint(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    HPEN pen = CreatePen(PS_SOLID, 1, kGridColor);
    HGDIOBJ old = SelectObject(dc, pen);
    // The lines lie on the last pixel column and row of the cells: cell 0 ends at 31 and 32.
    for (int x : {31, 63, 95}) {
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x, client.bottom);
    }
    for (int y : {32, 65, 98}) {
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, client.right, y);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
    for (int cell = 0; cell < kEmoticonCount; cell++)
        DrawPicture(dc, cell, kPictureInset + kCellWidth * (cell % kColumns),
                    kPictureInset + kCellHeight * (cell / kColumns));
}

LRESULT CEmoticons::OnPaint(UINT msg, WPARAM wParam, LPARAM, BOOL &)
{
    if (msg == WM_PRINTCLIENT) {
        Paint((HDC)wParam);
        return 0;
    }
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

void CEmoticons::DrawHighlight(HDC dc, const RECT &rect)
{
    if (IsRectEmpty(&rect))
        return;
    // For cell 0 the frame runs along x = 30 and y = 31, just inside the grid lines at 31 and 32.
    RECT inner = {rect.left, rect.top, rect.right - 2, rect.bottom - 2};
    FillRect(dc, &inner, m_hoverBrush);
    HPEN pen = CreatePen(PS_SOLID, 1, kHighlightFrame);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, inner.left, inner.top, nullptr);
    LineTo(dc, inner.right, inner.top);
    MoveToEx(dc, inner.left, inner.top, nullptr);
    LineTo(dc, inner.left, inner.bottom);
    MoveToEx(dc, inner.right, inner.top, nullptr);
    LineTo(dc, inner.right, inner.bottom);
    MoveToEx(dc, inner.left, inner.bottom, nullptr);
    // LineTo leaves out its end point; the extra pixel closes the lower right corner.
    LineTo(dc, inner.right + 1, inner.bottom);
    SelectObject(dc, old);
    DeleteObject(pen);
    DrawPicture(dc, CellAt(rect.left, rect.top), rect.left + kPictureInset, rect.top + kPictureInset);
}

void CEmoticons::RemoveHighlight(HDC dc, const RECT &rect)
{
    if (IsRectEmpty(&rect))
        return;
    // One pixel more than in DrawHighlight, as FillRect leaves out the right and bottom edges: the
    // frame is wiped and the grid lines stay.
    RECT inner = {rect.left, rect.top, rect.right - 1, rect.bottom - 1};
    FillRect(dc, &inner, GetSysColorBrush(COLOR_WINDOW));
    DrawPicture(dc, CellAt(rect.left, rect.top), rect.left + kPictureInset, rect.top + kPictureInset);
}

LRESULT CEmoticons::OnHighlight(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    // A rectangle of the picker's own post; another program's value draws
    // nothing.
    if (RECT *rect = static_cast<RECT *>(TakePostedPayload(PostedHighlight, lParam))) {
        HDC dc = GetDC();
        DrawHighlight(dc, *rect);
        ReleaseDC(dc);
        delete rect;
    }
    return 0;
}

LRESULT CEmoticons::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
    const NMHDR *header = (const NMHDR *)lParam;
    if (!header || (header->code != TTN_SHOW && header->code != TTN_POP)) {
        bHandled = FALSE;
        return 0;
    }
    // Posted rather than drawn here, so that it happens after the tooltip's notice has been
    // handled; the message carries its own copy of the rectangle.
    if (m_current >= 0)
        PostPayload(m_hWnd, WM_EMOTICONS_HIGHLIGHT, PostedHighlight, new RECT(m_hoverRect), DeletePayload<RECT>);
    return 0;
}

void CEmoticons::MoveHighlight(int cell)
{
    RECT rect = CellRect(cell);
    HDC dc = GetDC();
    // The new cell is drawn before the old one is wiped, so `cell` must differ from the current
    // one or its highlight is lost again. The members change last because the wipe needs the old
    // rectangle.
    DrawHighlight(dc, rect);
    RemoveHighlight(dc, m_hoverRect);
    ReleaseDC(dc);
    m_current = cell;
    m_hoverRect = rect;
}

LRESULT CEmoticons::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
    if (wParam == VK_RETURN) {
        if (m_current >= 0)
            Pick(m_current);
        return 0;
    }
    if (wParam != VK_LEFT && wParam != VK_RIGHT && wParam != VK_UP && wParam != VK_DOWN) {
        bHandled = FALSE;
        return 0;
    }
    int cell = m_current;
    if (cell < 0) {
        cell = 0;
    } else {
        const int column = cell % kColumns, row = cell / kColumns;
        // Moves wrap within their row or column: left from 4 gives 7, right from 7 gives 4, up
        // from 1 gives 9, down from 9 gives 1.
        switch (wParam) {
        case VK_LEFT:
            cell = column == 0 ? cell + 3 : cell - 1;
            break;
        case VK_RIGHT:
            cell = column == kColumns - 1 ? cell - 3 : cell + 1;
            break;
        case VK_UP:
            cell = row == 0 ? cell + 8 : cell - 4;
            break;
        default:
            cell = row == kRows - 1 ? column : cell + 4;
            break;
        }
    }
    MoveHighlight(cell);
    return 0;
}

LRESULT CEmoticons::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
    if (wParam != VK_RETURN) {
        bHandled = FALSE;
        return 0;
    }
    if (m_current >= 0)
        Pick(m_current);
    return 0;
}

void CEmoticons::Relay(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_tooltip)
        return;
    // The tools were added without subclassing, so the tooltip learns of the mouse only from these
    // relayed messages.
    MSG relayed = {m_hWnd, msg, wParam, lParam, (DWORD)GetMessageTime(), {(short)LOWORD(lParam), (short)HIWORD(lParam)}};
    ::SendMessageW(m_tooltip, TTM_RELAYEVENT, 0, (LPARAM)&relayed);
}

LRESULT CEmoticons::OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    if (!m_tracking) {
        // Tracking ends with one WM_MOUSELEAVE, so OnMouseLeave resets the flag and the next move
        // asks again.
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
        m_tracking = TrackMouseEvent(&track) != FALSE;
    }
    POINT point = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    int cell = CellAt(point.x, point.y);
    // Moves within the highlighted cell are left out, which keeps MoveHighlight from wiping it.
    if (cell >= 0 && cell < kEmoticonCount && !PtInRect(&m_hoverRect, point))
        MoveHighlight(cell);
    Relay(msg, wParam, lParam);
    return 0;
}

LRESULT CEmoticons::OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    Relay(msg, wParam, lParam);
    int cell = CellAt((short)LOWORD(lParam), (short)HIWORD(lParam));
    if (cell >= 0 && cell < kEmoticonCount)
        Pick(cell);
    return 0;
}

LRESULT CEmoticons::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &)
{
    m_current = -1;
    SetRectEmpty(&m_hoverRect);
    m_tracking = false;
    return 0;
}

LRESULT CEmoticons::OnRelay(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
    Relay(msg, wParam, lParam);
    // The message is only watched here and goes on to its usual handling.
    bHandled = FALSE;
    return 0;
}

void CEmoticons::Pick(int cell)
{
    ShowWindow(SW_HIDE);
    if (m_notify)
        ::SendMessageW(m_notify, WM_EMOTICONS_HIDDEN, 0, 0);
    // Without a compose window the pick only closes the picker.
    if (m_compose) {
        m_compose->InsertEmoticon(cell);
        m_compose->SetFocus();
    }
}
