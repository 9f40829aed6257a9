// CTQAttribute: stored type, operation and value text.
#include "tqattribute.h"

namespace {

// A copy of `text`; null stays null.
HRESULT CopyText(BSTR text, BSTR *out)
{
    *out = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
    return (*out || !text) ? S_OK : E_OUTOFMEMORY;
}

} // namespace

void CTQAttribute::FinalRelease()
{
    SysFreeString(m_value);
    m_value = nullptr;
}

STDMETHODIMP CTQAttribute::GetType(TQAttributeType *type)
{
    if (!type)
        return E_POINTER;
    *type = m_type;
    return S_OK;
}

STDMETHODIMP CTQAttribute::SetType(TQAttributeType type)
{
    m_type = type;
    return S_OK;
}

STDMETHODIMP CTQAttribute::GetOperation(TQOperation *operation)
{
    if (!operation)
        return E_POINTER;
    *operation = m_operation;
    return S_OK;
}

STDMETHODIMP CTQAttribute::SetOperation(TQOperation operation)
{
    m_operation = operation;
    return S_OK;
}

STDMETHODIMP CTQAttribute::GetValue(BSTR *value)
{
    if (!value)
        return E_POINTER;
    return CopyText(m_value, value);
}

STDMETHODIMP CTQAttribute::SetValue(BSTR value)
{
    BSTR copy = nullptr;
    HRESULT hr = CopyText(value, &copy);
    if (FAILED(hr))
        return hr;
    SysFreeString(m_value);
    m_value = copy;
    return S_OK;
}
