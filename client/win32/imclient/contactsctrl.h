// The contact list control: the child window that every screen showing
// contacts embeds, holding one contact tree. The main window fills it from
// the signed-in user's contact list, passes presence changes to every open
// list through the registry, and empties it at sign-out.
#ifndef CONTACTSCTRL_H
#define CONTACTSCTRL_H

#include "contactstree.h"

class CContactsCtrl : public CWindowImpl<CContactsCtrl> {
public:
    DECLARE_WND_CLASS_CURSOR(L"TQContacts", 0, -1, IDC_ARROW)
    enum { CONTROL_ID = 1223, TREE_ID = 1225 };

    CContactsCtrl();
    ~CContactsCtrl();

    BEGIN_MSG_MAP(CContactsCtrl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_COMMAND, OnForward)
    MESSAGE_HANDLER(CContactsTree::WM_ROW_DOUBLECLICKED, OnForward)
    MESSAGE_HANDLER(CContactsTree::WM_ROW_PROPERTIES, OnForward)
    END_MSG_MAP()

    // The main-list flag puts the tree in the user's-list mode.
    HWND Create(HWND parent, const RECT &rect, bool mainList);
    CContactsTree &Tree() { return m_tree; }
    void FocusTree() { m_tree.SetFocus(); }

    // The signed-in user's folders and contacts.
    void LoadContactList() { m_tree.Reload(); }
    // Removes every row and item (sign-out).
    void Clear() { m_tree.ReloadOrRebuild(); }
    void OnPresenceChanged(ITQContact *contact) { m_tree.OnPresenceChanged(contact); }
    void SaveCollapsedFolders() { m_tree.SaveCollapsedFolders(); }
    void SetFilter(int mode) { m_tree.SetFilterMode(mode); }
    void SetSort(int mode) { m_tree.SetSortMode(mode); }
    bool IsEmpty() const { return m_tree.IsEmpty(); }
    int GetSelectedCount() const;
    ITQContact *GetSelectedContact() const;
    bool IsFolderExpanded(const wchar_t *name) { return m_tree.IsFolderExpanded(name); }
    bool ExpandFolder(const wchar_t *name) { return m_tree.ExpandFolder(name); }
    bool CollapseFolder(const wchar_t *name) { return m_tree.CollapseFolder(name); }
    // Appends copies of the selected contacts; a selected folder gives its
    // shown contacts.
    void GetSelection(ContactItemList &list);

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnForward(UINT, WPARAM, LPARAM, BOOL &);

    CContactsTree m_tree;
    HWND m_owner;
    bool m_mainList;
};

// Every contact tree whose control exists, for the changes that concern
// all lists at once.
namespace ContactTreeRegistry {
void Add(CContactsTree *tree);
void Remove(CContactsTree *tree);
int Count();
} // namespace ContactTreeRegistry

// A contact's presence changed: every open list follows.
void UpdatePresenceInAllTrees(ITQContact *contact);
// Sign-in finished (reload) or sign-out (empty) for every open list.
void ReloadAllContactTrees();
void ClearAllContactTrees();

#endif
