// COM objects on the layer: the object root with its reference count, the
// interface table of each class (the COM map), the object classes that
// complete a class (alone or aggregated), the creators and the class object
// support of a coclass.
#ifndef TQATLOBJECT_H
#define TQATLOBJECT_H

#include <windows.h>
#include <objbase.h>

#include <climits>
#include <new>

#include "tqatlmodule.h"
#include "tqatlsync.h"

namespace tqatl {

// One row of a class's interface table: the interface identifier and the
// conversion from the object to that interface.
struct IntMapEntry {
    const IID *piid;
    void *(*cast)(void *self);
};

template <class C, class I> void *CastTo(void *self)
{
    return static_cast<I *>(static_cast<C *>(self));
}
// An interface reached through one base where several bases derive from it.
template <class C, class I, class Via> void *CastVia(void *self)
{
    return static_cast<I *>(static_cast<Via *>(static_cast<C *>(self)));
}

// The count an object is given once its last reference has gone: far
// below zero, so that references its FinalRelease takes and gives back on
// itself (or that another thread takes meanwhile) never bring it to zero
// again, and it is destroyed once.
const LONG kDestroyingCount = -(LONG_MAX / 2);

// Drops one reference of an object that owns its memory; the last one
// deletes it.
template <class T> ULONG ReleaseOwned(T *obj)
{
    ULONG n = obj->InternalRelease();
    if (n == 0) {
        obj->m_dwRef = kDestroyingCount;
        delete obj;
    }
    return n;
}

// The answer of a COM member that a C++ exception left: the layer's
// containers and holders throw only when memory runs out (or a size cannot
// be had), so that is what the caller hears.
inline HRESULT ExceptionResult()
{
    return E_OUTOFMEMORY;
}

// IUnknown answers the first row; other identifiers are looked up in order.
// The interface handed out gains a reference.
HRESULT InternalQueryInterface(void *self, const IntMapEntry *entries, REFIID iid, void **ppv);

} // namespace tqatl

// No C++ exception crosses a COM boundary. A member that can throw is
// written with a function-try-block:
//     STDMETHODIMP C::Member(...) TQ_COM_TRY { ... } TQ_COM_CATCH
// and answers E_OUTOFMEMORY for whatever its body let out.
#define TQ_COM_TRY try
#define TQ_COM_CATCH                                                                                         \
    catch (...)                                                                                              \
    {                                                                                                        \
        return tqatl::ExceptionResult();                                                                     \
    }

#define BEGIN_COM_MAP(cls)                                                                                   \
public:                                                                                                      \
    typedef cls _ComMapClass;                                                                                \
    IUnknown *GetUnknown() { return static_cast<IUnknown *>(_GetEntries()[0].cast(this)); }                  \
    HRESULT _InternalQueryInterface(REFIID iid, void **ppv)                                                  \
    {                                                                                                        \
        return tqatl::InternalQueryInterface(this, _GetEntries(), iid, ppv);                                 \
    }                                                                                                        \
    static const tqatl::IntMapEntry *_GetEntries()                                                           \
    {                                                                                                        \
        static const tqatl::IntMapEntry entries[] = {
#define COM_INTERFACE_ENTRY(I) {&__uuidof(I), &tqatl::CastTo<_ComMapClass, I>},
#define COM_INTERFACE_ENTRY_IID(iid, I) {&iid, &tqatl::CastTo<_ComMapClass, I>},
#define COM_INTERFACE_ENTRY2(I, Via) {&__uuidof(I), &tqatl::CastVia<_ComMapClass, I, Via>},
#define END_COM_MAP()                                                                                        \
    {nullptr, nullptr}                                                                                       \
    }                                                                                                        \
    ;                                                                                                        \
    return entries;                                                                                          \
    }

// The object root: the reference count (interlocked) or, when the object is
// aggregated, the controlling outer object.
template <class ThreadModel> class CComObjectRootEx {
public:
    typedef ThreadModel _ThreadModel;

    CComObjectRootEx() : m_dwRef(0), m_pOuterUnknown(nullptr) {}

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    // A reference taken only while the object lives: false once its last
    // reference has gone (the count is 0 or below), so that a thread that
    // reaches the object through a pointer it does not own never revives it.
    bool InternalTryAddRef()
    {
        LONG n = m_dwRef;
        while (n > 0) {
            LONG seen = InterlockedCompareExchange(&m_dwRef, n + 1, n);
            if (seen == n)
                return true;
            n = seen;
        }
        return false;
    }
    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void **ppv) { return m_pOuterUnknown->QueryInterface(iid, ppv); }

    // The object's own lock, for state its members share across threads.
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

    LONG m_dwRef;
    IUnknown *m_pOuterUnknown;

private:
    typename ThreadModel::AutoCriticalSection m_critsec;
};

// A class completed as an object of its own. While it lives the module is
// locked.
template <class Base> class CComObject : public Base {
public:
    explicit CComObject(void * = nullptr) { TqModuleLock(); }
    virtual ~CComObject()
    {
        this->FinalRelease();
        TqModuleUnlock();
    }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return tqatl::ReleaseOwned(this); }
    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override { return this->_InternalQueryInterface(iid, ppv); }

    // The object creator: makes the object and hands out one reference, which
    // the caller owns. FinalConstruct runs with that reference held.
    static HRESULT WINAPI CreateInstance(CComObject<Base> **out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        CComObject<Base> *p = new (std::nothrow) CComObject<Base>();
        if (!p)
            return E_OUTOFMEMORY;
        p->InternalAddRef();
        HRESULT hr = p->FinalConstruct();
        if (FAILED(hr)) {
            p->Release();
            return hr;
        }
        *out = p;
        return S_OK;
    }
};

// A class living inside an aggregate: every IUnknown call goes to the outer
// object.
template <class Base> class CComContainedObject : public Base {
public:
    explicit CComContainedObject(void *outer) { this->m_pOuterUnknown = static_cast<IUnknown *>(outer); }

    STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override { return this->OuterQueryInterface(iid, ppv); }
};

// The inner, non-delegating IUnknown of an aggregated class. It answers
// IUnknown itself and hands out the contained object's interfaces, whose
// reference counting is the outer object's.
template <class Base> class CComAggObject : public IUnknown, public CComObjectRootEx<typename Base::_ThreadModel> {
public:
    explicit CComAggObject(void *outer) : m_contained(outer) { TqModuleLock(); }
    virtual ~CComAggObject()
    {
        m_contained.FinalRelease();
        TqModuleUnlock();
    }

    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return tqatl::ReleaseOwned(this); }
    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown *>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppv);
    }

    CComContainedObject<Base> m_contained;
};

// Creates T (a CComObject or CComAggObject) for a class factory and queries
// it for `iid`: the caller receives the one reference.
template <class T> class CComCreator {
public:
    static HRESULT WINAPI CreateInstance(void *outer, REFIID iid, void **ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        T *p = new (std::nothrow) T(outer);
        if (!p)
            return E_OUTOFMEMORY;
        // A construction reference keeps the object alive while
        // FinalConstruct hands itself around.
        p->InternalAddRef();
        HRESULT hr = p->FinalConstruct();
        if (SUCCEEDED(hr))
            hr = p->QueryInterface(iid, ppv);
        p->Release();
        return hr;
    }
};

// Refuses any outer object.
template <class T> class CComNoAggCreator {
public:
    static HRESULT WINAPI CreateInstance(void *outer, REFIID iid, void **ppv)
    {
        if (ppv)
            *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CComCreator<T>::CreateInstance(nullptr, iid, ppv);
    }
};

// T1 without an outer object, T2 inside one. An outer object may only ask
// for IUnknown.
template <class T1, class T2> class CComCreator2 {
public:
    static HRESULT WINAPI CreateInstance(void *outer, REFIID iid, void **ppv)
    {
        if (ppv)
            *ppv = nullptr;
        if (!outer)
            return T1::CreateInstance(nullptr, iid, ppv);
        if (!IsEqualIID(iid, IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        return T2::CreateInstance(outer, iid, ppv);
    }
};

#define DECLARE_AGGREGATABLE(cls)                                                                            \
public:                                                                                                      \
    typedef CComCreator2<CComNoAggCreator<CComObject<cls>>, CComCreator<CComAggObject<cls>>> _CreatorClass;

// The class's registry script: the REGISTRY resource `id` of the module, with
// %CLSID% replaced by the class identifier.
#define DECLARE_REGISTRY_RESOURCEID(id)                                                                      \
public:                                                                                                      \
    static HRESULT WINAPI UpdateRegistry(BOOL doRegister)                                                    \
    {                                                                                                        \
        return TqUpdateClassRegistry(id, GetObjectCLSID(), doRegister);                                      \
    }

HRESULT TqUpdateClassRegistry(UINT id, REFCLSID clsid, BOOL doRegister);

// The class object support of a coclass: its identifier and its creator
// (alone or aggregated).
template <class T, const CLSID *pclsid> class CComCoClass {
public:
    DECLARE_AGGREGATABLE(T)
    static const CLSID &WINAPI GetObjectCLSID() { return *pclsid; }
};

// The class factory handed out by DllGetClassObject. It locks the module
// while it lives, so that a client holding it keeps the library loaded, and
// LockServer adds locks of its own.
class CComClassFactory : public IClassFactory {
public:
    explicit CComClassFactory(TqCreatorFunc creator) : m_ref(1), m_creator(creator) { TqModuleLock(); }
    virtual ~CComClassFactory() { TqModuleUnlock(); }

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(CreateInstance)(IUnknown *outer, REFIID iid, void **ppv) override;
    STDMETHOD(LockServer)(BOOL lock) override;

private:
    LONG m_ref;
    TqCreatorFunc m_creator;
};

#endif
