// The conversation window's menu bar: built once at creation from the
// language library's menu, then brought up to date each time it opens
// (WM_INITMENU) and for each popup (WM_INITMENUPOPUP).
//
// The menu's layout (the English library's): file menu 0 is Open, Save,
// Save As, Save to Shared Folder, a separator, Print, a separator, Available
// Files, a separator, Close; actions menu 3 is Send, Invite, Add to
// Contacts, E-mail, New Conversation, a separator, Topic, Room Properties, a
// separator, Send a File, Web Meeting. Deletions by position below remove
// the separators that the deleted commands leave behind.
#include "convwnd.h"

#include "conversation/emoticonpicker.h"
#include "core/provholder.h"
#include "core/tqrestext.h"
#include "controls/actionsctrl.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "tqatlwinbase.h"

namespace {

const UINT kNoSaveItems[] = {ID_OPEN_SAVED, ID_SAVE, ID_SAVE_AS, ID_SAVE_TO_SHARED, ID_PRINT};
const UINT kSavingItems[] = {ID_SAVE, ID_SAVE_AS, ID_SAVE_TO_SHARED, ID_PRINT};
// The edit items that the transcript viewer never offers.
const UINT kComposeOnlyEditItems[] = {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_DELETE, ID_EDIT_FONT,
                                      ID_EMOTICONS};
const UINT kAllEditItems[] = {ID_EDIT_UNDO,       ID_EDIT_CUT,   ID_COPY,     ID_EDIT_PASTE,   ID_EDIT_DELETE,
                              ID_EDIT_FIND,       ID_EDIT_FONT,  ID_EMOTICONS, ID_EDIT_SELECT_ALL};
const UINT kLoggedOffGrayed[] = {ID_ADD_PARTICIPANT_TO_CONTACTS, ID_INVITE, ID_SEND, ID_CHOOSE_FILE,
                                 ID_START_WEB_MEETING, ID_CONVERSATION_WITH_SELECTED, ID_EMAIL_PARTICIPANTS,
                                 ID_ROOM_PROPERTIES, ID_SET_TOPIC};
const int kFileMenu = 0, kEditMenu = 1, kViewMenu = 2, kActionsMenu = 3, kRecipientsMenu = 3;
const int kHistoryPosition = 5, kRoomHistoryPosition = 8;
const int kRoomSeparatorPosition = 5, kConversationSeparatorPosition = 6;

void Enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }

void Check(HMENU menu, UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }

bool HasItem(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != (UINT)-1; }

// The file-sharing product is installed when its key exists in the
// machine's hive.
bool SharedFolderProductInstalled()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Ostrel Pellow\\", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool UserHasPersonalHistory()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    return user && ProvUserIsPersonalHistoryEnabled(user) && g_prefsStore.GetStoreHistoryLocally();
}

} // namespace

// The broadcast kinds' menu: file, edit, view, recipients (not in a system
// broadcast) and help.
void CConversationWnd::BuildBroadcastMenu()
{
    HMENU menu = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_BROADCAST));
    if (!menu)
        return;
    Check(menu, ID_SHOW_TOOLBAR, g_prefsStore.GetMsgShowToolbar() != 0);
    Check(menu, ID_SHOW_SIDE_PANEL, m_showSide);
    Check(menu, ID_CONV_ALWAYS_ON_TOP, m_alwaysOnTop);
    if (m_systemBroadcast)
        DeleteMenu(menu, kRecipientsMenu, MF_BYPOSITION);
    ::SetMenu(m_hWnd, menu);
}

void CConversationWnd::BuildMenu()
{
    m_forceNoSave = g_prefsStore.GetMsgForceNoSave() != 0;
    if (IsBroadcastKind()) {
        BuildBroadcastMenu();
        return;
    }
    HMENU menu = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_CONVERSATION));
    if (!menu)
        return;
    if (m_forceNoSave) {
        for (UINT id : kNoSaveItems)
            DeleteMenu(menu, id, MF_BYCOMMAND);
        HMENU file = GetSubMenu(menu, kFileMenu);
        DeleteMenu(file, 0, MF_BYPOSITION);
        DeleteMenu(file, 0, MF_BYPOSITION);
    } else if (!SharedFolderProductInstalled()) {
        DeleteMenu(menu, ID_SAVE_TO_SHARED, MF_BYCOMMAND);
    }
    Check(menu, ID_SHOW_TIMESTAMPS, g_prefsStore.GetMsgShowTimestamp() != 0);
    Check(menu, ID_SHOW_TOOLBAR, g_prefsStore.GetMsgShowToolbar() != 0);
    Check(menu, ID_SHOW_SIDE_PANEL, m_showSide);
    Check(menu, ID_CONV_ALWAYS_ON_TOP, m_alwaysOnTop);
    HMENU actions = GetSubMenu(menu, kActionsMenu);
    if (IsChatRoom()) {
        if (!m_chat->CanModerate()) {
            DeleteMenu(menu, ID_SET_TOPIC, MF_BYCOMMAND);
            DeleteMenu(actions, kRoomSeparatorPosition, MF_BYPOSITION);
        }
        _bstr_t invite = LoadResString(IDS_INVITE_TO_ROOM);
        if (invite.length())
            ModifyMenuW(menu, ID_INVITE, MF_BYCOMMAND | MF_STRING, ID_INVITE, invite);
    } else {
        DeleteMenu(menu, ID_SET_TOPIC, MF_BYCOMMAND);
        DeleteMenu(menu, ID_ROOM_PROPERTIES, MF_BYCOMMAND);
        DeleteMenu(actions, kConversationSeparatorPosition, MF_BYPOSITION);
    }
    ::SetMenu(m_hWnd, menu);
    SetZoom(m_zoom);
}

LRESULT CConversationWnd::OnInitMenu(UINT, WPARAM wp, LPARAM, BOOL &)
{
    HMENU menu = (HMENU)wp;
    if (!menu || menu != ::GetMenu(m_hWnd))
        return 0;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    const bool chat = IsChatRoom();

    // File and conversation items (a system broadcast has none of them).
    if (!m_systemBroadcast) {
        if (!user || !ProvUserIsFileTransferEnabled(user))
            DeleteMenu(menu, ID_CHOOSE_FILE, MF_BYCOMMAND);
        if (m_offline || !user) {
            for (UINT id : kLoggedOffGrayed)
                Enable(menu, id, false);
            if (!chat)
                Enable(menu, ID_SHOW_HISTORY, false);
        } else {
            const bool selection = !SelectedParticipants().empty();
            const bool invite = CanInvite();
            Enable(menu, ID_ADD_PARTICIPANT_TO_CONTACTS, selection);
            Enable(menu, ID_SEND, m_compose.GetTextLength() > 0);
            Enable(menu, ID_INVITE, invite);
            Enable(menu, ID_CHOOSE_FILE, invite);
            Enable(menu, ID_EMAIL_PARTICIPANTS, true);
            Enable(menu, ID_CONVERSATION_WITH_SELECTED, true);
            Enable(menu, ID_SHOW_HISTORY, true);
            // Grayed while logged off; a room that was joined again offers them.
            Enable(menu, ID_ROOM_PROPERTIES, true);
            Enable(menu, ID_SET_TOPIC, true);
            if (!g_webMeetingsAvailable)
                DeleteMenu(menu, ID_START_WEB_MEETING, MF_BYCOMMAND);
            else
                Enable(menu, ID_START_WEB_MEETING, selection);
        }
        if (!UserHasPersonalHistory()) {
            DeleteMenu(menu, ID_SHOW_HISTORY, MF_BYCOMMAND);
        } else if (!HasItem(menu, ID_SHOW_HISTORY)) {
            _bstr_t text = LoadResString(IDS_MENU_HISTORY);
            InsertMenuW(GetSubMenu(menu, kActionsMenu), chat ? kRoomHistoryPosition : kHistoryPosition,
                        MF_BYPOSITION | MF_STRING, ID_SHOW_HISTORY, text.length() ? (const wchar_t *)text : L"");
        }
    }

    // Edit items: they act on the control that has the focus.
    HMENU edit = GetSubMenu(menu, kEditMenu);
    HWND focus = ::GetFocus();
    if (m_offline || !user) {
        for (UINT id : kAllEditItems)
            Enable(menu, id, false);
    } else if (focus && focus == m_viewer.Transcript().m_hWnd) {
        CFullTextWnd &view = m_viewer.Transcript();
        const bool text = view.GetTextLength() > 0;
        for (UINT id : kComposeOnlyEditItems)
            Enable(menu, id, false);
        Enable(menu, ID_COPY, view.HasSelection());
        Enable(menu, ID_EDIT_SELECT_ALL, text);
        Enable(menu, ID_EDIT_FIND, text);
    } else {
        m_compose.EnableEditItems(menu);
        Enable(menu, ID_EDIT_FIND, false);
        Enable(menu, ID_EDIT_PASTE, true);
        Enable(menu, ID_EDIT_FONT, true);
        if (g_prefsStore.GetEmoticons()) {
            if (!HasItem(edit, ID_EMOTICONS))
                BuildEmoticonMenu(edit);
            Enable(menu, ID_EMOTICONS, true);
        } else {
            DeleteMenu(edit, ID_EMOTICONS, MF_BYCOMMAND);
        }
    }

    // Saving items.
    const bool empty = m_viewer.Transcript().GetTextLength() == 0;
    for (UINT id : kSavingItems)
        Enable(menu, id, !empty);
    Enable(menu, ID_AVAILABLE_FILES, m_availFiles.GetCount() > 0);
    // A system broadcast has no side panel to show.
    if (m_systemBroadcast)
        DeleteMenu(GetSubMenu(menu, kViewMenu), ID_SHOW_SIDE_PANEL, MF_BYCOMMAND);
    return 0;
}

LRESULT CConversationWnd::OnInitMenuPopup(UINT, WPARAM wp, LPARAM, BOOL &)
{
    HMENU popup = (HMENU)wp;
    if (!popup)
        return 0;
    // The plug-in actions go into the popup that holds the room properties
    // item, once; their enabled state is asked each time it opens.
    AddPluginMenuItems(m_pluginMenu, popup, ID_ROOM_PROPERTIES, kConversationMenus);
    if (HasItem(popup, ID_ROOM_PROPERTIES))
        m_pluginMenu.UpdateEnabled(popup);
    if (HasItem(popup, ID_ZOOM_FIRST))
        CheckMenuRadioItem(popup, ID_ZOOM_FIRST, ID_ZOOM_LAST, ID_ZOOM_FIRST + m_zoom - 1, MF_BYCOMMAND);
    SetAboutMenuText(popup);
    return 0;
}

LRESULT CConversationWnd::OnMeasureItem(UINT, WPARAM, LPARAM lp, BOOL &handled)
{
    MEASUREITEMSTRUCT *item = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
    if (!item || item->CtlType != ODT_MENU || item->itemID < ID_EMOTICON_FIRST || item->itemID > ID_EMOTICON_LAST) {
        handled = FALSE;
        return 0;
    }
    item->itemHeight = MeasureEmoticonItem();
    item->itemWidth = MeasureEmoticonText(m_hWnd);
    return TRUE;
}

LRESULT CConversationWnd::OnDrawItem(UINT, WPARAM, LPARAM lp, BOOL &handled)
{
    const DRAWITEMSTRUCT *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
    if (!item || item->CtlType != ODT_MENU || item->itemID < ID_EMOTICON_FIRST || item->itemID > ID_EMOTICON_LAST) {
        handled = FALSE;
        return 0;
    }
    DrawEmoticonItem(item);
    return TRUE;
}
