// The message objects. The sender's texts are read through a contact
// handle the engine gives for the call and takes back before the answer.
#include "tqmessage.h"

#include "tqconference.h"
#include "tqcontact.h"
#include "tqconvert.h"
#include "tqmsgtext.h"
#include "tqproverror.h"

namespace {

const uint32_t kMessageSenderSize = 256;

} // namespace

template <class Itf> STDMETHODIMP CMessageGuts<Itf>::GetText(TQTextFormat format, BSTR *text)
TQ_COM_TRY {
    return tqMessageTextOut(this->m_handle, &TQGetMessageSize, &TQGetMessageText, format, text);
}
TQ_COM_CATCH

template <class Itf> STDMETHODIMP CMessageGuts<Itf>::GetConference(ITQConference **conference)
TQ_COM_TRY {
    if (!conference)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQGetMessageConference(this->m_handle, &handle);
    // The wrapper's result is dropped and the call answers S_OK even when the engine fails, so a
    // caller cannot tell from the HRESULT whether a conference came back.
    tqWrapperFromEngine<CTQConference>(rc, handle, conference, TqMapAlways, true, m_owner);
    return S_OK;
}
TQ_COM_CATCH

template class CMessageGuts<ITQSendInstantMessage>;
// The member bodies are in this source file, so each interface the template serves has to be
// instantiated here; another one would need its own line to link.
template class CMessageGuts<ITQReceiveInstantMessage>;

HRESULT tqSendInstantMessageCreate(RKMM_HANDLE message, ITQSendInstantMessage **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQSendInstantMessage>(message, out, owner);
}

HRESULT tqReceiveInstantMessageCreate(RKMM_HANDLE message, ITQReceiveInstantMessage **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQReceiveInstantMessage>(message, out, owner);
}

STDMETHODIMP CTQSendInstantMessage::Send()
TQ_COM_TRY {
    return tqEngineResult(TQSendMessage(m_handle), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQSendInstantMessage::SetText(TQTextFormat format, BSTR text)
TQ_COM_TRY {
    return tqMessageTextIn(m_handle, &TQSetMessageTextAndType, format, text);
}
TQ_COM_CATCH

STDMETHODIMP CTQReceiveInstantMessage::GetSenderDN(BSTR *dn)
TQ_COM_TRY {
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) {
            // A message without a sender contact still names the sender's DN.
            RKMM_HANDLE sender = 0;
            // Any failure to get the contact leads to the DN stored with the message, after giving
            // back a handle that may have come with the failure.
            if (TQGetSender(handle, &sender)) {
                if (sender)
                    TQReleaseContact(&sender);
                return TQGetSenderDN(handle, buffer, size);
            }
            // The DN is copied into the buffer before the contact is released, and the release
            // happens whether or not the read succeeded.
            int rc = TQGetContactDN(sender, buffer, size);
            if (sender)
                TQReleaseContact(&sender);
            return rc;
        },
        kMessageSenderSize, TqMapOnFailure, dn);
}
TQ_COM_CATCH

STDMETHODIMP CTQReceiveInstantMessage::GetSenderName(BSTR *name)
TQ_COM_TRY {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    RKMM_HANDLE sender = 0;
    // Unlike GetSenderDN, there is no second source here: without the contact the engine's failure
    // is the answer.
    if (int rc = TQGetSender(m_handle, &sender)) {
        CTQWrapper<&TQReleaseContact>::ReleaseHandle(sender);
        return tqEngineResult(rc, TqMapAlways);
    }
    // The display name, else the full name, else the contact's id.
    wchar_t buffer[kMessageSenderSize] = {};
    int rc = 0;
    // The text, not the result, ends the search. If the display name is empty and the full name is
    // "Ann", the id is not asked for. Clearing the first character keeps an earlier attempt's text
    // from counting for the next.
    for (auto read : {&TQGetContactDisplayName, &TQGetContactFullName, &TQGetDisplayContactID}) {
        buffer[0] = 0;
        rc = read(sender, buffer, kMessageSenderSize);
        // Recorded on each pass, so the last error is that of the last name tried.
        MapEngineError(rc);
        if (buffer[0])
            break;
    }
    CTQWrapper<&TQReleaseContact>::ReleaseHandle(sender);
    // Here rc belongs to the last name tried: a failing result gives E_FAIL even if text arrived,
    // while three empty names with a final 0 go on to tqTextOut as empty text.
    return rc ? E_FAIL : tqTextOut(buffer, kMessageSenderSize, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQReceiveInstantMessage::GetDateTime(DATE *time)
TQ_COM_TRY {
    if (!time)
        return E_POINTER;
    *time = 0;
    uint32_t seconds = 0;
    // The result is not looked at; if the engine writes nothing, the 0 set above is what gets
    // converted.
    TQGetMessageGMT(m_handle, &seconds);
    return GmtSecondsToDate(seconds, time);
}
TQ_COM_CATCH

STDMETHODIMP CTQReceiveInstantMessage::GetSender(ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQGetSender(m_handle, &handle);
    // The handle is passed on to the wrapper call and not released here, unlike in the two members
    // that only read texts from it.
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, true, m_owner);
}
TQ_COM_CATCH
