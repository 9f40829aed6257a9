// The contact tree's selection: the selected flags live in the items (a row
// hidden by a closed folder or the filter keeps its flag), the caret is the
// row most commands act on first and the anchor the other end of a range.
// Changes repaint what they touch; those that move the caret tell the
// parent with TVN_SELCHANGEDW.
#include "contactstree.h"

#include <algorithm>
#include <commctrl.h>

// The notice is sent, not posted, so the parent handles it before this returns; callers finish the
// flags, caret and anchor first. The hItem fields carry ContactTreeItem pointers cast to handles,
// and either may be null, as when the selection is cleared.
void CContactsTree::NotifySelection(ContactTreeItem *before, ContactTreeItem *now)
{
    if (!IsWindow())
        return;
    NMTREEVIEWW notice = {};
    notice.hdr.hwndFrom = m_hWnd;
    notice.hdr.idFrom = TREE_ID;
    notice.hdr.code = TVN_SELCHANGEDW;
    notice.action = 0;
    notice.itemOld.mask = TVIF_STATE;
    notice.itemOld.hItem = reinterpret_cast<HTREEITEM>(before);
    notice.itemOld.stateMask = TVIS_SELECTED;
    notice.itemNew.mask = TVIF_STATE;
    notice.itemNew.hItem = reinterpret_cast<HTREEITEM>(now);
    notice.itemNew.state = TVIS_SELECTED;
    notice.itemNew.stateMask = TVIS_SELECTED;
    ::SendMessageW(GetParent(), WM_NOTIFY, TREE_ID, reinterpret_cast<LPARAM>(&notice));
}

// Counts shown rows only and stops at the limit: a limit of 2 is enough to tell none, one and
// several apart without walking a long list.
int CContactsTree::CountSelectedUpTo(int limit)
{
    int count = 0;
    for (ContactTreeItem *row : m_rows)
        if (row->selected && ++count >= limit)
            break;
    return count;
}

// Makes the row caret and anchor at once. Null only forgets both: the selected flags stay and the
// parent hears nothing.
void CContactsTree::SelectAndReveal(ContactTreeItem *row)
{
    if (!row) {
        m_caret = m_anchor = nullptr;
        return;
    }
    const int selected = CountSelectedUpTo(2);
    ContactTreeItem *first = selected ? GetNextSelected(nullptr) : nullptr;
    // Nothing changes when the row is already the one selected row and the caret, so the parent
    // gets no second notice.
    if (selected == 1 && first == row && m_caret == row)
        return;
    ContactTreeItem *before = m_caret;
    if (selected == 1) {
        first->selected = 0;
        InvalidateRow(first);
    } else if (selected > 1) {
        for (ContactTreeItem *item : m_items)
            item->selected = 0;
        Invalidate(false);
    }
    row->selected = 1;
    m_caret = m_anchor = row;
    if (!m_loading)
        ScrollToRow(row);
    // The old caret loses its focus frame.
    if (before && before != row && IsLiveItem(before))
        InvalidateRow(before);
    InvalidateRow(row);
    NotifySelection(before, row);
}

// Adds the row to the selection and leaves the other flags alone, which MoveSelectionTo relies on
// to grow a range. The anchor moves here; the caret does so only if there was none.
void CContactsTree::SelectOnly(ContactTreeItem *row)
{
    if (!row)
        return;
    row->selected = 1;
    m_anchor = row;
    if (!m_caret)
        m_caret = row;
    InvalidateRow(row);
    NotifySelection(m_caret, m_caret);
}

void CContactsTree::ClearSelection()
{
    // Walks the items, not the rows, so that hidden ones lose their flag too.
    for (ContactTreeItem *item : m_items)
        item->selected = 0;
    ContactTreeItem *before = m_caret;
    m_caret = m_anchor = nullptr;
    Invalidate(false);
    NotifySelection(before, nullptr);
}

void CContactsTree::SelectAll()
{
    // Contacts the fill has not read yet have no item to flag, so the fill is completed first.
    FinishFill();
    for (ContactTreeItem *item : m_items)
        item->selected = 1;
    ContactTreeItem *before = m_caret;
    m_caret = m_rows.empty() ? nullptr : m_rows.front();
    m_anchor = m_rows.empty() ? nullptr : m_rows.back();
    Invalidate(false);
    NotifySelection(before, m_caret);
}

// Selects in display order whichever end comes first: with row at 4 and other at 2, the walk
// starts at 2, takes 4 as its end and marks 2, 3 and 4. Flags outside the range stay as they were.
void CContactsTree::SelectRange(ContactTreeItem *row, ContactTreeItem *other)
{
    if (!row)
        return;
    bool inside = false;
    ContactTreeItem *end = nullptr;
    for (ContactTreeItem *r : m_rows) {
        if (!inside && (r == row || (other && r == other))) {
            inside = true;
            // The range ends at the other one of the two (at the last row
            // without one).
            end = r == row ? other : row;
        }
        if (!inside)
            continue;
        r->selected = 1;
        // Tested after marking, so both ends belong to the range and two equal ends give one row.
        if (end && r == end)
            break;
    }
    ContactTreeItem *before = m_caret;
    m_anchor = row;
    m_caret = other;
    Invalidate(false);
    NotifySelection(before, m_caret);
}

void CContactsTree::MoveSelectionTo(bool up, int count)
{
    if (m_rows.empty())
        return;
    // Without a shown caret there is no fixed end to move against: the first row is selected,
    // whatever the direction and count.
    if (!m_caret || m_caret->row < 0) {
        SelectAndReveal(m_rows.front());
        return;
    }
    // The caret stays; the anchor is the moving end of the range.
    const int caret = m_caret->row;
    int at = m_anchor && m_anchor->row >= 0 ? m_anchor->row : caret;
    m_anchor = m_rows[at];
    const int last = static_cast<int>(m_rows.size()) - 1;
    for (int step = 0; step < count; ++step) {
        int next = up ? at - 1 : at + 1;
        if (next < 0 || next > last)
            break;
        // A step grows the range when the moving end is on the caret or already beyond it in that
        // direction; otherwise it shrinks it. With the caret at 5 and the anchor at 7, three steps
        // up deselect 7, then 6, then select 4.
        bool away = at == caret || (up ? at < caret : at > caret);
        if (away) {
            SelectOnly(m_rows[next]);
        } else {
            m_rows[at]->selected = 0;
            InvalidateRow(m_rows[at]);
            m_anchor = m_rows[next];
        }
        at = next;
    }
    ScrollToRow(m_anchor);
}

void CContactsTree::CollectFolderContacts(ContactItemList &list, ContactTreeItem *folderRow)
{
    // Reads the items, so a collapsed folder still gives its contacts; those the filter hides are
    // left out.
    for (ContactTreeItem *item : m_items)
        if (item->kind == ContactTreeItem::KIND_CONTACT && item->parent == folderRow && Passes(item))
            list.AddItemCopy(item);
}

void CContactsTree::AddToSelection(ContactItemList &list, ContactTreeItem *row)
{
    if (row->kind == ContactTreeItem::KIND_CONTACT)
        list.AddItemCopy(row);
    else
        CollectFolderContacts(list, row);
}

void CContactsTree::CollectSelection(ContactItemList &list)
{
    // A selected folder gives all its contacts, read or not yet.
    FinishFill();
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row))
        AddToSelection(list, row);
}

bool CContactsTree::SelectContact(const wchar_t *folderName, const wchar_t *dn)
{
    ContactTreeItem *row = FindContactInFolderItem(FindFolderByName(folderName), dn);
    // A contact that was not found arrives as null, which SelectOnly ignores.
    SelectOnly(row);
    return row != nullptr;
}

bool CContactsTree::SelectAndShowContact(const wchar_t *folderName, const wchar_t *dn)
{
    ContactTreeItem *folderRow = FindFolderByName(folderName);
    ContactTreeItem *row = FindContactInFolderItem(folderRow, dn);
    // Falls back to the folder's row, so true does not prove that the contact was found.
    if (!row)
        row = folderRow;
    if (row)
        SelectAndReveal(row);
    return row != nullptr;
}

bool CContactsTree::SelectFolderByName(const wchar_t *name)
{
    ContactTreeItem *row = FindFolderByName(name);
    // The check keeps the caret and anchor for an unknown name, since SelectAndReveal would drop
    // both on null.
    if (row)
        SelectAndReveal(row);
    return row != nullptr;
}

void CContactsTree::ToggleFolder()
{
    ContactTreeItem *only = GetNextSelected(nullptr);
    // The second search looks for another selected row: only a folder selected alone is toggled.
    if (!only || GetNextSelected(only) || only->kind != ContactTreeItem::KIND_FOLDER)
        return;
    SetExpanded(only, !only->expanded, false);
}
