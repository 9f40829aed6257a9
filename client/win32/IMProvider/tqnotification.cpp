// CTQNotification. Contacts, texts and attributes record every engine
// result as the last error; type and sending record failures only.
#include "tqnotification.h"

#include "tqcontact.h"
#include "tqmsgtext.h"
#include "tqproverror.h"

HRESULT tqNotificationCreate(RKMM_HANDLE notification, ITQNotification **out)
{
    return tqWrapperCreate<CTQNotification>(notification, out);
}

STDMETHODIMP CTQNotification::AddContact(ITQContact *contact)
{
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr : tqEngineResult(TQNotificationAddContact(m_handle, other), TqMapAlways);
}

STDMETHODIMP CTQNotification::RemoveContact(ITQContact *contact)
{
    RKMM_HANDLE other = 0;
    HRESULT hr = tqHandleOf(contact, &other);
    return FAILED(hr) ? hr : tqEngineResult(TQNotificationRemoveContact(m_handle, other), TqMapAlways);
}

STDMETHODIMP CTQNotification::SetType(TQNotificationType type)
{
    return tqEngineResult(TQNotificationSetType(m_handle, (uint16_t)type), TqMapOnFailure);
}

STDMETHODIMP CTQNotification::GetType(TQNotificationType *type)
{
    if (!type)
        return E_POINTER;
    long value = 0;
    HRESULT hr = tqEngineNumberOut<uint16_t>([&](uint16_t *v) { return TQNotificationGetType(m_handle, v); },
                                             &value, TqMapOnFailure);
    *type = (TQNotificationType)value;
    return hr;
}

STDMETHODIMP CTQNotification::Send()
{
    return tqEngineResult(TQNotificationSend(m_handle), TqMapOnFailure);
}

STDMETHODIMP CTQNotification::SetAltText(TQTextFormat format, BSTR text)
{
    return tqMessageTextIn(m_handle, &TQNotificationSetAlternativeMessageTextAndType, format, text);
}

STDMETHODIMP CTQNotification::GetAltText(TQTextFormat format, BSTR *text)
{
    return tqMessageTextOut(m_handle, &TQNotificationGetAlternateMessageSize, &TQNotificationGetAlternateMessageText,
                            format, text);
}

STDMETHODIMP CTQNotification::SetInviteText(BSTR)
{
    // The invitation text travels as the alternative text.
    return E_FAIL;
}

STDMETHODIMP CTQNotification::GetInviteText(BSTR *text)
{
    if (text)
        *text = nullptr;
    return E_FAIL;
}

STDMETHODIMP CTQNotification::GetAttribute(BSTR name, BSTR *value)
{
    if (!value)
        return E_POINTER;
    *value = nullptr;
    const CTQTextIn key(name);
    uint32_t size = 0;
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

STDMETHODIMP CTQNotification::SetAttribute(BSTR name, BSTR value)
{
    return tqEngineResult(
        TQNotificationSetUserAttribute(m_handle, CTQTextIn(name).get(), CTQTextIn(value).get()), TqMapAlways);
}

STDMETHODIMP CTQNotification::GetSender(ITQContact **contact)
{
    if (!contact)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQNotificationGetSender(m_handle, &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, true);
}
