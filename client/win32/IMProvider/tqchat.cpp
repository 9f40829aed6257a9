// CTQChat: the properties, access list and life of one chat room. Every
// member records only a failing engine result as the provider's last
// error; the text getters answer S_OK even then and leave the caller's text
// as it was.
#include "tqchat.h"

#include <vector>

#include "tqconference.h"
#include "tqcontact.h"
#include "tqconvert.h"
#include "tqproverror.h"

namespace {

const uint32_t kNameSize = 66;
const uint32_t kCreatorSize = 260;
const uint32_t kLongTextSize = 1026;
// The engine's answer for a room that has no owner.
const int kNoOwner = 0xD10D;
// The engine's answer for a wrong room password.
const int kWrongPassword = 0xD10C;

using TextGetter = int(TQAPI *)(RKMM_HANDLE, void *, uint32_t);

// A text of `capacity` characters; an engine failure is recorded and
// answered with S_OK, the out left untouched.
HRESULT ChatText(TextGetter read, RKMM_HANDLE chat, uint32_t capacity, BSTR *out)
{
    if (!out)
        return E_POINTER;
    std::vector<wchar_t> buffer(capacity);
    if (int rc = read(chat, buffer.data(), capacity)) {
        MapEngineError(rc);
        return S_OK;
    }
    return tqTextOut(buffer.data(), capacity, out);
}

// A number the engine writes as T; the out is 0 when the engine fails.
template <class T> HRESULT ChatNumber(int(TQAPI *read)(RKMM_HANDLE, T *), RKMM_HANDLE chat, long *out)
{
    return tqEngineNumberOut<T>([&](T *value) { return read(chat, value); }, out, TqMapOnFailure);
}

HRESULT ChatResult(int rc)
{
    return tqEngineResult(rc, TqMapOnFailure);
}

} // namespace

HRESULT tqChatCreate(RKMM_HANDLE chat, ITQChat **out)
{
    return tqWrapperCreate<CTQChat>(chat, out);
}

STDMETHODIMP CTQChat::GetRoomName(BSTR *name)
{
    return ChatText(&TQGetChatName, m_handle, kNameSize, name);
}

STDMETHODIMP CTQChat::SetRoomName(BSTR name)
{
    return ChatResult(TQSetChatName(m_handle, CTQTextIn(name).get()));
}

STDMETHODIMP CTQChat::GetDescription(BSTR *description)
{
    return ChatText(&TQGetChatDescription, m_handle, kLongTextSize, description);
}

STDMETHODIMP CTQChat::SetDescription(BSTR description)
{
    return ChatResult(TQSetChatDescription(m_handle, CTQTextIn(description).get()));
}

// A room without owner is no failure: S_OK, no contact, nothing recorded.
STDMETHODIMP CTQChat::GetOwner(ITQContact **owner)
{
    if (!owner)
        return E_POINTER;
    *owner = nullptr;
    RKMM_HANDLE handle = 0;
    const int rc = TQGetChatOwner(m_handle, &handle);
    if (rc == kNoOwner || (!rc && !handle)) {
        CTQContact::ReleaseHandle(handle);
        return S_OK;
    }
    return tqWrapperFromEngine<CTQContact>(rc, handle, owner, TqMapOnFailure, false);
}

STDMETHODIMP CTQChat::SetOwner(ITQContact *owner)
{
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(owner, &handle, true);
    return FAILED(hr) ? hr : ChatResult(TQSetChatOwner(m_handle, handle));
}

STDMETHODIMP CTQChat::GetAlwaysArchive(long *always)
{
    return ChatNumber(&TQGetChatAlwaysArchive, m_handle, always);
}

STDMETHODIMP CTQChat::SetAlwaysArchive(long always)
{
    return ChatResult(TQSetChatAlwaysArchive(m_handle, (int)always));
}

STDMETHODIMP CTQChat::GetIsPublished(long *published)
{
    return ChatNumber(&TQGetChatPublished, m_handle, published);
}

STDMETHODIMP CTQChat::SetIsPublished(long published)
{
    return ChatResult(TQSetChatPublished(m_handle, (int)published));
}

STDMETHODIMP CTQChat::GetMaxParticipants(long *maximum)
{
    return ChatNumber(&TQGetChatMaxParticipants, m_handle, maximum);
}

STDMETHODIMP CTQChat::SetMaxParticipants(long maximum)
{
    return ChatResult(TQSetChatMaxParticipants(m_handle, (int)maximum));
}

STDMETHODIMP CTQChat::IsPasswordRequired(long *required)
{
    return ChatNumber(&TQIsChatPasswordRequired, m_handle, required);
}

STDMETHODIMP CTQChat::SetPassword(BSTR oldPassword, BSTR newPassword)
{
    return ChatResult(TQSetChatPassword(m_handle, CTQTextIn(oldPassword).get(), CTQTextIn(newPassword).get()));
}

STDMETHODIMP CTQChat::GetCreator(BSTR *creator)
{
    return ChatText(&TQGetChatCreatorName, m_handle, kCreatorSize, creator);
}

STDMETHODIMP CTQChat::GetCreationTime(DATE *time)
{
    if (!time)
        return E_POINTER;
    int seconds = 0;
    HRESULT hr = ChatResult(TQGetChatCreationTime(m_handle, &seconds));
    return FAILED(hr) ? hr : GmtSecondsToDate((uint32_t)seconds, time);
}

STDMETHODIMP CTQChat::CommitCreate()
{
    return ChatResult(TQRegisterChat(m_handle));
}

STDMETHODIMP CTQChat::CommitUpdate()
{
    return ChatResult(TQCommitChatChanges(m_handle));
}

STDMETHODIMP CTQChat::Delete()
{
    return ChatResult(TQUnregisterChat(m_handle));
}

STDMETHODIMP CTQChat::GetDisclaimer(BSTR *disclaimer)
{
    return ChatText(&TQGetChatDisclaimer, m_handle, kLongTextSize, disclaimer);
}

STDMETHODIMP CTQChat::SetDisclaimer(BSTR disclaimer)
{
    return ChatResult(TQSetChatDisclaimer(m_handle, CTQTextIn(disclaimer).get()));
}

STDMETHODIMP CTQChat::GetParticipantCount(long *count)
{
    return ChatNumber(&TQGetChatParticipantCount, m_handle, count);
}

// The joined room is handed out as its conference. A wrong password answers
// E_INVALIDARG, any other failure E_FAIL; both are recorded.
STDMETHODIMP CTQChat::Join(BSTR password, ITQConference **conference)
{
    if (!conference)
        return E_POINTER;
    *conference = nullptr;
    RKMM_HANDLE handle = 0;
    const int rc = TQJoinChat(m_handle, CTQTextIn(password).get(), &handle);
    HRESULT hr = tqWrapperFromEngine<CTQConference>(rc, handle, conference, TqMapOnFailure, false);
    return rc == kWrongPassword ? E_INVALIDARG : hr;
}

STDMETHODIMP CTQChat::GetRights(long *rights)
{
    return ChatNumber(&TQGetChatRights, m_handle, rights);
}

STDMETHODIMP CTQChat::GetAccessCount(long *count)
{
    return ChatNumber(&TQGetChatAccessCount, m_handle, count);
}

STDMETHODIMP CTQChat::GetAccessByIndex(int index, ITQContact **contact, long *rights)
{
    if (!contact || !rights)
        return E_POINTER;
    *contact = nullptr;
    *rights = 0;
    RKMM_HANDLE handle = 0;
    uint32_t value = 0;
    const int rc = TQGetChatAccessByIndex(m_handle, (uint32_t)index, &handle, &value);
    HRESULT hr = tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapOnFailure, false);
    if (SUCCEEDED(hr))
        *rights = (long)value;
    return hr;
}

STDMETHODIMP CTQChat::GetAccessByContact(ITQContact *contact, long *rights, long *isDefault)
{
    if (!rights || !isDefault)
        return E_POINTER;
    *rights = 0;
    *isDefault = 0;
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    if (FAILED(hr))
        return hr;
    uint32_t value = 0, byDefault = 0;
    hr = ChatResult(TQGetChatAccess(m_handle, handle, &value, &byDefault));
    if (SUCCEEDED(hr)) {
        *rights = (long)value;
        *isDefault = (long)byDefault;
    }
    return hr;
}

STDMETHODIMP CTQChat::AddAccess(ITQContact *contact, long rights)
{
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    return FAILED(hr) ? hr : ChatResult(TQAddChatAccess(m_handle, handle, (uint32_t)rights));
}

STDMETHODIMP CTQChat::UpdateAccess(ITQContact *contact, long rights)
{
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    return FAILED(hr) ? hr : ChatResult(TQSetChatAccess(m_handle, handle, (uint32_t)rights));
}

STDMETHODIMP CTQChat::RemoveAccess(ITQContact *contact)
{
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    return FAILED(hr) ? hr : ChatResult(TQRemoveChatAccess(m_handle, handle));
}

STDMETHODIMP CTQChat::SetDefaultAccess(long rights)
{
    return ChatResult(TQSetChatDefaultAccess(m_handle, (uint32_t)rights));
}

STDMETHODIMP CTQChat::GetDefaultAccess(long *rights)
{
    return ChatNumber(&TQGetChatDefaultAccess, m_handle, rights);
}

STDMETHODIMP CTQChat::SetSelfAsOwner()
{
    return ChatResult(TQSetUserAsChatOwner(m_handle));
}

STDMETHODIMP CTQChat::Refresh()
{
    return ChatResult(TQRefreshChatDetails(m_handle));
}
