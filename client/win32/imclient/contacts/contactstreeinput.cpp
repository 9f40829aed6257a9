// The contact tree's keyboard and mouse: selection and caret movement,
// expanding and collapsing folders, opening a row, and the hover tooltip.
#include "contactstree.h"

#include <algorithm>
#include <windowsx.h>

#include "core/clientseams.h"
#include "util/tqstrutil.h"

LRESULT CContactsTree::OnKeyDown(UINT, WPARAM key, LPARAM, BOOL &handled)
{
    m_tip.Hide();
    bool shift = GetKeyState(VK_SHIFT) < 0;
    int page = std::max(1, PageRows() - 1);
    switch (key) {
    case VK_UP: MoveCaret(-1, shift); break;
    case VK_DOWN: MoveCaret(1, shift); break;
    case VK_PRIOR: MoveCaret(-page, shift); break;
    case VK_NEXT: MoveCaret(page, shift); break;
    case VK_HOME: MoveCaret(-static_cast<int>(m_rows.size()), shift); break;
    case VK_END: MoveCaret(static_cast<int>(m_rows.size()), shift); break;
    case VK_LEFT:
    case VK_SUBTRACT:
        if (m_caret && m_caret->kind == ContactTreeItem::KIND_FOLDER)
            SetExpanded(m_caret, false, false);
        else if (m_caret && m_caret->parent && key == VK_LEFT)
            SelectAndReveal(m_caret->parent);
        break;
    case VK_RIGHT:
    case VK_ADD:
        if (m_caret && m_caret->kind == ContactTreeItem::KIND_FOLDER)
            SetExpanded(m_caret, true, false);
        break;
    case VK_RETURN:
        if (m_caret && m_caret->kind == ContactTreeItem::KIND_FOLDER)
            SetExpanded(m_caret, !m_caret->expanded, false);
        else if (m_caret)
            ::PostMessageW(m_owner, WM_ROW_DOUBLECLICKED, 0, 0);
        break;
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
    if (ch)
        m_typeAhead = m_typeAheadRunning ? m_typeAhead + ch : std::wstring(1, ch);
    else if (!m_typeAheadRunning)
        m_typeAhead.clear();
    if (ch)
        if (ContactTreeItem *row = FindByPrefix(m_typeAhead.c_str()))
            SelectAndReveal(row);
    g_clientSeams.setTimer(m_hWnd, TIMER_TYPEAHEAD, 1000, nullptr);
    m_typeAheadRunning = true;
}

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

LRESULT CContactsTree::OnChar(UINT, WPARAM ch, LPARAM, BOOL &handled)
{
    // Return is handled on key-down; swallowing its character keeps the
    // dialog box that may host the list from beeping.
    if (ch == L'\r' || ch == L'+' || ch == L'-')
        return 0;
    handled = FALSE;
    return 0;
}

LRESULT CContactsTree::OnLButtonDown(UINT, WPARAM keys, LPARAM lParam, BOOL &)
{
    m_tip.Hide();
    SetFocus();
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ContactTreeItem *row = RowFromPoint(pt);
    if (!row)
        return 0;
    // A click on a folder's expander (left of its text) opens or closes it.
    if (row->kind == ContactTreeItem::KIND_FOLDER && pt.x < row->rect.left + INDENT) {
        SelectAndReveal(row);
        SetExpanded(row, !row->expanded, false);
        return 0;
    }
    if ((keys & MK_CONTROL) && row) {
        row->selected = !row->selected;
        m_caret = m_anchor = row;
        Invalidate(false);
    } else if ((keys & MK_SHIFT) && m_anchor) {
        int from = IndexOfRow(m_anchor), to = IndexOfRow(row);
        ClearSelection();
        for (int i = std::min(from, to); i <= std::max(from, to); ++i)
            if (i >= 0)
                m_rows[i]->selected = 1;
        m_caret = row;
        Invalidate(false);
    } else {
        SelectAndReveal(row);
    }
    return 0;
}

LRESULT CContactsTree::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    m_tip.Hide();
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ContactTreeItem *row = RowFromPoint(pt);
    if (!row)
        return 0;
    if (row->kind == ContactTreeItem::KIND_FOLDER)
        SetExpanded(row, !row->expanded, false);
    else
        ::PostMessageW(m_owner, WM_ROW_DOUBLECLICKED, 0, 0);
    return 0;
}

LRESULT CContactsTree::OnButtonOther(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    m_tip.Hide();
    // The tree view would track the mouse itself and select its own items.
    return ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

LRESULT CContactsTree::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (!IsRectEmpty(&m_tipRow) && !PtInRect(&m_tipRow, pt)) {
        m_tip.Hide();
        SetRectEmpty(&m_tipRow);
    }
    if (!m_hovering) {
        UINT hover = 400;
        SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0);
        ::SetTimer(m_hWnd, TIMER_HOVER, hover, nullptr);
        m_hovering = true;
    }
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
        m_hovering = false;
        ShowTipAtCursor();
        break;
    case TIMER_ANNOUNCE:
        ::KillTimer(m_hWnd, TIMER_ANNOUNCE);
        m_announce = 1;
        break;
    case TIMER_TYPEAHEAD:
        g_clientSeams.killTimer(m_hWnd, TIMER_TYPEAHEAD);
        m_typeAheadRunning = false;
        break;
    case TIMER_FILL: OnFillTimer(); break;
    case TIMER_REPAINT:
        ::KillTimer(m_hWnd, TIMER_REPAINT);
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
    if (m_caret)
        InvalidateRow(m_caret);
    return 0;
}
