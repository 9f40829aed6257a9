// The contact tree's look-ups by name, folder and DN, and the selection
// queries the contact list control offers its callers.
#include "contactstree.h"

#include "provcalls.h"
#include "controls/presenceimage.h"

namespace {

bool IsFolder(const ContactTreeItem *item) { return item->kind == ContactTreeItem::KIND_FOLDER; }
bool IsContact(const ContactTreeItem *item) { return item->kind == ContactTreeItem::KIND_CONTACT; }

// The cursor of GetNextSelectedObject, shared by every tree.
ContactTreeItem *g_selectedCursor = nullptr;

} // namespace

// Searches the shown rows by their stored name, with case mattering. An empty name finds nothing,
// which the callers that add contacts take to mean the root.
ContactTreeItem *CContactsTree::FindFolderByName(const wchar_t *name)
{
    if (!name || !*name)
        return nullptr;
    for (ContactTreeItem *row : m_rows)
        if (IsFolder(row) && wcscmp(ItemText(row->name), name) == 0)
            return row;
    return nullptr;
}

// Unlike FindFolderByName, this covers folders without a row and compares the provider's current
// name, at the cost of a provider call per folder passed.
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

// Finds items without a row too. The exact comparison comes on top of the index lookup, so a DN
// differing only in case does not match.
ContactTreeItem *CContactsTree::FindItemByFolderDN(ITQFolder *folder, const wchar_t *dn)
{
    const std::vector<ContactTreeItem *> *items = ItemsWithDN(dn ? dn : L"");
    if (items)
        for (ContactTreeItem *item : *items)
            if (item->folder == folder && wcscmp(ItemText(item->dn), dn) == 0)
                return item;
    return nullptr;
}

// The false matters: with true, the null folder row would limit the search to the root's contacts.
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
    // A negative row means not shown. Of items at rows 12 and 4, the one at 4 is returned,
    // whichever comes first in the list.
    for (ContactTreeItem *item : *items)
        if (item->row >= 0 && (!inFolder || item->folder == folder) && (!first || item->row < first->row))
            first = item;
    return first;
}

// Here n counts from 0 in the order of m_items, not in display order, and contacts of closed
// folders count too, which is why the load is finished first.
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
    // The countdown stands last in the condition, so n drops only for contacts of this folder:
    // with n = 1 the first is passed over and the second returned.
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

// Counts folders with or without a row, while GetFolderNameAt numbers only the shown ones.
int CContactsTree::CountFolders()
{
    int count = 0;
    for (ContactTreeItem *item : m_items)
        count += IsFolder(item) ? 1 : 0;
    return count;
}

// In participants mode the folder is ignored and every contact counts.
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

// Does not finish the load, so while one is running the result covers only the contacts read so
// far.
int CContactsTree::CountOnlineInFolder(ContactTreeItem *folderRow)
{
    ITQFolder *folder = folderRow ? folderRow->folder : m_root;
    int count = 0;
    for (ContactTreeItem *item : m_items)
        if (IsContact(item) && item->folder == folder && !IsOfflineLike(item->presence))
            ++count;
    return count;
}

// Null starts at the top. The given row need not be selected any more, but it must still be shown:
// otherwise the walk ends, so callers that delete rows collect them first.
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

// Selected folder rows use up an index as well.
ITQContact *CContactsTree::GetSelectedObjectAt(int n)
{
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row))
        if (n-- == 0)
            return row->object;
    return nullptr;
}

// The row's kind is not checked: for a contact this is the folder that holds it.
ITQFolder *CContactsTree::GetSelectedFolderAt(int n)
{
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row))
        if (n-- == 0)
            return row->folder;
    return nullptr;
}

// Continues after the row returned last, so only one walk can run at a time, across all trees.
// Passing restart begins a new one. At the end the cursor stays on the last row, and further calls
// give null until more is selected below it.
ITQContact *CContactsTree::GetNextSelectedObject(bool restart)
{
    // The cursor may name a row of another tree, or one deleted since.
    if (!restart && (!g_selectedCursor || !IsLiveItem(g_selectedCursor) || g_selectedCursor->row < 0))
        return nullptr;
    ContactTreeItem *next = GetNextSelected(restart ? nullptr : g_selectedCursor);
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
