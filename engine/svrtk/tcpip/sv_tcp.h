// Server toolkit: TCP services and sockets with time-outs, exact sends and
// receives, and the transport switch to TLS when a TLS record is attached.
#ifndef SV_TCP_H
#define SV_TCP_H

#include "platform/tqossock.h"
#include "svrtk/multi/svthread.h"
#include "tqenv2.h"

#define SV_TCP_ERR_SOCKET 0x8900
#define SV_TCP_ERR_SERVICE 0x8901
#define SV_TCP_ERR_STARTUP 0x8903
#define SV_TCP_ERR_RESOLVE 0x8906
#define SV_TCP_ERR_NOSOCKET 0x8907
#define SV_TCP_ERR_CONNECT 0x8908
#define SV_TCP_ERR_BIND 0x8909
#define SV_TCP_ERR_SELECT_INTR 0x890C
#define SV_TCP_ERR_SELECT 0x890D
#define SV_TCP_ERR_REUSE 0x890E
#define SV_TCP_ERR_CLOSED 0x890F
#define SV_TCP_ERR_RECV 0x8910
#define SV_TCP_ERR_SEND 0x8911
#define SV_TCP_ERR_READ_TIMEOUT 0x8912
#define SV_TCP_ERR_WRITE_TIMEOUT 0x8913
#define SV_TCP_ERR_NOT_OPEN 0x8914
#define SV_TCP_ERR_NOMEM 0x8915
#define SV_TCP_ERR_BIND_ADDR 0x8919
#define SV_TCP_ERR_WOULDBLOCK 0x891A
#define SV_TCP_ERR_REFUSED 0x8925
#define SV_TCP_ERR_NOADDRESS 0x8926
#define SV_TCP_ERR_UNREACHABLE 0x8927

// The abort answer of a progress callback (also the connect time-out).
#define SV_TCP_ABORT SV_TCP_ERR_WRITE_TIMEOUT

typedef void (*SV_TCP_LOG_FN)(void *data, int level, const char *text);
// Called after each wait slice and failed connect attempt; a non-zero
// answer ends the wait or connect with that code.
typedef void (*SV_TCP_PROGRESS_FN)(void *data, TQRESULT *answer);

typedef struct SV_TCP_SERVICE {
    char tag[4]; // "TCP"
    SV_TCP_LOG_FN log;
    void *logData;
    SV_SEMAPHORE lock;
    int addressList; // resolve and connect through the address list (IPv4 or IPv6)
    int libraryVersion; // 0x0202 or 0x0101
    SV_TCP_PROGRESS_FN progress;
    void *progressData;
    RKMM_HANDLE self;
    RKMM_HANDLE tls; // TLS context record, 0 for plain TCP
} SV_TCP_SERVICE;

typedef struct SV_TCP_SOCKET {
    uint8_t peer[28];
    int peerLength;
    uint16_t port;
    int ipv6;
    TQOS_SOCKET sock; // TQOS_NO_SOCKET when closed
    int ioTimeout; // seconds for each wait before a send or receive
    RKMM_HANDLE service;
    int partialRead;
    SV_TCP_PROGRESS_FN progress;
    void *progressData;
    void *tls; // the TLS connection, null for plain TCP
    // The last TLS read found only part of a record in what was read ahead:
    // the rest must come through the socket.
    int tlsWantsBytes;
    int nonBlocking;
    struct SV_TCP_SOCKET *next;
    int chainCount;
    char hostName[256]; // the host as the caller named it (TLS server name)
} SV_TCP_SOCKET;

TQRESULT svTcpLoad(SV_TCP_LOG_FN log, void *logData, RKMM_HANDLE *serviceOut, int ipv4Only);
TQRESULT svTcpUnload(RKMM_HANDLE *service);
TQRESULT svTcpConnect(RKMM_HANDLE service, const char *host, uint16_t port, int connectTimeout, int ioTimeout,
                      int datagram, SV_TCP_SOCKET *sock);
TQRESULT svTcpClose(SV_TCP_SOCKET *sock);
TQRESULT svTcpSend(SV_TCP_SOCKET *sock, const void *data, int count, int *sent);
TQRESULT svTcpReceive(SV_TCP_SOCKET *sock, void *buffer, int count, int *received);
TQRESULT svTcpReceiveSome(SV_TCP_SOCKET *sock, void *buffer, int size, int *received);
TQRESULT svSocketPeek(SV_TCP_SOCKET *sock, int seconds, int forRead);
TQRESULT svTcpSetBlocking(RKMM_HANDLE service, SV_TCP_SOCKET *sock, int nonBlocking);
TQRESULT svTcpSetProgress(RKMM_HANDLE service, SV_TCP_PROGRESS_FN fn, void *data);
TQRESULT svTcpSetSocketProgress(SV_TCP_SOCKET *sock, SV_TCP_PROGRESS_FN fn, void *data);
TQRESULT svTcpGetLocalAddress(SV_TCP_SOCKET *sock, TQOS_SOCKADDR *addressOut, char *textOut, size_t textSize);
TQRESULT svTcpLocalHostInfo(RKMM_HANDLE service, const char *name, char *addressText, size_t addressSize,
                            char *hostName, size_t hostSize);

// The name of a socket error for log lines, or null when it has none.
const char *svTcpErrorName(int error);
// The code the connect-error table gives a socket error.
TQRESULT svTcpConnectErrorCode(int error);

// Waits with the given callback in place of the socket's own (the connect
// loop passes the caller's or the service's). Milliseconds, not seconds.
TQRESULT svTcpWait(SV_TCP_SOCKET *sock, int64_t milliseconds, int forRead, SV_TCP_PROGRESS_FN fn, void *data);

#endif
