// The per-user store of the certificates the user trusted, each with the
// server addresses it was accepted for (see certtrust.h).
#include "certtrust.h"

#include <wchar.h>

#include <string>
#include <vector>

namespace {

const DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// A server address as it is kept: without the final dot of a fully
// qualified name.
std::wstring KeptAddress(const wchar_t *host)
{
    std::wstring kept = host ? host : L"";
    if (!kept.empty() && kept.back() == L'.') kept.pop_back();
    return kept;
}

// The addresses kept with a stored certificate, one a line.
std::vector<std::wstring> AcceptedAddresses(PCCERT_CONTEXT stored)
{
    std::vector<std::wstring> addresses;
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(stored, CERT_DESCRIPTION_PROP_ID, nullptr, &size) || size < 2)
        return addresses;
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, 0);
    if (!CertGetCertificateContextProperty(stored, CERT_DESCRIPTION_PROP_ID, text.data(), &size))
        return addresses;
    std::wstring all(text.data());
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(L'\n', start);
        if (end == std::wstring::npos) end = all.size();
        if (end > start) addresses.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return addresses;
}

bool Listed(const std::vector<std::wstring> &addresses, const std::wstring &address)
{
    for (const std::wstring &a : addresses)
        if (SameHostName(a.c_str(), address.c_str())) return true;
    return false;
}

class OpenStore {
public:
    explicit OpenStore(const wchar_t *name) { ok = CertTrust::OpenTrustStore(name, &provider, &store); }
    ~OpenStore()
    {
        if (store) CertCloseStore(store, 0);
    }
    OpenStore(const OpenStore &) = delete;
    OpenStore &operator=(const OpenStore &) = delete;
    bool ok;
    HCRYPTPROV provider = 0;
    HCERTSTORE store = nullptr;
};

} // namespace

bool CertTrust::OpenTrustStore(const wchar_t *storeName, HCRYPTPROV *provider, HCERTSTORE *store)
{
    *provider = 0;
    *store = nullptr;
    HCRYPTPROV prov = 0;
    if (!CryptAcquireContextW(&prov, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
        !CryptAcquireContextW(&prov, nullptr, MS_DEF_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        prov = 0;
    // The store owns the provider from here and releases it when closed.
    HCERTSTORE opened = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, prov, CERT_SYSTEM_STORE_CURRENT_USER, storeName);
    if (!opened) {
        if (prov) CryptReleaseContext(prov, 0);
        return false;
    }
    *provider = prov;
    *store = opened;
    return true;
}

bool CertTrust::IsInTrustStore(PCCERT_CONTEXT cert, const wchar_t *storeName, const wchar_t *host)
{
    std::wstring address = KeptAddress(host);
    if (!cert || address.empty()) return false;
    OpenStore s(storeName);
    if (!s.ok) return false;
    PCCERT_CONTEXT stored = CertFindCertificateInStore(s.store, kEncoding, 0, CERT_FIND_EXISTING, cert, nullptr);
    if (!stored) return false;
    bool trusted = CertVerifyTimeValidity(nullptr, stored->pCertInfo) == 0 &&
                   Listed(AcceptedAddresses(stored), address);
    CertFreeCertificateContext(stored);
    return trusted;
}

bool CertTrust::AddToTrustStore(PCCERT_CONTEXT cert, const wchar_t *storeName, const wchar_t *host)
{
    std::wstring address = KeptAddress(host);
    if (!cert || address.empty() || address.find(L'\n') != std::wstring::npos) return false;
    OpenStore s(storeName);
    if (!s.ok) return false;
    std::vector<std::wstring> addresses;
    PCCERT_CONTEXT stored = CertFindCertificateInStore(s.store, kEncoding, 0, CERT_FIND_EXISTING, cert, nullptr);
    if (stored) {
        addresses = AcceptedAddresses(stored);
        CertFreeCertificateContext(stored);
    }
    if (!Listed(addresses, address)) addresses.push_back(address);
    std::wstring text;
    for (const std::wstring &a : addresses) text += a + L"\n";

    // A fresh copy carries the addresses into the store, replacing the
    // stored one, so the caller's certificate keeps its own properties.
    PCCERT_CONTEXT copy = CertCreateCertificateContext(kEncoding, cert->pbCertEncoded, cert->cbCertEncoded);
    if (!copy) return false;
    CRYPT_DATA_BLOB blob = {(DWORD)((text.size() + 1) * sizeof(wchar_t)), (BYTE *)text.c_str()};
    bool added = CertSetCertificateContextProperty(copy, CERT_DESCRIPTION_PROP_ID, 0, &blob) &&
                 CertAddCertificateContextToStore(s.store, copy, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertFreeCertificateContext(copy);
    // Written through at once: some stores write a replaced certificate
    // only when told to.
    if (added) CertControlStore(s.store, CERT_STORE_CTRL_COMMIT_FORCE_FLAG, CERT_STORE_CTRL_COMMIT, nullptr);
    return added;
}
