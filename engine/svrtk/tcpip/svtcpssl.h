// Server toolkit: the TLS layer under the socket layer (process and
// per-connection contexts, certificates, handshakes, key log).
#ifndef SVTCPSSL_H
#define SVTCPSSL_H

#include <stdio.h>

#include <openssl/ssl.h>

#include "svrtk/tcpip/sv_tcp.h"

#define SV_SSL_ERR_NO_CERT_DATA 0x891B
#define SV_SSL_ERR_CERT 0x891C
#define SV_SSL_ERR_KEY 0x891D
#define SV_SSL_ERR_MEMBIO 0x891E
#define SV_SSL_ERR_P12_MAC 0x891F
#define SV_SSL_ERR_KEY_MISMATCH 0x8920
#define SV_SSL_ERR_ACCEPT 0x8921
#define SV_SSL_ERR_CONNECT 0x8922
#define SV_SSL_ERR_NEW 0x8923
#define SV_SSL_ERR_ACCEPT_TIMEOUT 0x8924
#define SV_SSL_ERR_KEY_SHORT 0x8929

// Only TLS 1.2 and 1.3 remain.
#define SV_SSL_DEFAULT_OPTIONS (SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1)
#define SV_SSL_DEFAULT_CIPHERS                                                                                    \
    "ALL:!aNULL:!ADH:!eNULL:!LOW:!EXP:!NULL:!RC4:!RC2:!DES:!3DES:!SHA:!SHA256:!SHA384:!MD5+HIGH:+MEDIUM:@STRENGTH"

// Verify callback kinds.
#define SV_SSL_VERIFY_SERVER 0 // the server's certificate after a client handshake
#define SV_SSL_VERIFY_SELF_SIGNED 1 // a loaded certificate is self-signed

// A certificate as the verify callback sees it: length, then DER bytes.
typedef struct SV_SSL_CERT {
    uint32_t length;
    uint8_t der[1];
} SV_SSL_CERT;

typedef TQRESULT (*SV_SSL_VERIFY_FN)(void *data, int kind, const SV_SSL_CERT *cert);

typedef struct SV_SSL_OPTIONS {
    const char *cipherList; // null: the default list
    unsigned long options; // 0: the default options
    const char *dhParamFile; // null: automatic parameters
} SV_SSL_OPTIONS;

struct SV_SSL_OPS;

typedef struct SV_SSL_CONTEXT {
    RKMM_HANDLE self;
    const SSL_METHOD *clientMethod;
    SSL_CTX *clientCtx;
    const SSL_METHOD *serverMethod;
    SSL_CTX *serverCtx;
    int hasCertificate;
    int handshakeTimeout; // seconds, server side
    const struct SV_SSL_OPS *ops;
    void *verifyData;
    SV_SSL_VERIFY_FN verify;
    // Serialises the TLS calls on the connections of this record.
    SV_SEMAPHORE lock;
    unsigned long options;
    char cipherList[160];
} SV_SSL_CONTEXT;

// The transport operations that the socket layer and the connection use.
typedef struct SV_SSL_OPS {
    int (*pending)(RKMM_HANDLE rec, SV_TCP_SOCKET *sock);
    int (*read)(RKMM_HANDLE rec, SV_TCP_SOCKET *sock, void *buffer, int size, int *err);
    int (*write)(RKMM_HANDLE rec, SV_TCP_SOCKET *sock, const void *data, int count, int *err);
    TQRESULT (*accept)(SV_TCP_SOCKET *sock);
    TQRESULT (*connect)(SV_TCP_SOCKET *sock);
    TQRESULT (*connectEx)(SV_TCP_SOCKET *sock, SSL_SESSION *session, int noTicket, int checkCert,
                          unsigned long *lastError);
    TQRESULT (*attach)(RKMM_HANDLE rec, RKMM_HANDLE service);
    TQRESULT (*detach)(RKMM_HANDLE *out, RKMM_HANDLE service);
    int (*hasCertificate)(RKMM_HANDLE rec);
    int (*peek)(RKMM_HANDLE rec, SV_TCP_SOCKET *sock, void *buffer, int size, int *err);
    TQRESULT (*loadFromFiles)(RKMM_HANDLE rec, const char *keyPath, const char *certPath, const char *pass);
    TQRESULT (*loadFromOpenFiles)(RKMM_HANDLE rec, FILE *key, FILE *cert, const char *pass);
    TQRESULT (*loadFromHandles)(RKMM_HANDLE rec, RKMM_HANDLE key, RKMM_HANDLE cert, const char *pass);
    TQRESULT (*loadFromBuffers)(RKMM_HANDLE rec, const void *key, int keyLength, const void *cert, int certLength,
                                const char *pass);
    TQRESULT (*unload)(RKMM_HANDLE *rec);
    TQRESULT (*shutdown)(RKMM_HANDLE rec, SV_TCP_SOCKET *sock);
    SSL_SESSION *(*getSession)(SV_TCP_SOCKET *sock);
    void (*freeSession)(SSL_SESSION *session);
    void (*flushSessions)(RKMM_HANDLE rec);
    TQRESULT (*derive)(RKMM_HANDLE process, RKMM_HANDLE *out);
    TQRESULT (*release)(RKMM_HANDLE *rec);
    TQRESULT (*callVerify)(RKMM_HANDLE rec, int kind, const SV_SSL_CERT *cert);
    TQRESULT (*setVerify)(RKMM_HANDLE rec, SV_SSL_VERIFY_FN fn, void *data);
} SV_SSL_OPS;

TQRESULT svSslLoad(RKMM_HANDLE *recordOut, const SV_SSL_OPTIONS *options);
TQRESULT svSslUnload(RKMM_HANDLE *record);
// Sets the library up as the engine needs it (no configuration file, no
// exit handler) before any other call can set it up otherwise: the first
// use of the library decides for the whole process.
void svSslStartLibrary(void);
// Frees the library's process state, which it keeps until then. Only where
// no TLS call can follow in this process image: the library cannot start
// again after it.
void svSslCleanup(void);
TQRESULT svSslDeriveContext(RKMM_HANDLE process, RKMM_HANDLE *recordOut);
TQRESULT svSslReleaseContext(RKMM_HANDLE *record);
TQRESULT svSslAttach(RKMM_HANDLE record, RKMM_HANDLE service);
TQRESULT svSslDetach(RKMM_HANDLE *recordOut, RKMM_HANDLE service);
TQRESULT svSslSetVerifyCallback(RKMM_HANDLE record, SV_SSL_VERIFY_FN fn, void *data);
TQRESULT svSslCallVerify(RKMM_HANDLE record, int kind, const SV_SSL_CERT *cert);
int svSslHasCertificate(RKMM_HANDLE record);

TQRESULT svSslLoadFromBuffers(RKMM_HANDLE record, const void *key, int keyLength, const void *cert, int certLength,
                              const char *pass);
TQRESULT svSslLoadFromFiles(RKMM_HANDLE record, const char *keyPath, const char *certPath, const char *pass);
TQRESULT svSslLoadFromOpenFiles(RKMM_HANDLE record, FILE *key, FILE *cert, const char *pass);
TQRESULT svSslLoadFromHandles(RKMM_HANDLE record, RKMM_HANDLE key, RKMM_HANDLE cert, const char *pass);

// Client handshake on a connected socket whose service has a TLS record;
// runs non-blocking with the socket's I/O time-out and progress callback.
TQRESULT svSslConnect(SV_TCP_SOCKET *sock);
TQRESULT svSslConnectEx(SV_TCP_SOCKET *sock, SSL_SESSION *session, int noTicket, int checkCert,
                        unsigned long *lastError);
TQRESULT svSslAccept(SV_TCP_SOCKET *sock);
TQRESULT svSslShutdown(RKMM_HANDLE record, SV_TCP_SOCKET *sock);

SSL_SESSION *svSslGetSession(SV_TCP_SOCKET *sock);
void svSslFreeSession(SSL_SESSION *session);
void svSslFlushSessions(RKMM_HANDLE record);

// Transport calls of the socket layer: bytes moved, 0 when the peer closed,
// -1 with *err (10035 when the call would block).
int svSslPending(RKMM_HANDLE record, SV_TCP_SOCKET *sock);
int svSslRead(RKMM_HANDLE record, SV_TCP_SOCKET *sock, void *buffer, int size, int *err);
int svSslWrite(RKMM_HANDLE record, SV_TCP_SOCKET *sock, const void *data, int count, int *err);
int svSslPeek(RKMM_HANDLE record, SV_TCP_SOCKET *sock, void *buffer, int size, int *err);

// Seeds the library's generator with 256 bytes derived by MD5 from the
// current time.
void svSslSeedFromTime(void);

#endif
