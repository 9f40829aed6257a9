// What every sink of the automation object's events answers beside its
// reference count and Invoke: the events interface and IDispatch, without
// type information.
#ifndef TQ_TEST_CLIENTEVENTSINK_H
#define TQ_TEST_CLIENTEVENTSINK_H

#include <windows.h>
#include <oaidl.h>

#include "TQClient.h"

class ClientEventsDispatch : public IDispatch {
public:
    virtual ~ClientEventsDispatch() {}
    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, DIID__ITQClientEvents)) {
            *ppv = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD(GetTypeInfoCount)(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
};

#endif
