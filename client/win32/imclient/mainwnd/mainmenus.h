// Menu helpers of the main window's menu bar and tray menu: items found,
// inserted and deleted by command wherever they sit in the bar, and the
// clean-up of separators that a deletion leaves doubled or at an end.
// CMainCommands (maincommands.h) applies them at WM_INITMENU and
// WM_INITMENUPOPUP (mainmenus.cpp).
#ifndef MAINMENUS_H
#define MAINMENUS_H

#include <windows.h>

// The sub-menu (the bar itself or one of its sub-menus, searched in depth)
// that holds the command, with the item's position in it; null when no
// item has the command.
HMENU FindMenuItemParent(HMENU menu, UINT command, int *position);
// Inserts a string item with the text of the string whose id is the
// command, before the item `before` (by command); false when the anchor is
// missing or the item exists already.
bool InsertMenuItemBefore(HMENU bar, UINT command, UINT before);
// Deletes every separator that stands first, last or right after another
// separator in `menu`.
void TidyMenuSeparators(HMENU menu);
// Checks the item (by command) with a radio mark or clears it.
void SetMenuRadioCheck(HMENU menu, UINT command, bool checked);

#endif
