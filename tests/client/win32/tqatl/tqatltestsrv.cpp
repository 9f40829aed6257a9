// The layer's test server: one class with a derived custom interface, a dual
// interface, a source dispinterface fired from the caller's thread or from
// worker threads, aggregatable, registered by its script with a product key
// under the local machine.
#include <windows.h>

#include "tqatl.h"
#include "tqatltest.h"
#include "tqatltestres.h"

namespace {

// The event source: each Ping goes to every sink of a copy of the table.
template <class T> class CProxy_ITqEvents : public IConnectionPointImpl<T, &DIID__ITqEvents> {
public:
    void Fire_Ping(LONG thread, LONG seq)
    {
        // The copy holds a reference on each sink for the whole loop, so a sink that disconnects
        // itself or another one while it is being called stays alive until the vector goes.
        std::vector<CComPtr<IUnknown>> sinks = this->GetSinks();
        for (CComPtr<IUnknown> &s : sinks) {
            if (!s)
                continue;
            // DISPPARAMS carries the arguments last to first: Fire_Ping(2, 5) puts 5 into args[0]
            // and 2 into args[1], and TestSink reads the thread from rgvarg[1]. Both must be
            // VT_I4, or the sink counts the call as malformed.
            CComVariant args[2] = {seq, thread};
            DISPPARAMS params = {args, nullptr, 2, 0};
            CComVariant result;
            // The cast asks the sink nothing, so the stored pointer must already be an IDispatch.
            // The result is not looked at: a sink that fails does not keep the next ones from
            // being called.
            static_cast<IDispatch *>(s.p)->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                                  &result, nullptr, nullptr);
        }
    }
};

class CTqAtlTest : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CTqAtlTest, &CLSID_TqAtlTest>,
                   public ITqDerived,
                   public IDispatchImpl<ITqDual, &IID_ITqDual>,
                   public CProxy_ITqEvents<CTqAtlTest>,
                   public IConnectionPointContainerImpl<CTqAtlTest> {
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_TQATLTEST)

    BEGIN_COM_MAP(CTqAtlTest)
    COM_INTERFACE_ENTRY(ITqDerived)
    COM_INTERFACE_ENTRY(ITqBase)
    COM_INTERFACE_ENTRY(ITqDual)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CTqAtlTest)
    CONNECTION_POINT_ENTRY(DIID__ITqEvents)
    END_CONNECTION_POINT_MAP()

    // ITqBase
    STDMETHOD(GetValue)(LONG *value) override
    {
        if (!value)
            return E_POINTER;
        *value = m_value;
        return S_OK;
    }
    STDMETHOD(SetValue)(LONG value) override
    {
        m_value = value;
        return S_OK;
    }

    // ITqDerived
    STDMETHOD(Fire)(LONG count) override
    {
        for (LONG i = 0; i < count; ++i)
            Fire_Ping(0, i);
        return S_OK;
    }
    STDMETHOD(FireFromThreads)(LONG threads, LONG perThread) override
    {
        // The upper bound is both the size of the two arrays and the most handles one wait
        // accepts. A perThread of 0 is allowed: the threads start and end without an event.
        if (threads < 1 || threads > MAXIMUM_WAIT_OBJECTS || perThread < 0)
            return E_INVALIDARG;
        // The workers get pointers into this array on the stack, so the method may not return
        // before each started thread has ended.
        Job jobs[MAXIMUM_WAIT_OBJECTS];
        HANDLE handles[MAXIMUM_WAIT_OBJECTS];
        LONG started = 0;
        for (; started < threads; ++started) {
            // Worker numbers start at 1, because Fire reports the caller's thread as 0.
            jobs[started] = Job{this, started + 1, perThread};
            handles[started] = CreateThread(nullptr, 0, FireThread, &jobs[started], 0, nullptr);
            // `started` then counts only the threads that exist: if the third of four fails it
            // stays 2, and two handles are waited for and closed.
            if (!handles[started])
                break;
        }
        if (started)
            WaitForMultipleObjects((DWORD)started, handles, TRUE, INFINITE);
        for (LONG i = 0; i < started; ++i)
            CloseHandle(handles[i]);
        return started == threads ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }

    // ITqDual
    STDMETHOD(Echo)(BSTR text, BSTR *result) override
    {
        // The copy goes by the BSTR's stored length, so zero characters inside the text survive
        // and a null text comes back as an empty string. The caller frees the result.
        if (!result)
            return E_POINTER;
        *result = SysAllocStringLen(text, SysStringLen(text));
        return *result ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHOD(Add)(LONG a, LONG b, LONG *sum) override
    {
        if (!sum)
            return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    STDMETHOD(get_Name)(BSTR *name) override
    {
        if (!name)
            return E_POINTER;
        *name = SysAllocString(L"TqAtlTest");
        return *name ? S_OK : E_OUTOFMEMORY;
    }

private:
    struct Job {
        CTqAtlTest *self;
        LONG thread;
        LONG count;
    };
    static DWORD WINAPI FireThread(LPVOID arg)
    {
        Job *job = static_cast<Job *>(arg);
        for (LONG i = 0; i < job->count; ++i)
            job->self->Fire_Ping(job->thread, i);
        return 0;
    }

    LONG m_value = 0;
};

CComModule g_module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TqAtlTest, CTqAtlTest)
END_OBJECT_MAP()

} // namespace

TQ_INPROC_SERVER_ENTRY_POINTS(g_module, ObjectMap, &LIBID_TqAtlTestLib)
