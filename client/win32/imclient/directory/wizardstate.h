// The module-wide state of the search wizards (searchwizard.h), shared by
// the criteria page, the results page and its worker. The worker reads and
// writes only the fields under `lock`: the search object, the searching
// flag, the result count and the results page.
#ifndef WIZARDSTATE_H
#define WIZARDSTATE_H

#include <windows.h>
#include <comdef.h>

#include "contacts/contactitem.h"
#include "tqcontract.h"

struct WizardCriterion {
    _bstr_t text;
    TQSearchOperator op = TQSearchStartsWith;
};

// The criteria in the order of the advanced search: first name, last
// name, user id, title, department.
enum { CRIT_FIRST, CRIT_LAST, CRIT_USERID, CRIT_TITLE, CRIT_DEPARTMENT, CRIT_COUNT };

struct WizardState {
    WizardState() { InitializeCriticalSection(&lock); }
    ~WizardState() { DeleteCriticalSection(&lock); }

    bool advanced = false;
    _bstr_t typedUserId;
    WizardCriterion criteria[CRIT_COUNT];
    _bstr_t targetFolder;
    _bstr_t finishCaption;
    int pageCount = 2;
    bool optionEnabled = false;
    bool optionChosen = false;
    // The places of the sheet's buttons, in the sheet's client
    // coordinates: the middle and left places beside Finish's own.
    RECT middlePlace = {0, 0, 0, 0}, leftPlace = {0, 0, 0, 0}, finishPlace = {0, 0, 0, 0};
    ContactItemList chosen;

    CRITICAL_SECTION lock;
    ITQUserSearch *search = nullptr; // one reference of the state's own
    bool searching = false;
    long resultCount = 0;
    HWND resultsPage = nullptr;
};

extern WizardState g_wizard;

// The sheet's button `id` moved to a place.
void MoveSheetButton(HWND sheet, int id, const RECT &place);
void ShowSheetButton(HWND sheet, int id, bool show);
// Finish with the run's caption, when there is one.
void ApplyFinishCaption(HWND sheet);

#endif
