// Changes a contact tree makes to the user's contact list through the
// provider: adding contacts and folders, deleting the selection,
// reordering, and the rows of participants lists. An edit the server
// refuses leaves the list as it was and says why: adds and folders through
// ShowContactListError, removals, renames and moves through their
// wrappers' own message.
#include "contactstree.h"

#include <algorithm>
#include <unordered_set>

#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/waitcursor.h"

// A code of 0 makes it look up the provider's last error, so a caller can pass 0 right after a
// failed call.
void CContactsTree::ShowContactListError(int code)
{
    if (!code && g_providerHolder)
        code = g_providerHolder->GetLastError();
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    wchar_t text[512];
    switch (code) {
    case TQErrTooManyContacts:
    case TQErrTooManyFolders: {
        long total = 0, maximum = 0;
        HRESULT hr = !user ? E_FAIL
                     : code == TQErrTooManyContacts ? ProvUserGetContactListLimits(user, &total, &maximum)
                                                    : ProvUserGetContactFolderLimits(user, &total, &maximum);
        // With no user, or limits that cannot be read, the message still needs a number, and 1 is
        // shown.
        if (FAILED(hr))
            maximum = 1;
        FormatResText(text, 512, ItemText(LoadResString(code == TQErrTooManyContacts ? IDS_CONTACT_LIST_FULL
                                                                                    : IDS_FOLDER_LIST_FULL)),
                      "d", static_cast<int>(maximum));
        ShowMessageBox(text, MB_ICONEXCLAMATION);
        break;
    }
    case TQErrUserNotFound:
        FormatResText(text, 512, ItemText(LoadResString(IDS_CONTACT_ERROR_USER)), "s", ItemText(LoadAppTitle()));
        ShowMessageBox(text, MB_ICONEXCLAMATION);
        break;
    default: ShowProviderError(code); break;
    }
}

// An empty name, or one that no shown folder row has, means the root, with *folderRow set to null.
// The result is null when the tree has no root, so callers check it.
ITQFolder *CContactsTree::TargetFolder(const wchar_t *folderName, ContactTreeItem **folderRow, bool reveal)
{
    // Rows still to be read would come in twice after the add.
    FinishFill();
    ContactTreeItem *row = FindFolderByName(folderName);
    *folderRow = row;
    if (!row)
        return m_root;
    SetExpanded(row, true, false);
    if (reveal)
        ScrollToRow(row);
    return row->folder;
}

// Takes over one reference to the contact: AddContactToFolder adds one for it, AddContactById
// hands on the one it received. An add can shift other entries' sequence numbers, so all are read
// again and sorted before the rows are rebuilt.
void CContactsTree::ShowAddedContact(ITQFolder *folder, ITQContact *contact, ContactTreeItem *folderRow)
{
    ContactTreeItem *item = AddFolderContacts(folder, contact, folderRow);
    ReloadOrder();
    RebuildRows();
    UpdateEmptyListButton(false);
    if (item->row >= 0)
        SelectAndReveal(item);
}

bool CContactsTree::AddContactToFolder(ITQContact *contact, const wchar_t *folderName)
{
    WaitCursor wait;
    ContactTreeItem *folderRow = nullptr;
    ITQFolder *target = TargetFolder(folderName, &folderRow, false);
    if (!target || !contact)
        return false;
    if (FAILED(ProvFolderAddContact(target, contact))) {
        ShowContactListError(0);
        return false;
    }
    // In these two modes the provider gets the contact, but the tree's own rows are left alone.
    if (m_mode != MODE_PARTICIPANTS && m_mode != MODE_PICKER) {
        // The caller keeps its own reference; this one is for the new item.
        contact->AddRef();
        ShowAddedContact(target, contact, folderRow);
    }
    return true;
}

bool CContactsTree::AddContactById(const wchar_t *userId, const wchar_t *folderName)
{
    WaitCursor wait;
    ContactTreeItem *folderRow = nullptr;
    ITQFolder *target = TargetFolder(folderName, &folderRow, false);
    if (!target)
        return false;
    ITQContact *contact = nullptr;
    if (FAILED(ProvFolderCreateContact(target, userId ? userId : L"", &contact)) || !contact) {
        ShowContactListError(0);
        return false;
    }
    ShowAddedContact(target, contact, folderRow);
    return true;
}

bool CContactsTree::AddContactsToFolder(ITQContact **contacts, int count, const wchar_t *folderName)
{
    WaitCursor wait;
    ContactTreeItem *folderRow = nullptr;
    ITQFolder *target = TargetFolder(folderName, &folderRow, true);
    if (!target || !contacts || count < 1)
        return false;
    if (FAILED(ProvFolderAddMultipleContacts(target, contacts, count))) {
        ShowContactListError(0);
        return false;
    }
    // The batch call does not say which contacts were new, so the tree is merged with the
    // provider: a DN the folder already holds keeps its item, and the others get one.
    SyncFromProvider();
    return true;
}

bool CContactsTree::CreateFolderNamed(const wchar_t *name, bool startRename)
{
    EndRename();
    if (!m_root)
        return false;
    std::wstring base = name ? name : L"", candidate = base;
    // With Team and Team2 shown, the name Team becomes Team2, then Team3, which is free. An empty
    // name matches no folder and goes to the provider unchanged.
    for (int n = 2; FindFolderByName(candidate.c_str()); ++n)
        candidate = base + std::to_wstring(n);
    ITQFolder *folder = nullptr;
    if (FAILED(ProvFolderCreateFolder(m_root, candidate.c_str(), &folder)) || !folder) {
        ShowContactListError(0);
        return false;
    }
    ContactTreeItem *row = AddFolderItem(folder);
    ReloadOrder();
    RebuildRows();
    SelectAndReveal(row);
    UpdateEmptyListButton(false);
    // StartRename is given no row, so the new folder has to be selected before it.
    if (startRename) {
        UpdateWindow();
        StartRename();
    }
    return true;
}

// True does not mean that every row went: an empty selection and refused removals give true as
// well.
bool CContactsTree::DeleteSelectedItems()
{
    if (!CountSelectedUpTo(1))
        return true;
    EndRename();
    if (m_mode == MODE_PARTICIPANTS || m_mode == MODE_PICKER)
        return RemoveSelected();
    WaitCursor wait;
    // Contacts still unread would be missing from the folder contents gathered below. This can
    // also rebuild the rows, so it comes before row indexes are used.
    FinishFill();
    // The row selected afterwards: the nearest unselected row of the
    // caret's group (folders and root contacts are one group), after the
    // caret, else before it; else a contact's own folder row.
    ContactTreeItem *caret = m_caret && m_caret->row >= 0 ? m_caret : GetNextSelected(nullptr);
    auto group = [this](ContactTreeItem *r) { return r->kind == ContactTreeItem::KIND_FOLDER ? m_root : r->folder; };
    ContactTreeItem *next = nullptr;
    if (caret) {
        ITQFolder *own = group(caret);
        // With root contacts A, B, C and D, B and C selected and the caret on B, this finds D. If
        // D were selected too, the loop below would find A.
        for (size_t i = caret->row + 1; i < m_rows.size() && !next; ++i)
            if (group(m_rows[i]) == own && !m_rows[i]->selected)
                next = m_rows[i];
        for (int i = caret->row - 1; i >= 0 && !next; --i)
            if (group(m_rows[i]) == own && !m_rows[i]->selected)
                next = m_rows[i];
        if (!next && caret->kind == ContactTreeItem::KIND_CONTACT && caret->parent && !caret->parent->selected)
            next = caret->parent;
    }
    // The selected rows in display order, then the contacts of selected
    // folders that are not shown.
    std::vector<ContactTreeItem *> doomed;
    // A contact can be selected itself and also lie in a selected folder; the set keeps it from
    // being listed twice.
    std::unordered_set<ContactTreeItem *> listed;
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row))
        if (listed.insert(row).second)
            doomed.push_back(row);
    // The count is fixed first because the loop appends to doomed: only the selected rows are
    // searched for contents, and indexes stay valid when the vector grows.
    for (size_t i = 0, n = doomed.size(); i < n; ++i)
        if (doomed[i]->kind == ContactTreeItem::KIND_FOLDER)
            for (ContactTreeItem *item : m_items)
                if (item->kind == ContactTreeItem::KIND_CONTACT && item->parent == doomed[i] && listed.insert(item).second)
                    doomed.push_back(item);
    // Contacts go in the first pass and folders in the second, so a folder's listed contacts are
    // tried before the folder itself.
    for (int pass = 0; pass < 2; ++pass)
        for (ContactTreeItem *item : doomed) {
            bool folder = item->kind == ContactTreeItem::KIND_FOLDER;
            if (folder != (pass == 1) || !IsLiveItem(item))
                continue;
            HRESULT hr = folder ? ProvFolderRemoveFolder(m_root, item->folder)
                                : ProvFolderRemoveContact(item->folder, item->object);
            // A refused removal keeps its row: the wrapper has said why.
            if (FAILED(hr))
                continue;
            if (folder) {
                // Whatever the folder still held went with it.
                std::vector<ContactTreeItem *> held;
                for (ContactTreeItem *child : m_items)
                    if (child->parent == item)
                        held.push_back(child);
                for (ContactTreeItem *child : held)
                    DeleteItem(child);
            }
            DeleteItem(item);
        }
    NMHDR notice = {m_hWnd, TREE_ID, static_cast<UINT>(NOTIFY_ROWS_DELETED)};
    ::SendMessageW(GetParent(), WM_NOTIFY, TREE_ID, reinterpret_cast<LPARAM>(&notice));
    ReloadOrder();
    RebuildRows();
    UpdateEmptyListButton(false);
    // The chosen row may be gone, since an unselected contact goes along with its folder. Without
    // a usable row, caret and anchor are cleared so that neither points at a deleted item.
    if (next && IsLiveItem(next) && next->row >= 0)
        SelectAndReveal(next);
    else
        m_caret = m_anchor = nullptr;
    return true;
}

// Participants are taken out by the host, picker rows directly from the tree. The loop walks a
// copy of the selection because rows disappear on the way.
bool CContactsTree::RemoveSelected()
{
    for (ContactTreeItem *row : SelectedRows()) {
        if (!IsLiveItem(row))
            continue;
        if (m_mode == MODE_PARTICIPANTS) {
            if (m_host && row->object) {
                // The window removes the row through RemoveContactRow.
                CComPtr<ITQContact> contact = row->object;
                // The local reference keeps the contact alive through the call even if its row is
                // deleted meanwhile.
                m_host->RemoveParticipant(contact);
            }
        } else {
            DeleteItem(row);
        }
    }
    Invalidate(false);
    return true;
}

// A snapshot in display order. The pointers own nothing, so a caller that deletes rows has to test
// each with IsLiveItem.
std::vector<ContactTreeItem *> CContactsTree::SelectedRows()
{
    std::vector<ContactTreeItem *> rows;
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row))
        rows.push_back(row);
    return rows;
}

// A sequence number names the place just before the entry that holds it
// now: up is one less (a row at 0 is first already), down two more. Up
// walks the rows from the first, down from the last, so that neighbours
// move together and keep their order.
void CContactsTree::MoveSelected(bool up)
{
    WaitCursor wait;
    std::vector<ContactTreeItem *> rows = SelectedRows();
    if (rows.empty())
        return;
    // Take A 0, B 1, C 2 with A and B moving down. B goes to 3, giving A C B, then A goes to 2,
    // giving C A B. With A first, both would go to 2 in turn and the old order would be back.
    if (!up)
        std::reverse(rows.begin(), rows.end());
    for (ContactTreeItem *row : rows) {
        const bool folder = row->kind == ContactTreeItem::KIND_FOLDER;
        // Read inside the loop, since each move can renumber the rows still to come.
        const long at = folder ? ProvFolderGetSequence(row->folder) : ProvContactGetSequence(row->object);
        if (up && at <= 0)
            continue;
        const long to = up ? at - 1 : at + 2;
        if (folder)
            ProvFolderSetSequence(row->folder, to);
        else
            ProvContactSetSequence(row->object, to);
    }
    ReloadOrder();
}

// Each row flips by its own state, so a mixed selection stays mixed the other way round. The host
// is told the new state before the row's flag changes.
void CContactsTree::ToggleIgnore()
{
    EndRename();
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row)) {
        if (m_host && row->object)
            m_host->IgnoreParticipant(row->object, !row->ignored);
        row->ignored = !row->ignored;
        InvalidateRow(row);
    }
}

void CContactsTree::RemoveFromConversation()
{
    EndRename();
    // The contacts are copied with references first: a removal may change the rows, and
    // GetNextSelected ends the walk once its row is no longer among them.
    std::vector<CComPtr<ITQContact>> contacts;
    for (ContactTreeItem *row = GetNextSelected(nullptr); row; row = GetNextSelected(row))
        if (row->object)
            contacts.push_back(row->object);
    for (ITQContact *contact : contacts)
        if (m_host)
            m_host->RemoveFromConference(contact);
}

// Matches by DN, so another object for the same contact finds the row too. Of several rows with
// one DN the topmost is taken. A null contact or one without a shown row gives null, and the
// setters below then do nothing.
ContactTreeItem *CContactsTree::RowOfContact(ITQContact *contact)
{
    return contact ? FindRowByDN(ItemText(ProvContactGetDN(contact))) : nullptr;
}

void CContactsTree::SetContactIgnored(ITQContact *contact)
{
    if (ContactTreeItem *row = RowOfContact(contact)) {
        row->ignored = 1;
        InvalidateRow(row);
    }
}

void CContactsTree::SetContactRights(ITQContact *contact, long rights)
{
    if (ContactTreeItem *row = RowOfContact(contact)) {
        row->rights = rights;
        InvalidateRow(row);
    }
}

void CContactsTree::SetContactInvited(ITQContact *contact, bool flag)
{
    if (ContactTreeItem *row = RowOfContact(contact)) {
        row->invited = flag;
        UpdateContactRow(row);
        InvalidateRow(row);
    }
}

// Changes the tree's copy of the name and writes nothing to the provider. Folder and contact are
// looked up among all items, so neither needs a shown row.
bool CContactsTree::UpdateContactName(const wchar_t *dn, const wchar_t *folderName, const wchar_t *displayName)
{
    FinishFill();
    ITQFolder *folder = m_root;
    if (folderName && *folderName) {
        ContactTreeItem *folderItem = FindFolderNamed(folderName);
        if (!folderItem)
            return false;
        folder = folderItem->folder;
    }
    ContactTreeItem *item = FindItemByFolderDN(folder, dn);
    if (!item)
        return false;
    item->name = displayName ? displayName : L"";
    UpdateItemText(item);
    InvalidateRow(item);
    return true;
}

// True means that exactly one contact is selected, whether or not its name had changed; the second
// GetNextSelected call rules out a larger selection.
bool CContactsTree::RefreshSelectedName()
{
    ContactTreeItem *row = GetNextSelected(nullptr);
    if (!row || GetNextSelected(row) || row->kind != ContactTreeItem::KIND_CONTACT)
        return false;
    _bstr_t name = ProvContactGetDisplayName(row->object);
    if (lstrcmpW(ItemText(name), ItemText(row->name)) != 0) {
        row->name = name;
        UpdateItemText(row);
        InvalidateRow(row);
    }
    return true;
}

namespace {

// A drop target given as a provider folder: the folder of the shown folder
// row of its name, else the root.
ITQFolder *ShownFolder(CContactsTree &tree, ITQFolder *target)
{
    // The drop checks compare folder pointers, so the target is exchanged for the object the row
    // itself holds.
    ContactTreeItem *row = target ? tree.FindFolderByName(ItemText(ProvFolderGetName(target))) : nullptr;
    return row ? row->folder : tree.RootFolder();
}

} // namespace

// A folder may go anywhere but onto itself. A contact is refused where another shown item of the
// folder has the DN; its own row does not count, so a drop within its folder stays possible. A
// null dn stands for the row's own.
bool CContactsTree::IsDropAllowedByDN(ContactTreeItem *row, ITQFolder *target, const wchar_t *dn)
{
    ITQFolder *folder = ShownFolder(*this, target);
    if (row->kind == ContactTreeItem::KIND_FOLDER)
        return folder != row->folder;
    const std::vector<ContactTreeItem *> *same = ItemsWithDN(dn ? dn : ItemText(row->dn));
    if (same)
        for (ContactTreeItem *item : *same)
            if (item != row && item->row >= 0 && item->folder == folder)
                return false;
    return true;
}

// The same test by display name, ignoring case: Ann is refused in a folder that shows another
// contact named ANN.
bool CContactsTree::IsDropAllowedByName(ContactTreeItem *row, ITQFolder *target, const wchar_t *name)
{
    ITQFolder *folder = ShownFolder(*this, target);
    if (row->kind == ContactTreeItem::KIND_FOLDER)
        return folder != row->folder;
    const wchar_t *want = name ? name : ItemText(row->name);
    for (ContactTreeItem *item : m_rows)
        if (item != row && item->kind == ContactTreeItem::KIND_CONTACT && item->folder == folder &&
            lstrcmpiW(ItemText(item->name), want) == 0)
            return false;
    return true;
}
