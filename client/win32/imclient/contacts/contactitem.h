// The record behind one row of a contact list (a folder of the signed-in
// user's list, or one contact) and the two list kinds that carry such
// records: ContactItemList owns its items, ContactItemRefs only points to
// items owned elsewhere. GUI thread only.
#ifndef CONTACTITEM_H
#define CONTACTITEM_H

#include <windows.h>
#include <comdef.h>

#include <string>
#include <vector>

#include "util/tqalist.h"
#include "tqcontract.h"

// A text field as a C string; "" for an empty or absent text.
inline const wchar_t *ItemText(const _bstr_t &text)
{
    return text.length() ? static_cast<const wchar_t *>(text) : L"";
}

class ContactTreeItem {
public:
    enum { KIND_NONE = 0, KIND_FOLDER = 1, KIND_CONTACT = 2 };

    ContactTreeItem();
    // Releases the provider objects this item holds (see the fields).
    void Destroy();

    int GetKind() const { return kind; }
    ITQFolder *GetFolder() const { return folder; }
    ITQContact *GetObject() const { return object; }
    // Stores the contact and takes one reference.
    void SetObject(ITQContact *contact);
    void SetSelected(bool flag) { selected = flag; }
    bool IsIgnored() const { return ignored != 0; }
    void SetPresence(TQPresenceState state) { presence = state; }
    void ClearRect() { SetRectEmpty(&rect); }
    bool IsStale() const { return stale != 0; }
    _bstr_t GetName() const { return name; }
    _bstr_t GetDN() const { return dn; }
    _bstr_t GetStatusText() const { return statusText; }
    void SetName(const _bstr_t &text) { name = text; }
    // Folder rows only.
    bool IsExpanded() const { return kind == KIND_FOLDER && expanded; }
    // The cached presence; Unknown asks the provider (and a failed call asks
    // again next time).
    TQPresenceState GetPresence();
    // The contact's mobile answer, 0 while it is offline.
    long RefreshMobile();
    HRESULT Subscribe();
    // Reads the availability text when a fill left it for later.
    void LoadStatusText();

    int kind;
    long order;
    _bstr_t name;
    _bstr_t suffix;
    RECT rect;
    int stale;
    int selected;
    int highlighted;
    // A folder row owns one reference on its own folder; a contact row's
    // folder is the folder that holds it. Copies own a reference too.
    ITQFolder *folder;
    int expanded;
    TQPresenceState presence;
    _bstr_t statusText;
    ITQContact *object;
    ContactTreeItem *parent;
    _bstr_t dn;
    int invited;
    int ignored;
    int subscribed;
    long rights;
    long mobile;
    // Set on copies: `folder` carries a reference of the copy's own, so it
    // is released whatever the kind.
    int ownsFolder;
    // A fill of thousands of rows reads these only when they are first
    // needed: the availability text of an offline contact (shown only by
    // the tooltip) and the sequence number (only the arrangement sorts by
    // it).
    int textPending;
    int orderPending;
    // The tree's bookkeeping: the item's place in load order (the last
    // tie-break of the sort, unique within a tree) and its index among the
    // shown rows, -1 while it is not shown. A copy is in no tree.
    long serial;
    int row;
    // The names in the order lstrcmpW gives, through each name's collation
    // key, made when a sort first needs it and kept while the name stays the
    // same: a sort of thousands of rows then compares bytes instead of
    // asking the locale for every pair. An empty name has no key.
    int CompareName(const ContactTreeItem &other) const;
    const std::string &NameKey() const;

private:
    mutable std::wstring keyName;
    mutable std::string nameKey;
};

// An owning list of items; destroying it destroys every item.
class ContactItemList : public CAList {
public:
    ContactItemList() = default;
    ~ContactItemList() { DeleteAll(); }
    void DeleteAll();
    // Removes the nodes without touching the items.
    void RemoveAll();
    ITQContact *GetObjectAt(int n);
    // A copy of a contact with its DN; -1 when it is already in the list.
    int AddContact(ITQContact *contact);
    // A copy of a contact item; -1 without a contact or when a contact of
    // the same DN (ignoring case) is in the list. The copy belongs to no
    // folder row and holds its own reference on the folder, so it outlives
    // the tree it came from.
    int AddItemCopy(const ContactTreeItem *item);
    // The items' contacts in list order, items without one left out; no
    // references are added.
    std::vector<ITQContact *> Contacts();
};

// Pointers to items owned elsewhere.
class ContactItemRefs : public ContactItemList {
public:
    ~ContactItemRefs() { RemoveAll(); }
};

// A name for a folder or contact without ";": the contact-list entries
// travel as ";"-separated texts (and the setting "CollapsedFolders" joins
// folder names with it), so a name holding one would be cut there.
std::wstring NameWithoutSemicolons(const wchar_t *name);

#endif
