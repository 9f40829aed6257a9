// IDispatch for a dual interface, from the type information of the module's
// own type library (its TYPELIB resource), so it works whether or not the
// library is registered.
#ifndef TQATLDISP_H
#define TQATLDISP_H

#include <oaidl.h>

#include "tqatlmodule.h"
#include "tqatlptr.h"

// Answers the IDispatch half of the dual interface T by passing calls to the type information of
// *piid; the interface's own methods are left to the derived class. The locale arguments are
// ignored.
template <class T, const IID *piid> class IDispatchImpl : public T {
public:
    STDMETHOD(GetTypeInfoCount)(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT index, LCID, ITypeInfo **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // One type information is offered, so 0 is the only valid index.
        if (index != 0)
            return DISP_E_BADINDEX;
        return TypeInfo(out);
    }
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        // The IID parameter is reserved in IDispatch and must be IID_NULL; Invoke checks the same.
        if (!IsEqualIID(iid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        CComPtr<ITypeInfo> info;
        HRESULT hr = TypeInfo(&info);
        return FAILED(hr) ? hr : info->GetIDsOfNames(names, count, ids);
    }
    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *excep, UINT *argErr) override
    {
        if (!IsEqualIID(iid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        CComPtr<ITypeInfo> info;
        HRESULT hr = TypeInfo(&info);
        // The type information calls through the vtable of the interface it describes, so it must
        // receive the T pointer, not one to another base.
        return FAILED(hr) ? hr : info->Invoke(static_cast<T *>(this), id, flags, params, result, excep, argErr);
    }

private:
    static HRESULT TypeInfo(ITypeInfo **out)
    {
        CComModule *m = CComModule::Current();
        // Without a current module there is no type library to ask.
        return m ? m->GetTypeInfo(*piid, out) : E_UNEXPECTED;
    }
};

#endif
