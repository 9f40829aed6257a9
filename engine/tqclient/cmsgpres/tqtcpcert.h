// The per-connection TLS context with a fresh self-signed client certificate.
#ifndef TQTCPCERT_H
#define TQTCPCERT_H

#include "svrtk/multi/svthread.h"
#include "tqenv2.h"

#define TQ_CERT_SUBJECT_CN "OstrelQuillet"
#define TQ_CERT_LIFETIME 2592000L // 30 days

// Derives a connection context from the process one (under the process TLS
// lock) and loads a new RSA key and self-signed certificate into it; the
// context goes to *slotOut on success.
TQRESULT tqTcpMakeClientCert(RKMM_HANDLE processTls, SV_SEMAPHORE *processLock, RKMM_HANDLE *slotOut);

#endif
