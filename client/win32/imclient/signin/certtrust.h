// The client's decision on a server certificate that the engine could not
// verify by itself: trusted because the user trusted it before for this
// server, because it chains to a trusted root and names the server, or
// because the user says so now. Anything else refuses it.
//
// Certificates the user trusted are kept in the current user's system
// store "TQTRUST" together with the server addresses they were accepted
// for (the certificate's description property, one address a line). A
// stored certificate is trusted again only for one of those addresses and
// only while it is within its validity period.
//
// Host names are matched as server names in certificates are meant to be:
// against the DNS names of the subject alternative names when the
// certificate has any, else against its common names; a wildcard only as
// the whole left-most label of a name with at least two labels after it;
// letters compared without regard to case in ASCII only.
#ifndef CERTTRUST_H
#define CERTTRUST_H

#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "tqcontract.h"

// Results of CertTrust::CheckServerCertificate.
enum {
    CERT_CHECK_TRUSTED = 0,
    CERT_CHECK_REFUSED = 35100,
};

// The certificate the user accepted for the running client only, after it
// could not be checked (the bytes do not form a certificate): its bytes and
// the server address it was accepted for. The main window keeps one.
struct SessionCertificate {
    std::vector<BYTE> bytes;
    std::vector<wchar_t> host; // null-terminated; empty when none is kept

    bool IsEmpty() const { return bytes.empty(); }
    bool Matches(const BYTE *data, DWORD size, const wchar_t *server) const;
    void Keep(const BYTE *data, DWORD size, const wchar_t *server);
};

class CertTrust {
public:
    // `owner` owns the question asked when a certificate cannot be checked
    // (the main window).
    explicit CertTrust(HWND owner = nullptr) : m_owner(owner) {}

    // CERT_CHECK_TRUSTED or CERT_CHECK_REFUSED. A certificate without bytes
    // is refused without a question. When the bytes cannot be checked and
    // the user accepts them for this run only, *acceptedForSession is set
    // and the result stays CERT_CHECK_REFUSED; the caller keeps the bytes
    // as its session certificate. `session` may be null.
    long CheckServerCertificate(const wchar_t *host, const TQSSLCertificate *certificate,
                                const SessionCertificate *session, BOOL *acceptedForSession);

    // Whether the store holds this certificate, accepted for `host`, and the
    // certificate is valid now.
    static bool IsInTrustStore(PCCERT_CONTEXT cert, const wchar_t *storeName, const wchar_t *host);
    // Stores the certificate with `host` added to the addresses it is
    // trusted for.
    static bool AddToTrustStore(PCCERT_CONTEXT cert, const wchar_t *storeName, const wchar_t *host);
    // Opens the current user's system store of that name over a verify-only
    // crypto provider, which closing the store releases.
    static bool OpenTrustStore(const wchar_t *storeName, HCRYPTPROV *provider, HCERTSTORE *store);

    // The host against the certificate's names (see above).
    static bool MatchHostName(PCCERT_CONTEXT cert, const wchar_t *host);
    // The host against the DNS names of the subject alternative names.
    static bool MatchAltNames(PCCERT_CONTEXT cert, const wchar_t *host);
    // The host against the subject's common names.
    static bool MatchSubjectName(PCCERT_CONTEXT cert, const wchar_t *host);
    // Whether the subject alternative names hold a DNS name.
    static bool HasDnsAltNames(PCCERT_CONTEXT cert);

    // The question to the user: the trust dialog with a certificate, else a
    // message box about a certificate that could not be checked. True only
    // for Yes in the dialog or OK in the box.
    bool AskUserToTrust(PCCERT_CONTEXT cert, const wchar_t *host);

private:
    HWND m_owner;
};

// One presented name (a DNS name or a common name, `length` characters,
// not null-terminated) against a host name.
bool MatchCertificateName(const wchar_t *name, size_t length, const wchar_t *host);
// Two server addresses are the same: letters compared in ASCII without
// regard to case, a final dot not minded; an empty address is no address.
bool SameHostName(const wchar_t *a, const wchar_t *b);

#endif
