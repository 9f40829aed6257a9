// The user picker of the Privacy page: a wizard whose first page offers the
// signed-in user's own contact list (template 2002); its search button leads
// to the directory search pages of the add-contact wizard. The chosen users
// go through the search pages' shared result list, which the caller empties
// afterwards (EndWizardSearch), as it resets the search before
// (ResetWizardSearch).
#ifndef PRIVACYPICKER_H
#define PRIVACYPICKER_H

#include <windows.h>

class ContactItemList;

// Runs the wizard over `parent` with the caption text; true when the user
// finished with at least one user, who is then in `chosen`. Finished on the
// search pages without a chosen user, the typed user id is looked up; an
// unknown one is reported (414) and nobody is chosen.
bool RunUserPicker(HWND parent, const wchar_t *caption, ContactItemList &chosen);

#endif
