// The server's certificate after the TLS handshake: its chain is verified
// against the configured CA file (else the system's store) and the host
// name, and the result goes to the client with event 135. Only the
// client's answer can accept a server that failed the check.
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <string>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "platform/tqos.h"
#include "platform/tqossock.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "toolkit/rkmemory.h"
#include "tqtcpcert.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqtcpconn.h"
#include "tqclient/cmsgpres/session/tquser.h"

static std::atomic<int> tqCaFileSet{0};
static char tqCaFile[1024];

void tqTcpSetCaFile(const char *path)
{
    // Set before connecting; the copy is what connects read.
    tqCaFileSet.store(0);
    if (path) {
        strncpy(tqCaFile, path, sizeof tqCaFile - 1);
        tqCaFile[sizeof tqCaFile - 1] = 0;
    } else {
        tqCaFile[0] = 0;
    }
    tqCaFileSet.store(1);
}

void tqTcpCaFile(char *out, size_t size)
{
    out[0] = 0;
    if (tqCaFileSet.load()) {
        size_t n = strnlen(tqCaFile, size - 1);
        memcpy(out, tqCaFile, n);
        out[n] = 0;
    } else {
        tqOsGetEnv("TQ_CAFILE", out, size);
    }
}

static void tqConnAddRoot(void *data, const uint8_t *der, size_t length)
{
    const unsigned char *p = der;
    X509 *x = d2i_X509(nullptr, &p, (long)length);
    if (x) X509_STORE_add_cert((X509_STORE *)data, x);
    X509_free(x);
}

// The trusted roots of the system: its own store where it keeps one; else
// (natively) the library's default paths. The library's compiled-in folder
// is never read on a system with a store of its own.
static bool tqConnLoadSystemRoots(X509_STORE *store)
{
    if (tqOsTrustedRoots(tqConnAddRoot, store)) return true;
    return X509_STORE_set_default_paths(store) == 1;
}

// The roots of a CA file, read and parsed once for as long as the file
// holds the same bytes: every connect reads the file again and compares.
namespace {
std::mutex tqCaRootsLock;
std::string tqCaRootsPath, tqCaRootsBytes;
X509_STORE *tqCaRoots = nullptr;
} // namespace

static bool tqConnReadFile(const char *path, std::string &bytes)
{
    BIO *in = BIO_new_file(path, "rb");
    if (!in) return false;
    char chunk[4096];
    int n = 0;
    while ((n = BIO_read(in, chunk, sizeof chunk)) > 0) bytes.append(chunk, (size_t)n);
    BIO_free(in);
    return n == 0;
}

// A new reference to the roots of the CA file, or null when it cannot be read.
static X509_STORE *tqConnCaRoots(const char *path)
{
    std::string bytes;
    try {
        if (!tqConnReadFile(path, bytes)) return nullptr;
        std::lock_guard<std::mutex> g(tqCaRootsLock);
        if (!tqCaRoots || tqCaRootsPath != path || tqCaRootsBytes != bytes) {
            X509_STORE *store = X509_STORE_new();
            BIO *mem = store ? BIO_new_mem_buf(bytes.data(), (int)bytes.size()) : nullptr;
            STACK_OF(X509_INFO) *infos = mem ? PEM_X509_INFO_read_bio(mem, nullptr, nullptr, nullptr) : nullptr;
            int added = 0;
            for (int i = 0; infos && i < sk_X509_INFO_num(infos); i++) {
                X509_INFO *info = sk_X509_INFO_value(infos, i);
                if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) added++;
                if (info->crl && X509_STORE_add_crl(store, info->crl) == 1) added++;
            }
            sk_X509_INFO_pop_free(infos, X509_INFO_free);
            BIO_free(mem);
            if (!added) {
                X509_STORE_free(store);
                return nullptr;
            }
            X509_STORE_free(tqCaRoots);
            tqCaRoots = store;
            tqCaRootsPath = path;
            tqCaRootsBytes.swap(bytes);
        }
        X509_STORE_up_ref(tqCaRoots);
        return tqCaRoots;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void tqTcpForgetCaRoots(void)
{
    std::lock_guard<std::mutex> g(tqCaRootsLock);
    X509_STORE_free(tqCaRoots);
    tqCaRoots = nullptr;
    std::string().swap(tqCaRootsPath);
    std::string().swap(tqCaRootsBytes);
}

// The trusted roots: the configured CA file, else the system's.
static X509_STORE *tqConnRoots(void)
{
    char caFile[1024];
    tqTcpCaFile(caFile, sizeof caFile);
    if (caFile[0]) return tqConnCaRoots(caFile);
    X509_STORE *store = X509_STORE_new();
    if (store && !tqConnLoadSystemRoots(store)) {
        X509_STORE_free(store);
        store = nullptr;
    }
    return store;
}

long tqTcpVerifyChain(X509 *peer, STACK_OF(X509) *chain, const char *host)
{
    long result = X509_V_ERR_UNSPECIFIED;
    X509_STORE *store = tqConnRoots();
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    bool loaded = store != nullptr;
    if (loaded && ctx && X509_STORE_CTX_init(ctx, store, peer, chain) == 1) {
        X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx);
        X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
        // A numeric address is matched against the address entries.
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1) X509_VERIFY_PARAM_set1_host(param, host, 0);
        result = X509_verify_cert(ctx) == 1 ? 0 : X509_STORE_CTX_get_error(ctx);
    } else if (!loaded) {
        result = X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
    }
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    ERR_clear_error();
    return result;
}

void tqTcpPublicKeyPin(X509 *cert, char *out, size_t size)
{
    out[0] = 0;
    unsigned char *spki = nullptr;
    int n = cert ? i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &spki) : -1;
    unsigned char digest[32];
    unsigned int dn = 0;
    static const char prefix[] = "sha256//";
    // Base64 of 32 bytes is 44 characters.
    if (n > 0 && size >= sizeof prefix + 44 && EVP_Digest(spki, (size_t)n, digest, &dn, EVP_sha256(), nullptr) == 1) {
        memcpy(out, prefix, sizeof prefix - 1);
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out) + sizeof prefix - 1, digest, (int)dn);
    }
    OPENSSL_free(spki);
}

TQRESULT tqConnCheckServer(RKMM_HANDLE user, TQ_CONN *c, SV_TCP_SOCKET *sock)
{
    SSL *ssl = (SSL *)sock->tls;
    X509 *peer = ssl ? SSL_get1_peer_certificate(ssl) : nullptr;
    if (!peer) return TQ_ERR_CERT_REFUSED;
    long verify = tqTcpVerifyChain(peer, SSL_get_peer_cert_chain(ssl), c->host);
    unsigned char *der = nullptr;
    int length = i2d_X509(peer, &der);
    char pin[sizeof c->pinnedKey];
    tqTcpPublicKeyPin(peer, pin, sizeof pin);
    X509_free(peer);

    TQ_USER *u = nullptr;
    bool hasCallback = RKMEM_LOCK(user, &u) == 0 && u && u->callback;
    if (u) RKMM_UNLOCK(user);
    bool accept = verify == 0;
    if (hasCallback) {
        RKMM_HANDLE ev = 0;
        TQ_EVENT *e = nullptr;
        accept = false;
        if (length > 0 && tqEventCreate(TQ_EVT_VERIFY_CERTIFICATE, 1, &ev, &e) == 0) {
            e->flags = (uint32_t)verify;
            TQRESULT r = tqEventSetCertificate(e, der, (uint32_t)length);
            RKMM_UNLOCK(ev);
            if (r) TQReleaseEvent(&ev);
            else accept = tqEventRaise(user, &ev) == 0;
        }
    }
    OPENSSL_free(der);
    // A server the callback accepted against a failed check is known by its
    // key from then on: the file service must show the same key.
    if (accept && verify != 0) memcpy(c->pinnedKey, pin, sizeof pin);
    else c->pinnedKey[0] = 0;
    return accept ? 0 : TQ_ERR_CERT_REFUSED;
}
