// The TLS work of a sign-in on the OpenSSL the program is linked with: a
// full TLS 1.3 handshake as the engine makes it (ECDHE on P-256, the
// server's RSA-2048 certificate checked against its trust, an RSA-2048
// client certificate asked for and given), the same with TLS 1.2 (ECDHE-RSA,
// AES-GCM), and the generation of an RSA-2048 client key. Client and server
// run in this one process over a memory BIO pair, so only the TLS
// library's own work is timed. Built in the Windows trees (no benchmark
// framework there) to compare OpenSSL builds of one architecture under
// Wine:
//   bench_handshake [--handshakes N] [--keys N]
// prints one line per figure, the median of N runs with its minimum and
// maximum, and whether the library was built with its assembly.
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Identity {
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    ~Identity()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// A self-signed RSA-2048 certificate for "localhost".
bool makeIdentity(Identity &id, const char *name)
{
    id.key = EVP_RSA_gen(2048);
    id.cert = X509_new();
    if (!id.key || !id.cert) return false;
    X509_set_version(id.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(id.cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(id.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(id.cert), 86400);
    X509_set_pubkey(id.cert, id.key);
    X509_NAME *subject = X509_get_subject_name(id.cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, (const unsigned char *)name, -1, -1, 0);
    X509_set_issuer_name(id.cert, subject);
    X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "DNS:localhost");
    if (san) X509_add_ext(id.cert, san, -1);
    X509_EXTENSION_free(san);
    return X509_sign(id.cert, id.key, EVP_sha256()) > 0;
}

SSL_CTX *makeContext(bool server, int version, const Identity &own, const Identity &trusted)
{
    SSL_CTX *ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    if (!ctx) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, version);
    SSL_CTX_set_max_proto_version(ctx, version);
    int groups[] = {NID_X9_62_prime256v1};
    SSL_CTX_set1_groups(ctx, groups, 1);
    SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256");
    SSL_CTX_use_certificate(ctx, own.cert);
    SSL_CTX_use_PrivateKey(ctx, own.key);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), trusted.cert);
    // The server asks for a client certificate and takes any; the client
    // checks the server's chain and name.
    if (server) {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, [](int, X509_STORE_CTX *) { return 1; });
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
        SSL_CTX_set_num_tickets(ctx, 0);
    } else {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    }
    return ctx;
}

// One full handshake between a new client and a new server.
bool handshake(SSL_CTX *client, SSL_CTX *server)
{
    SSL *c = SSL_new(client), *s = SSL_new(server);
    BIO *cb = nullptr, *sb = nullptr;
    bool ok = c && s && BIO_new_bio_pair(&cb, 0, &sb, 0) == 1;
    if (ok) {
        SSL_set_bio(c, cb, cb);
        SSL_set_bio(s, sb, sb);
        SSL_set1_host(c, "localhost");
        SSL_set_tlsext_host_name(c, "localhost");
        SSL_set_connect_state(c);
        SSL_set_accept_state(s);
        bool cDone = false, sDone = false;
        for (int round = 0; ok && !(cDone && sDone) && round < 64; round++) {
            int rc = SSL_do_handshake(c), rs = SSL_do_handshake(s);
            cDone = rc == 1;
            sDone = rs == 1;
            int ec = SSL_get_error(c, rc), es = SSL_get_error(s, rs);
            ok = (cDone || ec == SSL_ERROR_WANT_READ || ec == SSL_ERROR_WANT_WRITE) &&
                 (sDone || es == SSL_ERROR_WANT_READ || es == SSL_ERROR_WANT_WRITE);
        }
        ok = ok && cDone && sDone && SSL_get_verify_result(c) == X509_V_OK;
    }
    SSL_free(c);
    SSL_free(s);
    return ok;
}

// Runs `once` n times; prints the median, minimum and maximum in ms.
bool report(const char *name, int n, const std::function<bool()> &once)
{
    std::vector<double> ms;
    for (int i = 0; i < n; i++) {
        Clock::time_point t0 = Clock::now();
        if (!once()) {
            printf("%s: failed\n", name);
            ERR_print_errors_fp(stdout);
            return false;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    printf("%-20s median %8.3f ms  min %8.3f  max %8.3f  (%d runs)\n", name, ms[ms.size() / 2], ms.front(),
           ms.back(), n);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int handshakes = 200, keys = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--handshakes")) handshakes = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--keys")) keys = atoi(argv[i + 1]);
    }
    if (handshakes < 1) handshakes = 1;
    if (keys < 1) keys = 1;
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    // Only a build with its assembly reads the processor's capabilities.
    const char *cpu = OPENSSL_info(OPENSSL_INFO_CPU_SETTINGS);
    printf("%s, assembly: %s\n", OpenSSL_version(OPENSSL_VERSION), cpu ? cpu : "no");
    fflush(stdout);

    Identity server, client;
    if (!makeIdentity(server, "localhost") || !makeIdentity(client, "client")) {
        printf("no certificates\n");
        return 1;
    }
    bool ok = true;
    for (int version : {TLS1_3_VERSION, TLS1_2_VERSION}) {
        SSL_CTX *c = makeContext(false, version, client, server), *s = makeContext(true, version, server, client);
        ok = ok && c && s && handshake(c, s); // warms the caches up
        ok = ok && report(version == TLS1_3_VERSION ? "tls13_handshake" : "tls12_handshake", handshakes,
                          [&] { return handshake(c, s); });
        SSL_CTX_free(c);
        SSL_CTX_free(s);
    }
    ok = ok && report("rsa2048_keygen", keys, [] {
        EVP_PKEY *key = EVP_RSA_gen(2048);
        EVP_PKEY_free(key);
        return key != nullptr;
    });
    fflush(stdout);
    return ok ? 0 : 1;
}
