// The provider record and its event forwarding.
#include "tqprovrec.h"

#include "tqsession.h"

CProvider::CProvider(CTQSession *session, ITQIMProvider *provider, const wchar_t *name)
    : m_kind(TQ_PROVIDER_BUILDING), m_provider(provider), m_name{}, m_cookie(0), m_count(1), m_session(session)
{
    lstrcpynW(m_name, name, 100);
}

CProvider::~CProvider()
{
    if (m_provider)
        m_provider->Release();
}

STDMETHODIMP_(ULONG) CProvider::AddRef()
{
    return (ULONG)InterlockedIncrement(&m_count);
}

STDMETHODIMP_(ULONG) CProvider::Release()
{
    const LONG count = InterlockedDecrement(&m_count);
    if (count == 0)
        delete this;
    return (ULONG)count;
}

void CProvider::Disconnect()
{
    {
        CComCritSecLock<CComCriticalSection> lock(m_sessionLock);
        m_session = nullptr;
    }
    if (m_cookie) {
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_provider->QueryInterface(IID_IConnectionPointContainer,
                                                 reinterpret_cast<void **>(&container))) &&
            SUCCEEDED(container->FindConnectionPoint(DIID__ITQIMProviderEvents, &point)))
            point->Unadvise(m_cookie);
        m_cookie = 0;
    }
}

void CProvider::Advise()
{
    CComPtr<IDispatch> self;
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (SUCCEEDED(QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&self))) &&
        SUCCEEDED(m_provider->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container))) &&
        SUCCEEDED(container->FindConnectionPoint(DIID__ITQIMProviderEvents, &point)) &&
        SUCCEEDED(point->Advise(self, &cookie)))
        m_cookie = cookie;
}

STDMETHODIMP CProvider::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, UINT *argErr)
{
    // The session's sinks in connection order, empty slots as null (none
    // once the session has gone); each call's result is ignored so that a
    // failing sink stops no other.
    std::vector<CComPtr<IUnknown>> sinks;
    {
        CComCritSecLock<CComCriticalSection> lock(m_sessionLock);
        if (m_session)
            sinks = m_session->GetSinks();
    }
    for (const CComPtr<IUnknown> &sink : sinks)
        if (sink) {
            // Advise kept the sink's _ITQIMProviderEvents pointer: a dispatch
            // interface.
            IDispatch *events = reinterpret_cast<IDispatch *>(sink.p);
            events->Invoke(id, iid, lcid, flags, params, result, excep, argErr);
        }
    // With nobody to ask, the server-connected question answers "go on".
    if (sinks.empty() && id == 15 && result) {
        VariantClear(result);
        V_VT(result) = VT_I4;
        V_I4(result) = 1;
    }
    return S_OK;
}
