// The provider object: its state, its final release and the members of
// ITQIMProvider that need no engine session. The sign-in members and the
// remembered login answer E_NOTIMPL until they are built.
#include "tqprovider.h"

#include "tqenv2.h"
#include "tqproverror.h"

namespace {

// Login and UpdateCachedLogin own the record's three strings from the call
// on; what they do not keep is freed here.
void FreeLoginStrings(TQLoginStruct *login)
{
    if (!login)
        return;
    for (BSTR *s : {&login->strServerAddress, &login->strUserID, &login->strUserDN}) {
        SysFreeString(*s);
        *s = nullptr;
    }
}

void ClearOut(BSTR *out)
{
    if (out)
        *out = nullptr;
}

} // namespace

CProviderGuts::CProviderGuts() : m_windowsUser{}, m_engineStarted(0), m_mobile(0), m_lowBandwidth(0),
                                 m_clientName(L"???")
{
    DWORD size = sizeof(m_windowsUser) / sizeof(m_windowsUser[0]);
    if (!GetUserNameW(m_windowsUser, &size))
        m_windowsUser[0] = L'\0';
}

void CTQIMProvider::FinalRelease()
{
    if (m_engineStarted)
        TQDeInitialize();
}

STDMETHODIMP CTQIMProvider::GetName(BSTR *name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(L"Ostrel Quillet");
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CTQIMProvider::GetCachedLogin(TQLoginStruct *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::AutoLogin(ITQUser **user)
{
    if (user)
        *user = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::Login(TQLoginStruct *login, BSTR, ITQUser **user)
{
    if (user)
        *user = nullptr;
    FreeLoginStrings(login);
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::UpdateCachedLogin(TQLoginStruct *login, BSTR)
{
    FreeLoginStrings(login);
    return E_NOTIMPL;
}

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

STDMETHODIMP CTQIMProvider::Reconnect(ITQUser **user)
{
    if (user)
        *user = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::ArchiveLogin(ITQUser *, BSTR, LONG, ITQUser **archiveUser)
{
    if (archiveUser)
        *archiveUser = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::ArchiveLogout(ITQUser *)
{
    return E_NOTIMPL;
}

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
{
    BSTR copy = SysAllocStringLen(name, SysStringLen(name));
    if (!copy)
        return E_OUTOFMEMORY;
    m_clientName.Attach(copy);
    return S_OK;
}

STDMETHODIMP CTQIMProvider::SetClientVersion(LONG, LONG, LONG)
{
    return S_OK;
}

STDMETHODIMP CTQIMProvider::GetSSOCredentials(BSTR *userId, BSTR *password)
{
    ClearOut(userId);
    ClearOut(password);
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::SetSSOCredentials(BSTR, BSTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::SetSSOPassword(BSTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::IsSSOInstalled(LONG *installed)
{
    if (installed)
        *installed = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::StoreSSOCredentials(LONG)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::CachePassword(LONG)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::SetCachedPassword(BSTR)
{
    return E_NOTIMPL;
}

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

STDMETHODIMP CTQIMProvider::InitializeWebConferencing(ITQWebConferencing **meeting, BSTR)
{
    if (meeting)
        *meeting = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::WebConferencingLogin(BSTR, BSTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::GetAdvancedAuthenticationData(BSTR *endpoint, BSTR *clientId, BSTR *signedUserId)
{
    ClearOut(endpoint);
    ClearOut(clientId);
    ClearOut(signedUserId);
    return E_NOTIMPL;
}

STDMETHODIMP CTQIMProvider::SetAccessToken(BSTR)
{
    return E_NOTIMPL;
}
