// The plug-in actions of the contact lists' context menu: those meant for
// contacts, or for folders when a folder is selected (at most five), as
// items 1565 onward. The program's start-up installs the one object as
// the contact lists' g_contactMenuPlugins.
#ifndef CONTACTPLUGINS_H
#define CONTACTPLUGINS_H

#include "contacts/contactlinks.h"
#include "plugins/pluginmenu.h"

class CContactMenuPlugins : public ContactMenuPlugins {
public:
    int CountActions(bool folders) override;
    void AddItems(HMENU menu, bool folders, int count, UINT firstId) override;
    void UpdateEnabled(HMENU menu) override { m_table.UpdateEnabled(menu); }
    void Invoke(int index, HWND owner) override { m_table.Invoke(index, owner); }

private:
    // The items of the menu shown last; a command runs its entry after the
    // menu has closed.
    CPluginMenu m_table;
};

#endif
