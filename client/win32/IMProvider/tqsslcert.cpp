// CTQSSLCertificate: the held record, handed out as it is, and its
// replacement by a copy of the given bytes.
#include "tqsslcert.h"

#include <cstring>
#include <new>

void CTQSSLCertificate::FinalRelease()
{
    if (m_record) {
        delete[] m_record->pbCertificate;
        delete m_record;
        m_record = nullptr;
    }
}

STDMETHODIMP CTQSSLCertificate::GetCertificate(TQSSLCertificate **certificate)
TQ_COM_TRY {
    if (!certificate)
        return E_POINTER;
    *certificate = m_record;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQSSLCertificate::GetSize(LONG *size)
TQ_COM_TRY {
    if (!size)
        return E_FAIL;
    *size = m_record ? (LONG)m_record->dwCertificateSize : 0;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQSSLCertificate::SetCertificate(TQSSLCertificate *certificate)
TQ_COM_TRY {
    // Nothing to copy from: the held copy stays.
    if (!certificate || (!certificate->pbCertificate && certificate->dwCertificateSize))
        return E_INVALIDARG;
    if (!m_record) {
        m_record = new (std::nothrow) TQSSLCertificate();
        if (!m_record)
            return E_FAIL;
    }
    BYTE *bytes = nullptr;
    DWORD size = certificate->dwCertificateSize;
    if (size) {
        bytes = new (std::nothrow) BYTE[size];
        if (!bytes)
            return E_FAIL;
        memcpy(bytes, certificate->pbCertificate, size);
    }
    delete[] m_record->pbCertificate;
    m_record->pbCertificate = bytes;
    m_record->dwCertificateSize = size;
    return S_OK;
}
TQ_COM_CATCH
