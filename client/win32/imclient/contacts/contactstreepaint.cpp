// The contact tree's painting, row geometry, fonts, scrolling, the
// empty-list button and the tree-view queries answered from its rows.
#include "contactstree.h"

#include <algorithm>
#include <commctrl.h>

#include "controls/bitmapimage.h"
#include "core/clientseams.h"
#include "util/clutilcolors.h"
#include "settings/prefsstore.h"
#include "controls/presenceimage.h"
#include "provcalls.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

namespace {

// Hosts a subclassed tree-view control but lays out, draws, scrolls and answers queries for the
// rows itself. Draw gives each row it paints a rectangle, and hit testing, row repaints and
// rectangle queries rely on those rectangles, so they reflect the last drawing. The first visible
// row is held as an index and the horizontal offset in pixels; scrolling changes these, updates
// the bars and repaints. Fonts must exist before the row height is measured, and the row height
// before the page and the scroll range are worked out.
const int TOP_MARGIN = 5;
const int TEXT_LEFT = 10;
const COLORREF HIGHLIGHT = RGB(1, 169, 231);
const COLORREF GREY_TEXT = RGB(128, 128, 128);

// Both pictures are loaded on first use and kept in statics. If a load leaves no bitmap, the next
// call tries again.
BitmapImage &FolderImage(bool expanded)
{
    static BitmapImage open, closed;
    BitmapImage &image = expanded ? open : closed;
    if (!image.GetBitmap())
        image.LoadFromResources(expanded ? IDB_FOLDER_EXPANDED : IDB_FOLDER_COLLAPSED, false);
    return image;
}

COLORREF TextColor() { return WindowsColorsMode ? GetSysColor(COLOR_BTNTEXT) : RGB(0, 0, 0); }

} // namespace

// Returns null if the window already exists or a step fails; a control that cannot be subclassed
// is destroyed, so none is left behind without these handlers.
HWND CContactsTree::Create(HWND parent, const RECT &rect, UINT id)
{
    if (m_hWnd)
        return nullptr;
    m_owner = parent;
    // Registers the tree-view class, which must be done before a window of that class can be
    // created.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | TVS_DISABLEDRAGDROP |
                        TVS_SHOWSELALWAYS | TVS_NOTOOLTIPS;
    HWND tree = ::CreateWindowExW(WS_EX_TRANSPARENT, WC_TREEVIEWW, L"TQContactsTree", style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), tqatl::ModuleInstance(),
                                  nullptr);
    if (!tree)
        return nullptr;
    if (!SubclassWindow(tree)) {
        ::DestroyWindow(tree);
        return nullptr;
    }
    CreateActionButton();
    return m_hWnd;
}

// Does the whole setup after subclassing, not just the button. MakeFonts has to come before
// MeasureRowHeight, which selects the normal font.
void CContactsTree::CreateActionButton()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    m_user = user;
    m_tip.Create(m_hWnd);
    ::SetTimer(m_hWnd, TIMER_ANNOUNCE, 5000, nullptr);
    RegisterDropTarget();
    MakeFonts();
    RECT none = {0, 0, 0, 0};
    m_emptyButton.SetTextId(IDS_EMPTY_LIST_ADD);
    m_emptyButton.SetImageId(IDB_ACTION_ADD_CONTACT);
    // Created hidden and without a size; UpdateEmptyListButton places and shows it when the list
    // is empty.
    m_emptyButton.Create(m_hWnd, none, nullptr, WS_CHILD, 0, EMPTY_LIST_BUTTON);
    MeasureRowHeight();
    ResetHorizontalRange();
}

void CContactsTree::MeasureRowHeight()
{
    HDC dc = GetDC();
    // GetRowHeight measures in whatever font the DC holds, so the normal font is selected first.
    HGDIOBJ old = SelectObject(dc, m_fontNormal);
    GetRowHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(dc);
}

LRESULT CContactsTree::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    // The tree view frees its own data as well.
    handled = FALSE;
    // The rename and the drop target end first, while the items still exist.
    EndRename();
    RevokeDropTarget();
    DeleteItems();
    FreeFonts();
    ::KillTimer(m_hWnd, TIMER_HOVER);
    g_clientSeams.killTimer(m_hWnd, TIMER_TYPEAHEAD);
    ::KillTimer(m_hWnd, TIMER_ANNOUNCE);
    ::KillTimer(m_hWnd, TIMER_REPAINT);
    m_repaintPending = false;
    if (m_tip.IsWindow())
        m_tip.DestroyWindow();
    // This reference is counted by hand, so it is released explicitly before the pointer is
    // cleared.
    if (m_root)
        m_root->Release();
    m_root = nullptr;
    m_user = nullptr;
    return 0;
}

// Nulls each handle after deleting it, so it can run before any font exists and again from
// MakeFonts and OnDestroy.
void CContactsTree::FreeFonts()
{
    for (HFONT *font : {&m_fontNormal, &m_fontAvailable, &m_fontIgnored, &m_fontOffline}) {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
}

void CContactsTree::MakeFonts()
{
    FreeFonts();
    LOGFONTW font = {};
    font.lfHeight = g_prefsStore.GetContactsFontHeight();
    font.lfCharSet = static_cast<BYTE>(g_prefsStore.GetContactsFontCharset());
    font.lfPitchAndFamily = static_cast<BYTE>(g_prefsStore.GetContactsFontPitchAndFamily());
    font.lfWeight = FW_NORMAL;
    // Cuts a long face name to 31 characters and the closing null, the most a LOGFONT holds.
    lstrcpynW(font.lfFaceName, ItemText(g_prefsStore.GetContactsFontName()), LF_FACESIZE);
    m_fontNormal = CreateFontIndirectW(&font);
    // The other fonts start from what the normal font reports of itself and differ only in weight
    // or strikeout.
    GetObjectW(m_fontNormal, sizeof(font), &font);
    font.lfWeight = FW_BOLD;
    m_fontAvailable = CreateFontIndirectW(&font);
    // The weight goes back to normal after the bold font, and strikeout is set last, so neither
    // reaches the offline font.
    font.lfWeight = FW_NORMAL;
    m_fontOffline = CreateFontIndirectW(&font);
    font.lfStrikeOut = TRUE;
    m_fontIgnored = CreateFontIndirectW(&font);
}

// The fonts come from the settings, whatever font the message names; the
// rows and the page follow the new row height at once.
LRESULT CContactsTree::OnSetFont(UINT, WPARAM, LPARAM, BOOL &)
{
    MakeFonts();
    // The height comes before the scroll range, because PageRows divides by it.
    MeasureRowHeight();
    UpdateScrollRange();
    Invalidate(true);
    return 0;
}

int CContactsTree::RightsImageFrame(const ContactTreeItem *item) { return RightsFrame(item->rights); }

// The first matching bit in this order wins, whatever lower bits are set: 0x18 gives frame 1 and
// 0x03 gives frame 3. With none of the four bits the frame is 3 as well.
int CContactsTree::RightsFrame(long rights)
{
    if (rights & 0x10)
        return 1;
    if (rights & 0x08)
        return 0;
    if (rights & 0x02)
        return 3;
    if (rights & 0x01)
        return 2;
    return 3;
}

// The order sets the priority: ignored beats offline, and offline beats available. An invited
// contact that is available keeps the normal font.
HFONT CContactsTree::FontForRow(ContactTreeItem *item)
{
    if (item->ignored)
        return m_fontIgnored;
    if (IsOfflineLike(item->presence))
        return m_fontOffline;
    if (item->presence == TQPrsAvailable && !item->invited)
        return m_fontAvailable;
    return m_fontNormal;
}

// Measures in the font selected in `dc`, or in the window's own DC when `dc` is null, and stores
// the result in m_rowHeight for the paging and drawing code. A text height of 16 gives 22, one of
// 30 stays 30.
int CContactsTree::GetRowHeight(HDC dc)
{
    HDC own = dc ? nullptr : GetDC();
    RECT measure = {0, 0, 0, 0};
    DrawTextW(dc ? dc : own, L"Sample", -1, &measure, DT_CALCRECT | DT_SINGLELINE);
    if (own)
        ReleaseDC(own);
    m_rowHeight = std::max(22, static_cast<int>(measure.bottom - measure.top));
    return m_rowHeight;
}

bool CContactsTree::ScreenReaderRunning()
{
    BOOL reader = FALSE;
    SystemParametersInfoW(SPI_GETSCREENREADER, 0, &reader, 0);
    return reader != FALSE;
}

_bstr_t CContactsTree::AvailableText() const
{
    // During a load the text is taken from the member, so the string resource is not loaded again
    // for each row.
    return m_measureDc ? m_availableText : LoadResString(IDS_PRESENCE_AVAILABLE);
}

// Rebuilds the text shown after a contact's name and widens the horizontal range if the row now
// needs it. It must run again after a change of name, presence, status text or mobile state, since
// drawing uses the stored suffix.
void CContactsTree::UpdateItemText(ContactTreeItem *item)
{
    // Cleared first, so folders and contacts with nothing to show end up without a suffix.
    item->suffix = L"";
    if (item->kind == ContactTreeItem::KIND_CONTACT) {
        // An offline contact is never mobile: the provider is not asked.
        long mobile = IsOfflineLike(item->presence) ? (item->mobile = 0) : item->RefreshMobile();
        TQPresenceState p = item->presence;
        bool busyLike = p == TQPrsBusy || p == TQPrsAway || p == TQPrsIdle;
        // An available contact shows its status only when it differs from the standard text; busy,
        // away, idle and invited contacts show theirs regardless.
        bool showText = item->invited || busyLike ||
                        (p == TQPrsAvailable && lstrcmpW(ItemText(item->statusText), ItemText(AvailableText())) != 0);
        // A fill reads the setting once for all its rows.
        if (!showText)
            showText = m_measureDc ? m_screenReader : ScreenReaderRunning();
        if (showText || mobile) {
            // With the status text "Lunch" the suffix is "(Lunch)"; a mobile contact gets a slash
            // and the mobile word after it, or that word alone in the brackets when no status is
            // shown.
            _bstr_t suffix(L"(");
            if (showText)
                suffix += item->statusText;
            if (showText && mobile)
                suffix += L"/";
            if (mobile)
                suffix += LoadResString(IDS_MOBILE);
            suffix += L")";
            item->suffix = suffix;
        }
    }
    if (!IsWindow())
        return;
    // Width of the row for the horizontal range, measured in the DC kept
    // for a load (one DC for thousands of rows) or in a DC of its own.
    HDC dc = m_measureDc ? m_measureDc : GetDC();
    // Measured in the row's own font, since bold text is wider than normal text.
    HGDIOBJ old = SelectObject(dc, FontForRow(item));
    _bstr_t text = item->name;
    if (item->suffix.length()) {
        text += L" ";
        text += item->suffix;
    }
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, ItemText(text), static_cast<int>(text.length()), &size);
    SelectObject(dc, old);
    if (!m_measureDc)
        ReleaseDC(dc);
    // For text 200 pixels wide and m_participantsB unset, a top-level row needs 278 - INDENT and a
    // contact within a folder 278.
    int width = size.cx + 78 - (m_participantsB ? 0 : INDENT);
    if (item->kind == ContactTreeItem::KIND_CONTACT && item->parent)
        width += INDENT;
    // The widest row only grows here; a narrower text does not shrink the range, which starts
    // afresh in ResetHorizontalRange.
    if (width > m_widest) {
        m_widest = width;
        SCROLLINFO info = {sizeof(info), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
        RECT client;
        GetClientRect(&client);
        // A range within the client width shows no scroll bar: it is not set.
        int current = ::GetScrollInfo(m_hWnd, SB_HORZ, &info) ? std::max(info.nMax, static_cast<int>(client.right))
                                                               : client.right;
        // The range is raised only when the row exceeds both the present range and the client
        // width.
        if (width > current) {
            SCROLLINFO range = {sizeof(range), SIF_RANGE, 0, width, 0, 0, 0};
            ::SetScrollInfo(m_hWnd, SB_HORZ, &range, TRUE);
        }
    }
}

void CContactsTree::ResetHorizontalRange()
{
    // Both values are reset even without a window, so that a later fill measures from zero.
    m_widest = 0;
    m_hpos = 0;
    if (!IsWindow())
        return;
    SCROLLINFO range = {sizeof(range), SIF_RANGE | SIF_POS, 0, 0, 0, 0, 0};
    ::SetScrollInfo(m_hWnd, SB_HORZ, &range, TRUE);
}

// Starts at the first visible row and stops at the first empty rectangle, because Draw fills
// rectangles from m_top without gaps and empties all others. Returns null below the last painted
// row.
ContactTreeItem *CContactsTree::RowFromPoint(POINT pt)
{
    for (size_t i = m_top; i < m_rows.size(); ++i) {
        RECT r = m_rows[i]->rect;
        if (IsRectEmpty(&r))
            break;
        // Widens a copy to the window's left edge, so a click in the indent still finds the row;
        // the stored rectangle keeps its own left side.
        r.left = 0;
        if (PtInRect(&r, pt))
            return m_rows[i];
    }
    return nullptr;
}

int CContactsTree::PageRows()
{
    RECT client = {0, 0, 0, 0};
    if (IsWindow())
        GetClientRect(&client);
    int height = client.bottom - client.top - TOP_MARGIN;
    if (m_rowHeight <= 0 || height <= 0)
        return 0;
    // Rounds up, so a row cut off at the bottom counts: 100 pixels with rows of 22 give (100 + 21)
    // / 22 = 5.
    return (height + m_rowHeight - 1) / m_rowHeight;
}

// A partly visible last row counts as on screen. Without a usable page size the answer is false.
bool CContactsTree::IsRowOnScreen(ContactTreeItem *row)
{
    int at = IndexOfRow(row);
    int page = PageRows();
    return at >= m_top && at < m_top + page && page > 0;
}

// Empties the result first, so a false return always leaves an empty rectangle. A row in range
// that has not been painted yet also gives false.
bool CContactsTree::GetRowRect(ContactTreeItem *row, bool textOnly, RECT *rect)
{
    SetRectEmpty(rect);
    if (!row || !IsRowOnScreen(row) || IsRectEmpty(&row->rect))
        return false;
    *rect = row->rect;
    if (textOnly)
        rect->left += INDENT;
    return true;
}

void CContactsTree::ScrollToRow(ContactTreeItem *row)
{
    if (!row || IsRowOnScreen(row))
        return;
    // A row in a closed folder has no place in the list, so the folder is opened before the index
    // is looked up.
    if (row->parent && !row->parent->expanded)
        SetExpanded(row->parent, true, false);
    int at = IndexOfRow(row);
    if (at < 0)
        return;
    // Keep the row fully visible: a row past the last whole row pulls the
    // page down just far enough.
    int whole = std::max(1, PageRows() - 1);
    // With PageRows at 5, four rows are whole: going to row 9 from the top sets m_top to 9 - 4 + 1
    // = 6, which shows rows 6 to 9. A row above the view becomes the first one.
    m_top = at < m_top ? at : std::max(0, at - whole + 1);
    UpdateScrollRange();
    Invalidate(false);
}

void CContactsTree::UpdateScrollRange()
{
    if (!IsWindow())
        return;
    int page = PageRows();
    // Without a page size there is nothing sensible to set, so the bar keeps its values until the
    // next size change.
    if (!page)
        return;
    SCROLLINFO info = {sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(m_rows.size()),
                       static_cast<UINT>(page), m_top, 0};
    // Setting the same values again would only draw the bar once more.
    SCROLLINFO now = {sizeof(now), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    if (::GetScrollInfo(m_hWnd, SB_VERT, &now) && now.nMin == info.nMin && now.nMax == info.nMax &&
        now.nPage == info.nPage && now.nPos == info.nPos)
        return;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CContactsTree::Invalidate(bool erase)
{
    if (IsWindow())
        InvalidateRect(nullptr, erase);
}

// Limits how often bursts of changes repaint. If the last paint is at least REPAINT_GAP_MS old the
// window is invalidated at once; otherwise one timer waits out the rest of the gap and serves
// every call made meanwhile.
void CContactsTree::RepaintSoon()
{
    if (!IsWindow() || m_repaintPending)
        return;
    // Unsigned subtraction stays right when the tick count wraps round to zero.
    const DWORD since = GetTickCount() - m_lastPaintTick;
    if (since >= REPAINT_GAP_MS) {
        Invalidate(false);
        return;
    }
    m_repaintPending = true;
    ::SetTimer(m_hWnd, TIMER_REPAINT, REPAINT_GAP_MS - since, nullptr);
}

void CContactsTree::InvalidateRow(ContactTreeItem *row)
{
    // Uses the rectangle from the last drawing; a row without one has nothing on screen to
    // refresh.
    if (IsWindow() && IsRowOnScreen(row) && !IsRectEmpty(&row->rect))
        InvalidateRect(&row->rect, FALSE);
}

LRESULT CContactsTree::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    // Forced, because the button's width follows the client width even when it is already showing.
    UpdateEmptyListButton(true);
    RECT client;
    GetClientRect(&client);
    SCROLLINFO info = {sizeof(info), SIF_PAGE, 0, 0, 0, 0, 0};
    // The horizontal bar counts in pixels, so its page is the client width.
    info.nPage = client.right;
    ::SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
    UpdateScrollRange();
    return 0;
}

LRESULT CContactsTree::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    // Comes before any drawing, since Draw reads the rows.
    RebindStaleRows();
    PAINTSTRUCT ps;
    HDC screen = ::BeginPaint(m_hWnd, &ps);
    // RepaintSoon measures its gap from this moment.
    m_lastPaintTick = GetTickCount();
    ++m_paintCount;
    RECT client;
    GetClientRect(&client);
    // Everything is drawn into a bitmap and copied in one step, so the background never shows on
    // screen before the rows.
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap outlives the paint because OnGetPaintBitmap hands it out, so the previous one is
    // deleted only here.
    if (m_lastPaint)
        DeleteObject(m_lastPaint);
    // At least one pixel each way, for a window whose client area is empty.
    m_lastPaint = CreateCompatibleBitmap(screen, std::max(1L, client.right), std::max(1L, client.bottom));
    HGDIOBJ oldBitmap = SelectObject(dc, m_lastPaint);
    Draw(dc);
    BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    // The bitmap must leave the DC before the DC is deleted; it is still needed afterwards.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CContactsTree::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    Draw(reinterpret_cast<HDC>(wParam));
    return 0;
}

LRESULT CContactsTree::OnGetPaintBitmap(UINT, WPARAM, LPARAM, BOOL &)
{
    // The tree keeps ownership of the bitmap, and the next OnPaint deletes it.
    return reinterpret_cast<LRESULT>(m_lastPaint);
}

// Paints the background, then the rows from m_top down, storing each row's rectangle on the way.
// It serves both the screen and WM_PRINTCLIENT, so printing renews the rectangles too.
void CContactsTree::Draw(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    if (WindowsColorsMode) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    } else {
        HBRUSH brush = CreateSolidBrush(CurrentContactsBkColor);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        // The picture's transparent parts show the background colour.
        BitmapImage &picture = ContactsBackgroundImage();
        if (UseContactsBackgroundImage && picture.GetBitmap())
            picture.DrawFirstFrame(dc, client.right - picture.GetWidth(), client.bottom - picture.GetHeight());
    }
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, m_fontNormal);
    GetRowHeight(dc);
    // All items are cleared, not just the visible ones, so a row scrolled away keeps no old
    // rectangle for hit tests to find.
    for (ContactTreeItem *item : m_items)
        item->ClearRect();
    int y = client.top + TOP_MARGIN;
    // Stops at the first row that would start at or below the bottom edge; the last one drawn may
    // be cut off.
    for (size_t i = m_top; i < m_rows.size() && y < client.bottom; ++i, y += m_rowHeight) {
        ContactTreeItem *row = m_rows[i];
        // Horizontal scrolling moves only the left edge; the right edge stays at the window's
        // side.
        RECT line = {client.left + TEXT_LEFT - m_hpos, y, client.right, y + m_rowHeight};
        row->rect = line;
        m_lastRowBottom = line.bottom;
        if (row->kind == ContactTreeItem::KIND_FOLDER)
            DrawFolderRow(dc, row, line);
        else
            DrawContactRow(dc, row, line);
    }
    // Where the dragged rows would go.
    if (m_dragging && m_insertY >= 0) {
        static BitmapImage mark;
        if (!mark.GetBitmap())
            mark.LoadFromResources(IDB_INSERT_MARK, false);
        // Centred on m_insertY, so the mark sits on the boundary between two rows.
        if (mark.GetBitmap())
            mark.DrawFirstFrame(dc, client.left - 6, m_insertY - mark.GetHeight() / 2);
    }
    SelectObject(dc, oldFont);
}

void CContactsTree::DrawFolderRow(HDC dc, ContactTreeItem *row, RECT line)
{
    FolderImage(row->expanded != 0).DrawCentered(dc, line);
    RECT text = line;
    text.left += INDENT;
    wchar_t counts[40];
    // Counted afresh at each drawing, for example "  (3/12)" for three online of twelve. Two
    // 32-bit numbers and the punctuation fit well within 40 characters.
    wsprintfW(counts, L"  (%d/%ld)", CountOnlineInFolder(row), ProvFolderGetContactCount(row->folder));
    _bstr_t header = row->name;
    header += counts;
    SelectObject(dc, m_fontNormal);
    DrawRowText(dc, row, ItemText(header), text, line, TextColor());
}

// `line` is a copy, so moving its left edge past each column affects only this row's drawing.
void CContactsTree::DrawContactRow(HDC dc, ContactTreeItem *row, RECT line)
{
    if (row->parent && m_mode != MODE_PARTICIPANTS && m_mode != MODE_PICKER) {
        line.left += INDENT;
        // Stored as well, so the tip and row queries leave out the indent.
        row->rect.left = line.left;
    }
    if (m_mode == MODE_PARTICIPANTS && m_participantsB) {
        static BitmapImage rights;
        if (!rights.GetBitmap())
            rights.LoadFromResources(IDB_RIGHTS_STRIP, true);
        RECT cell = {line.left, line.top, line.left + INDENT, line.bottom};
        rights.DrawFrameCentered(dc, cell, RightsImageFrame(row));
        // The rights picture takes the first column and moves the presence picture and the label
        // one column right.
        line.left += INDENT;
    }
    DrawPresenceImage(row->presence, dc, line);
    RECT text = line;
    text.left += INDENT;
    // Joined just as in UpdateItemText, so the measured width fits the drawn text.
    _bstr_t shown = row->name;
    if (row->suffix.length()) {
        shown += L" ";
        shown += row->suffix;
    }
    // The font is selected before DrawRowText, which measures the label in the current font.
    SelectObject(dc, FontForRow(row));
    COLORREF color = TextColor();
    if (IsOfflineLike(row->presence) || row->invited)
        color = WindowsColorsMode ? GetSysColor(COLOR_GRAYTEXT) : GREY_TEXT;
    DrawRowText(dc, row, ItemText(shown), text, line, color);
}

// A row's label in the selected font: behind it, while the row is selected
// or highlighted, the highlight as wide as the label (and the focus frame
// on the caret row); the label in `color`, or the highlight's text colour.
void CContactsTree::DrawRowText(HDC dc, ContactTreeItem *row, const wchar_t *label, RECT text, const RECT &line,
                                COLORREF color)
{
    // Measured on a copy, since DT_CALCRECT overwrites the rectangle. DT_NOPREFIX keeps an
    // ampersand in a name as a plain character.
    RECT measure = text;
    DrawTextW(dc, label, -1, &measure, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    if (row->selected || row->highlighted || row == m_dropRow) {
        // Two pixels of margin on either side of the label, cut at the row's right edge.
        RECT mark = {text.left - 2, line.top, std::min(measure.right + 2, line.right), line.bottom};
        HBRUSH brush = CreateSolidBrush(WindowsColorsMode ? GetSysColor(COLOR_HIGHLIGHT) : HIGHLIGHT);
        FillRect(dc, &mark, brush);
        DeleteObject(brush);
        color = WindowsColorsMode ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(255, 255, 255);
        if (row == m_caret && GetFocus() == m_hWnd)
            DrawFocusRect(dc, &mark);
    }
    SetTextColor(dc, color);
    DrawTextW(dc, label, -1, &text, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

void CContactsTree::ScrollVertically(int code, int thumb)
{
    // Agrees with the range set in UpdateScrollRange: 20 rows with PageRows at 5 give 20 - 4 = 16,
    // and a bar with maximum 20 and page 5 also ends at 20 - 5 + 1 = 16.
    int max = std::max(0, static_cast<int>(m_rows.size()) - std::max(1, PageRows() - 1));
    int page = std::max(1, PageRows() - 1);
    int pos = m_top;
    switch (code) {
    case SB_LINEUP: pos = std::max(0, pos - 1); break;
    // A position already at or past the limit stays as it is instead of being pulled back.
    case SB_LINEDOWN: pos = pos < max ? pos + 1 : pos; break;
    case SB_PAGEUP: pos = std::max(0, pos - page); break;
    case SB_PAGEDOWN: pos = std::min(max, pos + page); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = max; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = std::max(0, std::min(max, thumb)); break;
    // Other codes, such as the end of a scroll, change nothing and cause no repaint.
    default: return;
    }
    m_top = pos;
    UpdateScrollRange();
    Invalidate(false);
}

LRESULT CContactsTree::OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    m_tip.Hide();
    // While dragging, the 32-bit tracking position (lists can pass 65,535
    // rows); the position a message carries otherwise.
    int thumb = HIWORD(wParam);
    if (LOWORD(wParam) == SB_THUMBTRACK) {
        // If the bar cannot be read, the 16-bit position from the message is used.
        SCROLLINFO info = {sizeof(info), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        if (::GetScrollInfo(m_hWnd, SB_VERT, &info))
            thumb = info.nTrackPos;
    }
    ScrollVertically(LOWORD(wParam), thumb);
    return 0;
}

LRESULT CContactsTree::OnHScroll(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    m_tip.Hide();
    RECT client;
    GetClientRect(&client);
    // The offset may hide only what does not fit: a widest row of 500 in a client width of 300
    // allows 0 to 200, and a row that fits allows 0.
    int max = std::max(0, m_widest - static_cast<int>(client.right));
    int pos = m_hpos;
    // The up and down codes have the same values as the left and right ones, so the arrow keys in
    // OnKeyDown arrive here as well.
    switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= m_rowHeight; break;
    case SB_LINEDOWN: pos += m_rowHeight; break;
    case SB_PAGEUP: pos -= client.right; break;
    case SB_PAGEDOWN: pos += client.right; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = max; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = HIWORD(wParam); break;
    default: return 0;
    }
    // Every branch above may overshoot; this one clamp covers them all.
    m_hpos = std::max(0, std::min(max, pos));
    ::SetScrollPos(m_hWnd, SB_HORZ, m_hpos, TRUE);
    Invalidate(false);
    return 0;
}

LRESULT CContactsTree::OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    // Three rows a notch, whatever the distance.
    int code = GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN;
    for (int i = 0; i < 3; ++i)
        SendMessage(WM_VSCROLL, code, 0);
    return 0;
}

LRESULT CContactsTree::OnResort(UINT, WPARAM, LPARAM, BOOL &)
{
    UpdateScrollRange();
    Sort();
    return 0;
}

void CContactsTree::UpdateEmptyListButton(bool force)
{
    if (!m_emptyButton.IsWindow())
        return;
    // An empty list alone is not enough: it must be fully loaded, in main mode and with a user,
    // and the root must hold neither contacts nor folders. m_root is tested before it is passed
    // on.
    bool show = m_mode == MODE_MAIN && m_loaded && !m_loading && m_user && m_rows.empty() && m_root &&
                !ProvFolderGetContactCount(m_root) && !ProvFolderGetFolderCount(m_root);
    bool shown = m_emptyButton.IsWindowVisible() != FALSE;
    if (!show) {
        if (shown)
            m_emptyButton.ShowWindow(SW_HIDE);
        return;
    }
    // A button already showing is placed again only on request, which OnSize makes.
    if (!shown || force) {
        // With no rows there is nothing to scroll sideways, so the range goes back to zero.
        m_widest = 0;
        SCROLLINFO range = {sizeof(range), SIF_RANGE, 0, 0, 0, 0, 0};
        ::SetScrollInfo(m_hWnd, SB_HORZ, &range, TRUE);
        RECT client;
        GetClientRect(&client);
        m_emptyButton.SetWindowPos(nullptr, client.left + 7, client.top + 3, client.right - 14, 50,
                                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

LRESULT CContactsTree::OnEmptyListButton(WORD, WORD, HWND, BOOL &)
{
    ::SendMessageW(m_owner, WM_COMMAND, EMPTY_LIST_BUTTON, 0);
    return 0;
}

// Answers tree-view messages from m_rows, with ContactTreeItem pointers serving as the item
// handles. The list is flat, so next and previous mean the neighbouring shown row, not a sibling
// under the same parent.
LRESULT CContactsTree::OnTreeQuery(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    // Handles come from other programs too: only a live item is read.
    auto shown = [this](void *p) { return IsLiveItem(p) && static_cast<ContactTreeItem *>(p)->row >= 0; };
    switch (msg) {
    case TVM_GETITEMRECT: {
        RECT *rect = reinterpret_cast<RECT *>(lParam);
        if (!rect)
            return 0;
        // By the tree-view convention the caller puts the item handle at the start of the
        // rectangle, so it is read out before the rectangle is written.
        ContactTreeItem *row = *reinterpret_cast<ContactTreeItem **>(rect);
        if (!shown(row)) {
            SetRectEmpty(rect);
            return 0;
        }
        return GetRowRect(row, wParam != 0, rect);
    }
    case TVM_GETCOUNT: return m_rows.size();
    case TVM_GETINDENT: return INDENT;
    case TVM_GETITEMHEIGHT: return m_rowHeight;
    case TVM_GETNEXTITEM: {
        ContactTreeItem *row = reinterpret_cast<ContactTreeItem *>(lParam);
        // A null handle passes, since the root, first visible and caret queries need none; the
        // others then return 0.
        if (row && !shown(row))
            return 0;
        int at = row ? IndexOfRow(row) : -1;
        switch (wParam) {
        case TVGN_ROOT: return m_rows.empty() ? 0 : reinterpret_cast<LRESULT>(m_rows.front());
        case TVGN_NEXT:
            return row && at + 1 < static_cast<int>(m_rows.size()) ? reinterpret_cast<LRESULT>(m_rows[at + 1]) : 0;
        case TVGN_PREVIOUS: return row && at > 0 ? reinterpret_cast<LRESULT>(m_rows[at - 1]) : 0;
        case TVGN_PARENT: return row ? reinterpret_cast<LRESULT>(row->parent) : 0;
        case TVGN_FIRSTVISIBLE:
            return m_top < static_cast<int>(m_rows.size()) ? reinterpret_cast<LRESULT>(m_rows[m_top]) : 0;
        case TVGN_NEXTVISIBLE:
            return row && at + 1 < static_cast<int>(m_rows.size()) && IsRowOnScreen(m_rows[at + 1])
                       ? reinterpret_cast<LRESULT>(m_rows[at + 1])
                       : 0;
        // Answers with the first selected row, which need not be m_caret when several are
        // selected.
        case TVGN_CARET:
            for (ContactTreeItem *r : m_rows)
                if (r->selected)
                    return reinterpret_cast<LRESULT>(r);
            return 0;
        default: return 0;
        }
    }
    case TVM_SELECTITEM:
        if (wParam == TVGN_CARET && shown(reinterpret_cast<void *>(lParam)))
            SelectAndReveal(reinterpret_cast<ContactTreeItem *>(lParam));
        return 1;
    case TVM_GETITEMA:
    case TVM_GETITEMW: {
        TVITEMW *item = reinterpret_cast<TVITEMW *>(lParam);
        if (!item || !shown(item->hItem))
            return 0;
        ContactTreeItem *row = reinterpret_cast<ContactTreeItem *>(item->hItem);
        if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
            if (msg == TVM_GETITEMW) {
                lstrcpynW(item->pszText, ItemText(row->name), item->cchTextMax);
            } else {
                // The ANSI message has the same structure layout, but its text pointer refers to a
                // byte buffer.
                char *out = reinterpret_cast<char *>(item->pszText);
                int n = WideCharToMultiByte(CP_ACP, 0, ItemText(row->name), -1, out, item->cchTextMax, nullptr,
                                            nullptr);
                // Zero means the name did not fit, which may leave the buffer without an end, so
                // its last byte is set to null.
                if (!n)
                    out[item->cchTextMax - 1] = 0;
            }
        }
        if (item->mask & TVIF_STATE) {
            UINT state = 0;
            if (row->IsExpanded())
                state |= TVIS_EXPANDED;
            if (row->selected)
                state |= TVIS_SELECTED;
            // Only the state bits the caller asked for are returned.
            item->state = state & item->stateMask;
        }
        // Folders report no children either; the rows below them are reached through the next-item
        // query.
        if (item->mask & TVIF_CHILDREN)
            item->cChildren = 0;
        if (item->mask & TVIF_PARAM)
            item->lParam = 0;
        return 1;
    }
    case TVM_HITTEST: {
        TVHITTESTINFO *info = reinterpret_cast<TVHITTESTINFO *>(lParam);
        if (!info)
            return 0;
        ContactTreeItem *row = RowFromPoint(info->pt);
        info->hItem = reinterpret_cast<HTREEITEM>(row);
        info->flags = row ? TVHT_ONITEM : TVHT_NOWHERE;
        return reinterpret_cast<LRESULT>(row);
    }
    case TVM_ENSUREVISIBLE:
        // TVI_ROOT is a special value and not an item pointer, so it is sorted out before the row
        // check.
        if (lParam && reinterpret_cast<HTREEITEM>(lParam) != TVI_ROOT && shown(reinterpret_cast<void *>(lParam)))
            ScrollToRow(reinterpret_cast<ContactTreeItem *>(lParam));
        return 0;
    default: return 0;
    }
}
