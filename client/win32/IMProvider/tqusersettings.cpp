// CTQUserSettings: each member is one engine call on the settings handle
// (saved states, privacy lists, refreshes) or on the user handle (client
// settings); every engine result is recorded as the provider's last error.
#include "tqusersettings.h"

#include <new>
#include <string>
#include <vector>

#include "tqcontact.h"
#include "tqconvert.h"
#include "tqproverror.h"

namespace {

// The capacity of the title and auto-reply texts of a saved state.
const uint32_t kStatusTextSize = 257;
// The capacity of the "CustomCreated" value read back.
const uint32_t kFlagSize = 10;
// SetCustomCreated and GetCustomCreated share this name. It is an ordinary client setting on the
// user handle, so SetClientSetting or RemoveClientSetting with the same name changes the same
// value.
const wchar_t kCustomCreated[] = L"CustomCreated";

// A value the engine answers "may" for unless it says otherwise.
template <class T, class Read> HRESULT Permission(Read read, long *out)
{
    return tqEngineFlagOut<T>(read, out, TqMapAlways, 1);
}

bool HighSurrogate(wchar_t c)
{
    // The first half of a UTF-16 surrogate pair; the second half lies in 0xDC00 to 0xDFFF and is
    // not matched.
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

HRESULT tqUserSettingsCreate(RKMM_HANDLE settings, RKMM_HANDLE user, ITQUserSettings **out, IUnknown *owner,
                             CTQUserSettingsKeeper *keeper, CTQUserSettings **made)
{
    *out = nullptr;
    CComObject<CTQUserSettings> *obj = nullptr;
    if (FAILED(CComObject<CTQUserSettings>::CreateInstance(&obj)))
        return E_FAIL;
    // The object is built by its default constructor, which zeroes both handles and the keeper, so
    // the real values are filled in afterwards. If creation fails, none of the arguments has been
    // stored and the keeper is not called.
    obj->m_settings = settings;
    obj->m_user = user;
    obj->m_owner = owner;
    // A plain pointer that FinalRelease calls back through, so a keeper that is not null has to
    // outlive this object.
    obj->m_keeper = keeper;
    if (made)
        *made = obj;
    *out = static_cast<ITQUserSettings *>(obj);
    return S_OK;
}

STDMETHODIMP CTQUserSettings::CanModifySavedStatusList(long *can)
TQ_COM_TRY {
    return Permission<int>([&](int *v) { return TQCanModifySavedStatusList(m_settings, v); }, can);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::GetSavedStatusCount(long *count)
TQ_COM_TRY {
    return tqEngineNumberOut<int>([&](int *v) { return TQGetSavedStatusCount(m_settings, v); }, count);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::GetSavedStatus(long index, TQPresenceState *state, BSTR *title, BSTR *autoReply)
TQ_COM_TRY {
    // All three outputs are checked before any is written, so E_POINTER leaves the caller's
    // variables untouched. After that they start as invalid and null, which is what a later
    // failure returns.
    if (!state || !title || !autoReply)
        return E_POINTER;
    *state = TQPrsInvalid;
    *title = *autoReply = nullptr;
    uint16_t status = 0;
    wchar_t titleText[kStatusTextSize] = {}, replyText[kStatusTextSize] = {};
    // The engine writes into locals, so a failed call cannot leave half a saved state in the
    // caller's outputs.
    HRESULT hr = tqEngineResult(TQGetSavedStatus(m_settings, (uint32_t)index, &status, titleText, kStatusTextSize,
                                                 replyText, kStatusTextSize),
                                TqMapAlways);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = tqTextOut(titleText, kStatusTextSize, title)))
        return hr;
    // The title has already been handed out by now. If the reply cannot be, the title is freed and
    // nulled again, so the caller gets both texts or neither and has nothing to free after a
    // failure.
    if (FAILED(hr = tqTextOut(replyText, kStatusTextSize, autoReply))) {
        SysFreeString(*title);
        *title = nullptr;
        return hr;
    }
    *state = EngineStatusToPresence(status);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::SetSavedStatus(long index, TQPresenceState state, BSTR title, BSTR autoReply)
TQ_COM_TRY {
    // The two text temporaries live until the whole expression ends, so their pointers are valid
    // throughout the engine call.
    return tqEngineResult(TQSetSavedStatus(m_settings, (uint32_t)index, (uint16_t)PresenceToEngineStatus(state),
                                           CTQTextIn(title).get(), CTQTextIn(autoReply).get()),
                          TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::RemoveSavedStatus(long index)
TQ_COM_TRY {
    return tqEngineResult(TQRemoveSavedStatus(m_settings, (uint32_t)index), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::CreateSavedStatus(TQPresenceState state, BSTR title, BSTR autoReply)
TQ_COM_TRY {
    return tqEngineResult(TQCreateSavedStatus(m_settings, (uint16_t)PresenceToEngineStatus(state),
                                              CTQTextIn(title).get(), CTQTextIn(autoReply).get()),
                          TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::GetPrivacyDefaultDeny(long *deny)
TQ_COM_TRY {
    return tqEngineNumberOut<int>([&](int *v) { return TQGetPrivacyDefaultDeny(m_settings, v); }, deny);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::SetPrivacyDefaultDeny(long deny)
TQ_COM_TRY {
    return tqEngineResult(TQSetPrivacyDefaultDeny(m_settings, (int)deny), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::GetPrivacyAllowedCount(long *count)
TQ_COM_TRY {
    // The template argument must match the type the engine writes through: uint32_t for the
    // privacy counts, int for the saved status count and the default-deny flag.
    return tqEngineNumberOut<uint32_t>([&](uint32_t *v) { return TQGetPrivacyAllowedCount(m_settings, v); },
                                       count);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::GetPrivacyDeniedCount(long *count)
TQ_COM_TRY {
    return tqEngineNumberOut<uint32_t>([&](uint32_t *v) { return TQGetPrivacyDeniedCount(m_settings, v); },
                                       count);
}
TQ_COM_CATCH

HRESULT CTQUserSettings::Entry(EntryGetter get, long index, ITQContact **contact, long *locked)
{
    if (!contact || !locked)
        return E_POINTER;
    *contact = nullptr;
    // Without a settings handle the answer is E_ACCESSDENIED; the engine is not asked and no
    // provider error is recorded.
    if (!m_settings)
        return E_ACCESSDENIED;
    RKMM_HANDLE handle = 0;
    int isLocked = 0;
    // The allowed and denied lists differ only in the engine function passed as `get`; null
    // checks, wrapping and the lock flag are shared here.
    const int rc = get(m_settings, (uint32_t)index, &handle, &isLocked);
    HRESULT hr = tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, false, m_owner);
    // On failure *locked keeps whatever the caller had in it, unlike *contact, which was nulled
    // above. Callers should read it only after success.
    if (SUCCEEDED(hr))
        *locked = isLocked;
    return hr;
}

STDMETHODIMP CTQUserSettings::GetPrivacyAllowedEntry(long index, ITQContact **contact, long *locked)
TQ_COM_TRY {
    return Entry(&TQGetPrivacyAllowedContact, index, contact, locked);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::GetPrivacyDeniedEntry(long index, ITQContact **contact, long *locked)
TQ_COM_TRY {
    return Entry(&TQGetPrivacyDeniedContact, index, contact, locked);
}
TQ_COM_CATCH

HRESULT CTQUserSettings::ChangeEntry(EntryChange change, ITQContact *contact)
{
    RKMM_HANDLE handle = 0;
    // The engine works on handles, so the contact object is first turned into its own. When that
    // fails, the failure is returned as it is and the list is not changed.
    HRESULT hr = tqHandleOf(contact, &handle);
    return FAILED(hr) ? hr : tqEngineResult(change(m_settings, handle), TqMapAlways);
}

STDMETHODIMP CTQUserSettings::RemovePrivacyAllowedEntry(ITQContact *contact)
TQ_COM_TRY {
    return ChangeEntry(&TQRemovePrivacyAllowedContact, contact);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::CreatePrivacyAllowedEntry(ITQContact *contact)
TQ_COM_TRY {
    return ChangeEntry(&TQAddPrivacyAllowedContact, contact);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::RemovePrivacyDeniedEntry(ITQContact *contact)
TQ_COM_TRY {
    return ChangeEntry(&TQRemovePrivacyDeniedContact, contact);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::CreatePrivacyDeniedEntry(ITQContact *contact)
TQ_COM_TRY {
    return ChangeEntry(&TQAddPrivacyDeniedContact, contact);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::CanModifyPrivacyList(long *can)
TQ_COM_TRY {
    return Permission<uint32_t>([&](uint32_t *v) { return TQCanModifyPrivacy(m_settings, v); }, can);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::SetCustomCreated(long created)
TQ_COM_TRY {
    // Any nonzero value is stored as "1", so a caller passing -1 reads back 1 from
    // GetCustomCreated.
    return tqEngineResult(TQSetUserClientSetting(m_user, kCustomCreated, created ? L"1" : L"0"), TqMapAlways);
}
TQ_COM_CATCH

// A missing or unreadable setting reads as 0; the member never fails.
STDMETHODIMP CTQUserSettings::GetCustomCreated(long *created)
TQ_COM_TRY {
    if (!created)
        return E_POINTER;
    *created = 0;
    wchar_t value[kFlagSize] = {};
    // Only the first character decides: "1" and "12" read as 1, while "0", "01" and an empty value
    // read as 0. A failed read is still recorded as the last error, although the member answers
    // S_OK.
    if (SUCCEEDED(tqEngineResult(TQGetUserClientSetting(m_user, kCustomCreated, value, kFlagSize), TqMapAlways)))
        *created = value[0] && value[0] != L'0';
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::GetClientSetting(BSTR name, BSTR *value)
TQ_COM_TRY {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    // Kept in a variable because two engine calls use the key, one for the size and one for the
    // value.
    CTQTextIn key(name);
    uint32_t size = 0;
    HRESULT hr = tqEngineResult(TQGetUserClientSettingSize(m_user, key.get(), &size), TqMapAlways);
    if (FAILED(hr))
        return hr;
    // The buffer has room for two more characters than the engine is told,
    // so the value always ends in a terminator; a size past any text the
    // engine gives is refused.
    if (size > kTqMaxEngineText)
        return E_OUTOFMEMORY;
    // For a size of 5 the buffer holds 9 zeroed characters and the engine is told 7, so the last
    // two stay zero whatever it writes. The limit checked above also keeps size + 2 from
    // overflowing and bounds the allocation.
    std::vector<wchar_t> buffer((size_t)size + 4, L'\0');
    if (FAILED(hr = tqEngineResult(TQGetUserClientSetting(m_user, key.get(), buffer.data(), size + 2), TqMapAlways)))
        return hr;
    return tqTextOut(buffer.data(), buffer.size(), value);
}
TQ_COM_CATCH

// A value longer than the server keeps is cut; the cut never splits a
// surrogate pair.
STDMETHODIMP CTQUserSettings::SetClientSetting(BSTR name, BSTR value)
TQ_COM_TRY {
    // SysStringLen gives 0 for a null BSTR, so a null value makes an empty string here instead of
    // reading through the pointer.
    std::wstring text(value ? value : L"", SysStringLen(value));
    if (text.size() > kTqClientSettingMax) {
        // 4000 characters go out whole, but 4001 are cut to 3999, not to 4000.
        size_t keep = kTqClientSettingCut;
        // text[keep - 1] is the last character kept. If it is a high surrogate, its partner would
        // be cut off, so it goes too: with one at index 3998 the value sent has 3998 characters.
        if (HighSurrogate(text[keep - 1]))
            --keep;
        text.resize(keep);
    }
    // The original `value` is tested, not `text`, to keep null apart from empty: a null BSTR
    // passes a null pointer, the same call RemoveClientSetting makes, while an empty one is sent
    // as an empty string.
    return tqEngineResult(TQSetUserClientSetting(m_user, CTQTextIn(name).get(), value ? text.c_str() : nullptr),
                          TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::RemoveClientSetting(BSTR name)
TQ_COM_TRY {
    // Removing is setting with a null value; the same engine function serves both.
    return tqEngineResult(TQSetUserClientSetting(m_user, CTQTextIn(name).get(), nullptr), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::RefreshPrivacyList()
TQ_COM_TRY {
    return tqEngineResult(TQRefreshPrivacyList(m_settings), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::RefreshClientSettings()
TQ_COM_TRY {
    // The refresh goes through the settings handle, although the values themselves are read and
    // written through m_user.
    return tqEngineResult(TQRefreshClientSettings(m_settings), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSettings::RefreshCustomStatus()
TQ_COM_TRY {
    return tqEngineResult(TQRefreshCustomStatus(m_settings), TqMapAlways);
}
TQ_COM_CATCH
