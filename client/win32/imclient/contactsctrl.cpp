// The contact list control and the registry of open contact trees.
#include "contactsctrl.h"

#include <algorithm>
#include <vector>

namespace {
// The pointers are not owned. Each control enters its tree in OnCreate and takes it out in
// OnDestroy.
std::vector<CContactsTree *> g_trees;
}

// Adding a tree twice has no effect, so one change does not reach it twice.
void ContactTreeRegistry::Add(CContactsTree *tree)
{
    if (std::find(g_trees.begin(), g_trees.end(), tree) == g_trees.end())
        g_trees.push_back(tree);
}

// Removing a tree that is not in the list does nothing, which covers a control whose OnCreate
// failed before adding it.
void ContactTreeRegistry::Remove(CContactsTree *tree)
{
    g_trees.erase(std::remove(g_trees.begin(), g_trees.end(), tree), g_trees.end());
}

int ContactTreeRegistry::Count() { return static_cast<int>(g_trees.size()); }

void UpdatePresenceInAllTrees(ITQContact *contact)
{
    // A copy: a tree may go away while another one handles the change.
    std::vector<CContactsTree *> trees = g_trees;
    for (CContactsTree *tree : trees)
        tree->OnPresenceChanged(contact);
}

void ReloadAllContactTrees()
{
    // The loop runs over a copy because an Add or Remove during a call would invalidate iterators
    // into g_trees.
    std::vector<CContactsTree *> trees = g_trees;
    for (CContactsTree *tree : trees)
        tree->ReloadIfLoggedIn();
}

void ClearAllContactTrees()
{
    std::vector<CContactsTree *> trees = g_trees;
    for (CContactsTree *tree : trees)
        tree->ReloadOrRebuild();
}

CContactsCtrl::CContactsCtrl() : m_owner(nullptr), m_mainList(false) {}

// Destroying the window here lets OnDestroy take the tree out of the registry while m_tree still
// exists; members are destroyed after this body.
CContactsCtrl::~CContactsCtrl()
{
    if (IsWindow())
        DestroyWindow();
}

// Owner and mode are stored before the window is made, because WM_CREATE arrives inside the base
// Create call: OnCreate builds the tree there, and messages may already be forwarded to m_owner.
HWND CContactsCtrl::Create(HWND parent, const RECT &rect, bool mainList)
{
    m_owner = parent;
    m_mainList = mainList;
    if (mainList)
        m_tree.SetMode(CContactsTree::MODE_MAIN);
    return CWindowImpl<CContactsCtrl>::Create(parent, const_cast<RECT &>(rect), nullptr,
                                              WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 0, CONTROL_ID);
}

// Returning -1 makes window creation fail, so Create gives null. The tree is registered only once
// its window exists.
LRESULT CContactsCtrl::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    RECT client;
    GetClientRect(&client);
    if (!m_tree.Create(m_hWnd, client, TREE_ID))
        return -1;
    ContactTreeRegistry::Add(&m_tree);
    return 0;
}

// WM_DESTROY reaches a parent before its children are destroyed, so the tree leaves the registry
// while its own window still exists.
LRESULT CContactsCtrl::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    ContactTreeRegistry::Remove(&m_tree);
    return 0;
}

// Keeps the tree filling the whole client area, whose new width and height come in the low and
// high words of lParam.
LRESULT CContactsCtrl::OnSize(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    if (m_tree.IsWindow())
        m_tree.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// The control has no keyboard handling here, so focus goes straight on to the tree.
LRESULT CContactsCtrl::OnSetFocus(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_tree.IsWindow())
        m_tree.SetFocus();
    return 0;
}

// Passes the message on unchanged and returns the owner's answer, so the screen that embeds the
// control handles commands and row events as if they were sent to it.
LRESULT CContactsCtrl::OnForward(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    return ::SendMessageW(m_owner, msg, wParam, lParam);
}

// Counts selected folder rows as well as contacts.
int CContactsCtrl::GetSelectedCount() const
{
    int count = 0;
    for (ContactTreeItem *row : m_tree.Rows())
        count += row->selected ? 1 : 0;
    return count;
}

// The first selected row decides: with a folder selected above a selected contact, the result is
// null. This method adds no reference to the contact it returns.
ITQContact *CContactsCtrl::GetSelectedContact() const
{
    for (ContactTreeItem *row : m_tree.Rows())
        if (row->selected)
            return row->kind == ContactTreeItem::KIND_CONTACT ? row->object : nullptr;
    return nullptr;
}

// Contacts selected themselves are added whatever the filter. For a folder, filter mode 0 lets all
// its contacts through, mode 1 leaves out those with invalid, offline or unknown presence, and
// another mode adds none.
void CContactsCtrl::GetSelection(ContactItemList &list)
{
    // A selected folder gives all its contacts, read or not yet.
    m_tree.FinishFill();
    const std::vector<ContactTreeItem *> &rows = m_tree.Rows();
    for (ContactTreeItem *row : rows) {
        if (!row->selected)
            continue;
        if (row->kind == ContactTreeItem::KIND_CONTACT) {
            list.AddItemCopy(row);
            continue;
        }
        // A folder gives its contacts that pass the filter, shown or not.
        for (ContactTreeItem *item : m_tree.Items())
            if (item->parent == row &&
                (m_tree.GetFilterMode() == 0 ||
                 (m_tree.GetFilterMode() == 1 && item->presence != TQPrsInvalid && item->presence != TQPrsOffline &&
                  item->presence != TQPrsUnknown)))
                list.AddItemCopy(item);
    }
}
