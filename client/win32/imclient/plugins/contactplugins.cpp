// The contact menu's plug-in actions (see contactplugins.h).
#include "contactplugins.h"

namespace {

// Counts and adds the plug-in actions of a contact's or folder's context menu from the same
// filtered list; the table keeps the added records, so enabling and invoking later work on exactly
// those.
PluginPlace PlaceFor(bool folders) { return folders ? kFolderMenu : kContactMenu; }

} // namespace

int CContactMenuPlugins::CountActions(bool folders) { return (int)PluginActionsFor(PlaceFor(folders)).size(); }

void CContactMenuPlugins::AddItems(HMENU menu, bool folders, int count, UINT firstId)
{
    std::vector<CPlugin *> actions = PluginActionsFor(PlaceFor(folders));
    if (count > (int)actions.size())
        count = (int)actions.size();
    m_table.Resize(count);
    for (int i = 0; i < count; i++)
        m_table.AddItem(menu, actions[i], firstId + (UINT)i);
}
