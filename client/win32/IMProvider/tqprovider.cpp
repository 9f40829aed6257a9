// The provider object: its state, sign-in (Login, AutoLogin, Reconnect, the
// archive session), the remembered login and single sign-on, web meetings,
// the access token, and its final release.
#include "tqprovider.h"

#include <cwctype>

#include "tqcallback.h"
#include "tqenv2.h"
#include "tqproverror.h"
#include "tquser.h"
#include "tqwebmeeting.h"

namespace {

// A positive value, so FAILED() is false for it: a caller has to compare with 87 to notice the
// refusal.
const HRESULT kBadArgument = 87;
// The engine's own code, which the error map turns into TQErrParameter. It is recorded when the
// provider refuses an argument before calling the engine.
const int kEngineBadParameter = 0xD101;

// Takes over the three strings of a login record the caller handed in: they
// are freed with the holder, whatever path the member takes.
struct TakenLogin {
    CComBSTR server, userId, userDN;
    explicit TakenLogin(TQLoginStruct *login)
    {
        if (!login)
            return;
        // Attach takes the string over without copying it.
        server.Attach(login->strServerAddress);
        userId.Attach(login->strUserID);
        userDN.Attach(login->strUserDN);
        // The record must not keep pointers to strings the holder will free, or its owner could
        // free them again.
        login->strServerAddress = login->strUserID = login->strUserDN = nullptr;
    }
};

// The length comes from the BSTR, so embedded null characters survive. A null BSTR gives an empty
// text.
std::wstring TextOf(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

uint32_t EngineNow()
{
    uint32_t now = 0;
    RkdateGetGMT(&now, 0);
    return now;
}

// The host of an address ("scheme://host[:port][/...]", or a bare host);
// false for one that names a user ("user@host"), has no host, or, where
// `https` is asked for, another scheme.
bool UrlHost(const std::wstring &url, bool https, std::wstring *host)
{
    size_t start = 0;
    const size_t scheme = url.find(L"://");
    if (scheme != std::wstring::npos) {
        if (https && _wcsicmp(url.substr(0, scheme).c_str(), L"https") != 0)
            return false;
        start = scheme + 3;
    } else if (https) {
        // A bare host says nothing of its scheme, so it cannot pass where https is required.
        return false;
    }
    const size_t end = url.find_first_of(L"/?#", start);
    std::wstring authority = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // Without this test "one:x@two" would be cut at the colon and answer "one", although the host
    // is "two". Only the authority is searched, so an @ in the path does no harm.
    if (authority.find(L'@') != std::wstring::npos)
        return false;
    // A bracketed IPv6 address has colons of its own, so it is cut after the bracket: "[::1]:443"
    // gives "[::1]". Without a closing bracket the host is empty and the answer false.
    if (!authority.empty() && authority[0] == L'[') {
        const size_t close = authority.find(L']');
        authority = close == std::wstring::npos ? std::wstring() : authority.substr(0, close + 1);
    } else {
        authority = authority.substr(0, authority.find(L':'));
    }
    *host = authority;
    return !host->empty();
}

} // namespace

CProviderGuts::CProviderGuts()
    : m_windowsUser{}, m_engineStarted(0), m_disconnected(0), m_mobile(0), m_lowBandwidth(0), m_clientName(L"???")
{
    DWORD size = sizeof(m_windowsUser) / sizeof(m_windowsUser[0]);
    // On failure the buffer is cut to an empty string, so that it is terminated in either case.
    if (!GetUserNameW(m_windowsUser, &size))
        m_windowsUser[0] = L'\0';
}

// The cipher is made on first use, under a lock of its own, so that two threads cannot each make
// one. The reference is used after that lock is let go, so the cipher must not be replaced while
// the provider lives.
PasswordCipher &CProviderGuts::Cipher()
{
    CComCritSecLock<CComCriticalSection> lock(m_cipherLock);
    if (!m_cipher)
        m_cipher.reset(new PasswordCipher(m_windowsUser));
    return *m_cipher;
}

// Reads the login cache into `login` and seals a password of the old form anew. The new form
// exists only in `login`: this method writes nothing back to the cache.
void CProviderGuts::ReadRememberedLogin(CachedLogin *login)
{
    // Cleared first, so that a password the caller's record held before cannot pass for one read
    // from the cache.
    login->savedPassword.clear();
    ReadLoginCache(login);
    if (PasswordCipher::IsOldForm(login->savedPassword.c_str())) {
        CTQSecret plain(DecryptPassword(login->savedPassword));
        std::wstring sealed = EncryptPassword(plain.c_str());
        // A password that cannot be sealed keeps its old text, rather than
        // being lost at the next save.
        if (!sealed.empty() || plain.empty())
            login->savedPassword = sealed;
    }
}

HRESULT CTQIMProvider::FinalConstruct()
{
    // Sign-in calls StartEngine again, which returns at once when the engine is already running.
    StartEngine();
    return S_OK;
}

// The order matters: the user is unlinked and let go, the web meeting ended, and the engine shut
// down last, since the steps before it may still use it.
void CTQIMProvider::FinalRelease()
{
    CTQUser *object = nullptr;
    CComPtr<ITQUser> user = CurrentUser(&object);
    if (user && m_disconnected)
        user->Logout();
    // A client may hold the user object longer than the provider lives, so its link back is cut
    // here.
    if (object)
        object->ForgetProvider();
    user.Release();
    // The web meeting's session ends while the engine still runs.
    if (m_webMeeting) {
        m_webMeeting->Deinitialize();
        m_webMeeting.Release();
    }
    // Balances the TQInitialize of StartEngine, and is skipped if that never ran.
    if (m_engineStarted)
        TQDeInitialize();
}

// m_currentUser is a plain pointer that holds no reference. A reference is therefore taken under
// the lock, and a user that refuses one counts as none. The raw pointer in `user` is good only
// while the returned holder lives.
CComPtr<ITQUser> CTQIMProvider::CurrentUser(CTQUser **user)
{
    CComPtr<ITQUser> held;
    *user = nullptr;
    ObjectLock lock(this);
    if (m_currentUser && m_currentUser->TryAddRef()) {
        // TryAddRef has already counted this reference, so it is attached rather than added again.
        held.Attach(static_cast<ITQUser *>(m_currentUser));
        *user = m_currentUser;
    }
    return held;
}

void CTQIMProvider::UserGone(CTQUser *user)
{
    ObjectLock lock(this);
    // Compared first because a newer user may have been published: when B has replaced A, the late
    // end of A must leave B in place.
    if (m_currentUser == user)
        m_currentUser = nullptr;
}

std::wstring CTQIMProvider::ClientName()
{
    ObjectLock lock(this);
    // Copied under the lock, because SetClientName frees the old string when it puts in a new one.
    return TextOf(m_clientName);
}

std::wstring CTQIMProvider::TokenForLogin()
{
    ObjectLock lock(this);
    // Checked at each use, so that a token that ran out since it was set is dropped before its
    // text is read.
    if (m_accessToken.Expired(EngineNow()))
        m_accessToken.Clear();
    return m_accessToken.Text();
}

void CTQIMProvider::ClearAccessToken()
{
    ObjectLock lock(this);
    m_accessToken.Clear();
}

void CTQIMProvider::KeepAdvancedAuthentication(const wchar_t *endpoint, const wchar_t *clientId,
                                               const wchar_t *signedUserId)
{
    // The three values change under one lock, so that GetAdvancedAuthenticationData never returns
    // a mix of two sets.
    ObjectLock lock(this);
    m_authEndpoint = endpoint;
    m_authClientId = clientId;
    m_authSignedUserId = signedUserId;
}

void CTQIMProvider::StartEngine()
{
    // A lock of its own keeps two threads from both initializing the engine.
    CComCritSecLock<CComCriticalSection> lock(m_startLock);
    if (m_engineStarted)
        return;
    TQInitialize();
    // FinalRelease reads this flag to know whether there is an engine to shut down.
    m_engineStarted = 1;
    TQSetTextEncoding(1);
}

// Makes a user with its engine handle and publishes it as the current one. The only reference is
// in `held`: if the caller's sign-in then fails, letting go of it ends the object, which takes
// itself off m_currentUser.
HRESULT CTQIMProvider::NewUser(CComPtr<ITQUser> &held, CTQUser **object)
{
    *object = nullptr;
    CTQUser *user = nullptr;
    if (FAILED(CTQUser::Create(&user)))
        return E_FAIL;
    held.Attach(static_cast<ITQUser *>(user));
    // A non-zero result and a missing handle both count as failure.
    if (user->CreateEngineUser() || !user->EngineHandle()) {
        held.Release(); // never published: nothing points at it
        return E_FAIL;
    }
    user->SetUserAgent(ClientName().c_str());
    // Linked before it is published, so that its final release, whenever
    // it comes, takes it off the current user.
    user->SetProvider(this);
    {
        ObjectLock lock(this);
        m_currentUser = user;
    }
    *object = user;
    return S_OK;
}

// Signs in with a copy of the remembered login, so no lock is held during the exchange with the
// server. The DN goes in by address, and what the sign-in leaves there is kept for the next time.
HRESULT CTQIMProvider::SignInRemembered(CTQUser *user, const CachedLogin &login)
{
    CTQSecret password(DecryptPassword(login.savedPassword));
    std::wstring dn = login.userDN;
    HRESULT hr =
        user->ServerLogin(this, login.userId.c_str(), &dn, password.c_str(), login.server.c_str(), login.port);
    if (SUCCEEDED(hr)) {
        // Unless another thread's sign-in has replaced the remembered login
        // meanwhile.
        ObjectLock lock(this);
        // If another thread has signed in as someone else meanwhile, storing this DN would pair it
        // with the wrong user ID.
        if (m_login.userId == login.userId && m_login.server == login.server)
            m_login.userDN = dn;
    }
    return hr;
}

CachedLogin CTQIMProvider::RememberedLogin()
{
    ObjectLock lock(this);
    return m_login;
}

void CTQIMProvider::SetRememberedLogin(const CachedLogin &login)
{
    ObjectLock lock(this);
    m_login = login;
}

// Tells the cases apart for the remember functions: no connected user to ask, a question that
// failed, and the server's yes or no. It takes the object lock briefly inside CurrentUser, so it
// is called before the caller takes that lock.
RememberAnswer CTQIMProvider::AskRememberPassword()
{
    CTQUser *object = nullptr;
    CComPtr<ITQUser> user = CurrentUser(&object);
    if (!user || m_disconnected)
        return RememberNotAsked;
    long can = 0;
    if (FAILED(user->CanRememberPassword(&can)))
        return RememberUnknown;
    return can ? RememberAllowed : RememberForbidden;
}

// Compares the host of the meeting address with that of the server's "url" setting. It answers
// false when there is no user, no setting or no usable host.
bool CTQIMProvider::MayGiveSignInPassword()
{
    CTQUser *object = nullptr;
    CComPtr<ITQUser> user = CurrentUser(&object);
    CComBSTR setting;
    if (!user || FAILED(user->GetConferencingSetting(CComBSTR(L"url"), &setting)))
        return false;
    std::wstring meetingUrl;
    {
        ObjectLock lock(this);
        // Copied under the lock, as InitializeWebConferencing may replace the address at any
        // moment.
        meetingUrl = m_webMeetingUrl;
    }
    std::wstring meetingHost, serverHost;
    // The meeting address must be https, while the server's setting may have another scheme or be
    // a bare host. Case is ignored in host names.
    return UrlHost(meetingUrl, true, &meetingHost) && UrlHost(TextOf(setting), false, &serverHost) &&
           _wcsicmp(meetingHost.c_str(), serverHost.c_str()) == 0;
}

STDMETHODIMP CTQIMProvider::GetName(BSTR *name)
TQ_COM_TRY {
    if (!name)
        return E_POINTER;
    return tqTextCopy(TQ_PRODUCT_NAME, wcslen(TQ_PRODUCT_NAME), name);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetCachedLogin(TQLoginStruct *login)
TQ_COM_TRY {
    if (!login)
        return kBadArgument;
    CachedLogin read;
    // Read from the cache, not from m_login, so it may differ from what the current session signed
    // in with. The password is not handed out.
    ReadLoginCache(&read);
    // All three strings are made before the record is touched, so that running out of memory
    // leaves it as it was.
    CComBSTR server(read.server.c_str()), userId(read.userId.c_str()), userDN(read.userDN.c_str());
    // An empty value goes out as null. Detach passes ownership to the caller; a string not
    // detached is freed here.
    login->strServerAddress = read.server.empty() ? nullptr : server.Detach();
    login->strUserID = read.userId.empty() ? nullptr : userId.Detach();
    login->strUserDN = read.userDN.empty() ? nullptr : userDN.Detach();
    login->lServerPort = read.port;
    login->bSavePassword = read.savePassword;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::AutoLogin(ITQUser **out)
TQ_COM_TRY {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    StartEngine();
    CachedLogin login = RememberedLogin();
    ReadRememberedLogin(&login);
    // Stored before the sign-in, because SignInRemembered keeps the DN only when m_login already
    // names the same user and server.
    SetRememberedLogin(login);
    CComPtr<ITQUser> user;
    CTQUser *object = nullptr;
    if (FAILED(NewUser(user, &object)))
        return E_FAIL;
    HRESULT hr = SignInRemembered(object, login);
    if (FAILED(hr))
        return hr; // the user object goes, and with it the current user
    *out = user.Detach();
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::Login(TQLoginStruct *login, BSTR password, ITQUser **out)
TQ_COM_TRY {
    // Comes before the argument checks, so that the strings are freed even when the answer is
    // E_POINTER.
    TakenLogin taken(login);
    if (out)
        *out = nullptr;
    if (!login || !out)
        return E_POINTER;
    StartEngine();
    CComPtr<ITQUser> user;
    CTQUser *object = nullptr;
    if (FAILED(NewUser(user, &object)))
        return E_FAIL;
    std::wstring dn = TextOf(taken.userDN);
    // Noted now, because ServerLogin gets `dn` by address and may change it.
    const bool dnGiven = !dn.empty();
    CTQSecret secret;
    // Null asks for the saved password. An empty string that is not null counts as a password
    // given.
    if (!password) {
        CachedLogin remembered = RememberedLogin();
        ReadRememberedLogin(&remembered);
        SetRememberedLogin(remembered);
        secret.Take(DecryptPassword(remembered.savedPassword));
    } else {
        secret.AssignBstr(password);
    }
    const std::wstring server = TextOf(taken.server), userId = TextOf(taken.userId);
    HRESULT hr = object->ServerLogin(this, userId.c_str(), &dn, secret.c_str(), server.c_str(), login->lServerPort);
    if (FAILED(hr)) {
        // A wrong or stale DN is not offered again.
        if (dnGiven)
            ClearCachedUserDN();
        return hr;
    }
    long can = 0;
    // A question that fails counts as a no.
    const bool mayRemember = SUCCEEDED(user->CanRememberPassword(&can)) && can;
    // Sealed before the lock is taken, so that the work is not done under it.
    const std::wstring saved = EncryptPassword(secret.c_str());
    CachedLogin written;
    {
        ObjectLock lock(this);
        // Where the server forbids remembering, the flag is stored as 0 whatever the caller asked.
        // The sealed password still stays in m_login, where Reconnect and ArchiveLogin find it.
        m_login.savePassword = mayRemember ? login->bSavePassword : 0;
        m_login.port = login->lServerPort;
        m_login.server = server;
        m_login.userId = userId;
        m_login.userDN = dn;
        m_login.savedPassword = saved;
        // A web login kept from an earlier sign-in may belong to someone else, so it is dropped
        // with its flag.
        m_webLogin = CachedLogin();
        m_webLoginIsSignIn = false;
        // The copy lets the cache be written after the lock is let go, with values that belong
        // together.
        written = m_login;
    }
    WriteLoginCache(written);
    *out = user.Detach();
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::UpdateCachedLogin(TQLoginStruct *login, BSTR password)
TQ_COM_TRY {
    // The strings of the record are taken over here too, and freed on return.
    TakenLogin taken(login);
    if (!login)
        return kBadArgument;
    CachedLogin record;
    record.port = login->lServerPort;
    record.savePassword = login->bSavePassword;
    record.server = TextOf(taken.server);
    record.userId = TextOf(taken.userId);
    record.userDN = TextOf(taken.userDN);
    CTQSecret plain;
    plain.AssignBstr(password);
    record.savedPassword = EncryptPassword(plain.c_str());
    // Only the cache changes: m_login keeps its values until AutoLogin, or Login without a
    // password, reads the cache again.
    WriteLoginCache(record);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetLastError(TQErrorCode *error)
{
    if (!error)
        return E_POINTER;
    *error = tqErrorLastCode();
    return S_OK;
}

STDMETHODIMP CTQIMProvider::GetLastErrorValue(LONG *value)
{
    if (!value)
        return E_POINTER;
    *value = tqErrorLastValue();
    return S_OK;
}

STDMETHODIMP CTQIMProvider::Reconnect(ITQUser **out)
TQ_COM_TRY {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CTQUser *object = nullptr;
    CComPtr<ITQUser> user = CurrentUser(&object);
    // An existing user is signed in again as the same object, so references the client holds stay
    // good. A new one is made only when there is none.
    if (!user && FAILED(NewUser(user, &object)))
        return E_FAIL;
    // Uses the login held in memory; the cache is not read again.
    HRESULT hr = SignInRemembered(object, RememberedLogin());
    if (FAILED(hr))
        return hr;
    // The caller gets a reference of its own, as every out pointer
    // carries one.
    *out = user.Detach();
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::ArchiveLogin(ITQUser *mainUser, BSTR server, LONG port, ITQUser **archiveUser)
TQ_COM_TRY {
    if (!archiveUser)
        return E_POINTER;
    *archiveUser = nullptr;
    // The archive session's events come with the main user, which must be
    // one of this provider's own.
    CTQUser *main = tqUserObjectOf(mainUser);
    // Null here means that the object is not one of the provider's own users.
    if (!main)
        return E_INVALIDARG;
    // A port the engine cannot take whole is not cut to another one.
    if (!tqPortFits(port)) {
        // Recorded as though the engine had refused it, so that GetLastError gives TQErrParameter.
        // Cut to 16 bits, port 70000 would have become 4464.
        MapEngineError(kEngineBadParameter);
        return E_FAIL;
    }
    // User ID, password and DN are those of the remembered sign-in; the caller supplies only the
    // host and port.
    const CachedLogin login = RememberedLogin();
    CTQSecret password(DecryptPassword(login.savedPassword));
    const CTQTextIn host(server);
    RKMM_HANDLE archive = 0;
    // An empty DN goes as null, but a missing host as an empty string.
    const int rc = TQArcLogin(login.userId.c_str(), password.c_str(),
                              login.userDN.empty() ? nullptr : login.userDN.c_str(), host.get() ? host.get() : L"",
                              (uint16_t)port, &ProviderEventCallback, reinterpret_cast<uintptr_t>(main->EventContext()),
                              &archive);
    if (rc) {
        MapEngineError(rc);
        if (archive)
            TQArcLogout(&archive); // signed in all the same: not left behind
        return E_FAIL;
    }
    CTQUser *user = nullptr;
    // Until the object is made nobody else owns the session, so a failure has to end it here.
    if (FAILED(CTQUser::CreateArchive(archive, main, &user))) {
        TQArcLogout(&archive);
        return E_FAIL;
    }
    *archiveUser = static_cast<ITQUser *>(user);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::ArchiveLogout(ITQUser *archiveUser)
TQ_COM_TRY {
    CTQUser *user = tqUserObjectOf(archiveUser);
    if (!user)
        return E_INVALIDARG;
    // Only the session ends: the caller still holds its reference to the object and has to release
    // it.
    return tqEngineResult(user->EndArchiveSession(), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetVersion(LONG *major, LONG *minor, LONG *sub)
{
    if (!major || !minor || !sub)
        return E_POINTER;
    *major = TQ_PROVIDER_VERSION_MAJOR;
    *minor = TQ_PROVIDER_VERSION_MINOR;
    *sub = TQ_PROVIDER_VERSION_SUB;
    return S_OK;
}

STDMETHODIMP CTQIMProvider::SetClientName(BSTR name)
TQ_COM_TRY {
    // Copied before the lock is taken. A null name has length 0 and gives an empty string, so a
    // null result means that memory ran out.
    BSTR copy = SysAllocStringLen(name, SysStringLen(name));
    if (!copy)
        return E_OUTOFMEMORY;
    ObjectLock lock(this);
    // Attach frees the previous name. The new one reaches users made from now on, since NewUser
    // passes it on as the user agent.
    m_clientName.Attach(copy);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetClientVersion(LONG, LONG, LONG)
{
    return S_OK;
}

STDMETHODIMP CTQIMProvider::GetSSOCredentials(BSTR *userId, BSTR *password)
TQ_COM_TRY {
    return tqRememberGetSSOCredentials(m_store, userId, password);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetSSOCredentials(BSTR userId, BSTR password)
TQ_COM_TRY {
    // The work is done on a copy, without the object lock.
    CachedLogin login = RememberedLogin();
    HRESULT hr = tqRememberSetSSOCredentials(m_store, login, Cipher(), userId, password);
    if (SUCCEEDED(hr)) {
        ObjectLock lock(this);
        // Only the password goes back, so that a server or user ID another thread has changed
        // meanwhile is not overwritten with old values.
        m_login.savedPassword = login.savedPassword;
    }
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetSSOPassword(BSTR password)
TQ_COM_TRY {
    CachedLogin login = RememberedLogin();
    HRESULT hr = tqRememberSetSSOPassword(m_store, login, Cipher(), password);
    // The sealed password alone is copied back, and only on success, as in SetSSOCredentials.
    if (SUCCEEDED(hr)) {
        ObjectLock lock(this);
        m_login.savedPassword = login.savedPassword;
    }
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::IsSSOInstalled(LONG *installed)
TQ_COM_TRY {
    return tqRememberIsSSOInstalled(m_store, installed);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::StoreSSOCredentials(LONG store)
TQ_COM_TRY {
    // Works on a temporary copy of the login; nothing goes back to m_login.
    return tqRememberStoreSSOCredentials(m_store, RememberedLogin(), Cipher(), store);
}
TQ_COM_CATCH

// The two below ask the server first; the remembered login is then changed
// and written under the lock, so that a save never mixes two threads'
// values.
STDMETHODIMP CTQIMProvider::CachePassword(LONG cache)
TQ_COM_TRY {
    const RememberAnswer answer = AskRememberPassword();
    ObjectLock lock(this);
    return tqRememberCachePassword(m_login, cache, answer);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetCachedPassword(BSTR password)
TQ_COM_TRY {
    const RememberAnswer answer = AskRememberPassword();
    // Fetched before the object lock, so that the cipher's lock is never taken inside it.
    PasswordCipher &cipher = Cipher();
    ObjectLock lock(this);
    return tqRememberSetCachedPassword(m_login, cipher, password, answer);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetMobile(LONG mobile)
{
    m_mobile = mobile;
    return S_OK;
}

STDMETHODIMP CTQIMProvider::SetLowBandwidth(LONG lowBandwidth)
{
    m_lowBandwidth = lowBandwidth;
    return S_OK;
}

STDMETHODIMP CTQIMProvider::InitializeWebConferencing(ITQWebConferencing **meeting, BSTR url)
TQ_COM_TRY {
    if (!meeting)
        return E_POINTER;
    *meeting = nullptr;
    CComPtr<ITQWebConferencing> made;
    if (FAILED(tqWebMeetingCreate(&made.p)))
        return E_FAIL;
    CComPtr<ITQWebConferencing> replaced; // given back once the lock is let go
    {
        ObjectLock lock(this);
        replaced = m_webMeeting;
        m_webMeeting = made;
        // Set together with the meeting object, so that the host check for the sign-in password
        // uses the address this meeting was given.
        m_webMeetingUrl = TextOf(url);
    }
    replaced.Release();
    made->Initialize(url);
    *meeting = made.Detach();
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::WebConferencingLogin(BSTR user, BSTR password)
TQ_COM_TRY {
    CComPtr<ITQWebConferencing> meeting;
    CachedLogin webLogin, login;
    bool webLoginIsSignIn = false;
    {
        // One snapshot under the lock; the calls to the user and the meeting below are then made
        // without it.
        ObjectLock lock(this);
        meeting = m_webMeeting;
        webLogin = m_webLogin;
        webLoginIsSignIn = m_webLoginIsSignIn;
        login = m_login;
    }
    if (!meeting)
        return E_FAIL;
    std::wstring name = TextOf(user);
    CTQSecret secret;
    secret.AssignBstr(password);
    bool kept = false, signIn = false;
    // A given name is used with the given password. Without a name, the web login that worked
    // before is taken, and failing that the sign-in login, if the server allows it.
    if (name.empty()) {
        if (!webLogin.userId.empty()) {
            name = webLogin.userId;
            secret.Take(DecryptPassword(webLogin.savedPassword));
            kept = true;
            // The origin is remembered with the kept login, so that a sign-in password is checked
            // against the meeting host each time: the address may have changed since.
            signIn = webLoginIsSignIn;
        } else {
            CTQUser *object = nullptr;
            CComPtr<ITQUser> current = CurrentUser(&object);
            CComBSTR allow;
            // A missing setting, or any text other than "true" in whatever case, leaves the name
            // empty, and the call fails below.
            if (current && SUCCEEDED(current->GetConferencingSetting(CComBSTR(L"allowQuilletCredentials"), &allow)) &&
                _wcsicmp(TextOf(allow).c_str(), L"true") == 0) {
                name = login.userId;
                secret.Take(DecryptPassword(login.savedPassword));
                signIn = true;
            }
        }
    }
    // The sign-in password goes only over https to the server's own
    // meeting host.
    if (signIn && !MayGiveSignInPassword()) {
        name.clear();
        // Cleared together with the name, so the next test ends the call and nothing is sent.
        secret.Assign(nullptr);
    }
    if (name.empty() || secret.empty()) {
        // The raw value -1 is not 0, so it replaces the one left by an earlier error.
        SetProviderError(WebConferencingErrAuthFailed, -1);
        return E_FAIL;
    }
    CComBSTR userText(name.c_str()), passwordText(secret.c_str()), group(L"");
    HRESULT hr = meeting->Login(userText, passwordText, group);
    // Freeing a BSTR does not wipe it, so the plain password is overwritten first. Length counts
    // characters: 8 of them are 16 bytes.
    SecureZeroMemory(passwordText.m_str, passwordText.Length() * sizeof(wchar_t));
    // A login that came from m_webLogin is already stored, and one that failed is not kept.
    if (SUCCEEDED(hr) && !kept) {
        const std::wstring saved = EncryptPassword(secret.c_str());
        ObjectLock lock(this);
        m_webLogin.userId = name;
        m_webLogin.savedPassword = saved;
        m_webLoginIsSignIn = signIn;
    }
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetAdvancedAuthenticationData(BSTR *endpoint, BSTR *clientId, BSTR *signedUserId)
TQ_COM_TRY {
    // Done before the null check, so that the pointers that were given hold null even when the
    // answer is E_POINTER.
    for (BSTR *out : {endpoint, clientId, signedUserId})
        if (out)
            *out = nullptr;
    if (!endpoint || !clientId || !signedUserId)
        return E_POINTER;
    // Held across all three copies, so that they come from the same sign-in data.
    ObjectLock lock(this);
    HRESULT hr = tqTextCopy(m_authEndpoint, endpoint);
    if (SUCCEEDED(hr))
        hr = tqTextCopy(m_authClientId, clientId);
    if (SUCCEEDED(hr))
        hr = tqTextCopy(m_authSignedUserId, signedUserId);
    // All or nothing: if the third copy fails, the first two are freed and reset. SysFreeString
    // accepts null, so the ones not yet made need no test.
    if (FAILED(hr))
        for (BSTR *out : {endpoint, clientId, signedUserId}) {
            SysFreeString(*out);
            *out = nullptr;
        }
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetAccessToken(BSTR token)
TQ_COM_TRY {
    CTQSecret text;
    text.AssignBstr(token);
    ObjectLock lock(this);
    // The time of setting goes in with the token, from the same clock that TokenForLogin later
    // uses to ask whether it has expired.
    m_accessToken.Set(text.c_str(), EngineNow());
    return S_OK;
}
TQ_COM_CATCH
