// Running the participant wizard (partwizard.h): the sheet set up by mode,
// the mode's action after Finish, the main window's runner, and the
// archive search's two-page user search.
#include "partwizard.h"

#include <prsht.h>

#include "archive/arcpicker.h"
#include "contacts/contactsctrl.h"
#include "convwnd/convwnd.h"
#include "conversation/convchat.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "directory/searchwizard.h"
#include "directory/userpicker.h"
#include "directory/wizardstate.h"
#include "core/clientwindows.h"
#include "provcalls.h"
#include "wizardactions.h"

namespace {

// The first page's title by mode; 0 keeps the template's.
UINT TitleOf(int mode)
{
    switch (mode) {
    case kWizardBroadcast: return IDS_WIZARD_BROADCAST;
    case kWizardEmail: return IDS_WIZARD_EMAIL;
    case kWizardInvite: return IDS_WIZARD_INVITE_TO_ROOM;
    case kWizardMeeting: return IDS_WIZARD_MEETING;
    case kWizardWindowMeeting: return IDS_WIZARD_MEETING_HERE;
    }
    return 0;
}

// The mode's check on the window, then its action on the chosen users.
int CarryOut(ParticipantWizard *wizard)
{
    ContactItemList &chosen = WizardChosenUsers();
    const int count = chosen.GetCount();
    CConversationWnd *window = wizard->window;
    switch (wizard->mode) {
    case kWizardConversation:
        // Without a window there is nothing to check the count against here, so only adding to an
        // existing window can be stopped at this step.
        if (window && !window->CheckParticipantLimit(count))
            return 0;
        return OpenConversationWithContacts(chosen, window, wizard->sendFileAfterOpen) ? 1 : 0;
    case kWizardBroadcast:
        if (window && !window->CheckParticipantLimit(count))
            return 0;
        return StartBroadcastToContactList(chosen, window);
    case kWizardEmail: return EmailContacts(chosen) ? 1 : 0;
    case kWizardInvite:
        if (!CheckChatSize(window, count))
            return 0;
        return InviteContacts(chosen, window, ItemText(wizard->invitationText)) ? 1 : 0;
    case kWizardMeeting:
    case kWizardWindowMeeting: return InviteToMeeting(chosen, nullptr) ? 1 : 0;
    }
    return 0;
}

// A pointer left from an earlier run could name a page that is gone, so both kinds of run clear it
// before they build pages, under the lock of the shared state.
void ForgetResultsPage()
{
    EnterCriticalSection(&g_wizard.lock);
    g_wizard.resultsPage = nullptr;
    LeaveCriticalSection(&g_wizard.lock);
}

// A window handed over in a posted message may have closed since.
bool IsOpenConversationWindow(CConversationWnd *window)
{
    // Addresses are compared first and members called only on a match, since a window that has
    // closed may already be freed.
    for (CIMWindows *registry : {&g_imWindows, &g_broadcastWindows})
        for (int i = 0; i < registry->GetCount(); ++i)
            if (static_cast<CClosableWindow *>(registry->GetAt(i)) == window)
                return window->IsWindow() && !window->IsDestroyed();
    return false;
}

} // namespace

// Runs in a fixed order: the shared search state is cleared, the pages are built and shown, and
// after Finish the choice is completed and passed to CarryOut. The caller's record must outlive
// the call, because the pages hold its address.
int RunParticipantWizard(ParticipantWizard *wizard, HWND parent, bool optionEnabled)
{
    if (!wizard)
        return 0;
    CConversationWnd *window = wizard->window;
    if (window && window->IsOffline())
        return 0;
    // A chat-room window overrides the requested mode. Invite mode in turn needs the fourth page,
    // so this must come before the page count is passed on and the page array is built.
    if (window && window->IsChatRoom())
        wizard->mode = kWizardInvite;
    if (wizard->mode == kWizardInvite)
        wizard->pageCount = 4;
    // The typed user id goes too: a stale one would be looked up after a
    // Finish that chose nobody.
    ClearWizardCriteria(true);
    WizardChosenUsers().DeleteAll();
    SetWizardOptionEnabled(optionEnabled);
    ForgetResultsPage();
    SetWizardPageCount(wizard->pageCount);
    SetWizardFinishCaption(ItemText(LoadResString(IDS_CAPTION_FINISH)));

    const UINT titleId = TitleOf(wizard->mode);
    _bstr_t title = titleId ? LoadResString(titleId) : _bstr_t(L"");
    // Prepared before the sheet opens, as the invite page copies this text into its edit field
    // when it is created.
    if (wizard->mode == kWizardInvite && window && window->Chat()) {
        _bstr_t room = window->Chat()->GetRoomName();
        wchar_t text[1024];
        FormatResText(text, ARRAYSIZE(text), ItemText(LoadResString(IDS_ROOM_INVITATION)), "s", ItemText(room));
        wizard->invitationText = text;
    }
    const LPARAM record = reinterpret_cast<LPARAM>(wizard);
    HPROPSHEETPAGE pages[4] = {
        CreateWizardPage(IDD_PICK_FROM_CONTACTS, ParticipantWizardPageProc, record,
                         title.length() ? ItemText(title) : nullptr),
        CreateWizardPage(IDD_SEARCH_CRITERIA, CriteriaPageProc, record),
        CreateWizardPage(IDD_SEARCH_RESULTS, ResultsPageProc, record),
        wizard->pageCount == 4 ? CreateWizardPage(IDD_INVITE_PAGE, ParticipantWizardSearchPageProc, record) : nullptr};
    const INT_PTR ended = RunWizardSheet(parent, pages, wizard->pageCount == 4 ? 4 : 3);
    int result = 0;
    if (ended > 0) {
        if (parent)
            UpdateWindow(parent);
        // Order matters from here: AddWizardContacts gets its turn first, the typed user id is
        // looked up only if the choice is still empty, and the action runs only if somebody is
        // chosen by then. With a failed lookup the result stays 0.
        StoreAdvancedSearchChoice();
        if (optionEnabled && WizardOptionChosen())
            AddWizardContacts();
        if (WizardChosenUsers().GetCount() == 0 && WizardTypedUserId().length())
            LookupWizardTypedUser();
        if (WizardChosenUsers().GetCount() > 0)
            result = CarryOut(wizard);
    }
    SetWizardFinishCaption(nullptr);
    // The pages leave their lists alive, so they are deleted here once the action is done. The
    // invite list is still null when its page was never created.
    DeletePickerContactList(wizard->contactsList);
    DeletePickerContactList(wizard->inviteList);
    return result;
}

void RunParticipantWizardForMain(HWND mainWindow, int mode, CConversationWnd *window, bool sendFile)
{
    // One run at a time: the search state is shared (a broadcast or e-mail
    // request may come while a wizard is up).
    static bool running = false;
    if (running || (window && !IsOpenConversationWindow(window)))
        return;
    running = true;
    ParticipantWizard wizard;
    ResetWizardSearch();
    wizard.mode = mode;
    wizard.window = window;
    wizard.sendFileAfterOpen = sendFile;
    RunParticipantWizard(&wizard, mainWindow, true);
    ResetWizardSearch();
    running = false;
}

bool LookupWizardTypedUser()
{
    CComPtr<ITQContact> contact;
    // Attach takes over the reference LookupTypedUser returns without adding another, and the
    // smart pointer releases it on every way out.
    contact.Attach(LookupTypedUser());
    if (!contact) {
        ShowResMessageBox(IDS_TYPED_USER_UNKNOWN, MB_ICONERROR);
        return false;
    }
    WizardChosenUsers().AddContact(contact);
    return true;
}

// Shows the same search pages as the participant wizard, but without its record: the archive
// search passes 0 as context. True means only that the sheet was finished; the choice may be
// empty.
bool CollectWizardSelection(LPARAM context, HWND parent)
{
    ClearWizardCriteria(true);
    WizardChosenUsers().DeleteAll();
    SetWizardOptionEnabled(false);
    ForgetResultsPage();
    SetWizardPageCount(2);
    HPROPSHEETPAGE pages[2] = {CreateWizardPage(IDD_SEARCH_CRITERIA, CriteriaPageProc, context),
                               CreateWizardPage(IDD_SEARCH_RESULTS, ResultsPageProc, context)};
    return RunWizardSheet(parent, pages, 2) > 0;
}

// The number of users chosen: for 3, GetWizardResultFields is asked for indexes 0 to 2.
int GetWizardSearchMode() { return WizardChosenUsers().GetCount(); }

// The initialisers are matched by position, so their order must follow the members of
// ArchiveUserPicker. The lambda only fixes the context argument.
ArchiveUserPicker g_archiveUserPicker = {ResetWizardSearch,
                                         [](HWND owner) { return CollectWizardSelection(0, owner); },
                                         GetWizardSearchMode,
                                         GetWizardResultFields,
                                         LookupWizardUser,
                                         EndWizardSearch};

namespace {

void FieldsOf(ITQContact *contact, _bstr_t &firstName, _bstr_t &lastName, _bstr_t &userId, _bstr_t &dn)
{
    firstName = ProvContactGetFirstName(contact);
    lastName = ProvContactGetLastName(contact);
    userId = ProvContactGetDisplayUserID(contact);
    dn = ProvContactGetDN(contact);
}

} // namespace

bool GetWizardResultFields(int index, _bstr_t &firstName, _bstr_t &lastName, _bstr_t &userId, _bstr_t &dn)
{
    ContactItemList &chosen = WizardChosenUsers();
    // An index out of range or an empty entry gives false and leaves the four outputs untouched.
    ITQContact *contact = index >= 0 && index < chosen.GetCount() ? chosen.GetObjectAt(index) : nullptr;
    if (!contact)
        return false;
    FieldsOf(contact, firstName, lastName, userId, dn);
    return true;
}

// Unlike LookupWizardTypedUser, this leaves the chosen users alone and reports a failure through
// ShowProviderError.
bool LookupWizardUser(_bstr_t &firstName, _bstr_t &lastName, _bstr_t &userId, _bstr_t &dn)
{
    CComPtr<ITQContact> contact;
    contact.Attach(LookupTypedUser());
    if (!contact) {
        ShowProviderError(0);
        return false;
    }
    FieldsOf(contact, firstName, lastName, userId, dn);
    return true;
}
