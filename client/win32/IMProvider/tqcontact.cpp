// CTQContact: texts, presence, details and the subscription of one contact.
// Most members record every engine result as the provider's last error;
// the detail counts and the contact-list flag answer S_OK whatever the
// engine says.
#include "tqcontact.h"

#include "tqconvert.h"
#include "tqfolder.h"

namespace {

// Used both by Text and by the members that call the engine with their own buffer or lambda.
const uint32_t kContactTextSize = 256;
const uint32_t kPropertySize = 300;

} // namespace

HRESULT tqContactCreate(RKMM_HANDLE contact, ITQContact **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQContact>(contact, out, owner);
}

// Does not test the handle itself. Members that must answer E_FAIL for a zero handle without
// asking the engine, such as GetIPAddress and GetAuthId, check before they call this.
HRESULT CTQContact::Text(int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), BSTR *out, TqLastErrorRule rule)
{
    return tqHandleTextOut(read, m_handle, kContactTextSize, rule, out);
}

STDMETHODIMP CTQContact::GetDN(BSTR *dn)
TQ_COM_TRY {
    return Text(&TQGetContactDN, dn);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetDisplayName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQGetContactDisplayName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::SetDisplayName(BSTR name)
TQ_COM_TRY {
    return tqEngineResult(TQSetContactDisplayName(m_handle, CTQTextIn(name).get()), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetFirstName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQGetContactFirstName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetLastName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQGetContactLastName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetFullName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQGetContactFullName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetDisplayUserID(BSTR *id)
TQ_COM_TRY {
    return Text(&TQGetDisplayContactID, id);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetAvailability(TQPresenceState *state)
TQ_COM_TRY {
    // The state is set to TQPrsInvalid before anything can fail, so each later failure leaves a
    // defined value. A zero handle fails without an engine call and without a new last error.
    if (!state)
        return E_POINTER;
    *state = TQPrsInvalid;
    if (!m_handle)
        return E_FAIL;
    uint16_t status = 0;
    // The export delivers status and text together; the text is dropped here, and
    // GetAvailabilityText drops the status instead.
    wchar_t text[kContactTextSize] = {};
    HRESULT hr = tqEngineResult(TQGetContactStatus(m_handle, &status, text, kContactTextSize), TqMapAlways);
    // Status 2 becomes TQPrsAvailable and an unlisted one such as 7 becomes TQPrsUnknown. Status 6
    // also gives TQPrsInvalid, but with a success code, so only the HRESULT tells it from a failed
    // call.
    if (SUCCEEDED(hr))
        *state = EngineStatusToPresence(status);
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetAvailabilityText(BSTR *text)
TQ_COM_TRY {
    if (text && !m_handle) {
        *text = nullptr;
        return E_FAIL;
    }
    const RKMM_HANDLE handle = m_handle;
    // A lambda is needed because the status output sits between handle and buffer, which does not
    // fit the signature Text expects.
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) {
            uint16_t status = 0;
            return TQGetContactStatus(handle, &status, buffer, size);
        },
        kContactTextSize, TqMapAlways, text);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetProperties(long *count)
TQ_COM_TRY {
    // An engine failure shows up as a count of 0 with S_OK and is not recorded, so a client cannot
    // tell it from a contact without properties.
    if (!count)
        return E_POINTER;
    uint32_t value = 0;
    *count = TQGetPropertyCount(m_handle, &value) ? 0 : (long)value;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetProperty(long index, BSTR *name, BSTR *value)
TQ_COM_TRY {
    if (!name || !value)
        return E_POINTER;
    *name = *value = nullptr;
    wchar_t nameBuffer[kPropertySize] = {}, valueBuffer[kPropertySize] = {};
    // Also covers an index the engine refuses: the caller gets two empty texts, not an error, and
    // the last error is untouched. The return value reports only whether the texts could be handed
    // out.
    if (TQGetProperty(m_handle, (uint32_t)index, nameBuffer, kPropertySize, valueBuffer, kPropertySize))
        nameBuffer[0] = valueBuffer[0] = 0; // whatever the engine left: empty texts
    HRESULT hr = tqTextOut(nameBuffer, kPropertySize, name);
    if (SUCCEEDED(hr))
        hr = tqTextOut(valueBuffer, kPropertySize, value);
    // If the value cannot be handed out after the name was, the name is freed and nulled, so a
    // caller that sees a failure has no name to free.
    if (FAILED(hr)) {
        SysFreeString(*name);
        *name = nullptr;
    }
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetParentFolder(ITQFolder **folder)
TQ_COM_TRY {
    if (!folder)
        return E_POINTER;
    *folder = nullptr;
    RKMM_HANDLE handle = 0;
    int rc = TQGetParentFolder(m_handle, &handle);
    return tqWrapperFromEngine<CTQFolder>(rc, handle, folder, TqMapAlways, true, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::ApproveContactAdd(long)
TQ_COM_TRY {
    // The argument is ignored and the engine is not called, so the last error stays as it was.
    return E_NOTIMPL;
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::IsInContactList(long *inList)
TQ_COM_TRY {
    // The engine's return value is itself the flag, not a result code, so there is no failure to
    // map or record.
    if (!inList)
        return E_POINTER;
    *inList = TQIsContactAttached(m_handle);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetTitle(BSTR *title)
TQ_COM_TRY {
    return Text(&TQGetContactTitle, title);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetDepartment(BSTR *department)
TQ_COM_TRY {
    return Text(&TQGetContactDepartment, department);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetEMailAddress(BSTR *address)
TQ_COM_TRY {
    return Text(&TQGetContactInternetEMailAddress, address);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetSequence(long *sequence)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetContactSequence, m_handle, sequence);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::SetSequence(long sequence)
TQ_COM_TRY {
    // `long` is 32 bits wide on Windows, so the cast loses nothing.
    return tqEngineResult(TQSetContactSequence(m_handle, (int32_t)sequence), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetIPAddress(BSTR *address)
TQ_COM_TRY {
    // With a zero handle the text is nulled and E_FAIL returned without touching the last error. A
    // null `address` skips this branch and is left to the text helper.
    if (address && !m_handle) {
        *address = nullptr;
        return E_FAIL;
    }
    return Text(&TQGetContactAddress, address);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::SubscribeToContact()
TQ_COM_TRY {
    return tqEngineResult(TQSubscribeToContact(m_handle), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::UnsubscribeFromContact()
TQ_COM_TRY {
    return tqEngineResult(TQUnsubscribeFromContact(m_handle), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetAuthId(BSTR *id)
TQ_COM_TRY {
    if (id && !m_handle) {
        *id = nullptr;
        return E_FAIL;
    }
    // Overrides the default rule of Text: a success does not clear an earlier last error, as it
    // does for the other texts.
    return Text(&TQGetContactAuthorizationID, id, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::IsMobile(long *mobile)
TQ_COM_TRY {
    // Zero is stored before failing, so a caller that ignores the HRESULT reads "not mobile".
    if (mobile && !m_handle) {
        *mobile = 0;
        return E_FAIL;
    }
    return tqHandleNumberOut(&TQIsContactMobile, m_handle, mobile);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::IsLowBandwidth(long *lowBandwidth)
TQ_COM_TRY {
    if (lowBandwidth && !m_handle) {
        *lowBandwidth = 0;
        return E_FAIL;
    }
    // The slow-connection flag as it stands in the capabilities: 2, not 1.
    HRESULT hr = tqHandleNumberOut(&TQGetContactCapabilityFlags, m_handle, lowBandwidth);
    // The whole capability set is read into the output and then masked in place: 7 becomes 2 and 5
    // becomes 0. Callers must test for nonzero, not for 1. The mask is applied only on success,
    // when the output holds real flags.
    if (SUCCEEDED(hr))
        *lowBandwidth &= 2;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetLocation(BSTR *location)
TQ_COM_TRY {
    const RKMM_HANDLE handle = m_handle;
    // The export also writes a location kind, which is dropped; that extra output is why Text
    // cannot be used. There is no zero-handle check here, so the engine is asked in that case too.
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) {
            uint16_t kind = 0;
            return TQGetContactLocation(handle, buffer, size, &kind);
        },
        kContactTextSize, TqMapAlways, location);
}
TQ_COM_CATCH

STDMETHODIMP CTQContact::GetExportID(BSTR *id)
TQ_COM_TRY {
    return Text(&TQGetContactExportID, id);
}
TQ_COM_CATCH
