// The participant wizard: a property-sheet wizard with which the user picks
// the people for a conversation, a broadcast, an e-mail, a web meeting or an
// invitation into a chat room. The people come from the own contact list
// (first page), from a directory search or a typed user id (the search
// pages of directory/searchwizard.h), and for a chat room a fourth page
// lists them once more with the invitation's text. Finish hands them to the
// action of the wizard's mode. The main window runs it (its wizard commands
// and messages); a conversation window reaches it through the main window.
// The same search state serves the archive search's two-page user search
// (CollectWizardSelection and the functions after it).
#ifndef PARTWIZARD_H
#define PARTWIZARD_H

#include <windows.h>
#include <comdef.h>

#include "tqcontract.h"

class CContactsCtrl;
class CConversationWnd;

// What the participant wizard does with the contacts picked.
enum ParticipantWizardMode {
    kWizardConversation = 0,
    kWizardBroadcast = 1,
    kWizardEmail = 2,
    kWizardInvite = 3,
    kWizardMeeting = 4,
    kWizardWindowMeeting = 5
};

// The caller's record, on its stack for one run. The two lists are made by
// their pages and deleted when RunParticipantWizard returns.
struct ParticipantWizard {
    _bstr_t invitationText;
    bool cameFromContactsPage = false;
    int mode = 0; // ParticipantWizardMode
    CContactsCtrl *contactsList = nullptr;
    CContactsCtrl *inviteList = nullptr;
    CConversationWnd *window = nullptr;
    int pageCount = 3;
    int inviteActivations = 0;
    // In sheet coordinates, taken when the first page is made.
    RECT finishPlace = {0, 0, 0, 0}, nextPlace = {0, 0, 0, 0};
    // The conversation opened in mode 0 starts the choice of a file to send.
    bool sendFileAfterOpen = false;
};

// Runs the wizard over `parent`: the result of the mode's action, or 0 when
// the window is offline, the wizard is cancelled or nothing is done.
int RunParticipantWizard(ParticipantWizard *wizard, HWND parent, bool optionEnabled);
// The main window's runner (the hook of mainwnd/maincommands.h): a record
// for the mode and window, the search state reset before and released after.
void RunParticipantWizardForMain(HWND mainWindow, int mode, CConversationWnd *window, bool sendFile);

INT_PTR CALLBACK ParticipantWizardPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ParticipantWizardSearchPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
// Preselects on the first page the contacts selected in the main list.
void SelectContactsInPicker(ParticipantWizard *wizard);
// The contact of the typed user id appended to the chosen users; message
// 414 and false when the provider knows no such user.
bool LookupWizardTypedUser();

// The archive search's user search: reset the search (ResetWizardSearch),
// CollectWizardSelection, then GetWizardResultFields below
// GetWizardSearchMode or, for a count of 0, LookupWizardUser, and at the
// end EndWizardSearch.
bool CollectWizardSelection(LPARAM context, HWND parent);
int GetWizardSearchMode();
bool GetWizardResultFields(int index, _bstr_t &firstName, _bstr_t &lastName, _bstr_t &userId, _bstr_t &dn);
bool LookupWizardUser(_bstr_t &firstName, _bstr_t &lastName, _bstr_t &userId, _bstr_t &dn);

#endif
