// VARIANT holder: clears what it holds, copies with the platform's rules (a
// copied object gains a reference, a copied text is a new BSTR).
#ifndef TQATLVARIANT_H
#define TQATLVARIANT_H

#include <comdef.h>
#include <oleauto.h>

#include <memory>

class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(LONG v)
    {
        VariantInit(this);
        vt = VT_I4;
        lVal = v;
    }
    CComVariant(int v) : CComVariant((LONG)v) {}
    CComVariant(double v)
    {
        VariantInit(this);
        vt = VT_R8;
        dblVal = v;
    }
    CComVariant(bool v)
    {
        VariantInit(this);
        vt = VT_BOOL;
        boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // A copy of the text; raises E_OUTOFMEMORY when it cannot be made.
    CComVariant(const wchar_t *text)
    {
        VariantInit(this);
        vt = VT_BSTR;
        bstrVal = SysAllocString(text ? text : L"");
        if (!bstrVal) {
            vt = VT_EMPTY;
            _com_issue_error(E_OUTOFMEMORY);
        }
    }
    // Holds a reference to the object (null is allowed).
    CComVariant(IUnknown *unk)
    {
        VariantInit(this);
        vt = VT_UNKNOWN;
        punkVal = unk;
        if (unk)
            unk->AddRef();
    }
    CComVariant(IDispatch *disp)
    {
        VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = disp;
        if (disp)
            disp->AddRef();
    }
    CComVariant(const VARIANT &o)
    {
        VariantInit(this);
        Copy(&o);
    }
    CComVariant(const CComVariant &o) : CComVariant(static_cast<const VARIANT &>(o)) {}
    ~CComVariant() { VariantClear(this); }

    CComVariant &operator=(const CComVariant &o)
    {
        if (this != std::addressof(o))
            Copy(&o);
        return *this;
    }

    HRESULT Clear() { return VariantClear(this); }
    // On failure the holder is left empty.
    HRESULT Copy(const VARIANT *src)
    {
        VariantClear(this);
        HRESULT hr = VariantCopy(this, const_cast<VARIANT *>(src));
        if (FAILED(hr))
            vt = VT_EMPTY;
        return hr;
    }
    // Takes over the contents of src, which is left empty.
    HRESULT Attach(VARIANT *src)
    {
        if (!src)
            return E_POINTER;
        VariantClear(this);
        *static_cast<VARIANT *>(this) = *src;
        src->vt = VT_EMPTY;
        return S_OK;
    }
    // Hands the contents to dest (cleared first); the holder is left empty.
    HRESULT Detach(VARIANT *dest)
    {
        if (!dest)
            return E_POINTER;
        VariantClear(dest);
        *dest = *static_cast<VARIANT *>(this);
        vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT ChangeType(VARTYPE to) { return VariantChangeType(this, this, 0, to); }
};

#endif
