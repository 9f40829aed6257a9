// The main window's menus and the commands that are not sign-in, presence,
// contact-list edits or conversations: the menu bar's items by the user's
// rights (WM_INITMENU) and each sub-menu's states (WM_INITMENUPOPUP,
// mainmenus.cpp); the plug-in actions in its menus (1565 to 1580, anchored
// at 1790) and the plug-ins dialog (1596), the plug-in tabs' keys (Delete
// 1872, Enter 1873, the fields 1891 and 1893, the next and previous tab
// 1892 and 1921), the about dialog (1799), the password change (1898),
// organising the contact list (1789) and the check for a newer client
// (1271); the view switches, help and information pages, the broadcast
// windows and the participant wizard's commands (maincmds.cpp).
// CMainWindow derives from this class and chains its map.
#ifndef MAINCOMMANDS_H
#define MAINCOMMANDS_H

#include <windows.h>

#include "core/tqclres.h"
#include "plugins/pluginmenu.h"
#include "tqatlwin.h"
#include "wizard/partwizard.h"

// Private messages of the main window handled here (the controller and the
// other windows post them): the participant wizard in conversation mode
// (wParam: conversation window or 0) and in broadcast mode (lParam:
// conversation window or 0), every conversation and broadcast window
// destroyed, the compose font changed.
#define WM_MAIN_WIZARD_MESSAGE (WM_USER + 43)
#define WM_MAIN_DESTROY_CONVERSATIONS (WM_USER + 30)
#define WM_MAIN_COMPOSE_FONT (WM_USER + 34)
#define WM_MAIN_BROADCAST_WIZARD_MESSAGE (WM_USER + 56)
// The room-password dialog asks the main window to join a room by name
// (wParam) with the password typed (lParam); the answer is the conference
// joined, whose reference passes to the dialog's caller, or 0.
#define WM_MAIN_TRY_CHAT_PASSWORD (WM_USER + 68)
// The second help command and the participant wizard's second
// conversation command; the contact list's third filter (radio group with
// 1777 and 1779).
#define ID_HELP_TOPICS 1800
#define ID_WIZARD_CONVERSATION 1890
#define ID_FILTER_OTHER 1780

class CConversationWnd;
class CMainWindow;

// Runs the participant wizard over the main window for a mode, for a
// conversation window or none; `sendFile` asks the conversation opened to
// offer a file. The participant wizard's runner from the start; tests may
// put another in its place, and without one the commands end after their
// checks.
typedef void (*ParticipantWizardRunner)(HWND mainWindow, int mode, CConversationWnd *window, bool sendFile);
extern ParticipantWizardRunner g_participantWizard;

// The fixed information page of command 1309.
extern const wchar_t kInfoPageAddress[];

class CMainCommands {
public:
    BEGIN_MSG_MAP(CMainCommands)
    MESSAGE_HANDLER(WM_INITMENU, OnInitMenu)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
    MESSAGE_HANDLER(WM_MAIN_WIZARD_MESSAGE, OnWizardMessage)
    MESSAGE_HANDLER(WM_MAIN_BROADCAST_WIZARD_MESSAGE, OnWizardMessage)
    MESSAGE_HANDLER(WM_MAIN_DESTROY_CONVERSATIONS, OnDestroyConversations)
    MESSAGE_HANDLER(WM_MAIN_COMPOSE_FONT, OnComposeFont)
    MESSAGE_HANDLER(WM_MAIN_TRY_CHAT_PASSWORD, OnTryChatPassword)
    COMMAND_ID_HANDLER(ID_INFO_PAGE, OnInfoPage)
    COMMAND_ID_HANDLER(ID_NO_ACTION, OnNoAction)
    COMMAND_ID_HANDLER(ID_TOGGLE_SORT, OnToggleSort)
    COMMAND_ID_HANDLER(ID_TOGGLE_QUIET, OnToggleQuiet)
    COMMAND_ID_HANDLER(ID_ALWAYS_ON_TOP, OnAlwaysOnTop)
    COMMAND_ID_HANDLER(ID_FILTER_ALL, OnFilter)
    COMMAND_ID_HANDLER(ID_FILTER_ONLINE, OnFilter)
    COMMAND_ID_HANDLER(ID_HELP, OnHelp)
    COMMAND_ID_HANDLER(ID_HELP_TOPICS, OnHelp)
    COMMAND_ID_HANDLER(ID_TOGGLE_ACTIONS, OnToggleActions)
    COMMAND_ID_HANDLER(ID_WINDOWS_COLORS, OnWindowsColors)
    COMMAND_ID_HANDLER(ID_SELECT_ALL, OnSelectAll)
    COMMAND_ID_HANDLER(ID_CONTEXT_MENU, OnContextMenu)
    COMMAND_ID_HANDLER(ID_SHOW_BROADCASTS, OnShowBroadcasts)
    COMMAND_ID_HANDLER(ID_BROADCAST_HISTORY, OnBroadcastHistory)
    COMMAND_ID_HANDLER(ID_SYSTEM_BROADCAST, OnSystemBroadcast)
    COMMAND_ID_HANDLER(ID_JOIN_CHAT_ROOM, OnJoinChatRoom)
    COMMAND_ID_HANDLER(ID_START_CONVERSATION, OnWizardCommand)
    COMMAND_ID_HANDLER(ID_WIZARD_CONVERSATION, OnWizardCommand)
    COMMAND_ID_HANDLER(ID_SEND_FILE, OnWizardCommand)
    COMMAND_ID_HANDLER(ID_SEND_EMAIL, OnWizardCommand)
    COMMAND_ID_HANDLER(ID_BROADCAST, OnWizardCommand)
    COMMAND_ID_HANDLER(ID_WEB_MEETING, OnWizardCommand)
    COMMAND_ID_HANDLER(ID_SEND_MESSAGE, OnSendMessage)
    COMMAND_ID_HANDLER(ID_SHOW_HISTORY, OnShowHistory)
    COMMAND_RANGE_HANDLER(ID_PLUGIN_ACTION_FIRST, ID_PLUGIN_ACTION_LAST, OnPluginAction)
    COMMAND_ID_HANDLER(ID_PLUGINS, OnPlugins)
    COMMAND_ID_HANDLER(ID_ABOUT, OnAbout)
    COMMAND_ID_HANDLER(ID_CHANGE_PASSWORD, OnChangePassword)
    COMMAND_ID_HANDLER(ID_ORGANIZE, OnOrganize)
    COMMAND_ID_HANDLER(ID_CHECK_UPDATE, OnCheckUpdate)
    COMMAND_ID_HANDLER(ID_KEY_DELETE, OnDeleteKey)
    COMMAND_ID_HANDLER(ID_KEY_ENTER, OnEnterKey)
    COMMAND_ID_HANDLER(ID_KEY_NEXT_FIELD, OnField)
    COMMAND_ID_HANDLER(ID_KEY_PREVIOUS_FIELD, OnField)
    COMMAND_ID_HANDLER(ID_NEXT_TAB, OnNextTab)
    COMMAND_ID_HANDLER(ID_PREVIOUS_TAB, OnNextTab)
    END_MSG_MAP()

    CPluginMenu &PluginMenu() { return m_pluginMenu; }
    // The plug-in tab on show as a position from 1 among the tabs; 0 while
    // the contact list shows.
    int GetActiveTab();
    // Shows the n-th plug-in tab (from 1), or the contact list for 0; a
    // number beyond the tabs does nothing.
    void SetActiveTab(int n);

    // The participant wizard in a mode, after the main window's checks.
    void RunParticipantWizard(int mode, CConversationWnd *window, bool sendFile = false);

protected:
    CMainWindow &Main();

private:
    LRESULT OnInitMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInitMenuPopup(UINT, WPARAM, LPARAM, BOOL &);
    // The sign-in items (by the sign-in and session state) and the contact
    // items (by the rights and the contact list's selection) of one menu.
    void UpdateLoginMenu(HMENU menu, bool signedIn);
    void UpdateContactMenu(HMENU menu);
    LRESULT OnWizardMessage(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroyConversations(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnComposeFont(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInfoPage(WORD, WORD, HWND, BOOL &);
    LRESULT OnNoAction(WORD, WORD, HWND, BOOL &) { return 0; }
    LRESULT OnToggleSort(WORD, WORD, HWND, BOOL &);
    LRESULT OnToggleQuiet(WORD, WORD, HWND, BOOL &);
    LRESULT OnAlwaysOnTop(WORD, WORD, HWND, BOOL &);
    LRESULT OnFilter(WORD, WORD id, HWND, BOOL &);
    LRESULT OnHelp(WORD, WORD, HWND, BOOL &);
    LRESULT OnToggleActions(WORD, WORD, HWND, BOOL &);
    LRESULT OnWindowsColors(WORD, WORD, HWND, BOOL &);
    LRESULT OnSelectAll(WORD, WORD, HWND, BOOL &);
    LRESULT OnContextMenu(WORD, WORD, HWND, BOOL &);
    LRESULT OnShowBroadcasts(WORD, WORD, HWND, BOOL &);
    LRESULT OnBroadcastHistory(WORD, WORD, HWND, BOOL &);
    LRESULT OnSystemBroadcast(WORD, WORD, HWND, BOOL &);
    // mainjoinchat.cpp
    LRESULT OnJoinChatRoom(WORD, WORD, HWND, BOOL &);
    LRESULT OnTryChatPassword(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnWizardCommand(WORD, WORD id, HWND, BOOL &);
    LRESULT OnSendMessage(WORD, WORD, HWND, BOOL &);
    LRESULT OnShowHistory(WORD, WORD, HWND, BOOL &);
    LRESULT OnPluginAction(WORD, WORD id, HWND, BOOL &);
    LRESULT OnPlugins(WORD, WORD, HWND, BOOL &);
    LRESULT OnAbout(WORD, WORD, HWND, BOOL &);
    LRESULT OnChangePassword(WORD, WORD, HWND, BOOL &);
    LRESULT OnOrganize(WORD, WORD, HWND, BOOL &);
    LRESULT OnCheckUpdate(WORD, WORD, HWND, BOOL &);
    LRESULT OnDeleteKey(WORD, WORD, HWND, BOOL &);
    LRESULT OnEnterKey(WORD, WORD, HWND, BOOL &);
    LRESULT OnField(WORD, WORD id, HWND, BOOL &);
    LRESULT OnNextTab(WORD, WORD id, HWND, BOOL &);

    CPluginMenu m_pluginMenu;
};

#endif
