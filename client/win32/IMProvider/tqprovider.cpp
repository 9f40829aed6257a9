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
TQ_COM_TRY {
    if (!name)
        return E_POINTER;
    *name = SysAllocString(L"Ostrel Quillet");
    return *name ? S_OK : E_OUTOFMEMORY;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetCachedLogin(TQLoginStruct *)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::AutoLogin(ITQUser **user)
TQ_COM_TRY {
    if (user)
        *user = nullptr;
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::Login(TQLoginStruct *login, BSTR, ITQUser **user)
TQ_COM_TRY {
    if (user)
        *user = nullptr;
    FreeLoginStrings(login);
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::UpdateCachedLogin(TQLoginStruct *login, BSTR)
TQ_COM_TRY {
    FreeLoginStrings(login);
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetLastError(TQErrorCode *error)
TQ_COM_TRY {
    if (!error)
        return E_POINTER;
    *error = tqErrorLastCode();
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetLastErrorValue(LONG *value)
TQ_COM_TRY {
    if (!value)
        return E_POINTER;
    *value = tqErrorLastValue();
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::Reconnect(ITQUser **user)
TQ_COM_TRY {
    if (user)
        *user = nullptr;
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::ArchiveLogin(ITQUser *, BSTR, LONG, ITQUser **archiveUser)
TQ_COM_TRY {
    if (archiveUser)
        *archiveUser = nullptr;
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::ArchiveLogout(ITQUser *)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetVersion(LONG *major, LONG *minor, LONG *sub)
TQ_COM_TRY {
    if (!major || !minor || !sub)
        return E_POINTER;
    *major = TQ_PROVIDER_VERSION_MAJOR;
    *minor = TQ_PROVIDER_VERSION_MINOR;
    *sub = TQ_PROVIDER_VERSION_SUB;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetClientName(BSTR name)
TQ_COM_TRY {
    BSTR copy = SysAllocStringLen(name, SysStringLen(name));
    if (!copy)
        return E_OUTOFMEMORY;
    m_clientName.Attach(copy);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetClientVersion(LONG, LONG, LONG)
TQ_COM_TRY {
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetSSOCredentials(BSTR *userId, BSTR *password)
TQ_COM_TRY {
    ClearOut(userId);
    ClearOut(password);
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetSSOCredentials(BSTR, BSTR)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetSSOPassword(BSTR)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::IsSSOInstalled(LONG *installed)
TQ_COM_TRY {
    if (installed)
        *installed = 0;
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::StoreSSOCredentials(LONG)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::CachePassword(LONG)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetCachedPassword(BSTR)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetMobile(LONG mobile)
TQ_COM_TRY {
    m_mobile = mobile;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetLowBandwidth(LONG lowBandwidth)
TQ_COM_TRY {
    m_lowBandwidth = lowBandwidth;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::InitializeWebConferencing(ITQWebConferencing **meeting, BSTR)
TQ_COM_TRY {
    if (meeting)
        *meeting = nullptr;
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::WebConferencingLogin(BSTR, BSTR)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::GetAdvancedAuthenticationData(BSTR *endpoint, BSTR *clientId, BSTR *signedUserId)
TQ_COM_TRY {
    ClearOut(endpoint);
    ClearOut(clientId);
    ClearOut(signedUserId);
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQIMProvider::SetAccessToken(BSTR)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH
