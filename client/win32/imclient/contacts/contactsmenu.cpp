// The contact tree's context menu: menu 1298 of the language library,
// adapted to the selection, the list's mode and the user's rights. Its
// commands go to the contact list control, which carries them out.
#include "contactstree.h"

#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "controls/actionsctrl.h"
#include "provcalls.h"

// True just while ShowContextMenu has its menu on screen.
bool g_contactMenuOpen = false;
ContactMenuPlugins *g_contactMenuPlugins = nullptr;
void (*g_sortArrangeQuestion)(int value) = nullptr;

namespace {

// At most this many plug-in actions are offered.
const int kMaxPluginItems = 5;

// An id the menu does not have is passed over, so several rules in ShowContextMenu can name the
// same command.
void Remove(HMENU menu, std::initializer_list<UINT> ids)
{
    for (UINT id : ids)
        DeleteMenu(menu, id, MF_BYCOMMAND);
}

void Grey(HMENU menu, std::initializer_list<UINT> ids)
{
    for (UINT id : ids)
        EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
}

// Undoes an earlier Grey but cannot bring back a removed item, so the order of the calls in
// ShowContextMenu decides the result.
void Enable(HMENU menu, std::initializer_list<UINT> ids)
{
    for (UINT id : ids)
        EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
}

bool MenuHasCommand(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != static_cast<UINT>(-1); }

} // namespace

void CContactsTree::AddPluginMenuItems(HMENU menu, bool folderSelected)
{
    if (!g_contactMenuPlugins)
        return;
    // The first plug-in id serves as the mark that the items are already in the menu.
    if (MenuHasCommand(menu, ID_PLUGIN_ACTION_FIRST))
        return;
    // Seven actions are cut to five; a count of zero is still passed on.
    const int count = g_contactMenuPlugins->CountActions(folderSelected);
    // The table holds this menu's items: none when there are none, so that
    // no record of an earlier menu is asked or run.
    g_contactMenuPlugins->AddItems(menu, folderSelected, count < kMaxPluginItems ? count : kMaxPluginItems,
                                   ID_PLUGIN_ACTION_FIRST);
}

// Takes client coordinates, or -1, -1 for a menu opened from the keyboard. The rules run from
// general to overriding, and a later one can reverse an earlier, so moving a block can change what
// is offered.
void CContactsTree::ShowContextMenu(int x, int y)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!m_contextMenu || !user || !IsWindow())
        return;
    const int n = CountSelected();
    if (m_mode == MODE_PARTICIPANTS && n == 0)
        return;
    // An empty selection is treated like a folder, which keeps the add command and drops the
    // properties.
    const bool folderSelected = n == 0 || IsFolderSelected();
    bool stale = false;
    bool offlineSelected = false;
    ContactTreeItem *first = GetNextSelected(nullptr);
    for (ContactTreeItem *row = first; row; row = GetNextSelected(row)) {
        stale = stale || row->stale;
        offlineSelected = offlineSelected || row->presence == TQPrsInvalid || row->presence == TQPrsOffline;
    }
    HMENU bar = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_CONTACT_CONTEXT));
    HMENU menu = bar ? GetSubMenu(bar, 0) : nullptr;
    if (!menu) {
        if (bar)
            DestroyMenu(bar);
        return;
    }
    const bool participants = m_mode == MODE_PARTICIPANTS, picker = m_mode == MODE_PICKER;
    if (n == 0) {
        Remove(menu, {ID_DELETE, ID_RENAME, ID_SHOW_HISTORY, ID_SEND_EMAIL_TO_CONTACTS, ID_SEND_BROADCAST,
                      ID_SEND_MESSAGE, ID_SEND_FILE_TO_CONTACT, ID_INVITE_TO_MEETING});
        // The position counts what is left after the removals above, so this has to follow them.
        DeleteMenu(menu, 1, MF_BYPOSITION);
    }
    if (!ProvUserIsFileTransferEnabled(user))
        Remove(menu, {ID_SEND_FILE_TO_CONTACT});
    AddPluginMenuItems(menu, folderSelected);
    if (g_contactMenuPlugins)
        g_contactMenuPlugins->UpdateEnabled(menu);
    if (m_mode != MODE_MAIN)
        Grey(menu, {ID_DELETE, ID_RENAME});
    if (participants && m_participantsB) {
        ITQConference *conference = m_host ? m_host->Conference() : nullptr;
        if (!conference || !(ProvConferenceGetRights(conference) & 8))
            Remove(menu, {ID_REMOVE_PARTICIPANT});
        if (n == 1 && first && first->ignored)
            CheckMenuItem(menu, ID_IGNORE, MF_BYCOMMAND | MF_CHECKED);
    } else {
        Remove(menu, {ID_IGNORE, ID_REMOVE_PARTICIPANT});
    }
    if (participants && !m_participantsA)
        Remove(menu, {ID_DELETE});
    if (participants || picker) {
        if (n == 1)
            SetMenuDefaultItem(menu, ID_PROPERTIES, FALSE);
        // In participants mode this counts all contacts, in the picker only the root's. It also
        // finishes the load.
        if (CountContactsInFolder(nullptr) < 2 && !m_participantsA && !m_participantsB)
            Grey(menu, {ID_SEND_MESSAGE});
        Remove(menu, {ID_RENAME});
        if (m_participantsA || m_participantsB)
            Enable(menu, {ID_SEND_MESSAGE});
        if (m_participantsA) {
            Remove(menu, {ID_SEND_BROADCAST});
            Enable(menu, {ID_DELETE});
        }
        if (m_participantsB)
            Enable(menu, {ID_SEND_FILE_TO_CONTACT});
    } else {
        if (n == 1 && !folderSelected)
            SetMenuDefaultItem(menu, ID_SEND_MESSAGE, FALSE);
        Remove(menu, {ID_ADD_TO_CONTACTS});
    }
    // Stands after the Enable calls so that missing rights win: a delete command enabled for
    // m_participantsA is greyed again here. One stale row in the selection has the same effect.
    if (!ProvUserCanModifyContactList(user) || stale)
        Grey(menu, {ID_ADD_CONTACT, ID_DELETE, ID_RENAME, ID_ADD_TO_CONTACTS});
    if (!ProvUserIsPersonalHistoryEnabled(user))
        Remove(menu, {ID_SHOW_HISTORY});
    if (!ProvUserCanUserBroadcast(user) || stale)
        Remove(menu, {ID_SEND_BROADCAST});
    if (folderSelected) {
        Remove(menu, {ID_PROPERTIES});
        Grey(menu, {ID_SEND_FILE_TO_CONTACT});
    } else {
        Remove(menu, {ID_ADD_CONTACT});
    }
    if (n > 1)
        Grey(menu, {ID_ADD_CONTACT, ID_RENAME, ID_PROPERTIES, ID_SEND_FILE_TO_CONTACT});
    if (stale)
        Grey(menu, {ID_ADD_CONTACT, ID_SEND_EMAIL_TO_CONTACTS, ID_SEND_BROADCAST, ID_SEND_MESSAGE,
                    ID_SEND_FILE_TO_CONTACT, ID_INVITE_TO_MEETING, ID_PROPERTIES});
    // Also has to follow the Enable calls, as m_participantsB turns file sending on regardless of
    // presence.
    if (offlineSelected)
        Grey(menu, {ID_SEND_FILE_TO_CONTACT});
    if (!g_webMeetingsAvailable)
        Remove(menu, {ID_INVITE_TO_MEETING});

    POINT at = {x, y};
    // The menu then opens at the first selected row: a row at left 0, top 40 gives 8, 48. With
    // nothing selected it opens at 8, 8 of the tree.
    if (x == -1 && y == -1) {
        RECT r = {0, 0, 0, 0};
        if (first)
            r = first->rect;
        at.x = r.left + 8;
        at.y = r.top + 8;
    }
    ClientToScreen(&at);
    m_tip.Hide();
    g_contactMenuOpen = true;
    // The coordinates must be on the screen by now, hence the conversion above. The parent window
    // is the owner and receives the chosen command.
    g_clientSeams.trackPopupMenu(menu, TPM_LEFTBUTTON, at.x + 1, at.y + 1, 0, GetParent(), nullptr);
    g_contactMenuOpen = false;
    // The popup belongs to the bar, so destroying the bar frees both, and it must wait until the
    // menu has closed.
    DestroyMenu(bar);
}
