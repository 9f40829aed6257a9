// The automation contact object (see apiobjects.h).
#include "apiobjects.h"
#include "core/proverrorhook.h"

#include "core/tqrestext.h"
#include "provcalls.h"

// Wraps a provider contact for automation callers and turns its properties into COM out values.
// Make builds a wrapper around a contact, and the plain text getters pass a provider function to
// Text, which reads it and hands the result to ApiOutText. There an empty text becomes a null BSTR
// with S_OK, while any other is copied into a BSTR that the caller must free. The getters refuse a
// null out pointer with E_INVALIDARG before they look at the contact, and a wrapper without a
// contact answers E_FAIL.
HRESULT ApiOutText(const _bstr_t &text, BSTR *out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!text.length())
        return S_OK;
    *out = SysAllocStringLen(text, text.length());
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTQCContact::Make(ITQContact *contact, ITQCContact2 **out)
{
    CComObject<CTQCContact> *object = nullptr;
    if (FAILED(CComObject<CTQCContact>::CreateInstance(&object)))
        return E_FAIL;
    object->SetContact(contact);
    HRESULT hr = object->QueryInterface(IID_ITQCContact2, reinterpret_cast<void **>(out));
    object->Release();
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

// The `read` function picks the property, so the checks stand here once for all the text getters.
// The out value is cleared before the contact is tested, so a caller that gets E_FAIL holds null
// and not a stale pointer.
HRESULT CTQCContact::Text(_bstr_t (*read)(ITQContact *), BSTR *out) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!m_contact)
        return E_FAIL;
    return ApiOutText(read(m_contact), out);
}
TQ_COM_CATCH

STDMETHODIMP CTQCContact::GetAvailability(TQCPresenceState *state, BSTR *status) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    if (!state || !status)
        return E_INVALIDARG;
    *status = nullptr;
    if (!m_contact)
        return E_FAIL;
    long s = ProvContactGetAvailability(m_contact);
    _bstr_t text = ProvContactGetAvailabilityText(m_contact);
    // The states of the type library; Blocked (4) and anything unknown
    // leave the caller's state as it was.
    static const struct {
        long state;
        UINT name;
    } kNames[] = {{0, 456}, {1, 175}, {2, 176}, {8, 174}, {16, 173}, {32, 178}, {64, 172}};
    // With s = 8 and no provider text, the row {8, 174} sets the state to 8 and loads string 174;
    // a text from the provider is kept instead. With s = 4 no row matches, so the status is the
    // provider's text, or null if that is empty, and the call still returns S_OK.
    for (const auto &n : kNames)
        if (n.state == s) {
            *state = (TQCPresenceState)s;
            if (!text.length())
                text = LoadResString(n.name);
        }
    return ApiOutText(text, status);
}
TQ_COM_CATCH

STDMETHODIMP CTQCContact::GetDisplayName(BSTR *name) { return Text(ProvContactGetDisplayName, name); }
STDMETHODIMP CTQCContact::GetUserID(BSTR *id) { return Text(ProvContactGetDisplayUserID, id); }
STDMETHODIMP CTQCContact::GetUserDN(BSTR *dn) { return Text(ProvContactGetDN, dn); }
STDMETHODIMP CTQCContact::GetFirstName(BSTR *name) { return Text(ProvContactGetFirstName, name); }
STDMETHODIMP CTQCContact::GetLastName(BSTR *name) { return Text(ProvContactGetLastName, name); }
STDMETHODIMP CTQCContact::GetFullName(BSTR *name) { return Text(ProvContactGetFullName, name); }
STDMETHODIMP CTQCContact::GetTitle(BSTR *value) { return Text(ProvContactGetTitle, value); }
STDMETHODIMP CTQCContact::GetDepartment(BSTR *value) { return Text(ProvContactGetDepartment, value); }
STDMETHODIMP CTQCContact::GetEMailAddress(BSTR *value) { return Text(ProvContactGetEMailAddress, value); }
STDMETHODIMP CTQCContact::GetIPAddress(BSTR *address) { return Text(ProvContactGetIPAddress, address); }
STDMETHODIMP CTQCContact::GetLocation(BSTR *location) { return Text(ProvContactGetLocation, location); }

STDMETHODIMP CTQCContact::GetAdditionalPropertyCount(long *count)
{
    QuietProviderErrors quietErrors;
    if (!count)
        return E_INVALIDARG;
    *count = 0;
    if (!m_contact)
        return E_FAIL;
    *count = ProvContactGetProperties(m_contact);
    return S_OK;
}

STDMETHODIMP CTQCContact::GetAdditionalProperty(long index, BSTR *name, BSTR *value)
{
    QuietProviderErrors quietErrors;
    if (!name || !value)
        return E_INVALIDARG;
    *name = *value = nullptr;
    if (!m_contact)
        return E_FAIL;
    // The index goes to the provider as given, and the provider's result is returned unchanged.
    return ProvContactGetProperty(m_contact, index, name, value);
}

STDMETHODIMP CTQCContact::GetParentFolder(ITQCFolder **folder)
{
    QuietProviderErrors quietErrors;
    if (!folder)
        return E_INVALIDARG;
    *folder = nullptr;
    if (!m_contact)
        return E_FAIL;
    CComPtr<ITQFolder> parent;
    HRESULT hr = ProvContactGetParentFolder(m_contact, &parent);
    if (FAILED(hr))
        return hr;
    // A provider call that succeeds without giving a folder becomes E_FAIL. The smart pointer
    // drops its reference to the parent on every return path.
    return parent ? CTQCFolder::Make(parent, folder) : E_FAIL;
}

STDMETHODIMP CTQCContact::Subscribe()
{
    QuietProviderErrors quietErrors;
    return m_contact ? ProvContactSubscribeToContact(m_contact) : E_FAIL;
}

STDMETHODIMP CTQCContact::Unsubscribe()
{
    QuietProviderErrors quietErrors;
    return m_contact ? ProvContactUnsubscribeFromContact(m_contact) : E_FAIL;
}

// Any nonzero provider answer becomes 1. A missing contact also leaves 0, so only the result code
// tells it from a contact that is not mobile.
STDMETHODIMP CTQCContact::IsMobile(long *mobile)
{
    QuietProviderErrors quietErrors;
    if (!mobile)
        return E_INVALIDARG;
    *mobile = 0;
    if (!m_contact)
        return E_FAIL;
    *mobile = ProvContactIsMobile(m_contact) ? 1 : 0;
    return S_OK;
}
