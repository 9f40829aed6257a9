// The provider object: the one class the library's class factory makes. It
// keeps the provider's state (CProviderGuts), answers ITQIMProvider and is
// the connection-point container of the provider events.
//
// Ownership of the objects it hands out, decided once (tqwrapper.h,
// CTQOwned, says it where each wrapper is written): every wrapper of an
// engine handle of a session holds a reference on the user object of that
// session, so the engine user is released last whatever order the client
// releases in; the user object holds this provider. The provider's pointer
// to the current user is not a reference and is cleared by the user's
// destructor.
#ifndef TQPROVIDER_H
#define TQPROVIDER_H

#include <memory>
#include <string>

#include "IMProvider.h"
#include "tqaccesstoken.h"
#include "tqatl.h"
#include "tqcontract.h"
#include "tqcredstore.h"
#include "tqlogincache.h"
#include "tqprovevents.h"
#include "tqprovres.h"
#include "tqpwcipher.h"
#include "tqremember.h"

class CTQUser;

// The provider's own state.
class CProviderGuts {
public:
    CProviderGuts();

    // The Windows user name, at most 99 characters.
    wchar_t m_windowsUser[100];
    // TQInitialize has been called; never cleared.
    LONG m_engineStarted;
    // Set by the user object when the connection is lost; cleared by a
    // sign-in and by ITQUser::Logout.
    volatile LONG m_disconnected;
    // Applied at the next engine sign-in.
    LONG m_mobile;
    LONG m_lowBandwidth;
    // The login of the last successful sign-in, with the saved password.
    // It, the web-meeting members below and the current user are shared by
    // the client's threads: they are read and changed under the provider
    // object's lock, and an engine call gets a copy.
    CachedLogin m_login;
    // The source of the engine's user agent.
    CComBSTR m_clientName;
    // The web meeting made by InitializeWebConferencing (held, so that
    // WebConferencingLogin never reaches a destroyed one) and its address.
    CComPtr<ITQWebConferencing> m_webMeeting;
    std::wstring m_webMeetingUrl;
    // The web-meeting credentials that had to be looked up (user id and
    // saved-password text), and whether they are the sign-in credentials.
    CachedLogin m_webLogin;
    bool m_webLoginIsSignIn = false;
    // Kept after a sign-in answered that more authentication factors are
    // needed.
    std::wstring m_authEndpoint, m_authClientId, m_authSignedUserId;
    AccessToken m_accessToken;
    // The credential store of single sign-on.
    CredentialStoreClient m_store;

    // The password cipher, made on first use; any thread may use it.
    PasswordCipher &Cipher();
    std::wstring EncryptPassword(const wchar_t *password) { return Cipher().Encrypt(password); }
    std::wstring DecryptPassword(const std::wstring &saved) { return Cipher().Decrypt(saved.c_str()); }
    // Reads the remembered login into `login` (its saved password reset to
    // empty first); a saved password of the old form is held in the
    // protected form from then on, so the next save rewrites it (one that
    // cannot be sealed is kept as it was read).
    void ReadRememberedLogin(CachedLogin *login);

private:
    CComCriticalSection m_cipherLock;
    std::unique_ptr<PasswordCipher> m_cipher;
};

class CTQIMProvider : public CComObjectRootEx<CComMultiThreadModel>,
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

    CTQIMProvider() : m_currentUser(nullptr) {}
    // Starts the engine as the provider is made, so that the client key of
    // the first sign-in is made while the person types (the engine makes
    // one ahead from its start).
    HRESULT FinalConstruct();
    void FinalRelease();

    // The user object made by the last sign-in, with a reference; null when
    // there is none or it is going.
    CComPtr<ITQUser> CurrentUser(CTQUser **user);
    // The user object tells the provider it goes.
    void UserGone(CTQUser *user);
    // The client name to pass as the engine's user agent.
    std::wstring ClientName();
    // The access token to sign in with: its text, or empty once expired
    // (then it is cleared). Cleared outright by `Clear...`.
    std::wstring TokenForLogin();
    void ClearAccessToken();
    void KeepAdvancedAuthentication(const wchar_t *endpoint, const wchar_t *clientId, const wchar_t *signedUserId);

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

private:
    // Starts the engine once for this provider.
    void StartEngine();
    // A new user object with its engine handle and user agent, made the
    // current user once it has that handle.
    HRESULT NewUser(CComPtr<ITQUser> &user, CTQUser **object);
    // The engine sign-in of `user` with `login` (a copy of the remembered
    // login); the remembered DN is replaced by the server's on success.
    HRESULT SignInRemembered(CTQUser *user, const CachedLogin &login);
    // A copy of the remembered login, and the remembered login replaced.
    CachedLogin RememberedLogin();
    void SetRememberedLogin(const CachedLogin &login);
    // What the current user says of saved passwords, for the remembered
    // login's members.
    RememberAnswer AskRememberPassword();
    // Whether the sign-in password may go to the web meeting: only over
    // https to the host of the server's "url" conferencing setting.
    bool MayGiveSignInPassword();

    // The current user, not counted (see UserGone). It and the texts the
    // engine's threads read (client name, access token, authentication
    // data) are kept under the object's lock.
    CTQUser *m_currentUser;
    // Held while the engine is started, so that two first sign-ins start
    // it once.
    CComCriticalSection m_startLock;
};

#endif
