// The TLS layer: OpenSSL contexts, certificate loading, client and server
// handshakes run non-blocking under the socket layer's waits, shutdown,
// sessions and the key log.
#include "svrtk/tcpip/svtcpssl.h"

#include <string.h>
#include <time.h>

#include <atomic>

#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/tqos.h"
#include "platform/tqosfile.h"
#include "platform/tqossock.h"
#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"

// ---- record access ------------------------------------------------------

namespace {

// Holds a record's memory lock for a scope.
struct SslRec {
    // The guard holds the record's memory lock, not its call lock. Code that drives an SSL object
    // takes SslCallLock as well.
    RKMM_HANDLE h = 0;
    SV_SSL_CONTEXT *p = nullptr;
    explicit SslRec(RKMM_HANDLE handle) : h(handle)
    {
        // A zero handle and a failed lock both leave p null, so callers test p alone. The
        // destructor relies on the same rule and unlocks only what was locked.
        if (!h || RKMEM_LOCK(h, &p) != 0) p = nullptr;
    }
    ~SslRec()
    {
        if (p) RKMM_UNLOCK(h);
    }
    SslRec(const SslRec &) = delete;
    SslRec &operator=(const SslRec &) = delete;
};

// Holds a record's call lock (its semaphore) for a scope.
struct SslCallLock {
    // A copy of the record's semaphore, kept so that the destructor can release it without locking
    // the record's memory again.
    SV_SEMAPHORE lock{};
    bool held = false;
    explicit SslCallLock(RKMM_HANDLE h)
    {
        SslRec r(h);
        if (!r.p) return;
        lock = r.p->lock;
        // The record's memory stays locked during this wait, because r lives until the constructor
        // ends. From then on only the semaphore is held.
        held = svSemaphoreWait(&lock, SV_WAIT_INFINITE) == 0;
    }
    ~SslCallLock()
    {
        if (held) svSemaphoreRelease(&lock);
    }
};

} // namespace

// Returns the handle of the TLS record attached to a service, or 0 when the service cannot be
// locked or has none. The service is unlocked before returning, so the handle is a plain copy and
// the caller locks the record itself.
static RKMM_HANDLE svSslServiceRecord(RKMM_HANDLE service)
{
    SV_TCP_SERVICE *s = nullptr;
    if (!service || RKMEM_LOCK(service, &s) != 0 || !s) return 0;
    RKMM_HANDLE tls = s->tls;
    RKMM_UNLOCK(service);
    return tls;
}

// ---- key log ------------------------------------------------------------

static std::atomic<int> g_keyLogState{0}; // 0 not read yet, 1 on, 2 off
// Written once by svSslKeyLogDecide before g_keyLogState becomes 1. Readers test the state first
// and so never see a half-copied path.
static char g_keyLogPath[1024];
static SV_SEMAPHORE g_keyLogLock;

// The first handshake of the process decides whether the key log is on.
static void svSslKeyLogDecide(void)
{
    // Fast path for the handshakes after the first. The state leaves 0 once and never returns to
    // it.
    if (g_keyLogState.load()) return;
    static std::atomic<int> once{0};
    int expected = 0;
    // Exactly one thread moves once from 0 to 1 and does the set-up. The others wait below until
    // it reads 2, so nobody returns before the semaphore and the path are ready.
    if (once.compare_exchange_strong(expected, 1)) {
        svSemaphoreCreate(&g_keyLogLock);
        char path[sizeof g_keyLogPath];
        // A variable that is set but empty counts as off, the same as one that is missing.
        if (tqOsGetEnv("TKSSLKEYLOGFILE", path, sizeof path) && path[0]) {
            memcpy(g_keyLogPath, path, sizeof path);
            g_keyLogState.store(1);
        } else {
            g_keyLogState.store(2);
        }
        once = 2;
    } else {
        while (once.load() != 2) tqOsSleep(1);
    }
}

// The library hands over each line in the format every key-log reader
// knows (one for TLS 1.2, several secrets for TLS 1.3).
static void svSslKeyLogLine(const SSL *, const char *line)
{
    if (g_keyLogState != 1 || !line) return;
    size_t n = strlen(line);
    // Room for the line, CR, LF and the terminating zero. A line of 100 characters takes 103
    // bytes, of which 102 are written to the file.
    char *text = (char *)tqOsHeapAlloc(n + 3);
    if (!text) return;
    memcpy(text, line, n);
    memcpy(text + n, "\r\n", 3);
    // Handshakes on different threads can report secrets at the same moment; the semaphore keeps
    // their writes to the file apart.
    bool locked = svSemaphoreWait(&g_keyLogLock, SV_WAIT_INFINITE) == 0;
    TQOS_FILE f = TQOS_FILE_NONE;
    if (tqOsFileOpenPrivate(g_keyLogPath, &f) == 0) {
        uint32_t done = 0;
        tqOsFileWrite(f, text, (uint32_t)(n + 2), &done);
        tqOsFileClose(f);
    }
    if (locked) svSemaphoreRelease(&g_keyLogLock);
    // The line holds session secrets, so the heap copy is wiped before the block goes back to the
    // allocator.
    tqMemWipe(text, n + 2);
    tqOsHeapFree(text);
}

// ---- contexts -------------------------------------------------------------

void svSslSeedFromTime(void)
{
    // Fills 256 bytes from 16 MD5 digests of 16 bytes each. Each digest covers the 4-byte time
    // followed by the 4-byte block number, so the blocks differ although the time is the same:
    // block 3 lands at offsets 48 to 63.
    uint32_t now = RkdateNowGMT();
    unsigned char seed[256];
    for (int i = 0; i < 16; i++) {
        unsigned char in[8];
        memcpy(in, &now, 4);
        uint32_t k = (uint32_t)i;
        memcpy(in + 4, &k, 4);
        unsigned int len = 16;
        EVP_Digest(in, sizeof in, seed + i * 16, &len, EVP_md5(), nullptr);
    }
    RAND_seed(seed, sizeof seed);
    tqMemWipe(seed, sizeof seed);
}

// DH parameters from a PEM file, accepted when the generator is 2 and
// p mod 24 is 11 or 23.
static EVP_PKEY *svSslReadDhParams(const char *path)
{
    // Returns parameters the caller must free, or null for a missing path, an unreadable file or
    // values that fail the check. Null is no error to svSslMakeCtx, which then lets the library
    // choose the parameters.
    if (!path) return nullptr;
    BIO *b = BIO_new_file(path, "r");
    if (!b) return nullptr;
    EVP_PKEY *dh = PEM_read_bio_Parameters(b, nullptr);
    BIO_free(b);
    if (!dh) return nullptr;
    BIGNUM *p = nullptr, *g = nullptr;
    bool ok = EVP_PKEY_get_bn_param(dh, "p", &p) && EVP_PKEY_get_bn_param(dh, "g", &g) && BN_is_word(g, 2);
    if (ok) {
        // For example, p = 59 leaves 11 and p = 47 leaves 23, and both pass; p = 37 leaves 13 and
        // is refused.
        BN_ULONG r = BN_mod_word(p, 24);
        ok = r == 11 || r == 23;
    }
    // EVP_PKEY_get_bn_param allocates both numbers for the caller. BN_free accepts null, so a
    // lookup that failed halfway needs no branch of its own.
    BN_free(p);
    BN_free(g);
    if (!ok) {
        EVP_PKEY_free(dh);
        return nullptr;
    }
    return dh;
}

// Makes one context with the settings both sides share, and adds the session settings for a
// server. dh stays the caller's: the context gets a reference of its own.
static SSL_CTX *svSslMakeCtx(const SSL_METHOD *method, unsigned long options, const char *ciphers, bool server,
                             EVP_PKEY *dh)
{
    SSL_CTX *ctx = SSL_CTX_new(method);
    if (!ctx) return nullptr;
    SSL_CTX_set_options(ctx, options);
    // This list governs TLS 1.2 and below. OpenSSL keeps the TLS 1.3 suites in a separate setting,
    // which is left at its default here.
    if (!SSL_CTX_set_cipher_list(ctx, ciphers)) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    // P-256 is the only group offered for key exchange, in place of the library's default list.
    int groups[] = {NID_X9_62_prime256v1};
    SSL_CTX_set1_groups(ctx, groups, 1);
    if (dh && EVP_PKEY_up_ref(dh)) {
        // On success the context takes over the reference added just above. On failure it does
        // not, so that reference is dropped here.
        if (!SSL_CTX_set0_tmp_dh_pkey(ctx, dh)) EVP_PKEY_free(dh);
    } else {
        SSL_CTX_set_dh_auto(ctx, 1);
    }
    SSL_CTX_set_keylog_callback(ctx, svSslKeyLogLine);
    if (server) {
        uint32_t now = RkdateNowGMT();
        // The creation time serves as the session id context, which OpenSSL compares when a client
        // asks to resume. A session made under a server context with another value is not resumed.
        SSL_CTX_set_session_id_context(ctx, (const unsigned char *)&now, 4);
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_NO_AUTO_CLEAR);
    }
    return ctx;
}

// Leaves the record with both contexts or with neither. The old pointers are overwritten without
// being freed, which svSslDeriveContext depends on: its record starts as a copy that still holds
// the source's contexts.
static bool svSslMakeContexts(SV_SSL_CONTEXT *c, EVP_PKEY *dh)
{
    c->clientMethod = TLS_client_method();
    c->serverMethod = TLS_server_method();
    c->clientCtx = svSslMakeCtx(c->clientMethod, c->options, c->cipherList, false, dh);
    c->serverCtx = svSslMakeCtx(c->serverMethod, c->options, c->cipherList, true, dh);
    if (c->clientCtx && c->serverCtx) return true;
    SSL_CTX_free(c->clientCtx);
    SSL_CTX_free(c->serverCtx);
    c->clientCtx = c->serverCtx = nullptr;
    return false;
}

// Declared ahead because svSslLoad stores the table's address long before its definition. Without
// extern a const object would also be private to this translation unit.
extern const SV_SSL_OPS g_svSslOps;

// Ends the making of a locked record: hands it out where its contexts and
// lock were made, else frees it with what contexts it has.
static TQRESULT svSslFinishRecord(RKMM_HANDLE h, SV_SSL_CONTEXT *c, bool made, RKMM_HANDLE *recordOut)
{
    // SSL_CTX_free accepts null, so this covers both contexts that could not be made and a
    // semaphore that failed after they were. The record is unlocked before it is freed.
    if (!made) {
        SSL_CTX_free(c->clientCtx);
        SSL_CTX_free(c->serverCtx);
        RKMM_UNLOCK(h);
        RKMEM_FREE(&h);
        return SV_SSL_ERR_NEW;
    }
    RKMM_UNLOCK(h);
    *recordOut = h;
    return 0;
}

// The library never reads a configuration file: its compiled-in folder is,
// on Windows, a path on the current drive that any local user can create.
// Nor does it register an exit handler: the engine DLL can be freed before
// the process ends, and the handler would then call code that is gone
// (svSslCleanup frees the library's state instead). The first
// initialisation decides, so every call says so.
static const uint64_t kSslInit = OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT;

// Initialises only the crypto part with the shared flags, for a process that must fix them before
// other code touches the library.
void svSslStartLibrary(void) { OPENSSL_init_crypto(kSslInit, nullptr); }

// Must come after the last use of the library: OpenSSL cannot be initialised again once it has
// been cleaned up.
void svSslCleanup(void) { OPENSSL_cleanup(); }

// Makes a new record with its options, ciphers, contexts and call lock. *recordOut is set to 0
// first, so it holds a handle only on success. No certificate is loaded here; one of the
// svSslLoadFrom functions does that afterwards.
TQRESULT svSslLoad(RKMM_HANDLE *recordOut, const SV_SSL_OPTIONS *options)
{
    if (!recordOut) return SV_SSL_ERR_NEW;
    *recordOut = 0;
    OPENSSL_init_crypto(kSslInit, nullptr);
    OPENSSL_init_ssl(kSslInit, nullptr);
    OPENSSL_init_crypto(kSslInit | OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    OPENSSL_init_crypto(kSslInit | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    svSslSeedFromTime();

    RKMM_HANDLE h = 0;
    SV_SSL_CONTEXT *c = nullptr;
    if (RKMEM_ALLOC_LOCKED(sizeof(SV_SSL_CONTEXT), &h, &c) != 0 || !c) return SV_TCP_ERR_NOMEM;
    c->self = h;
    // In seconds; svSslAccept multiplies it by 1000. Outgoing handshakes go by the socket's own
    // I/O time-out instead.
    c->handshakeTimeout = 10;
    c->ops = &g_svSslOps;
    // Zero options mean the default set, the same as no options structure, so a caller cannot ask
    // for an empty set this way.
    c->options = options && options->options ? options->options : SV_SSL_DEFAULT_OPTIONS;
    const char *list = options && options->cipherList ? options->cipherList : SV_SSL_DEFAULT_CIPHERS;
    snprintf(c->cipherList, sizeof c->cipherList, "%s", list);
    EVP_PKEY *dh = svSslReadDhParams(options ? options->dhParamFile : nullptr);
    bool made = svSslMakeContexts(c, dh);
    // The contexts hold references of their own by now, so the local one can go whether or not
    // they were made.
    EVP_PKEY_free(dh);
    return svSslFinishRecord(h, c, made && svSemaphoreCreate(&c->lock) == 0, recordOut);
}

// Frees the contexts and the semaphore, then the record. It neither waits for the call lock nor
// looks for services that still name the record, so detach it and let its calls finish first.
TQRESULT svSslReleaseContext(RKMM_HANDLE *record)
{
    if (!record || !*record) return SV_SSL_ERR_NEW;
    {
        // The inner scope matters: the memory lock has to be released before RKMEM_FREE below
        // gives the record back.
        SslRec r(*record);
        if (!r.p) return SV_SSL_ERR_NEW;
        SSL_CTX_free(r.p->clientCtx);
        SSL_CTX_free(r.p->serverCtx);
        r.p->clientCtx = r.p->serverCtx = nullptr;
        svSemaphoreDestroy(&r.p->lock);
    }
    RKMEM_FREE(record);
    return 0;
}

// Unlike svSslReleaseContext this also unloads OpenSSL's configuration modules, which belong to
// the whole process and not to one record.
TQRESULT svSslUnload(RKMM_HANDLE *record)
{
    TQRESULT r = svSslReleaseContext(record);
    CONF_modules_unload(1);
    return r;
}

// Makes a new record with the source's options, cipher list and time-out but contexts of its own.
// Verify callback and certificate do not carry over, so both must be set again, and the new
// contexts use automatic DH parameters.
TQRESULT svSslDeriveContext(RKMM_HANDLE process, RKMM_HANDLE *recordOut)
{
    if (!recordOut) return SV_SSL_ERR_NEW;
    *recordOut = 0;
    SslRec src(process);
    if (!src.p) return SV_SSL_ERR_NEW;
    RKMM_HANDLE h = 0;
    SV_SSL_CONTEXT *c = nullptr;
    if (RKMEM_ALLOC_LOCKED(sizeof(SV_SSL_CONTEXT), &h, &c) != 0 || !c) return SV_TCP_ERR_NOMEM;
    *c = *src.p;
    c->self = h;
    c->verify = nullptr;
    c->verifyData = nullptr;
    c->hasCertificate = 0;
    // The copied handle names the source's semaphore. It is cleared before a new one is made, so
    // that the two records never share a call lock.
    c->lock.handle = nullptr;
    return svSslFinishRecord(h, c, svSslMakeContexts(c, nullptr) && svSemaphoreCreate(&c->lock) == 0, recordOut);
}

// Stores the handle only, replacing whatever was there without freeing it. The record must outlive
// its use by the service.
TQRESULT svSslAttach(RKMM_HANDLE record, RKMM_HANDLE service)
{
    SV_TCP_SERVICE *s = nullptr;
    if (!service || RKMEM_LOCK(service, &s) != 0 || !s) return SV_TCP_ERR_SERVICE;
    s->tls = record;
    RKMM_UNLOCK(service);
    return 0;
}

// Hands the record back instead of freeing it; a caller that passes a null recordOut needs another
// copy of the handle to release it later.
TQRESULT svSslDetach(RKMM_HANDLE *recordOut, RKMM_HANDLE service)
{
    SV_TCP_SERVICE *s = nullptr;
    if (!service || RKMEM_LOCK(service, &s) != 0 || !s) return SV_TCP_ERR_SERVICE;
    if (recordOut) *recordOut = s->tls;
    s->tls = 0;
    RKMM_UNLOCK(service);
    return 0;
}

// The data pointer is stored as it is and passed back on each call, so what it points to must stay
// valid as long as the callback is set.
TQRESULT svSslSetVerifyCallback(RKMM_HANDLE record, SV_SSL_VERIFY_FN fn, void *data)
{
    SslRec r(record);
    if (!r.p) return SV_SSL_ERR_NEW;
    r.p->verify = fn;
    r.p->verifyData = data;
    return 0;
}

TQRESULT svSslCallVerify(RKMM_HANDLE record, int kind, const SV_SSL_CERT *cert)
{
    SV_SSL_VERIFY_FN fn = nullptr;
    void *data = nullptr;
    {
        // Function and data are read together under the memory lock and called after it is
        // released, so a slow callback does not keep the record locked.
        SslRec r(record);
        if (!r.p) return 0;
        fn = r.p->verify;
        data = r.p->verifyData;
    }
    return fn ? fn(data, kind, cert) : 0;
}

int svSslHasCertificate(RKMM_HANDLE record)
{
    SslRec r(record);
    return r.p ? r.p->hasCertificate : 0;
}

// ---- certificates and keys --------------------------------------------------

static int svSslPassCb(char *buf, int size, int, void *u)
{
    // Copies the pass phrase without its terminating zero and returns the length, as OpenSSL
    // expects. Supplying a callback also keeps the library from asking for a phrase on the
    // terminal.
    const char *pass = (const char *)u;
    if (!pass) return 0;
    int n = (int)strlen(pass);
    if (n > size) n = size;
    memcpy(buf, pass, (size_t)n);
    return n;
}

static TQRESULT svSslCertBlock(X509 *x, SV_SSL_CERT **out)
{
    *out = nullptr;
    // The first call only measures the DER form; the second writes it. That one moves its pointer
    // past the end, so it is given the copy p and not the block's own address. The caller frees
    // the block with tqOsHeapFree.
    int n = i2d_X509(x, nullptr);
    if (n <= 0) return SV_SSL_ERR_CERT;
    SV_SSL_CERT *c = (SV_SSL_CERT *)tqOsHeapAlloc(sizeof(SV_SSL_CERT) + (size_t)n);
    if (!c) return SV_TCP_ERR_NOMEM;
    unsigned char *p = c->der;
    c->length = (uint32_t)i2d_X509(x, &p);
    *out = c;
    return 0;
}

// What one input holds once read: a key, a certificate and further ones.
struct SslInput {
    // The destructor frees whatever is still here. Code that takes a member over must set it to
    // null, or it would be freed twice.
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *chain = nullptr;
    BIO *pem = nullptr; // PEM input, read on demand
    ~SslInput()
    {
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(chain, X509_free);
        BIO_free(pem);
    }
};

// PKCS#12 is unpacked with its MAC checked; anything else is taken as PEM.
static TQRESULT svSslOpenInput(const void *data, int length, const char *pass, SslInput *in)
{
    // Tries PKCS#12 first. The attempt consumes the BIO and leaves errors in the queue, so the PEM
    // case clears them and starts on a fresh BIO over the same bytes. No copy is made: data must
    // outlive the SslInput.
    BIO *b = BIO_new_mem_buf(data, length);
    if (!b) return SV_SSL_ERR_MEMBIO;
    PKCS12 *p12 = d2i_PKCS12_bio(b, nullptr);
    if (!p12) {
        ERR_clear_error();
        BIO_free(b);
        in->pem = BIO_new_mem_buf(data, length);
        return in->pem ? 0 : SV_SSL_ERR_MEMBIO;
    }
    BIO_free(b);
    TQRESULT r = 0;
    if (!PKCS12_verify_mac(p12, pass, -1)) r = SV_SSL_ERR_P12_MAC;
    else if (!PKCS12_parse(p12, pass, &in->key, &in->cert, &in->chain)) r = SV_SSL_ERR_CERT;
    PKCS12_free(p12);
    ERR_clear_error();
    return r;
}

// Installs a key or certificate into the server and the client context and
// frees it; `err` where either refuses it.
template <class T>
static TQRESULT svSslUseInBoth(SSL_CTX *const (&ctxs)[2], T *item, int (*use)(SSL_CTX *, T *), void (*release)(T *),
                               TQRESULT err)
{
    // Both `use` functions add a reference of their own, so the item passed in is released on
    // success and on failure alike. The caller must not touch it afterwards.
    for (SSL_CTX *ctx : ctxs) {
        if (!use(ctx, item)) {
            release(item);
            ERR_clear_error();
            return err;
        }
    }
    release(item);
    return 0;
}

// Installs key, certificate and chain into both contexts. The other loaders end up here. The order
// is fixed: key, certificate, chain, then the check that they match. A PEM or PKCS#12 input may
// hold everything, in which case key is null or keyLength is 0.
TQRESULT svSslLoadFromBuffers(RKMM_HANDLE record, const void *key, int keyLength, const void *cert, int certLength,
                              const char *pass)
{
    if (!cert || certLength <= 0) return SV_SSL_ERR_NO_CERT_DATA;
    SslRec r(record);
    if (!r.p) return SV_SSL_ERR_NEW;
    SSL_CTX *ctxs[2] = {r.p->serverCtx, r.p->clientCtx};

    SslInput certIn, keyIn;
    TQRESULT e = svSslOpenInput(cert, certLength, pass, &certIn);
    if (e) return e;
    bool separateKey = key && keyLength > 0;
    if (separateKey && (e = svSslOpenInput(key, keyLength, pass, &keyIn)) != 0) return e;
    // Without a separate key the certificate's input must supply it too, so both steps may read
    // from the same PEM BIO.
    SslInput &kin = separateKey ? keyIn : certIn;

    // The private key.
    EVP_PKEY *pkey = kin.key;
    kin.key = nullptr;
    if (!pkey && kin.pem) pkey = PEM_read_bio_PrivateKey(kin.pem, nullptr, svSslPassCb, (void *)pass);
    ERR_clear_error();
    if (!pkey) return SV_SSL_ERR_KEY;
    // The lower limit concerns RSA only: a 512-bit RSA key is refused, while a 256-bit
    // elliptic-curve key passes.
    if (EVP_PKEY_get_base_id(pkey) == EVP_PKEY_RSA && EVP_PKEY_get_bits(pkey) < 1024) {
        EVP_PKEY_free(pkey);
        return SV_SSL_ERR_KEY_SHORT;
    }
    if ((e = svSslUseInBoth(ctxs, pkey, SSL_CTX_use_PrivateKey, EVP_PKEY_free, SV_SSL_ERR_KEY)) != 0) return e;

    // The certificate, then its chain.
    X509 *x = certIn.cert;
    certIn.cert = nullptr;
    if (!x && certIn.pem) {
        // Reading the key may have moved past the certificate in the same input. Rewinding lets
        // the two stand in either order.
        BIO_reset(certIn.pem);
        x = PEM_read_bio_X509(certIn.pem, nullptr, svSslPassCb, (void *)pass);
    }
    ERR_clear_error();
    if (!x) return SV_SSL_ERR_CERT;
    // Asks whether the certificate names itself as issuer. If so, the record's callback is shown
    // its DER form, and a non-zero answer ends the load and is returned to the caller.
    if (X509_check_issued(x, x) == X509_V_OK) {
        SV_SSL_CERT *block = nullptr;
        if (svSslCertBlock(x, &block) == 0) {
            SV_SSL_VERIFY_FN fn = r.p->verify;
            TQRESULT answer = fn ? fn(r.p->verifyData, SV_SSL_VERIFY_SELF_SIGNED, block) : 0;
            tqOsHeapFree(block);
            if (answer) {
                X509_free(x);
                return answer;
            }
        }
    }
    // Has to precede the loop below: SSL_CTX_add1_chain_cert attaches to the context's current
    // certificate, which this call selects.
    if ((e = svSslUseInBoth(ctxs, x, SSL_CTX_use_certificate, X509_free, SV_SSL_ERR_CERT)) != 0) return e;
    for (;;) {
        X509 *more = nullptr;
        // PKCS#12 certificates are taken off the front of the stack, which leaves each one owned
        // here. For PEM, reading goes on behind the first certificate until none is found.
        if (certIn.chain && sk_X509_num(certIn.chain) > 0) more = sk_X509_shift(certIn.chain);
        else if (certIn.pem) more = PEM_read_bio_X509(certIn.pem, nullptr, svSslPassCb, (void *)pass);
        if (!more) break;
        for (SSL_CTX *ctx : ctxs) SSL_CTX_add1_chain_cert(ctx, more);
        X509_free(more);
    }
    // The last PEM read fails by design, at the end of the input. Its error is cleared so that it
    // is not taken for the result of a later call.
    ERR_clear_error();
    for (SSL_CTX *ctx : ctxs) {
        if (!SSL_CTX_check_private_key(ctx)) {
            ERR_clear_error();
            return SV_SSL_ERR_KEY_MISMATCH;
        }
    }
    // Set only after both contexts have accepted a matching pair, so svSslHasCertificate does not
    // report a load that failed on the way.
    r.p->hasCertificate = 1;
    return 0;
}

// Reads a whole stream into a heap block (wiped and freed by the caller).
static bool svSslSlurp(FILE *f, char **data, int *length)
{
    *data = nullptr;
    *length = 0;
    if (!f) return false;
    size_t cap = 4096, n = 0;
    char *buf = (char *)tqOsHeapAlloc(cap);
    if (!buf) return false;
    for (;;) {
        // A full block is replaced by one of twice the size: 4096, 8192, 16384 and so on. The old
        // block is wiped first, since it may hold a private key.
        if (n == cap) {
            if (cap > (64u << 20)) break;
            char *more = (char *)tqOsHeapAlloc(cap * 2);
            if (!more) break;
            memcpy(more, buf, n);
            tqMemWipe(buf, n);
            tqOsHeapFree(buf);
            buf = more;
            cap *= 2;
        }
        size_t got = fread(buf + n, 1, cap - n, f);
        if (!got) break;
        n += got;
    }
    *data = buf;
    *length = (int)n;
    return true;
}

// Counterpart of svSslSlurp. A null block is accepted, so a load without a key file needs no
// special case.
static void svSslWipe(char *data, int length)
{
    if (!data) return;
    tqMemWipe(data, (size_t)length);
    tqOsHeapFree(data);
}

// Reads both streams from their current position to the end and leaves them open, since the caller
// owns them. The buffers can be wiped right after the load because the contexts keep parsed
// objects, not the bytes.
TQRESULT svSslLoadFromOpenFiles(RKMM_HANDLE record, FILE *key, FILE *cert, const char *pass)
{
    char *keyData = nullptr, *certData = nullptr;
    int keyLen = 0, certLen = 0;
    if (!cert || !svSslSlurp(cert, &certData, &certLen)) return SV_SSL_ERR_NO_CERT_DATA;
    if (key && !svSslSlurp(key, &keyData, &keyLen)) {
        svSslWipe(certData, certLen);
        return SV_SSL_ERR_KEY;
    }
    TQRESULT r = svSslLoadFromBuffers(record, keyData, keyLen, certData, certLen, pass);
    svSslWipe(keyData, keyLen);
    svSslWipe(certData, certLen);
    return r;
}

TQRESULT svSslLoadFromFiles(RKMM_HANDLE record, const char *keyPath, const char *certPath, const char *pass)
{
    if (!certPath) return SV_SSL_ERR_NO_CERT_DATA;
    FILE *cert = fopen(certPath, "rb");
    if (!cert) return SV_SSL_ERR_CERT;
    FILE *key = nullptr;
    if (keyPath) {
        key = fopen(keyPath, "rb");
        if (!key) {
            fclose(cert);
            return SV_SSL_ERR_KEY;
        }
    }
    TQRESULT r = svSslLoadFromOpenFiles(record, key, cert, pass);
    if (key) fclose(key);
    fclose(cert);
    return r;
}

// As for buffers, with both inputs in memory handles. They stay locked during the load, which
// reads them in place, and are unlocked but not freed afterwards.
TQRESULT svSslLoadFromHandles(RKMM_HANDLE record, RKMM_HANDLE key, RKMM_HANDLE cert, const char *pass)
{
    if (!cert) return SV_SSL_ERR_NO_CERT_DATA;
    uint32_t certLen = 0, keyLen = 0;
    void *certData = nullptr, *keyData = nullptr;
    if (RkmemTestSize(cert, &certLen, __FILE__, __LINE__) != 0 || RKMEM_LOCK(cert, &certData) != 0)
        return SV_SSL_ERR_NO_CERT_DATA;
    if (key && (RkmemTestSize(key, &keyLen, __FILE__, __LINE__) != 0 || RKMEM_LOCK(key, &keyData) != 0)) {
        RKMM_UNLOCK(cert);
        return SV_SSL_ERR_KEY;
    }
    TQRESULT r = svSslLoadFromBuffers(record, keyData, (int)keyLen, certData, (int)certLen, pass);
    if (key) RKMM_UNLOCK(key);
    RKMM_UNLOCK(cert);
    return r;
}

// ---- the socket under a TLS connection -------------------------------------

namespace {

// The library reads and writes the socket through the OS layer's receive and
// send: a write to a peer that has closed fails with an error, where the
// library's own socket layer (write()) would raise a signal that ends the
// process on POSIX systems.
TQOS_SOCKET bioSocket(BIO *b) { return (TQOS_SOCKET)(intptr_t)BIO_get_data(b); }

// Must run directly after the failed call, before another socket call can replace the error code.
bool bioShouldRetry()
{
    int e = tqOsSockError();
    return e == TQOS_SE_WOULDBLOCK || e == TQOS_SE_INTR;
}

int bioWrite(BIO *b, const char *data, int size)
{
    BIO_clear_retry_flags(b);
    intptr_t n = tqOsSockSend(bioSocket(b), data, (size_t)size);
    // The retry flag is what makes SSL_get_error answer WANT_WRITE. Without it, a full send buffer
    // would look like a broken connection.
    if (n < 0 && bioShouldRetry()) BIO_set_retry_write(b);
    return (int)n;
}

int bioRead(BIO *b, char *buffer, int size)
{
    BIO_clear_retry_flags(b);
    intptr_t n = tqOsSockRecv(bioSocket(b), buffer, (size_t)size);
    // A result of 0 passes through without a retry flag and so means the end of the stream.
    if (n < 0 && bioShouldRetry()) BIO_set_retry_read(b);
    return (int)n;
}

long bioCtrl(BIO *b, int command, long, void *out)
{
    switch (command) {
    // The library flushes its handshake messages and takes an answer of 0 for a failure. Nothing
    // is buffered in this BIO, so there is nothing else to do.
    case BIO_CTRL_FLUSH: return 1;
    case BIO_C_GET_FD:
        if (out) *static_cast<int *>(out) = (int)bioSocket(b);
        return (long)bioSocket(b);
    default: return 0;
    }
}

int bioCreate(BIO *b)
{
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(b, 1);
    return 1;
}

const BIO_METHOD *bioMethod()
{
    // Built on first use; C++ runs a static's initialiser once even when threads race for it. A
    // failure is remembered as null, and svSslSetSocket then returns false.
    static BIO_METHOD *method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "tq socket");
        if (m && (!BIO_meth_set_write(m, bioWrite) || !BIO_meth_set_read(m, bioRead) ||
                  !BIO_meth_set_ctrl(m, bioCtrl) || !BIO_meth_set_create(m, bioCreate))) {
            BIO_meth_free(m);
            m = nullptr;
        }
        return m;
    }();
    return method;
}

// Puts the socket under the TLS connection; false when that cannot be made.
// Reads take whatever has arrived, many records at once, instead of a
// record's header and body in two receives each: a burst of small events
// costs a system call per few dozen of them (svSslPending tells what
// waits in the buffer).
bool svSslSetSocket(SSL *ssl, TQOS_SOCKET s)
{
    const BIO_METHOD *m = bioMethod();
    BIO *b = m ? BIO_new(m) : nullptr;
    if (!b) return false;
    BIO_set_data(b, (void *)(intptr_t)s);
    // One BIO serves both directions and SSL_set_bio takes over the single reference, so SSL_free
    // releases it. The method has no destroy step, so the socket itself stays open for the socket
    // layer to close.
    SSL_set_bio(ssl, b, b);
    SSL_set_read_ahead(ssl, 1);
    return true;
}

} // namespace

// ---- handshakes -------------------------------------------------------------

// Runs a handshake step until it completes, waiting on the socket between
// steps. 0, the wait's code (time-out or the progress callback's answer),
// or failCode.
// Ends a handshake: the socket keeps the session where it succeeded, else
// the session is freed and the error returned.
static TQRESULT svSslHandshakeEnd(RKMM_HANDLE rec, SV_TCP_SOCKET *sock, SSL *ssl, TQRESULT result)
{
    // Frees the SSL under the call lock, as the handshake steps ran under it. The caller must not
    // use ssl after a non-zero result.
    if (result) {
        SslCallLock lock(rec);
        SSL_free(ssl);
        ERR_clear_error();
        return result;
    }
    sock->tls = ssl;
    // A new connection has no partial record waiting, so svSslPending may report data read ahead
    // during the handshake.
    sock->tlsWantsBytes = 0;
    return 0;
}

static TQRESULT svSslHandshakeLoop(RKMM_HANDLE rec, SV_TCP_SOCKET *sock, SSL *ssl, bool server, int64_t limitMs,
                                   int64_t stepMs, TQRESULT failCode, TQRESULT timeoutCode, unsigned long *lastError)
{
    uint64_t start = tqOsTicks();
    for (;;) {
        int r, e;
        {
            // The call lock covers one step and not the wait below, so other connections on the
            // same record go on while this peer is slow.
            SslCallLock lock(rec);
            // SSL_get_error also looks at the thread's error queue. An old entry would turn a
            // plain wait for bytes into a failure.
            ERR_clear_error();
            r = server ? SSL_accept(ssl) : SSL_connect(ssl);
            e = SSL_get_error(ssl, r);
            if (r != 1 && lastError) *lastError = ERR_peek_last_error();
        }
        if (r == 1) return 0;
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return failCode;
        int64_t left = limitMs - (int64_t)(tqOsTicks() - start);
        if (left <= 0) return timeoutCode;
        // stepMs cuts the wait into slices. With a limit of 10000 and steps of 100, a handshake at
        // 9950 ms has 50 left, so the last wait is 50 and not 100.
        int64_t wait = stepMs > 0 && stepMs < left ? stepMs : left;
        TQRESULT w = svTcpWait(sock, wait, e == SSL_ERROR_WANT_READ, sock->progress, sock->progressData);
        if (w == SV_TCP_ERR_READ_TIMEOUT || w == SV_TCP_ERR_WRITE_TIMEOUT) {
            // The end of a slice is not the end of the handshake; the step is tried again as long
            // as the whole limit has not passed.
            if (stepMs > 0 && (int64_t)(tqOsTicks() - start) < limitMs) continue;
            return timeoutCode ? timeoutCode : w;
        }
        // Codes other than the two time-outs, such as the progress callback's answer, end the
        // handshake unchanged.
        if (w) return w;
    }
}

// Announces the host name (SNI) when the server was named by a name; an
// address literal is never sent.
static void svSslSetServerName(SSL *ssl, const char *host)
{
    if (!host[0]) return;
    // Used only as a test: it returns an object for an IPv4 or IPv6 literal and null for a name.
    // The null case may leave an error in the queue, hence the clearing at the end.
    ASN1_OCTET_STRING *ip = a2i_IPADDRESS(host);
    if (ip) ASN1_OCTET_STRING_free(ip);
    else SSL_set_tlsext_host_name(ssl, host);
    ERR_clear_error();
}

// Client side: make the SSL, offer a session to resume, announce the host, shake hands, then show
// the server's certificate to the callback. sock->tls is set only after that last step, so a
// refused server leaves no usable TLS connection.
TQRESULT svSslConnectEx(SV_TCP_SOCKET *sock, SSL_SESSION *session, int noTicket, int checkCert,
                        unsigned long *lastError)
{
    if (lastError) *lastError = 0;
    if (!sock || sock->sock == TQOS_NO_SOCKET) return SV_TCP_ERR_SOCKET;
    RKMM_HANDLE rec = svSslServiceRecord(sock->service);
    SSL *ssl = nullptr;
    {
        SslRec r(rec);
        if (!r.p) return SV_SSL_ERR_NEW;
        SslCallLock lock(rec);
        if (noTicket) SSL_CTX_set_options(r.p->clientCtx, SSL_OP_NO_TICKET);
        ssl = SSL_new(r.p->clientCtx);
        if (!ssl || !svSslSetSocket(ssl, sock->sock)) {
            SSL_free(ssl);
            if (session) SSL_SESSION_free(session);
            return SV_SSL_ERR_NEW;
        }
    }
    if (session) {
        // Has to come before the handshake, which offers the session to the server. The SSL takes
        // its own reference, so the caller's is released right after.
        SSL_set_session(ssl, session);
        SSL_SESSION_free(session);
    }
    svSslSetServerName(ssl, sock->hostName);
    svSslKeyLogDecide();

    // The handshake runs non-blocking under the socket's waits, so a server
    // that accepts and then stalls cannot hold the caller past the I/O
    // time-out, and the progress callback can end it.
    int wasNonBlocking = sock->nonBlocking;
    if (!wasNonBlocking) tqOsSockSetNonBlocking(sock->sock, 1);
    // The time-out is in seconds: 5 becomes 5000 ms, and 0 or less stands for 30 seconds.
    int64_t limit = (int64_t)(sock->ioTimeout > 0 ? sock->ioTimeout : 30) * 1000;
    TQRESULT result = svSslHandshakeLoop(rec, sock, ssl, false, limit, 0, SV_SSL_ERR_CONNECT, 0, lastError);
    if (!result && checkCert) {
        X509 *peer = SSL_get1_peer_certificate(ssl);
        if (!peer) {
            result = SV_SSL_ERR_NO_CERT_DATA;
        } else {
            SV_SSL_CERT *block = nullptr;
            result = svSslCertBlock(peer, &block);
            X509_free(peer);
            if (!result) {
                // A non-zero answer becomes the result, and svSslHandshakeEnd then frees the SSL
                // although the handshake itself went through.
                result = svSslCallVerify(rec, SV_SSL_VERIFY_SERVER, block);
                tqOsHeapFree(block);
            }
        }
    }
    // Restores the caller's blocking mode before returning, whether the connection was accepted or
    // not.
    if (!wasNonBlocking) tqOsSockSetNonBlocking(sock->sock, 0);
    return svSslHandshakeEnd(rec, sock, ssl, result);
}

TQRESULT svSslConnect(SV_TCP_SOCKET *sock) { return svSslConnectEx(sock, nullptr, 0, 1, nullptr); }

// Server side. It differs from connecting in three ways: the limit comes from the record, the wait
// runs in steps of 100 ms, and the peer is not asked for a certificate.
TQRESULT svSslAccept(SV_TCP_SOCKET *sock)
{
    if (!sock || sock->sock == TQOS_NO_SOCKET) return SV_TCP_ERR_SOCKET;
    RKMM_HANDLE rec = svSslServiceRecord(sock->service);
    SSL *ssl = nullptr;
    int limit = 10;
    {
        SslRec r(rec);
        if (!r.p) return SV_SSL_ERR_NEW;
        limit = r.p->handshakeTimeout;
        SslCallLock lock(rec);
        ssl = SSL_new(r.p->serverCtx);
        if (!ssl || !svSslSetSocket(ssl, sock->sock)) {
            SSL_free(ssl);
            return SV_SSL_ERR_NEW;
        }
    }
    svSslKeyLogDecide();
    // The socket stays non-blocking after the handshake, and the field is updated so that the
    // socket layer knows it.
    if (!sock->nonBlocking) {
        tqOsSockSetNonBlocking(sock->sock, 1);
        sock->nonBlocking = 1;
    }
    TQRESULT result = svSslHandshakeLoop(rec, sock, ssl, true, (int64_t)limit * 1000, 100, SV_SSL_ERR_ACCEPT,
                                         SV_SSL_ERR_ACCEPT_TIMEOUT, nullptr);
    return svSslHandshakeEnd(rec, sock, ssl, result);
}

TQRESULT svSslShutdown(RKMM_HANDLE record, SV_TCP_SOCKET *sock)
{
    if (!sock || !sock->tls) return SV_TCP_ERR_SOCKET;
    SslCallLock lock(record);
    SSL *ssl = (SSL *)sock->tls;
    // In quiet mode SSL_shutdown sends no closing alert and does not wait for the peer's, so it
    // cannot block. The socket stays open.
    SSL_set_quiet_shutdown(ssl, 1);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
    sock->tls = nullptr;
    return 0;
}

// ---- transport ----------------------------------------------------------------

static int svSslIoResult(SSL *ssl, int r, int *err)
{
    // Turns a library result into the socket convention: a positive count, 0 for the end of the
    // stream, or -1 with *err set. It must follow the SSL call directly, as it reads the error
    // queue and the socket error.
    if (r > 0) return r;
    int e = SSL_get_error(ssl, r);
    int result = -1;
    switch (e) {
    case SSL_ERROR_ZERO_RETURN: result = 0; break;
    case SSL_ERROR_WANT_READ:
    // Both directions map to "would block": a read may have to wait for a write, and the other way
    // round.
    case SSL_ERROR_WANT_WRITE: *err = TQOS_SE_WOULDBLOCK; break;
    case SSL_ERROR_SYSCALL:
        *err = tqOsSockError();
        if (!*err || *err == TQOS_SE_CONNRESET) result = 0;
        break;
    default:
        // A peer that closes without the closing alert ends the stream too.
        if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) result = 0;
        else *err = -1;
        break;
    }
    // Cleared last, because the cases above still read the queue.
    ERR_clear_error();
    return result;
}

int svSslPending(RKMM_HANDLE record, SV_TCP_SOCKET *sock)
{
    if (!sock || !sock->tls) return 0;
    SslCallLock lock(record);
    SSL *ssl = (SSL *)sock->tls;
    // Records read ahead and not yet decrypted count too (the socket will
    // not tell of them), unless the last read found them to be part of a
    // record only.
    int n = SSL_pending(ssl);
    // Suppose half a record has been read ahead. The library reports it as pending, but the last
    // read ended in "would block" and set tlsWantsBytes, so the answer is 0 and the caller waits
    // on the socket instead of spinning. A whole undecrypted record gives 1, as its length is not
    // known yet.
    return n > 0 ? n : SSL_has_pending(ssl) && !sock->tlsWantsBytes ? 1 : 0;
}

// sock->tls must be set: unlike svSslPending, the transport calls do not test it.
int svSslRead(RKMM_HANDLE record, SV_TCP_SOCKET *sock, void *buffer, int size, int *err)
{
    *err = 0;
    SslCallLock lock(record);
    ERR_clear_error();
    SSL *ssl = (SSL *)sock->tls;
    int n = svSslIoResult(ssl, SSL_read(ssl, buffer, size), err);
    // Recomputed on each read and peek, so the mark disappears as soon as a read delivers data.
    sock->tlsWantsBytes = n < 0 && *err == TQOS_SE_WOULDBLOCK;
    return n;
}

// Works as svSslRead does but leaves the bytes in place, so the next read returns them again.
int svSslPeek(RKMM_HANDLE record, SV_TCP_SOCKET *sock, void *buffer, int size, int *err)
{
    *err = 0;
    SslCallLock lock(record);
    ERR_clear_error();
    SSL *ssl = (SSL *)sock->tls;
    int n = svSslIoResult(ssl, SSL_peek(ssl, buffer, size), err);
    sock->tlsWantsBytes = n < 0 && *err == TQOS_SE_WOULDBLOCK;
    return n;
}

// The library's partial-write mode is not set, so a positive result is the full count. After
// "would block" the same data must be offered again, since OpenSSL may already have encrypted part
// of it.
int svSslWrite(RKMM_HANDLE record, SV_TCP_SOCKET *sock, const void *data, int count, int *err)
{
    *err = 0;
    SslCallLock lock(record);
    ERR_clear_error();
    SSL *ssl = (SSL *)sock->tls;
    int r = svSslIoResult(ssl, SSL_write(ssl, data, count), err);
    // An end of stream means nothing to a writer, and a 0 could pass for "nothing written yet", so
    // it becomes a connection error.
    if (r == 0) *err = TQOS_SE_CONNABORTED, r = -1;
    return r;
}

// ---- sessions -------------------------------------------------------------------

SSL_SESSION *svSslGetSession(SV_TCP_SOCKET *sock) { return sock && sock->tls ? SSL_get1_session((SSL *)sock->tls) : nullptr; }
// Gives back the reference svSslGetSession returned. A session that svSslConnectEx has set on a
// connection was released there and must not come here as well.
void svSslFreeSession(SSL_SESSION *session) { SSL_SESSION_free(session); }

void svSslFlushSessions(RKMM_HANDLE record)
{
    SslRec r(record);
    // Passing the current time removes the sessions that have expired by now and keeps the others.
    if (r.p && r.p->serverCtx) SSL_CTX_flush_sessions(r.p->serverCtx, (long)time(nullptr));
}

static TQRESULT svSslShutdownOp(RKMM_HANDLE rec, SV_TCP_SOCKET *sock) { return svSslShutdown(rec, sock); }

// The entries are matched by position, so their order must follow the members of SV_SSL_OPS. Two
// neighbours with the same signature, such as svSslRead and svSslPeek would be, could be swapped
// without a compile error.
const SV_SSL_OPS g_svSslOps = {
    svSslPending,         svSslRead,          svSslWrite,           svSslAccept,         svSslConnect,
    svSslConnectEx,       svSslAttach,        svSslDetach,          svSslHasCertificate, svSslPeek,
    svSslLoadFromFiles,   svSslLoadFromOpenFiles, svSslLoadFromHandles, svSslLoadFromBuffers, svSslUnload,
    svSslShutdownOp,      svSslGetSession,    svSslFreeSession,     svSslFlushSessions,  svSslDeriveContext,
    svSslReleaseContext,  svSslCallVerify,    svSslSetVerifyCallback,
};
