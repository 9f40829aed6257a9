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

const HRESULT kBadArgument = 87;

// Takes over the three strings of a login record the caller handed in: they
// are freed with the holder, whatever path the member takes.
struct TakenLogin {
    CComBSTR server, userId, userDN;
    explicit TakenLogin(TQLoginStruct *login)
    {
        if (!login)
            return;
        server.Attach(login->strServerAddress);
        userId.Attach(login->strUserID);
        userDN.Attach(login->strUserDN);
        login->strServerAddress = login->strUserID = login->strUserDN = nullptr;
    }
};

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
        return false;
    }
    const size_t end = url.find_first_of(L"/?#", start);
    std::wstring authority = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (authority.find(L'@') != std::wstring::npos)
        return false;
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
    if (!GetUserNameW(m_windowsUser, &size))
        m_windowsUser[0] = L'\0';
}

PasswordCipher &CProviderGuts::Cipher()
{
    if (!m_cipher)
        m_cipher.reset(new PasswordCipher(m_windowsUser));
    return *m_cipher;
}

void CProviderGuts::ReadRememberedLogin(CachedLogin *login)
{
    login->savedPassword.clear();
    ReadLoginCache(login);
    if (PasswordCipher::IsOldForm(login->savedPassword.c_str())) {
        CTQSecret plain(DecryptPassword(login->savedPassword));
        login->savedPassword = EncryptPassword(plain.c_str());
    }
}

void CTQIMProvider::FinalRelease()
{
    CTQUser *object = nullptr;
    CComPtr<ITQUser> user = CurrentUser(&object);
    if (user && m_disconnected)
        user->Logout();
    if (object)
        object->ForgetProvider();
    user.Release();
    // The web meeting's session ends while the engine still runs.
    if (m_webMeeting) {
        m_webMeeting->Deinitialize();
        m_webMeeting.Release();
    }
    if (m_engineStarted)
        TQDeInitialize();
}

CComPtr<ITQUser> CTQIMProvider::CurrentUser(CTQUser **user)
{
    CComPtr<ITQUser> held;
    *user = nullptr;
    ObjectLock lock(this);
    if (m_currentUser && m_currentUser->TryAddRef()) {
        held.Attach(static_cast<ITQUser *>(m_currentUser));
        *user = m_currentUser;
    }
    return held;
}

void CTQIMProvider::UserGone(CTQUser *user)
{
    ObjectLock lock(this);
    if (m_currentUser == user)
        m_currentUser = nullptr;
}

std::wstring CTQIMProvider::ClientName()
{
    ObjectLock lock(this);
    return TextOf(m_clientName);
}

std::wstring CTQIMProvider::TokenForLogin()
{
    ObjectLock lock(this);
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
    ObjectLock lock(this);
    m_authEndpoint = endpoint;
    m_authClientId = clientId;
    m_authSignedUserId = signedUserId;
}

void CTQIMProvider::StartEngine()
{
    if (m_engineStarted)
        return;
    TQInitialize();
    m_engineStarted = 1;
    TQSetTextEncoding(1);
}

HRESULT CTQIMProvider::NewUser(CComPtr<ITQUser> &held, CTQUser **object)
{
    *object = nullptr;
    CTQUser *user = nullptr;
    if (FAILED(CTQUser::Create(&user)))
        return E_FAIL;
    held.Attach(static_cast<ITQUser *>(user));
    {
        ObjectLock lock(this);
        m_currentUser = user;
    }
    if (user->CreateEngineUser() || !user->EngineHandle()) {
        held.Release(); // its destructor clears the current user
        return E_FAIL;
    }
    user->SetUserAgent(ClientName().c_str());
    *object = user;
    return S_OK;
}

HRESULT CTQIMProvider::SignInRemembered(CTQUser *user)
{
    CTQSecret password(DecryptPassword(m_login.savedPassword));
    std::wstring dn = m_login.userDN;
    HRESULT hr =
        user->ServerLogin(this, m_login.userId.c_str(), &dn, password.c_str(), m_login.server.c_str(), m_login.port);
    if (SUCCEEDED(hr))
        m_login.userDN = dn;
    return hr;
}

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

bool CTQIMProvider::MayGiveSignInPassword()
{
    CTQUser *object = nullptr;
    CComPtr<ITQUser> user = CurrentUser(&object);
    CComBSTR setting;
    if (!user || FAILED(user->GetConferencingSetting(CComBSTR(L"url"), &setting)))
        return false;
    std::wstring meetingHost, serverHost;
    return UrlHost(m_webMeetingUrl, true, &meetingHost) && UrlHost(TextOf(setting), false, &serverHost) &&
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
    ReadLoginCache(&read);
    CComBSTR server(read.server.c_str()), userId(read.userId.c_str()), userDN(read.userDN.c_str());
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
    ReadRememberedLogin(&m_login);
    CComPtr<ITQUser> user;
    CTQUser *object = nullptr;
    if (FAILED(NewUser(user, &object)))
        return E_FAIL;
    HRESULT hr = SignInRemembered(object);
    if (FAILED(hr))
        return hr; // the user object goes, and with it the current user
    *out = user.Detach();
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::Login(TQLoginStruct *login, BSTR password, ITQUser **out)
TQ_COM_TRY {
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
    const bool dnGiven = !dn.empty();
    CTQSecret secret;
    if (!password) {
        ReadRememberedLogin(&m_login);
        secret.Take(DecryptPassword(m_login.savedPassword));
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
    m_login.savePassword = login->bSavePassword;
    m_login.port = login->lServerPort;
    m_login.server = server;
    m_login.userId = userId;
    m_login.userDN = dn;
    long can = 0;
    if (FAILED(user->CanRememberPassword(&can)) || !can)
        m_login.savePassword = 0;
    m_login.savedPassword = EncryptPassword(secret.c_str());
    WriteLoginCache(m_login);
    m_webLogin = CachedLogin();
    m_webLoginIsSignIn = false;
    *out = user.Detach();
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::UpdateCachedLogin(TQLoginStruct *login, BSTR password)
TQ_COM_TRY {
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
    if (!user && FAILED(NewUser(user, &object)))
        return E_FAIL;
    HRESULT hr = SignInRemembered(object);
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
    if (!main)
        return E_INVALIDARG;
    CTQSecret password(DecryptPassword(m_login.savedPassword));
    const CTQTextIn host(server);
    RKMM_HANDLE archive = 0;
    const int rc = TQArcLogin(m_login.userId.c_str(), password.c_str(),
                              m_login.userDN.empty() ? nullptr : m_login.userDN.c_str(), host.get() ? host.get() : L"",
                              (uint16_t)port, &ProviderEventCallback, reinterpret_cast<uintptr_t>(main), &archive);
    if (rc) {
        MapEngineError(rc);
        if (archive)
            TQArcLogout(&archive); // signed in all the same: not left behind
        return E_FAIL;
    }
    CTQUser *user = nullptr;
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
    BSTR copy = SysAllocStringLen(name, SysStringLen(name));
    if (!copy)
        return E_OUTOFMEMORY;
    ObjectLock lock(this);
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
    return tqRememberSetSSOCredentials(m_store, m_login, Cipher(), userId, password);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetSSOPassword(BSTR password)
TQ_COM_TRY {
    return tqRememberSetSSOPassword(m_store, m_login, Cipher(), password);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::IsSSOInstalled(LONG *installed)
TQ_COM_TRY {
    return tqRememberIsSSOInstalled(m_store, installed);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::StoreSSOCredentials(LONG store)
TQ_COM_TRY {
    return tqRememberStoreSSOCredentials(m_store, m_login, Cipher(), store);
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::CachePassword(LONG cache)
TQ_COM_TRY {
    return tqRememberCachePassword(m_login, cache, AskRememberPassword());
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetCachedPassword(BSTR password)
TQ_COM_TRY {
    return tqRememberSetCachedPassword(m_login, Cipher(), password, AskRememberPassword());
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
    m_webMeeting = made;
    m_webMeetingUrl = TextOf(url);
    made->Initialize(url);
    *meeting = made.Detach();
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::WebConferencingLogin(BSTR user, BSTR password)
TQ_COM_TRY {
    CComPtr<ITQWebConferencing> meeting = m_webMeeting;
    if (!meeting)
        return E_FAIL;
    std::wstring name = TextOf(user);
    CTQSecret secret;
    secret.AssignBstr(password);
    bool kept = false, signIn = false;
    if (name.empty()) {
        if (!m_webLogin.userId.empty()) {
            name = m_webLogin.userId;
            secret.Take(DecryptPassword(m_webLogin.savedPassword));
            kept = true;
            signIn = m_webLoginIsSignIn;
        } else {
            CTQUser *object = nullptr;
            CComPtr<ITQUser> current = CurrentUser(&object);
            CComBSTR allow;
            if (current && SUCCEEDED(current->GetConferencingSetting(CComBSTR(L"allowQuilletCredentials"), &allow)) &&
                _wcsicmp(TextOf(allow).c_str(), L"true") == 0) {
                name = m_login.userId;
                secret.Take(DecryptPassword(m_login.savedPassword));
                signIn = true;
            }
        }
    }
    // The sign-in password goes only over https to the server's own
    // meeting host.
    if (signIn && !MayGiveSignInPassword()) {
        name.clear();
        secret.Assign(nullptr);
    }
    if (name.empty() || secret.empty()) {
        SetProviderError(WebConferencingErrAuthFailed, -1);
        return E_FAIL;
    }
    CComBSTR userText(name.c_str()), passwordText(secret.c_str()), group(L"");
    HRESULT hr = meeting->Login(userText, passwordText, group);
    SecureZeroMemory(passwordText.m_str, passwordText.Length() * sizeof(wchar_t));
    if (SUCCEEDED(hr) && !kept) {
        m_webLogin.userId = name;
        m_webLogin.savedPassword = EncryptPassword(secret.c_str());
        m_webLoginIsSignIn = signIn;
    }
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetAdvancedAuthenticationData(BSTR *endpoint, BSTR *clientId, BSTR *signedUserId)
TQ_COM_TRY {
    for (BSTR *out : {endpoint, clientId, signedUserId})
        if (out)
            *out = nullptr;
    if (!endpoint || !clientId || !signedUserId)
        return E_POINTER;
    ObjectLock lock(this);
    HRESULT hr = tqTextCopy(m_authEndpoint, endpoint);
    if (SUCCEEDED(hr))
        hr = tqTextCopy(m_authClientId, clientId);
    if (SUCCEEDED(hr))
        hr = tqTextCopy(m_authSignedUserId, signedUserId);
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
    m_accessToken.Set(text.c_str(), EngineNow());
    return S_OK;
}
TQ_COM_CATCH
