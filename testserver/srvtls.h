// TLS for the test server: a server context for TLS 1.2 and 1.3 that asks
// for a client certificate and accepts any, so that tests can see what the
// client presented.
#ifndef TQSRV_SRVTLS_H
#define TQSRV_SRVTLS_H

#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace tqsrv {

// Certificate and key from PEM files; with both empty, a self-signed
// certificate for "localhost", 127.0.0.1 and ::1 made at start.
// Returns null and sets error on failure.
SSL_CTX *tlsMakeServerContext(const std::string &certFile, const std::string &keyFile, std::string &error);

// The subject of the certificate the peer presented, or "" for none.
std::string tlsPeerSubject(SSL *ssl);
// The SHA-256 fingerprint (hex) of the peer's certificate, or "" for none.
std::string tlsPeerFingerprint(SSL *ssl);

// The last TLS library errors as text.
std::string tlsErrors();

}  // namespace tqsrv

#endif
