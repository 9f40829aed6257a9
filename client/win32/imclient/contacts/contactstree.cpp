// The contact tree's items and rows: loading from the provider, which rows
// are shown and in which order, presence changes and collapsed folders.
#include "contactstree.h"

#include <algorithm>

#include "util/clutilsound.h"
#include "mainwnd/presencealert.h"
#include "controls/notification.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "util/waitcursor.h"

namespace {

bool IsOfflineLike(TQPresenceState p) { return p == TQPrsInvalid || p == TQPrsOffline || p == TQPrsUnknown; }

const wchar_t COLLAPSED_SETTING[] = L"CollapsedFolders";


// Presence order: root contacts first, then each folder followed by its
// contacts; within a group contacts before folders, higher presence first,
// then by name.
int ComparePresence(ContactTreeItem *a, ContactTreeItem *b)
{
    if (a == b)
        return 0;
    if (a->parent == b->parent) {
        if (a->kind != b->kind)
            return a->kind == ContactTreeItem::KIND_CONTACT ? -1 : 1;
        if (a->presence != b->presence)
            return a->presence > b->presence ? -1 : 1;
        return lstrcmpW(ItemText(a->name), ItemText(b->name));
    }
    if (!a->parent) {
        if (a->kind == ContactTreeItem::KIND_CONTACT || a == b->parent)
            return -1;
        return lstrcmpW(ItemText(a->name), ItemText(b->parent->name));
    }
    if (!b->parent) {
        if (b->kind == ContactTreeItem::KIND_CONTACT || b == a->parent)
            return 1;
        return lstrcmpW(ItemText(a->parent->name), ItemText(b->name));
    }
    return lstrcmpW(ItemText(a->parent->name), ItemText(b->parent->name));
}

// The user's arrangement: a contact inside a folder stands for its folder,
// and a folder comes before its own contacts.
int CompareArrangement(ContactTreeItem *a, ContactTreeItem *b)
{
    if (a == b)
        return 0;
    if (a->parent != b->parent) {
        if (a == b->parent)
            return -1;
        if (b == a->parent)
            return 1;
        if (a->parent)
            a = a->parent;
        if (b->parent)
            b = b->parent;
        if (a == b)
            return 0;
    }
    return a->order < b->order ? -1 : a->order > b->order ? 1 : 0;
}

} // namespace

CContactsTree::CContactsTree()
    : m_fillShown(false), m_fillRebuilt(0), m_fillRebuildCost(0), m_participantsA(false), m_participantsB(false), m_contextMenu(true),
      m_loading(0), m_announce(0), m_loaded(0), m_mode(MODE_VIEW), m_sortMode(1), m_filterMode(0),
      m_caret(nullptr), m_anchor(nullptr), m_owner(nullptr), m_user(nullptr), m_root(nullptr), m_top(0),
      m_hpos(0), m_widest(0), m_rowHeight(22), m_tipRow{0, 0, 0, 0}, m_fontNormal(nullptr),
      m_fontAvailable(nullptr), m_fontIgnored(nullptr), m_fontOffline(nullptr), m_lastPaint(nullptr),
      m_hovering(false), m_measureDc(nullptr), m_screenReader(false), m_typeAheadRunning(false)
{
}

CContactsTree::~CContactsTree()
{
    DeleteItems();
    if (m_root)
        m_root->Release();
    FreeFonts();
    if (m_lastPaint)
        DeleteObject(m_lastPaint);
}

void CContactsTree::DeleteItems()
{
    // A fill in progress reads folders that go away with the items.
    m_fill.clear();
    if (IsWindow())
        ::KillTimer(m_hWnd, TIMER_FILL);
    m_rows.clear();
    m_caret = m_anchor = nullptr;
    for (ContactTreeItem *item : m_items) {
        item->Destroy();
        delete item;
    }
    m_items.clear();
}

void CContactsTree::Reload()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return;
    m_user = user;
    WaitCursor wait;
    m_loading = 1;
    m_widest = 0;
    m_top = m_hpos = 0;
    DeleteItems();
    if (m_root)
        m_root->Release();
    m_root = nullptr;
    if (SUCCEEDED(ProvUserGetRootFolder(user, &m_root)) && m_root) {
        long folders = ProvFolderGetFolderCount(m_root);
        for (long i = 0; i < folders; ++i) {
            ITQFolder *folder = nullptr;
            if (FAILED(ProvFolderGetFolder(m_root, i, &folder)) || !folder)
                continue;
            AddFolderItem(folder);
        }
    }
    LoadCollapsedFolders();
    // The contacts of the first page now, the rest in slices.
    QueueFill();
    FillSlice(m_firstSliceMs);
    RebuildRows();
    m_loaded = 1;
    m_loading = 0;
    if (!m_rows.empty())
        SelectAndReveal(m_rows.front());
    UpdateEmptyListButton(false);
    if (!m_fill.empty() && IsWindow())
        ::SetTimer(m_hWnd, TIMER_FILL, 0, nullptr);
}

void CContactsTree::ReloadIfLoggedIn()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    m_user = user;
    if (m_mode != MODE_PARTICIPANTS && m_mode != MODE_PICKER)
        Reload();
    Invalidate(true);
}

void CContactsTree::ReloadOrRebuild()
{
    m_user = nullptr;
    if (m_tip.IsWindow())
        m_tip.Hide();
    if (m_mode == MODE_PARTICIPANTS || m_mode == MODE_PICKER) {
        // The rows stay, stale, until they can be bound again.
        RefreshAllPresence();
        m_caret = m_anchor = nullptr;
        Invalidate(true);
        return;
    }
    DeleteItems();
    if (m_root)
        m_root->Release();
    m_root = nullptr;
    m_top = 0;
    UpdateScrollRange();
    Invalidate(true);
}

void CContactsTree::RefreshAllPresence()
{
    for (ContactTreeItem *item : m_items) {
        if (item->kind != ContactTreeItem::KIND_CONTACT)
            continue;
        item->stale = 1;
        item->presence = TQPrsUnknown;
        UpdateItemText(item);
    }
}

bool CContactsTree::AddContactItem(ITQContact *contact)
{
    if (!contact)
        return false;
    if (!m_root && m_user)
        ProvUserGetRootFolder(m_user, &m_root);
    ContactTreeItem *item = new ContactTreeItem;
    item->kind = ContactTreeItem::KIND_CONTACT;
    item->folder = m_root;
    item->SetObject(contact);
    item->presence = ProvContactGetAvailability(contact);
    item->name = ProvContactGetDisplayName(contact);
    item->dn = ProvContactGetDN(contact);
    m_items.push_back(item);
    m_rows.push_back(item);
    UpdateContactRow(item);
    if (m_rows.size() == 1)
        SelectAndReveal(item);
    Invalidate(false);
    return true;
}

void CContactsTree::ApplySettings(int flag)
{
    if (m_mode == MODE_PARTICIPANTS || m_mode == MODE_PICKER || !m_user)
        return;
    // The caret row, by what survives a reload: a folder's name, a
    // contact's folder name and DN.
    bool had = m_caret != nullptr, folder = had && m_caret->kind == ContactTreeItem::KIND_FOLDER;
    std::wstring folderName, dn;
    if (folder)
        folderName = ItemText(m_caret->name);
    else if (had) {
        folderName = m_caret->parent ? ItemText(m_caret->parent->name) : L"";
        dn = ItemText(m_caret->dn);
    }
    if (flag == 1)
        SaveCollapsedFolders();
    // A fill still running for the same user began moments ago from the
    // same folders and settings (the sign-in re-applies the colours and
    // fonts right after loading): a reload would only read the whole list
    // again. The fonts came with WM_SETFONT; a repaint shows them.
    CComPtr<ITQUser> current = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (IsFilling() && current && current.p == m_user) {
        Invalidate(false);
        return;
    }
    ReloadOrRebuild();
    ReloadIfLoggedIn();
    if (!had)
        return;
    if (folder) {
        SelectFolderByName(folderName.c_str());
        return;
    }
    // The contact may not be read yet.
    if (!FindContactInFolderItem(FindFolderByName(folderName.c_str()), dn.c_str()))
        FinishFill();
    SelectAndShowContact(folderName.c_str(), dn.c_str());
}

void CContactsTree::RemoveAllItems()
{
    DeleteItems();
    Invalidate(true);
    UpdateEmptyListButton(false);
}

void CContactsTree::DeleteItem(ContactTreeItem *item)
{
    auto at = std::find(m_items.begin(), m_items.end(), item);
    if (at == m_items.end())
        return;
    m_items.erase(at);
    m_rows.erase(std::remove(m_rows.begin(), m_rows.end(), item), m_rows.end());
    if (m_caret == item)
        m_caret = nullptr;
    if (m_anchor == item)
        m_anchor = nullptr;
    item->Destroy();
    delete item;
    UpdateScrollRange();
    Invalidate(false);
    UpdateEmptyListButton(false);
}

ContactTreeItem *CContactsTree::AddFolderItem(ITQFolder *folder)
{
    ContactTreeItem *item = new ContactTreeItem;
    item->kind = ContactTreeItem::KIND_FOLDER;
    item->folder = folder;
    item->name = ProvFolderGetName(folder);
    item->order = ProvFolderGetSequence(folder);
    m_items.push_back(item);
    UpdateItemText(item);
    return item;
}

ContactTreeItem *CContactsTree::NewContactItem(ITQFolder *folder, ITQContact *contact, ContactTreeItem *folderRow)
{
    ContactTreeItem *item = new ContactTreeItem;
    item->kind = ContactTreeItem::KIND_CONTACT;
    item->folder = folder;
    item->object = contact;
    item->parent = folderRow;
    item->name = ProvContactGetDisplayName(contact);
    item->dn = ProvContactGetDN(contact);
    return item;
}

ContactTreeItem *CContactsTree::AddFolderContacts(ITQFolder *folder, ITQContact *contact, ContactTreeItem *folderRow)
{
    ContactTreeItem *item = NewContactItem(folder, contact, folderRow);
    item->order = ProvContactGetSequence(contact);
    UpdateContactRow(item);
    m_items.push_back(item);
    return item;
}

void CContactsTree::LoadFolderContacts(ITQFolder *folder, ContactTreeItem *folderRow)
{
    long count = ProvFolderGetContactCount(folder);
    for (long i = 0; i < count; ++i) {
        ITQContact *contact = nullptr;
        if (SUCCEEDED(ProvFolderGetContact(folder, i, &contact)) && contact)
            AddFolderContacts(folder, contact, folderRow);
    }
}

bool CContactsTree::Passes(ContactTreeItem *item)
{
    if (item->kind == ContactTreeItem::KIND_FOLDER || m_filterMode == 0)
        return true;
    if (m_filterMode == 1)
        return !IsOfflineLike(item->presence);
    return false;
}

void CContactsTree::RebuildRows()
{
    m_rows.clear();
    for (ContactTreeItem *item : m_items)
        if (Passes(item) && (!item->parent || item->parent->expanded))
            m_rows.push_back(item);
    // The caret and anchor must stay among the shown rows; hidden items
    // keep their selected flag for when they are shown again.
    if (m_caret && IndexOfRow(m_caret) < 0)
        m_caret = nullptr;
    if (m_anchor && IndexOfRow(m_anchor) < 0)
        m_anchor = nullptr;
    Sort();
    UpdateScrollRange();
    Invalidate(false);
}

void CContactsTree::Sort()
{
    WaitCursor wait;
    if (m_sortMode == 0)
        LoadPendingOrders();
    auto compare = m_sortMode == 0 ? CompareArrangement : ComparePresence;
    std::vector<ContactTreeItem *> before = m_rows;
    // A merge sort: names that compare equal cannot lead it out of bounds.
    std::stable_sort(m_rows.begin(), m_rows.end(),
              [compare](ContactTreeItem *a, ContactTreeItem *b) { return compare(a, b) < 0; });
    if (before != m_rows)
        Invalidate(false);
}

void CContactsTree::SetSortMode(int mode)
{
    if (mode == m_sortMode)
        return;
    m_sortMode = mode;
    if (IsWindow())
        Sort();
}

void CContactsTree::SetFilterMode(int mode)
{
    if (mode < 0 || mode > 2 || mode == m_filterMode)
        return;
    m_filterMode = mode;
    if (IsWindow())
        RebuildRows();
}

void CContactsTree::SetExpanded(ContactTreeItem *folderRow, bool flag, bool noRebuild)
{
    if (!folderRow || folderRow->kind != ContactTreeItem::KIND_FOLDER || (folderRow->expanded != 0) == flag)
        return;
    folderRow->expanded = flag;
    if (!noRebuild)
        RebuildRows();
}

bool CContactsTree::ExpandFolder(const wchar_t *name)
{
    ContactTreeItem *row = FindFolderByName(name);
    SetExpanded(row, true, false);
    return row != nullptr;
}

bool CContactsTree::CollapseFolder(const wchar_t *name)
{
    ContactTreeItem *row = FindFolderByName(name);
    SetExpanded(row, false, false);
    return row != nullptr;
}

bool CContactsTree::IsFolderExpanded(const wchar_t *name)
{
    ContactTreeItem *row = FindFolderByName(name);
    return row && row->IsExpanded();
}

void CContactsTree::LoadCollapsedFolders()
{
    if (!m_user)
        return;
    if (ProvUserCanModifyContactList(m_user)) {
        for (ContactTreeItem *item : m_items)
            if (item->kind == ContactTreeItem::KIND_FOLDER)
                item->expanded = ProvFolderGetExpanded(item->folder) != 0;
        return;
    }
    _bstr_t stored;
    if (CComPtr<ITQUserSettings> settings = ProvUserGetUserSettings(m_user))
        stored = ProvUserSettingsGetClientSetting(settings, COLLAPSED_SETTING);
    std::wstring collapsed = ItemText(stored);
    for (ContactTreeItem *item : m_items) {
        if (item->kind != ContactTreeItem::KIND_FOLDER)
            continue;
        bool listed = false;
        for (size_t at = 0; at < collapsed.size() && !listed;) {
            size_t end = collapsed.find(L';', at);
            if (end == std::wstring::npos)
                end = collapsed.size();
            listed = collapsed.compare(at, end - at, ItemText(item->name)) == 0;
            at = end + 1;
        }
        item->expanded = !listed;
    }
}

void CContactsTree::SaveCollapsedFolders()
{
    if (!m_user)
        return;
    if (ProvUserCanModifyContactList(m_user)) {
        for (ContactTreeItem *item : m_items)
            if (item->kind == ContactTreeItem::KIND_FOLDER)
                ProvFolderSetExpanded(item->folder, item->expanded ? 1 : 0);
        return;
    }
    _bstr_t joined(L"");
    for (ContactTreeItem *item : m_items)
        if (item->kind == ContactTreeItem::KIND_FOLDER && !item->expanded) {
            joined += item->name;
            joined += L";";
        }
    if (CComPtr<ITQUserSettings> settings = ProvUserGetUserSettings(m_user))
        ProvUserSettingsSetClientSetting(settings, COLLAPSED_SETTING, joined);
}

void CContactsTree::UpdateContactRow(ContactTreeItem *item)
{
    item->presence = ProvContactGetAvailability(item->object);
    item->statusText = item->invited ? LoadResString(IDS_INVITED) : ProvContactGetAvailabilityText(item->object);
    UpdateItemText(item);
}

void CContactsTree::OnPresenceChanged(ITQContact *contact)
{
    if (!m_user || !contact)
        return;
    if (m_mode == MODE_PARTICIPANTS || m_mode == MODE_PICKER) {
        UpdateParticipantRow(contact);
        return;
    }
    if (!ProvContactIsInContactList(contact))
        return;
    _bstr_t dn = ProvContactGetDN(contact);
    ContactTreeItem *row = FindRowByDN(ItemText(dn));
    if (!row && IsFilling() && !HasItemWithDN(ItemText(dn)))
        return;  // not read yet: the fill reads its presence as it stands
    if (row)
        row->LoadStatusText();
    TQPresenceState oldPresence = row ? row->presence : TQPrsOffline;
    _bstr_t oldText = row ? row->statusText : _bstr_t(L"");
    long oldMobile = row ? row->mobile : 0;
    TQPresenceState newPresence = ProvContactGetAvailability(contact);
    _bstr_t newText = ProvContactGetAvailabilityText(contact);
    if (newPresence == oldPresence && lstrcmpW(ItemText(newText), ItemText(oldText)) == 0 &&
        (!row || row->RefreshMobile() == oldMobile))
        return;
    if (m_announce)
        AnnouncePresenceChange(contact, oldPresence, newPresence);
    for (ContactTreeItem *item : m_items)
        if (item->kind == ContactTreeItem::KIND_CONTACT && lstrcmpiW(ItemText(item->dn), ItemText(dn)) == 0) {
            UpdateContactRow(item);
            InvalidateRow(item);
        }
    if (m_filterMode == 1 && (oldPresence == TQPrsOffline || oldPresence == TQPrsUnknown ||
                              newPresence == TQPrsOffline || newPresence == TQPrsUnknown))
        RebuildRows();
    else
        Sort();
}

bool CContactsTree::HasItemWithDN(const wchar_t *dn)
{
    for (ContactTreeItem *item : m_items)
        if (item->kind == ContactTreeItem::KIND_CONTACT && lstrcmpiW(ItemText(item->dn), dn) == 0)
            return true;
    return false;
}

void CContactsTree::UpdateParticipantRow(ITQContact *contact)
{
    // A stale row is bound again only by its conversation; until then it
    // keeps what it showed.
    ContactTreeItem *row = FindRowByDN(ItemText(ProvContactGetDN(contact)));
    if (!row || row->stale)
        return;
    UpdateContactRow(row);
    InvalidateRow(row);
}

void CContactsTree::AnnouncePresenceChange(ITQContact *contact, TQPresenceState before, TQPresenceState now)
{
    if (m_mode == MODE_MAIN)
        ::AnnouncePresenceChange(contact, before, now);
}

int CContactsTree::IndexOfRow(ContactTreeItem *row)
{
    auto at = std::find(m_rows.begin(), m_rows.end(), row);
    return at == m_rows.end() ? -1 : static_cast<int>(at - m_rows.begin());
}

void CContactsTree::SelectAndReveal(ContactTreeItem *row)
{
    ClearSelection();
    if (!row)
        return;
    row->selected = 1;
    m_caret = m_anchor = row;
    if (!m_loading)
        ScrollToRow(row);
    Invalidate(false);
}

void CContactsTree::MoveCaret(int delta, bool extend)
{
    if (m_rows.empty())
        return;
    int at = m_caret ? IndexOfRow(m_caret) : -1;
    int to = at < 0 ? 0 : std::max(0, std::min(static_cast<int>(m_rows.size()) - 1, at + delta));
    ContactTreeItem *row = m_rows[to];
    if (!extend || !m_anchor) {
        SelectAndReveal(row);
        return;
    }
    // Extending: every row between the anchor and the new caret.
    int from = IndexOfRow(m_anchor);
    ClearSelection();
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        m_rows[i]->selected = 1;
    m_caret = row;
    ScrollToRow(row);
    Invalidate(false);
}
