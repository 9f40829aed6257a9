// Interface lookup and the class factory.
#include "tqatlobject.h"

namespace tqatl {

// Answers interface queries from a class's table and implements the class factory that creates
// objects through a stored creator function. A lookup for IUnknown always takes the first row,
// which gives an object one stable identity pointer; an empty table yields E_NOINTERFACE. The
// reference is added through the converted pointer, so an aggregated object counts on its outer
// object.
HRESULT InternalQueryInterface(void *self, const IntMapEntry *entries, REFIID iid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const IntMapEntry *hit = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        hit = entries;
    } else {
        for (const IntMapEntry *e = entries; e->piid; ++e)
            if (IsEqualIID(iid, *e->piid)) {
                hit = e;
                break;
            }
    }
    if (!hit || !hit->piid)
        return E_NOINTERFACE;
    IUnknown *unk = static_cast<IUnknown *>(hit->cast(self));
    unk->AddRef();
    *ppv = unk;
    return S_OK;
}

} // namespace tqatl

STDMETHODIMP CComClassFactory::QueryInterface(REFIID iid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CComClassFactory::AddRef()
{
    return (ULONG)InterlockedIncrement(&m_ref);
}

STDMETHODIMP_(ULONG) CComClassFactory::Release()
{
    // The count is kept in a local because the member no longer exists after the delete, which
    // also drops the factory's module lock.
    LONG n = InterlockedDecrement(&m_ref);
    if (n == 0)
        delete this;
    return (ULONG)n;
}

STDMETHODIMP CComClassFactory::CreateInstance(IUnknown *outer, REFIID iid, void **ppv)
TQ_COM_TRY {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // An aggregate hands out the inner object's IUnknown only.
    if (outer && !IsEqualIID(iid, IID_IUnknown))
        return CLASS_E_NOAGGREGATION;
    // Whether aggregation is supported at all is left to the creator.
    return m_creator(outer, iid, ppv);
}
TQ_COM_CATCH

STDMETHODIMP CComClassFactory::LockServer(BOOL lock)
{
    if (lock)
        TqModuleLock();
    else
        TqModuleUnlock();
    return S_OK;
}
