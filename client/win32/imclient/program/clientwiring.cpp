// The client's wiring (see clientwiring.h).
#include "clientwiring.h"

#include "account/changepassword.h"
#include "account/webconflogin.h"
#include "appcontroller.h"
#include "automation/clientapievents.h"
#include "chatrooms/roomswindow.h"
#include "cmdmanager.h"
#include "contactdlg/movecontacts.h"
#include "contacts/contactlinks.h"
#include "contacts/contactsctrl.h"
#include "controls/notification.h"
#include "conversation/participants.h"
#include "convwnd/convroom.h"
#include "convwnd/convwnd.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "dialogs/contactdlgs.h"
#include "mainwnd/clienthost.h"
#include "core/eventwindows.h"
#include "mainwnd/mainwnd.h"
#include "mainwnd/presencealert.h"
#include "plugins/contactplugins.h"
#include "preferences/prefsfonts.h"
#include "preferences/prefslinks.h"
#include "signin/logindlg.h"
#include "update/updatecheck.h"
#include "update/updater.h"
#include "util/clutilcolors.h"

namespace {

// Both objects have static storage, so the addresses that WireWindows hands out stay valid until
// UnwireClient takes them back.
ClientControlHost g_controlHost;
CContactMenuPlugins g_contactPlugins;

// Looked up afresh on each call, never cached, because the controller exists only while the main
// routine runs and its window pointer can change. A non-null result also proves g_appController is
// non-null, which RefreshAppearance and the privacy functions below rely on.
CMainWindow *MainWindow() { return g_appController ? g_appController->GetMainWindow() : nullptr; }

// The window object can exist while it has no live window, hence the IsWindow test on top of the
// null test; callers get null in both cases.
HWND MainHwnd()
{
    CMainWindow *main = MainWindow();
    return main && main->IsWindow() ? main->m_hWnd : nullptr;
}

// ---- the organise dialog's buttons, carried out by its contact list ----

bool OrganizeAdd(CContactsCtrl &list) { return list.AddContactDialog(); }
bool OrganizeNewFolder(CContactsCtrl &list, const wchar_t *name) { return list.CreateFolder(name, false); }
bool OrganizeProperties(CContactsCtrl &list) { return list.ShowProperties(); }
void OrganizeRename(CContactsCtrl &list) { list.RenameSelected(); }
bool OrganizeRemove(CContactsCtrl &list) { return list.DeleteSelected(); }

bool OrganizeMoveToFolder(CContactsCtrl &list)
{
    CMoveContactDlg dialog;
    return dialog.DoModal(&list);
}

// Only the sign of the direction counts: -1 and -5 both move the selection up one call's worth,
// while 0 and 1 move it down. The answer is true whether or not anything moved.
bool OrganizeMoveRow(CContactsCtrl &list, int direction)
{
    if (direction < 0)
        list.MoveSelectedUp();
    else
        list.MoveSelectedDown();
    return true;
}

// The entries are matched to the fields by position. Several share one signature, so swapping,
// say, OrganizeAdd and OrganizeRemove would still compile and put the wrong action behind a
// button.
const OrganizeActions kOrganizeActions = {OrganizeAdd,    OrganizeNewFolder,    OrganizeProperties, OrganizeRename,
                                          OrganizeRemove, OrganizeMoveToFolder, OrganizeMoveRow};

// The dialog's result is dropped, so the caller learns only that the dialog has closed.
void AskSortArrange(int textId)
{
    CSortArrange dialog;
    dialog.DoModal((UINT)textId);
}

// ---- the chat-room list's links ----

void RememberRoom(const wchar_t *roomName)
{
    if (CMainWindow *main = MainWindow())
        main->RememberChatRoom(roomName);
}

const RoomWindowLinks kRoomLinks = {FindChatWindowByName, ActivateChatRoomWindow, OpenChatRoomWindow, RememberRoom};

// The picker over a conversation's participants: the chosen ones as the
// conversation's own records (so that deleting the list deletes none of
// them, as with the choice made without asking).
CParticipants *PickParticipants(CParticipants &list, const wchar_t *ownUserId)
{
    // The candidates are copies made for the dialog; null entries are left out, so positions here
    // can differ from those in the conversation's list.
    std::vector<ParticipantChoice> candidates;
    for (int i = 0; i < list.GetCount(); i++) {
        CParticipant *p = list.GetAt(i);
        if (!p)
            continue;
        ParticipantChoice choice;
        choice.dn = p->m_userId;
        choice.contact = p->m_contact;
        choice.left = p->m_gone;
        candidates.push_back(choice);
    }
    CSelectParticipants dialog(ownUserId, candidates);
    // Cancelling gives null, whereas confirming with nothing chosen gives an empty list, so
    // callers can tell the two apart.
    if (dialog.DoModal(nullptr) != IDOK)
        return nullptr;
    // Allocated here and not kept, so the list passes to the caller.
    CParticipants *chosen = new CParticipants;
    for (const ParticipantChoice &choice : dialog.GetResult()) {
        // Each choice is traced back to its record by contact, not by position. With the list A,
        // null, B the dialog gets two candidates; choosing B, the second, must find index 2 of the
        // list, not index 1.
        CParticipant *p = list.GetAt(list.IndexOfContact(choice.contact));
        if (p)
            chosen->Append(p);
    }
    return chosen;
}

void ShowPreferencesPage(int page)
{
    if (g_appController)
        g_appController->ShowPreferences(page);
}

// ---- the preferences pages' links ----

void RefreshAppearance()
{
    if (MainWindow())
        g_appController->RefreshAppearance();
}

// Both messages are sent, not posted, so the count is known before the decision and the font
// message has been handled on return. Without a live main window, or with a count of zero, nothing
// is sent.
void ApplyComposeFont()
{
    HWND main = MainHwnd();
    if (main && ::SendMessageW(main, WM_MAIN_CONVERSATION_COUNT, 0, 0) > 0)
        ::SendMessageW(main, WM_MAIN_APPLY_COMPOSE_FONT, 0, 0);
}

ITQHistory *HistoryObject()
{
    return g_appController ? g_appController->HistoryAfterRefresh() : nullptr;
}

bool PrivacyListChanged() { return MainWindow() && g_appController->HasPrivacyListChanged(); }

void ClearPrivacyListChanged()
{
    if (MainWindow())
        g_appController->ClearPrivacyListChanged();
}

// Matched by position as well; three of these functions take and return nothing, so the compiler
// would not notice them in the wrong order.
const PrefsLinks kPrefsLinks = {RefreshAppearance, ApplyComposeFont, HistoryObject, PrivacyListChanged,
                                ClearPrivacyListChanged};

// ---- the program ----

void StartSignIn(HWND)
{
    // Calls the main window directly, and the window handle passed in is ignored. Without a main
    // window the request is dropped.
    if (CMainWindow *main = MainWindow())
        main->RunLogin();
}

void RunUrlWithController(const wchar_t *text, bool fromAutomation)
{
    if (!g_appController)
        return;
    // The origin is fixed when the manager is built, so one manager serves one text and is gone
    // when the call returns.
    CCmdManager manager(g_appController, fromAutomation ? UrlFromAutomation : UrlFromOutside);
    manager.ProcessCommand(text);
}

void ExitClient()
{
    if (g_appController)
        g_appController->Exit();
}

// Answers 0 when the controller, the main window or its contact list is missing, so callers need
// no check of their own.
int MainSelectedContactCount()
{
    CMainWindow *main = MainWindow();
    CContactsCtrl *contacts = main ? main->GetContactsCtrl() : nullptr;
    return contacts ? contacts->GetSelectedCount() : 0;
}

} // namespace

void WirePresenceAlerts() { g_presenceAnnouncer = AnnouncePresenceChange; }

// Installs the links that windows and dialogs use. The functions look up the controller when
// called, so wiring may run before the controller or the main window exists. A link added here
// also needs its reset in UnwireClient.
void WireWindows()
{
    InitDefaultColors();
    WirePresenceAlerts();
    SetControlHost(&g_controlHost);
    g_messageBoxLinks.mainHwnd = MainHwnd;
    g_organizeActions = kOrganizeActions;
    g_contactMenuPlugins = &g_contactPlugins;
    g_sortArrangeQuestion = AskSortArrange;
    g_roomWindowLinks = kRoomLinks;
    g_prefsLinks = kPrefsLinks;
    SetParticipantPicker(PickParticipants);
    g_notifyShowPreferences = ShowPreferencesPage;
    g_notifyFindConferenceWindow = FindConferenceWindow;
    g_notifyShowBroadcasts = ShowReceivedBroadcasts;
    g_clientApiEventsLink = &g_clientApiEvents;
    g_mainSelectedContactCount = MainSelectedContactCount;
}

void WireProgram()
{
    g_urlCommandRunner = RunUrlWithController;
    g_signInStarter = StartSignIn;
    // Starts from a fresh value so that a field not assigned below keeps nothing from an earlier
    // wiring.
    g_loginLinks = LoginLinks{};
    g_loginLinks.checkClientUpdate = CheckUpdateAfterSignIn;
    g_loginLinks.changePasswordDialog = RunChangePasswordDialog;
    g_loginLinks.runUpdaterOrWarn = RunUpdaterOrWarn;
    g_loginLinks.exitClient = ExitClient;
    g_webMeetingCredentialsPrompt = AskWebMeetingCredentials;
}

void WireClient()
{
    WireWindows();
    WireProgram();
}

// Resets the links set by both WireWindows and WireProgram, so it also suits a run that wired only
// the windows. The default colours set up by InitDefaultColors are not undone here.
void UnwireClient()
{
    g_urlCommandRunner = nullptr;
    g_signInStarter = nullptr;
    g_loginLinks = LoginLinks{};
    g_webMeetingCredentialsPrompt = nullptr;
    g_messageBoxLinks.mainHwnd = nullptr;
    g_organizeActions = OrganizeActions{};
    g_contactMenuPlugins = nullptr;
    g_sortArrangeQuestion = nullptr;
    g_presenceAnnouncer = nullptr;
    g_roomWindowLinks = RoomWindowLinks{};
    g_prefsLinks = PrefsLinks{};
    SetParticipantPicker(nullptr);
    g_notifyShowPreferences = nullptr;
    g_notifyFindConferenceWindow = nullptr;
    g_notifyShowBroadcasts = nullptr;
    g_clientApiEventsLink = nullptr;
    g_mainSelectedContactCount = nullptr;
    SetControlHost(nullptr);
}
