// The results list's header (searchresults.h): it paints its columns with
// the sort column's arrow, keeps the hidden first column out of reach,
// sizes a column to its contents on a double click on its divider and
// opens the column chooser.
#include "searchresults.h"

#include <windowsx.h>
#undef SubclassWindow

#include <algorithm>
#include <vector>

#include "controls/bitmapimage.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

// Draws the results list's header itself and filters its mouse input. Attach ties the header
// window to its CSearchResults, whose TypeOfColumn tells the painting and the hit testing which
// column is the hidden one. The left button handlers keep m_pressed for Paint and let the message
// through, so the header still does its own clicks and drags. OnHitTest leaves m_overHidden set
// for the OnSetCursor call that comes after it.
void CResultsHeader::Attach(HWND header, CSearchResults *list)
{
    m_list = list;
    m_pressed = -1;
    m_overHidden = false;
    if (header)
        SubclassWindow(header);
}

int CResultsHeader::DividerAt(POINT pt)
{
    HDHITTESTINFO hit = {};
    hit.pt = pt;
    SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? hit.iItem : -1;
}

LRESULT CResultsHeader::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

void CResultsHeader::Paint(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT bottom = {client.left, client.bottom - 1, client.right, client.bottom};
    FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNTEXT));
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkMode(dc, TRANSPARENT);
    int count = Header_GetItemCount(m_hWnd);
    // Filled with column indexes in display order, which differs from index order once the user
    // has dragged a column. If the header can't tell the order, index order stands in.
    std::vector<int> order(count > 0 ? count : 0);
    if (count > 0 && !Header_GetOrderArray(m_hWnd, count, order.data()))
        for (int i = 0; i < count; ++i)
            order[i] = i;
    // Loaded at first use and kept for later paints. If an arrow doesn't load, the title is still
    // drawn without it.
    static BitmapImage up, down;
    for (int column : order) {
        RECT r;
        if (!Header_GetItemRect(m_hWnd, column, &r))
            continue;
        // Columns come left to right here, so once one starts beyond the right edge the rest do
        // too.
        if (r.left >= client.right)
            break;
        int type = m_list ? m_list->TypeOfColumn(column) : 0;
        // Type 0 marks the hidden column and -1 one that can't be read; neither is drawn, nor is a
        // column without width.
        if (type <= 0 || r.right <= r.left)
            continue;
        int shift = 0;
        if (column == m_pressed) {
            HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
            FrameRect(dc, &r, shadow);
            shift = 1;
        } else {
            RECT edge = {r.left, r.top, r.right, r.top + 1};
            FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            edge = {r.left, r.top, r.left + 1, r.bottom};
            FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            edge = {r.right - 2, r.top + 1, r.right - 1, r.bottom - 1};
            FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
            edge = {r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1};
            FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
            edge = {r.right - 1, r.top, r.right, r.bottom};
            FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNTEXT));
        }
        _bstr_t title = LoadResString(type);
        RECT text = {r.left + 4 + shift, r.top + shift, r.right - 3 + shift, r.bottom + shift};
        if (m_list && type == m_list->SortType()) {
            BitmapImage &arrow = m_list->SortAscending() ? up : down;
            if (!arrow.GetBitmap())
                arrow.LoadFromResources(m_list->SortAscending() ? IDB_SORT_UP : IDB_SORT_DOWN, false);
            if (arrow.GetBitmap()) {
                RECT measure = text;
                DrawTextW(dc, ItemText(title), -1, &measure, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
                // The arrow sits 2 pixels after the title but stays 3 pixels inside the column.
                // With a column from 0 to 100, a 9 pixel arrow and a title ending at 64, x is
                // min(66, 88) = 66; a title ending at 94 gives 88, and the text is then cut at 86.
                int x = std::min(static_cast<int>(measure.right) + 2, static_cast<int>(r.right) - 3 - arrow.GetWidth());
                // A title that leaves no room for the arrow is shortened.
                if (x < measure.right + 2)
                    text.right = x - 2;
                if (x > r.left)
                    arrow.DrawFirstFrame(dc, x, r.top + (r.bottom - r.top - arrow.GetHeight()) / 2);
            }
        }
        DrawTextW(dc, ItemText(title), -1, &text, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    }
    SelectObject(dc, oldFont);
}

LRESULT CResultsHeader::OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL &handled)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HDHITTESTINFO hit = {};
    hit.pt = pt;
    SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // A press on a divider starts a resize, so no column is drawn as pressed then.
    m_pressed = (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? -1 : hit.iItem;
    Invalidate();
    handled = FALSE;
    return 0;
}

LRESULT CResultsHeader::OnButtonUp(UINT, WPARAM, LPARAM, BOOL &handled)
{
    m_pressed = -1;
    Invalidate();
    handled = FALSE;
    return 0;
}

LRESULT CResultsHeader::OnDoubleClick(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int column = DividerAt(pt);
    // Above 0 rules out both DividerAt's -1 for no divider and the hidden column, which is index
    // 0.
    if (column > 0 && m_list)
        ListView_SetColumnWidth(m_list->m_hWnd, column, m_list->GetBestColumnWidth(column));
    return 0;
}

LRESULT CResultsHeader::OnHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(&pt);
    HDHITTESTINFO hit = {};
    hit.pt = pt;
    SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // HTNOWHERE keeps the mouse from acting on the hidden column, so it can't be clicked, dragged
    // or widened by its divider.
    if (m_list && hit.iItem >= 0 && m_list->TypeOfColumn(hit.iItem) == 0) {
        m_overHidden = true;
        return HTNOWHERE;
    }
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CResultsHeader::OnSetCursor(UINT, WPARAM, LPARAM, BOOL &handled)
{
    if (!m_overHidden) {
        handled = FALSE;
        return 0;
    }
    // The flag serves one cursor request and is then cleared; the next hit test over the hidden
    // column sets it again.
    m_overHidden = false;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
}

LRESULT CResultsHeader::OnRightButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(&pt);
    if (m_list)
        m_list->ShowColumnChooser(pt);
    return 0;
}
