// The apartment, event sinks and an outer object for the layer's tests. The sinks may be
// called on any thread; they record what they receive and whether they were
// called after their last reference was gone.
#ifndef TQATLTESTSINK_H
#define TQATLTESTSINK_H

#include <gtest/gtest.h>

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "tqatltest.h"

// The tests' main thread is a single-threaded apartment.
class TestApartment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    void TearDown() override { CoUninitialize(); }
};

// The reference count an object reports after a balanced AddRef/Release.
inline ULONG RefCount(IUnknown *p)
{
    p->AddRef();
    return p->Release();
}

class TestSink : public IDispatch {
public:
    // `events`: whether QueryInterface answers the event interface.
    explicit TestSink(bool events = true) : m_events(events) {}
    virtual ~TestSink() {}

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || (m_events && (IsEqualIID(iid, IID_IDispatch) ||
                                                           IsEqualIID(iid, DIID__ITqEvents)))) {
            *ppv = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override
    {
        if (m_refs <= 0)
            InterlockedIncrement(&m_afterDeath);
        return (ULONG)InterlockedIncrement(&m_refs);
    }
    // The last release only marks the sink: the test owns its memory.
    STDMETHOD_(ULONG, Release)() override { return (ULONG)InterlockedDecrement(&m_refs); }
    STDMETHOD(GetTypeInfoCount)(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *p, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (m_refs <= 0)
            InterlockedIncrement(&m_afterDeath);
        if (id != 1 || flags != DISPATCH_METHOD || !p || p->cArgs != 2 || p->rgvarg[0].vt != VT_I4 ||
            p->rgvarg[1].vt != VT_I4) {
            InterlockedIncrement(&m_malformed);
            return S_OK;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.emplace_back(p->rgvarg[1].lVal, p->rgvarg[0].lVal);
        }
        if (onInvoke)
            onInvoke();
        return S_OK;
    }

    LONG refs() const { return m_refs; }
    LONG afterDeath() const { return m_afterDeath; }
    LONG malformed() const { return m_malformed; }
    std::vector<std::pair<LONG, LONG>> received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    std::function<void()> onInvoke;

private:
    bool m_events;
    volatile LONG m_refs = 1;
    volatile LONG m_afterDeath = 0;
    volatile LONG m_malformed = 0;
    std::mutex m_mutex;
    std::vector<std::pair<LONG, LONG>> m_received;
};

// An outer object that aggregates an inner one and hands out the inner
// object's interfaces (except IUnknown) as its own.
class TestOuter : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown *>(this);
            AddRef();
            return S_OK;
        }
        if (inner)
            return inner->QueryInterface(iid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return (ULONG)InterlockedIncrement(&refs); }
    STDMETHOD_(ULONG, Release)() override
    {
        LONG n = InterlockedDecrement(&refs);
        if (n == 0 && inner) {
            // The outer object's end releases the inner object.
            IUnknown *i = inner;
            inner = nullptr;
            i->Release();
        }
        return (ULONG)n;
    }

    volatile LONG refs = 1;
    IUnknown *inner = nullptr;
};

#endif
