// The contact tree's items and rows: loading from the provider, which rows
// are shown and in which order, presence changes and collapsed folders.
#include "contactstree.h"

#include <algorithm>

#include "util/clutilsound.h"
#include "controls/notification.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "core/proverrorhook.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "util/waitcursor.h"
#include "controls/presenceimage.h"

namespace {

const wchar_t COLLAPSED_SETTING[] = L"CollapsedFolders";

// A folder row and its contacts make one group, led by the folder row; a
// contact of the root folder is a group of its own.
const ContactTreeItem *GroupOf(const ContactTreeItem *item) { return item->parent ? item->parent : item; }

bool IsFolderItem(const ContactTreeItem *item) { return item->kind == ContactTreeItem::KIND_FOLDER; }

int Ordinal(long a, long b) { return a < b ? -1 : a > b ? 1 : 0; }

// Names, then the load order: no two rows of a tree compare equal, so the
// order is a strict one and a row can be placed by a binary search.
int CompareNamesThenLoad(const ContactTreeItem *a, const ContactTreeItem *b)
{
    int c = a->CompareName(*b);
    return c ? c : Ordinal(a->serial, b->serial);
}

// Contacts of one group: higher presence first, then by name.
int CompareContactsByPresence(const ContactTreeItem *a, const ContactTreeItem *b)
{
    if (a->presence != b->presence)
        return a->presence > b->presence ? -1 : 1;
    return CompareNamesThenLoad(a, b);
}

// Presence order: root contacts first, then each folder (by name) followed
// by its contacts; contacts by presence, then by name.
int ComparePresence(ContactTreeItem *a, ContactTreeItem *b)
{
    if (a == b)
        return 0;
    const ContactTreeItem *ga = GroupOf(a), *gb = GroupOf(b);
    if (ga != gb) {
        if (IsFolderItem(ga) != IsFolderItem(gb))
            return IsFolderItem(ga) ? 1 : -1;
        return IsFolderItem(ga) ? CompareNamesThenLoad(ga, gb) : CompareContactsByPresence(a, b);
    }
    if (a == ga)
        return -1;
    if (b == gb)
        return 1;
    return CompareContactsByPresence(a, b);
}

// The user's arrangement: groups by their sequence numbers, a folder before
// its own contacts, contacts by theirs. Equal numbers of two groups are told
// apart by the group (a root contact before a folder, then by name and load
// order), never by the rows, so a folder's contacts stay under it.
int CompareArrangement(ContactTreeItem *a, ContactTreeItem *b)
{
    if (a == b)
        return 0;
    const ContactTreeItem *ga = GroupOf(a), *gb = GroupOf(b);
    if (ga != gb) {
        if (int c = Ordinal(ga->order, gb->order))
            return c;
        if (IsFolderItem(ga) != IsFolderItem(gb))
            return IsFolderItem(ga) ? 1 : -1;
        return CompareNamesThenLoad(ga, gb);
    }
    if (a == ga)
        return -1;
    if (b == gb)
        return 1;
    if (int c = Ordinal(a->order, b->order))
        return c;
    return CompareNamesThenLoad(a, b);
}

// The DN as the index keeps it.
std::wstring DNKey(const wchar_t *dn)
{
    std::wstring key = dn ? dn : L"";
    if (!key.empty())
        CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

} // namespace

CContactsTree::CContactsTree()
    : m_fillShown(false), m_fillRebuilt(0), m_fillRebuildCost(0), m_participantsA(false), m_participantsB(false), m_contextMenu(true),
      m_loading(0), m_announce(0), m_loaded(0), m_mode(MODE_VIEW), m_sortMode(1), m_filterMode(0),
      m_caret(nullptr), m_anchor(nullptr), m_owner(nullptr), m_user(nullptr), m_root(nullptr), m_top(0),
      m_hpos(0), m_widest(0), m_rowHeight(22), m_tipRow{0, 0, 0, 0}, m_fontNormal(nullptr),
      m_fontAvailable(nullptr), m_fontIgnored(nullptr), m_fontOffline(nullptr), m_lastPaint(nullptr),
      m_measureDc(nullptr), m_screenReader(false), m_typeAheadRunning(false)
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
    m_byDN.clear();
    m_live.clear();
    // The next rows measure the horizontal range afresh.
    ResetHorizontalRange();
}

void CContactsTree::TrackItem(ContactTreeItem *item)
{
    item->serial = m_nextSerial++;
    item->row = -1;
    m_items.push_back(item);
    m_live.insert(item);
    if (item->kind == ContactTreeItem::KIND_CONTACT)
        m_byDN[DNKey(ItemText(item->dn))].push_back(item);
}

void CContactsTree::UntrackItem(ContactTreeItem *item)
{
    m_live.erase(item);
    auto at = m_byDN.find(DNKey(ItemText(item->dn)));
    if (at == m_byDN.end())
        return;
    std::vector<ContactTreeItem *> &same = at->second;
    same.erase(std::remove(same.begin(), same.end(), item), same.end());
    if (same.empty())
        m_byDN.erase(at);
}

bool CContactsTree::IsLiveItem(const void *p) const { return p && m_live.count(p) != 0; }

const std::vector<ContactTreeItem *> *CContactsTree::ItemsWithDN(const wchar_t *dn) const
{
    auto at = m_byDN.find(DNKey(dn));
    return at == m_byDN.end() ? nullptr : &at->second;
}

void CContactsTree::ReindexRows(size_t from)
{
    for (size_t i = from; i < m_rows.size(); ++i)
        m_rows[i]->row = static_cast<int>(i);
}

void CContactsTree::Reload()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return;
    m_user = user;
    WaitCursor wait;
    // A reload during the session (the list changed on the server) keeps
    // the folders open or closed as they are, not as the server stored them.
    KeepFolderStates();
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
    m_loadedUser = ItemText(ProvContactGetDN(user));
    LoadCollapsedFolders();
    ApplyKeptFolderStates();
    // The contacts of the first page now, the rest in slices.
    QueueFill();
    FillSlice(m_firstSliceMs, true);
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
    TrackItem(item);
    item->row = static_cast<int>(m_rows.size());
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
    if (!IsLiveItem(item))
        return;
    m_items.erase(std::find(m_items.begin(), m_items.end(), item));
    UntrackItem(item);
    if (item->row >= 0) {
        m_rows.erase(m_rows.begin() + item->row);
        ReindexRows(static_cast<size_t>(item->row));
    }
    if (m_caret == item)
        m_caret = nullptr;
    if (m_anchor == item)
        m_anchor = nullptr;
    if (m_dropRow == item)
        m_dropRow = nullptr;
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
    TrackItem(item);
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
    TrackItem(item);
    return item;
}

bool CContactsTree::Passes(ContactTreeItem *item)
{
    if (item->kind == ContactTreeItem::KIND_FOLDER || m_filterMode == 0)
        return true;
    if (m_filterMode == 1)
        return !IsOfflineLike(item->presence);
    return false;
}

bool CContactsTree::Belongs(ContactTreeItem *item) { return Passes(item) && (!item->parent || item->parent->expanded); }

void CContactsTree::RebuildRows()
{
    m_rows.clear();
    for (ContactTreeItem *item : m_items) {
        item->row = -1;
        if (Belongs(item))
            m_rows.push_back(item);
    }
    ReindexRows(0);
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
    // No two rows compare equal (the comparators end on the load order).
    std::sort(m_rows.begin(), m_rows.end(),
              [compare](ContactTreeItem *a, ContactTreeItem *b) { return compare(a, b) < 0; });
    ReindexRows(0);
    if (before != m_rows)
        Invalidate(false);
}

void CContactsTree::PlaceRow(ContactTreeItem *item)
{
    const int from = item->row;
    if (from >= 0) {
        m_rows.erase(m_rows.begin() + from);
        item->row = -1;
    }
    int to = -1;
    if (Belongs(item)) {
        if (m_sortMode == 0 && item->orderPending)
            LoadPendingOrders();
        auto compare = m_sortMode == 0 ? CompareArrangement : ComparePresence;
        auto at = std::lower_bound(m_rows.begin(), m_rows.end(), item,
                                   [compare](ContactTreeItem *a, ContactTreeItem *b) { return compare(a, b) < 0; });
        to = static_cast<int>(at - m_rows.begin());
        m_rows.insert(at, item);
    }
    if (from < 0 && to < 0)
        return;
    // Rows between the old and the new place moved; a row that came or went
    // moved every row after it.
    const int end = static_cast<int>(m_rows.size());
    const int first = from < 0 ? to : to < 0 ? from : std::min(from, to);
    const int last = from >= 0 && to >= 0 ? std::max(from, to) : end;
    ReindexRows(static_cast<size_t>(first));
    if (to < 0) {
        if (m_caret == item)
            m_caret = nullptr;
        if (m_anchor == item)
            m_anchor = nullptr;
    }
    if (from < 0 || to < 0)
        UpdateScrollRange();
    if (first < m_top + std::max(1, PageRows()) && last >= m_top)
        RepaintSoon();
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
    if (flag && IsFilling())
        FillFolderFirst(folderRow);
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

void CContactsTree::KeepFolderStates()
{
    if (m_mode == MODE_PARTICIPANTS || m_mode == MODE_PICKER)
        return;
    bool any = false;
    std::map<std::wstring, bool> states;
    for (ContactTreeItem *item : m_items)
        if (item->kind == ContactTreeItem::KIND_FOLDER) {
            states[ItemText(item->name)] = item->expanded != 0;
            any = true;
        }
    if (!any)
        return;
    m_keptFolders.swap(states);
    m_keptUser = m_loadedUser;
}

void CContactsTree::ApplyKeptFolderStates()
{
    std::map<std::wstring, bool> kept;
    kept.swap(m_keptFolders);
    if (kept.empty() || _wcsicmp(m_keptUser.c_str(), m_loadedUser.c_str()) != 0)
        return;
    for (ContactTreeItem *item : m_items) {
        if (item->kind != ContactTreeItem::KIND_FOLDER)
            continue;
        auto at = kept.find(ItemText(item->name));
        if (at != kept.end())
            item->expanded = at->second;
    }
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
    // The contact's items, shown or not (a collapsed folder's contacts
    // change too); none while the fill has not read it yet, which then
    // reads its presence as it stands.
    _bstr_t dn = ProvContactGetDN(contact);
    const std::vector<ContactTreeItem *> *found = ItemsWithDN(ItemText(dn));
    if (!found || found->empty())
        return;
    // A copy: the items stay, but the list is the index's.
    const std::vector<ContactTreeItem *> items = *found;
    ContactTreeItem *known = items.front();
    known->LoadStatusText();
    const TQPresenceState oldPresence = known->presence;
    const _bstr_t oldText = known->statusText;
    const long oldMobile = known->mobile;
    const TQPresenceState newPresence = ProvContactGetAvailability(contact);
    const _bstr_t newText = ProvContactGetAvailabilityText(contact);
    if (newPresence == oldPresence && lstrcmpW(ItemText(newText), ItemText(oldText)) == 0 &&
        known->RefreshMobile() == oldMobile)
        return;
    if (m_announce)
        AnnouncePresenceChange(contact, oldPresence, newPresence);
    for (ContactTreeItem *item : items) {
        item->presence = newPresence;
        item->textPending = 0;
        item->statusText = item->invited ? LoadResString(IDS_INVITED) : newText;
        UpdateItemText(item);
        // Only the changed row moves: the others keep their order.
        if (item->row >= 0 || Belongs(item))
            PlaceRow(item);
        // The row, and the folder's header, which counts its online
        // contacts.
        if (IsRowOnScreen(item) || (item->parent && IsRowOnScreen(item->parent)))
            RepaintSoon();
    }
}

void CContactsTree::UpdateParticipantRow(ITQContact *contact)
{
    // A stale row is bound again only by its conversation; until then it
    // keeps what it showed.
    ContactTreeItem *row = FindRowByDN(ItemText(ProvContactGetDN(contact)));
    if (!row || (row->stale && !RebindStaleRow(row)))
        return;
    UpdateContactRow(row);
    InvalidateRow(row);
}

bool CContactsTree::RebindStaleRow(ContactTreeItem *item)
{
    if (m_mode != MODE_PARTICIPANTS || !m_host || !m_user || !item || !item->stale)
        return false;
    ITQConference *conference = m_host->Conference();
    if (!conference) {
        // The subscription of the lost session went with it. A failure
        // here must not raise a message box in the middle of a paint.
        SetSuppressProviderError(1);
        item->Subscribe();
        SetSuppressProviderError(0);
        item->stale = 0;
        return true;
    }
    const long count = ProvConferenceGetParticipantCount(conference);
    for (long i = 0; i < count; i++) {
        CComPtr<ITQContact> participant;
        if (FAILED(ProvConferenceGetParticipant(conference, i, &participant)) || !participant)
            continue;
        if (lstrcmpiW(ItemText(ProvContactGetDN(participant)), ItemText(item->dn)) != 0)
            continue;
        // The old object belongs to the lost session, and so did its
        // subscription: it is released without being unsubscribed.
        item->subscribed = 0;
        item->SetObject(participant);
        item->stale = 0;
        return true;
    }
    return false;
}

void CContactsTree::RebindStaleRows()
{
    if (m_mode != MODE_PARTICIPANTS)
        return;
    for (ContactTreeItem *item : m_items) {
        if (item->kind != ContactTreeItem::KIND_CONTACT || !item->stale || !RebindStaleRow(item))
            continue;
        UpdateContactRow(item);
        InvalidateRow(item);
    }
}

void (*g_presenceAnnouncer)(ITQContact *contact, TQPresenceState before, TQPresenceState after) = nullptr;

void CContactsTree::AnnouncePresenceChange(ITQContact *contact, TQPresenceState before, TQPresenceState now)
{
    if (m_mode == MODE_MAIN && g_presenceAnnouncer)
        g_presenceAnnouncer(contact, before, now);
}
