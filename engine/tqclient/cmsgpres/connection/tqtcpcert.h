// The certificates of a connection: the per-connection TLS context with a
// fresh self-signed client certificate, and the check of the server's.
#ifndef TQTCPCERT_H
#define TQTCPCERT_H

#include <openssl/x509.h>

#include "platform/tqos.h"
#include "svrtk/multi/svthread.h"
#include "tqenv2.h"

#define TQ_CERT_SUBJECT_CN "OstrelQuillet"
#define TQ_CERT_LIFETIME 2592000L // 30 days
// The worker begins the next key this long after one was taken, unless a
// connection wants it sooner: the sign-in that took it runs without a key
// being made beside it.
#define TQ_CERT_NEXT_AFTER_MS 1000

// Derives a connection context from the process one (under the process TLS
// lock) and loads a new RSA key and self-signed certificate into it; the
// context goes to *slotOut on success.
// Takes the one made ahead from the same process context when there is one,
// and waits for it while the worker makes it; makes its own only where no
// worker runs for that context (or it could not make one).
TQRESULT tqTcpMakeClientCert(RKMM_HANDLE processTls, SV_SEMAPHORE *processLock, RKMM_HANDLE *slotOut);

// The worker that keeps one connection context made ahead, from the engine's
// start to its stop (which frees the one not taken). Without it every
// connection makes its own when it connects.
TQRESULT tqTcpClientCertsStart(RKMM_HANDLE processTls, SV_SEMAPHORE *processLock);
void tqTcpClientCertsStop(void);
// Waits up to the given time until a context made ahead is ready; false when
// none is (no worker runs, or it could not make one).
bool tqTcpClientCertWaitReady(uint32_t milliseconds);
// The most RSA keys that were made at the same time since the last reset;
// `reset` starts a new count from those in progress.
uint32_t tqTcpClientKeysAtOnce(bool reset);

// Verifies the server's certificate and chain for the host name (or
// address) against the trusted roots: the CA file of TQ_CAFILE or
// tqTcpSetCaFile when set, else the system's store (Windows "ROOT"), else
// the TLS library's default paths where the system keeps no store. 0 or
// the verification error (X509_V_ERR_*).
long tqTcpVerifyChain(X509 *peer, STACK_OF(X509) *chain, const char *host);
// A CA file's roots are parsed once while the file keeps the same bytes;
// the engine's stop lets them go.
void tqTcpForgetCaRoots(void);

#endif
