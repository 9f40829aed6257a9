// The broadcast list: columns and their stored widths, sorting, and the
// drawing of rows and of the column header (see bcastwnd.h).
#include "bcastwnd.h"

#include <algorithm>

#include "controls/presenceimage.h"
#include "controls/rowheight.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/bstrtext.h"

namespace {

// Rows and header are painted by hand, and the header control ties them together: OnDrawItem takes
// each cell's width from it. List items carry a CBroadcastEntry pointer as their data, which
// CompareRows and OnDrawItem cast back, so an entry must outlive its row. A column click goes
// through SortByColumn to Sort, which reorders the rows and repaints the header, where OnPaint
// reads m_sortColumn and m_sortAscending to place the mark.
const UINT kBcastCellFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
// One short of the column count: the text column has no fixed default, as its width is worked out
// from the list's client width.
const int kDefaultWidths[kBroadcastColumns - 1] = {28, 128, 100};
// 0 means no title: FillColumns then uses an empty text instead of loading a resource.
const UINT kTitles[kBroadcastColumns] = {0, IDS_COLUMN_TIME, IDS_COLUMN_SENDER, IDS_COLUMN_TEXT};

struct SortContext {
    int column;
    bool ascending;
};

// Descending order swaps the two rows instead of negating the result, so CompareBroadcasts only
// has to know ascending order.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM context)
{
    const SortContext *sort = reinterpret_cast<const SortContext *>(context);
    const CBroadcastEntry *first = reinterpret_cast<const CBroadcastEntry *>(sort->ascending ? a : b);
    const CBroadcastEntry *second = reinterpret_cast<const CBroadcastEntry *>(sort->ascending ? b : a);
    return CompareBroadcasts(*first, *second, sort->column);
}

} // namespace

void CBroadcastWnd::RestoreColumnWidths(int widths[kBroadcastColumns])
{
    RECT client = {};
    ::GetClientRect(m_list, &client);
    for (int i = 0; i < kBroadcastColumns - 1; i++)
        widths[i] = kDefaultWidths[i];
    widths[3] = client.right - GetSystemMetrics(SM_CXVSCROLL) - 228;
    // The defaults must be filled in first, because an empty or malformed stored value leaves
    // widths untouched.
    ParseColumnWidths(Text(g_prefsStore.GetBroadcastColumnWidths()), widths);
}

void CBroadcastWnd::SaveColumnWidths()
{
    HWND header = m_list ? ListView_GetHeader(m_list) : nullptr;
    if (!header)
        return;
    int widths[kBroadcastColumns];
    for (int i = 0; i < kBroadcastColumns; i++)
        widths[i] = ListView_GetColumnWidth(m_list, i);
    std::wstring value = FormatColumnWidths(widths);
    // An empty string means some column was too wide to store; the value stored earlier is then
    // kept.
    if (!value.empty())
        g_prefsStore.SetBroadcastColumnWidths(_bstr_t(value.c_str()));
}

void CBroadcastWnd::FillColumns(const int widths[kBroadcastColumns])
{
    for (int i = 0; i < kBroadcastColumns; i++) {
        // Kept in a named variable so that the pointer in pszText stays valid until the column has
        // been inserted.
        _bstr_t title = kTitles[i] ? LoadResString(kTitles[i]) : _bstr_t(L"");
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t *>(Text(title));
        column.cx = widths[i];
        column.iSubItem = i;
        ListView_InsertColumn(m_list, i, &column);
    }
}

void CBroadcastWnd::Sort()
{
    // The context may live on the stack because the sort has finished when ListView_SortItems
    // returns.
    SortContext context = {m_sortColumn, m_sortAscending};
    ListView_SortItems(m_list, CompareRows, (LPARAM)&context);
    if (HWND header = ListView_GetHeader(m_list))
        ::InvalidateRect(header, nullptr, FALSE);
}

// A repeated click flips the direction and another column starts ascending: from column 1
// ascending, a click on 1 gives 1 descending, and a click on 2 then gives 2 ascending.
void CBroadcastWnd::SortByColumn(int column)
{
    if (column < 0 || column >= kBroadcastColumns)
        return;
    if (column == m_sortColumn) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortColumn = column;
        m_sortAscending = true;
    }
    Sort();
}

LRESULT CBroadcastWnd::OnColumnClick(int, NMHDR *header, BOOL &)
{
    SortByColumn(reinterpret_cast<NMLISTVIEW *>(header)->iSubItem);
    return 0;
}

LRESULT CBroadcastWnd::OnMeasureItem(UINT, WPARAM, LPARAM lp, BOOL &bHandled)
{
    MEASUREITEMSTRUCT *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
    if (measure->CtlID != IDC_ITEM_LIST) {
        // ATL presets bHandled to TRUE; clearing it lets the message go on to other handlers.
        bHandled = FALSE;
        return FALSE;
    }
    measure->itemHeight = FontRowHeight(m_hWnd, 22);
    return TRUE;
}

LRESULT CBroadcastWnd::OnDrawItem(UINT, WPARAM, LPARAM lp, BOOL &bHandled)
{
    DRAWITEMSTRUCT *draw = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
    if (draw->CtlID != IDC_ITEM_LIST) {
        bHandled = FALSE;
        return FALSE;
    }
    const CBroadcastEntry *entry = reinterpret_cast<const CBroadcastEntry *>(draw->itemData);
    if (!entry)
        return TRUE;
    HDC dc = draw->hDC;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    const COLORREF fill = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    ::FillRect(dc, &draw->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const COLORREF oldText = ::SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const COLORREF oldBack = ::SetBkColor(dc, fill);
    // Unread rows are bold, or in the normal font when there is no bold one.
    HFONT font = !entry->read && m_boldFont ? m_boldFont : m_font.GetFont();
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;

    HWND header = ListView_GetHeader(m_list);
    // Cells are laid side by side from the row's left edge. With the default widths 28, 128 and
    // 100 and a row starting at 0, the four cells begin at 0, 28, 156 and 256.
    int x = draw->rcItem.left;
    for (int column = 0; column < kBroadcastColumns; column++) {
        RECT item = {};
        Header_GetItemRect(header, column, &item);
        const int width = item.right - item.left;
        RECT cell = {x, draw->rcItem.top, x + width, draw->rcItem.bottom};
        x += width;
        DRAWTEXTPARAMS margins = {sizeof margins, 0, 3, 3, 0};
        if (column == 0) {
            if (entry->system && m_systemImage.GetBitmap()) {
                // Keeps the image 2 pixels inside the cell on both sides. For a cell from 0 to 28
                // and a frame 16 wide, right is min(18, 26) = 18; in a cell 10 wide it is 8 and
                // the image is cut off; in one 4 wide nothing is drawn.
                const int right = std::min((int)cell.left + 2 + m_systemImage.GetFrameWidth(), (int)cell.right - 2);
                if (right > cell.left + 2) {
                    // The saved state brings back the former clip region, without which the cells
                    // after this one would be clipped away.
                    const int saved = ::SaveDC(dc);
                    ::IntersectClipRect(dc, cell.left + 2, cell.top, right, cell.bottom);
                    m_systemImage.DrawFirstFrame(dc, cell.left + 2,
                                                 cell.top + (cell.bottom - cell.top - m_systemImage.GetHeight()) / 2);
                    ::RestoreDC(dc, saved);
                }
            }
            continue;
        }
        _bstr_t text;
        if (column == 1) {
            text = entry->FormatReceived();
        } else if (column == 2) {
            // GetSender hands over a reference, released below. Availability is asked for at each
            // draw, so a repaint is enough to show a change, while the name is the one stored in
            // the entry.
            if (ITQContact *sender = entry->GetSender()) {
                RECT image = {cell.left + 2, cell.top, std::min((int)cell.left + 22, (int)cell.right - 2), cell.bottom};
                if (image.right > image.left)
                    DrawPresenceImage((TQPresenceState)ProvContactGetAvailability(sender), dc, image);
                sender->Release();
            }
            // Done even without a sender, so that the names line up. A column of 22 pixels or less
            // has no room left, and the test before DrawTextExW skips its text.
            cell.left += 22;
            text = entry->senderName;
        } else {
            text = entry->plainText;
        }
        if (cell.right > cell.left)
            ::DrawTextExW(dc, const_cast<wchar_t *>(Text(text)), -1, &cell, kBcastCellFlags, &margins);
    }
    // Comes after the fill and the texts because DrawFocusRect inverts what is already there.
    if ((draw->itemState & ODS_FOCUS) && ::GetFocus() == m_list)
        ::DrawFocusRect(dc, &draw->rcItem);
    // The DC belongs to the list, so its font and colours are put back as they were found.
    if (oldFont)
        ::SelectObject(dc, oldFont);
    ::SetBkColor(dc, oldBack);
    ::SetTextColor(dc, oldText);
    return TRUE;
}

LRESULT CBroadcastHeader::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client = {};
    GetClientRect(&client);
    ::FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // These three pens are deleted at the end, after oldPen is selected again, since a pen must
    // not be deleted while a DC holds it.
    HPEN textPen = ::CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HPEN shadowPen = ::CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN lightPen = ::CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ oldPen = ::SelectObject(dc, textPen);
    ::MoveToEx(dc, client.left, client.bottom - 1, nullptr);
    ::LineTo(dc, client.right, client.bottom - 1);
    HFONT font = (HFONT)SendMessage(WM_GETFONT);
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    const COLORREF oldText = ::SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    // The sort marks are loaded at the first paint; one that has no bitmap yet is tried again at
    // the next.
    if (!m_up.GetBitmap())
        m_up.LoadFromResources(IDB_SORT_UP, false);
    if (!m_down.GetBitmap())
        m_down.LoadFromResources(IDB_SORT_DOWN, false);

    const int count = Header_GetItemCount(m_hWnd);
    for (int n = 0; n < count; n++) {
        // Walks the columns from left to right as displayed, so the first one beyond the client
        // area ends the loop.
        const int index = Header_OrderToIndex(m_hWnd, n);
        RECT cell = {};
        Header_GetItemRect(m_hWnd, index, &cell);
        if (cell.left >= client.right)
            break;
        ::SelectObject(dc, shadowPen);
        ::MoveToEx(dc, cell.right - 1, cell.top, nullptr);
        ::LineTo(dc, cell.right - 1, cell.bottom - 1);
        ::LineTo(dc, cell.left, cell.bottom - 1);
        ::SelectObject(dc, lightPen);
        ::MoveToEx(dc, cell.left, cell.bottom - 2, nullptr);
        ::LineTo(dc, cell.left, cell.top);
        ::LineTo(dc, cell.right - 1, cell.top);
        ::SelectObject(dc, textPen);
        ::MoveToEx(dc, cell.right - 2, cell.top, nullptr);
        ::LineTo(dc, cell.right - 2, cell.bottom - 1);

        // Starts empty, so a title that cannot be read draws as no text.
        wchar_t title[128] = L"";
        HDITEMW item = {};
        item.mask = HDI_TEXT;
        item.pszText = title;
        item.cchTextMax = 128;
        Header_GetItem(m_hWnd, index, &item);
        RECT text = {cell.left + 4, cell.top, cell.right - 3, cell.bottom};
        if (m_owner && index == m_owner->m_sortColumn) {
            BitmapImage &mark = m_owner->m_sortAscending ? m_up : m_down;
            RECT measure = text;
            ::DrawTextW(dc, title, -1, &measure, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
            // The mark goes 2 pixels after the title, or against the right edge if the title is
            // long. In a cell from 28 to 156 with a mark 8 wide, a title ending at 62 puts it at
            // 64; one ending at 232 gives 155, which is pulled back to 145, and the title is cut
            // at 143.
            int x = std::min((int)measure.right, (int)text.right) + 2;
            const int width = mark.GetFrameWidth();
            if (x + width > cell.right - 3)
                x = cell.right - 3 - width;
            text.right = std::min((int)text.right, x - 2);
            if (mark.GetBitmap() && x > cell.left)
                mark.DrawFirstFrame(dc, x, cell.top + (cell.bottom - cell.top - mark.GetHeight()) / 2);
        }
        if (text.right > text.left)
            ::DrawTextW(dc, title, -1, &text, kBcastCellFlags);
    }
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldText);
    if (oldFont)
        ::SelectObject(dc, oldFont);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(textPen);
    ::DeleteObject(shadowPen);
    ::DeleteObject(lightPen);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}
