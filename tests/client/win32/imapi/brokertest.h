// What the broker's tests share: the apartment, a session made by the
// loaded library's own class object, and a sink that records what the
// session passes on.
#ifndef BROKERTEST_H
#define BROKERTEST_H

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "imapi.h"
#include "tqatl.h"

// Calls an entry point without arguments of a loaded library.
inline HRESULT CallEntryOf(HMODULE dll, const char *name)
{
    auto fn = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(reinterpret_cast<void *>(GetProcAddress(dll, name)))
                  : nullptr;
    return fn ? fn() : E_UNEXPECTED;
}

// A session object from the library's class object, without COM's lookup.
inline CComPtr<ITQSession> NewSession(HMODULE broker)
{
    auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **)>(
        reinterpret_cast<void *>(GetProcAddress(broker, "DllGetClassObject")));
    CComPtr<IClassFactory> factory;
    CComPtr<ITQSession> session;
    if (getClassObject &&
        SUCCEEDED(getClassObject(CLSID_TQSession, IID_IClassFactory, reinterpret_cast<void **>(&factory))))
        factory->CreateInstance(nullptr, IID_ITQSession, reinterpret_cast<void **>(&session));
    return session;
}

// One event as a sink saw it.
struct SeenEvent {
    std::string sink;
    DISPID id;
    DISPPARAMS *params;
    VARIANT *result;
    std::vector<VARIANT> args;  // copies, reversed order as received
};

// The events every sink of a test saw, in the order they came.
class EventLog {
public:
    ~EventLog() { Clear(); }
    void Add(SeenEvent e)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back(std::move(e));
    }
    std::vector<SeenEvent> Snapshot()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (SeenEvent &e : m_events)
            for (VARIANT &v : e.args)
                VariantClear(&v);
        m_events.clear();
    }

private:
    std::mutex m_lock;
    std::vector<SeenEvent> m_events;
};

// An _ITQIMProviderEvents sink that logs each call under its name and may
// answer through the result or fail. The test owns it.
class RecordingSink : public IDispatch {
public:
    RecordingSink(EventLog &log, const char *name) : m_log(log), m_name(name) {}

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, DIID__ITQIMProviderEvents)) {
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
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                      UINT *) override
    {
        SeenEvent e{m_name, id, params, result, {}};
        for (UINT i = 0; params && i < params->cArgs; ++i) {
            VARIANT copy;
            VariantInit(&copy);
            VariantCopy(&copy, &params->rgvarg[i]);
            e.args.push_back(copy);
        }
        m_log.Add(std::move(e));
        if (onInvoke)
            onInvoke(id, result);
        return hr;
    }

    LONG refs() const { return m_refs; }
    // What Invoke answers.
    HRESULT hr = S_OK;
    std::function<void(DISPID, VARIANT *)> onInvoke;

private:
    EventLog &m_log;
    std::string m_name;
    volatile LONG m_refs = 1;
};

inline HRESULT AdviseOn(IUnknown *source, IUnknown *sink, DWORD *cookie)
{
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
    if (SUCCEEDED(hr))
        hr = container->FindConnectionPoint(DIID__ITQIMProviderEvents, &point);
    return SUCCEEDED(hr) ? point->Advise(sink, cookie) : hr;
}

inline HRESULT UnadviseOn(IUnknown *source, DWORD cookie)
{
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
    if (SUCCEEDED(hr))
        hr = container->FindConnectionPoint(DIID__ITQIMProviderEvents, &point);
    return SUCCEEDED(hr) ? point->Unadvise(cookie) : hr;
}

#endif
