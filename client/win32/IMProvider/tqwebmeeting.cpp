// CDimdimMeeting: each member is one engine call on the session; a failure
// is recorded by MapWebConferencingError and answers E_FAIL.
#include "tqwebmeeting.h"

#include "tqproverror.h"

namespace {

// Meeting URLs: the engine writes at most this many characters, into a
// buffer one longer.
const uint32_t kUrlLength = 1024;

HRESULT MeetingResult(int rc)
{
    if (!rc)
        return S_OK;
    MapWebConferencingError(rc);
    return E_FAIL;
}

// A meeting URL that `read(buffer, length)` has the engine write.
template <class Read> HRESULT MeetingUrlOut(Read read, BSTR *out)
{
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t) {
            int rc = read(buffer, kUrlLength);
            if (rc)
                MapWebConferencingError(rc);
            return rc;
        },
        kUrlLength + 1, TqMapNever, out);
}

// A meeting URL that `read(notification handle, buffer, length)` has the
// engine write: a null notification passes as 0, an object that is not the
// provider's own notification is refused before the engine is asked.
template <class Read> HRESULT NoticeUrlOut(ITQNotification *notification, Read read, BSTR *out)
{
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(notification, &handle, true);
    if (FAILED(hr))
        return hr;
    return MeetingUrlOut([&](wchar_t *buffer, uint32_t length) { return read(handle, buffer, length); }, out);
}

} // namespace

void MapWebConferencingError(long code)
{
    static const TQErrorCode codes[] = {
        WebConferencingErrUnknown,           WebConferencingErrBadParam,
        WebConferencingErrAuthFailed,        WebConferencingErrServiceUnavailable,
        WebConferencingErrMeetingNotRunning, WebConferencingErrInvalidAttendeeKey,
        WebConferencingErrUnknown,
    };
    if (code >= 0xD301 && code <= 0xD307)
        SetProviderError(codes[code - 0xD301], code);
    else
        MapEngineError(code);
}

HRESULT tqWebMeetingCreate(ITQWebConferencing **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComObject<CDimdimMeeting> *obj = nullptr;
    if (FAILED(CComObject<CDimdimMeeting>::CreateInstance(&obj)))
        return E_FAIL;
    *out = obj;
    return S_OK;
}

STDMETHODIMP CDimdimMeeting::Initialize(BSTR url)
TQ_COM_TRY {
    // A second Initialize closes the session it replaces rather than
    // losing it.
    Deinitialize();
    CTQTextIn address(url);
    RKMM_HANDLE session = 0;
    int rc = DimdimInitialize(address.get(), &session);
    if (!rc)
        m_session = session;
    return MeetingResult(rc);
}
TQ_COM_CATCH

STDMETHODIMP CDimdimMeeting::Login(BSTR user, BSTR password, BSTR group)
TQ_COM_TRY {
    CTQTextIn name(user), secret(password), team(group);
    return MeetingResult(DimdimLogin(m_session, name.get(), secret.get(), team.get()));
}
TQ_COM_CATCH

STDMETHODIMP CDimdimMeeting::Logout()
TQ_COM_TRY {
    return MeetingResult(DimdimLogout(m_session));
}
TQ_COM_CATCH

STDMETHODIMP CDimdimMeeting::StartMeeting(ITQNotification *notification, BSTR attendeeKey, BSTR *url)
TQ_COM_TRY {
    CTQTextIn key(attendeeKey);
    return NoticeUrlOut(
        notification,
        [&](RKMM_HANDLE notice, wchar_t *buffer, uint32_t length) {
            return DimdimStartMeeting(m_session, key.get(), buffer, length, notice);
        },
        url);
}
TQ_COM_CATCH

STDMETHODIMP CDimdimMeeting::JoinMeeting(ITQNotification *notification, BSTR displayName, BSTR *url)
TQ_COM_TRY {
    CTQTextIn name(displayName);
    return NoticeUrlOut(
        notification,
        [&](RKMM_HANDLE notice, wchar_t *buffer, uint32_t length) {
            return DimdimJoinMeeting(notice, name.get(), buffer, length);
        },
        url);
}
TQ_COM_CATCH

STDMETHODIMP CDimdimMeeting::GetAttendeeURL(BSTR *url)
TQ_COM_TRY {
    return MeetingUrlOut(
        [&](wchar_t *buffer, uint32_t length) { return DimdimGetAttendeeURL(m_session, buffer, length); }, url);
}
TQ_COM_CATCH

STDMETHODIMP CDimdimMeeting::IsMeetingRunning(long *running)
TQ_COM_TRY {
    if (!running)
        return E_FAIL;
    *running = 0;
    uint32_t value = 0;
    HRESULT hr = MeetingResult(DimdimCheckMeeting(m_session, &value));
    if (SUCCEEDED(hr))
        *running = (long)value;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CDimdimMeeting::EndMeeting()
TQ_COM_TRY {
    return MeetingResult(DimdimEndMeeting(m_session));
}
TQ_COM_CATCH

STDMETHODIMP CDimdimMeeting::SetDisplayName(BSTR name)
TQ_COM_TRY {
    CTQTextIn text(name);
    return MeetingResult(DimdimSetDisplayName(m_session, text.get()));
}
TQ_COM_CATCH

STDMETHODIMP CDimdimMeeting::Deinitialize()
TQ_COM_TRY {
    if (m_session)
        DimdimDeinitialize(&m_session);
    m_session = 0;
    return S_OK;
}
TQ_COM_CATCH
