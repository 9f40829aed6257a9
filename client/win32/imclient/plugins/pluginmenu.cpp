// Plug-in actions in menus and panes (see pluginmenu.h).
#include "pluginmenu.h"

#include <shellapi.h>

#include "core/clientseams.h"
#include "plugins/plugincheck.h"

// Picks action records for a menu or pane by their place flags, keeps those of a menu in a table
// indexed by command minus 1565, and runs them from there. Resize has to come before AddItem,
// which drops ids outside the table. The entries point to records owned by the plug-in list, so a
// table must not be used after UnloadPlugins.
void CPluginMenu::Resize(int n)
{
    delete[] m_entries;
    m_entries = nullptr;
    m_count = n > 0 ? n : 0;
    if (m_count)
        m_entries = new Entry[m_count]();
}

void CPluginMenu::AddItem(HMENU menu, CPlugin *plugin, UINT id)
{
    // The signed result lets the range test catch ids below the first command: 1564 gives -1.
    const int index = (int)id - kFirstCommand;
    if (!plugin || index < 0 || index >= m_count)
        return;
    m_entries[index] = {id, plugin};
    if (id == kFirstCommand)
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, id, plugin->text.length() ? (const wchar_t *)plugin->text : L"");
}

void CPluginMenu::UpdateEnabled(HMENU menu)
{
    for (int i = 0; i < m_count; i++)
        if (m_entries[i].plugin)
            EnableMenuItem(menu, m_entries[i].id,
                           MF_BYCOMMAND | (CallPluginValidate(m_entries[i].plugin) ? MF_ENABLED : MF_GRAYED));
}

void CPluginMenu::Invoke(int index, HWND owner)
{
    CPlugin *plugin = GetPlugin(index);
    if (!plugin)
        return;
    // An address takes precedence over the library: when it is refused, the action function is not
    // tried instead.
    if (plugin->url.length()) {
        if (!IsShellSafeLink(plugin->url))
            return;
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof info;
        info.hwnd = owner;
        info.lpVerb = L"open";
        info.lpFile = plugin->url;
        info.nShow = SW_SHOWNORMAL;
        g_clientSeams.shellExecuteEx(&info);
    } else if (plugin->library.length()) {
        CallPluginFunction(plugin, plugin->actionFunction);
    }
}

std::vector<CPlugin *> PluginActionsFor(PluginPlace place)
{
    std::vector<CPlugin *> out;
    // Ten items end at command 1574, inside the range up to 1580 that windows route here.
    const size_t maximum = place == kContactMenu || place == kFolderMenu ? 5 : 10;
    for (CPlugin *p = FirstPlugin(); p && out.size() < maximum; p = p->next) {
        if (p->kind != CPlugin::kAction)
            continue;
        bool fits = false;
        switch (place) {
        case kMainWindowMenus:
            fits = p->inMainWindow && p->inMenus;
            break;
        case kConversationMenus:
            fits = p->inConversation && p->inMenus;
            break;
        case kContactMenu:
            fits = p->contactContext;
            break;
        case kFolderMenu:
            fits = p->folderContext;
            break;
        }
        if (fits)
            out.push_back(p);
    }
    return out;
}

void AddPluginMenuItems(CPluginMenu &table, HMENU menu, UINT anchor, PluginPlace place)
{
    // GetMenuState answers -1 for an item the menu lacks. The second test makes a repeated call
    // for the same menu harmless: it neither doubles the items nor resizes the table.
    if (!menu || (anchor && GetMenuState(menu, anchor, MF_BYCOMMAND) == (UINT)-1) ||
        GetMenuState(menu, CPluginMenu::kFirstCommand, MF_BYCOMMAND) != (UINT)-1)
        return;
    std::vector<CPlugin *> actions = PluginActionsFor(place);
    if (actions.empty())
        return;
    table.Resize((int)actions.size());
    for (size_t i = 0; i < actions.size(); i++)
        table.AddItem(menu, actions[i], CPluginMenu::kFirstCommand + (UINT)i);
}

std::vector<PaneAction> PluginPaneActions(bool conversation)
{
    std::vector<PaneAction> out;
    for (CPlugin *p = FirstPlugin(); p; p = p->next) {
        // The menu flag and the menus' maximum play no part here.
        if (p->kind != CPlugin::kAction || !p->inPanes || !(conversation ? p->inConversation : p->inMainWindow))
            continue;
        PaneAction a;
        a.text = p->text;
        a.imageFile = p->image;
        a.url = p->url;
        a.library = p->library;
        a.function = p->actionFunction;
        out.push_back(a);
    }
    return out;
}
