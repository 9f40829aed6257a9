// The main window's menus: the bar adapted to the user's rights at
// WM_INITMENU, each sub-menu (and the tray menu) to the window's state at
// WM_INITMENUPOPUP.
//
// Items are inserted and deleted by command. The few edits that the menu's
// layout once fixed by position (the join-chat item among the actions, the
// separator after the chat-rooms item, the separator of the web-meeting
// item) are made relative to the items they belong with, so that an item
// added or removed earlier (a web-meeting item, a send-file item gone for a
// user without file transfer) never shifts them onto another item.
#include "mainmenus.h"

#include "core/clientwindows.h"
#include "controls/availctrl.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "mainwnd.h"
#include "plugins/plugin.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutilcolors.h"
#include "util/clutilsound.h"
#include "util/clutilwindows.h"
#include "util/bstrtext.h"

namespace {

void Enable(HMENU menu, UINT command, bool on)
{
    EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

void Check(HMENU menu, UINT command, bool on)
{
    CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// The first of the anchors that the bar holds, 0 for none.
UINT FirstPresent(HMENU bar, std::initializer_list<UINT> anchors)
{
    for (UINT anchor : anchors)
        if (MenuHasItem(bar, anchor))
            return anchor;
    return 0;
}

// Deletes the item wherever it sits and tidies its sub-menu.
void DeleteItem(HMENU bar, UINT command)
{
    int position = 0;
    HMENU parent = FindMenuItemParent(bar, command, &position);
    if (!parent)
        return;
    DeleteMenu(parent, (UINT)position, MF_BYPOSITION);
    TidyMenuSeparators(parent);
}

// An item present exactly when `present`: inserted before the first anchor
// the bar holds (only when `needs` is 0 or present too), deleted otherwise.
void KeepItem(HMENU bar, UINT command, bool present, std::initializer_list<UINT> anchors, UINT needs = 0)
{
    if (!present) {
        DeleteItem(bar, command);
        return;
    }
    if (MenuHasItem(bar, command) || (needs && !MenuHasItem(bar, needs)))
        return;
    if (UINT anchor = FirstPresent(bar, anchors))
        InsertMenuItemBefore(bar, command, anchor);
}

bool IsSeparator(HMENU menu, int position)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
    return GetMenuItemInfoW(menu, (UINT)position, TRUE, &info) && (info.fType & MFT_SEPARATOR) && !info.hSubMenu;
}

} // namespace

HMENU FindMenuItemParent(HMENU menu, UINT command, int *position)
{
    const int count = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; i++) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (HMENU found = FindMenuItemParent(sub, command, position))
                return found;
        } else if (GetMenuItemID(menu, i) == command && !IsSeparator(menu, i)) {
            if (position)
                *position = i;
            return menu;
        }
    }
    return nullptr;
}

bool InsertMenuItemBefore(HMENU bar, UINT command, UINT before)
{
    int position = 0;
    HMENU parent = FindMenuItemParent(bar, before, &position);
    if (!parent || MenuHasItem(bar, command))
        return false;
    _bstr_t text = LoadResString(command);
    return InsertMenuW(parent, (UINT)position, MF_BYPOSITION | MF_STRING, command, Text(text)) != FALSE;
}

void TidyMenuSeparators(HMENU menu)
{
    for (int i = 0; i < GetMenuItemCount(menu);) {
        const bool stray = IsSeparator(menu, i) &&
                           (i == 0 || i == GetMenuItemCount(menu) - 1 || IsSeparator(menu, i - 1));
        if (stray)
            DeleteMenu(menu, (UINT)i, MF_BYPOSITION);
        else
            i++;
    }
}

void SetMenuRadioCheck(HMENU menu, UINT command, bool checked)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    if (!GetMenuItemInfoW(menu, command, FALSE, &info))
        return;
    info.fType |= MFT_RADIOCHECK;
    info.fState = checked ? (info.fState | MFS_CHECKED) : (info.fState & ~MFS_CHECKED);
    SetMenuItemInfoW(menu, command, FALSE, &info);
}

// WM_INITMENU: the items that depend on the user's rights, in this order.
LRESULT CMainCommands::OnInitMenu(UINT, WPARAM wp, LPARAM, BOOL &)
{
    HMENU bar = (HMENU)wp;
    CMainWindow &main = Main();
    if (g_shuttingDown || !bar || bar != ::GetMenu(main.m_hWnd))
        return 0;
    ITQUser *user = main.GetUser();
    const bool broadcast = main.CanBroadcast(), system = main.CanSystemBroadcast(), chat = main.CanChat();
    ITQHistory *history = main.GetHistory();

    KeepItem(bar, ID_ARCHIVE_SEARCH, main.CanSearchArchive(), {ID_CLOSE_TO_TRAY});
    KeepItem(bar, ID_CHANGE_PASSWORD, main.CanModifyPassword(), {ID_ORGANIZE});
    KeepItem(bar, ID_CHECK_UPDATE, user && ProvUserIsAutoUpdateEnabled(user), {ID_ABOUT}, ID_HELP);
    // Among the actions the order is conversation, send file, web meeting,
    // broadcast, system broadcast, join chat room, e-mail: each item goes
    // before the next of them that is there, whichever came first.
    KeepItem(bar, ID_SYSTEM_BROADCAST, system, {ID_JOIN_CHAT_ROOM, ID_SEND_EMAIL}, ID_PROPERTIES);
    KeepItem(bar, ID_BROADCAST, broadcast, {ID_SYSTEM_BROADCAST, ID_JOIN_CHAT_ROOM, ID_SEND_EMAIL}, ID_PROPERTIES);
    KeepItem(bar, ID_BROADCAST_HISTORY,
             broadcast || system || (history && ProvHistoryHaveBroadcastHistory(history)), {ID_SHOW_BROADCASTS},
             ID_PROPERTIES);

    // Join chat room: among the actions, after the broadcast items and
    // right before the e-mail item.
    if (!chat) {
        DeleteItem(bar, ID_JOIN_CHAT_ROOM);
    } else if (!MenuHasItem(bar, ID_JOIN_CHAT_ROOM)) {
        if (HMENU actions = GetSubMenu(bar, 2)) {
            int position = 4 - !broadcast - !system;
            int email = 0;
            if (FindMenuItemParent(actions, ID_SEND_EMAIL, &email) == actions)
                position = email;
            _bstr_t text = LoadResString(ID_JOIN_CHAT_ROOM);
            InsertMenuW(actions, (UINT)position, MF_BYPOSITION | MF_STRING, ID_JOIN_CHAT_ROOM, Text(text));
        }
    }
    // Chat rooms, with the separator that follows it.
    if (!chat) {
        int position = 0;
        if (HMENU parent = FindMenuItemParent(bar, ID_CHAT_ROOMS, &position)) {
            if (IsSeparator(parent, position + 1))
                DeleteMenu(parent, (UINT)position + 1, MF_BYPOSITION);
            DeleteMenu(parent, (UINT)position, MF_BYPOSITION);
            TidyMenuSeparators(parent);
        }
    } else if (!MenuHasItem(bar, ID_CHAT_ROOMS) && InsertMenuItemBefore(bar, ID_CHAT_ROOMS, ID_PREFERENCES)) {
        int position = 0;
        if (HMENU parent = FindMenuItemParent(bar, ID_PREFERENCES, &position))
            InsertMenuW(parent, (UINT)position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    KeepItem(bar, ID_WEB_MEETING, user && g_webMeetingsAvailable,
             {ID_BROADCAST, ID_SYSTEM_BROADCAST, ID_JOIN_CHAT_ROOM, ID_SEND_EMAIL}, ID_PROPERTIES);
    // Send file: gone while a user without file transfer is signed in; back
    // after the conversation item for one with it.
    if (user && !main.CanTransferFiles()) {
        DeleteItem(bar, ID_SEND_FILE);
    } else if (!MenuHasItem(bar, ID_SEND_FILE)) {
        int position = 0;
        if (HMENU parent = FindMenuItemParent(bar, ID_START_CONVERSATION, &position)) {
            _bstr_t text = LoadResString(IDS_MENU_SEND_FILE);
            InsertMenuW(parent, (UINT)position + 1, MF_BYPOSITION | MF_STRING, ID_SEND_FILE, Text(text));
        }
    }
    return 0;
}

// WM_INITMENUPOPUP: each sub-menu of the bar, and the tray menu, as it
// opens.
LRESULT CMainCommands::OnInitMenuPopup(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    handled = FALSE;
    HMENU menu = (HMENU)wp;
    // The window menu is the system's.
    if (g_shuttingDown || !menu || HIWORD(lp))
        return 0;
    CMainWindow &main = Main();
    const bool signedIn = main.IsSignedIn();
    if (HMENU presence = GetSubMenu(menu, 0))
        main.m_avail.BuildMenu(presence);

    const int filter = main.GetContactsCtrl()->GetFilterMode();
    const UINT filtered = filter == 1 ? ID_FILTER_ONLINE : filter == 2 ? ID_FILTER_OTHER : ID_FILTER_ALL;
    for (UINT id : {ID_FILTER_ALL, ID_FILTER_ONLINE, ID_FILTER_OTHER})
        SetMenuRadioCheck(menu, id, id == filtered);

    AddPluginMenuItems(m_pluginMenu, menu, ID_PROPERTIES, kMainWindowMenus);
    if (MenuHasItem(menu, ID_PROPERTIES))
        m_pluginMenu.UpdateEnabled(menu);

    Check(menu, ID_TOGGLE_SORT, main.GetContactsCtrl()->GetSortMode() != 0);
    Check(menu, ID_ALWAYS_ON_TOP, main.IsAlwaysOnTop());
    Check(menu, ID_TOGGLE_ACTIONS, main.IsActionsPaneShown());
    Check(menu, ID_WINDOWS_COLORS, WindowsColorsMode != 0);
    Check(menu, ID_TOGGLE_QUIET, GetQuietMode() != 0);
    SetAboutMenuText(menu);
    UpdateLoginMenu(menu, signedIn);

    if (!HasPlugins())
        Enable(menu, ID_PLUGINS, false);
    if (!main.IsWindowEnabled())
        for (UINT id : {ID_SIGN_IN, ID_SIGN_IN_DIALOG, ID_CUSTOM_STATUS, ID_START_CONVERSATION, ID_WEB_MEETING,
                        ID_SEND_FILE, ID_PREFERENCES})
            Enable(menu, id, false);
    if (signedIn)
        UpdateContactMenu(menu);
    Enable(menu, ID_SHOW_BROADCASTS, HasBroadcastWindow());
    if (main.GetSelectedTab())
        for (UINT id : {ID_NEW_FOLDER, ID_RENAME, ID_DELETE, ID_MOVE_CONTACT, ID_PROPERTIES})
            Enable(menu, id, false);
    return 0;
}

void CMainCommands::UpdateLoginMenu(HMENU menu, bool signedIn)
{
    CMainWindow &main = Main();
    // The status sub-menu leads the menus that hold the sign-in items (the
    // File and the tray menu). The sign-in item itself is gone while a user
    // is signed in, so the sign-in-as item tells them too.
    const bool signInMenu = MenuHasItem(menu, ID_SIGN_IN) || MenuHasItem(menu, ID_SIGN_IN_DIALOG);
    if (signInMenu && GetSubMenu(menu, 0))
        EnableMenuItem(menu, 0, MF_BYPOSITION | (signedIn ? MF_ENABLED : MF_GRAYED));
    for (UINT id : {ID_SIGN_OUT, ID_CUSTOM_STATUS, ID_IMPORT_CONTACTS, ID_EXPORT_CONTACTS, ID_ARCHIVE_SEARCH,
                    ID_TOGGLE_ACTIONS, ID_FILTER_ALL, ID_FILTER_ONLINE, ID_START_CONVERSATION, ID_WEB_MEETING,
                    ID_SEND_FILE, ID_SEND_EMAIL, ID_TOGGLE_SORT, ID_ORGANIZE, ID_CHECK_UPDATE, ID_ADD_CONTACT,
                    ID_RENAME, ID_DELETE, ID_MOVE_CONTACT, ID_PROPERTIES, ID_NEW_FOLDER, ID_NO_ACTION,
                    ID_PREFERENCES, ID_CHAT_ROOMS, ID_BROADCAST, ID_SYSTEM_BROADCAST, ID_BROADCAST_HISTORY,
                    ID_JOIN_CHAT_ROOM})
        Enable(menu, id, signedIn);
    const bool session = main.IsSessionActive();
    Enable(menu, ID_SIGN_IN_DIALOG, !signedIn && !session);

    // The sign-in item: "sign in now" while a reconnect waits, "sign in as"
    // the remembered user while signed out; absent otherwise.
    const bool remembered = g_providerHolder && g_providerHolder->GetCachedSavePassword();
    _bstr_t text;
    if (!signedIn && session) {
        text = LoadResString(IDS_SIGN_IN_NOW);
    } else if (!(signedIn && session) && g_prefsStore.GetShowRememberPassword() && g_providerHolder) {
        _bstr_t id = g_providerHolder->GetCachedUserID();
        if (id.length()) {
            wchar_t line[512];
            FormatResText(line, ARRAYSIZE(line), Text(LoadResString(IDS_SIGN_IN_AS)), "s", Text(id));
            text = line;
        }
    }
    const bool disabled = (signedIn && session) || (!signedIn && !session && !remembered);
    const UINT state = MF_BYCOMMAND | MF_STRING | (disabled ? MF_GRAYED : MF_ENABLED);
    if (!text.length())
        DeleteMenu(menu, ID_SIGN_IN, MF_BYCOMMAND);
    else if (MenuHasItem(menu, ID_SIGN_IN))
        ModifyMenuW(menu, ID_SIGN_IN, state, ID_SIGN_IN, Text(text));
    else if (MenuHasItem(menu, ID_SIGN_IN_DIALOG))
        InsertMenuW(menu, ID_SIGN_IN_DIALOG, state, ID_SIGN_IN, Text(text));
}

void CMainCommands::UpdateContactMenu(HMENU menu)
{
    CMainWindow &main = Main();
    CContactsCtrl *contacts = main.GetContactsCtrl();
    ITQUser *user = main.GetUser();
    CComPtr<ITQUserSettings> settings = PrefsStore::UserSettings();
    Enable(menu, ID_CUSTOM_STATUS, settings && ProvUserSettingsCanModifySavedStatusList(settings));
    const bool mayModify = user && ProvUserCanModifyContactList(user);
    Enable(menu, ID_ORGANIZE, mayModify);
    const int selected = contacts->GetSelectedCount();
    if (!mayModify || selected == 0) {
        for (UINT id : {ID_RENAME, ID_DELETE, ID_ADD_TO_CONTACTS, ID_MOVE_CONTACT})
            Enable(menu, id, false);
    } else if (contacts->IsFolderSelected()) {
        Enable(menu, ID_RENAME, selected == 1);
        Enable(menu, ID_DELETE, true);
        for (UINT id : {ID_PROPERTIES, ID_ADD_TO_CONTACTS, ID_MOVE_CONTACT})
            Enable(menu, id, false);
    } else {
        Enable(menu, ID_RENAME, selected == 1);
        Enable(menu, ID_PROPERTIES, selected == 1);
        Enable(menu, ID_DELETE, true);
        Enable(menu, ID_ADD_TO_CONTACTS, true);
        Enable(menu, ID_MOVE_CONTACT, contacts->CountFolders() > 0);
    }
}
