// CTQConference: membership, invitations, state flags, topic and rights of
// one conversation. Each member records engine results as the provider's
// last error by its own rule (every result, or failures only); the few
// engine questions that cannot fail pass the engine's answer on as is.
#include "tqconference.h"

#include <vector>

#include "tqchat.h"
#include "tqcontact.h"
#include "tqfiletransfer.h"
#include "tqlookup.h"
#include "tqmessage.h"
#include "tqproverror.h"

namespace {

const uint32_t kGuidSize = 256;
const uint32_t kTopicSize = 64;

// A flag the engine gives as its return value, passed on as is.
HRESULT Answer(int value, long *out)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

} // namespace

HRESULT tqConferenceCreate(RKMM_HANDLE conference, ITQConference **out)
{
    return tqWrapperCreate<CTQConference>(conference, out);
}

void CTQConference::FinalRelease()
{
    ReleaseInviteeList();
    CTQWrapper::FinalRelease();
}

int CTQConference::ResolveUserID(const wchar_t *userId, std::wstring *dn)
{
    dn->clear();
    RKMM_HANDLE user = 0;
    if (int rc = TQConferenceGetUser(m_handle, &user))
        return rc;
    return g_userLookupCache.Lookup(user, userId ? userId : L"", dn);
}

template <class Send> HRESULT CTQConference::WithRecipient(BSTR userId, Send send)
{
    std::wstring dn;
    if (int rc = ResolveUserID(CTQTextIn(userId).get(), &dn)) {
        MapEngineError(rc);
        return E_FAIL;
    }
    return tqEngineResult(send(dn.c_str()), TqMapAlways);
}

template <class T> HRESULT CTQConference::Number(int(TQAPI *read)(RKMM_HANDLE, T *), long *out)
{
    const RKMM_HANDLE handle = m_handle;
    return tqEngineNumberOut<T>([&](T *v) { return read(handle, v); }, out, TqMapOnFailure);
}

template <class T>
HRESULT CTQConference::ContactNumber(int(TQAPI *read)(RKMM_HANDLE, RKMM_HANDLE, T *), ITQContact *contact,
                                     long *out)
{
    if (!out)
        return E_POINTER;
    *out = 0;
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    if (FAILED(hr))
        return hr;
    const RKMM_HANDLE handle = m_handle;
    return tqEngineNumberOut<T>([&](T *v) { return read(handle, other, v); }, out, TqMapOnFailure);
}

STDMETHODIMP CTQConference::GetName(BSTR *name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    MapEngineError(0);
    return tqTextOut(L"", 1, name);
}

STDMETHODIMP CTQConference::SetName(BSTR)
{
    return S_OK;
}

STDMETHODIMP CTQConference::IsLogged(long *logged)
{
    return Number(&TQIsConferenceLogged, logged);
}

STDMETHODIMP CTQConference::IsPublic(long *isPublic)
{
    return Answer(0, isPublic);
}

STDMETHODIMP CTQConference::MakePublic()
{
    return S_OK;
}

STDMETHODIMP CTQConference::MakePrivate()
{
    return S_OK;
}

STDMETHODIMP CTQConference::GetParticipantCount(long *count)
{
    return Number(&TQGetParticipantCount, count);
}

STDMETHODIMP CTQConference::GetParticipant(long index, ITQContact **contact)
{
    if (!contact)
        return E_POINTER;
    *contact = nullptr;
    RKMM_HANDLE handle = 0;
    int rc = TQGetParticipant(m_handle, (uint32_t)index, &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, false);
}

STDMETHODIMP CTQConference::AddParticipant(BSTR userId)
{
    return WithRecipient(userId, [&](const wchar_t *dn) { return TQAddConferenceRecipient(m_handle, dn, nullptr); });
}

STDMETHODIMP CTQConference::RemoveRecipient(BSTR userId)
{
    return WithRecipient(userId, [&](const wchar_t *dn) { return TQRemoveConferenceRecipient(m_handle, dn); });
}

STDMETHODIMP CTQConference::CreateMessage(ITQSendInstantMessage **message)
{
    if (!message)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQCreateMessage(m_handle, &handle);
    return tqWrapperFromEngine<CTQSendInstantMessage>(rc, handle, message, TqMapAlways, true);
}

STDMETHODIMP CTQConference::SendInvitation(ITQContact *contact, BSTR text)
{
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr
                      : tqEngineResult(TQAddConferenceContact(m_handle, other, CTQTextIn(text).get()), TqMapOnFailure);
}

STDMETHODIMP CTQConference::Close()
{
    // The engine keeps the conference as it is on the server; leaving is
    // Leave, LeaveTwoWay or Reject.
    tqEngineResult(TQCloseConference(&m_handle), TqMapAlways);
    return S_OK;
}

STDMETHODIMP CTQConference::Join()
{
    return tqEngineResult(TQJoinConference(m_handle, 0), TqMapAlways);
}

STDMETHODIMP CTQConference::Leave(long disconnected)
{
    // The engine gives up the conference through the held handle.
    return tqEngineResult(TQLeaveConference(&m_handle, 0, (int)disconnected), TqMapAlways);
}

STDMETHODIMP CTQConference::ConferenceIsEqual(ITQConference *other, long *equal)
{
    if (!equal)
        return E_POINTER;
    *equal = 0;
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(other, &handle);
    return FAILED(hr) ? hr : Answer(TQAreConferencesEqual(m_handle, handle), equal);
}

STDMETHODIMP CTQConference::SendTyping(long typing)
{
    return tqEngineResult(TQSendTyping(m_handle, (int)typing), TqMapAlways);
}

STDMETHODIMP CTQConference::AddContact(ITQContact *contact)
{
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr : tqEngineResult(TQAddConferenceContact(m_handle, other, nullptr), TqMapAlways);
}

STDMETHODIMP CTQConference::CreateFileObject(ITQFileTransfer **file)
{
    if (!file)
        return E_POINTER;
    *file = nullptr;
    RKMM_HANDLE handle = 0;
    const int rc = TQCreateFile(m_handle, &handle);
    // A success without a file fails too, and clears the last error.
    const TqLastErrorRule rule = !rc && !handle ? TqMapAlways : TqMapOnFailure;
    return tqWrapperFromEngine<CTQFileTransfer>(rc, handle, file, rule, true);
}

STDMETHODIMP CTQConference::Reject()
{
    return tqEngineResult(TQRejectConference(&m_handle), TqMapOnFailure);
}

STDMETHODIMP CTQConference::IsSecure(long *secure)
{
    return Number(&TQIsConferenceSecure, secure);
}

STDMETHODIMP CTQConference::GetInviteeCount(long *count)
{
    return Number(&TQGetInviteeCount, count);
}

STDMETHODIMP CTQConference::GetMaxParticipants(long *maximum)
{
    return Number(&TQGetParticipantLimit, maximum);
}

STDMETHODIMP CTQConference::IsConference(long *isConference)
{
    return Answer(TQIsConferenceInstantiated(m_handle), isConference);
}

STDMETHODIMP CTQConference::SetConference(ITQConference *other)
{
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(other, &handle);
    // This object takes over the conference the engine leaves in its handle.
    return FAILED(hr) ? hr : tqEngineResult(TQReplaceConference(handle, &m_handle), TqMapOnFailure);
}

STDMETHODIMP CTQConference::GetInviteeList(long *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    // A list fetched before and not released goes back first.
    ReleaseInviteeList();
    HRESULT hr = tqEngineResult(
        TQGetConferenceContacts(m_handle, &m_participants, &m_participantCount, &m_invitees, &m_inviteeCount),
        TqMapOnFailure);
    if (FAILED(hr)) {
        ReleaseInviteeList();
        return hr;
    }
    *count = (long)(m_inviteeCount + m_participantCount);
    return S_OK;
}

STDMETHODIMP CTQConference::GetInvitee(long index, ITQContact **contact, long *invitee)
{
    if (!contact || !invitee)
        return E_POINTER;
    *contact = nullptr;
    // Invitees come first, then participants; the engine checks the index.
    const bool isInvitee = index >= 0 && (uint32_t)index < m_inviteeCount;
    *invitee = isInvitee ? 1 : 0;
    const uint32_t entry = isInvitee ? (uint32_t)index : (uint32_t)index - m_inviteeCount;
    RKMM_HANDLE handle = 0;
    int rc = TQGetContactFromContactArray(isInvitee ? m_invitees : m_participants, entry, &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapOnFailure, false);
}

STDMETHODIMP CTQConference::ReleaseInviteeList()
{
    for (RKMM_HANDLE *array : {&m_invitees, &m_participants})
        if (*array)
            TQReleaseContactArray(array);
    m_invitees = m_participants = 0;
    m_inviteeCount = m_participantCount = 0;
    return S_OK;
}

STDMETHODIMP CTQConference::IsChat(long *chat)
{
    return Number(&TQIsConferenceChat, chat);
}

STDMETHODIMP CTQConference::IsBroadcast(long *broadcast)
{
    return Answer(TQIsConferenceBroadcast(m_handle), broadcast);
}

STDMETHODIMP CTQConference::RemoveContact(ITQContact *contact)
{
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr : tqEngineResult(TQRemoveConferenceContact(m_handle, other), TqMapAlways);
}

STDMETHODIMP CTQConference::GetGuid(BSTR *guid)
{
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOut([&](wchar_t *buffer, uint32_t size) { return TQGetConferenceGUID(handle, buffer, size); },
                           kGuidSize, TqMapAlways, guid);
}

STDMETHODIMP CTQConference::Ignore(ITQContact *contact, long ignore)
{
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr
                      : tqEngineResult(TQIgnoreConferenceParticipant(m_handle, other, (int)ignore), TqMapOnFailure);
}

STDMETHODIMP CTQConference::IsIgnored(ITQContact *contact, long *ignored)
{
    return ContactNumber(&TQIsConferenceParticipantIgnored, contact, ignored);
}

STDMETHODIMP CTQConference::GetChat(ITQChat **chat)
{
    if (!chat)
        return E_POINTER;
    *chat = nullptr;
    RKMM_HANDLE handle = 0;
    const int rc = TQGetConferenceChat(m_handle, &handle);
    return tqWrapperFromEngine<CTQChat>(rc, handle, chat, TqMapOnFailure, false);
}

STDMETHODIMP CTQConference::GetRights(long *rights)
{
    return Number(&TQGetConferenceRights, rights);
}

STDMETHODIMP CTQConference::GetContactRights(ITQContact *contact, long *rights)
{
    return ContactNumber(&TQGetConferenceContactRights, contact, rights);
}

STDMETHODIMP CTQConference::GetTopic(BSTR *topic)
{
    // An engine failure is recorded, but answers S_OK with no text.
    const RKMM_HANDLE handle = m_handle;
    HRESULT hr = tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) { return TQGetConferenceTopic(handle, buffer, size); }, kTopicSize,
        TqMapOnFailure, topic);
    return hr == E_FAIL ? S_OK : hr;
}

STDMETHODIMP CTQConference::SetTopic(BSTR topic)
{
    return tqEngineResult(TQSetConferenceTopic(m_handle, CTQTextIn(topic).get()), TqMapOnFailure);
}

STDMETHODIMP CTQConference::RemoveParticipant(ITQContact *contact, BSTR text)
{
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr
                      : tqEngineResult(TQRemoveConferenceParticipant(m_handle, other, CTQTextIn(text).get()),
                                       TqMapAlways);
}

STDMETHODIMP CTQConference::IsSystemBroadcast(long *systemBroadcast)
{
    return Answer(TQIsConferenceSystemBroadcast(m_handle), systemBroadcast);
}

STDMETHODIMP CTQConference::AddContactArray(ITQContact **contacts, long count)
{
    if (count < 0 || (count && !contacts))
        return E_INVALIDARG;
    // Every contact must be one of ours before the engine is asked.
    std::vector<RKMM_HANDLE> handles((size_t)count);
    for (long i = 0; i < count; ++i)
        if (FAILED(tqHandleOf(contacts[i], &handles[i])))
            return E_INVALIDARG;
    RKMM_HANDLE user = 0, array = 0;
    int rc = TQConferenceGetUser(m_handle, &user);
    if (!rc)
        rc = TQInitializeAttributeArray(user, &array);
    for (long i = 0; !rc && i < count; ++i)
        rc = TQAddContactToArray(array, handles[i]);
    uint32_t added = 0;
    if (!rc)
        rc = TQAddContactArrayToConference(m_handle, array, nullptr, nullptr, &added);
    if (array)
        TQReleaseAttributeArray(&array);
    return tqEngineResult(rc, TqMapAlways);
}

STDMETHODIMP CTQConference::IsInstantiated(long *instantiated)
{
    return IsConference(instantiated);
}

STDMETHODIMP CTQConference::LeaveTwoWay(BSTR)
{
    // The engine takes no text for this; the second argument is unused.
    return tqEngineResult(TQUninstantiate2WayConference(m_handle, 0), TqMapOnFailure);
}

STDMETHODIMP CTQConference::IsUserInvitedToConference(long *invited)
{
    const RKMM_HANDLE handle = m_handle;
    return tqEngineNumberOut<int>([&](int *v) { return TQIsUserInConference(handle, 1, v); }, invited,
                                  TqMapOnFailure);
}
