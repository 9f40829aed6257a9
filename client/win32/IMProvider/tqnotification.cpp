// CTQNotification. Contacts, texts and attributes record every engine
// result as the last error; type and sending record failures only.
#include "tqnotification.h"

#include "tqcontact.h"
#include "tqmsgtext.h"
#include "tqproverror.h"

// Turns calls on a notification object into engine calls on its handle, and engine results into
// HRESULTs. Contacts are first resolved to their own engine handles, and alternative texts go
// through the message-text helpers, which convert between plain text and RTF. A named attribute is
// read in two steps, its size and then its value. The invitation text members never reach the
// engine and answer E_FAIL.
HRESULT tqNotificationCreate(RKMM_HANDLE notification, ITQNotification **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQNotification>(notification, out, owner);
}

STDMETHODIMP CTQNotification::AddContact(ITQContact *contact)
TQ_COM_TRY {
    RKMM_HANDLE other = 0;
    // An object that yields no handle ends the call with that error, before the engine is asked.
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr : tqEngineResult(TQNotificationAddContact(m_handle, other), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::RemoveContact(ITQContact *contact)
TQ_COM_TRY {
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr : tqEngineResult(TQNotificationRemoveContact(m_handle, other), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::SetType(TQNotificationType type)
TQ_COM_TRY {
    return tqEngineResult(TQNotificationSetType(m_handle, (uint16_t)type), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::GetType(TQNotificationType *type)
TQ_COM_TRY {
    if (!type)
        return E_POINTER;
    long value = 0;
    // The engine writes a 16-bit number, widened to long on the way. `type` is assigned before the
    // result is looked at, so it is written on failure too.
    HRESULT hr = tqEngineNumberOut<uint16_t>([&](uint16_t *v) { return TQNotificationGetType(m_handle, v); },
                                             &value, TqMapOnFailure);
    *type = (TQNotificationType)value;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::Send()
TQ_COM_TRY {
    return tqEngineResult(TQNotificationSend(m_handle), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::SetAltText(TQTextFormat format, BSTR text)
TQ_COM_TRY {
    return tqMessageTextIn(m_handle, &TQNotificationSetAlternativeMessageTextAndType, format, text);
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::GetAltText(TQTextFormat format, BSTR *text)
TQ_COM_TRY {
    return tqMessageTextOut(m_handle, &TQNotificationGetAlternateMessageSize, &TQNotificationGetAlternateMessageText,
                            format, text);
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::SetInviteText(BSTR)
TQ_COM_TRY {
    // The invitation text travels as the alternative text.
    return E_FAIL;
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::GetInviteText(BSTR *text)
TQ_COM_TRY {
    // A null pointer is tolerated because the answer is E_FAIL either way.
    if (text)
        *text = nullptr;
    return E_FAIL;
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::GetAttribute(BSTR name, BSTR *value)
TQ_COM_TRY {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    const CTQTextIn key(name);
    uint32_t size = 0;
    // Only a failure is recorded here: after a success the read below records its own result,
    // whichever it is.
    HRESULT hr = tqEngineResult(TQNotificationGetUserAttributeValueSize(m_handle, key.get(), &size), TqMapOnFailure);
    if (FAILED(hr))
        return hr;
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t capacity) {
            return TQNotificationGetUserAttributeValue(handle, key.get(), buffer, capacity);
        },
        size + 2, TqMapAlways, value);
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::SetAttribute(BSTR name, BSTR value)
TQ_COM_TRY {
    // Both converted texts are temporaries that live until the end of this statement, so their
    // pointers hold during the engine call.
    return tqEngineResult(
        TQNotificationSetUserAttribute(m_handle, CTQTextIn(name).get(), CTQTextIn(value).get()), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQNotification::GetSender(ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    // The result is not tested here. It goes with the handle to the helper, which records it and
    // makes the contact object.
    int rc = TQNotificationGetSender(m_handle, &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, true, m_owner);
}
TQ_COM_CATCH
