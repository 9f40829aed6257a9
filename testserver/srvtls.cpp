/*
 * Builds a TLS server context that accepts any client certificate, and reads back which
 * certificate a connection showed. tlsMakeServerContext loads the given PEM files or, when both
 * names are empty, turns to selfSigned, whose key and certificate are shared by the whole process.
 * Failures come back as null plus a text that tlsErrors gathers from OpenSSL's per-thread error
 * queue. The two tlsPeer functions read the peer's certificate from a connection, so they need its
 * handshake done, and return an empty string when there is none.
 */
#include "srvtls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <mutex>

namespace tqsrv {

namespace {

// Any certificate is accepted: the server only records what it was shown.
int acceptAny(int, X509_STORE_CTX *) { return 1; }

bool addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// One self-signed certificate per process: key generation takes a moment.
bool selfSigned(SSL_CTX *ctx, std::string &error)
{
    static std::mutex lock;
    static EVP_PKEY *key = nullptr;
    static X509 *cert = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    // Both statics are set only after every checked step succeeded, so a failed attempt leaves
    // them null and the next call tries again.
    if (!cert) {
        EVP_PKEY *k = EVP_RSA_gen(2048);
        X509 *c = X509_new();
        bool ok = k && c;
        if (ok) {
            // Version numbers start at zero, so 2 means X.509 v3, the version that allows
            // extensions.
            X509_set_version(c, 2);
            ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
            X509_gmtime_adj(X509_getm_notBefore(c), -3600);
            X509_gmtime_adj(X509_getm_notAfter(c), 7L * 24 * 3600);
            X509_set_pubkey(c, k);
            X509_NAME *name = X509_get_subject_name(c);
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)"localhost", -1, -1, 0);
            X509_set_issuer_name(c, name);
            // The signature covers the extensions, so they must be added before X509_sign.
            ok = addExtension(c, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") &&
                 X509_sign(c, k, EVP_sha256()) > 0;
        }
        if (!ok) {
            error = "cannot make a certificate: " + tlsErrors();
            EVP_PKEY_free(k);
            X509_free(c);
            return false;
        }
        key = k;
        cert = c;
    }
    if (SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1) {
        error = "cannot use the certificate: " + tlsErrors();
        return false;
    }
    return true;
}

}  // namespace

std::string tlsErrors()
{
    std::string out;
    unsigned long e;
    char buf[256];
    // Reading an entry removes it, so a second call in a row gives "no detail".
    while ((e = ERR_get_error()) != 0) {
        ERR_error_string_n(e, buf, sizeof buf);
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out.empty() ? "no detail" : out;
}

SSL_CTX *tlsMakeServerContext(const std::string &certFile, const std::string &keyFile, std::string &error)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        error = tlsErrors();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // SSL_VERIFY_PEER makes the server ask for a client certificate, and a client that sends none
    // is still let in. With it set, OpenSSL needs the session id context below to resume sessions.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, acceptAny);
    static const unsigned char sid[] = "tqtestsrv";
    SSL_CTX_set_session_id_context(ctx, sid, sizeof sid - 1);

    bool ok;
    if (certFile.empty() && keyFile.empty()) {
        ok = selfSigned(ctx, error);
    } else {
        // With only certFile given, the key is read from that same PEM file.
        ok = SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) == 1 &&
             SSL_CTX_use_PrivateKey_file(ctx, (keyFile.empty() ? certFile : keyFile).c_str(), SSL_FILETYPE_PEM) == 1 &&
             SSL_CTX_check_private_key(ctx) == 1;
        if (!ok) error = "cannot load " + certFile + ": " + tlsErrors();
    }
    if (!ok) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

std::string tlsPeerSubject(SSL *ssl)
{
    X509 *peer = SSL_get1_peer_certificate(ssl);
    if (!peer) return "";
    char *line = X509_NAME_oneline(X509_get_subject_name(peer), nullptr, 0);
    std::string out = line ? line : "?";
    OPENSSL_free(line);
    X509_free(peer);
    return out;
}

}  // namespace tqsrv

namespace tqsrv {

std::string tlsPeerFingerprint(SSL *ssl)
{
    X509 *peer = SSL_get1_peer_certificate(ssl);
    if (!peer) return "";
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    std::string out;
    if (X509_digest(peer, EVP_sha256(), md, &n) == 1) {
        static const char hex[] = "0123456789abcdef";
        // Two lowercase digits per byte, high half first: 0xA7 gives "a7", and SHA-256's 32 bytes
        // give 64 characters.
        for (unsigned int i = 0; i < n; i++) {
            out += hex[md[i] >> 4];
            out += hex[md[i] & 15];
        }
    }
    X509_free(peer);
    return out;
}

}  // namespace tqsrv
