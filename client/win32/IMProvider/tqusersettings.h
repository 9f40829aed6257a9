// CTQUserSettings: the signed-in user's settings that the server keeps
// (saved custom states, presence privacy lists, the client's own named
// settings). It borrows the engine settings and user handles from the user
// object that made it, releases neither and holds the user object.
#ifndef TQUSERSETTINGS_H
#define TQUSERSETTINGS_H

#include "tqcontract.h"
#include "tqwrapper.h"

class CTQUserSettings;

// The user object keeps the settings object it handed out, so that the next
// GetUserSettings gives the same one. It keeps it without a reference (the
// settings object holds the user, CTQOwned) and is told when it goes.
class CTQUserSettingsKeeper {
public:
    virtual void SettingsGone(CTQUserSettings *settings) = 0;

protected:
    ~CTQUserSettingsKeeper() {}
};

class CTQUserSettings : public CComObjectRootEx<CComMultiThreadModel>, public ITQUserSettings, public CTQOwned {
public:
    CTQUserSettings() : m_settings(0), m_user(0), m_keeper(nullptr) {}

    BEGIN_COM_MAP(CTQUserSettings)
    COM_INTERFACE_ENTRY(ITQUserSettings)
    END_COM_MAP()

    void FinalRelease()
    {
        if (m_keeper)
            m_keeper->SettingsGone(this);
    }

    STDMETHOD(CanModifySavedStatusList)(long *can) override;
    STDMETHOD(GetSavedStatusCount)(long *count) override;
    STDMETHOD(GetSavedStatus)(long index, TQPresenceState *state, BSTR *title, BSTR *autoReply) override;
    STDMETHOD(SetSavedStatus)(long index, TQPresenceState state, BSTR title, BSTR autoReply) override;
    STDMETHOD(RemoveSavedStatus)(long index) override;
    STDMETHOD(CreateSavedStatus)(TQPresenceState state, BSTR title, BSTR autoReply) override;
    STDMETHOD(GetPrivacyDefaultDeny)(long *deny) override;
    STDMETHOD(SetPrivacyDefaultDeny)(long deny) override;
    STDMETHOD(GetPrivacyAllowedCount)(long *count) override;
    STDMETHOD(GetPrivacyAllowedEntry)(long index, ITQContact **contact, long *locked) override;
    STDMETHOD(RemovePrivacyAllowedEntry)(ITQContact *contact) override;
    STDMETHOD(CreatePrivacyAllowedEntry)(ITQContact *contact) override;
    STDMETHOD(GetPrivacyDeniedCount)(long *count) override;
    STDMETHOD(GetPrivacyDeniedEntry)(long index, ITQContact **contact, long *locked) override;
    STDMETHOD(RemovePrivacyDeniedEntry)(ITQContact *contact) override;
    STDMETHOD(CreatePrivacyDeniedEntry)(ITQContact *contact) override;
    STDMETHOD(CanModifyPrivacyList)(long *can) override;
    STDMETHOD(SetCustomCreated)(long created) override;
    STDMETHOD(GetCustomCreated)(long *created) override;
    STDMETHOD(GetClientSetting)(BSTR name, BSTR *value) override;
    STDMETHOD(SetClientSetting)(BSTR name, BSTR value) override;
    STDMETHOD(RemoveClientSetting)(BSTR name) override;
    STDMETHOD(RefreshPrivacyList)() override;
    STDMETHOD(RefreshClientSettings)() override;
    STDMETHOD(RefreshCustomStatus)() override;

    RKMM_HANDLE m_settings; // from TQGetUserSettings, owned by the engine user
    RKMM_HANDLE m_user;     // the engine user handle, owned by the user object
    CTQUserSettingsKeeper *m_keeper;

private:
    using EntryGetter = int(TQAPI *)(RKMM_HANDLE, uint32_t, RKMM_HANDLE *, int *);
    using EntryChange = int(TQAPI *)(RKMM_HANDLE, RKMM_HANDLE);
    HRESULT Entry(EntryGetter get, long index, ITQContact **contact, long *locked);
    HRESULT ChangeEntry(EntryChange change, ITQContact *contact);
};

// The longest client-setting value sent whole, and the length a longer one
// is cut to.
const size_t kTqClientSettingMax = 4000;
const size_t kTqClientSettingCut = 3999;

// A new settings object over the user object's two handles, owned by the
// user object `owner` and kept by `keeper` (either may be null in tests);
// *made gets the object itself.
HRESULT tqUserSettingsCreate(RKMM_HANDLE settings, RKMM_HANDLE user, ITQUserSettings **out, IUnknown *owner = nullptr,
                             CTQUserSettingsKeeper *keeper = nullptr, CTQUserSettings **made = nullptr);

#endif
