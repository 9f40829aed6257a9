// Filling a contact tree from the provider. Every read goes through the
// provider into the engine, so a list of thousands of contacts is read in
// slices: the first when the load starts, which ends as soon as a page of
// rows is read (or nothing more it reads could be shown: the rest lies in
// closed folders), so the first page shows at once; the others on a
// zero-delay timer, which runs only when no input or paint is waiting. Each contact costs the reads its row needs to be placed and
// drawn (object, name, DN, presence, and the text and mobile answer only
// for a contact that is online); the text of an offline contact and the
// sequence numbers are read when first needed.
#include "contactstree.h"

#include <algorithm>

#include "provcalls.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "controls/presenceimage.h"

void CContactsTree::QueueFill()
{
    m_fill.clear();
    m_fillShown = false;
    m_fillRebuilt = GetTickCount();
    m_fillRebuildCost = 0;
    m_screenReader = ScreenReaderRunning();
    m_availableText = LoadResString(IDS_PRESENCE_AVAILABLE);
    // Display order: the root's contacts lead, then the folders whose
    // contacts are shown, then the collapsed ones.
    if (m_root)
        m_fill.push_back({m_root, nullptr, 0, ProvFolderGetContactCount(m_root)});
    for (int pass = 0; pass < 2; ++pass)
        for (ContactTreeItem *item : m_items)
            if (item->kind == ContactTreeItem::KIND_FOLDER && (item->expanded != 0) == (pass == 0))
                m_fill.push_back({item->folder, item, 0, ProvFolderGetContactCount(item->folder)});
    m_fill.erase(std::remove_if(m_fill.begin(), m_fill.end(), [](const FillSource &f) { return f.count <= 0; }),
                 m_fill.end());
}

ContactTreeItem *CContactsTree::AddFilledContact(ITQFolder *folder, ITQContact *contact, ContactTreeItem *folderRow)
{
    ContactTreeItem *item = NewContactItem(folder, contact, folderRow);
    if (m_sortMode == 0)
        item->order = ProvContactGetSequence(contact);
    else
        item->orderPending = 1;
    item->presence = ProvContactGetAvailability(contact);
    if (!IsOfflineLike(item->presence) || m_screenReader)
        item->statusText = ProvContactGetAvailabilityText(contact);
    else
        item->textPending = 1;
    UpdateItemText(item);
    TrackItem(item);
    if (!folderRow || folderRow->expanded)
        m_fillShown = true;
    return item;
}

bool CContactsTree::FillSlice(DWORD budgetMs, bool pageOnly)
{
    if (m_fill.empty())
        return false;
    const DWORD start = GetTickCount();
    DWORD inputChecked = start;
    const int page = pageOnly ? PageRows() : 0;
    int shown = 0;
    if (IsWindow())
        m_measureDc = GetDC();
    HGDIOBJ oldFont = m_measureDc ? SelectObject(m_measureDc, m_fontNormal) : nullptr;
    int done = 0;
    while (!m_fill.empty()) {
        FillSource &source = m_fill.front();
        if (source.next >= source.count) {
            m_fill.erase(m_fill.begin());
            continue;
        }
        // The sources come in display order: once a closed folder is next,
        // nothing more would show.
        if (pageOnly && (shown >= page || (source.row && !source.row->expanded)))
            break;
        // Checked every few contacts: the time, and input that is waiting
        // (a later slice goes on from here).
        if (++done % 8 == 0) {
            const DWORD now = GetTickCount();
            if (now - start >= budgetMs)
                break;
            if (budgetMs != INFINITE && now - inputChecked >= INPUT_CHECK_MS) {
                inputChecked = now;
                if (GetQueueStatus(QS_INPUT) >> 16)
                    break;
            }
        }
        ITQContact *contact = nullptr;
        if (SUCCEEDED(ProvFolderGetContact(source.folder, source.next++, &contact)) && contact)
            if (Belongs(AddFilledContact(source.folder, contact, source.row)))
                ++shown;
    }
    if (m_measureDc) {
        SelectObject(m_measureDc, oldFont);
        ReleaseDC(m_measureDc);
        m_measureDc = nullptr;
    }
    return !m_fill.empty();
}

void CContactsTree::FillFolderFirst(ContactTreeItem *folderRow)
{
    auto at = std::find_if(m_fill.begin(), m_fill.end(), [folderRow](const FillSource &f) { return f.row == folderRow; });
    if (at == m_fill.end())
        return;
    std::rotate(m_fill.begin(), at, at + 1);
    FillSlice(SLICE_MS, true);
}

void CContactsTree::OnFillTimer()
{
    bool more = FillSlice(SLICE_MS);
    if (!more)
        ::KillTimer(m_hWnd, TIMER_FILL);
    // New rows in sight are sorted in a few times a second; contacts of a
    // collapsed folder change only its header's counts.
    // A sort of thousands of rows takes a while itself: it gets at most a
    // fifth of the time.
    DWORD now = GetTickCount();
    if (!more || (m_fillShown && now - m_fillRebuilt >= std::max<DWORD>(REBUILD_MS, 4 * m_fillRebuildCost))) {
        m_fillShown = false;
        RebuildRows();
        m_fillRebuilt = GetTickCount();
        m_fillRebuildCost = m_fillRebuilt - now;
    } else {
        Invalidate(false);
    }
    if (!more)
        UpdateEmptyListButton(false);
}

void CContactsTree::FinishFill()
{
    if (m_fill.empty())
        return;
    FillSlice(INFINITE);
    if (IsWindow())
        ::KillTimer(m_hWnd, TIMER_FILL);
    RebuildRows();
    UpdateEmptyListButton(false);
}

void CContactsTree::LoadPendingOrders()
{
    for (ContactTreeItem *item : m_items)
        if (item->orderPending) {
            item->orderPending = 0;
            if (item->object)
                item->order = ProvContactGetSequence(item->object);
        }
}

void CContactsTree::SyncFromProvider()
{
    if (m_mode == MODE_PARTICIPANTS || !m_root)
        return;
    FinishFill();
    MergeFolderContacts(m_root, nullptr);
    long folders = ProvFolderGetFolderCount(m_root);
    for (long i = 0; i < folders; ++i) {
        CComPtr<ITQFolder> folder;
        if (FAILED(ProvFolderGetFolder(m_root, i, &folder)) || !folder)
            continue;
        ContactTreeItem *row = FindFolderNamed(ItemText(ProvFolderGetName(folder)));
        if (row)
            MergeFolderContacts(row->folder, row);
    }
    ReloadOrder();
    RebuildRows();
    UpdateEmptyListButton(false);
}

void CContactsTree::MergeFolderContacts(ITQFolder *folder, ContactTreeItem *folderRow)
{
    long count = ProvFolderGetContactCount(folder);
    for (long i = 0; i < count; ++i) {
        ITQContact *contact = nullptr;
        if (FAILED(ProvFolderGetContact(folder, i, &contact)) || !contact)
            continue;
        _bstr_t dn = ProvContactGetDN(contact);
        ContactTreeItem *had = nullptr;
        if (const std::vector<ContactTreeItem *> *same = ItemsWithDN(ItemText(dn)))
            for (ContactTreeItem *item : *same)
                if (item->folder == folder && wcscmp(ItemText(item->dn), ItemText(dn)) == 0) {
                    had = item;
                    break;
                }
        if (!had) {
            AddFolderContacts(folder, contact, folderRow);
            continue;
        }
        _bstr_t name = ProvContactGetDisplayName(contact);
        if (wcscmp(ItemText(name), ItemText(had->name)) != 0) {
            had->name = name;
            UpdateItemText(had);
        }
        contact->Release();
    }
}

void CContactsTree::ReloadOrder()
{
    for (ContactTreeItem *item : m_items) {
        item->orderPending = 0;
        if (item->kind == ContactTreeItem::KIND_FOLDER && item->folder)
            item->order = ProvFolderGetSequence(item->folder);
        else if (item->object)
            item->order = ProvContactGetSequence(item->object);
    }
    Sort();
}
