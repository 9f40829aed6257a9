// CTQAttribute: one changed property of a conference or chat room, held by
// the object itself (no engine handle).
#ifndef TQATTRIBUTE_H
#define TQATTRIBUTE_H

#include "tqatl.h"
#include "tqcontract.h"

class CTQAttribute : public CComObjectRootEx<CComSingleThreadModel>, public ITQAttribute {
public:
    CTQAttribute() : m_type(TQAttrNone), m_operation(TQOpNone), m_value(nullptr) {}
    void FinalRelease();

    BEGIN_COM_MAP(CTQAttribute)
    COM_INTERFACE_ENTRY(ITQAttribute)
    END_COM_MAP()

    STDMETHOD(GetType)(TQAttributeType *type) override;
    STDMETHOD(SetType)(TQAttributeType type) override;
    STDMETHOD(GetOperation)(TQOperation *operation) override;
    STDMETHOD(SetOperation)(TQOperation operation) override;
    STDMETHOD(GetValue)(BSTR *value) override;
    STDMETHOD(SetValue)(BSTR value) override;

private:
    TQAttributeType m_type;
    TQOperation m_operation;
    BSTR m_value;
};

#endif
