// CTQAttribute: stored type, operation and value text.
#include "tqattribute.h"

namespace {

// A copy of `text`; null stays null.
HRESULT CopyText(BSTR text, BSTR *out)
{
    *out = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
    // A null result means out of memory only when there was text to copy; an empty but non-null
    // BSTR still gets its own allocation.
    return (*out || !text) ? S_OK : E_OUTOFMEMORY;
}

} // namespace

void CTQAttribute::FinalRelease()
{
    // SysFreeString ignores null, so an attribute that never got a value needs no check.
    SysFreeString(m_value);
    m_value = nullptr;
}

STDMETHODIMP CTQAttribute::GetType(TQAttributeType *type)
TQ_COM_TRY {
    if (!type)
        return E_POINTER;
    *type = m_type;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQAttribute::SetType(TQAttributeType type)
TQ_COM_TRY {
    m_type = type;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQAttribute::GetOperation(TQOperation *operation)
TQ_COM_TRY {
    if (!operation)
        return E_POINTER;
    *operation = m_operation;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQAttribute::SetOperation(TQOperation operation)
TQ_COM_TRY {
    m_operation = operation;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQAttribute::GetValue(BSTR *value)
TQ_COM_TRY {
    if (!value)
        return E_POINTER;
    // The caller gets its own string to free; an unset value comes back as null with S_OK.
    return CopyText(m_value, value);
}
TQ_COM_CATCH

STDMETHODIMP CTQAttribute::SetValue(BSTR value)
TQ_COM_TRY {
    BSTR copy = nullptr;
    // The copy comes before the old value is freed, so a failed allocation leaves the stored value
    // untouched.
    HRESULT hr = CopyText(value, &copy);
    if (FAILED(hr))
        return hr;
    SysFreeString(m_value);
    m_value = copy;
    return S_OK;
}
TQ_COM_CATCH
