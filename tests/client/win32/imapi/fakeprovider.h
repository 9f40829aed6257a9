// Providers for the broker's enumeration tests: a provider class of the
// test's own, made through class objects that the test registers with COM,
// so that one class id per registry fixture entry creates a provider that
// says which it is, counts its life and fires events on demand.
#ifndef FAKEPROVIDER_H
#define FAKEPROVIDER_H

#include <windows.h>

#include <string>
#include <vector>

#include "imapi.h"
#include "tqatl.h"

class CFakeProvider : public CComObjectRootEx<CComMultiThreadModel>,
                      public ITQIMProvider,
                      public IConnectionPointContainerImpl<CFakeProvider>,
                      public IConnectionPointImpl<CFakeProvider, &DIID__ITQIMProviderEvents> {
public:
    BEGIN_COM_MAP(CFakeProvider)
    COM_INTERFACE_ENTRY(ITQIMProvider)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CFakeProvider)
    CONNECTION_POINT_ENTRY(DIID__ITQIMProviderEvents)
    END_CONNECTION_POINT_MAP()

    CFakeProvider() { ++s_live; }
    ~CFakeProvider() { --s_live; }

    // Calls every advised sink in slot order with these arguments, as the
    // provider fires; answers the number of sinks called.
    int Fire(DISPID id, DISPPARAMS *params, VARIANT *result)
    {
        int called = 0;
        for (const CComPtr<IUnknown> &sink : GetSinks())
            if (sink) {
                reinterpret_cast<IDispatch *>(sink.p)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                                              params, result, nullptr, nullptr);
                ++called;
            }
        return called;
    }
    size_t SinkCount()
    {
        size_t n = 0;
        for (const CComPtr<IUnknown> &sink : GetSinks())
            n += sink != nullptr;
        return n;
    }

    STDMETHOD(GetName)(BSTR *name) override { return (*name = SysAllocString(m_tag.c_str())) ? S_OK : E_OUTOFMEMORY; }
    STDMETHOD(GetCachedLogin)(TQLoginStruct *) override { return E_NOTIMPL; }
    STDMETHOD(AutoLogin)(ITQUser **) override { return E_NOTIMPL; }
    STDMETHOD(Login)(TQLoginStruct *, BSTR, ITQUser **) override { return E_NOTIMPL; }
    STDMETHOD(UpdateCachedLogin)(TQLoginStruct *, BSTR) override { return E_NOTIMPL; }
    STDMETHOD(GetLastError)(TQErrorCode *) override { return E_NOTIMPL; }
    STDMETHOD(GetLastErrorValue)(LONG *) override { return E_NOTIMPL; }
    STDMETHOD(Reconnect)(ITQUser **) override { return E_NOTIMPL; }
    STDMETHOD(ArchiveLogin)(ITQUser *, BSTR, LONG, ITQUser **) override { return E_NOTIMPL; }
    STDMETHOD(ArchiveLogout)(ITQUser *) override { return E_NOTIMPL; }
    STDMETHOD(GetVersion)(LONG *, LONG *, LONG *) override { return E_NOTIMPL; }
    STDMETHOD(SetClientName)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(SetClientVersion)(LONG, LONG, LONG) override { return E_NOTIMPL; }
    STDMETHOD(GetSSOCredentials)(BSTR *, BSTR *) override { return E_NOTIMPL; }
    STDMETHOD(SetSSOCredentials)(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHOD(SetSSOPassword)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(IsSSOInstalled)(LONG *) override { return E_NOTIMPL; }
    STDMETHOD(StoreSSOCredentials)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(CachePassword)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(SetCachedPassword)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(SetMobile)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(SetLowBandwidth)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(InitializeWebConferencing)(ITQWebConferencing **, BSTR) override { return E_NOTIMPL; }
    STDMETHOD(WebConferencingLogin)(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHOD(GetAdvancedAuthenticationData)(BSTR *, BSTR *, BSTR *) override { return E_NOTIMPL; }
    STDMETHOD(SetAccessToken)(BSTR) override { return E_NOTIMPL; }

    std::wstring m_tag;
    static inline int s_live = 0;
};

// A provider without a connection point: the broker cannot advise on it.
class CFakeDeafProvider : public CFakeProvider {
public:
    BEGIN_COM_MAP(CFakeDeafProvider)
    COM_INTERFACE_ENTRY(ITQIMProvider)
    END_COM_MAP()
};

// The class object of one fake provider class, registered with COM for the
// test's length. It makes providers named `tag`, or refuses to.
class FakeProviderClass : public IClassFactory {
public:
    FakeProviderClass(const CLSID &clsid, const wchar_t *tag, bool deaf = false, bool fails = false)
        : m_clsid(clsid), m_tag(tag), m_deaf(deaf), m_fails(fails)
    {
    }
    ~FakeProviderClass() { Revoke(); }

    HRESULT Register()
    {
        return CoRegisterClassObject(m_clsid, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    void Revoke()
    {
        if (m_cookie)
            CoRevokeClassObject(m_cookie);
        m_cookie = 0;
    }

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The test owns the class object.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(CreateInstance)(IUnknown *outer, REFIID iid, void **ppv) override
    {
        *ppv = nullptr;
        ++created;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (m_fails)
            return E_OUTOFMEMORY;
        return m_deaf ? Make<CFakeDeafProvider>(iid, ppv) : Make<CFakeProvider>(iid, ppv);
    }
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

    int created = 0;
    // The provider made last; valid while someone holds it.
    CFakeProvider *last = nullptr;

private:
    template <class T> HRESULT Make(REFIID iid, void **ppv)
    {
        CComObject<T> *p = nullptr;
        HRESULT hr = CComObject<T>::CreateInstance(&p);
        if (FAILED(hr))
            return hr;
        p->m_tag = m_tag;
        last = p;
        hr = p->QueryInterface(iid, ppv);
        p->Release();
        return hr;
    }

    CLSID m_clsid;
    std::wstring m_tag;
    bool m_deaf, m_fails;
    DWORD m_cookie = 0;
};

#endif
