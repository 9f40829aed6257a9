// CTQSSLCertificate: the server's certificate bytes, held in the object's
// own record for the client's trust question.
#ifndef TQSSLCERT_H
#define TQSSLCERT_H

#include "tqatl.h"
#include "tqcontract.h"

class CTQSSLCertificate : public CComObjectRootEx<CComSingleThreadModel>, public ITQSSLCertificate {
public:
    CTQSSLCertificate() : m_record(nullptr) {}
    void FinalRelease();

    BEGIN_COM_MAP(CTQSSLCertificate)
    COM_INTERFACE_ENTRY(ITQSSLCertificate)
    END_COM_MAP()

    STDMETHOD(GetCertificate)(TQSSLCertificate **certificate) override;
    STDMETHOD(GetSize)(LONG *size) override;
    STDMETHOD(SetCertificate)(TQSSLCertificate *certificate) override;

private:
    // Null until the first SetCertificate; its bytes are a separate block.
    TQSSLCertificate *m_record;
};

#endif
