// CTQDevice: a device's name and whether it is this one. A device without
// handle fails without asking the engine; every engine result is recorded.
#include "tqdevice.h"

STDMETHODIMP CTQDevice::GetDeviceID(BSTR *id)
TQ_COM_TRY {
    if (!id)
        return E_POINTER;
    *id = nullptr;
    if (!m_handle)
        return E_FAIL;
    wchar_t name[256] = {};
    HRESULT hr = tqEngineResult(TQDeviceGetName(m_handle, name, 256), TqMapAlways);
    return FAILED(hr) ? hr : tqTextOut(name, 256, id);
}
TQ_COM_CATCH

STDMETHODIMP CTQDevice::IsMe(LONG *me)
TQ_COM_TRY {
    if (!me)
        return E_POINTER;
    *me = 0;
    if (!m_handle)
        return E_FAIL;
    uint32_t value = 0;
    HRESULT hr = tqEngineResult(TQDeviceIsMe(m_handle, &value), TqMapAlways);
    if (SUCCEEDED(hr))
        *me = (LONG)value;
    return hr;
}
TQ_COM_CATCH
