// The add-contact wizard and the two directory search pages that the
// add-contact wizard, the user picker and the conversation windows'
// participant wizard share: the criteria page (template 1307) and the
// results page (1308). One module-wide wizard state serves them all, since
// one such wizard runs at a time; it holds the criteria, the current
// user-search object, the chosen users of the last run and the places of
// the sheet's buttons. The search itself runs on a worker thread that
// holds its own reference on its search object and hands the end of the
// search to the results page (command 1251).
#ifndef SEARCHWIZARD_H
#define SEARCHWIZARD_H

#include <windows.h>
#include <comdef.h>
#include <commctrl.h>

#include "contacts/contactitem.h"
#include "tqcontract.h"

// The sheet's own buttons.
enum { SHEET_BACK = 0x3023, SHEET_NEXT = 0x3024, SHEET_FINISH = 0x3025 };

// The chosen users of the last run (copies holding their contacts).
ContactItemList &WizardChosenUsers();

// The add-contact wizard over `parent`; the result of AddWizardContacts
// after Finish, else 0. Needs a signed-in user.
int RunAddContactWizard(HWND parent, bool optionEnabled);
// Adds what the last run chose to the main contact list: one chosen user,
// several, or the typed user id; into the wizard's target folder.
int AddWizardContacts();
// A caption for the sheet's Finish button (empty: the template's).
void SetWizardFinishCaption(const wchar_t *caption);
// Start of a wizard run: the current search object is let go. End of a
// run: the chosen users are emptied and the search object let go.
void ResetWizardSearch();
void EndWizardSearch();
void StoreAdvancedSearchChoice();

// A picker whose first page leads to the two search pages: the start of
// its run (the criteria emptied, the adding option offered or
// not, no results page yet, three pages), and its first page's search
// button (the sheet turns to the criteria page with Back, Next and Finish).
void BeginPickerRun(bool optionEnabled);
void TurnToSearchPages(HWND sheet);
// The first page's buttons again: Finish as "OK", no Back or Next.
void ShowPickerFirstPage(HWND sheet);

// What the pages' callers set up before a run and read after it.
void SetWizardPageCount(int pages);
void SetWizardOptionEnabled(bool enabled);
bool WizardOptionChosen();
void ClearWizardCriteria(bool typedUserIdToo);
const _bstr_t &WizardTypedUserId();
// Whether a search runs, and the results page while it exists.
bool WizardSearching();
HWND WizardResultsPage();

// The pages' procedures and the sheet's callback.
INT_PTR CALLBACK CriteriaPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ResultsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
int CALLBACK WizardSheetCallback(HWND sheet, UINT msg, LPARAM lParam);
// A page of the language library's template with its procedure.
HPROPSHEETPAGE CreateWizardPage(UINT templateId, DLGPROC proc, LPARAM context, const wchar_t *title = nullptr);
// Runs a wizard sheet of the pages; PropertySheetW's answer.
INT_PTR RunWizardSheet(HWND parent, HPROPSHEETPAGE *pages, int count);

#endif
