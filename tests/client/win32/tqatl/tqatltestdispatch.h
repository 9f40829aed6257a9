// A base for the provider's and the broker's test sinks of the provider
// events.
#ifndef TQATLTESTDISPATCH_H
#define TQATLTESTDISPATCH_H

#include <windows.h>
#include <oaidl.h>

// The IUnknown and type-information half of a test's sink of the dispatch
// interface `events`; the test owns the sink's memory, so the last release
// only counts. The test's sink writes Invoke.
class TestDispatchSink : public IDispatch {
public:
    TestDispatchSink(const IID &events, LONG refs) : m_iid(events), m_refs(refs) {}
    virtual ~TestDispatchSink() {}

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, m_iid)) {
            *ppv = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return (ULONG)InterlockedIncrement(&m_refs); }
    STDMETHOD_(ULONG, Release)() override { return (ULONG)InterlockedDecrement(&m_refs); }
    STDMETHOD(GetTypeInfoCount)(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }

    LONG Refs() const { return m_refs; }

private:
    const IID &m_iid;
    volatile LONG m_refs;
};

#endif
