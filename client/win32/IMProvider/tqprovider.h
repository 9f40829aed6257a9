// The provider object: the one class the library's class factory makes. It
// keeps the provider's state (CProviderGuts), answers ITQIMProvider and is
// the connection-point container of the provider events.
#ifndef TQPROVIDER_H
#define TQPROVIDER_H

#include "IMProvider.h"
#include "tqatl.h"
#include "tqcontract.h"
#include "tqprovevents.h"
#include "tqprovres.h"

// The provider's own state.
class CProviderGuts {
public:
    CProviderGuts();

    // The Windows user name, at most 99 characters.
    wchar_t m_windowsUser[100];
    // TQInitialize has been called; never cleared.
    LONG m_engineStarted;
    // Applied at the next engine sign-in.
    LONG m_mobile;
    LONG m_lowBandwidth;
    // The source of the engine's user agent.
    CComBSTR m_clientName;
};

class CTQIMProvider : public CComObjectRootEx<CComSingleThreadModel>,
                      public CComCoClass<CTQIMProvider, &CLSID_TQIMProvider>,
                      public CProviderGuts,
                      public ITQIMProvider,
                      public CProxy_ITQIMProviderEvents<CTQIMProvider>,
                      public IConnectionPointContainerImpl<CTQIMProvider> {
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_TQIMPROVIDER)

    BEGIN_COM_MAP(CTQIMProvider)
    COM_INTERFACE_ENTRY(ITQIMProvider)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CTQIMProvider)
    CONNECTION_POINT_ENTRY(DIID__ITQIMProviderEvents)
    END_CONNECTION_POINT_MAP()

    void FinalRelease();

    // ITQIMProvider
    STDMETHOD(GetName)(BSTR *name) override;
    STDMETHOD(GetCachedLogin)(TQLoginStruct *login) override;
    STDMETHOD(AutoLogin)(ITQUser **user) override;
    STDMETHOD(Login)(TQLoginStruct *login, BSTR password, ITQUser **user) override;
    STDMETHOD(UpdateCachedLogin)(TQLoginStruct *login, BSTR password) override;
    STDMETHOD(GetLastError)(TQErrorCode *error) override;
    STDMETHOD(GetLastErrorValue)(LONG *value) override;
    STDMETHOD(Reconnect)(ITQUser **user) override;
    STDMETHOD(ArchiveLogin)(ITQUser *user, BSTR server, LONG port, ITQUser **archiveUser) override;
    STDMETHOD(ArchiveLogout)(ITQUser *archiveUser) override;
    STDMETHOD(GetVersion)(LONG *major, LONG *minor, LONG *sub) override;
    STDMETHOD(SetClientName)(BSTR name) override;
    STDMETHOD(SetClientVersion)(LONG major, LONG minor, LONG sub) override;
    STDMETHOD(GetSSOCredentials)(BSTR *userId, BSTR *password) override;
    STDMETHOD(SetSSOCredentials)(BSTR userId, BSTR password) override;
    STDMETHOD(SetSSOPassword)(BSTR password) override;
    STDMETHOD(IsSSOInstalled)(LONG *installed) override;
    STDMETHOD(StoreSSOCredentials)(LONG store) override;
    STDMETHOD(CachePassword)(LONG cache) override;
    STDMETHOD(SetCachedPassword)(BSTR password) override;
    STDMETHOD(SetMobile)(LONG mobile) override;
    STDMETHOD(SetLowBandwidth)(LONG lowBandwidth) override;
    STDMETHOD(InitializeWebConferencing)(ITQWebConferencing **meeting, BSTR url) override;
    STDMETHOD(WebConferencingLogin)(BSTR user, BSTR password) override;
    STDMETHOD(GetAdvancedAuthenticationData)(BSTR *endpoint, BSTR *clientId, BSTR *signedUserId) override;
    STDMETHOD(SetAccessToken)(BSTR token) override;
};

#endif
