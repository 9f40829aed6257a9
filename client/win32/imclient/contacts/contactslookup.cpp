// The contact tree's look-ups by name, folder and DN, and the selection
// queries and changes the contact list control offers its callers.
#include "contactstree.h"

#include "provcalls.h"

namespace {

bool IsOfflineLike(TQPresenceState p) { return p == TQPrsInvalid || p == TQPrsOffline || p == TQPrsUnknown; }

bool IsFolder(const ContactTreeItem *item) { return item->kind == ContactTreeItem::KIND_FOLDER; }
bool IsContact(const ContactTreeItem *item) { return item->kind == ContactTreeItem::KIND_CONTACT; }

// The cursor of GetNextSelectedObject, shared by every tree.
ContactTreeItem *g_selectedCursor = nullptr;

} // namespace

ContactTreeItem *CContactsTree::FindFolderByName(const wchar_t *name)
{
    if (!name || !*name)
        return nullptr;
    for (ContactTreeItem *row : m_rows)
        if (IsFolder(row) && wcscmp(ItemText(row->name), name) == 0)
            return row;
    return nullptr;
}

ContactTreeItem *CContactsTree::FindFolderNamed(const wchar_t *name)
{
    for (ContactTreeItem *item : m_items)
        if (IsFolder(item) && item->folder && wcscmp(ItemText(ProvFolderGetName(item->folder)), name ? name : L"") == 0)
            return item;
    return nullptr;
}

ContactTreeItem *CContactsTree::FindFolderItem(ITQFolder *folder)
{
    for (ContactTreeItem *item : m_items)
        if (IsFolder(item) && item->folder == folder)
            return item;
    return nullptr;
}

ContactTreeItem *CContactsTree::FindRowByDN(const wchar_t *dn)
{
    return FindContactInFolderItem(nullptr, dn, false);
}

ContactTreeItem *CContactsTree::FindContactInFolderItem(ContactTreeItem *folderRow, const wchar_t *dn)
{
    return FindContactInFolderItem(folderRow, dn, true);
}

// The first shown row in display order among the DN's items, of one folder
// or of any.
ContactTreeItem *CContactsTree::FindContactInFolderItem(ContactTreeItem *folderRow, const wchar_t *dn, bool inFolder)
{
    const std::vector<ContactTreeItem *> *items = ItemsWithDN(dn ? dn : L"");
    if (!items)
        return nullptr;
    ITQFolder *folder = folderRow ? folderRow->folder : m_root;
    ContactTreeItem *first = nullptr;
    for (ContactTreeItem *item : *items)
        if (item->row >= 0 && (!inFolder || item->folder == folder) && (!first || item->row < first->row))
            first = item;
    return first;
}

ContactTreeItem *CContactsTree::FindContactInFolder(const wchar_t *folderName, int n)
{
    FinishFill();
    ITQFolder *folder = m_root;
    if (folderName && *folderName) {
        ContactTreeItem *folderItem = FindFolderNamed(folderName);
        if (!folderItem)
            return nullptr;
        folder = folderItem->folder;
    }
    for (ContactTreeItem *item : m_items)
        if (IsContact(item) && item->folder == folder && n-- == 0)
            return item;
    return nullptr;
}

const wchar_t *CContactsTree::GetFolderNameAt(int n)
{
    for (ContactTreeItem *row : m_rows)
        if (IsFolder(row) && n-- == 0)
            return ItemText(row->name);
    return nullptr;
}

int CContactsTree::CountFolders()
{
    int count = 0;
    for (ContactTreeItem *item : m_items)
        count += IsFolder(item) ? 1 : 0;
    return count;
}

int CContactsTree::CountContactsInFolder(ContactTreeItem *folderRow)
{
    FinishFill();
    ITQFolder *folder = folderRow ? folderRow->folder : m_root;
    int count = 0;
    for (ContactTreeItem *item : m_items)
        if (IsContact(item) && (m_mode == MODE_PARTICIPANTS || item->folder == folder))
            ++count;
    return count;
}

int CContactsTree::CountOnlineInFolder(ContactTreeItem *folderRow)
{
    ITQFolder *folder = folderRow ? folderRow->folder : m_root;
    int count = 0;
    for (ContactTreeItem *item : m_items)
        if (IsContact(item) && item->folder == folder && !IsOfflineLike(item->presence))
            ++count;
    return count;
}

void CContactsTree::ClearSelection()
{
    for (ContactTreeItem *item : m_items)
        item->selected = 0;
    m_caret = m_anchor = nullptr;
    Invalidate(false);
}

void CContactsTree::SelectOnly(ContactTreeItem *row)
{
    if (!row)
        return;
    row->selected = 1;
    m_anchor = row;
    if (!m_caret)
        m_caret = row;
    InvalidateRow(row);
}

void CContactsTree::SelectAll()
{
    FinishFill();
    for (ContactTreeItem *item : m_items)
        item->selected = 1;
    m_caret = m_rows.empty() ? nullptr : m_rows.front();
    m_anchor = m_rows.empty() ? nullptr : m_rows.back();
    Invalidate(false);
}

bool CContactsTree::SelectContact(const wchar_t *folderName, const wchar_t *dn)
{
    ContactTreeItem *row = FindContactInFolderItem(FindFolderByName(folderName), dn);
    SelectOnly(row);
    return row != nullptr;
}

bool CContactsTree::SelectAndShowContact(const wchar_t *folderName, const wchar_t *dn)
{
    ContactTreeItem *folderRow = FindFolderByName(folderName);
    ContactTreeItem *row = FindContactInFolderItem(folderRow, dn);
    if (!row)
        row = folderRow;
    if (row)
        SelectAndReveal(row);
    return row != nullptr;
}

bool CContactsTree::SelectFolderByName(const wchar_t *name)
{
    ContactTreeItem *row = FindFolderByName(name);
    if (row)
        SelectAndReveal(row);
    return row != nullptr;
}

void CContactsTree::ToggleFolder()
{
    ContactTreeItem *only = GetNextSelected(nullptr);
    if (!only || GetNextSelected(only) || !IsFolder(only))
        return;
    SetExpanded(only, !only->expanded, false);
}

ContactTreeItem *CContactsTree::GetNextSelected(ContactTreeItem *row)
{
    size_t at = 0;
    if (row) {
        int index = IndexOfRow(row);
        if (index < 0)
            return nullptr;
        at = static_cast<size_t>(index) + 1;
    }
    for (; at < m_rows.size(); ++at)
        if (m_rows[at]->selected)
            return m_rows[at];
    return nullptr;
}

int CContactsTree::CountSelected()
{
    int count = 0;
    for (ContactTreeItem *row : m_rows)
        count += row->selected ? 1 : 0;
    return count;
}

ITQContact *CContactsTree::GetSelectedObjectAt(int n)
{
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row))
        if (n-- == 0)
            return row->object;
    return nullptr;
}

ITQFolder *CContactsTree::GetSelectedFolderAt(int n)
{
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row))
        if (n-- == 0)
            return row->folder;
    return nullptr;
}

ITQContact *CContactsTree::GetNextSelectedObject(bool restart)
{
    ContactTreeItem *next = GetNextSelected(restart ? nullptr : g_selectedCursor);
    if (!restart && !g_selectedCursor)
        next = nullptr;
    if (!next)
        return nullptr;
    g_selectedCursor = next;
    return next->object;
}

bool CContactsTree::IsFolderSelected()
{
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row))
        if (IsFolder(row))
            return true;
    return false;
}
