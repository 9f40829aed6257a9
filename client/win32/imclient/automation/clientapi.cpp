// The client's automation object (see clientapi.h).
#include "clientapi.h"

#include <stdlib.h>

#include <algorithm>

#include "apihandles.h"
#include "apiimage.h"
#include "apiobjects.h"
#include "contacts/contactsctrl.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "contacts/contactstree.h"
#include "controls/bitmapimage.h"
#include "history/historywnd.h"
#include "controls/notification.h"
#include "program/appcontroller.h"
#include "util/clutilcolors.h"
#include "mainwnd/mainwnd.h"
#include "settings/prefsstore.h"
#include "core/proverrorhook.h"
#include "provcalls.h"
#include "core/provholder.h"
#include "util/postpayload.h"
#include "util/tqalist.h"
#include "tqatlsync.h"
#include "core/tqclres.h"
#include "core/tqwaitpump.h"
#include "core/tqmsgbox.h"

int g_urlCommandWaitRounds = 12;
DWORD g_urlCommandWaitMs = 250;

namespace {

// The living object, read and written under the lock; it holds no
// reference.
CComCriticalSection g_liveLock;
CIMClientApi *g_liveApi = nullptr;

// Pumps the thread's messages for about `ms` milliseconds; false when a
// quit message arrived (it is posted again for the outer loop).
bool PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (!PumpWaitingMessages())
            return false;
        DWORD spent = GetTickCount() - start;
        if (spent >= ms)
            return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
    }
}

HRESULT OutText(const _bstr_t &text, BSTR *out)
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocString(text.length() ? (const wchar_t *)text : L"");
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The status of a member that needs a signed-in user while none is.
const HRESULT kNeedsUser = 1244;

HRESULT Result(bool ok)
{
    return ok ? S_OK : E_FAIL;
}

} // namespace

// While the client shuts down a member returns at once, its out-parameters
// untouched.
#define TQ_SHUTDOWN_CHECK()                                                                                  \
    if (g_shuttingDown)                                                                                      \
    return S_OK

#define TQ_NEED_CONTROLLER()                                                                                 \
    if (!g_appController || !g_appController->GetMainWindow())                                              \
        return E_FAIL;                                                                                       \
    CAppController &ctl = *g_appController;                                                                  \
    (void)ctl

// Members that sign in first: with nobody signed in the log-in command is
// posted to the main window, as from its menu, and the member returns 1244
// without doing its work.
#define TQ_SIGN_IN()                                                                                         \
    if (!SignedIn()) {                                                                                       \
        ctl.LogIn();                                                                                         \
        return kNeedsUser;                                                                                   \
    }

// Members that need a signed-in user return 1244 without one.
#define TQ_NEEDS_USER()                                                                                      \
    if (!SignedIn())                                                                                         \
    return kNeedsUser

// What every member that reads one value does first: nothing while the
// client shuts down, the out-pointer checked and cleared, the controller
// needed; then `read` (controller, out-pointer) gives the result.
template <class T, class F> static HRESULT ReadMember(T *out, T cleared, F read)
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    if (!out)
        return E_INVALIDARG;
    *out = cleared;
    TQ_NEED_CONTROLLER();
    return read(ctl, out);
}

// A text from the controller.
template <class F> static HRESULT ReadText(BSTR *out, F text)
{
    return ReadMember<BSTR>(out, nullptr, [&](CAppController &ctl, BSTR *to) { return OutText(text(ctl), to); });
}

// A number from the controller.
template <class F> static HRESULT ReadNumber(long *out, F number)
{
    return ReadMember<long>(out, 0, [&](CAppController &ctl, long *to) {
        *to = number(ctl);
        return S_OK;
    });
}

HRESULT WINAPI CIMClientApi::_CreatorClass::CreateInstance(void *outer, REFIID iid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CComCritSecLock<CComCriticalSection> lock(g_liveLock);
    if (g_liveApi && g_liveApi->InternalTryAddRef()) {
        CComObject<CIMClientApi> *live = static_cast<CComObject<CIMClientApi> *>(g_liveApi);
        HRESULT hr = live->QueryInterface(iid, ppv);
        live->Release();
        return hr;
    }
    return CComNoAggCreator<CComObject<CIMClientApi>>::CreateInstance(nullptr, iid, ppv);
}

CIMClientApi::CIMClientApi()
{
    // Called with the lock held by the creator.
    g_liveApi = this;
    g_clientApiEvents.SetApi(this);
}

CIMClientApi::~CIMClientApi()
{
    CComCritSecLock<CComCriticalSection> lock(g_liveLock);
    if (g_liveApi == this) {
        g_liveApi = nullptr;
        g_clientApiEvents.SetApi(nullptr);
    }
}

std::vector<std::wstring> SplitRecipients(const wchar_t *text)
{
    std::wstring all = text ? text : L"";
    std::vector<std::wstring> out;
    for (size_t at = 0; at <= all.size();) {
        size_t comma = all.find(L',', at);
        if (comma == std::wstring::npos)
            comma = all.size();
        std::wstring piece = all.substr(at, comma - at);
        if (!piece.empty() && std::find(out.begin(), out.end(), piece) == out.end())
            out.push_back(piece);
        at = comma + 1;
    }
    if (out.empty() && !all.empty())
        out.push_back(all);
    return out;
}

// Conversations and contacts -------------------------------------------------

// A window that a start opened goes to a caller who asked for it, as a new
// object, and comes to the front; otherwise the main window comes to the
// front.
static HRESULT HandOut(CAppController &ctl, CConversationWnd *window, ITQCConversation2 **conv)
{
    if (!conv || !window || !window->IsWindow()) {
        if (HWND main = ctl.GetMainHwnd())
            ::SetForegroundWindow(main);
        return S_OK;
    }
    ::SetForegroundWindow(window->m_hWnd);
    return SUCCEEDED(CTQCConversation::Make(window->m_hWnd, conv)) ? S_OK : E_FAIL;
}

STDMETHODIMP CIMClientApi::StartConversation(BSTR user, BSTR msg, ITQCConversation2 **conv) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    if (conv)
        *conv = nullptr;
    TQ_NEED_CONTROLLER();
    TQ_SIGN_IN();
    CConversationWnd *window = ctl.StartConversation(_bstr_t(user), _bstr_t(msg));
    // A user id that gave no conversation (an unknown user, say) is a
    // failure; only the wizard of an empty one opens no window.
    if (!window && user && *user)
        return E_FAIL;
    return HandOut(ctl, window, conv);
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::StartBroadcast(BSTR user, BSTR msg, ITQCConversation2 **conv) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    if (conv)
        *conv = nullptr;
    TQ_NEED_CONTROLLER();
    TQ_SIGN_IN();
    std::vector<std::wstring> recipients = SplitRecipients(user);
    std::vector<_bstr_t> texts;
    for (const std::wstring &r : recipients)
        texts.push_back(_bstr_t(r.c_str()));
    CAList ids;
    for (_bstr_t &id : texts)
        ids.AddTail((BSTR)id);
    return HandOut(ctl, ctl.StartBroadcast(ids, _bstr_t(msg)), conv);
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::StartSystemBroadcast(BSTR msg, ITQCConversation2 **conv) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    if (conv)
        *conv = nullptr;
    TQ_NEED_CONTROLLER();
    TQ_SIGN_IN();
    return HandOut(ctl, ctl.StartSystemBroadcast(_bstr_t(msg)), conv);
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::AddContact(BSTR user, BSTR folder) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    TQ_SIGN_IN();
    if (!user || !*user) {
        ctl.AddContactCommand();
        return S_OK;
    }
    return quietErrors.Result(Result(ctl.AddContact(_bstr_t(user), _bstr_t(folder)) != 0));
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::JoinChat(BSTR room) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    if (g_shuttingDown)
        return kNeedsUser;
    TQ_NEED_CONTROLLER();
    TQ_SIGN_IN();
    ctl.JoinChat(_bstr_t(room));
    return S_OK;
}
TQ_COM_CATCH

// Export and Import: a named file is written or read at once, and a
// failure is the caller's error (not shown); no name opens the dialog.
template <class D, class F> static HRESULT ContactFileMember(BSTR file, D dialog, F run)
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    TQ_SIGN_IN();
    if (!file || !*file) {
        dialog(ctl);
        return S_OK;
    }
    return quietErrors.Result(Result(run(ctl, _bstr_t(file))));
}

STDMETHODIMP CIMClientApi::Export(BSTR file) TQ_COM_TRY
{
    return ContactFileMember(
        file, [](CAppController &ctl) { ctl.ShowExportDialog(); },
        [](CAppController &ctl, const _bstr_t &name) { return ctl.ExportContacts(name); });
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::Import(BSTR file) TQ_COM_TRY
{
    return ContactFileMember(
        file, [](CAppController &ctl) { ctl.ShowImportDialog(); },
        [](CAppController &ctl, const _bstr_t &name) { return ctl.ImportContacts(name) != FALSE; });
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::AddFolder(BSTR name) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    ctl.AddFolder(_bstr_t(name));
    return quietErrors.Result(S_OK);
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::ComposeEmail(BSTR address) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    return Result(ctl.ComposeEmail(_bstr_t(address)));
}
TQ_COM_CATCH

// Commands to the main window -------------------------------------------------

#define TQ_CONTROLLER_COMMAND(member, call)                                                                 \
    STDMETHODIMP CIMClientApi::member()                                                                      \
    {                                                                                                        \
        TQ_SHUTDOWN_CHECK();                                                                                 \
        TQ_NEED_CONTROLLER();                                                                                \
        ctl.call;                                                                                            \
        return S_OK;                                                                                         \
    }

// The same, for members that sign in first.
#define TQ_SIGN_IN_COMMAND(member, call)                                                                    \
    STDMETHODIMP CIMClientApi::member()                                                                      \
    {                                                                                                        \
        TQ_SHUTDOWN_CHECK();                                                                                 \
        TQ_NEED_CONTROLLER();                                                                                \
        TQ_SIGN_IN();                                                                                        \
        ctl.call;                                                                                            \
        return S_OK;                                                                                         \
    }

TQ_SIGN_IN_COMMAND(InviteDlg, ShowStartConversationWizard())
TQ_SIGN_IN_COMMAND(OptionsDlg, ShowPreferences(0))
TQ_SIGN_IN_COMMAND(SearchArchive, SearchArchive())
TQ_CONTROLLER_COMMAND(Close, Close())
TQ_CONTROLLER_COMMAND(Exit, Exit())
TQ_CONTROLLER_COMMAND(LogInDefault, LogIn())
TQ_CONTROLLER_COMMAND(CustomStatusDlg, ShowCustomStatusDialog())
TQ_CONTROLLER_COMMAND(MoveDlg, ShowMoveDialog())
TQ_CONTROLLER_COMMAND(PropertiesDlg, ShowProperties())
TQ_CONTROLLER_COMMAND(OrganizeDlg, ShowOrganizeDialog())
TQ_CONTROLLER_COMMAND(ShowHelp, ShowHelp())
TQ_CONTROLLER_COMMAND(AboutDlg, ShowAboutDialog())
TQ_CONTROLLER_COMMAND(ChatRoomsDlg, ShowChatRooms())

STDMETHODIMP CIMClientApi::Open()
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    ctl.Open();
    return S_OK;
}

STDMETHODIMP CIMClientApi::LogOut()
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    ctl.LogOut();
    return S_OK;
}

// Kept for callers of earlier versions: they do nothing, also while the
// client shuts down.
STDMETHODIMP CIMClientApi::CheckForNewVersion() { return S_OK; }
STDMETHODIMP CIMClientApi::CloseConversationWnds() { return S_OK; }
STDMETHODIMP CIMClientApi::WindowsColorScheme(long) { return S_OK; }

// Members that pass one flag on.
#define TQ_CONTROLLER_FLAG(member, call)                                                                    \
    STDMETHODIMP CIMClientApi::member(long flag)                                                             \
    {                                                                                                        \
        TQ_SHUTDOWN_CHECK();                                                                                 \
        TQ_NEED_CONTROLLER();                                                                                \
        ctl.call(flag != 0);                                                                                 \
        return S_OK;                                                                                         \
    }

TQ_CONTROLLER_FLAG(ShowActionsPane, ShowActionsPane)
TQ_CONTROLLER_FLAG(AlwaysOnTop, SetAlwaysOnTop)
TQ_CONTROLLER_FLAG(ShowOnlyOnlineContacts, ShowOnlyOnlineContacts)
TQ_CONTROLLER_FLAG(SortContacts, SortContacts)

// Acts also while the client shuts down. A negative colour is the default
// one again, no longer marked as set from here.
STDMETHODIMP CIMClientApi::SetFrameColor(long color)
{
    QuietProviderErrors quietErrors;
    TQ_NEED_CONTROLLER();
    if (color < 0)
        ctl.ResetFrameColor();
    else
        ctl.SetFrameColor((COLORREF)color);
    return S_OK;
}

STDMETHODIMP CIMClientApi::GetActiveTab(long *tab)
{
    return ReadNumber(tab, [](CAppController &ctl) { return (long)ctl.GetMainWindow()->GetActiveTab(); });
}

STDMETHODIMP CIMClientApi::SetActiveTab(long tab)
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    ctl.GetMainWindow()->SetActiveTab((int)tab);
    return S_OK;
}

STDMETHODIMP CIMClientApi::GetHWND(long *hwnd)
{
    return ReadNumber(hwnd, [](CAppController &ctl) { return (long)(LONG_PTR)ctl.GetMainHwnd(); });
}

// The URL command waits a while for a signed-in user, then hands the text
// to the main window.
STDMETHODIMP CIMClientApi::URLCommand(BSTR command) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    ctl.LogInNow();
    CMainWindow *main = ctl.GetMainWindow();
    for (int i = 0; i < g_urlCommandWaitRounds && !main->IsSignedIn(); ++i)
        if (!PumpFor(g_urlCommandWaitMs) || !g_appController)
            return E_FAIL;
    if (!main->IsSignedIn()) {
        ShowResMessageBox(IDS_URL_NOT_SIGNED_IN, MB_ICONINFORMATION);
        return E_FAIL;
    }
    wchar_t *copy = _wcsdup(command ? command : L"");
    if (!copy)
        return E_OUTOFMEMORY;
    if (!PostPayload(ctl.GetMainHwnd(), WM_MAIN_URL_COMMAND, PostedUrlCommand, copy, FreeMallocPayload))
        return E_FAIL;
    return S_OK;
}
TQ_COM_CATCH

// State of the client and the signed-in user ------------------------------------

STDMETHODIMP CIMClientApi::IsLoggedIn(long *loggedIn)
{
    return ReadNumber(loggedIn, [](CAppController &ctl) { return ctl.GetMainWindow()->IsSignedIn() ? 1L : 0L; });
}

STDMETHODIMP CIMClientApi::SetAvailability(TQCPresenceState state, BSTR status, BSTR autoReply) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    switch (state) {
    case TQCPrsOffline:
    case TQCPrsBusy:
    case TQCPrsAway:
    case TQCPrsIdle:
    case TQCPrsAvailable:
        return quietErrors.Result(Result(ctl.SetAvailability((TQPresenceState)state, _bstr_t(status), _bstr_t(autoReply))));
    default:
        return E_FAIL;
    }
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetAvailability(TQCPresenceState *state, BSTR *status) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    if (!state || !status)
        return E_INVALIDARG;
    *state = TQCPrsOffline;
    *status = nullptr;
    TQ_NEED_CONTROLLER();
    TQPresenceState s = TQPrsOffline;
    _bstr_t text;
    if (!ctl.GetAvailability(&s, &text))
        return E_FAIL;
    *state = (TQCPresenceState)s;
    return OutText(text, status);
}
TQ_COM_CATCH

// The provider's presence of a user id, with the provider's error
// messages silenced; its text named after the state when it has none.
static HRESULT LookupPresence(BSTR user, TQPresenceState *state, BSTR *text)
{
    if (!g_providerHolder)
        return E_FAIL;
    BSTR dn = nullptr;
    SetSuppressProviderError(1);
    HRESULT hr = g_providerHolder->LookupAvailability(_bstr_t(user), &dn, state, text);
    SetSuppressProviderError(0);
    SysFreeString(dn);
    return hr;
}

STDMETHODIMP CIMClientApi::LookupAvailability(BSTR user, TQCPresenceState *state, BSTR *text) TQ_COM_TRY
{
    if (!state && !g_shuttingDown)
        return E_INVALIDARG;
    return ReadMember<BSTR>(text, nullptr, [&](CAppController &, BSTR *to) {
        TQ_NEEDS_USER();
        TQPresenceState s = TQPrsUnknown;
        *state = TQCPrsUnknown;
        HRESULT hr = LookupPresence(user, &s, to);
        *state = (TQCPresenceState)s;
        return hr;
    });
}
TQ_COM_CATCH

// The presence pictures: the lookup's failure is returned with no
// picture; a picture that cannot be made gives S_FALSE. `state` and
// `presence` may be null; *state is set to Unknown first.
static HRESULT PresenceAndImage(BSTR user, TQCPresenceState *state, BSTR *presence, SAFEARRAY **image)
{
    if (state)
        *state = TQCPrsUnknown;
    if (!image)
        return E_INVALIDARG;
    *image = nullptr;
    if (presence)
        *presence = nullptr;
    if (!g_appController || !g_appController->GetMainWindow())
        return E_FAIL;
    if (!SignedIn())
        return kNeedsUser;
    TQPresenceState s = TQPrsUnknown;
    BSTR text = nullptr;
    HRESULT hr = LookupPresence(user, &s, &text);
    if (FAILED(hr)) {
        SysFreeString(text);
        return hr;
    }
    if (state)
        *state = (TQCPresenceState)s;
    if (presence)
        *presence = text;
    else
        SysFreeString(text);
    return PresenceImageArray(s, image);
}

STDMETHODIMP CIMClientApi::GetPresenceAndImage(BSTR user, TQCPresenceState *state, BSTR *presence,
                                               SAFEARRAY **image) TQ_COM_TRY
{
    if (state)
        *state = TQCPrsUnknown;
    TQ_SHUTDOWN_CHECK();
    if (!state || !presence)
        return E_INVALIDARG;
    return PresenceAndImage(user, state, presence, image);
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetPresenceTextAndImage(BSTR user, BSTR *presence, SAFEARRAY **image) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    if (!presence)
        return E_INVALIDARG;
    return PresenceAndImage(user, nullptr, presence, image);
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetPresenceImage(BSTR user, SAFEARRAY **image) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    HRESULT hr = PresenceAndImage(user, nullptr, nullptr, image);
    return hr == S_FALSE ? S_OK : hr;
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetCustomStatusCount(long *count) TQ_COM_TRY
{
    return ReadMember<long>(count, 0, [](CAppController &, long *to) {
        TQ_NEEDS_USER();
        *to = g_prefsStore.GetSavedStatusCount();
        return S_OK;
    });
}
TQ_COM_CATCH

// Saved state `index` of the list as it stands now (a caller need not have
// asked for the count first); false when there is none.
static bool ReadSavedStatus(long index, TQPresenceState *state, _bstr_t *title, _bstr_t *reply)
{
    g_prefsStore.GetSavedStatusCount();
    return g_prefsStore.GetSavedStatus((int)index, state, title, reply) >= 0;
}

STDMETHODIMP CIMClientApi::GetCustomStatus(long index, TQCPresenceState *state, BSTR *status) TQ_COM_TRY
{
    if (!state && !g_shuttingDown)
        return E_INVALIDARG;
    return ReadMember<BSTR>(status, nullptr, [&](CAppController &, BSTR *to) {
        *state = TQCPrsInvalid;
        TQ_NEEDS_USER();
        TQPresenceState s = TQPrsInvalid;
        _bstr_t title, reply;
        if (!ReadSavedStatus(index, &s, &title, &reply))
            return E_INVALIDARG;
        *state = (TQCPresenceState)s;
        return OutText(title, to);
    });
}
TQ_COM_CATCH

// An index beyond the saved states is the caller's error, not an empty
// state applied.
STDMETHODIMP CIMClientApi::SelectCustomStatus(long index) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    TQ_NEEDS_USER();
    TQPresenceState s = TQPrsInvalid;
    _bstr_t title, reply;
    if (!ReadSavedStatus(index, &s, &title, &reply))
        return E_INVALIDARG;
    return quietErrors.Result(Result(ctl.SetAvailability(s, title, reply)));
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetSetting(BSTR name, BSTR *value) TQ_COM_TRY
{
    return ReadText(value, [&](CAppController &ctl) { return ctl.GetSetting(name); });
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::SetSetting(BSTR name, BSTR value) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    ctl.SetSetting(name, value);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetUserDN(BSTR *value) TQ_COM_TRY
{
    return ReadText(value, [](CAppController &ctl) { return ctl.GetUserDN(); });
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetUserDisplayName(BSTR *value) TQ_COM_TRY
{
    return ReadText(value, [](CAppController &ctl) { return ctl.GetUserDisplayName(); });
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetLanguage(BSTR *language) TQ_COM_TRY
{
    return ReadText(language, [](CAppController &) { return CAppController::GetLanguage(); });
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetIPAddress(BSTR user, BSTR *address) TQ_COM_TRY
{
    if (!user && !g_shuttingDown)
        return E_INVALIDARG;
    return ReadText(address, [&](CAppController &ctl) { return ctl.GetIPAddress(_bstr_t(user)); });
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetLastError(long *error)
{
    QuietProviderErrors quietErrors;
    if (!error)
        return E_INVALIDARG;
    *error = 0;
    TQ_NEED_CONTROLLER();
    if (g_providerHolder)
        *error = (long)g_providerHolder->GetLastError();
    return S_OK;
}

STDMETHODIMP CIMClientApi::SetLocation(BSTR location) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return E_FAIL;
    return ProvUserSetLocation(user, _bstr_t(location));
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetLocation(BSTR *location) TQ_COM_TRY
{
    return ReadMember<BSTR>(location, nullptr, [](CAppController &, BSTR *to) {
        CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
        return user ? OutText(ProvContactGetLocation(user), to) : E_FAIL;
    });
}
TQ_COM_CATCH

// The registry of conversation windows: broadcast windows have their own,
// and reach a caller through StartBroadcast and their event ids.
STDMETHODIMP CIMClientApi::GetConversationCount(long *count)
{
    return ReadNumber(count, [](CAppController &) { return (long)CountConversationWindows(); });
}

// An object for a registered window, when there is one.
static HRESULT WindowObject(CConversationWnd *window, ITQCConversation2 **conv)
{
    return window ? CTQCConversation::Make(window->m_hWnd, conv) : E_FAIL;
}

STDMETHODIMP CIMClientApi::GetConversation(long index, ITQCConversation2 **conv)
{
    return ReadMember<ITQCConversation2 *>(conv, nullptr, [&](CAppController &, ITQCConversation2 **to) {
        return WindowObject(ConversationAt(index), to);
    });
}

// The first registered window that is the foreground window.
STDMETHODIMP CIMClientApi::GetCurrentConversation(ITQCConversation2 **conv)
{
    return ReadMember<ITQCConversation2 *>(conv, nullptr, [](CAppController &, ITQCConversation2 **to) {
        HWND foreground = ::GetForegroundWindow();
        return WindowObject(foreground ? ConversationFromHandle(foreground) : nullptr, to);
    });
}

// Contacts, folders and messages ---------------------------------------------

STDMETHODIMP CIMClientApi::GetRootFolder(ITQCFolder **root) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    if (!root)
        return E_INVALIDARG;
    *root = nullptr;
    TQ_NEED_CONTROLLER();
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return kNeedsUser;
    CComPtr<ITQFolder> folder;
    if (FAILED(ProvUserGetRootFolder(user, &folder)) || !folder)
        return E_FAIL;
    return CTQCFolder::Make(folder, root);
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::LookupUser(BSTR userId, ITQCContact2 **contact) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    if (!contact)
        return E_INVALIDARG;
    *contact = nullptr;
    TQ_NEED_CONTROLLER();
    if (!g_providerHolder || !g_providerHolder->GetUser())
        return kNeedsUser;
    CComPtr<ITQContact> found = g_providerHolder->LookupUser(_bstr_t(userId));
    if (!found)
        return E_FAIL;
    return CTQCContact::Make(found, contact);
}
TQ_COM_CATCH

// An id is looked up in the table of ids handed out: one that names no
// live message is an error, never a pointer to follow.
STDMETHODIMP CIMClientApi::MessageFromID(long id, ITQCInstantMessage **msg)
{
    QuietProviderErrors quietErrors;
    if (!msg)
        return E_INVALIDARG;
    *msg = nullptr;
    CComPtr<ITQInstantMessage> message = g_apiHandles.MessageFromId(id);
    if (!message)
        return E_FAIL;
    return CTQCInstantMessage::Make(message, msg);
}

// The object keeps the window's handle, not the window: an id of a window
// that is gone names nothing (E_FAIL).
STDMETHODIMP CIMClientApi::ConversationFromID(long id, ITQCConversation2 **conv)
{
    QuietProviderErrors quietErrors;
    if (!conv)
        return E_INVALIDARG;
    *conv = nullptr;
    HWND window = g_apiHandles.WindowFromId(id);
    return window ? CTQCConversation::Make(window, conv) : E_FAIL;
}

// The contact list's selection ----------------------------------------------

STDMETHODIMP CIMClientApi::GetSelectedContactCount(long *count)
{
    return ReadNumber(count,
                      [](CAppController &ctl) { return (long)ctl.GetMainWindow()->GetContactsCtrl()->GetSelectedCount(); });
}

// The provider object behind the index-th selected row (from 0), made an
// automation object; rows beyond the selection end the enumeration.
template <class Object, class Provider, class Out>
static HRESULT SelectedRow(long index, Out **out, Provider *(CContactsCtrl::*rowAt)(int))
{
    return ReadMember<Out *>(out, nullptr, [&](CAppController &ctl, Out **to) {
        Provider *row = index < 0 ? nullptr : (ctl.GetMainWindow()->GetContactsCtrl()->*rowAt)((int)index);
        return row ? Object::Make(row, to) : OLE_E_ENUM_NOMORE;
    });
}

STDMETHODIMP CIMClientApi::GetSelectedContact(long index, ITQCContact2 **contact) TQ_COM_TRY
{
    return SelectedRow<CTQCContact>(index, contact, &CContactsCtrl::GetSelectedObjectAt);
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::GetSelectedFolder(long index, ITQCFolder **folder) TQ_COM_TRY
{
    return SelectedRow<CTQCFolder>(index, folder, &CContactsCtrl::GetSelectedFolderAt);
}
TQ_COM_CATCH

// The contact list knows its rows by DN: the user id is looked up for it.
STDMETHODIMP CIMClientApi::SelectContact(BSTR userId, BSTR folderName) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    if (!SignedIn())
        return S_OK;
    CComPtr<ITQContact> found = g_providerHolder->LookupUser(_bstr_t(userId));
    if (!found)
        return S_OK;
    _bstr_t dn = ProvContactGetDN(found);
    ctl.GetMainWindow()->GetContactsCtrl()->Tree().SelectAndShowContact(folderName ? folderName : L"",
                                                                       dn.length() ? (const wchar_t *)dn : L"");
    return S_OK;
}
TQ_COM_CATCH

// A named file becomes the contact list's background picture, drawn only
// when it loaded; no name brings back the built-in picture. A
// "library|number" name loads the library as data only.
STDMETHODIMP CIMClientApi::SetBackgroundImage(BSTR file)
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    BitmapImage &picture = ContactsBackgroundImage();
    if (file && *file) {
        UseContactsBackgroundImage = picture.LoadFile(file, false) ? 1 : 0;
    } else {
        picture.LoadWithOverride(IDB_BACKGROUND, false);
        UseContactsBackgroundImage = 1;
    }
    ctl.RefreshAppearance();
    return S_OK;
}

// The history window of a user found through the provider; an unknown id,
// or nobody signed in, does nothing.
STDMETHODIMP CIMClientApi::HistoryDlg(BSTR userId) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    if (!SignedIn())
        return S_OK;
    CComPtr<ITQContact> contact = g_providerHolder->LookupUser(_bstr_t(userId));
    if (contact)
        ShowHistoryForContact(contact);
    return S_OK;
}
TQ_COM_CATCH

// The notification pop-up ---------------------------------------------------

// A picture source is a bitmap file or "library|number", the library
// loaded as data only; a click on the pop-up invokes `disp` (may be null).
STDMETHODIMP CIMClientApi::NotifyWithEvent(BSTR caption, BSTR text, BSTR bitmapFile, IDispatch *disp) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    if (g_shuttingDown || !g_notification)
        return S_OK;
    g_notification->Notify(caption ? caption : L"", text ? text : L"", bitmapFile && *bitmapFile ? bitmapFile : nullptr,
                           0, disp);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CIMClientApi::Notify(BSTR caption, BSTR text) { return NotifyWithEvent(caption, text, nullptr, nullptr); }

STDMETHODIMP CIMClientApi::Notify2(BSTR caption, BSTR text, BSTR bitmapFile)
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    return NotifyWithEvent(caption, text, bitmapFile, nullptr);
}

// The image is checked before any of it is read as a bitmap (see
// apiimage.h); one that fails the check shows the pop-up's own picture.
STDMETHODIMP CIMClientApi::NotifyWithEvent2(BSTR caption, BSTR text, SAFEARRAY *image, IDispatch *disp) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    TQ_SHUTDOWN_CHECK();
    TQ_NEED_CONTROLLER();
    if (g_shuttingDown || !g_notification)
        return S_OK;
    g_notification->NotifyWithImage(caption ? caption : L"", text ? text : L"", BitmapFromApiImage(image), disp);
    return S_OK;
}
TQ_COM_CATCH

// Not offered by the client: E_NOTIMPL ---------------------------------------

STDMETHODIMP CIMClientApi::RenameContact(BSTR, BSTR, BSTR) { return g_shuttingDown ? S_OK : E_NOTIMPL; }
STDMETHODIMP CIMClientApi::RemoveContact(BSTR, BSTR) { return g_shuttingDown ? S_OK : E_NOTIMPL; }
STDMETHODIMP CIMClientApi::MoveContact(BSTR, BSTR, BSTR) { return g_shuttingDown ? S_OK : E_NOTIMPL; }
STDMETHODIMP CIMClientApi::ExpandFolder(BSTR, long) { return g_shuttingDown ? S_OK : E_NOTIMPL; }
STDMETHODIMP CIMClientApi::RenameFolder(BSTR, BSTR) { return g_shuttingDown ? S_OK : E_NOTIMPL; }
STDMETHODIMP CIMClientApi::RemoveFolder(BSTR) { return g_shuttingDown ? S_OK : E_NOTIMPL; }

