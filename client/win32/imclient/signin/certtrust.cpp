// The decision on a server certificate the engine could not verify (see
// certtrust.h).
#include "certtrust.h"

#include <string.h>
#include <wchar.h>

#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqrestext.h"
#include "trustcertdlg.h"

namespace {

const wchar_t kTrustStore[] = L"TQTRUST";

// Chain states that mean the certificate does not lead to a trusted root.
// The system's SSL policy reports each of them as an error itself; they are
// checked as well because some implementations of the policy let an
// incomplete chain pass.
const DWORD kChainFaults = CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT |
                           CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_NOT_TIME_VALID;

enum ChainVerdict { CHAIN_UNKNOWN, CHAIN_TRUSTED, CHAIN_UNTRUSTED };

// The chain built from the system's stores at the current time, judged by
// the SSL policy without looking at the host name.
ChainVerdict JudgeChain(PCCERT_CONTEXT cert)
{
    CERT_CHAIN_PARA para;
    memset(&para, 0, sizeof para);
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, cert, nullptr, nullptr, &para,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_ENABLE_PEER_TRUST |
                                     CERT_CHAIN_CACHE_END_CERT,
                                 nullptr, &chain))
        return CHAIN_UNKNOWN;
    CERT_CHAIN_POLICY_PARA policy;
    memset(&policy, 0, sizeof policy);
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_CTL_NOT_TIME_VALID_FLAG;
    CERT_CHAIN_POLICY_STATUS status;
    memset(&status, 0, sizeof status);
    status.cbSize = sizeof status;
    ChainVerdict verdict = CHAIN_UNKNOWN;
    if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        verdict = (status.dwError == 0 && !(chain->TrustStatus.dwErrorStatus & kChainFaults)) ? CHAIN_TRUSTED
                                                                                               : CHAIN_UNTRUSTED;
    CertFreeCertificateChain(chain);
    return verdict;
}

} // namespace

bool SessionCertificate::Matches(const BYTE *data, DWORD size, const wchar_t *server) const
{
    return !bytes.empty() && data && size == bytes.size() && memcmp(data, bytes.data(), size) == 0 && !host.empty() &&
           SameHostName(host.data(), server);
}

void SessionCertificate::Keep(const BYTE *data, DWORD size, const wchar_t *server)
{
    bytes.assign(data, data + size);
    const wchar_t *s = server ? server : L"";
    host.assign(s, s + wcslen(s) + 1);
}

long CertTrust::CheckServerCertificate(const wchar_t *host, const TQSSLCertificate *certificate,
                                       const SessionCertificate *session, BOOL *acceptedForSession)
{
    if (acceptedForSession) *acceptedForSession = FALSE;
    if (!host) host = L"";
    // Nothing to judge and nothing to show the user.
    if (!certificate || !certificate->pbCertificate || !certificate->dwCertificateSize) return CERT_CHECK_REFUSED;

    long result = CERT_CHECK_REFUSED;
    PCCERT_CONTEXT cert = CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                       certificate->pbCertificate, certificate->dwCertificateSize);
    ChainVerdict verdict = CHAIN_UNKNOWN;
    if (cert) {
        if (IsInTrustStore(cert, kTrustStore, host)) {
            CertFreeCertificateContext(cert);
            return CERT_CHECK_TRUSTED;
        }
        verdict = JudgeChain(cert);
    }
    if (verdict == CHAIN_TRUSTED && MatchHostName(cert, host)) {
        result = CERT_CHECK_TRUSTED;
    } else if (verdict != CHAIN_UNKNOWN) {
        // An untrusted chain or a name that is not the server's.
        if (AskUserToTrust(cert, host) && AddToTrustStore(cert, kTrustStore, host)) result = CERT_CHECK_TRUSTED;
    } else if (session && session->Matches(certificate->pbCertificate, certificate->dwCertificateSize, host)) {
        // Bytes that cannot be checked, accepted earlier in this run.
        result = CERT_CHECK_TRUSTED;
    } else if (AskUserToTrust(nullptr, host) && acceptedForSession) {
        *acceptedForSession = TRUE;
    }
    if (cert) CertFreeCertificateContext(cert);
    return result;
}

bool CertTrust::AskUserToTrust(PCCERT_CONTEXT cert, const wchar_t *host)
{
    if (!host) host = L"";
    if (cert) {
        CTrustCertDlg dialog(cert, host);
        return dialog.DoModal(GetActiveWindow()) == IDYES;
    }
    _bstr_t format = LoadResString(IDS_CERT_UNCHECKED), caption = LoadAppTitle();
    std::vector<wchar_t> text(format.length() + wcslen(host) + 2, 0);
    FormatResText(text.data(), text.size(), format, "s", host);
    UINT flags = MB_OKCANCEL | (g_rightToLeft ? MB_RTLREADING : 0);
    return MessageBoxW(m_owner, text.data(), caption, flags) == IDOK;
}
