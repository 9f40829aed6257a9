// Certificates made for the tests with the system's crypto functions: any
// subject, subject alternative names and validity, self-signed or issued
// by a test root that the tests install for the current user, with a
// revocation list the system can read from a file.
#ifndef TESTCERTS_H
#define TESTCERTS_H

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

namespace tc {

struct CertFields {
    // DNS names of the subject alternative names; none: no such extension.
    std::vector<std::wstring> dnsNames;
    // An address in the alternative names (four bytes), when not empty.
    std::vector<BYTE> ipAddress;
    // Common names of the subject (each its own name component), then its
    // domain components.
    std::vector<std::wstring> commonNames;
    std::vector<std::wstring> domainComponents;
    // Validity relative to now, in days.
    int validFromDays = -30;
    int validToDays = 365;
    // Issued by the installed test root (else self-signed).
    bool fromTestRoot = false;
};

// The certificate's DER bytes; empty when it could not be made.
std::vector<BYTE> Make(const CertFields &fields);

// A context for the bytes (free it with CertFreeCertificateContext).
PCCERT_CONTEXT Context(const std::vector<BYTE> &der);

// Makes the test root and its empty revocation list and puts the root into
// the current user's root store. Call once, before any chain is built.
bool InstallTestRoot();
// Deletes the revocation list's file (the root goes with the user's hive).
void RemoveTestRoot();

// Empties the current user's store of that name (its registry key).
void ClearStore(const wchar_t *name);
// How many certificates it holds.
int CountInStore(const wchar_t *name);

} // namespace tc

#endif
