// The server's host name against the names in its certificate (see
// certtrust.h).
#include "certtrust.h"

#include <string.h>
#include <wchar.h>

namespace {

// Longest name compared; a longer one never matches.
const size_t kMaxNameLength = 2048;

wchar_t AsciiLower(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? (wchar_t)(c + (L'a' - L'A')) : c;
}

bool SameAsciiNoCase(const wchar_t *a, const wchar_t *b, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// An address rather than a name: digits and dots only, or an IPv6 colon.
// A wildcard never stands for part of one.
bool LooksLikeAddress(const wchar_t *host, size_t length)
{
    bool digitsAndDots = true;
    for (size_t i = 0; i < length; i++) {
        if (host[i] == L':') return true;
        if (host[i] != L'.' && (host[i] < L'0' || host[i] > L'9')) digitsAndDots = false;
    }
    return digitsAndDots;
}

// Labels separated by single dots, none empty.
bool HasOnlyFullLabels(const wchar_t *name, size_t length)
{
    if (length == 0 || name[0] == L'.' || name[length - 1] == L'.') return false;
    for (size_t i = 1; i < length; i++)
        if (name[i] == L'.' && name[i - 1] == L'.') return false;
    return true;
}

bool Contains(const wchar_t *text, size_t length, wchar_t c)
{
    return wmemchr(text, c, length) != nullptr;
}

} // namespace

bool MatchCertificateName(const wchar_t *name, size_t length, const wchar_t *host)
{
    if (!name || !host) return false;
    // Zero characters at the end of a name are padding; one inside it hides
    // the rest of the name and never matches.
    while (length > 0 && name[length - 1] == 0) length--;
    if (length == 0 || length > kMaxNameLength || Contains(name, length, 0)) return false;
    size_t hostLength = wcslen(host);
    if (hostLength > kMaxNameLength) return false;
    // A final dot only marks a fully qualified name.
    if (hostLength > 0 && host[hostLength - 1] == L'.') hostLength--;
    if (name[length - 1] == L'.') length--;
    if (hostLength == 0 || length == 0) return false;

    if (length >= 2 && name[0] == L'*' && name[1] == L'.') {
        // "*.example.com": the wildcard is the whole first label and stands
        // for exactly one non-empty label of the host.
        const wchar_t *rest = name + 2;
        size_t restLength = length - 2;
        if (Contains(rest, restLength, L'*') || !Contains(rest, restLength, L'.') ||
            !HasOnlyFullLabels(rest, restLength) || LooksLikeAddress(host, hostLength))
            return false;
        const wchar_t *dot = wmemchr(host, L'.', hostLength);
        if (!dot || dot == host) return false;
        size_t hostRestLength = hostLength - (size_t)(dot + 1 - host);
        return hostRestLength == restLength && SameAsciiNoCase(dot + 1, rest, restLength);
    }
    if (Contains(name, length, L'*')) return false;
    return hostLength == length && SameAsciiNoCase(host, name, length);
}

bool SameHostName(const wchar_t *a, const wchar_t *b)
{
    if (!a || !b) return false;
    size_t la = wcslen(a), lb = wcslen(b);
    if (la && a[la - 1] == L'.') la--;
    if (lb && b[lb - 1] == L'.') lb--;
    return la > 0 && la == lb && SameAsciiNoCase(a, b, la);
}

namespace {

// The subject alternative names of the certificate (LocalFree it), or null.
CERT_ALT_NAME_INFO *DecodeAltNames(PCCERT_CONTEXT cert)
{
    if (!cert || !cert->pCertInfo) return nullptr;
    const CERT_INFO *info = cert->pCertInfo;
    PCERT_EXTENSION ext = CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    if (!ext) ext = CertFindExtension(szOID_SUBJECT_ALT_NAME, info->cExtension, info->rgExtension);
    if (!ext) return nullptr;
    CERT_ALT_NAME_INFO *names = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData,
                             ext->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
        return nullptr;
    return names;
}

bool IsDnsEntry(const CERT_ALT_NAME_ENTRY &entry)
{
    return entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName && entry.pwszDNSName[0];
}

} // namespace

bool CertTrust::HasDnsAltNames(PCCERT_CONTEXT cert)
{
    CERT_ALT_NAME_INFO *names = DecodeAltNames(cert);
    if (!names) return false;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; i++) found = IsDnsEntry(names->rgAltEntry[i]);
    LocalFree(names);
    return found;
}

bool CertTrust::MatchAltNames(PCCERT_CONTEXT cert, const wchar_t *host)
{
    CERT_ALT_NAME_INFO *names = DecodeAltNames(cert);
    if (!names) return false;
    bool match = false;
    for (DWORD i = 0; i < names->cAltEntry && !match; i++) {
        const CERT_ALT_NAME_ENTRY &entry = names->rgAltEntry[i];
        if (IsDnsEntry(entry))
            match = MatchCertificateName(entry.pwszDNSName, wcsnlen(entry.pwszDNSName, kMaxNameLength + 1), host);
    }
    LocalFree(names);
    return match;
}

bool CertTrust::MatchSubjectName(PCCERT_CONTEXT cert, const wchar_t *host)
{
    if (!cert || !cert->pCertInfo) return false;
    CERT_NAME_INFO *subject = nullptr;
    DWORD size = 0;
    const CERT_NAME_BLOB &blob = cert->pCertInfo->Subject;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, X509_UNICODE_NAME, blob.pbData, blob.cbData,
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &subject, &size))
        return false;
    bool match = false;
    for (DWORD r = 0; r < subject->cRDN && !match; r++) {
        const CERT_RDN &rdn = subject->rgRDN[r];
        for (DWORD a = 0; a < rdn.cRDNAttr && !match; a++) {
            const CERT_RDN_ATTR &attr = rdn.rgRDNAttr[a];
            if (!attr.pszObjId || strcmp(attr.pszObjId, szOID_COMMON_NAME) != 0) continue;
            match = MatchCertificateName((const wchar_t *)attr.Value.pbData, attr.Value.cbData / sizeof(wchar_t),
                                         host);
        }
    }
    LocalFree(subject);
    return match;
}

bool CertTrust::MatchHostName(PCCERT_CONTEXT cert, const wchar_t *host)
{
    // The common name speaks for the server only when the certificate
    // names no DNS name of its own.
    if (HasDnsAltNames(cert)) return MatchAltNames(cert, host);
    return MatchSubjectName(cert, host);
}
