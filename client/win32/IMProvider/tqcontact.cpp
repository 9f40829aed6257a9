// CTQContact: texts, presence, details and the subscription of one contact.
// Most members record every engine result as the provider's last error;
// the detail counts and the contact-list flag answer S_OK whatever the
// engine says.
#include "tqcontact.h"

#include "tqconvert.h"
#include "tqfolder.h"

namespace {

const uint32_t kTextSize = 256;
const uint32_t kPropertySize = 300;

} // namespace

HRESULT tqContactCreate(RKMM_HANDLE contact, ITQContact **out)
{
    return tqWrapperCreate<CTQContact>(contact, out);
}

HRESULT CTQContact::Text(int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), BSTR *out, TqLastErrorRule rule)
{
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOut([&](wchar_t *buffer, uint32_t size) { return read(handle, buffer, size); }, kTextSize,
                           rule, out);
}

STDMETHODIMP CTQContact::GetDN(BSTR *dn)
{
    return Text(&TQGetContactDN, dn);
}

STDMETHODIMP CTQContact::GetDisplayName(BSTR *name)
{
    return Text(&TQGetContactDisplayName, name);
}

STDMETHODIMP CTQContact::SetDisplayName(BSTR name)
{
    return tqEngineResult(TQSetContactDisplayName(m_handle, CTQTextIn(name).get()), TqMapAlways);
}

STDMETHODIMP CTQContact::GetFirstName(BSTR *name)
{
    return Text(&TQGetContactFirstName, name);
}

STDMETHODIMP CTQContact::GetLastName(BSTR *name)
{
    return Text(&TQGetContactLastName, name);
}

STDMETHODIMP CTQContact::GetFullName(BSTR *name)
{
    return Text(&TQGetContactFullName, name);
}

STDMETHODIMP CTQContact::GetDisplayUserID(BSTR *id)
{
    return Text(&TQGetDisplayContactID, id);
}

STDMETHODIMP CTQContact::GetAvailability(TQPresenceState *state)
{
    if (!state)
        return E_POINTER;
    *state = TQPrsInvalid;
    if (!m_handle)
        return E_FAIL;
    uint16_t status = 0;
    wchar_t text[kTextSize] = {};
    HRESULT hr = tqEngineResult(TQGetContactStatus(m_handle, &status, text, kTextSize), TqMapAlways);
    if (SUCCEEDED(hr))
        *state = EngineStatusToPresence(status);
    return hr;
}

STDMETHODIMP CTQContact::GetAvailabilityText(BSTR *text)
{
    if (text && !m_handle) {
        *text = nullptr;
        return E_FAIL;
    }
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) {
            uint16_t status = 0;
            return TQGetContactStatus(handle, &status, buffer, size);
        },
        kTextSize, TqMapAlways, text);
}

STDMETHODIMP CTQContact::GetProperties(long *count)
{
    if (!count)
        return E_POINTER;
    uint32_t value = 0;
    *count = TQGetPropertyCount(m_handle, &value) ? 0 : (long)value;
    return S_OK;
}

STDMETHODIMP CTQContact::GetProperty(long index, BSTR *name, BSTR *value)
{
    if (!name || !value)
        return E_POINTER;
    *name = *value = nullptr;
    wchar_t nameBuffer[kPropertySize] = {}, valueBuffer[kPropertySize] = {};
    if (TQGetProperty(m_handle, (uint32_t)index, nameBuffer, kPropertySize, valueBuffer, kPropertySize))
        nameBuffer[0] = valueBuffer[0] = 0; // whatever the engine left: empty texts
    HRESULT hr = tqTextOut(nameBuffer, kPropertySize, name);
    if (SUCCEEDED(hr))
        hr = tqTextOut(valueBuffer, kPropertySize, value);
    if (FAILED(hr)) {
        SysFreeString(*name);
        *name = nullptr;
    }
    return hr;
}

STDMETHODIMP CTQContact::GetParentFolder(ITQFolder **folder)
{
    if (!folder)
        return E_POINTER;
    *folder = nullptr;
    RKMM_HANDLE handle = 0;
    int rc = TQGetParentFolder(m_handle, &handle);
    return tqWrapperFromEngine<CTQFolder>(rc, handle, folder, TqMapAlways, true);
}

STDMETHODIMP CTQContact::ApproveContactAdd(long)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTQContact::IsInContactList(long *inList)
{
    if (!inList)
        return E_POINTER;
    *inList = TQIsContactAttached(m_handle);
    return S_OK;
}

STDMETHODIMP CTQContact::GetTitle(BSTR *title)
{
    return Text(&TQGetContactTitle, title);
}

STDMETHODIMP CTQContact::GetDepartment(BSTR *department)
{
    return Text(&TQGetContactDepartment, department);
}

STDMETHODIMP CTQContact::GetEMailAddress(BSTR *address)
{
    return Text(&TQGetContactInternetEMailAddress, address);
}

STDMETHODIMP CTQContact::GetSequence(long *sequence)
{
    return tqEngineNumberOut<int32_t>([&](int32_t *v) { return TQGetContactSequence(m_handle, v); }, sequence);
}

STDMETHODIMP CTQContact::SetSequence(long sequence)
{
    return tqEngineResult(TQSetContactSequence(m_handle, (int32_t)sequence), TqMapAlways);
}

STDMETHODIMP CTQContact::GetIPAddress(BSTR *address)
{
    if (address && !m_handle) {
        *address = nullptr;
        return E_FAIL;
    }
    return Text(&TQGetContactAddress, address);
}

STDMETHODIMP CTQContact::SubscribeToContact()
{
    return tqEngineResult(TQSubscribeToContact(m_handle), TqMapAlways);
}

STDMETHODIMP CTQContact::UnsubscribeFromContact()
{
    return tqEngineResult(TQUnsubscribeFromContact(m_handle), TqMapAlways);
}

STDMETHODIMP CTQContact::GetAuthId(BSTR *id)
{
    if (id && !m_handle) {
        *id = nullptr;
        return E_FAIL;
    }
    return Text(&TQGetContactAuthorizationID, id, TqMapOnFailure);
}

STDMETHODIMP CTQContact::IsMobile(long *mobile)
{
    if (mobile && !m_handle) {
        *mobile = 0;
        return E_FAIL;
    }
    return tqEngineNumberOut<int>([&](int *v) { return TQIsContactMobile(m_handle, v); }, mobile);
}

STDMETHODIMP CTQContact::IsLowBandwidth(long *lowBandwidth)
{
    if (lowBandwidth && !m_handle) {
        *lowBandwidth = 0;
        return E_FAIL;
    }
    // The slow-connection flag as it stands in the capabilities: 2, not 1.
    HRESULT hr = tqEngineNumberOut<uint32_t>([&](uint32_t *v) { return TQGetContactCapabilityFlags(m_handle, v); },
                                     lowBandwidth);
    if (SUCCEEDED(hr))
        *lowBandwidth &= 2;
    return hr;
}

STDMETHODIMP CTQContact::GetLocation(BSTR *location)
{
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) {
            uint16_t kind = 0;
            return TQGetContactLocation(handle, buffer, size, &kind);
        },
        kTextSize, TqMapAlways, location);
}

STDMETHODIMP CTQContact::GetExportID(BSTR *id)
{
    return Text(&TQGetContactExportID, id);
}
