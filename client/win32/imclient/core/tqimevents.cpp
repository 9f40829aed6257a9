// The provider-event sink base.
#include "tqimevents.h"

#include "tqcontract.h"

// Gives derived event sinks their COM identity and an interlocked reference count. The
// type-information methods all answer E_NOTIMPL, so a provider has to call Invoke with dispatch
// ids it already knows.
STDMETHODIMP CIMEvents::QueryInterface(REFIID iid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    // One pointer serves all three, since a dispinterface is called through plain IDispatch.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, DIID__ITQIMProviderEvents)) {
        *ppv = static_cast<IDispatch *>(this);
        // The caller receives a reference of its own and must release it.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CIMEvents::AddRef()
{
    return (ULONG)InterlockedIncrement(&m_refs);
}

STDMETHODIMP_(ULONG) CIMEvents::Release()
{
    return (ULONG)InterlockedDecrement(&m_refs);
}

STDMETHODIMP CIMEvents::GetTypeInfoCount(UINT *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CIMEvents::GetTypeInfo(UINT, LCID, ITypeInfo **)
{
    return E_NOTIMPL;
}

STDMETHODIMP CIMEvents::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *)
{
    return E_NOTIMPL;
}
