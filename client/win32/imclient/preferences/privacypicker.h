// The user picker of the Privacy page: a wizard whose first page offers the
// signed-in user's own contact list (template 2002). The directory search
// pages that follow it in the add-contact wizard are reached through the
// page's search button once they exist; until then it is disabled.
#ifndef PRIVACYPICKER_H
#define PRIVACYPICKER_H

#include <windows.h>

class ContactItemList;

// Runs the wizard over `parent` with the caption text; true when the user
// finished with at least one user, who is then in `chosen`.
bool RunUserPicker(HWND parent, const wchar_t *caption, ContactItemList &chosen);

#endif
