// The plug-in actions in a window's menus and panes. Each window that puts
// actions into menus keeps a CPluginMenu: its entries have the commands
// 1565 upwards, and the window routes commands 1565 to 1580 to the entry
// of index command - 1565.
#ifndef PLUGINMENU_H
#define PLUGINMENU_H

#include <windows.h>

#include <vector>

#include "controls/actionsctrl.h"
#include "plugins/plugin.h"

class CPluginMenu {
public:
    enum { kFirstCommand = 1565, kLastCommand = 1580 };

    CPluginMenu() = default;
    ~CPluginMenu() { delete[] m_entries; }
    CPluginMenu(const CPluginMenu &) = delete;
    CPluginMenu &operator=(const CPluginMenu &) = delete;

    // A zeroed table of n entries in place of the old one.
    void Resize(int n);
    // Stores the record at index id - 1565 and appends its item (after a
    // separator for the first one). An id outside the table adds nothing.
    void AddItem(HMENU menu, CPlugin *plugin, UINT id);
    // Each item enabled as its validate function says.
    void UpdateEnabled(HMENU menu);
    // Runs entry `index`: its address through the shell (web and mail
    // addresses only), else its library's action function. An index
    // outside the table does nothing.
    void Invoke(int index, HWND owner);

    int GetCount() const { return m_count; }
    CPlugin *GetPlugin(int index) const { return index >= 0 && index < m_count ? m_entries[index].plugin : nullptr; }

private:
    struct Entry {
        UINT id;
        CPlugin *plugin;
    };
    int m_count = 0;
    Entry *m_entries = nullptr;
};

// Which windows' menus and panes an action belongs to.
enum PluginPlace {
    kMainWindowMenus,  // in main window, in menus (at most 10)
    kConversationMenus, // in conversation, in menus (at most 10)
    kContactMenu,      // contact context (at most 5)
    kFolderMenu,       // folder context (at most 5)
};
// The action records for a place, in list order.
std::vector<CPlugin *> PluginActionsFor(PluginPlace place);
// When the menu holds `anchor` (0: whatever it holds, as for the contact
// list's context menu) and no item 1565 yet: the table sized for the
// records of the place (at most its maximum) and their items added.
void AddPluginMenuItems(CPluginMenu &table, HMENU menu, UINT anchor, PluginPlace place);
// The pane buttons of the main window (or of a conversation window): the
// action records in that window and in panes, in list order; the pane
// shows as many as fit.
std::vector<PaneAction> PluginPaneActions(bool conversation);

#endif
