// CTQUser: the signed-in user. It holds the engine user handle (or, for an
// archive session, the archive handle), signs in (ServerLogin), receives
// every event of its session (through its CTQEventContext), keeps the
// session's user lookup table, owns the network-address monitor and makes
// almost every other provider object.
//
// Lifetime: the client holds the user object; so does every wrapper of a
// handle of its session (CTQOwned, tqwrapper.h), so the engine user is
// logged out and released only after the last of them has gone. The user
// object holds its provider (whose engine start it uses), an archive user
// holds the main user whose callback its session uses.
#ifndef TQUSER_H
#define TQUSER_H

#include <memory>
#include <string>

#include "tqaddrmon.h"
#include "tqcontract.h"
#include "tqlookup.h"
#include "tqsecret.h"
#include "tqusersettings.h"
#include "tqwrapper.h"

class CTQIMProvider;
class CTQUser;

// The private interface that finds the user object behind an ITQUser coming
// in (only the provider's own users answer it).
extern const IID IID_ITQUserObject;
struct ITQUserObject : public IUnknown {
    virtual CTQUser *STDMETHODCALLTYPE UserObject() = 0;
};

// The user object behind `user`, or null for an object that is not one of
// the provider's users.
CTQUser *tqUserObjectOf(IUnknown *user);

// The context the engine's callback is given with every event of a user
// object's sessions (its own, and the archive sessions that use its
// callback). The callback reaches the user only through it, and only while
// the user lives. It belongs to the user's teardown (tquser.cpp), which
// frees it only once the engine can call no more, after TQReleaseUser has
// returned; where that cannot be waited for it is never freed.
class CTQEventContext {
public:
    explicit CTQEventContext(CTQUser *user) : m_user(user) {}
    CTQEventContext(const CTQEventContext &) = delete;
    CTQEventContext &operator=(const CTQEventContext &) = delete;

    // The user with a reference, or null once it is going.
    CTQUser *Hold();
    // The user is going: the callback finds nobody from now on.
    void Forget();

private:
    CComCriticalSection m_lock;
    CTQUser *m_user;
};

// What outlives the user object: its event context and the end of its
// engine session.
struct CTQUserTeardown;

class CTQUser : public CComObjectRootEx<CComMultiThreadModel>,
                public ITQUser,
                public ITQUserObject,
                public AddressMonitorUser,
                public CTQUserSettingsKeeper {
public:
    CTQUser();

    BEGIN_COM_MAP(CTQUser)
    COM_INTERFACE_ENTRY(ITQUser)
    COM_INTERFACE_ENTRY_IID(IID_ITQUserObject, ITQUserObject)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // A new main user object (one reference, no engine handle yet).
    static HRESULT Create(CTQUser **out);
    // A new archive user over `archive`, logged in, holding `mainUser`.
    static HRESULT CreateArchive(RKMM_HANDLE archive, CTQUser *mainUser, CTQUser **out);

    // TQCreateUser into the object; the engine result.
    int CreateEngineUser();
    // The user agent from the client name: the text up to its first white
    // space, '(', ')' or ';'; an empty one sets nothing.
    void SetUserAgent(const wchar_t *clientName);
    // The engine sign-in shared by Login, AutoLogin and Reconnect. `dn` may
    // be replaced by the DN the server knows the user by.
    HRESULT ServerLogin(CTQIMProvider *provider, const wchar_t *userId, std::wstring *dn, const wchar_t *password,
                        const wchar_t *server, LONG port);

    // ITQIMProvider::ArchiveLogout: ends an archive session (the engine
    // frees the archive handle whatever it answers); the engine result, 0
    // when there is no session (a second logout does nothing).
    int EndArchiveSession();

    RKMM_HANDLE EngineHandle() const { return m_handle; }
    // What the engine's callback is given for this user's sessions.
    CTQEventContext *EventContext();
    // This session's user lookup table.
    UserLookupCache &LookupTable() { return m_lookup; }
    // Links the user to the provider that made it (ServerLogin links it
    // again, to the provider that signs it in).
    void SetProvider(CTQIMProvider *provider);
    bool IsArchive() const { return m_archive != 0; }
    bool IsLoggingOut() const { return m_loggingOut != 0; }
    // A reference taken only while the object lives (the event callback and
    // the address monitor reach it through pointers they do not own).
    bool TryAddRef() { return InternalTryAddRef(); }

    // Marks the owning provider (dis)connected; a disconnection first
    // forgets the kept settings object.
    void MarkProviderDisconnected(bool disconnected);
    // The owning provider with a reference (null for none).
    CComPtr<IUnknown> ProviderReference();
    // Called by the provider when it goes: the user fires nothing more.
    void ForgetProvider();

    // Event forwarding: the user passes itself where the event has a user
    // and fires through its owning provider; without one nothing is fired
    // and the answer is `none`.
    template <class Fire> LONG FireEvent(Fire fire, LONG none = 0);

    // ITQUserObject
    CTQUser *STDMETHODCALLTYPE UserObject() override { return this; }

    // AddressMonitorUser
    bool MonitorTryAddRef() override { return TryAddRef(); }
    void MonitorRelease() override { static_cast<ITQUser *>(this)->Release(); }
    RKMM_HANDLE MonitorEngineHandle() override { return m_handle; }
    bool IsProviderDisconnected() override;
    void MarkProviderDisconnected() override { MarkProviderDisconnected(true); }
    void FireUserDisconnected(TQDisconnectReason reason) override;

    // CTQUserSettingsKeeper
    void SettingsGone(CTQUserSettings *settings) override;

    // ITQContact (the user himself)
    STDMETHOD(GetDN)(BSTR *dn) override;
    STDMETHOD(GetDisplayName)(BSTR *name) override;
    STDMETHOD(SetDisplayName)(BSTR name) override;
    STDMETHOD(GetFirstName)(BSTR *name) override;
    STDMETHOD(GetLastName)(BSTR *name) override;
    STDMETHOD(GetFullName)(BSTR *name) override;
    STDMETHOD(GetDisplayUserID)(BSTR *id) override;
    STDMETHOD(GetAvailability)(TQPresenceState *state) override;
    STDMETHOD(GetAvailabilityText)(BSTR *text) override;
    STDMETHOD(GetProperties)(long *count) override;
    STDMETHOD(GetProperty)(long index, BSTR *name, BSTR *value) override;
    STDMETHOD(GetParentFolder)(ITQFolder **folder) override;
    STDMETHOD(ApproveContactAdd)(long allow) override;
    STDMETHOD(IsInContactList)(long *inList) override;
    STDMETHOD(GetTitle)(BSTR *title) override;
    STDMETHOD(GetDepartment)(BSTR *department) override;
    STDMETHOD(GetEMailAddress)(BSTR *address) override;
    STDMETHOD(GetSequence)(long *sequence) override;
    STDMETHOD(SetSequence)(long sequence) override;
    STDMETHOD(GetIPAddress)(BSTR *address) override;
    STDMETHOD(SubscribeToContact)() override;
    STDMETHOD(UnsubscribeFromContact)() override;
    STDMETHOD(GetAuthId)(BSTR *id) override;
    STDMETHOD(IsMobile)(long *mobile) override;
    STDMETHOD(IsLowBandwidth)(long *lowBandwidth) override;
    STDMETHOD(GetLocation)(BSTR *location) override;
    STDMETHOD(GetExportID)(BSTR *id) override;

    // ITQUser
    STDMETHOD(Logout)() override;
    STDMETHOD(Subscribe)() override;
    STDMETHOD(GetRootFolder)(ITQFolder **folder) override;
    STDMETHOD(FindFolder)(BSTR name, ITQFolder **folder) override;
    STDMETHOD(FindContactByDisplayName)(BSTR name, ITQContact **contact) override;
    STDMETHOD(FindContactByUserID)(BSTR userId, ITQContact **contact) override;
    STDMETHOD(SetAvailability)(TQPresenceState state, BSTR statusText, BSTR autoReply) override;
    STDMETHOD(GetConferenceCount)(long *count) override;
    STDMETHOD(GetConference)(long index, ITQConference **conference) override;
    STDMETHOD(CreateConference)(ITQConference **conference) override;
    STDMETHOD(CreateUserSearch)(ITQUserSearch **search) override;
    STDMETHOD(GetProvider)(ITQIMProvider **provider) override;
    STDMETHOD(GetUserSettings)(ITQUserSettings **settings) override;
    STDMETHOD(GetServer)(BSTR *address, long *port) override;
    STDMETHOD(CanModifyContactList)(long *can) override;
    STDMETHOD(GetAutoUpdateSettings)(BSTR *clientVersion, BSTR *clientDate, BSTR *availableVersion,
                                     BSTR *availableDate, BSTR *description, long *graceLogins) override;
    STDMETHOD(CreateArchiveSearch)(ITQArchiveSearch **search) override;
    STDMETHOD(CanSearchArchive)(long *can) override;
    STDMETHOD(GetContactListLimits)(long *total, long *maximum) override;
    STDMETHOD(CanSearch)(long *can) override;
    STDMETHOD(GetContactFolderLimits)(long *total, long *maximum) override;
    STDMETHOD(LookupUser)(BSTR userId, ITQContact **contact) override;
    STDMETHOD(ValidatePassword)(BSTR password) override;
    STDMETHOD(CanModifyPassword)(long *can) override;
    STDMETHOD(ChangePassword)(BSTR oldPassword, BSTR newPassword) override;
    STDMETHOD(IsSecure)(long *secure) override;
    STDMETHOD(GetArchiveServer)(BSTR *address, long *port) override;
    STDMETHOD(KeepAlive)() override;
    STDMETHOD(GetServerKeepAlive)(long *minutes) override;
    STDMETHOD(JoinChat)(BSTR roomName, BSTR password, ITQConference **conference) override;
    STDMETHOD(CanRememberPassword)(long *can) override;
    STDMETHOD(CreateBroadcast)(ITQConference **conference) override;
    STDMETHOD(CanUserBroadcast)(long *can) override;
    STDMETHOD(CanUserSystemBroadcast)(long *can) override;
    STDMETHOD(CreateSystemBroadcast)(ITQConference **conference) override;
    STDMETHOD(CreatePersonalHistory)(BSTR path, BSTR id, ITQHistory **history) override;
    STDMETHOD(CanCreateChatRooms)(long *can) override;
    STDMETHOD(IsPersonalHistoryEnabled)(long *enabled) override;
    STDMETHOD(CreateChatRoom)(BSTR roomName, ITQChat **chat) override;
    STDMETHOD(CanPrintSaveConversations)(long *can) override;
    STDMETHOD(LookupAvailability)(BSTR userId, BSTR *dn, TQPresenceState *state, BSTR *text) override;
    STDMETHOD(CreateChatSearch)(ITQChatSearch **search) override;
    STDMETHOD(CanChat)(long *can) override;
    STDMETHOD(CanUseSSO)(long *can) override;
    STDMETHOD(IsAutoUpdateEnabled)(long *enabled) override;
    STDMETHOD(SetLocation)(BSTR location) override;
    STDMETHOD(CreateNotification)(ITQNotification **notification) override;
    STDMETHOD(IsConferencingEnabled)(long *enabled) override;
    STDMETHOD(GetConferencingURL)(BSTR *url) override;
    STDMETHOD(GetConferencingSetting)(BSTR name, BSTR *value) override;
    STDMETHOD(RefreshContacts)() override;
    STDMETHOD(GetDeviceCount)(long *count) override;
    STDMETHOD(GetDevice)(long index, ITQDevice **device) override;
    STDMETHOD(IsFileTransferEnabled)(long *enabled) override;
    STDMETHOD(CreateFileObject)(BSTR historyId, ITQFileTransfer **file) override;
    STDMETHOD(DoesHashMatch)(BSTR filePath, BSTR hash, long *match) override;
    STDMETHOD(GetProductName)(BSTR *name) override;
    STDMETHOD(CreateBroadcastOfType)(ITQConference **conference, long kind) override;

private:
    HRESULT Text(int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), BSTR *out, TqLastErrorRule rule = TqMapAlways);
    // A flag the engine writes (preset 1 where the engine may only say no).
    HRESULT Flag(int(TQAPI *read)(RKMM_HANDLE, uint32_t *), long *out, TqLastErrorRule rule, uint32_t preset);
    HRESULT Limits(int(TQAPI *read)(RKMM_HANDLE, uint32_t *, uint32_t *), long *total, long *maximum);
    HRESULT Broadcasts(long *out, bool system);
    HRESULT Status(uint16_t *status, BSTR *text);
    // The provider with a reference, or null; the provider object itself
    // in *provider.
    CComPtr<IUnknown> Provider(CTQIMProvider **provider);

    RKMM_HANDLE m_handle;
    // The owning provider, held (set by ServerLogin; null for an archive
    // user and after the provider has gone).
    CTQIMProvider *m_provider;
    CComPtr<IUnknown> m_providerRef;
    // An archive user: the main user whose callback its session uses.
    CComPtr<IUnknown> m_mainUser;
    LONG m_archive;
    volatile LONG m_loggingOut;
    volatile LONG m_loggedIn;
    LONG m_port;
    std::wstring m_server;
    // The settings object handed out, kept without a reference.
    CTQUserSettings *m_settings;
    std::unique_ptr<AddressChangeMonitor> m_monitor;
    UserLookupCache m_lookup;
    // Made with the object (so that its final release needs no memory) and
    // handed on by it.
    CTQUserTeardown *m_teardown;
    // The provider pointer, the kept settings and the server texts are kept
    // under the object's lock against the engine's and the system's threads.
};

template <class Fire> LONG CTQUser::FireEvent(Fire fire, LONG none)
{
    CTQIMProvider *provider = nullptr;
    CComPtr<IUnknown> held = Provider(&provider);
    return provider ? fire(provider, static_cast<ITQUser *>(this)) : none;
}

#endif
