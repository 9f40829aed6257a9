// The plug-in tabs of the main window: each tab record's browser pane,
// filled once after sign-in (and when its tab is chosen) with its page or
// its control, and shown over the contact list's place while its tab is
// chosen.
#ifndef PLUGINTABS_H
#define PLUGINTABS_H

#include <windows.h>

#include <string>

#include "plugins/plugin.h"

int CountPluginTabs();
// The tab record at a position among the tab records; null when none.
CPlugin *PluginTabAt(int index);
// Its position among the tab records; -1 for none.
int IndexOfPluginTab(const CPlugin *tab);

// The body that shows a control of the class (a checked identifier).
std::wstring PluginControlBody(const wchar_t *classId);
// Fills the tab's pane unless it is filled: its address, else its control.
void ShowHomePage(CPlugin *tab);
// ShowHomePage for every tab record, in list order.
void ShowAllHomePages();
// The tab's pane over `area` (client coordinates of its parent), filled
// first; shown (and given the focus, when asked) only while a user is
// signed in.
void ShowPluginPane(CPlugin *tab, const RECT &area, bool signedIn, bool focus);
void HidePluginPane(CPlugin *tab);

#endif
