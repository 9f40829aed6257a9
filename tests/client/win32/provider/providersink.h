// A sink of the provider events for the tests: it records every call (the
// dispid, the calling thread and the arguments in the method's order, each
// object held), answers the questions as the test says, and may act on an
// event. It may be called on any thread.
#ifndef PROVIDERSINK_H
#define PROVIDERSINK_H

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "tqatl.h"
#include "tqcontract.h"

struct ProviderEvent {
    DISPID dispid = 0;
    DWORD thread = 0;
    std::vector<CComVariant> args; // in the method's order
    IUnknown *Object(size_t i) const { return i < args.size() && args[i].vt == VT_UNKNOWN ? args[i].punkVal : nullptr; }
    LONG Number(size_t i) const { return i < args.size() && args[i].vt == VT_I4 ? args[i].lVal : -1; }
};

class ProviderSink : public IDispatch {
public:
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
    // The test owns the sink's memory.
    STDMETHOD_(ULONG, AddRef)() override { return (ULONG)InterlockedIncrement(&m_refs); }
    STDMETHOD_(ULONG, Release)() override { return (ULONG)InterlockedDecrement(&m_refs); }
    STDMETHOD(GetTypeInfoCount)(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *result, EXCEPINFO *, UINT *) override
    {
        ProviderEvent e;
        e.dispid = id;
        e.thread = GetCurrentThreadId();
        for (UINT i = p ? p->cArgs : 0; i > 0; --i)
            e.args.emplace_back(p->rgvarg[i - 1]);
        std::function<void(const ProviderEvent &)> act;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto answer = m_answers.find(id);
            if (answer != m_answers.end() && result) {
                VariantClear(result);
                result->vt = VT_I4;
                result->lVal = answer->second;
            }
            act = onEvent;
        }
        if (act)
            act(e);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (keep)
            m_events.push_back(e);
        return S_OK;
    }

    // The value the sink leaves in the result of `dispid`.
    void Answer(DISPID dispid, LONG value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[dispid] = value;
    }
    std::vector<ProviderEvent> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<ProviderEvent> Events(DISPID dispid)
    {
        std::vector<ProviderEvent> out;
        for (const ProviderEvent &e : Events())
            if (e.dispid == dispid)
                out.push_back(e);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }
    // Polls until `dispid` has come `count` times (at most `ms`).
    bool WaitFor(DISPID dispid, size_t count = 1, DWORD ms = 20000)
    {
        for (DWORD waited = 0;; waited += 10) {
            if (Events(dispid).size() >= count)
                return true;
            if (waited >= ms)
                return false;
            Sleep(10);
        }
    }
    // Advises the sink on `provider`'s event connection point.
    DWORD AdviseOn(IUnknown *provider)
    {
        CComPtr<IConnectionPointContainer> cpc;
        DWORD cookie = 0;
        if (SUCCEEDED(provider->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&cpc))) &&
            SUCCEEDED(cpc->FindConnectionPoint(DIID__ITQIMProviderEvents, &m_point)))
            m_point->Advise(static_cast<IDispatch *>(this), &cookie);
        m_cookie = cookie;
        return cookie;
    }
    void Unadvise()
    {
        if (m_point && m_cookie)
            m_point->Unadvise(m_cookie);
        m_cookie = 0;
        m_point.Release();
    }
    LONG Refs() const { return m_refs; }

    // Called with each event before it is recorded (on the raising thread).
    std::function<void(const ProviderEvent &)> onEvent;
    // False: events are not recorded (nor their objects held).
    bool keep = true;

private:
    LONG m_refs = 0;
    std::mutex m_mutex;
    std::map<DISPID, LONG> m_answers;
    std::vector<ProviderEvent> m_events;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

#endif
