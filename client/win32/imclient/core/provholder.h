// ProviderHolder: the client's one owner of its connection to the provider.
// It keeps the provider obtained from the session broker, the event sink
// advised on it, the user of the current sign-in, a cached copy of the
// remembered login, the provider's name and the web-meeting object. Every
// sign-in, reconnect, archive sign-in, remembered-password and single
// sign-on operation goes through it; it calls the provider only through the
// call wrappers.
//
// Threads. The holder is made, advised and taken down on the GUI thread;
// Login runs on the sign-in worker, Reconnect on the reconnect worker,
// ArchiveLogin on the archive worker, and the user is read from all of them.
// So the current user and the cached login are kept under a lock, and every
// reader holds a reference of its own: GetUser answers a CComPtr that keeps
// the user alive while the caller uses it, however a worker replaces the
// current user meanwhile, and the cached login is handed out as a copy. The
// lock is never held while the provider is called.
//
// Operations that need the provider raise the COM error E_POINTER when the
// holder has none (the holder always has one after a successful Attach).
#ifndef PROVHOLDER_H
#define PROVHOLDER_H

#include <windows.h>
#include <comdef.h>

#include "imapi.h"
#include "tqatlptr.h"
#include "tqatlsync.h"
#include "tqimevents.h"

// The client's form of the provider's login record.
struct LoginInfo {
    _bstr_t serverAddress;
    long serverPort = 0;
    _bstr_t userId;
    _bstr_t userDN;
    long savePassword = 0;
    // Copied along with the record; the copies made from the provider leave
    // it empty.
    _bstr_t password;
};

// A sink that its last reference frees. The holder only unadvises and
// releases the sinks it made: the provider fires from a copy of its sink
// list, each entry with a reference of its own, so an event in flight may
// still reach a sink after it was unadvised.
class CCountedEvents : public CIMEvents {
public:
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = CIMEvents::Release();
        if (!left)
            delete this;
        return left;
    }
};

// Makes the client's event sink for a window: a CMsgEvents (msgevents.h),
// whose module sets it; tests put a sink of their own in its place, each a
// CCountedEvents with the maker's one reference. Without one, Advise
// advises nothing and answers false.
typedef CCountedEvents *(*ProviderSinkMaker)(HWND target);
extern ProviderSinkMaker g_providerSinkMaker;

// Asks for the web-meeting service's user name and password (the owner is
// the active window); true when the user confirmed them. Installed by the
// dialog's module; without one the question counts as cancelled.
typedef bool (*WebMeetingCredentialsPrompt)(HWND owner, _bstr_t &user, _bstr_t &password);
extern WebMeetingCredentialsPrompt g_webMeetingCredentialsPrompt;

class ProviderHolder {
public:
    ProviderHolder();
    ~ProviderHolder();
    ProviderHolder(const ProviderHolder &) = delete;
    ProviderHolder &operator=(const ProviderHolder &) = delete;

    // Releases a previous provider, takes the session's instant-messaging
    // provider and reads its name; 0 when the broker gives none.
    int Attach(ITQSession *session);
    // Makes a new sink for the window (dropping an advised one) and advises
    // it on the provider's events; whether both steps succeeded.
    bool Advise(HWND target);
    // Takes everything down: the cached login, the sink (unadvised, released),
    // the user, the web-meeting object, the provider, its name. The
    // destructor calls it.
    void Shutdown();

    // The current user with a reference for the caller; null when nobody is
    // signed in.
    CComPtr<ITQUser> GetUser();
    bool HasUser();
    // Releases the current user and drops the cached login.
    void ReleaseUser();
    // The provider's last error and its raw value; 0 when the call fails.
    TQErrorCode GetLastError();
    long GetLastErrorValue();
    const _bstr_t &ProviderName() const { return m_name; }

    // Signs in (sign-in worker): the client identity first, then the
    // provider's Login with the record and the password. On success the new
    // user becomes the current user and the cached login is dropped. The
    // out user carries a reference for the caller.
    HRESULT Login(const LoginInfo &login, _bstr_t password, ITQUser **user);
    // The provider's reconnect (reconnect worker); a user that differs from
    // the current one replaces it.
    HRESULT Reconnect(ITQUser **user);
    // For a worker that must not depend on the holder's lifetime: the
    // provider with a reference of its own (null when there is none), and
    // the user its reconnect brought, installed afterwards on the GUI thread.
    CComPtr<ITQIMProvider> GetProvider() { return m_provider; }
    void AdoptUser(ITQUser *user) { InstallUser(user); }
    HRESULT ArchiveLogin(ITQUser *user, _bstr_t server, long port, ITQUser **archiveUser);
    bool SetAccessToken(_bstr_t token);
    // The web sign-in data; the texts are empty after a failure, which is
    // shown. Always 1.
    int GetAdvancedAuthenticationData(_bstr_t &endpoint, _bstr_t &clientId, _bstr_t &signedUserId);

    // The remembered login, read from the provider on first use after each
    // sign-in, sign-out or teardown; a copy for the caller.
    LoginInfo GetCachedLogin();
    _bstr_t GetCachedServerAddress();
    _bstr_t GetCachedUserID();
    // 0 while passwords may not be remembered (the nore switch).
    bool GetCachedSavePassword();
    // Stores the record with the password as the remembered login; while
    // passwords may not be remembered the record's save-password flag is
    // cleared first (the caller's record too).
    bool UpdateCachedLogin(LoginInfo &login, _bstr_t password);
    void SetCachedPassword(_bstr_t password);
    void RememberPassword();
    void ForgetPassword();

    // Single sign-on through the credential store.
    bool IsSSOInstalled();
    bool GetSSOCredentials(_bstr_t &userId, _bstr_t &password);
    void SetSSOCredentials(_bstr_t userId, _bstr_t password);
    void SetSSOPassword(_bstr_t password);
    void StoreSSOCredentials(long store);

    // Look-ups on the current user; E_FAIL or null when nobody is signed in.
    HRESULT LookupAvailability(_bstr_t userId, BSTR *dn, TQPresenceState *state, BSTR *text);
    CComPtr<ITQContact> LookupUser(_bstr_t userId);

    // Web meetings.
    HRESULT InitWebConferencing(_bstr_t url);
    ITQWebConferencing *GetWebConferencing() { return m_webMeeting; }
    // Starts an ad-hoc web meeting and prepares its invitation: 1 with the
    // host's address and a notification to send, 1 without a notification
    // when the user stopped, 0 on failure.
    int CreateMeetingInvitation(_bstr_t &url, ITQNotification **notification);

    // "VORKA/" and the client's version, major.minor.sub.
    static _bstr_t GetClientIdentity();

private:
    ITQIMProvider *Provider();
    // Lets go of the sink made for Advise (after it was unadvised).
    void ReleaseSink();
    // Makes `user` the current user when it differs from it.
    void InstallUser(ITQUser *user);
    void EnsureCachedLogin();
    void DropCachedLogin();

    CComCriticalSection m_lock;
    // Guarded by m_lock.
    LoginInfo *m_cachedLogin;
    CComPtr<ITQUser> m_user;

    CComPtr<ITQIMProvider> m_provider;
    DWORD m_cookie;
    CCountedEvents *m_sink;
    _bstr_t m_name;
    ITQWebConferencing *m_webMeeting;
};

// The holder while the main routine runs; null before and after.
extern ProviderHolder *g_providerHolder;
// The signed-in user through the holder, with a reference for the caller,
// and whether there is one; null and false when there is no holder.
inline CComPtr<ITQUser> SignedInUser() { return g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>(); }
inline bool SignedIn() { return g_providerHolder && g_providerHolder->HasUser(); }
// Set by the nore switch: the holder never caches or remembers a password.
extern bool g_noRememberPassword;

// Advises the client's event sink for the window on the provider.
bool AdviseProviderEvents(HWND target);

#endif
