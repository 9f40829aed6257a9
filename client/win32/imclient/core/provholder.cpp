// The provider holder: the provider and its sink, the current user, the
// sign-in members, the remembered login and single sign-on.
#include "provholder.h"

#include <olectl.h>

#include "provcalls.h"
#include "provcallsupport.h"
#include "signin/reconnect.h"
#include "tqmsgbox.h"
#include "tqprovres.h"
#include "util/waitcursor.h"

ProviderHolder *g_providerHolder = nullptr;
bool g_noRememberPassword = false;

namespace {

// The message boxes read the provider's last error through the holder.
int LinkLastError()
{
    return g_providerHolder ? g_providerHolder->GetLastError() : 0;
}

// The reconnect banner names the user of the remembered login; nobody while
// there is no holder or it has no provider.
_bstr_t LinkCachedUserId()
{
    try {
        return g_providerHolder ? g_providerHolder->GetCachedUserID() : _bstr_t(L"");
    } catch (const _com_error &) {
        // GetCachedUserID raises E_POINTER when the record has to be read and the holder has no
        // provider; the catch turns that into an empty name.
        return _bstr_t(L"");
    }
}

long LinkLastErrorValue()
{
    // Raises without a holder, where LinkLastError answers 0, so a caller of this link must be
    // ready for a COM error.
    if (!g_providerHolder)
        _com_issue_error(E_POINTER);
    return g_providerHolder->GetLastErrorValue();
}

// A new BSTR for the provider, which takes it over.
BSTR ProviderCopy(const _bstr_t &text)
{
    // A null holder has length 0 and still yields an allocated, empty BSTR, so a null result can
    // only mean that memory ran out.
    BSTR copy = SysAllocStringLen(static_cast<const wchar_t *>(text), text.length());
    if (!copy)
        _com_issue_error(E_OUTOFMEMORY);
    return copy;
}

// The provider's record of `login`; the password travels apart. The
// provider takes over the three strings.
TQLoginStruct LoginInfoToStruct(const LoginInfo &login)
{
    // The zeroed record lets the catch block free strings that were not made yet, as SysFreeString
    // ignores null. The address is copied outside the try because nothing needs freeing at that
    // point, and strUserDN is missing from the catch because it is the last string made.
    TQLoginStruct out = {};
    out.strServerAddress = ProviderCopy(login.serverAddress);
    out.lServerPort = login.serverPort;
    try {
        out.strUserID = ProviderCopy(login.userId);
        out.strUserDN = ProviderCopy(login.userDN);
    } catch (...) {
        SysFreeString(out.strServerAddress);
        SysFreeString(out.strUserID);
        throw;
    }
    out.bSavePassword = login.savePassword;
    return out;
}

// Takes over the strings of a record the provider filled in; a password in
// it is dropped.
void CopyLoginInfo(TQLoginStruct &from, LoginInfo &to)
{
    to.serverAddress = provcall::TakeText(from.strServerAddress);
    to.serverPort = from.lServerPort;
    to.userId = provcall::TakeText(from.strUserID);
    to.userDN = provcall::TakeText(from.strUserDN);
    to.savePassword = from.bSavePassword;
    SysFreeString(from.strPassword);
    // The strings now belong to `to`; blanking the record keeps anyone from using or freeing them
    // a second time through it.
    from = TQLoginStruct{};
}

HRESULT ConnectionPointOf(ITQIMProvider *provider, IConnectionPoint **point)
{
    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = provider->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
    // After a failed QueryInterface `*point` is left as it was, so callers pass an empty pointer
    // and may test that instead of the result.
    return SUCCEEDED(hr) ? container->FindConnectionPoint(DIID__ITQIMProviderEvents, point) : hr;
}

} // namespace

ProviderHolder::ProviderHolder() : m_cachedLogin(nullptr), m_cookie(0), m_sink(nullptr), m_webMeeting(nullptr)
{
    // The links are plain functions that reach the holder through g_providerHolder, which the
    // constructor does not set. Until its maker sets it, the last error reads as 0 and the cached
    // user ID as empty.
    g_messageBoxLinks.lastError = &LinkLastError;
    g_messageBoxLinks.lastErrorValue = &LinkLastErrorValue;
    g_cachedUserIdLink = &LinkCachedUserId;
}

ProviderHolder::~ProviderHolder()
{
    Shutdown();
    // Each link is cleared only while it is still the one installed here, so a replacement set by
    // other code survives.
    if (g_messageBoxLinks.lastError == &LinkLastError)
        g_messageBoxLinks.lastError = nullptr;
    if (g_messageBoxLinks.lastErrorValue == &LinkLastErrorValue)
        g_messageBoxLinks.lastErrorValue = nullptr;
    if (g_cachedUserIdLink == &LinkCachedUserId)
        g_cachedUserIdLink = nullptr;
}

// Answers a borrowed pointer without a reference of its own; it is good only until Attach or
// Shutdown releases the provider. Raising here spares the callers a null test.
ITQIMProvider *ProviderHolder::Provider()
{
    if (!m_provider)
        _com_issue_error(E_POINTER);
    return m_provider;
}

int ProviderHolder::Attach(ITQSession *session)
{
    // The old reference must go before the address of m_provider is passed out, since the call
    // writes over the pointer without releasing what it held.
    m_provider.Release();
    ProvSessionGetIMProvider(session, &m_provider);
    if (!m_provider)
        return 0;
    m_name = ProvIMProviderGetName(m_provider);
    return 1;
}

bool ProviderHolder::Advise(HWND target)
{
    CComPtr<IConnectionPoint> point;
    // The result is not tested; a null `point` stands for failure below. Provider() raises before
    // anything has changed if there is no provider.
    ConnectionPointOf(Provider(), &point);
    // The cookie is nonzero only while a sink is advised. The old sink is unadvised before it is
    // released, so that the provider's list does not keep it alongside the new one.
    if (m_cookie) {
        if (point)
            point->Unadvise(m_cookie);
        m_cookie = 0;
    }
    ReleaseSink();
    m_sink = g_providerSinkMaker ? g_providerSinkMaker(target) : nullptr;
    // When a later step fails the new sink stays in m_sink with no cookie; the next Advise or
    // Shutdown releases it.
    if (!m_sink || !point)
        return false;
    CComPtr<IDispatch> dispatch;
    if (FAILED(m_sink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))))
        return false;
    DWORD cookie = 0;
    if (FAILED(point->Advise(dispatch, &cookie)))
        return false;
    m_cookie = cookie;
    return true;
}

// The order matters: unadvising needs the provider, and a user's final release may call into it,
// so the provider goes after both. Every step copes with a member that is already empty, which
// lets the destructor run this again after an explicit call.
void ProviderHolder::Shutdown()
{
    DropCachedLogin();
    if (m_cookie) {
        CComPtr<IConnectionPoint> point;
        if (m_provider && SUCCEEDED(ConnectionPointOf(m_provider, &point)))
            point->Unadvise(m_cookie);
        m_cookie = 0;
    }
    ReleaseSink();
    InstallUser(nullptr);
    if (m_webMeeting) {
        m_webMeeting->Release();
        m_webMeeting = nullptr;
    }
    m_provider.Release();
    m_name = _bstr_t();
}

void ProviderHolder::ReleaseSink()
{
    if (CCountedEvents *sink = m_sink) {
        // The member is cleared before the release, so code run by that release cannot reach the
        // sink through the holder.
        m_sink = nullptr;
        sink->Release();
    }
}

CComPtr<ITQUser> ProviderHolder::GetUser()
{
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    // The returned copy takes its reference before the lock is let go, so a worker in InstallUser
    // cannot free the user in between.
    return m_user;
}

bool ProviderHolder::HasUser()
{
    // The answer may be out of date as soon as the lock is released; code that goes on to use the
    // user should take it with GetUser and test that.
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    return m_user != nullptr;
}

void ProviderHolder::InstallUser(ITQUser *user)
{
    // The old user is released outside the lock: its final release may call
    // into the provider.
    CComPtr<ITQUser> old;
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        // Installing the same user again changes no reference count.
        if (m_user.p == user)
            return;
        // Detach and Attach move the holder's reference across without counting; the assignment
        // below then adds one for the new user.
        old.Attach(m_user.Detach());
        m_user = user;
    }
}

void ProviderHolder::ReleaseUser()
{
    InstallUser(nullptr);
    DropCachedLogin();
}

TQErrorCode ProviderHolder::GetLastError()
{
    return ProvIMProviderGetLastError(Provider());
}

long ProviderHolder::GetLastErrorValue()
{
    return ProvIMProviderGetLastErrorValue(Provider());
}

_bstr_t ProviderHolder::GetClientIdentity()
{
    wchar_t text[64];
    // The longest result is 6 characters for "VORKA/", three numbers of up to 11 and two dots, 41
    // in all, which fits the 64 with its terminator.
    wsprintfW(text, L"VORKA/%d.%d.%d", TQ_PROVIDER_VERSION_MAJOR, TQ_PROVIDER_VERSION_MINOR,
              TQ_PROVIDER_VERSION_SUB);
    return _bstr_t(text);
}

// Runs in three steps: the provider call under a wait cursor, the change of current user on
// success, then the hand-over to the caller. The cached login is dropped because the sign-in may
// have changed what the provider remembers.
HRESULT ProviderHolder::Login(const LoginInfo &login, _bstr_t password, ITQUser **user)
{
    ITQIMProvider *provider = Provider();
    CComPtr<ITQUser> signedIn;
    HRESULT hr;
    {
        WaitCursor wait;
        ProvIMProviderSetClientName(provider, GetClientIdentity());
        TQLoginStruct record = LoginInfoToStruct(login);
        hr = ProvIMProviderLogin(provider, &record, password, &signedIn);
    }
    if (SUCCEEDED(hr)) {
        InstallUser(signedIn);
        DropCachedLogin();
    }
    // InstallUser took a reference of its own, so the one in signedIn can pass to the caller.
    // Without an out pointer signedIn releases it on return.
    if (user)
        *user = signedIn.Detach();
    return hr;
}

HRESULT ProviderHolder::Reconnect(ITQUser **user)
{
    ITQIMProvider *provider = Provider();
    CComPtr<ITQUser> signedIn;
    HRESULT hr = ProvIMProviderReconnect(provider, &signedIn);
    // A reconnect that succeeds without bringing a user keeps the current one. Unlike Login, this
    // leaves the cached login in place.
    if (SUCCEEDED(hr) && signedIn)
        InstallUser(signedIn);
    if (user)
        *user = signedIn.Detach();
    return hr;
}

HRESULT ProviderHolder::ArchiveLogin(ITQUser *user, _bstr_t server, long port, ITQUser **archiveUser)
{
    ITQIMProvider *provider = Provider();
    WaitCursor wait;
    // The archive user goes only to the caller and never becomes the current user. The wait cursor
    // lasts until the provider call has returned.
    return ProvIMProviderArchiveLogin(provider, user, server, port, archiveUser);
}

bool ProviderHolder::SetAccessToken(_bstr_t token)
{
    return SUCCEEDED(ProvIMProviderSetAccessToken(Provider(), token));
}

int ProviderHolder::GetAdvancedAuthenticationData(_bstr_t &endpoint, _bstr_t &clientId, _bstr_t &signedUserId)
{
    BSTR a = nullptr, b = nullptr, c = nullptr;
    ProvIMProviderGetAdvancedAuthenticationData(Provider(), &a, &b, &c);
    // The holders take the provider's strings over, empty after a failure.
    endpoint = provcall::TakeText(a);
    clientId = provcall::TakeText(b);
    signedUserId = provcall::TakeText(c);
    return 1;
}

void ProviderHolder::DropCachedLogin()
{
    LoginInfo *old;
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        // The pointer is taken and cleared in one locked step, so two threads dropping the record
        // at once cannot both delete it.
        old = m_cachedLogin;
        m_cachedLogin = nullptr;
    }
    delete old;
}

void ProviderHolder::EnsureCachedLogin()
{
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        if (m_cachedLogin)
            return;
    }
    // Read outside the lock; a failed call leaves an empty record, which
    // reads as nothing remembered.
    LoginInfo *fresh = new LoginInfo;
    TQLoginStruct record = {};
    ProvIMProviderGetCachedLogin(Provider(), &record);
    CopyLoginInfo(record, *fresh);
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    // Two threads may both have found no record and read one each; the second to get here deletes
    // its own and keeps the first.
    if (m_cachedLogin)
        delete fresh;
    else
        m_cachedLogin = fresh;
}

LoginInfo ProviderHolder::GetCachedLogin()
{
    EnsureCachedLogin();
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    // Another thread may drop the record after EnsureCachedLogin returns and before this lock is
    // taken; the caller then gets an empty record.
    return m_cachedLogin ? *m_cachedLogin : LoginInfo();
}

_bstr_t ProviderHolder::GetCachedServerAddress()
{
    _bstr_t address = GetCachedLogin().serverAddress;
    // A null holder is replaced by an allocated empty text, so the caller's string pointer is not
    // null.
    return address.length() ? address : provcall::EmptyText();
}

_bstr_t ProviderHolder::GetCachedUserID()
{
    _bstr_t id = GetCachedLogin().userId;
    return id.length() ? id : provcall::EmptyText();
}

bool ProviderHolder::GetCachedSavePassword()
{
    if (g_noRememberPassword)
        return false;
    return GetCachedLogin().savePassword != 0;
}

bool ProviderHolder::UpdateCachedLogin(LoginInfo &login, _bstr_t password)
{
    if (g_noRememberPassword)
        login.savePassword = 0;
    TQLoginStruct record = LoginInfoToStruct(login);
    bool ok = SUCCEEDED(ProvIMProviderUpdateCachedLogin(Provider(), &record, password));
    // Dropped even after a failed store, so the next read shows what the provider really holds.
    DropCachedLogin();
    return ok;
}

void ProviderHolder::SetCachedPassword(_bstr_t password)
{
    if (g_noRememberPassword)
        return;
    ProvIMProviderSetCachedPassword(Provider(), password);
    DropCachedLogin();
}

void ProviderHolder::RememberPassword()
{
    if (g_noRememberPassword)
        return;
    ProvIMProviderCachePassword(Provider(), 1);
    DropCachedLogin();
}

// Does not test g_noRememberPassword, unlike RememberPassword: a stored password can be forgotten
// while the switch is set.
void ProviderHolder::ForgetPassword()
{
    ProvIMProviderCachePassword(Provider(), 0);
    DropCachedLogin();
}

bool ProviderHolder::IsSSOInstalled()
{
    return ProvIMProviderIsSSOInstalled(Provider()) != 0;
}

bool ProviderHolder::GetSSOCredentials(_bstr_t &userId, _bstr_t &password)
{
    BSTR id = nullptr, pw = nullptr;
    // A failure leaves the caller's two texts unchanged.
    if (FAILED(ProvIMProviderGetSSOCredentials(Provider(), &id, &pw)))
        return false;
    userId = provcall::TakeText(id);
    password = provcall::TakeText(pw);
    return true;
}

void ProviderHolder::SetSSOCredentials(_bstr_t userId, _bstr_t password)
{
    ProvIMProviderSetSSOCredentials(Provider(), userId, password);
}

void ProviderHolder::SetSSOPassword(_bstr_t password)
{
    ProvIMProviderSetSSOPassword(Provider(), password);
}

void ProviderHolder::StoreSSOCredentials(long store)
{
    ProvIMProviderStoreSSOCredentials(Provider(), store);
}

HRESULT ProviderHolder::LookupAvailability(_bstr_t userId, BSTR *dn, TQPresenceState *state, BSTR *text)
{
    CComPtr<ITQUser> user = GetUser();
    // With nobody signed in the out parameters are left untouched. Otherwise the wrapper replaces
    // an empty status text by the name of the state.
    if (!user)
        return E_FAIL;
    return ProvUserLookupAvailability(user, userId, dn, state, text);
}

CComPtr<ITQContact> ProviderHolder::LookupUser(_bstr_t userId)
{
    CComPtr<ITQContact> contact;
    CComPtr<ITQUser> user = GetUser();
    if (user)
        ProvUserLookupUser(user, userId, &contact);
    // Null means either that nobody is signed in or that the look-up gave no contact; the caller
    // cannot tell which.
    return contact;
}

bool AdviseProviderEvents(HWND target)
{
    // False without a holder, but a holder that has no provider raises E_POINTER from Advise.
    return g_providerHolder && g_providerHolder->Advise(target);
}
