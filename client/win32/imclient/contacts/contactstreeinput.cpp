// The contact tree's keyboard and mouse: selecting rows, opening and closing
// folders, opening a row, type-ahead, starting a drag of the selection, the
// context menu's button, and the hover tooltip.
#include "contactstree.h"

#include <algorithm>
#include <stdlib.h>
#include <windowsx.h>

#include "core/clientseams.h"
#include "core/provholder.h"
#include "util/tqstrutil.h"

namespace {

// Turns key, mouse, timer and focus messages into changes of the selection, the caret, the open
// folders and the tip. A left press notes its point and either selects at once or leaves the
// choice pending; later moves or the release then decide whether it was a drag or a click. Timers
// do the delayed work: one shows the tip after the pointer has rested, another ends the typed
// prefix.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

} // namespace

LRESULT CContactsTree::OnKeyDown(UINT, WPARAM key, LPARAM, BOOL &)
{
    m_tip.Hide();
    const bool ctrl = KeyDown(VK_CONTROL), shift = KeyDown(VK_SHIFT);
    // PageRows is 0 while the window has no usable height; at least 1 keeps the page keys moving.
    const int page = std::max(1, PageRows());
    const int caret = m_caret ? m_caret->row : -1;
    const int last = static_cast<int>(m_rows.size()) - 1;
    // Without a modifier the key selects one row alone.
    auto selectAt = [&](int at) {
        // Clamps to the list: with ten rows 999999 becomes 9 and -3 becomes 0. An empty list has
        // last == -1 and selects nothing.
        if (last >= 0)
            SelectAndReveal(m_rows[std::max(0, std::min(last, at))]);
    };
    struct Move {
        UINT key;
        int scroll;  // WM_VSCROLL code with Ctrl
        bool up;
        int extend;  // rows with Shift
    } moves[] = {
        {VK_PRIOR, SB_PAGEUP, true, page},    {VK_NEXT, SB_PAGEDOWN, false, page},
        {VK_END, SB_BOTTOM, false, 999999},   {VK_HOME, SB_TOP, true, 999999},
        {VK_UP, SB_LINEUP, true, 1},          {VK_DOWN, SB_LINEDOWN, false, 1},
    };
    for (const Move &m : moves) {
        if (m.key != key)
            continue;
        // Ctrl only scrolls the view; the caret and the selection stay where they are.
        if (ctrl) {
            SendMessage(WM_VSCROLL, m.scroll, 0);
        } else if (shift) {
            MoveSelectionTo(m.up, m.extend);
        } else if (key == VK_HOME || key == VK_END) {
            // Nothing when that row is the caret already.
            int at = key == VK_HOME ? 0 : last;
            if (at >= 0 && m_rows[at] != m_caret)
                selectAt(at);
        } else {
            // Without a caret the start lies so that the first key lands in the list: Down gives
            // -1 + 1 = 0, Up gives 0 - 1, clamped to 0.
            int from = caret < 0 ? (m.up ? 0 : -1) : caret;
            selectAt(m.up ? from - m.extend : from + m.extend);
        }
        return 0;
    }
    switch (key) {
    case VK_LEFT: SendMessage(WM_HSCROLL, SB_LINELEFT, 0); break;
    case VK_RIGHT: SendMessage(WM_HSCROLL, SB_LINERIGHT, 0); break;
    case VK_APPS: ShowContextMenu(-1, -1); break;
    case VK_F5: ApplySettings(1); break;
    default: TypeAheadFind(static_cast<UINT>(key)); break;
    }
    return 0;
}

void CContactsTree::TypeAheadFind(UINT key)
{
    UINT mapped = MapVirtualKeyW(key, MAPVK_VK_TO_CHAR);
    // A dead key gives no character of its own.
    wchar_t ch = (mapped & 0x80000000u) ? 0 : static_cast<wchar_t>(mapped & 0xFFFF);
    // While the timer runs, characters add up, so "a" then "n" searches for "an"; after it has run
    // out a character starts a new prefix. A key without a character leaves a running prefix
    // alone.
    if (ch)
        m_typeAhead = m_typeAheadRunning ? m_typeAhead + ch : std::wstring(1, ch);
    else if (!m_typeAheadRunning)
        m_typeAhead.clear();
    if (ch)
        if (ContactTreeItem *row = FindByPrefix(m_typeAhead.c_str()))
            SelectAndReveal(row);
    // Each key sets the same timer id again, so the second is counted from the last key, not the
    // first.
    g_clientSeams.setTimer(m_hWnd, TIMER_TYPEAHEAD, 1000, nullptr);
    m_typeAheadRunning = true;
}

// Searches the rows in a circle from the first selected one. With five rows and row 3 selected,
// "a" visits 4, 0, 1, 2, 3, while "an" starts at 3, so a longer prefix keeps a row that still
// matches.
ContactTreeItem *CContactsTree::FindByPrefix(const wchar_t *text)
{
    if (!text || !*text || m_rows.empty())
        return nullptr;
    size_t count = m_rows.size(), start = 0;
    for (size_t i = 0; i < count; ++i)
        if (m_rows[i]->selected) {
            // The same single letter again moves on from the selected row.
            start = text[1] ? i : (i + 1) % count;
            break;
        }
    for (size_t n = 0; n < count; ++n) {
        ContactTreeItem *row = m_rows[(start + n) % count];
        if (ComparePrefixNoCase(text, ItemText(row->name)) == 0)
            return row;
    }
    return nullptr;
}

LRESULT CContactsTree::OnChar(UINT, WPARAM, LPARAM, BOOL &)
{
    // Characters were handled as keys (type-ahead); the tree view's own
    // search and the dialog's beep are not wanted.
    return 0;
}

LRESULT CContactsTree::OnLButtonDown(UINT, WPARAM keys, LPARAM lParam, BOOL &)
{
    m_tip.Hide();
    ::KillTimer(m_hWnd, TIMER_HOVER);
    SetFocus();
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    m_pressed = pt;
    m_pendingSelect = false;
    ContactTreeItem *row = RowFromPoint(pt);
    if (!row)
        return 0;
    m_pressedOnRow = true;
    // Ctrl flips this row alone. The caret and the anchor follow only when the row becomes
    // selected.
    if (keys & MK_CONTROL) {
        row->selected = !row->selected;
        if (row->selected)
            m_caret = m_anchor = row;
        InvalidateRow(row);
        NotifySelection(nullptr, m_caret);
    } else if (keys & MK_SHIFT) {
        // Read before ClearSelection, so the range runs to the caret as it stood before the
        // clearing.
        ContactTreeItem *caret = m_caret;
        ClearSelection();
        SelectRange(row, caret);
    } else if (row->selected) {
        // A drag may take the whole selection; the release makes it single.
        ContactTreeItem *before = m_caret;
        m_caret = row;
        m_pendingSelect = true;
        if (before && before != row)
            InvalidateRow(before);
        InvalidateRow(row);
    } else {
        ContactTreeItem *before = m_caret;
        // Below two selected rows, only the old caret row is deselected and repainted; otherwise
        // every item is cleared and the whole window repainted.
        if (CountSelectedUpTo(2) < 2) {
            if (before && IsLiveItem(before)) {
                before->selected = 0;
                InvalidateRow(before);
            }
        } else {
            for (ContactTreeItem *item : m_items)
                item->selected = 0;
            Invalidate(false);
        }
        row->selected = 1;
        m_caret = m_anchor = row;
        InvalidateRow(row);
        NotifySelection(before, row);
    }
    return 0;
}

LRESULT CContactsTree::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    m_tip.Hide();
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Still set only if no drag began since the press, because OnMouseMove clears it when one
    // starts.
    if (m_pendingSelect) {
        m_pendingSelect = false;
        SelectAndReveal(m_caret);
    }
    // A click, not a drag, on the expander of the folder at the caret.
    if (m_pressedOnRow && abs(pt.x - m_pressed.x) < 2 && abs(pt.y - m_pressed.y) < 2 && m_caret &&
        m_caret->kind == ContactTreeItem::KIND_FOLDER && pt.x <= EXPANDER_RIGHT)
        ToggleFolder();
    // Cleared on every release, so that later moves cannot start a drag from an old press.
    m_pressedOnRow = false;
    return 0;
}

LRESULT CContactsTree::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    m_tip.Hide();
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ContactTreeItem *row = RowFromPoint(pt);
    if (!row)
        return 0;
    // ToggleFolder takes no row; the press that came before the double click has dealt with the
    // caret.
    if (row->kind == ContactTreeItem::KIND_FOLDER)
        ToggleFolder();
    else
        ::PostMessageW(m_owner, m_mode == MODE_PARTICIPANTS || m_mode == MODE_PICKER ? WM_ROW_PROPERTIES
                                                                                      : WM_ROW_DOUBLECLICKED,
                       0, 0);
    return 0;
}

LRESULT CContactsTree::OnRButtonDown(UINT, WPARAM, LPARAM, BOOL &)
{
    m_tip.Hide();
    ::KillTimer(m_hWnd, TIMER_HOVER);
    return 0;
}

LRESULT CContactsTree::OnRButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    OnRightClick(pt);
    return 0;
}

void CContactsTree::OnRightClick(POINT pt)
{
    m_tip.Hide();
    if (m_dragging || g_contactMenuOpen)
        return;
    // A right click on a row already selected keeps the whole selection for the menu; on another
    // row it selects that row alone, and on empty space it clears the selection.
    ContactTreeItem *row = RowFromPoint(pt);
    if (!row)
        ClearSelection();
    else if (!row->selected)
        SelectAndReveal(row);
    ShowContextMenu(pt.x, pt.y);
}

LRESULT CContactsTree::OnMouseMove(UINT, WPARAM keys, LPARAM lParam, BOOL &)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Windows reports a leave once per request, so it is asked for again after each leave; a
    // failed request is retried on the next move.
    if (!m_trackingLeave) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
        m_trackingLeave = TrackMouseEvent(&track) != FALSE;
    }
    ::KillTimer(m_hWnd, TIMER_HOVER);
    if (m_tip.IsShown()) {
        if (!PtInRect(&m_tipRow, pt))
            m_tip.Hide();
    } else if (!m_pressedOnRow && !PtInRect(&m_tipRow, pt)) {
        // 400 ms serves if the system setting cannot be read. Each move restarts the timer, so it
        // fires only once the pointer rests.
        UINT hover = 400;
        SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0);
        ::SetTimer(m_hWnd, TIMER_HOVER, hover, nullptr);
    }
    if (m_pressedOnRow && (keys & MK_LBUTTON) &&
        (abs(pt.x - m_pressed.x) > DRAG_MIN_X || abs(pt.y - m_pressed.y) >= DRAG_MIN_Y)) {
        // Both flags are cleared before the drag, so the release after it neither reduces the
        // selection nor toggles a folder.
        m_pressedOnRow = false;
        m_pendingSelect = false;
        DragSelection(m_pressed.x, m_pressed.y);
    }
    return 0;
}

LRESULT CContactsTree::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &)
{
    m_trackingLeave = false;
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    // A leave also comes when another window covers the pointer, so the cursor's actual place
    // decides whether the tip stays.
    if (!PtInRect(&m_tipRow, pt))
        m_tip.Hide();
    SetRectEmpty(&m_tipRow);
    return 0;
}

void CContactsTree::ShowTipAtCursor()
{
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    RECT client;
    GetClientRect(&client);
    ContactTreeItem *row = PtInRect(&client, pt) ? RowFromPoint(pt) : nullptr;
    // RowFromPoint accepts points in the indent left of a row; those get no tip.
    if (!row || pt.x < row->rect.left) {
        SetRectEmpty(&m_tipRow);
        return;
    }
    m_tipRow = row->rect;
    m_tip.ShowForRow(row);
}

LRESULT CContactsTree::OnTimer(UINT, WPARAM id, LPARAM, BOOL &)
{
    switch (id) {
    case TIMER_HOVER:
        ::KillTimer(m_hWnd, TIMER_HOVER);
        if (!m_dragging && !g_contactMenuOpen)
            ShowTipAtCursor();
        break;
    case TIMER_ANNOUNCE:
        ::KillTimer(m_hWnd, TIMER_ANNOUNCE);
        m_announce = 1;
        break;
    case TIMER_TYPEAHEAD:
        g_clientSeams.killTimer(m_hWnd, TIMER_TYPEAHEAD);
        // The text stays in m_typeAhead, but the next character now replaces it.
        m_typeAheadRunning = false;
        break;
    case TIMER_FILL: OnFillTimer(); break;
    case TIMER_REPAINT:
        ::KillTimer(m_hWnd, TIMER_REPAINT);
        // RepaintSoon sets no new timer until this is cleared.
        m_repaintPending = false;
        Invalidate(false);
        break;
    }
    return 0;
}

LRESULT CContactsTree::OnShowWindow(UINT, WPARAM shown, LPARAM, BOOL &)
{
    if (!shown) {
        m_tip.Hide();
        SetRectEmpty(&m_tipRow);
    }
    return 0;
}

LRESULT CContactsTree::OnFocus(UINT msg, WPARAM, LPARAM, BOOL &)
{
    if (msg == WM_KILLFOCUS)
        m_tip.Hide();
    // The focus frame is drawn only while the tree has the focus, so the caret row is repainted on
    // both gain and loss.
    if (m_caret && m_user)
        InvalidateRow(m_caret);
    return 0;
}
