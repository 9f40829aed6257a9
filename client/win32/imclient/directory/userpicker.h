// The user picker: a three-page wizard with which the user chooses users
// from the own contact list (the first page, template 2040), from a
// directory search (the search pages of searchwizard.h), or by a typed user
// id. The chat-room access list runs it; the callers' order is: reset the
// search (ResetWizardSearch), optionally SetUserPickerMode,
// RunUserPickerWizard, then the picked users or the typed one, and
// EndWizardSearch.
#ifndef USERPICKER_H
#define USERPICKER_H

#include <windows.h>

#include "tqcontract.h"

class CContactsCtrl;
class CDlgHeader;

// The caller's record: the first page's filter (0 all contacts, 1 online
// ones only; callers start at 1) and that page's list, made by the page
// and deleted when the wizard returns.
struct UserPicker {
    int mode = 1;
    CContactsCtrl *list = nullptr;
};

void SetUserPickerMode(UserPicker *picker, int mode);
// True when the wizard ended with Finish.
bool RunUserPickerWizard(UserPicker *picker, HWND parent);
int GetPickedUserCount();
// The n-th chosen user with a reference for the caller; null out of range.
ITQContact *GetPickedUser(int n);
// The contact of the typed user id (its reference the caller's), or null.
ITQContact *LookupTypedUser();

// Whether the list shows at least one contact row (folder rows stay
// whatever the filter).
bool ListShowsContact(CContactsCtrl &list);
// A pickers' contacts page's list: made over the page's place holder,
// sorted, without its context menu, loaded with `filter` (everyone when
// that shows nobody) and as high as whole rows; without a window when it
// cannot be made. DeletePickerContactList destroys and deletes it.
CContactsCtrl *CreatePickerContactList(HWND page, int filter);
void DeletePickerContactList(CContactsCtrl *&list);
// Selects in `list` the contacts selected in the main list, unless none of
// them is online and `evenOffline` is false.
void PreselectMainSelection(CContactsCtrl *list, bool evenOffline);

// What the pickers' contacts pages share: the buttons that go to the
// directory search (the sheet's second page, Finish captioned for it) and a
// double-clicked contact (message 1028), which presses Finish. True when
// the message was one of them.
bool HandleContactsPageCommand(HWND page, UINT msg, WPARAM wParam);
// The page's banner destroyed and deleted.
void DeleteBanner(CDlgHeader *banner);

INT_PTR CALLBACK PickerContactsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

#endif
