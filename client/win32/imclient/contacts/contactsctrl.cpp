// The contact list control and the registry of open contact trees.
#include "contactsctrl.h"

#include <algorithm>
#include <vector>

#include "core/clientseams.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "core/provholder.h"

namespace {
// Joins a contact tree and its optional band in one child window, and keeps a list of the trees so
// that presence, setting and reload requests reach each registered one. OnCreate registers the
// tree after its window exists and OnDestroy takes it out again; the list holds plain pointers to
// members of the controls and owns nothing. It has no lock, so its users must share one thread.
// The tree's notifications go on to the owner window, and filter or sort choices are saved only
// from a tree in main mode.
std::vector<CContactsTree *> g_trees;
// Null while no main list window exists. OnCreate sets it, and a main list created later takes the
// place of an earlier one.
CContactsCtrl *g_mainContacts = nullptr;

// A copy: a tree may go away while another one handles the change.
std::vector<CContactsTree *> Trees() { return g_trees; }
} // namespace

CContactsCtrl *MainContactsCtrl() { return g_mainContacts; }

void ContactTreeRegistry::Add(CContactsTree *tree)
{
    // A second Add of the same tree changes nothing, so each pass over the list reaches a tree
    // once.
    if (std::find(g_trees.begin(), g_trees.end(), tree) == g_trees.end())
        g_trees.push_back(tree);
}

void ContactTreeRegistry::Remove(CContactsTree *tree)
{
    g_trees.erase(std::remove(g_trees.begin(), g_trees.end(), tree), g_trees.end());
}

int ContactTreeRegistry::Count() { return static_cast<int>(g_trees.size()); }

// Compares addresses only and does not look into the tree, so it can be asked about a pointer
// whose tree may already be gone.
bool ContactTreeRegistry::Contains(const CContactsTree *tree)
{
    return tree && std::find(g_trees.begin(), g_trees.end(), tree) != g_trees.end();
}

void UpdatePresenceInAllTrees(ITQContact *contact)
{
    for (CContactsTree *tree : Trees())
        tree->OnPresenceChanged(contact);
}

void ReloadAllContactTrees()
{
    for (CContactsTree *tree : Trees())
        tree->ReloadIfLoggedIn();
}

void RefreshAllContactTrees()
{
    for (CContactsTree *tree : Trees())
        tree->ReloadOrRebuild();
}

// Empties nothing itself: it is the same pass as a refresh, and ReloadOrRebuild decides what each
// tree shows afterwards.
void ClearAllContactTrees() { RefreshAllContactTrees(); }

void KeepFolderStatesInAllTrees()
{
    for (CContactsTree *tree : Trees())
        tree->KeepFolderStates();
}

void UpdateAllContactTrees(int flag)
{
    for (CContactsTree *tree : Trees()) {
        // Settings reach a tree without a window too; only the immediate repaint needs one.
        tree->ApplySettings(flag);
        if (tree->IsWindow())
            tree->UpdateWindow();
    }
}

void CContactsCtrl::ApplyFontToAllContactTrees()
{
    InvalidateBand();
    for (CContactsTree *tree : Trees()) {
        // The font in the message is not used: each tree reads the settings.
        if (tree->IsWindow())
            tree->SendMessage(WM_SETFONT, 0, 0);
        tree->ApplySettings(1);
    }
}

CContactsCtrl::CContactsCtrl()
    : m_band(false), m_bordered(false), m_menuJustClosed(false), m_menuOpen(false), m_fontMedium(nullptr),
      m_fontBold(nullptr), m_menuTimer(0), m_bandTip(nullptr), m_owner(nullptr), m_bandRect{0, 0, 0, 0},
      m_bandBitmap(nullptr), m_mainList(false)
{
}

CContactsCtrl::~CContactsCtrl()
{
    // Destroyed here, while m_tree and the other members still exist, because OnDestroy uses them.
    // The fonts and the bitmap follow once no window draws with them.
    if (IsWindow())
        DestroyWindow();
    for (HFONT font : {m_fontMedium, m_fontBold})
        if (font)
            DeleteObject(font);
    if (m_bandBitmap)
        DeleteObject(m_bandBitmap);
}

HWND CContactsCtrl::Create(HWND parent, const RECT &rect, bool mainList, bool headerBand, const wchar_t *caption)
{
    // These members are set before the window is made, because OnCreate runs inside the Create
    // call below and already reads them.
    m_owner = parent;
    m_mainList = mainList;
    m_band = headerBand;
    m_caption = caption ? caption : L"";
    // For other lists the mode is left alone, so a mode chosen before creation, such as that of
    // SetPickerMode, stays in force.
    if (mainList)
        m_tree.SetMode(CContactsTree::MODE_MAIN);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | (m_bordered ? WS_BORDER : 0);
    return CWindowImpl<CContactsCtrl>::Create(parent, const_cast<RECT &>(rect), nullptr, style, 0, CONTROL_ID);
}

HWND CContactsCtrl::CreateOverItem(HWND dialog, int placeholderId, bool mainList, bool headerBand,
                                   const wchar_t *caption)
{
    HWND placeholder = ::GetDlgItem(dialog, placeholderId);
    if (!placeholder)
        return nullptr;
    // The placeholder's rectangle is taken in screen coordinates and converted to the dialog's, as
    // a child window is placed in its parent's coordinates. It must be read before the placeholder
    // is destroyed.
    RECT rect;
    ::GetWindowRect(placeholder, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&rect), 2);
    ::DestroyWindow(placeholder);
    // Must come before Create, which derives the window style from it.
    m_bordered = true;
    return Create(dialog, rect, mainList, headerBand, caption);
}

void CContactsCtrl::SetPickerMode()
{
    m_tree.SetMode(CContactsTree::MODE_PICKER);
    m_tree.EnableContextMenu(false);
}

void CContactsCtrl::SnapHeightToRows()
{
    int row = m_tree.RowHeight();
    if (!IsWindow() || row <= 0)
        return;
    RECT rect;
    GetWindowRect(&rect);
    ::MapWindowPoints(nullptr, GetParent(), reinterpret_cast<POINT *>(&rect), 2);
    RECT client;
    GetClientRect(&client);
    // The part of the window height that is not client area, added back below because SetWindowPos
    // takes the outer height.
    int border = (rect.bottom - rect.top) - client.bottom;
    int treeHeight = client.bottom - BandHeight() - 5;
    // The rows' height that does not make up a full row. With a client height of 300, a band of 20
    // and rows of 16, treeHeight is 275 and extra is 3, so the client height becomes 297. A second
    // call then finds 272, an exact multiple, and changes nothing.
    int extra = treeHeight > 0 ? treeHeight % row : 0;
    if (!extra)
        return;
    SetWindowPos(nullptr, 0, 0, rect.right - rect.left, client.bottom - extra + border,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CContactsCtrl::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    RECT client;
    GetClientRect(&client);
    client.top = BandHeight();
    // Answering -1 to WM_CREATE makes the creation fail, so the caller of Create gets null and the
    // tree is not registered.
    if (!m_tree.Create(m_hWnd, client, TREE_ID))
        return -1;
    MakeBandFonts();
    m_tree.SetFocus();
    ContactTreeRegistry::Add(&m_tree);
    if (m_mainList)
        g_mainContacts = this;
    CreateBandTip();
    return 0;
}

LRESULT CContactsCtrl::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_tree.IsWindow()) {
        // Hidden first, so that the removal of the rows is not painted. The tree's window still
        // exists at this point, since child windows are destroyed after their parent's WM_DESTROY.
        m_tree.ShowWindow(SW_HIDE);
        m_tree.RemoveAllItems();
    }
    ContactTreeRegistry::Remove(&m_tree);
    // Only the control that is registered as the main list clears the pointer; another one may
    // have replaced it.
    if (g_mainContacts == this)
        g_mainContacts = nullptr;
    if (m_menuTimer)
        g_clientSeams.killTimer(m_hWnd, TIMER_MENU_CLOSED);
    m_menuTimer = 0;
    if (m_bandTip)
        ::DestroyWindow(m_bandTip);
    m_bandTip = nullptr;
    return 0;
}

LRESULT CContactsCtrl::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    InvalidateBand();
    RECT client;
    GetClientRect(&client);
    // The height is held at 0 when the control is lower than its band: 10 less a band of 20 would
    // otherwise give -10.
    if (m_tree.IsWindow())
        m_tree.SetWindowPos(nullptr, 0, BandHeight(), client.right, std::max(0L, client.bottom - BandHeight()),
                            SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_bandTip) {
        TOOLINFOW tool = {};
        tool.cbSize = sizeof(tool);
        tool.hwnd = m_hWnd;
        tool.uId = BAND_TOOL_ID;
        // Without a band the rectangle stays empty, so the tip has no area to appear over.
        if (m_band)
            tool.rect = {0, 0, client.right, BAND_HEIGHT};
        ::SendMessageW(m_bandTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return 0;
}

LRESULT CContactsCtrl::OnSetFocus(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_tree.IsWindow())
        m_tree.SetFocus();
    return 0;
}

LRESULT CContactsCtrl::OnNotify(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &handled)
{
    const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
    // Only selection changes, in their ANSI or Unicode form, and deleted rows are passed on; other
    // notifications get the default handling. The owner receives the message unchanged, with the
    // tree's id as sender.
    if (!header || header->idFrom != TREE_ID ||
        (header->code != TVN_SELCHANGEDA && header->code != TVN_SELCHANGEDW &&
         header->code != static_cast<UINT>(CContactsTree::NOTIFY_ROWS_DELETED))) {
        handled = FALSE;
        return 0;
    }
    return ::SendMessageW(m_owner, msg, wParam, lParam);
}

LRESULT CContactsCtrl::OnForward(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &)
{
    return ::SendMessageW(m_owner, msg, wParam, lParam);
}

LRESULT CContactsCtrl::OnFilterCommand(WORD, WORD id, HWND, BOOL &)
{
    SetFilter(id == ID_FILTER_ONLINE ? 1 : 0);
    return 0;
}

void CContactsCtrl::SetFilter(int mode)
{
    InvalidateBand();
    m_tree.SetFilterMode(mode);
    // Lists in other modes leave the saved setting alone. Both values are reduced to 0 or 1 before
    // the comparison, so a mode of 2 against a stored 1 writes nothing.
    if (m_tree.GetMode() == CContactsTree::MODE_MAIN && (mode ? 1 : 0) != (g_prefsStore.GetFilter() ? 1 : 0))
        g_prefsStore.SetFilter(mode ? 1 : 0);
}

void CContactsCtrl::SetSort(int mode)
{
    m_tree.SetSortMode(mode);
    if (m_tree.GetMode() == CContactsTree::MODE_MAIN && (mode ? 1 : 0) != (g_prefsStore.GetSort() ? 1 : 0))
        g_prefsStore.SetSort(mode ? 1 : 0);
}

void CContactsCtrl::ApplyViewSettings()
{
    // Goes to the tree directly and not through SetSort and SetFilter, as values just read from
    // the settings need no writing back.
    m_tree.SetSortMode(g_prefsStore.GetSort() ? 1 : 0);
    m_tree.SetFilterMode(g_prefsStore.GetFilter() ? 1 : 0);
    InvalidateBand();
}

int CContactsCtrl::GetSelectedCount() const { return const_cast<CContactsTree &>(m_tree).CountSelected(); }

ITQContact *CContactsCtrl::GetSelectedContact() const
{
    ContactTreeItem *row = const_cast<CContactsTree &>(m_tree).GetNextSelected(nullptr);
    // Only the first selected row counts: if it is a folder the result is null, even when contacts
    // are selected after it. No reference is added for the caller.
    return row && row->kind == ContactTreeItem::KIND_CONTACT ? row->object : nullptr;
}

bool CContactsCtrl::HasSelectedFolderWithContacts()
{
    for (ContactTreeItem *row = m_tree.GetNextSelected(nullptr); row; row = m_tree.GetNextSelected(row))
        if (row->kind == ContactTreeItem::KIND_FOLDER && row->folder && ProvFolderGetContactCount(row->folder) > 0)
            return true;
    return false;
}

int CContactsCtrl::CountContactsInFolder(const wchar_t *folderName)
{
    // A name that matches no folder counts the root folder.
    return m_tree.CountContactsInFolder(m_tree.FindFolderNamed(folderName));
}

bool CContactsCtrl::AddContactObject(ITQContact *contact)
{
    bool added = m_tree.AddContactItem(contact);
    // Posted and not sent, so the sorting waits until the caller is back in its message loop. It
    // is posted even when nothing was added.
    m_tree.PostMessage(CContactsTree::WM_RESORT);
    return added;
}

void CContactsCtrl::GetSelection(ContactItemList &list) { m_tree.CollectSelection(list); }

void CContactsCtrl::SetContactIgnored(ITQContact *contact) { m_tree.SetContactIgnored(contact); }

void CContactsCtrl::SetContactFlags(ITQContact *contact, long rights) { m_tree.SetContactRights(contact, rights); }

void CContactsCtrl::SetContactInvited(ITQContact *contact, bool flag) { m_tree.SetContactInvited(contact, flag); }

bool CContactsCtrl::RemoveContactRow(ITQContact *contact)
{
    // The row is found by the contact's DN and not by the object's address, so a different object
    // with the same DN finds it too. A null contact or a missing row gives false.
    ContactTreeItem *row =
        contact ? m_tree.FindContactInFolderItem(nullptr, ItemText(ProvContactGetDN(contact))) : nullptr;
    if (!row)
        return false;
    m_tree.DeleteItem(row);
    return true;
}

void CContactsCtrl::ShowConversationParticipants(ParticipantsHost *host)
{
    m_tree.SetMode(CContactsTree::MODE_PARTICIPANTS);
    m_tree.SetParticipantsHost(host);
}

LRESULT CContactsCtrl::OnPluginCommand(WORD, WORD id, HWND, BOOL &)
{
    // The index counts from the first plug-in id, so ID_PLUGIN_ACTION_FIRST + 2 runs action 2.
    // With no plug-ins installed the command is consumed without effect.
    if (g_contactMenuPlugins)
        g_contactMenuPlugins->Invoke(id - ID_PLUGIN_ACTION_FIRST, m_hWnd);
    return 0;
}
