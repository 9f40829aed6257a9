// Contact list rows and their lists.
#include "contactitem.h"

#include <stdlib.h>
#include <wchar.h>

#include "provcalls.h"

// Manages the provider references behind contact rows, the values fetched for them on demand, and
// the lists that copy or free them. An item has no destructor that lets go of its references, so
// Destroy must run before an item is deleted or goes out of scope. Presence, status text and
// collation keys are cached in the item and fetched when first needed. AddContact wraps a bare
// contact in a temporary item and hands it to AddItemCopy, which refuses duplicates and gives the
// copy references of its own.
ContactTreeItem::ContactTreeItem()
    : kind(KIND_NONE), order(0), rect{0, 0, 0, 0}, stale(0), selected(0), highlighted(0), folder(nullptr),
      expanded(0), presence(TQPrsOffline), object(nullptr), parent(nullptr), invited(0), ignored(0),
      subscribed(0), rights(0), mobile(0), ownsFolder(0), textPending(0), orderPending(0), serial(0), row(-1)
{
}

void ContactTreeItem::Destroy()
{
    // Unsubscribing needs the contact, so it comes before the Release. The fields are cleared
    // afterwards, which makes a second Destroy harmless.
    if (object) {
        if (subscribed) {
            ProvContactUnsubscribeFromContact(object);
            subscribed = 0;
        }
        object->Release();
        object = nullptr;
    }
    if (folder && (kind == KIND_FOLDER || ownsFolder))
        folder->Release();
    folder = nullptr;
    ownsFolder = 0;
    dn = _bstr_t();
    statusText = _bstr_t();
    suffix = _bstr_t();
    name = _bstr_t();
}

void ContactTreeItem::SetObject(ITQContact *contact)
{
    // The new reference is taken before the old one is dropped, so setting the contact already
    // held cannot free it in between.
    if (contact)
        contact->AddRef();
    if (object)
        object->Release();
    object = contact;
}

TQPresenceState ContactTreeItem::GetPresence()
{
    if (presence == TQPrsUnknown && object)
        presence = ProvContactGetAvailability(object);
    return presence;
}

const std::string &ContactTreeItem::NameKey() const
{
    const wchar_t *text = ItemText(name);
    // The key is reused only while the name is unchanged. An empty key is not treated as cached,
    // so a failed mapping is tried again on the next call.
    if (!nameKey.empty() && keyName == text)
        return nameKey;
    keyName = text;
    nameKey.clear();
    const int length = static_cast<int>(keyName.size());
    int size = LCMapStringW(GetThreadLocale(), LCMAP_SORTKEY, text, length, nullptr, 0);
    if (size > 0) {
        nameKey.resize(size);
        // With LCMAP_SORTKEY the size counts bytes, not characters, despite the pointer type.
        size = LCMapStringW(GetThreadLocale(), LCMAP_SORTKEY, text, length,
                            reinterpret_cast<wchar_t *>(&nameKey[0]), size);
    }
    // A failure leaves it empty: the names are then compared as text.
    nameKey.resize(size > 0 ? size : 0);
    return nameKey;
}

int ContactTreeItem::CompareName(const ContactTreeItem &other) const
{
    const std::string &mine = NameKey(), &theirs = other.NameKey();
    if (!mine.empty() && !theirs.empty())
        return mine.compare(theirs);
    return lstrcmpW(ItemText(name), ItemText(other.name));
}

long ContactTreeItem::RefreshMobile()
{
    if (!object)
        return mobile = 0;
    mobile = ProvContactIsMobile(object);
    // The provider is asked afresh here; the cached presence is neither used nor updated.
    if (ProvContactGetAvailability(object) == TQPrsOffline)
        mobile = 0;
    return mobile;
}

void ContactTreeItem::LoadStatusText()
{
    if (!textPending)
        return;
    textPending = 0;
    if (object)
        statusText = ProvContactGetAvailabilityText(object);
}

HRESULT ContactTreeItem::Subscribe()
{
    HRESULT hr = ProvContactSubscribeToContact(object);
    if (SUCCEEDED(hr))
        subscribed = 1;
    return hr;
}

void ContactItemList::DeleteAll()
{
    // Each item is unlinked before it is freed, so the list never holds a dangling pointer.
    while (GetCount()) {
        ContactTreeItem *item = static_cast<ContactTreeItem *>(RemoveHead());
        item->Destroy();
        delete item;
    }
}

void ContactItemList::RemoveAll()
{
    // ContactItemRefs runs this in its destructor, leaving the base destructor's DeleteAll nothing
    // to free.
    while (GetCount())
        RemoveHead();
}

ITQContact *ContactItemList::GetObjectAt(int n)
{
    ContactTreeItem *item = n >= 0 ? static_cast<ContactTreeItem *>(GetAt(n)) : nullptr;
    return item ? item->object : nullptr;
}

int ContactItemList::AddItemCopy(const ContactTreeItem *item)
{
    if (!item || !item->object)
        return -1;
    for (void *p = GetFirst(); p; p = GetNext()) {
        const ContactTreeItem *had = static_cast<ContactTreeItem *>(p);
        // Two empty DNs also compare equal, so a list takes only one item without a DN.
        if (lstrcmpiW(ItemText(had->dn), ItemText(item->dn)) == 0)
            return -1;
    }
    // The copy leaves the tree with every text it may need.
    const_cast<ContactTreeItem *>(item)->LoadStatusText();
    ContactTreeItem *copy = new ContactTreeItem(*item);
    // The member-wise copy duplicated only the pointer, so the copy needs its own reference for
    // its later Destroy.
    copy->object->AddRef();
    // The copy leaves the tree: a parent row would dangle once the tree
    // rebuilds, and the folder must stay alive as long as the copy does.
    copy->parent = nullptr;
    // The subscription stays with the original; otherwise destroying the copy would cancel it.
    copy->subscribed = 0;
    copy->row = -1;
    copy->ownsFolder = copy->folder != nullptr;
    if (copy->folder && copy->kind != ContactTreeItem::KIND_FOLDER)
        copy->folder->AddRef();
    int at = AddTail(copy);
    if (at < 0) {
        copy->Destroy();
        delete copy;
    }
    return at;
}

int ContactItemList::AddContact(ITQContact *contact)
{
    if (!contact)
        return -1;
    ContactTreeItem temp;
    temp.kind = ContactTreeItem::KIND_CONTACT;
    temp.SetObject(contact);
    temp.dn = ProvContactGetDN(contact);
    int at = AddItemCopy(&temp);
    // Drops only the temporary's reference: an added contact ends with one more reference than
    // before, a refused one with none.
    temp.Destroy();
    return at;
}

std::vector<ITQContact *> ContactItemList::Contacts()
{
    std::vector<ITQContact *> out;
    for (int i = 0; i < GetCount(); ++i)
        if (ITQContact *contact = GetObjectAt(i))
            out.push_back(contact);
    return out;
}

std::wstring NameWithoutSemicolons(const wchar_t *name)
{
    std::wstring out;
    // Null gives an empty string, and "a;b;c" gives "abc".
    for (const wchar_t *p = name ? name : L""; *p; ++p)
        if (*p != L';')
            out += *p;
    return out;
}
