// CTQDevice: one device the signed-in user is connected on.
#ifndef TQDEVICE_H
#define TQDEVICE_H

#include "tqcontract.h"
#include "tqwrapper.h"

class CTQDevice : public CTQWrapper<&TQReleaseDevice>, public ITQDevice {
public:
    BEGIN_COM_MAP(CTQDevice)
    COM_INTERFACE_ENTRY(ITQDevice)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetDeviceID)(BSTR *id) override;
    STDMETHOD(IsMe)(LONG *me) override;
};

#endif
