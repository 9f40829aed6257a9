// CTQArcSessionSummary: the hit's fields, the participants' names and the
// session behind the hit.
#include "tqarcsummary.h"

#include <string>

#include "tqarcsession.h"
#include "tqarcwrap.h"

namespace {

// The engine's capacity for a name or the summary text, and the buffer
// that holds it (two spare characters, cleared).
const uint32_t kNameCapacity = 500;
const size_t kNameBuffer = kNameCapacity + 2;

using ParticipantText = int(TQAPI *)(RKMM_HANDLE, uint32_t, void *, uint32_t);

// One participant text into a cleared buffer.
int ParticipantField(ParticipantText getter, RKMM_HANDLE hit, LONG index, std::wstring &text)
{
    wchar_t buffer[kNameBuffer] = {};
    const int rc = getter(hit, (uint32_t)index, buffer, kNameCapacity);
    text.assign(buffer, wcsnlen(buffer, kNameBuffer));
    return rc;
}

} // namespace

TQSessionType tqArcSessionTypeFromEngine(uint32_t type)
{
    switch (type) {
    case 2:
        return TQSessionChat;
    case 3:
        return TQSessionBroadcast;
    case 4:
        return TQSessionSystemBroadcast;
    case 6:
        return TQSessionFileDownload;
    default:
        return TQSessionConversation;
    }
}

STDMETHODIMP CTQArcSessionSummary::GetStartTime(DATE *time)
TQ_COM_TRY {
    return tqArcTime(&TQArcGetSessionStartTime, m_handle, time);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionSummary::GetEndTime(DATE *)
TQ_COM_TRY {
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionSummary::GetParticipantCount(LONG *count)
TQ_COM_TRY {
    return tqArcNumber(&TQArcGetParticipantCount, m_handle, count);
}
TQ_COM_CATCH

// The full name; without one "first last", the last name alone, or the
// participant's id.
STDMETHODIMP CTQArcSessionSummary::GetParticipantID(LONG index, BSTR *name)
TQ_COM_TRY {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    std::wstring full, last, first;
    int rc = ParticipantField(&TQArcGetParticipantFullName, m_handle, index, full);
    if (rc != kFieldMissing) {
        // Any other failure (a bad index among them) is a failure, not an
        // empty name.
        HRESULT hr = tqEngineResult(rc, TqMapOnFailure);
        return FAILED(hr) ? hr : tqTextCopy(full, name);
    }
    rc = ParticipantField(&TQArcGetParticipantLastName, m_handle, index, last);
    if (rc == kFieldMissing) {
        std::wstring id;
        HRESULT hr = tqEngineResult(ParticipantField(&TQArcGetParticipant, m_handle, index, id), TqMapOnFailure);
        return FAILED(hr) ? hr : tqTextCopy(id, name);
    }
    HRESULT hr = tqEngineResult(rc, TqMapOnFailure);
    if (FAILED(hr))
        return hr;
    // Without a first name the last name stands alone.
    if (ParticipantField(&TQArcGetParticipantFirstName, m_handle, index, first) != 0)
        return tqTextCopy(last, name);
    return tqTextCopy(first + L" " + last, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionSummary::GetText(BSTR *text)
TQ_COM_TRY {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    wchar_t buffer[kNameCapacity] = {};
    HRESULT hr = tqEngineResult(TQArcGetSummaryText(m_handle, buffer, kNameCapacity), TqMapOnFailure);
    return FAILED(hr) ? hr : tqTextOut(buffer, kNameCapacity, text);
}
TQ_COM_CATCH

// The engine fetches the whole session from the archive service.
STDMETHODIMP CTQArcSessionSummary::GetSession(ITQArcSession **session)
TQ_COM_TRY {
    if (!session)
        return E_POINTER;
    *session = nullptr;
    RKMM_HANDLE handle = 0;
    const int rc = TQArcGetSession(m_handle, &handle);
    return tqArcWrap<CTQArcSession>(rc, handle, session, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionSummary::GetType(TQSessionType *type)
TQ_COM_TRY {
    return tqArcNumber(&TQArcGetConferenceType, m_handle, type, &tqArcSessionTypeFromEngine);
}
TQ_COM_CATCH
