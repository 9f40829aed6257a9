// The controller object (see appcontroller.h).
#include "appcontroller.h"

#include <stdlib.h>

#include <vector>

#include "broadcast/bcastwindows.h"
#include "util/clutilcolors.h"
#include "chatrooms/chatpassword.h"
#include "convwnd/convwnd.h"
#include "mainwnd/mainwnd.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "core/provholder.h"
#include "util/postpayload.h"
#include "util/syslib.h"
#include "util/tqalist.h"
#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"

// The constructor does not set this pointer; it registers the object in g_appControllerLink only.
CAppController *g_appController = nullptr;

// The main window is not known yet. Until m_mainWindow is set, the getters below answer null and
// PostToMain answers false.
CAppController::CAppController() : m_pendingEventWindow(nullptr), m_mainWindow(nullptr)
{
    g_appControllerLink = this;
}

CAppController::~CAppController()
{
    // The link is cleared only if it still points here, so a controller created later keeps its
    // own.
    if (g_appControllerLink == this)
        g_appControllerLink = nullptr;
}

// The window object can exist before its window is created and after it is destroyed, so the
// handle is checked with IsWindow before it is given out.
HWND CAppController::GetMainHwnd() const
{
    if (!m_mainWindow)
        return nullptr;
    HWND hwnd = m_mainWindow->m_hWnd;
    return hwnd && IsWindow(hwnd) ? hwnd : nullptr;
}

ITQHistory *CAppController::GetHistory() const
{
    return m_mainWindow ? m_mainWindow->GetHistory() : nullptr;
}

CContactsCtrl *CAppController::GetContactsCtrl() const
{
    return m_mainWindow ? m_mainWindow->GetContactsCtrl() : nullptr;
}

// Returns at once, before the main window has handled the message. False means that there is no
// main window or that the post failed.
bool CAppController::PostToMain(UINT message, WPARAM wp, LPARAM lp)
{
    HWND hwnd = GetMainHwnd();
    return hwnd && PostMessageW(hwnd, message, wp, lp);
}

// Commands --------------------------------------------------------------

void CAppController::ShowAboutDialog() { PostCommand(1799); }
void CAppController::AddContactCommand() { PostCommand(1788); }
void CAppController::ShowCustomStatusDialog() { PostCommand(1795); }
void CAppController::Exit() { PostCommand(1775); }
void CAppController::ShowExportDialog() { PostCommand(1895); }
void CAppController::ShowImportDialog() { PostCommand(1894); }
void CAppController::ShowMoveDialog() { PostCommand(1310); }
void CAppController::ShowOrganizeDialog() { PostCommand(1789); }
void CAppController::SearchArchive() { PostCommand(1901); }
void CAppController::ShowHelp() { PostCommand(1785); }
void CAppController::LogIn() { PostCommand(1551); }

// Sends the same command that LogIn posts, so this call returns only after the main window has
// handled it.
void CAppController::LogInNow()
{
    if (HWND hwnd = GetMainHwnd())
        SendMessageW(hwnd, WM_COMMAND, 1551, 0);
}

// Private messages --------------------------------------------------------

// A wizard for a conversation window names it by the id of the post; one
// for no window posts 0.
void CAppController::PostWizard(UINT message, CConversationWnd *window)
{
    if (!window)
        PostToMain(message, 0, 0);
    else
        PostPayload(GetMainHwnd(), message, PostedWizardWindow, window, KeepPayload);
}

// The conference's reference goes with the post; a post that fails releases
// it.
void CAppController::AcceptInvitation(ITQConference *c)
{
    PostPayload(GetMainHwnd(), WM_MAIN_ACCEPT_INVITE, PostedInvitation, c, ReleasePayload);
}
// Posts the message of the broadcast wizard. ShowInviteWizard posts that of the conversation
// wizard, the same one ShowStartConversationWizard uses without a window.
void CAppController::ShowInviteWizardForConversation(CConversationWnd *w)
{
    PostWizard(WM_MAIN_BROADCAST_WIZARD, w);
}
void CAppController::ShowStartConversationWizard() { PostToMain(WM_MAIN_WIZARD, 0, 0); }
void CAppController::ShowInviteWizard(CConversationWnd *w) { PostWizard(WM_MAIN_WIZARD, w); }
void CAppController::ShowPreferences(int page) { PostToMain(WM_MAIN_PREFERENCES, (WPARAM)page, 0); }
void CAppController::ShowProperties() { PostToMain(WM_MAIN_PROPERTIES, 0, 0); }
void CAppController::PostHistoryLoaded(WPARAM a, LPARAM b) { PostToMain(WM_MAIN_HISTORY_LOADED, a, b); }
void CAppController::PostHistoryWindowClosed(HWND w) { PostToMain(WM_MAIN_HISTORY_CLOSED, (WPARAM)w, 0); }

void CAppController::JoinChat(const _bstr_t &roomName)
{
    const wchar_t *name = roomName.length() ? (const wchar_t *)roomName : L"";
    // The message is handled after this call has returned, when the caller's string may be gone,
    // so the name travels as a copy. _wcsdup allocates with malloc, and FreeMallocPayload is the
    // matching release.
    wchar_t *copy = _wcsdup(name);
    PostPayload(GetMainHwnd(), WM_MAIN_JOIN_CHAT, PostedChatName, copy, FreeMallocPayload, InWParam);
}

void CAppController::PostContactDrop(HWND window, ITQContact *contact)
{
    if (!window || !contact)
        return;
    // The post carries a reference of its own, so the contact stays alive until the message is
    // handled, whatever the caller does with its reference. ReleasePayload gives it back if the
    // post fails.
    contact->AddRef();
    PostPayload(window, WM_CONV_INVITE_CONTACT, PostedInvitee, contact, ReleasePayload, InWParam);
}

// Forwarded to the main window ---------------------------------------------

void CAppController::ShowTab(CPlugin *plugin) { m_mainWindow->SelectTab(plugin); }
// These forwarders go straight to the main window object, so m_mainWindow must be set before they
// are called. OpenConversation and AskChatPassword also answer without one, with null.
void CAppController::AddFolder(const _bstr_t &name) { m_mainWindow->AddFolder(name, 0); }
void CAppController::SetAlwaysOnTop(bool top) { m_mainWindow->SetAlwaysOnTop(top); }
void CAppController::UpdateContactInBroadcasts(ITQContact *c, const wchar_t *oldName, const wchar_t *newName)
{
    m_mainWindow->UpdateContactInBroadcasts(c, oldName, newName);
}
void CAppController::UpdateContactInConversations(ITQContact *c, const wchar_t *oldName, const wchar_t *newName)
{
    m_mainWindow->UpdateContactInConversations(c, oldName, newName);
}
bool CAppController::SetAvailability(TQPresenceState state, const _bstr_t &status, const _bstr_t &autoReply)
{
    return m_mainWindow->SetAvailability(state, status, autoReply, false);
}
bool CAppController::GetAvailability(TQPresenceState *state, _bstr_t *status)
{
    return m_mainWindow->GetAvailability(state, status);
}
bool CAppController::JoinChatRoom(const _bstr_t &name) { return m_mainWindow->JoinChatRoom(name); }
void CAppController::ShowChatRooms() { m_mainWindow->ShowChatRooms(); }
void CAppController::Close() { m_mainWindow->CloseToTray(); }
bool CAppController::ComposeEmail(const _bstr_t &address) { return m_mainWindow->ComposeEmail(address); }
bool CAppController::ExportContacts(const _bstr_t &file) { return m_mainWindow->ExportContacts(file); }
BOOL CAppController::ImportContacts(const _bstr_t &file) { return m_mainWindow->ImportContacts(file); }
ITQContact *CAppController::GetSelectedContact(int index) { return m_mainWindow->GetSelectedContact(index); }
ITQFolder *CAppController::GetSelectedFolder(int index) { return m_mainWindow->GetSelectedFolder(index); }
bool CAppController::HasCustomStatusListChanged() { return m_mainWindow->HasCustomStatusListChanged(); }
void CAppController::ClearCustomStatusListChanged() { m_mainWindow->ClearCustomStatusListChanged(); }
bool CAppController::HasPrivacyListChanged() { return m_mainWindow->HasPrivacyListChanged(); }
void CAppController::ClearPrivacyListChanged() { m_mainWindow->ClearPrivacyListChanged(); }
CConversationWnd *CAppController::OpenConversationWith(ITQContact *contact, const _bstr_t &text, int flags)
{
    return m_mainWindow->OpenConversationWith(contact, text, flags);
}
CConversationWnd *CAppController::OpenConversation(ITQContact *contact)
{
    return m_mainWindow ? m_mainWindow->OpenConversation(contact) : nullptr;
}
// Runs the password dialog over the main window and returns only when it has closed. The result is
// null when there is no main window or the user cancels.
CComPtr<ITQConference> CAppController::AskChatPassword(const _bstr_t &roomName)
{
    HWND main = GetMainHwnd();
    CComPtr<ITQConference> conference;
    if (!main)
        return conference;
    CChatRoomPassword dialog;
    dialog.SetRoomName(roomName);
    dialog.SetTarget(main);
    // Attach takes over the reference that the dialog hands out without adding another, so the
    // conference is released once, by the returned pointer.
    if (dialog.DoModal(main) == IDOK)
        conference.Attach(reinterpret_cast<ITQConference *>(dialog.TakeResult()));
    return conference;
}
void CAppController::RefreshHistorySettings() { m_mainWindow->ApplyHistorySettings(); }
bool CAppController::LogOut() { return m_mainWindow->LogOut(); }
BOOL CAppController::Open() { return m_mainWindow->BringToFront(); }
void CAppController::RefreshAppearance() { m_mainWindow->RepaintAll(); }
BOOL CAppController::SendFile(const _bstr_t &userId, const _bstr_t &file)
{
    return m_mainWindow->SendFile(userId, file);
}
bool CAppController::StartConversationWithSelection(CContactsCtrl *contacts)
{
    return m_mainWindow->StartConversationWithSelection(contacts);
}
void CAppController::ShowActionsPane(bool show) { m_mainWindow->ShowActionsPane(show); }
void CAppController::ShowOnlyOnlineContacts(bool on) { m_mainWindow->SetShowOnlyOnline(on); }
void CAppController::SortContacts(int mode) { m_mainWindow->SetSort(mode); }
// The main window is told false first in either case, so `true` means a stop followed by a fresh
// start and `false` just the stop.
void CAppController::RestartIdleDetector(bool restart)
{
    m_mainWindow->RestartIdleDetector(false);
    if (restart)
        m_mainWindow->RestartIdleDetector(true);
}

// Operations with work of their own -----------------------------------------

CConversationWnd *CAppController::StartConversation(const _bstr_t &userId, const _bstr_t &message, bool sendMessage)
{
    // Without a user id the wizard is opened by a post, so there is no window to return yet and
    // the message text is not passed on.
    if (!userId.length()) {
        ShowStartConversationWizard();
        return nullptr;
    }
    return m_mainWindow->StartConversation(userId, message, sendMessage);
}

// Opens one conversation window for all the users that can be found and puts the text into it.
// Null means that nobody is signed in, the right is missing, the wizard was asked for, no user was
// found or the window could not be opened.
CConversationWnd *CAppController::StartBroadcast(CAList &userIds, const _bstr_t &message, bool sendMessage)
{
    CComPtr<ITQUser> user = SignedInUser();
    if (!user)
        return nullptr;
    // The right is checked before the empty list is looked at, so a user without it does not get
    // the wizard either.
    if (!ProvUserCanUserBroadcast(user)) {
        ShowResMessageBox(IDS_NO_BROADCAST_RIGHT, MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (!userIds.GetCount()) {
        PostToMain(WM_MAIN_BROADCAST_WIZARD, 0, 0);
        return nullptr;
    }
    CConversationWnd *window = nullptr;
    for (int i = 0; i < userIds.GetCount(); ++i) {
        BSTR id = static_cast<BSTR>(userIds.GetAt(i));
        CComPtr<ITQContact> contact;
        // An id that cannot be found is skipped without a message, and the others still take part.
        if (FAILED(ProvUserLookupUser(user, _bstr_t(id), &contact)) || !contact)
            continue;
        // The first user found opens the window and the later ones join it. For the ids A, X and B
        // with X unknown, the window opens with A, X is skipped and B is added.
        if (!window) {
            window = m_mainWindow->OpenConversation(contact);
            if (!window)
                return nullptr;
        } else {
            window->AddParticipants({contact.p});
        }
    }
    // The text is set once, after the loop, so all participants are in the window before the
    // message can be sent.
    if (window)
        window->PostSetComposeText(message, sendMessage);
    return window;
}

CConversationWnd *CAppController::StartSystemBroadcast(const _bstr_t &message, bool sendMessage)
{
    CComPtr<ITQUser> user = SignedInUser();
    if (!user)
        return nullptr;
    // This is a right of its own, apart from the one StartBroadcast checks. No recipients are
    // passed, so the window opens directly.
    if (!ProvUserCanUserSystemBroadcast(user)) {
        ShowResMessageBox(IDS_NO_BROADCAST_RIGHT, MB_ICONEXCLAMATION);
        return nullptr;
    }
    CConversationWnd *window = m_mainWindow->ShowSystemBroadcastWindow();
    if (window)
        window->PostSetComposeText(message, sendMessage);
    return window;
}

// For an empty id, 1 means only that the add-contact wizard was asked for. Otherwise it is 1 when
// the contacts list added the user, and 0 when it did not or there is no such list.
int CAppController::AddContact(const _bstr_t &userId, const _bstr_t &folderName)
{
    if (!userId.length()) {
        PostToMain(WM_MAIN_ADD_CONTACT, 0, 0);
        return 1;
    }
    CContactsCtrl *contacts = GetContactsCtrl();
    return contacts && contacts->AddContactById(userId, folderName.length() ? (const wchar_t *)folderName : L"");
}

// History events ---------------------------------------------------------------

void CAppController::OnHistoryAddString(ITQHistoryFile *file)
{
    m_mainWindow->OnHistoryAddString(file);
}

long CAppController::OnHistoryWriteFile(ITQHistoryFile *file)
{
    return m_mainWindow->OnHistoryWriteFile(file);
}

void CAppController::OnHistoryLoadFile(ITQHistoryFile *file)
{
    // The event carries no target, so the file goes to the one window that was waiting. Without a
    // waiting window it is ignored.
    HistoryLoadTarget *window = m_pendingEventWindow;
    if (!window)
        return;
    // Cleared first: exactly one load reaches the window.
    m_pendingEventWindow = nullptr;
    window->ShowEventText(file);
}

// A window that goes away while it waits must be taken out here, or OnHistoryLoadFile would call
// into a destroyed object. The comparison leaves another window's wait alone.
void CAppController::ForgetPendingEventWindow(HistoryLoadTarget *window)
{
    if (window && m_pendingEventWindow == window)
        m_pendingEventWindow = nullptr;
}

// Named settings -------------------------------------------------------------

namespace {

// The kind decides which pair of functions a row uses and how its value is turned to and from
// text.
enum SettingKind { TextSetting, FlagSetting, NumberSetting };

// One row of the settings table. A text row uses getText and setText, the other kinds getNumber
// and setNumber; the unused pair is null. A null getter in the pair in use makes a setting that
// can be written but not read.
struct NamedSetting {
    const wchar_t *name;
    SettingKind kind;
    _bstr_t (*getText)();
    void (*setText)(_bstr_t);
    int (*getNumber)();
    void (*setNumber)(int);
};

// The lambdas capture nothing, which lets them convert to the plain function pointers of
// NamedSetting. They can therefore work only on globals such as g_prefsStore.
#define TQ_TEXT(name, get, set)                                                                              \
    {name, TextSetting, get, [](_bstr_t v) { g_prefsStore.Set##set(v); }, nullptr, nullptr}
#define TQ_TEXT_RW(name, acc) TQ_TEXT(name, []() { return g_prefsStore.Get##acc(); }, acc)
// Flags and numbers share the int functions. The cast lets one getter type serve accessors with
// different return types, and only the kind tells the rows apart later.
#define TQ_FLAG_RW(name, acc)                                                                                \
    {name, FlagSetting, nullptr, nullptr, []() { return (int)g_prefsStore.Get##acc(); },                    \
     [](int v) { g_prefsStore.Set##acc(v); }}
#define TQ_NUMBER_RW(name, acc)                                                                              \
    {name, NumberSetting, nullptr, nullptr, []() { return (int)g_prefsStore.Get##acc(); },                  \
     [](int v) { g_prefsStore.Set##acc(v); }}

// The text is the name callers use, the second word the accessor in PrefsStore, and the two can
// differ: ConversationSavePath is kept as MsgLocalLogPath. The last three rows have no getter, so
// GetSetting answers them with an empty string. Each row needs a setter, because SetSetting calls
// it without a test.
const NamedSetting kSettings[] = {
    TQ_TEXT_RW(L"FirstMessageInSound", FirstMessageInSound),
    TQ_TEXT_RW(L"MessageInSound", MessageInSound),
    TQ_TEXT_RW(L"MessageOutSound", MessageOutSound),
    TQ_TEXT_RW(L"PresenceOpenSound", PresenceOpenSound),
    TQ_TEXT_RW(L"PresenceCloseSound", PresenceCloseSound),
    TQ_FLAG_RW(L"ShowPresenceOpenAlert", ShowPresenceOpen),
    TQ_FLAG_RW(L"ShowPresenceCloseAlert", ShowPresenceClose),
    TQ_FLAG_RW(L"ShowFirstMessageInAlert", ShowFirstMessageIn),
    TQ_FLAG_RW(L"QuietUnlessAvailable", QuietUnlessAvailable),
    TQ_TEXT_RW(L"ConversationSavePath", MsgLocalLogPath),
    TQ_TEXT_RW(L"Language", Language),
    TQ_FLAG_RW(L"UseWindowsColors", WindowsColors),
    TQ_FLAG_RW(L"StartWithWindows", StartWithWindows),
    TQ_FLAG_RW(L"StartMinimized", Minimized),
    TQ_FLAG_RW(L"AskToSave", AskToSave),
    TQ_FLAG_RW(L"UseEmoticons", Emoticons),
    TQ_NUMBER_RW(L"AwayMinutes", AwayMinutes),
    TQ_FLAG_RW(L"SetAway", SetAway),
    TQ_FLAG_RW(L"EnterKeyNewLine", EnterKeyNewLine),
    TQ_FLAG_RW(L"UseSenderFont", UseSenderFont),
    TQ_FLAG_RW(L"EmailWhenOffline", EmailWhenOffline),
    TQ_TEXT_RW(L"ComposeFontName", ComposeFontName),
    TQ_NUMBER_RW(L"ComposeFontHeight", ComposeFontHeight),
    TQ_NUMBER_RW(L"FrameColor", FrameColor),
    TQ_NUMBER_RW(L"FrameTextColor", FrameTextColor),
    TQ_NUMBER_RW(L"ContactsBkColor", ContactsBkColor),
    TQ_FLAG_RW(L"UseBackgroundImage", UseBackgroundImage),
    {L"AlwaysDownload", FlagSetting, nullptr, nullptr, nullptr, [](int v) { g_prefsStore.SetAlwaysDownload(v); }},
    {L"DownloadToPath", FlagSetting, nullptr, nullptr, nullptr, [](int v) { g_prefsStore.SetDownloadToPath(v); }},
    TQ_TEXT(L"DownloadPath", nullptr, DownloadPath),
};

// Names are compared without regard to case and the first match wins, so two rows must not differ
// in case alone. A null name finds nothing.
const NamedSetting *FindSetting(const wchar_t *name)
{
    if (!name)
        return nullptr;
    for (const NamedSetting &s : kSettings)
        if (!_wcsicmp(s.name, name))
            return &s;
    return nullptr;
}

} // namespace

// An unknown name, a setting that cannot be read and an empty value all give an empty string, so
// the caller cannot tell them apart.
_bstr_t CAppController::GetSetting(const wchar_t *name)
{
    const NamedSetting *s = FindSetting(name);
    if (!s)
        return _bstr_t(L"");
    if (s->kind == TextSetting) {
        _bstr_t value = s->getText ? s->getText() : _bstr_t();
        // A _bstr_t without a string would convert to a null pointer, so it is replaced by an
        // empty text.
        return value.length() ? value : _bstr_t(L"");
    }
    if (!s->getNumber)
        return _bstr_t(L"");
    int value = s->getNumber();
    // Flags come out as "1" or "0" whatever nonzero value is stored. Numbers, colours included,
    // are written in decimal, so a stored 255 gives "255".
    if (s->kind == FlagSetting)
        return _bstr_t(value ? L"1" : L"0");
    wchar_t text[16];
    // The longest int, "-2147483648", takes 11 characters and fits. _snwprintf adds no terminator
    // when the buffer is full, so the last place is set by hand.
    _snwprintf(text, 16, L"%d", value);
    text[15] = 0;
    return _bstr_t(text);
}

// A null value counts as an empty text, and an unknown name is ignored without a sign to the
// caller.
void CAppController::SetSetting(const wchar_t *name, const wchar_t *value)
{
    const NamedSetting *s = FindSetting(name);
    if (!s)
        return;
    if (s->kind == TextSetting) {
        s->setText(_bstr_t(value ? value : L""));
        return;
    }
    // Flags are reduced to 0 or 1 before they are stored, so a parsed 2 is kept as 1, while a
    // number setting keeps the 2.
    int number = PrefsStore::DecimalValue(value ? value : L"");
    s->setNumber(s->kind == FlagSetting ? number != 0 : number);
}

// Network, language and the signed-in user -----------------------------------

int CAppController::IsNetworkAlive()
{
    typedef BOOL(WINAPI * IsNetworkAliveFn)(LPDWORD);
    // The function's address is kept between calls, so the library is looked up once when that
    // succeeds. A failure is not remembered, and the next call tries again.
    static IsNetworkAliveFn isAlive = nullptr;
    if (!isAlive) {
        HMODULE lib = LoadSystemLibrary(L"SENSAPI.DLL");
        if (lib)
            isAlive = BindFunction<IsNetworkAliveFn>(lib, "IsNetworkAlive");
        // The library stays loaded once its function was found.
        if (!isAlive) {
            // No pointer into the library was kept, so it can be unloaded. The answer is then 1:
            // when the state cannot be found out, the network counts as present.
            if (lib)
                FreeLibrary(lib);
            return 1;
        }
    }
    // The function needs somewhere to write the kind of connection; only its return value is used.
    DWORD flags = 0;
    return isAlive(&flags) ? 1 : 0;
}

_bstr_t CAppController::GetLanguage()
{
    // The two codes are joined without a separator, language first.
    std::wstring code(g_languageCode);
    code += g_regionCode;
    return _bstr_t(code.c_str());
}

_bstr_t CAppController::GetUserDN()
{
    CComPtr<ITQUser> user = SignedInUser();
    return user ? ProvContactGetDN(user) : _bstr_t(L"");
}

_bstr_t CAppController::GetUserDisplayName()
{
    CComPtr<ITQUser> user = SignedInUser();
    return user ? ProvContactGetDisplayName(user) : _bstr_t(L"");
}

_bstr_t CAppController::GetIPAddress(const _bstr_t &userId)
{
    CComPtr<ITQUser> user = SignedInUser();
    if (!user)
        return _bstr_t(L"");
    CComPtr<ITQContact> contact;
    // A failed lookup, an unknown user and a missing sign-in all give an empty string.
    if (FAILED(ProvUserLookupUser(user, userId, &contact)) || !contact)
        return _bstr_t(L"");
    return ProvContactGetIPAddress(contact);
}

// Frame colour ---------------------------------------------------------------------

void CAppController::SetFrameColor(COLORREF color)
{
    // All three globals are set before RepaintAll, so the repaint finds them in agreement. The
    // stored FrameColor setting is not touched here.
    CurrentFrameColor = color;
    CustomFrameColorSet = 1;
    WindowsColorsMode = 0;
    m_mainWindow->RepaintAll();
}

void CAppController::ResetFrameColor()
{
    CurrentFrameColor = DefaultFrameColor;
    CustomFrameColorSet = 0;
    // Windows colours are switched off here as in SetFrameColor, so a reset leads to the program's
    // default colour and not to the system's.
    WindowsColorsMode = 0;
    m_mainWindow->RepaintAll();
}
