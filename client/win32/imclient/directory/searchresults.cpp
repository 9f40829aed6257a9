// The directory search results list (searchresults.h): its columns and
// their layout, sorting and drawing.
#include "searchresults.h"

#include <algorithm>
#include <windowsx.h>
#undef SubclassWindow

#include "controls/presenceimage.h"
#include "controls/rowheight.h"
#include "core/clientseams.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"

// Lists the found contacts in an owner-drawn report view whose columns the user can choose, drag,
// size and sort by. Each header item carries its column's type, a string resource id, and most of
// the code works by that type because indexes shift when columns come and go. Column 0 is a hidden
// one of type 0, so the loops over shown columns skip it. Create must run first: it attaches the
// header that the column methods read. SetupColumns restores the saved layout, and OnDestroy saves
// it. CellKey supplies a column's text for sorting, drawing and measuring alike.
CSearchResults g_searchResults;

// The position here is also the offset of the menu command: ID_RESULT_COLUMN_FIRST + 2 toggles the
// third type. Entries and command ids have to change together.
const int CSearchResults::kTypes[7] = {IDS_COLUMN_PRESENCE, IDS_COLUMN_FIRST_NAME, IDS_COLUMN_LAST_NAME,
                                       IDS_COLUMN_FULL_NAME, IDS_COLUMN_USERID,     IDS_COLUMN_DEPARTMENT,
                                       IDS_COLUMN_TITLE};

namespace {

// A title read back from the settings names the type that comes last in
// this order when two types share a title.
const int kTitleOrder[7] = {IDS_COLUMN_PRESENCE,  IDS_COLUMN_FULL_NAME,  IDS_COLUMN_USERID, IDS_COLUMN_FIRST_NAME,
                            IDS_COLUMN_LAST_NAME, IDS_COLUMN_DEPARTMENT, IDS_COLUMN_TITLE};
// The limit for both stored settings; a longer list is rejected as a whole.
const int kMaxColumns = 7;

// The parts of a comma-separated setting; runs of commas count as one.
std::vector<std::wstring> SplitSetting(const wchar_t *text)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    // The terminator is handled like a comma, so the last part is stored before the loop ends.
    // Thus \",a,,b\" gives a and b, and a null or empty text gives no parts.
    for (const wchar_t *p = text ? text : L""; ; ++p) {
        if (*p == L',' || !*p) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
            if (!*p)
                break;
        } else {
            part += *p;
        }
    }
    return parts;
}

} // namespace

bool CSearchResults::Create(HWND page, int controlId)
{
    HWND list = ::GetDlgItem(page, controlId);
    if (!list || !SubclassWindow(list))
        return false;
    // Replaces the style outright, so bits from the dialog template that aren't listed here are
    // dropped. Owner drawing makes the list ask its page to paint rows, and the page passes that
    // on to OnDrawItem.
    SetWindowLongPtrW(GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                                     LVS_NOLABELWRAP | LVS_OWNERDRAWFIXED);
    SetWindowLongPtrW(GWL_EXSTYLE, GetWindowLongPtrW(GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // Makes Windows recompute the frame, without which the new edge style would not take effect.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    ListView_SetExtendedListViewStyleEx(m_hWnd, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP,
                                        LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    RECT none = {0, 0, 0, 0};
    m_tip.Create(m_hWnd, none, nullptr, WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW);
    // Has to precede SetupColumns, which counts and tags the columns through m_header.
    m_header.Attach(ListView_GetHeader(m_hWnd), this);
    m_sortType = IDS_COLUMN_FIRST_NAME;
    m_ascending = true;
    m_suspended = false;
    SetRectEmpty(&m_cardRow);
    SetupColumns();
    Invalidate();
    return true;
}

// Gives the column's string id, 0 for the hidden column and -1 when the item can't be read.
// Callers that want a shown column therefore test for more than 0.
int CSearchResults::TypeOfColumn(int column)
{
    HDITEMW item = {};
    item.mask = HDI_LPARAM;
    if (!m_header.IsWindow() || !Header_GetItem(m_header.m_hWnd, column, &item))
        return -1;
    return static_cast<int>(item.lParam);
}

// Starts at 1 to pass over the hidden column, so -1 means that the type isn't shown.
int CSearchResults::ColumnOfType(int type)
{
    int count = m_header.IsWindow() ? Header_GetItemCount(m_header.m_hWnd) : 0;
    for (int i = 1; i < count; ++i)
        if (TypeOfColumn(i) == type)
            return i;
    return -1;
}

// Gathers the shown columns from left to right as the user sees them, which is the order that gets
// saved and that decides the first sort column.
std::vector<SearchColumnEntry> CSearchResults::ShownColumns()
{
    std::vector<SearchColumnEntry> shown;
    int count = m_header.IsWindow() ? Header_GetItemCount(m_header.m_hWnd) : 0;
    if (count <= 0)
        return shown;
    std::vector<int> order(count);
    if (!ListView_GetColumnOrderArray(m_hWnd, count, order.data()))
        for (int i = 0; i < count; ++i)
            order[i] = i;
    for (int column : order) {
        int type = TypeOfColumn(column);
        if (type <= 0)
            continue;
        SearchColumnEntry entry;
        entry.type = type;
        entry.width = ListView_GetColumnWidth(m_hWnd, column);
        entry.title = LoadResString(type);
        shown.push_back(entry);
    }
    return shown;
}

// The setting is accepted whole or not at all: one title that matches no current column title
// empties order and returns false. Titles are compared with the loaded resources, so a setting
// saved under other titles falls back to the default columns.
bool CSearchResults::LoadColumnOrder(std::vector<int> &order)
{
    order.clear();
    _bstr_t stored = g_prefsStore.GetSearchColumnOrder();
    std::vector<std::wstring> parts = SplitSetting(ItemText(stored));
    if (parts.empty() || parts.size() > kMaxColumns)
        return false;
    for (const std::wstring &part : parts) {
        int found = 0;
        // No break on a match, which is what lets the last of several equal titles win.
        for (int type : kTitleOrder)
            if (lstrcmpW(part.c_str(), ItemText(LoadResString(type))) == 0)
                found = type;
        if (!found) {
            order.clear();
            return false;
        }
        order.push_back(found);
    }
    return true;
}

bool CSearchResults::LoadColumnWidths(std::vector<int> &widths)
{
    widths.clear();
    _bstr_t stored = g_prefsStore.GetSearchColumnWidths();
    std::vector<std::wstring> parts = SplitSetting(ItemText(stored));
    if (parts.empty() || parts.size() > kMaxColumns)
        return false;
    for (const std::wstring &part : parts) {
        long value = wcstol(part.c_str(), nullptr, 10);
        // Text that isn't a number comes out of wcstol as 0 and fails here too. One bad width
        // discards them all.
        if (value < 1 || value > MAX_WIDTH) {
            widths.clear();
            return false;
        }
        widths.push_back(static_cast<int>(value));
    }
    return true;
}

void CSearchResults::SetupColumns()
{
    // Deleting index 0 moves the next column into its place, so this repeats until none is left.
    while (ListView_DeleteColumn(m_hWnd, 0))
        ;
    std::vector<int> order;
    if (!LoadColumnOrder(order)) {
        // The resource text decides whether the last name goes before the first name in the
        // default layout.
        bool lastFirst = lstrcmpW(ItemText(LoadResString(IDS_NAME_ORDER)), L"1") == 0;
        order = {IDS_COLUMN_PRESENCE, lastFirst ? IDS_COLUMN_LAST_NAME : IDS_COLUMN_FIRST_NAME,
                 lastFirst ? IDS_COLUMN_FIRST_NAME : IDS_COLUMN_LAST_NAME, IDS_COLUMN_USERID};
    }
    std::vector<int> widths;
    bool haveWidths = LoadColumnWidths(widths);
    // Must be inserted first to get index 0, on which the loops that start at 1 rely.
    InsertColumn(0, HIDDEN_WIDTH);
    // Widths belong to columns by position. With four columns and two stored widths, the last two
    // columns get DEFAULT_WIDTH.
    for (size_t i = 0; i < order.size(); ++i)
        InsertColumn(order[i], i < widths.size() ? widths[i] : DEFAULT_WIDTH);
    if (!haveWidths)
        FitColumns();
}

void CSearchResults::FitColumns()
{
    RECT client;
    GetClientRect(&client);
    // Keeps room for a vertical scroll bar, so its appearance doesn't force a horizontal one.
    const int width = client.right - GetSystemMetrics(SM_CXVSCROLL);
    int count = Header_GetItemCount(m_header.m_hWnd);
    int shown = count - 1;
    if (shown <= 0)
        return;
    // The presence column has a fixed width and the others share the rest equally. Without it, a
    // usable width of 400 gives four columns 100 each; whole-number division may leave a few
    // pixels over.
    const bool presence = ColumnOfType(IDS_COLUMN_PRESENCE) >= 0;
    for (int column = 1; column < count; ++column) {
        int w;
        if (presence && TypeOfColumn(column) == IDS_COLUMN_PRESENCE)
            w = PRESENCE_WIDTH;
        else if (presence)
            w = (width - PRESENCE_WIDTH) / (shown - 1); // shown > 1 here: another column exists
        else
            w = width / shown;
        ListView_SetColumnWidth(m_hWnd, column, w);
    }
}

void CSearchResults::InsertColumn(int type, int width)
{
    // The count before the insert is the new column's index, so it always goes to the right end.
    const int index = Header_GetItemCount(m_header.m_hWnd);
    _bstr_t title = type ? LoadResString(type) : _bstr_t(L"X");
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_ORDER;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t *>(ItemText(title));
    column.cx = width;
    column.iSubItem = index;
    column.iOrder = index;
    int at = static_cast<int>(SendMessageW(LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)));
    if (at < 0)
        return;
    // A list view column has no field for private data, so the type is put on the header item
    // behind it. TypeOfColumn reads it back from there.
    HDITEMW item = {};
    item.mask = HDI_LPARAM;
    item.lParam = type;
    Header_SetItem(m_header.m_hWnd, at, &item);
}

void CSearchResults::RemoveColumn(int type)
{
    m_suspended = true;
    // Runs backwards so that a deletion doesn't shift the columns still to be looked at, and stops
    // at 1 to keep the hidden one.
    for (int column = Header_GetItemCount(m_header.m_hWnd) - 1; column >= 1; --column)
        if (TypeOfColumn(column) == type)
            ListView_DeleteColumn(m_hWnd, column);
    m_suspended = false;
}

// Adds the column if it is missing and removes it if it is shown. OnCommand also passes ids above
// the column range, and for those just the repainting at the end happens.
void CSearchResults::OnToggleColumn(UINT command)
{
    if (command >= ID_RESULT_COLUMN_FIRST && command <= ID_RESULT_COLUMN_LAST) {
        int type = kTypes[command - ID_RESULT_COLUMN_FIRST];
        if (ColumnOfType(type) >= 0)
            RemoveColumn(type);
        else
            InsertColumn(type, type == IDS_COLUMN_PRESENCE ? PRESENCE_WIDTH : 50);
    }
    Invalidate();
    if (m_header.IsWindow())
        m_header.Invalidate();
}

void CSearchResults::ShowColumnChooser(POINT screen)
{
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < 7; ++i) {
        UINT flags = MF_STRING | (ColumnOfType(kTypes[i]) >= 0 ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuW(menu, flags, ID_RESULT_COLUMN_FIRST + i, ItemText(LoadResString(kTypes[i])));
    }
    // The list itself is the menu's owner, so the choice comes back to its OnCommand.
    g_clientSeams.trackPopupMenu(menu, TPM_LEFTBUTTON, screen.x + 1, screen.y + 1, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
}

void CSearchResults::SaveColumnLayout()
{
    std::vector<SearchColumnEntry> shown = ShownColumns();
    // One overlong width cancels the save and leaves the earlier settings in place, since
    // LoadColumnWidths would reject the new ones.
    for (const SearchColumnEntry &c : shown)
        if (c.width > MAX_WIDTH)
            return;
    std::wstring titles, widths;
    for (const SearchColumnEntry &c : shown) {
        // Titles and widths are written in step, as they are matched by position when read:
        // \"80,120\" holds the widths of the first and the second title.
        if (!titles.empty()) {
            titles += L",";
            widths += L",";
        }
        titles += ItemText(c.title);
        widths += std::to_wstring(c.width);
    }
    g_prefsStore.SetSearchColumnOrder(titles.c_str());
    g_prefsStore.SetSearchColumnWidths(widths.c_str());
}

// Returns the text a cell is drawn with, which is also its sort key; for presence it is a letter
// used for sorting only.
std::wstring CSearchResults::CellKey(ITQContact *contact, int type)
{
    switch (type) {
    case IDS_COLUMN_PRESENCE:
        switch (ProvContactGetAvailability(contact)) {
        // The letters set the ascending order: available, busy, away or idle, unknown or blocked,
        // offline. States that share a letter compare as equal.
        case TQPrsAvailable: return L"A";
        case TQPrsBusy: return L"B";
        case TQPrsAway:
        case TQPrsIdle: return L"C";
        case TQPrsUnknown:
        case TQPrsBlocked: return L"X";
        case TQPrsOffline: return L"Y";
        default: return L"Z";
        }
    case IDS_COLUMN_FIRST_NAME: return ItemText(ProvContactGetFirstName(contact));
    case IDS_COLUMN_LAST_NAME: return ItemText(ProvContactGetLastName(contact));
    case IDS_COLUMN_FULL_NAME: return ItemText(ProvContactGetFullName(contact));
    case IDS_COLUMN_USERID: return ItemText(ProvContactGetDisplayUserID(contact));
    case IDS_COLUMN_DEPARTMENT: return ItemText(ProvContactGetDepartment(contact));
    case IDS_COLUMN_TITLE: return ItemText(ProvContactGetTitle(contact));
    default: return std::wstring();
    }
}

// Returns the row's own pointer without adding a reference, so it is good only while the row
// exists. Null means that there is no such row.
ITQContact *CSearchResults::ContactAt(int row)
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!IsWindow() || !ListView_GetItem(m_hWnd, &item))
        return nullptr;
    return reinterpret_cast<ITQContact *>(item.lParam);
}

// The list view passes the lParam values of two rows, which are contact pointers, and m_keys is
// looked up by them. A row without a key counts as equal to any other.
int CALLBACK CSearchResults::CompareResultRows(LPARAM a, LPARAM b, LPARAM self)
{
    CSearchResults *list = reinterpret_cast<CSearchResults *>(self);
    if (list->m_suspended)
        return 0;
    auto ka = list->m_keys.find(a), kb = list->m_keys.find(b);
    if (ka == list->m_keys.end() || kb == list->m_keys.end())
        return 0;
    int c = lstrcmpW(ka->second.c_str(), kb->second.c_str());
    return list->m_ascending ? c : -c;
}

void CSearchResults::Sort()
{
    if (!IsWindow() || m_suspended)
        return;
    // The key column: the sort type's, else the first shown one.
    int type = m_sortType;
    // The sort column may have been removed since. With no column shown the type becomes 0, and
    // CellKey gives empty keys for it.
    if (ColumnOfType(type) < 0) {
        std::vector<SearchColumnEntry> shown = ShownColumns();
        type = shown.empty() ? 0 : shown.front().type;
    }
    // Each row's key is read once for the whole sort.
    m_keys.clear();
    int count = ListView_GetItemCount(m_hWnd);
    for (int i = 0; i < count; ++i)
        if (ITQContact *contact = ContactAt(i))
            m_keys[reinterpret_cast<LPARAM>(contact)] = CellKey(contact, type);
    ListView_SortItems(m_hWnd, CompareResultRows, reinterpret_cast<LPARAM>(this));
    // The keys are tied to contact pointers, which mean nothing once their rows are deleted, so
    // none are kept after the sort.
    m_keys.clear();
    // The header draws the sort arrow and has to follow the new column or direction.
    if (m_header.IsWindow())
        m_header.Invalidate();
}

void CSearchResults::SortByColumn(int column)
{
    int type = TypeOfColumn(column);
    if (type <= 0)
        return;
    // A first click on Department sorts it ascending, a second click descending; a click on
    // another column starts ascending again.
    if (type == m_sortType) {
        m_ascending = !m_ascending;
    } else {
        m_sortType = type;
        m_ascending = true;
    }
    Sort();
}

void CSearchResults::SortByFirstColumn()
{
    std::vector<SearchColumnEntry> shown = ShownColumns();
    if (shown.empty())
        return;
    // Presence is passed over in favour of the second shown column, unless it is the only one.
    m_sortType = shown[0].type == IDS_COLUMN_PRESENCE && shown.size() > 1 ? shown[1].type : shown[0].type;
    m_ascending = true;
    Sort();
}

// The argument is reversed from what the name suggests: true stops drawing and sorting, false
// allows them again. Turning it back on doesn't sort by itself.
void CSearchResults::SetRedraw(bool off)
{
    SendMessageW(WM_SETREDRAW, off ? FALSE : TRUE, 0);
    m_suspended = off;
}

// Index -1 addresses all rows at once.
void CSearchResults::SelectAll() { ListView_SetItemState(m_hWnd, -1, LVIS_SELECTED, LVIS_SELECTED); }

void CSearchResults::OnDrawItem(const DRAWITEMSTRUCT *draw)
{
    // An item id of -1 comes with an empty list and has no row to draw.
    if (!draw || static_cast<int>(draw->itemID) < 0)
        return;
    ITQContact *contact = reinterpret_cast<ITQContact *>(draw->itemData);
    if (!contact)
        contact = ContactAt(draw->itemID);
    if (!contact)
        return;
    HDC dc = draw->hDC;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &draw->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    COLORREF oldText = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    int count = Header_GetItemCount(m_header.m_hWnd);
    std::vector<int> order(count > 0 ? count : 0);
    if (count > 0 && !ListView_GetColumnOrderArray(m_hWnd, count, order.data()))
        for (int i = 0; i < count; ++i)
            order[i] = i;
    // Starts at the row's left edge, which already includes horizontal scrolling, and moves on by
    // every column's width, also for those not drawn. Leaving out a skipped column would put the
    // following cells out of line with the header.
    int x = draw->rcItem.left;
    for (int column : order) {
        int width = ListView_GetColumnWidth(m_hWnd, column);
        int type = TypeOfColumn(column);
        RECT cell = {x, draw->rcItem.top, x + width, draw->rcItem.bottom};
        x += width;
        if (type <= 0 || width <= 0)
            continue;
        if (type == IDS_COLUMN_PRESENCE) {
            // The picture gets at most 20 pixels: in a cell from 0 to 60 it spans 2 to 22, in one
            // from 0 to 15 it ends at 13.
            RECT picture = {cell.left + 2, cell.top, std::min(cell.right - 2, cell.left + 22), cell.bottom};
            DrawPresenceImage(ProvContactGetAvailability(contact), dc, picture);
            continue;
        }
        std::wstring text = CellKey(contact, type);
        // Leaves 3 pixels free on the left and the right; GetBestColumnWidth allows for them.
        DRAWTEXTPARAMS margins = {sizeof(margins), 4, 3, 3, 0};
        DrawTextExW(dc, &text[0], static_cast<int>(text.size()), &cell,
                    DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER, &margins);
    }
    if ((draw->itemState & ODS_FOCUS) && GetFocus() == m_hWnd)
        DrawFocusRect(dc, &draw->rcItem);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
}

void CSearchResults::OnMeasureItem(MEASUREITEMSTRUCT *measure)
{
    if (!measure)
        return;
    HWND list = m_hWnd;
    measure->itemHeight = FontRowHeight(list, 22);
    RECT client = {0, 0, 0, 0};
    if (list)
        ::GetClientRect(list, &client);
    measure->itemWidth = client.right;
}

ITQContact *CSearchResults::HitTest(int x, int y, RECT *bounds)
{
    LVHITTESTINFO hit = {};
    hit.pt = {x, y};
    int row = ListView_HitTest(m_hWnd, &hit);
    // A point on a row but off its icon and label counts as a miss, and bounds is then left unset.
    if (row < 0 || !(hit.flags & (LVHT_ONITEMICON | LVHT_ONITEMLABEL)))
        return nullptr;
    if (bounds)
        ListView_GetItemRect(m_hWnd, row, bounds, LVIR_BOUNDS);
    return ContactAt(row);
}

int CSearchResults::GetBestColumnWidth(int column)
{
    int type = TypeOfColumn(column);
    if (type == IDS_COLUMN_PRESENCE)
        return PRESENCE_WIDTH;
    HDC dc = ::GetDC(m_header.m_hWnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(m_header.SendMessage(WM_GETFONT)));
    auto measure = [dc](const std::wstring &text) {
        RECT r = {0, 0, 0, 0};
        DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
        return static_cast<int>(r.right - r.left);
    };
    // The extra 22 pixels hold the title's insets and the sort arrow. Paint needs 4 before the
    // title, 2 before the arrow and 3 after it, so an arrow up to 13 wide fits.
    int best = measure(ItemText(LoadResString(type))) + 22;
    int count = ListView_GetItemCount(m_hWnd);
    for (int i = 0; i < count; ++i)
        if (ITQContact *contact = ContactAt(i))
            best = std::max(best, measure(CellKey(contact, type)) + 8);
    SelectObject(dc, old);
    ::ReleaseDC(m_header.m_hWnd, dc);
    return best;
}

LRESULT CSearchResults::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &handled)
{
    handled = FALSE;
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Windows reports the mouse leaving once per request, so tracking is asked for again after
    // OnMouseLeave has cleared the flag.
    if (!m_tracking) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
        m_tracking = TrackMouseEvent(&track) != FALSE;
    }
    ::KillTimer(m_hWnd, TIMER_HOVER);
    // Each move restarts the wait, so the timer fires only once the pointer rests. Inside
    // m_cardRow no new wait begins, so a card that timed out doesn't return until the pointer has
    // left that row.
    if (!m_tip.IsShown() && !PtInRect(&m_cardRow, pt)) {
        // Stays at 400 if the system setting can't be read.
        UINT hover = 400;
        SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0);
        m_hoverTimer = ::SetTimer(m_hWnd, TIMER_HOVER, hover, nullptr);
    } else if (m_tip.IsShown() && !PtInRect(&m_cardRow, pt)) {
        m_tip.Hide();
    }
    return 0;
}

LRESULT CSearchResults::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &handled)
{
    handled = FALSE;
    m_tracking = false;
    ::KillTimer(m_hWnd, TIMER_HOVER);
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    // The pointer can leave the list while still over the row, for instance onto the card itself;
    // the card then stays.
    if (!PtInRect(&m_cardRow, pt))
        m_tip.Hide();
    SetRectEmpty(&m_cardRow);
    return 0;
}

LRESULT CSearchResults::OnTimer(UINT, WPARAM id, LPARAM, BOOL &handled)
{
    if (id != TIMER_HOVER) {
        handled = FALSE;
        return 0;
    }
    ::KillTimer(m_hWnd, TIMER_HOVER);
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    RECT client;
    GetClientRect(&client);
    RECT bounds;
    // The pointer is read anew when the timer fires, and bounds is used only if a contact was hit.
    ITQContact *contact = PtInRect(&client, pt) ? HitTest(pt.x, pt.y, &bounds) : nullptr;
    if (contact) {
        m_cardRow = bounds;
        m_tip.ShowForContact(contact);
    } else {
        SetRectEmpty(&m_cardRow);
    }
    return 0;
}

LRESULT CSearchResults::OnButton(UINT, WPARAM, LPARAM, BOOL &handled)
{
    m_tip.Hide();
    ::KillTimer(m_hWnd, TIMER_HOVER);
    // The list must still see the click to select rows.
    handled = FALSE;
    return 0;
}

LRESULT CSearchResults::OnDoubleClick(UINT, WPARAM keys, LPARAM, BOOL &handled)
{
    handled = FALSE;
    // With Shift or Ctrl the clicks are changing the selection, so they don't finish the wizard.
    if (ListView_GetSelectedCount(m_hWnd) == 1 && !(keys & (MK_SHIFT | MK_CONTROL)))
        ::SendMessageW(GetParent(), WM_COMMAND, IDOK, 0);
    return 0;
}

LRESULT CSearchResults::OnContextMenu(UINT, WPARAM, LPARAM, BOOL &)
{
    m_tip.Hide();
    ::KillTimer(m_hWnd, TIMER_HOVER);
    POINT pt;
    GetCursorPos(&pt);
    HMENU bar = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_SEARCH_RESULTS));
    if (!bar)
        return 0;
    // The page is the owner here, so its procedure gets the chosen command. Destroying the bar
    // afterwards destroys the submenu too.
    g_clientSeams.trackPopupMenu(GetSubMenu(bar, 0), TPM_LEFTBUTTON, pt.x + 1, pt.y + 1, 0, GetParent(), nullptr);
    DestroyMenu(bar);
    return 0;
}

LRESULT CSearchResults::OnKeyDown(UINT, WPARAM key, LPARAM, BOOL &handled)
{
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    // Just the keys that move through the rows reach the list; others stop here.
    case VK_DOWN: handled = FALSE; break;
    default: break;
    }
    return 0;
}

LRESULT CSearchResults::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL &handled)
{
    UINT id = LOWORD(wParam);
    if (id >= ID_RESULT_COLUMN_FIRST && id <= ID_RESULT_REPAINT_LAST)
        OnToggleColumn(id);
    else
        handled = FALSE;
    return 0;
}

LRESULT CSearchResults::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    handled = FALSE;
    ::KillTimer(m_hWnd, TIMER_HOVER);
    // Saved now because the header still exists at this point; the child windows are destroyed
    // after their parent gets this message.
    SaveColumnLayout();
    return 0;
}
