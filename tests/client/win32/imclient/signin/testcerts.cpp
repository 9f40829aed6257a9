// Certificates for the tests (see testcerts.h).
#include "testcerts.h"

#include <string.h>

namespace tc {
namespace {

const DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// One key signs and carries every test certificate.
HCRYPTPROV Provider()
{
    static HCRYPTPROV prov = 0;
    if (!prov) {
        HCRYPTKEY key = 0;
        // CRYPT_VERIFYCONTEXT keeps the key in memory and leaves no key container behind. The AES
        // provider type is needed for SHA-256 signatures. The upper 16 bits of the key flags carry
        // the length, here 2048 bits.
        if (!CryptAcquireContextW(&prov, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
            !CryptGenKey(prov, AT_SIGNATURE, 2048u << 16, &key))
            return 0;
        // This gives up only the handle. The key pair stays in the provider, where later calls
        // find it as AT_SIGNATURE.
        CryptDestroyKey(key);
    }
    return prov;
}

// Asks for the size first, then encodes into a buffer of that size. A failure of either call gives
// an empty vector.
std::vector<BYTE> Encode(LPCSTR type, const void *info)
{
    DWORD size = 0;
    if (!CryptEncodeObjectEx(kEncoding, type, info, 0, nullptr, nullptr, &size)) return {};
    std::vector<BYTE> out(size);
    if (!CryptEncodeObjectEx(kEncoding, type, info, 0, nullptr, out.data(), &size)) return {};
    // The first call may report more than is needed. The second sets the real length, and trimming
    // to it keeps stray bytes off the end of the DER.
    out.resize(size);
    return out;
}

// The attribute borrows the string's characters, so the string must outlive the encoding. The
// length is in bytes without the terminator: three characters give 6.
CERT_RDN_ATTR Attribute(LPCSTR oid, DWORD type, const std::wstring &value)
{
    CERT_RDN_ATTR a;
    a.pszObjId = (LPSTR)oid;
    a.dwValueType = type;
    a.Value.pbData = (BYTE *)value.data();
    a.Value.cbData = (DWORD)(value.size() * sizeof(wchar_t));
    return a;
}

std::vector<BYTE> EncodeName(const std::vector<std::wstring> &commonNames, const std::vector<std::wstring> &dcs)
{
    std::vector<CERT_RDN_ATTR> attrs;
    for (const std::wstring &cn : commonNames) attrs.push_back(Attribute(szOID_COMMON_NAME, CERT_RDN_UNICODE_STRING, cn));
    for (const std::wstring &dc : dcs) attrs.push_back(Attribute(szOID_DOMAIN_COMPONENT, CERT_RDN_IA5_STRING, dc));
    std::vector<CERT_RDN> rdns;
    // Each component points into attrs, so this loop may start only once attrs has stopped
    // growing; a later push_back could move the elements.
    for (CERT_RDN_ATTR &a : attrs) rdns.push_back({1, &a});
    CERT_NAME_INFO name = {(DWORD)rdns.size(), rdns.data()};
    return Encode(X509_UNICODE_NAME, &name);
}

FILETIME DaysFromNow(int days)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts 100 ns steps, so one day is 864,000,000,000 of them. A negative count of
    // days wraps in the unsigned sum and so lands in the past as intended.
    t.QuadPart += (LONGLONG)days * 24 * 3600 * 10000000LL;
    FILETIME out = {t.LowPart, t.HighPart};
    return out;
}

// Encodes the structure, signs it with the shared key and wraps both into the finished DER. The
// type decides whether info is read as a certificate or as a revocation list.
std::vector<BYTE> Sign(LPCSTR type, const void *info)
{
    CRYPT_ALGORITHM_IDENTIFIER alg = {(LPSTR)szOID_RSA_SHA256RSA, {0, nullptr}};
    DWORD size = 0;
    if (!CryptSignAndEncodeCertificate(Provider(), AT_SIGNATURE, X509_ASN_ENCODING, type, info, &alg, nullptr,
                                       nullptr, &size))
        return {};
    std::vector<BYTE> out(size);
    if (!CryptSignAndEncodeCertificate(Provider(), AT_SIGNATURE, X509_ASN_ENCODING, type, info, &alg, nullptr,
                                       out.data(), &size))
        return {};
    out.resize(size);
    return out;
}

// The buffer begins with a CERT_PUBLIC_KEY_INFO whose pointers lead into the rest of the same
// buffer. Callers copy only the structure, so they must keep the vector until signing is done.
std::vector<BYTE> PublicKey()
{
    DWORD size = 0;
    CryptExportPublicKeyInfo(Provider(), AT_SIGNATURE, X509_ASN_ENCODING, nullptr, &size);
    std::vector<BYTE> out(size);
    if (!size || !CryptExportPublicKeyInfo(Provider(), AT_SIGNATURE, X509_ASN_ENCODING,
                                           (CERT_PUBLIC_KEY_INFO *)out.data(), &size))
        return {};
    return out;
}

const std::wstring kRootName = L"Quillet Test Root";
// Empty until InstallTestRoot has run; Make leaves out the revocation address until then.
std::wstring g_crlUrl;
std::wstring g_crlPath;
// The root has serial 1 and Make counts up before use, so the first certificate gets 2.
DWORD g_serial = 1;

} // namespace

std::vector<BYTE> Make(const CertFields &fields)
{
    std::vector<BYTE> key = PublicKey();
    if (key.empty()) return {};
    std::vector<BYTE> subject = EncodeName(fields.commonNames, fields.domainComponents);
    // A chain is built by matching names, so the issuer is encoded by the same call as the root's
    // own subject. A self-signed certificate repeats its subject.
    std::vector<BYTE> issuer = fields.fromTestRoot ? EncodeName({kRootName}, {}) : subject;

    std::vector<CERT_EXTENSION> exts;
    std::vector<CERT_ALT_NAME_ENTRY> alt;
    for (const std::wstring &dns : fields.dnsNames) {
        CERT_ALT_NAME_ENTRY e;
        e.dwAltNameChoice = CERT_ALT_NAME_DNS_NAME;
        e.pwszDNSName = (LPWSTR)dns.c_str();
        alt.push_back(e);
    }
    if (!fields.ipAddress.empty()) {
        CERT_ALT_NAME_ENTRY e;
        e.dwAltNameChoice = CERT_ALT_NAME_IP_ADDRESS;
        e.IPAddress.cbData = (DWORD)fields.ipAddress.size();
        e.IPAddress.pbData = (BYTE *)fields.ipAddress.data();
        alt.push_back(e);
    }
    CERT_ALT_NAME_INFO altInfo = {(DWORD)alt.size(), alt.data()};
    std::vector<BYTE> altBytes = Encode(X509_ALTERNATE_NAME, &altInfo);
    if (!alt.empty()) exts.push_back({(LPSTR)szOID_SUBJECT_ALT_NAME2, FALSE, {(DWORD)altBytes.size(), altBytes.data()}});

    CERT_ALT_NAME_ENTRY url;
    url.dwAltNameChoice = CERT_ALT_NAME_URL;
    url.pwszURL = (LPWSTR)g_crlUrl.c_str();
    CRL_DIST_POINT point;
    // Zeroing leaves the reason flags and the separate list issuer unset, so the point consists of
    // the address alone.
    memset(&point, 0, sizeof point);
    point.DistPointName.dwDistPointNameChoice = CRL_DIST_POINT_FULL_NAME;
    point.DistPointName.FullName.cAltEntry = 1;
    point.DistPointName.FullName.rgAltEntry = &url;
    CRL_DIST_POINTS_INFO points = {1, &point};
    std::vector<BYTE> pointBytes = Encode(X509_CRL_DIST_POINTS, &points);
    if (fields.fromTestRoot && !g_crlUrl.empty())
        exts.push_back({(LPSTR)szOID_CRL_DIST_POINTS, FALSE, {(DWORD)pointBytes.size(), pointBytes.data()}});

    // The certificate info points at this local, which therefore has to live until Sign returns.
    // Integer blobs are little-endian, as the DWORD is in memory.
    DWORD serial = ++g_serial;
    CERT_INFO info;
    memset(&info, 0, sizeof info);
    info.dwVersion = CERT_V3;
    info.SerialNumber = {sizeof serial, (BYTE *)&serial};
    info.SignatureAlgorithm.pszObjId = (LPSTR)szOID_RSA_SHA256RSA;
    info.Issuer = {(DWORD)issuer.size(), issuer.data()};
    info.Subject = {(DWORD)subject.size(), subject.data()};
    info.NotBefore = DaysFromNow(fields.validFromDays);
    info.NotAfter = DaysFromNow(fields.validToDays);
    info.SubjectPublicKeyInfo = *(CERT_PUBLIC_KEY_INFO *)key.data();
    info.cExtension = (DWORD)exts.size();
    info.rgExtension = exts.data();
    return Sign(X509_CERT_TO_BE_SIGNED, &info);
}

PCCERT_CONTEXT Context(const std::vector<BYTE> &der)
{
    return der.empty() ? nullptr : CertCreateCertificateContext(kEncoding, der.data(), (DWORD)der.size());
}

bool InstallTestRoot()
{
    std::vector<BYTE> key = PublicKey();
    if (key.empty()) return false;
    std::vector<BYTE> name = EncodeName({kRootName}, {});
    // Marks the root as an authority without a limit on path length. The extension below is
    // critical.
    CERT_BASIC_CONSTRAINTS2_INFO constraints = {TRUE, FALSE, 0};
    std::vector<BYTE> constraintBytes = Encode(X509_BASIC_CONSTRAINTS2, &constraints);
    CERT_EXTENSION ext = {(LPSTR)szOID_BASIC_CONSTRAINTS2, TRUE, {(DWORD)constraintBytes.size(), constraintBytes.data()}};
    DWORD serial = 1;
    CERT_INFO info;
    memset(&info, 0, sizeof info);
    info.dwVersion = CERT_V3;
    info.SerialNumber = {sizeof serial, (BYTE *)&serial};
    info.SignatureAlgorithm.pszObjId = (LPSTR)szOID_RSA_SHA256RSA;
    info.Issuer = info.Subject = {(DWORD)name.size(), name.data()};
    info.NotBefore = DaysFromNow(-365);
    info.NotAfter = DaysFromNow(3650);
    info.SubjectPublicKeyInfo = *(CERT_PUBLIC_KEY_INFO *)key.data();
    info.cExtension = 1;
    info.rgExtension = &ext;
    std::vector<BYTE> root = Sign(X509_CERT_TO_BE_SIGNED, &info);
    PCCERT_CONTEXT rootCert = Context(root);
    if (!rootCert) return false;

    // An empty revocation list in a file of this run's own name (the system
    // may keep what it read from an address).
    CRL_INFO crl;
    memset(&crl, 0, sizeof crl);
    crl.dwVersion = CRL_V2;
    crl.SignatureAlgorithm.pszObjId = (LPSTR)szOID_RSA_SHA256RSA;
    // The list must carry the name of the certificate's issuer to apply to it. Its entry count
    // stays zero from the memset, so nothing is revoked.
    crl.Issuer = info.Subject;
    crl.ThisUpdate = DaysFromNow(-1);
    crl.NextUpdate = DaysFromNow(30);
    std::vector<BYTE> crlBytes = Sign(X509_CERT_CRL_TO_BE_SIGNED, &crl);
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    wsprintfW(path, L"%stqtestroot-%lu-%lu.crl", folder, GetCurrentProcessId(), GetTickCount());
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE && !crlBytes.empty() &&
              WriteFile(file, crlBytes.data(), (DWORD)crlBytes.size(), &written, nullptr);
    // The file was opened without sharing, so it must be closed before anyone can read the list.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    g_crlPath = path;
    g_crlUrl = L"file:///";
    for (const wchar_t *p = path; *p; p++) g_crlUrl += *p == L'\\' ? L'/' : *p;

    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    // Stores match certificates by issuer and serial. Both are the same in every run, so this
    // replaces a root left by an earlier run, which had another key.
    ok = ok && store && CertAddCertificateContextToStore(store, rootCert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    if (store) CertCloseStore(store, 0);
    CertFreeCertificateContext(rootCert);
    return ok;
}

void RemoveTestRoot()
{
    if (!g_crlPath.empty()) DeleteFileW(g_crlPath.c_str());
    g_crlPath.clear();
}

void ClearStore(const wchar_t *name)
{
    std::wstring key = std::wstring(L"Software\\Microsoft\\SystemCertificates\\") + name;
    // Deletes the key with everything below it. The result is ignored, so a store that does not
    // exist is no error.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

int CountInStore(const wchar_t *name)
{
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, name);
    if (!store) return -1;
    int n = 0;
    // Each call frees the context passed in and the last one returns null, so no context is left
    // to free. A store that cannot be opened gives -1, not 0.
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(store, c)) != nullptr;) n++;
    CertCloseStore(store, 0);
    return n;
}

} // namespace tc
