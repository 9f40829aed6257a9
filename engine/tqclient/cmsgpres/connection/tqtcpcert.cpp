// A fresh self-signed client certificate for each connection. The key and
// its pass phrase exist only in memory and are wiped once loaded. Making an
// RSA key takes long (tens to hundreds of milliseconds, a second under
// load), so a worker that the engine's start sets going keeps one
// connection context made ahead; a connection takes it and the worker makes
// the next. A connection that comes while the worker makes one waits for
// it rather than making a second beside it: one key at a time.
#include "tqclient/cmsgpres/connection/tqtcpcert.h"

#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "platform/tqosworker.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "toolkit/tqmem.h"

// 12 random bytes as 24 upper-case hexadecimal characters.
static bool tqCertPassPhrase(char out[25])
{
    svSslSeedFromTime();
    unsigned char raw[12];
    if (RAND_bytes(raw, sizeof raw) != 1) return false;
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 12; i++) {
        out[2 * i] = hex[raw[i] >> 4];
        out[2 * i + 1] = hex[raw[i] & 15];
    }
    out[24] = 0;
    tqMemWipe(raw, sizeof raw);
    return true;
}

// Asked by the key generation as it goes: 0 gives up (the engine stops).
static int tqCertKeyGoesOn(EVP_PKEY_CTX *kc)
{
    const std::atomic<bool> *stop = static_cast<const std::atomic<bool> *>(EVP_PKEY_CTX_get_app_data(kc));
    return stop && stop->load() ? 0 : 1;
}

// Keys being made now, and the most made at once (tqTcpClientKeysAtOnce).
static std::atomic<uint32_t> tqCertMaking{0}, tqCertMostAtOnce{0};

// An RSA key of 2048 bits; null when it fails or `stop` turns true meanwhile.
static EVP_PKEY *tqCertNewKey(const std::atomic<bool> *stop)
{
    uint32_t now = ++tqCertMaking, most = tqCertMostAtOnce.load();
    while (now > most && !tqCertMostAtOnce.compare_exchange_weak(most, now)) {
    }
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *kc = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    BIGNUM *e = BN_new();
    if (kc && stop) {
        EVP_PKEY_CTX_set_app_data(kc, const_cast<std::atomic<bool> *>(stop));
        EVP_PKEY_CTX_set_cb(kc, tqCertKeyGoesOn);
    }
    if (kc && e && BN_set_word(e, 65537) && EVP_PKEY_keygen_init(kc) > 0 &&
        EVP_PKEY_CTX_set_rsa_keygen_bits(kc, 2048) > 0 && EVP_PKEY_CTX_set1_rsa_keygen_pubexp(kc, e) > 0)
        EVP_PKEY_keygen(kc, &key);
    BN_free(e);
    EVP_PKEY_CTX_free(kc);
    tqCertMaking--;
    return key;
}

static X509 *tqCertNewCert(EVP_PKEY *key)
{
    X509 *x = X509_new();
    if (!x) return nullptr;
    X509_NAME *name = X509_NAME_new();
    // The version field holds the value 3 (not 2, the value of X.509 v3),
    // as the server has always been sent.
    bool ok = name && X509_set_version(x, 3) && ASN1_INTEGER_set(X509_get_serialNumber(x), 0) &&
              X509_gmtime_adj(X509_getm_notBefore(x), 0) &&
              X509_gmtime_adj(X509_getm_notAfter(x), TQ_CERT_LIFETIME) && X509_set_pubkey(x, key) &&
              X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, (const unsigned char *)"US", -1, -1, 0) &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)TQ_CERT_SUBJECT_CN, -1,
                                         -1, 0) &&
              X509_set_subject_name(x, name) && X509_set_issuer_name(x, name) && X509_sign(x, key, EVP_md5()) > 0;
    X509_NAME_free(name);
    if (!ok) {
        X509_free(x);
        return nullptr;
    }
    return x;
}

// Wipes a memory stream's contents before freeing it.
static void tqCertFreeBio(BIO *b)
{
    if (!b) return;
    BUF_MEM *mem = nullptr;
    BIO_get_mem_ptr(b, &mem);
    if (mem && mem->data) tqMemWipe(mem->data, mem->max ? mem->max : mem->length);
    BIO_free(b);
}

// Loads the key with a new self-signed certificate into the context.
static TQRESULT tqCertLoadNew(RKMM_HANDLE ctx, EVP_PKEY *key)
{
    char pass[25];
    if (!tqCertPassPhrase(pass)) return SV_SSL_ERR_KEY;
    TQRESULT result = SV_SSL_ERR_KEY;
    EVP_PKEY *readBack = nullptr;
    X509 *cert = nullptr;
    BIO *keyPem = BIO_new(BIO_s_mem());
    BIO *certPem = BIO_new(BIO_s_mem());
    char *keyData = nullptr, *certData = nullptr;
    long keyLen = 0, certLen = 0;
    if (!key || !keyPem || !certPem) goto done;
    // AES-256-CTR has no object identifier for the PKCS#8 form, so the key
    // is written in the traditional PEM form.
    if (!PEM_write_bio_PrivateKey_traditional(keyPem, key, EVP_aes_256_ctr(), (unsigned char *)pass, 24, nullptr,
                                              nullptr))
        goto done;
    keyLen = BIO_get_mem_data(keyPem, &keyData);
    {
        BIO *rb = BIO_new_mem_buf(keyData, (int)keyLen);
        if (rb) readBack = PEM_read_bio_PrivateKey(rb, nullptr, nullptr, pass);
        BIO_free(rb);
    }
    if (!readBack) goto done;
    result = SV_SSL_ERR_CERT;
    cert = tqCertNewCert(readBack);
    if (!cert || !PEM_write_bio_X509(certPem, cert)) goto done;
    certLen = BIO_get_mem_data(certPem, &certData);
    result = svSslLoadFromBuffers(ctx, keyData, (int)keyLen, certData, (int)certLen, pass);
done:
    ERR_clear_error();
    X509_free(cert);
    EVP_PKEY_free(readBack);
    tqCertFreeBio(keyPem);
    tqCertFreeBio(certPem);
    tqMemWipe(pass, sizeof pass);
    return result;
}

// A context with a new key and certificate. The key is made without the
// process lock, which guards only deriving the context.
static TQRESULT tqCertMakeNow(RKMM_HANDLE processTls, SV_SEMAPHORE *processLock, RKMM_HANDLE *slotOut,
                              const std::atomic<bool> *stop = nullptr)
{
    EVP_PKEY *key = tqCertNewKey(stop);
    if (!key) {
        ERR_clear_error();
        return SV_SSL_ERR_KEY;
    }
    bool locked = processLock && svSemaphoreWait(processLock, SV_WAIT_INFINITE) == 0;
    RKMM_HANDLE ctx = 0;
    TQRESULT r = svSslDeriveContext(processTls, &ctx);
    if (!r) {
        r = tqCertLoadNew(ctx, key);
        if (r) svSslReleaseContext(&ctx);
    }
    if (locked) svSemaphoreRelease(processLock);
    EVP_PKEY_free(key);
    if (!r) *slotOut = ctx;
    return r;
}

// ---- made ahead

namespace {

struct Ahead {
    TQ_WORKER w;
    std::atomic<bool> stopping{false}; // read by a key generation in progress
    RKMM_HANDLE process = 0;   // the process context the worker derives from
    SV_SEMAPHORE *processLock = nullptr;
    RKMM_HANDLE ready = 0;     // a context made ahead, not yet taken
    bool failed = false;       // the worker could not make one and ended
    uint32_t wanted = 0;       // connections waiting for the next one
};

// Never destroyed: a process may end with the worker still waiting (a
// program that started it and never stopped the engine), and its lock and
// condition must outlive it.
Ahead &ahead()
{
    static Ahead *a = new Ahead;
    return *a;
}

void aheadWorker(void *)
{
    Ahead &a = ahead();
    std::unique_lock<std::mutex> g(a.w.lock);
    for (bool first = true;; first = false) {
        a.w.changed.wait(g, [&] { return a.w.stop || !a.ready; });
        // After a connection took one, the next is begun once that
        // connection's sign-in has had the processor for a while, or at
        // once when another connection wants it.
        if (!first)
            a.w.changed.wait_for(g, std::chrono::milliseconds(TQ_CERT_NEXT_AFTER_MS),
                                 [&] { return a.w.stop || a.wanted; });
        if (a.w.stop) break;
        g.unlock();
        RKMM_HANDLE ctx = 0;
        TQRESULT r = tqCertMakeNow(a.process, a.processLock, &ctx, &a.stopping);
        g.lock();
        // A failure leaves it to the connections, which make their own.
        if (r) {
            if (!a.w.stop) a.failed = true;
            break;
        }
        a.ready = ctx;
        a.w.changed.notify_all();
    }
    a.w.changed.notify_all();
}

} // namespace

TQRESULT tqTcpClientCertsStart(RKMM_HANDLE processTls, SV_SEMAPHORE *processLock)
{
    Ahead &a = ahead();
    std::lock_guard<std::mutex> g(a.w.lock);
    if (a.w.thread) return 0;
    a.stopping = false;
    a.failed = false;
    a.process = processTls;
    a.processLock = processLock;
    return a.w.startLocked(aheadWorker, 256 * 1024) ? 0 : SV_ERR_THREAD;
}

void tqTcpClientCertsStop(void)
{
    Ahead &a = ahead();
    if (!a.w.end([&] { a.stopping = true; })) return;
    std::lock_guard<std::mutex> g(a.w.lock);
    if (a.ready) {
        bool locked = a.processLock && svSemaphoreWait(a.processLock, SV_WAIT_INFINITE) == 0;
        svSslReleaseContext(&a.ready);
        if (locked) svSemaphoreRelease(a.processLock);
    }
    a.ready = 0;
    a.process = 0;
}

uint32_t tqTcpClientKeysAtOnce(bool reset)
{
    return reset ? tqCertMostAtOnce.exchange(tqCertMaking.load()) : tqCertMostAtOnce.load();
}

bool tqTcpClientCertWaitReady(uint32_t milliseconds)
{
    Ahead &a = ahead();
    std::unique_lock<std::mutex> g(a.w.lock);
    a.w.changed.wait_for(g, std::chrono::milliseconds(milliseconds),
                         [&] { return a.ready || !a.w.thread || a.w.stop || a.failed; });
    return a.ready != 0;
}

TQRESULT tqTcpMakeClientCert(RKMM_HANDLE processTls, SV_SEMAPHORE *processLock, RKMM_HANDLE *slotOut)
{
    if (!slotOut) return SV_SSL_ERR_NEW;
    *slotOut = 0;
    {
        Ahead &a = ahead();
        std::unique_lock<std::mutex> g(a.w.lock);
        // The worker is making one for this process context: it is taken
        // when done, sooner than one made here beside it.
        a.wanted++;
        a.w.changed.notify_all();
        a.w.changed.wait(g, [&] {
            return a.ready || !a.w.thread || a.w.stop || a.failed || a.process != processTls;
        });
        a.wanted--;
        if (a.ready && a.process == processTls) {
            *slotOut = a.ready;
            a.ready = 0;
            a.w.changed.notify_all();
            return 0;
        }
    }
    return tqCertMakeNow(processTls, processLock, slotOut);
}
