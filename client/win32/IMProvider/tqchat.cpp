// CTQChat: the properties, access list and life of one chat room. Every
// member records only a failing engine result as the provider's last
// error; the text getters answer S_OK even then, with a null text.
#include "tqchat.h"

#include "tqconference.h"
#include "tqcontact.h"
#include "tqconvert.h"
#include "tqproverror.h"

namespace {

// Carries out each room operation as an engine call on the handle that the object holds. Setters
// convert their text or number and pass the engine's code through ChatResult, while getters use
// shared helpers for text and numbers. Methods that give out a contact or a conference wrap the
// engine's handle and pass on this object's owner. Setting a property does not commit it:
// CommitCreate and CommitUpdate are separate engine calls.
const uint32_t kRoomNameSize = 66;
const uint32_t kCreatorSize = 260;
const uint32_t kLongTextSize = 1026;
// The engine's answer for a room that has no owner.
const int kNoOwner = 0xD10D;
// The engine's answer for a wrong room password.
const int kWrongPassword = 0xD10C;

// Gives the setters and commands one way to turn an engine code into an HRESULT. TqMapOnFailure
// leaves the last error as it was when the call succeeds.
HRESULT ChatResult(int rc)
{
    return tqEngineResult(rc, TqMapOnFailure);
}

} // namespace

HRESULT tqChatCreate(RKMM_HANDLE chat, ITQChat **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQChat>(chat, out, owner);
}

// Names are read whatever their length: the server may hold names longer
// than a room name typed here can be.
STDMETHODIMP CTQChat::GetRoomName(BSTR *name)
TQ_COM_TRY {
    return tqHandleTextOrKeepAnySize(&TQGetChatName, m_handle, kRoomNameSize, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetRoomName(BSTR name)
TQ_COM_TRY {
    // The converted text is a temporary that lives until the end of the whole expression, so its
    // pointer is valid throughout the engine call. Storing the result of get() in a variable first
    // would leave it dangling.
    return ChatResult(TQSetChatName(m_handle, CTQTextIn(name).get()));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetDescription(BSTR *description)
TQ_COM_TRY {
    return tqHandleTextOrKeep(&TQGetChatDescription, m_handle, kLongTextSize, description);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetDescription(BSTR description)
TQ_COM_TRY {
    return ChatResult(TQSetChatDescription(m_handle, CTQTextIn(description).get()));
}
TQ_COM_CATCH

// A room without owner is no failure: S_OK, no contact, nothing recorded.
STDMETHODIMP CTQChat::GetOwner(ITQContact **owner)
TQ_COM_TRY {
    if (!owner)
        return E_POINTER;
    *owner = nullptr;
    RKMM_HANDLE handle = 0;
    const int rc = TQGetChatOwner(m_handle, &handle);
    // The engine can say "no owner" in two ways: with kNoOwner, or with success and a 0 handle.
    // Both are caught before tqWrapperFromEngine, which would record kNoOwner as a failure.
    if (rc == kNoOwner || (!rc && !handle)) {
        // Gives back a handle that came along with kNoOwner, since no object will take it over.
        CTQContact::ReleaseHandle(handle);
        return S_OK;
    }
    return tqWrapperFromEngine<CTQContact>(rc, handle, owner, TqMapOnFailure, false, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetOwner(ITQContact *owner)
TQ_COM_TRY {
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(owner, &handle, true);
    // When no handle can be had from the contact, that failure is returned and the engine is not
    // called.
    return FAILED(hr) ? hr : ChatResult(TQSetChatOwner(m_handle, handle));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetAlwaysArchive(long *always)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetChatAlwaysArchive, m_handle, always, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetAlwaysArchive(long always)
TQ_COM_TRY {
    return ChatResult(TQSetChatAlwaysArchive(m_handle, (int)always));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetIsPublished(long *published)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetChatPublished, m_handle, published, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetIsPublished(long published)
TQ_COM_TRY {
    return ChatResult(TQSetChatPublished(m_handle, (int)published));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetMaxParticipants(long *maximum)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetChatMaxParticipants, m_handle, maximum, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetMaxParticipants(long maximum)
TQ_COM_TRY {
    return ChatResult(TQSetChatMaxParticipants(m_handle, (int)maximum));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::IsPasswordRequired(long *required)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQIsChatPasswordRequired, m_handle, required, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetPassword(BSTR oldPassword, BSTR newPassword)
TQ_COM_TRY {
    // Both converted texts live until the engine call has returned, so neither pointer outlasts
    // its buffer.
    return ChatResult(TQSetChatPassword(m_handle, CTQTextIn(oldPassword).get(), CTQTextIn(newPassword).get()));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetCreator(BSTR *creator)
TQ_COM_TRY {
    return tqHandleTextOrKeep(&TQGetChatCreatorName, m_handle, kCreatorSize, creator);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetCreationTime(DATE *time)
TQ_COM_TRY {
    if (!time)
        return E_POINTER;
    int seconds = 0;
    HRESULT hr = ChatResult(TQGetChatCreationTime(m_handle, &seconds));
    // The engine gives a signed number that is read as unsigned, so times past 2147483647 seconds
    // (early 2038) do not turn negative. If the engine call fails, `*time` is left untouched.
    return FAILED(hr) ? hr : GmtSecondsToDate((uint32_t)seconds, time);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::CommitCreate()
TQ_COM_TRY {
    return ChatResult(TQRegisterChat(m_handle));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::CommitUpdate()
TQ_COM_TRY {
    return ChatResult(TQCommitChatChanges(m_handle));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::Delete()
TQ_COM_TRY {
    // The engine is asked to unregister the room, but this object keeps its handle until it is
    // itself released.
    return ChatResult(TQUnregisterChat(m_handle));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetDisclaimer(BSTR *disclaimer)
TQ_COM_TRY {
    return tqHandleTextOrKeep(&TQGetChatDisclaimer, m_handle, kLongTextSize, disclaimer);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetDisclaimer(BSTR disclaimer)
TQ_COM_TRY {
    return ChatResult(TQSetChatDisclaimer(m_handle, CTQTextIn(disclaimer).get()));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetParticipantCount(long *count)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetChatParticipantCount, m_handle, count, TqMapOnFailure);
}
TQ_COM_CATCH

// The joined room is handed out as its conference. A wrong password answers
// E_INVALIDARG, any other failure E_FAIL; both are recorded.
STDMETHODIMP CTQChat::Join(BSTR password, ITQConference **conference)
TQ_COM_TRY {
    if (!conference)
        return E_POINTER;
    *conference = nullptr;
    RKMM_HANDLE handle = 0;
    const int rc = TQJoinChat(m_handle, CTQTextIn(password).get(), &handle);
    // This runs before the password check so that the failure is recorded and the handle dealt
    // with in either case. Only then is the result replaced by E_INVALIDARG for a wrong password.
    HRESULT hr = tqWrapperFromEngine<CTQConference>(rc, handle, conference, TqMapOnFailure, false, m_owner);
    return rc == kWrongPassword ? E_INVALIDARG : hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetRights(long *rights)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetChatRights, m_handle, rights, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetAccessCount(long *count)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetChatAccessCount, m_handle, count, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetAccessByIndex(int index, ITQContact **contact, long *rights)
TQ_COM_TRY {
    // Both outputs are required and are cleared before the engine is asked, so a failure leaves a
    // null contact and rights of 0.
    if (!contact || !rights)
        return E_POINTER;
    *contact = nullptr;
    *rights = 0;
    RKMM_HANDLE handle = 0;
    uint32_t value = 0;
    // The index is not checked here. A negative one reaches the engine as a very large number: -1
    // becomes 4294967295.
    const int rc = TQGetChatAccessByIndex(m_handle, (uint32_t)index, &handle, &value);
    HRESULT hr = tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapOnFailure, false, m_owner);
    // The rights are given only together with a contact object. If the wrapper cannot be made,
    // they stay 0 even though the engine supplied a value.
    if (SUCCEEDED(hr))
        *rights = (long)value;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetAccessByContact(ITQContact *contact, long *rights, long *isDefault)
TQ_COM_TRY {
    if (!rights || !isDefault)
        return E_POINTER;
    *rights = 0;
    *isDefault = 0;
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    if (FAILED(hr))
        return hr;
    // The engine writes to local values, which are copied out only on success. After a failure the
    // caller therefore sees 0 in both outputs, never a half-filled pair.
    uint32_t value = 0, byDefault = 0;
    hr = ChatResult(TQGetChatAccess(m_handle, handle, &value, &byDefault));
    if (SUCCEEDED(hr)) {
        *rights = (long)value;
        *isDefault = (long)byDefault;
    }
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::AddAccess(ITQContact *contact, long rights)
TQ_COM_TRY {
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    // The cast keeps the bits of `rights` as they are, because long and uint32_t are both 32 bits
    // wide on Windows.
    return FAILED(hr) ? hr : ChatResult(TQAddChatAccess(m_handle, handle, (uint32_t)rights));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::UpdateAccess(ITQContact *contact, long rights)
TQ_COM_TRY {
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    return FAILED(hr) ? hr : ChatResult(TQSetChatAccess(m_handle, handle, (uint32_t)rights));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::RemoveAccess(ITQContact *contact)
TQ_COM_TRY {
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    return FAILED(hr) ? hr : ChatResult(TQRemoveChatAccess(m_handle, handle));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetDefaultAccess(long rights)
TQ_COM_TRY {
    // Applies to the room as a whole and takes no contact, unlike the three access methods above.
    return ChatResult(TQSetChatDefaultAccess(m_handle, (uint32_t)rights));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::GetDefaultAccess(long *rights)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetChatDefaultAccess, m_handle, rights, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::SetSelfAsOwner()
TQ_COM_TRY {
    return ChatResult(TQSetUserAsChatOwner(m_handle));
}
TQ_COM_CATCH

STDMETHODIMP CTQChat::Refresh()
TQ_COM_TRY {
    return ChatResult(TQRefreshChatDetails(m_handle));
}
TQ_COM_CATCH
