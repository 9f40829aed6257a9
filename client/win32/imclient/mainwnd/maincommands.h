// The main window's commands for the windows of the plug-ins, the update
// check and the small dialogs: the plug-in actions in its menus (1565 to
// 1580, anchored at 1790) and the plug-ins dialog (1596), the plug-in tabs'
// keys (Delete 1872, Enter 1873, the fields 1891 and 1893, the next and
// previous tab 1892 and 1921), the about dialog (1799), the password change
// (1898), organising the contact list (1789) and the check for a newer
// client (1271). CMainWindow derives from this class and chains its map.
#ifndef MAINCOMMANDS_H
#define MAINCOMMANDS_H

#include <windows.h>

#include "core/tqclres.h"
#include "plugins/pluginmenu.h"
#include "tqatlwin.h"

class CMainWindow;

class CMainCommands {
public:
    BEGIN_MSG_MAP(CMainCommands)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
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

protected:
    CMainWindow &Main();

private:
    LRESULT OnInitMenuPopup(UINT, WPARAM, LPARAM, BOOL &);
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
