// CTQConference: membership, invitations, state flags, topic and rights of
// one conversation. Each member records engine results as the provider's
// last error by its own rule (every result, or failures only); the few
// engine questions that cannot fail pass the engine's answer on as is.
#include "tqconference.h"

#include <algorithm>
#include <vector>

#include "tqchat.h"
#include "tqcontact.h"
#include "tqfiletransfer.h"
#include "tqlookup.h"
#include "tqmessage.h"
#include "tqproverror.h"

namespace {

// Capacity GetGuid passes to its text helper; the topic has its own, smaller one below.
const uint32_t kGuidSize = 256;
const uint32_t kTopicSize = 64;

// A flag the engine gives as its return value, passed on as is.
HRESULT Answer(int value, long *out)
{
    // Callers evaluate the engine call as an argument, so the engine has already been asked by the
    // time a null `out` is turned away. Nothing here touches the last error.
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

} // namespace

HRESULT tqConferenceCreate(RKMM_HANDLE conference, ITQConference **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQConference>(conference, out, owner);
}

void CTQConference::FinalRelease()
{
    // The contact arrays go back before the base class does its own teardown. ReleaseInviteeList
    // skips arrays that are zero, so this holds whether the client released the list, never
    // fetched it, or left it open.
    ReleaseInviteeList();
    CTQWrapper::FinalRelease();
}

int CTQConference::ResolveUserID(const wchar_t *userId, std::wstring *dn)
{
    // Cleared first, so a failure to get the user leaves an empty DN, not the caller's old text.
    // The lookup needs the engine user behind this conference, hence the two steps; the first
    // nonzero result is returned unchanged. A null id is looked up as an empty one.
    dn->clear();
    RKMM_HANDLE user = 0;
    if (int rc = TQConferenceGetUser(m_handle, &user))
        return rc;
    return tqLookupUserId(m_owner, user, userId ? userId : L"", dn);
}

// Shared path of AddParticipant and RemoveRecipient: `send` runs only once the id has a DN, and
// the DN lives in this frame until the engine call returns. Both failures end up in the last
// error, but a failed lookup answers plain E_FAIL, while a failed send answers what tqEngineResult
// makes of the engine code.
template <class Send> HRESULT CTQConference::WithRecipient(BSTR userId, Send send)
{
    std::wstring dn;
    if (int rc = ResolveUserID(CTQTextIn(userId).get(), &dn)) {
        MapEngineError(rc);
        return E_FAIL;
    }
    return tqEngineResult(send(dn.c_str()), TqMapAlways);
}

// T is deduced from the third parameter of the engine export, so IsIgnored and GetContactRights
// can pass exports with different number types. The output is zeroed before the contact is
// checked: a contact without a usable handle leaves 0 in `out`, returns the error of tqHandleOf
// and never reaches the engine.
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
TQ_COM_TRY {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    // The engine is not asked for a name, yet the call counts as an engine success: an earlier
    // last error is replaced by result 0, and the caller gets an empty text.
    MapEngineError(0);
    return tqTextCopy(L"", 0, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::SetName(BSTR)
TQ_COM_TRY {
    // The name is dropped and success reported; GetName goes on answering an empty text.
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsLogged(long *logged)
TQ_COM_TRY {
    // With TqMapOnFailure a success leaves an earlier last error standing, so a client must look
    // at the HRESULT before it reads the last error.
    return tqHandleNumberOut(&TQIsConferenceLogged, m_handle, logged, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsPublic(long *isPublic)
TQ_COM_TRY {
    // A constant answer: MakePublic and MakePrivate succeed without changing anything, so this
    // stays 0 after either.
    return Answer(0, isPublic);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::MakePublic()
TQ_COM_TRY {
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::MakePrivate()
TQ_COM_TRY {
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetParticipantCount(long *count)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetParticipantCount, m_handle, count, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetParticipant(long index, ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    *contact = nullptr;
    RKMM_HANDLE handle = 0;
    // The index is not checked here. A negative one wraps, -1 becoming 4294967295, and the
    // engine's result decides the outcome.
    int rc = TQGetParticipant(m_handle, (uint32_t)index, &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, false, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::AddParticipant(BSTR userId)
TQ_COM_TRY {
    return WithRecipient(userId, [&](const wchar_t *dn) { return TQAddConferenceRecipient(m_handle, dn, nullptr); });
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::RemoveRecipient(BSTR userId)
TQ_COM_TRY {
    return WithRecipient(userId, [&](const wchar_t *dn) { return TQRemoveConferenceRecipient(m_handle, dn); });
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::CreateMessage(ITQSendInstantMessage **message)
TQ_COM_TRY {
    if (!message)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQCreateMessage(m_handle, &handle);
    return tqWrapperFromEngine<CTQSendInstantMessage>(rc, handle, message, TqMapAlways, true, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::SendInvitation(ITQContact *contact, BSTR text)
TQ_COM_TRY {
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    // Same engine call as AddContact, with two differences: the invitation text goes along, and
    // only failures are recorded. AddContact passes no text and records successes too.
    return FAILED(hr) ? hr
                      : tqEngineResult(TQAddConferenceContact(m_handle, other, CTQTextIn(text).get()), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::Close()
TQ_COM_TRY {
    // The engine keeps the conference as it is on the server; leaving is
    // Leave, LeaveTwoWay or Reject.
    tqEngineResult(TQCloseConference(&m_handle), TqMapAlways);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::Join()
TQ_COM_TRY {
    // Unlike Close, Leave and Reject, joining passes the handle by value, so m_handle stays as it
    // is.
    return tqEngineResult(TQJoinConference(m_handle, 0), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::Leave(long disconnected)
TQ_COM_TRY {
    // The engine gives up the conference through the held handle.
    return tqEngineResult(TQLeaveConference(&m_handle, 0, (int)disconnected), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::ConferenceIsEqual(ITQConference *other, long *equal)
TQ_COM_TRY {
    // `equal` is zeroed before the other object is examined, so an object without a usable handle
    // yields its error together with 0.
    if (!equal)
        return E_POINTER;
    *equal = 0;
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(other, &handle);
    return FAILED(hr) ? hr : Answer(TQAreConferencesEqual(m_handle, handle), equal);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::SendTyping(long typing)
TQ_COM_TRY {
    return tqEngineResult(TQSendTyping(m_handle, (int)typing), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::AddContact(ITQContact *contact)
TQ_COM_TRY {
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr : tqEngineResult(TQAddConferenceContact(m_handle, other, nullptr), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::CreateFileObject(ITQFileTransfer **file)
TQ_COM_TRY {
    if (!file)
        return E_POINTER;
    *file = nullptr;
    RKMM_HANDLE handle = 0;
    // The result is kept apart from the wrapping because the rule depends on both values: result 0
    // with handle 0 gives TqMapAlways, result 0 with a real handle gives TqMapOnFailure and leaves
    // the last error alone, and a nonzero result is recorded under TqMapOnFailure.
    const int rc = TQCreateFile(m_handle, &handle);
    // A success without a file fails too, and clears the last error.
    const TqLastErrorRule rule = !rc && !handle ? TqMapAlways : TqMapOnFailure;
    return tqWrapperFromEngine<CTQFileTransfer>(rc, handle, file, rule, true, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::Reject()
TQ_COM_TRY {
    // The handle goes by address as in Leave, so later calls use whatever value the engine leaves
    // in m_handle. Here only failures are recorded.
    return tqEngineResult(TQRejectConference(&m_handle), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsSecure(long *secure)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQIsConferenceSecure, m_handle, secure, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetInviteeCount(long *count)
TQ_COM_TRY {
    // Asks the engine afresh and neither needs nor changes the list held by GetInviteeList.
    // GetInviteeList's own count differs in meaning: it adds the participants.
    return tqHandleNumberOut(&TQGetInviteeCount, m_handle, count, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetMaxParticipants(long *maximum)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetParticipantLimit, m_handle, maximum, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsConference(long *isConference)
TQ_COM_TRY {
    return Answer(TQIsConferenceInstantiated(m_handle), isConference);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::SetConference(ITQConference *other)
TQ_COM_TRY {
    // The other conference's handle is passed by value from a local copy, so this call does not
    // alter the other object's member; only this object's m_handle can change.
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(other, &handle);
    // This object takes over the conference the engine leaves in its handle.
    return FAILED(hr) ? hr : tqEngineResult(TQReplaceConference(handle, &m_handle), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetInviteeList(long *count)
TQ_COM_TRY {
    if (!count)
        return E_POINTER;
    *count = 0;
    // A list fetched before and not released goes back first.
    ReleaseInviteeList();
    // The engine fills participants first and invitees second, the reverse of the order GetInvitee
    // walks them in. Swapping the pairs would compile, since the types match, and would report
    // each person under the wrong kind.
    HRESULT hr = tqEngineResult(
        TQGetConferenceContacts(m_handle, &m_participants, &m_participantCount, &m_invitees, &m_inviteeCount),
        TqMapOnFailure);
    // Whatever the engine filled in before failing is given back and the counts return to zero, so
    // a later GetInvitee cannot work from half a list.
    if (FAILED(hr)) {
        ReleaseInviteeList();
        return hr;
    }
    *count = (long)(m_inviteeCount + m_participantCount);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetInvitee(long index, ITQContact **contact, long *invitee)
TQ_COM_TRY {
    // Works on the arrays of the last GetInviteeList call, which must come first. Without it both
    // counts are 0, and each index is passed on against a zero participant array.
    if (!contact || !invitee)
        return E_POINTER;
    *contact = nullptr;
    // Invitees come first, then participants; the engine checks the index.
    const bool isInvitee = index >= 0 && (uint32_t)index < m_inviteeCount;
    *invitee = isInvitee ? 1 : 0;
    // With 2 invitees and 3 participants the list runs from 0 to 4: index 1 is invitee 1, index 2
    // is participant 0 and index 4 is participant 2. Index 5 becomes participant entry 3, one past
    // the end, for the engine to refuse.
    const uint32_t entry = isInvitee ? (uint32_t)index : (uint32_t)index - m_inviteeCount;
    RKMM_HANDLE handle = 0;
    int rc = TQGetContactFromContactArray(isInvitee ? m_invitees : m_participants, entry, &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapOnFailure, false, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::ReleaseInviteeList()
TQ_COM_TRY {
    // May be called repeatedly: zero arrays are skipped, and handles and counts are reset
    // together, so they never describe different lists. The engine's release results are ignored
    // and the answer is S_OK.
    for (RKMM_HANDLE *array : {&m_invitees, &m_participants})
        if (*array)
            TQReleaseContactArray(array);
    m_invitees = m_participants = 0;
    m_inviteeCount = m_participantCount = 0;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsChat(long *chat)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQIsConferenceChat, m_handle, chat, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsBroadcast(long *broadcast)
TQ_COM_TRY {
    return Answer(TQIsConferenceBroadcast(m_handle), broadcast);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::RemoveContact(ITQContact *contact)
TQ_COM_TRY {
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr : tqEngineResult(TQRemoveConferenceContact(m_handle, other), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetGuid(BSTR *guid)
TQ_COM_TRY {
    return tqHandleTextOut(&TQGetConferenceGUID, m_handle, kGuidSize, TqMapAlways, guid);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::Ignore(ITQContact *contact, long ignore)
TQ_COM_TRY {
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr
                      : tqEngineResult(TQIgnoreConferenceParticipant(m_handle, other, (int)ignore), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsIgnored(ITQContact *contact, long *ignored)
TQ_COM_TRY {
    return ContactNumber(&TQIsConferenceParticipantIgnored, contact, ignored);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetChat(ITQChat **chat)
TQ_COM_TRY {
    if (!chat)
        return E_POINTER;
    *chat = nullptr;
    RKMM_HANDLE handle = 0;
    const int rc = TQGetConferenceChat(m_handle, &handle);
    return tqWrapperFromEngine<CTQChat>(rc, handle, chat, TqMapOnFailure, false, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetRights(long *rights)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetConferenceRights, m_handle, rights, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetContactRights(ITQContact *contact, long *rights)
TQ_COM_TRY {
    return ContactNumber(&TQGetConferenceContactRights, contact, rights);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::GetTopic(BSTR *topic)
TQ_COM_TRY {
    // An engine failure is recorded, but answers S_OK with a null text.
    return tqHandleTextOrKeepAnySize(&TQGetConferenceTopic, m_handle, kTopicSize, topic);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::SetTopic(BSTR topic)
TQ_COM_TRY {
    // The CTQTextIn temporary lives until the end of the full expression, so its text stays valid
    // throughout the engine call.
    return tqEngineResult(TQSetConferenceTopic(m_handle, CTQTextIn(topic).get()), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::RemoveParticipant(ITQContact *contact, BSTR text)
TQ_COM_TRY {
    // The three removals use different engine exports: RemoveRecipient takes a user id and
    // resolves it, RemoveContact takes a contact, and this one takes a contact and a text.
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr
                      : tqEngineResult(TQRemoveConferenceParticipant(m_handle, other, CTQTextIn(text).get()),
                                       TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsSystemBroadcast(long *systemBroadcast)
TQ_COM_TRY {
    return Answer(TQIsConferenceSystemBroadcast(m_handle), systemBroadcast);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::AddContactArray(ITQContact **contacts, long count)
TQ_COM_TRY {
    // A count of 0 is accepted even with a null pointer; the engine then gets an empty array.
    if (count < 0 || (count && !contacts))
        return E_INVALIDARG;
    // Every contact must be one of ours before the engine is asked.
    std::vector<RKMM_HANDLE> handles((size_t)count);
    // A bad entry answers E_INVALIDARG whatever tqHandleOf said, unlike the single-contact
    // methods, which return its error.
    for (long i = 0; i < count; ++i)
        if (FAILED(tqHandleOf(contacts[i], &handles[i])))
            return E_INVALIDARG;
    // No engine array exists until allocation and checks are done, so the returns above have
    // nothing to release.
    RKMM_HANDLE user = 0, array = 0;
    int rc = TQConferenceGetUser(m_handle, &user);
    if (!rc)
        rc = TQInitializeAttributeArray(user, &array);
    // The first nonzero result stops the chain. If the second of three contacts fails, the third
    // is not added and the conference call is skipped, but the array is still released and that
    // result is the one recorded.
    for (long i = 0; !rc && i < count; ++i)
        rc = TQAddContactToArray(array, handles[i]);
    uint32_t added = 0;
    if (!rc)
        rc = TQAddContactArrayToConference(m_handle, array, nullptr, nullptr, &added);
    // Reached on success and failure alike; only an array that was really made is released.
    if (array)
        TQReleaseAttributeArray(&array);
    return tqEngineResult(rc, TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsInstantiated(long *instantiated)
TQ_COM_TRY {
    // Another name for IsConference, with the same null check and the same engine question.
    return IsConference(instantiated);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::LeaveTwoWay(BSTR)
TQ_COM_TRY {
    // The engine takes no text for this; the second argument is unused.
    return tqEngineResult(TQUninstantiate2WayConference(m_handle, 0), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQConference::IsUserInvitedToConference(long *invited)
TQ_COM_TRY {
    const RKMM_HANDLE handle = m_handle;
    // The export takes an extra argument between handle and output, so it does not fit
    // tqHandleNumberOut and is wrapped in a lambda that fixes that argument at 1.
    return tqEngineNumberOut<int>([&](int *v) { return TQIsUserInConference(handle, 1, v); }, invited,
                                  TqMapOnFailure);
}
TQ_COM_CATCH
