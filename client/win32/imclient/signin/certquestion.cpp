// The certificate question between the event sink and the main window (see
// certquestion.h).
#include "certquestion.h"

#include "provcalls.h"
#include "util/postpayload.h"

// Lends the certificate under an id and blocks in SendMessage until the window has answered, so
// the loan lasts as long as the handler needs it. On the window's side the bytes are read out and
// CertTrust decides.
long AskWindowToTrustCertificate(HWND window, UINT message, ITQSSLCertificate *certificate)
{
    if (!certificate || !IsWindow(window)) return 0;
    LentPayload lent(PostedCertificate, certificate);
    return SendMessageW(window, message, 0, (LPARAM)lent.Id()) == CERT_ANSWER_TRUSTED ? 1 : 0;
}

LRESULT AnswerServerCertificate(HWND owner, const wchar_t *host, ITQSSLCertificate *certificate,
                                SessionCertificate &session)
{
    TQSSLCertificate *record = nullptr;
    if (!certificate || FAILED(ProvSSLCertificateGetCertificate(certificate, &record)) || !record ||
        !record->pbCertificate || !record->dwCertificateSize)
        return CERT_ANSWER_REFUSED;
    BOOL acceptedForSession = FALSE;
    long result = CertTrust(owner).CheckServerCertificate(host, record, &session, &acceptedForSession);
    if (result == CERT_CHECK_TRUSTED) return CERT_ANSWER_TRUSTED;
    // Acceptance for this run arrives beside a result that is not trusted, hence the separate
    // test. The kept bytes and host let a later check that again cannot judge the chain pass
    // without asking.
    if (acceptedForSession) {
        session.Keep(record->pbCertificate, record->dwCertificateSize, host);
        return CERT_ANSWER_TRUSTED;
    }
    return CERT_ANSWER_REFUSED;
}
