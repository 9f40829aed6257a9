// Objects coming in, engine results and texts going out of the wrappers.
#include "tqwrapper.h"

#include "tqproverror.h"

// {28AF2DC3-7C08-48FC-915F-DC533B8EF6F8}
const IID IID_ITQEngineHandle = {0x28af2dc3, 0x7c08, 0x48fc, {0x91, 0x5f, 0xdc, 0x53, 0x3b, 0x8e, 0xf6, 0xf8}};

HRESULT tqHandleOf(IUnknown *obj, RKMM_HANDLE *handle, bool nullAllowed)
{
    *handle = 0;
    if (!obj)
        return nullAllowed ? S_OK : E_INVALIDARG;
    RKMM_HANDLE *slot = nullptr;
    HRESULT hr = tqHandleSlotOf(obj, &slot);
    if (SUCCEEDED(hr))
        *handle = *slot;
    return hr;
}

// Queries for the private interface, so a foreign object fails here; tqHandleOf relies on this
// test too.
HRESULT tqHandleSlotOf(IUnknown *obj, RKMM_HANDLE **slot)
{
    *slot = nullptr;
    ITQEngineHandle *own = nullptr;
    if (!obj || FAILED(obj->QueryInterface(IID_ITQEngineHandle, reinterpret_cast<void **>(&own))) || !own)
        return E_INVALIDARG;
    *slot = own->EngineHandleSlot();
    // The slot lies inside the object, so after this release only the caller's own reference keeps
    // it valid.
    own->Release();
    return S_OK;
}

HRESULT tqEngineResult(int rc, TqLastErrorRule rule)
{
    // Under TqMapAlways a result of 0 is passed on as well, under TqMapOnFailure only a nonzero
    // one.
    if (rule == TqMapAlways || (rule == TqMapOnFailure && rc))
        MapEngineError(rc);
    return rc ? E_FAIL : S_OK;
}

HRESULT tqTextOut(const wchar_t *buffer, size_t capacity, BSTR *out)
{
    size_t len = 0;
    while (len < capacity && buffer[len])
        ++len;
    return tqTextCopy(buffer, len, out);
}

HRESULT tqTextCopy(const wchar_t *text, size_t length, BSTR *out)
{
    *out = nullptr;
    // SysAllocStringLen given a null text would return a string of uninitialised characters, so
    // null is answered first.
    if (!text)
        return S_OK;
    *out = SysAllocStringLen(text, (UINT)length);
    return *out ? S_OK : E_OUTOFMEMORY;
}
