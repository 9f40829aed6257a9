/*
 * The engine's socket services: the part of the operating-system layer that
 * the socket toolkit stands on. Error numbers are reported in the Windows
 * Sockets numbering (10035 would block, 10061 refused, ...) on every system,
 * so the layer above maps one set of numbers.
 */
#ifndef TQOSSOCK_H
#define TQOSSOCK_H

#include <stddef.h>
#include <stdint.h>

typedef intptr_t TQOS_SOCKET;
#define TQOS_NO_SOCKET ((TQOS_SOCKET)-1)

/* An IPv4 or IPv6 socket address in the system's own layout. */
typedef struct TQOS_SOCKADDR {
    uint8_t data[28];
    int length;
    int ipv6; /* 1 when the family is not IPv4 */
} TQOS_SOCKADDR;

/* Socket error numbers the layer above looks at. */
enum {
    TQOS_SE_INTR = 10004,
    TQOS_SE_INVAL = 10022,
    TQOS_SE_WOULDBLOCK = 10035,
    TQOS_SE_INPROGRESS = 10036,
    TQOS_SE_ALREADY = 10037,
    TQOS_SE_ADDRNOTAVAIL = 10049,
    TQOS_SE_NETDOWN = 10050,
    TQOS_SE_NETUNREACH = 10051,
    TQOS_SE_CONNABORTED = 10053,
    TQOS_SE_CONNRESET = 10054,
    TQOS_SE_ISCONN = 10056,
    TQOS_SE_CONNREFUSED = 10061,
    TQOS_SE_HOSTDOWN = 10064,
    TQOS_SE_HOSTUNREACH = 10065,
    TQOS_SE_NOTINITIALISED = 10093
};

/* Starts the socket library at the given version (Windows Sockets; the
 * POSIX build always succeeds). 0 or the library's error. */
int tqOsSockStartup(int major, int minor);
void tqOsSockCleanup(void);
/* The last socket error of this thread. */
int tqOsSockError(void);

TQOS_SOCKET tqOsSockOpen(int ipv6, int datagram);
int tqOsSockClose(TQOS_SOCKET s);
int tqOsSockShutdown(TQOS_SOCKET s); /* both directions */
int tqOsSockSetNonBlocking(TQOS_SOCKET s, int on); /* 0 or error */
/* 0 when connected at once, else the socket error (10036 while pending). */
int tqOsSockConnect(TQOS_SOCKET s, const TQOS_SOCKADDR *addr);
/* The socket's pending error (SO_ERROR) into *err; 0 or the call's error. */
int tqOsSockPendingError(TQOS_SOCKET s, int *err);
/* Waits up to ms milliseconds (TQOS_SOCK_FOREVER: no limit) until the socket
 * can be read (forRead 1) or written. 1 ready, 0 timed out, 2 exception on
 * the socket (a failed connect), -1 the wait failed (tqOsSockError). */
#define TQOS_SOCK_FOREVER 0xFFFFFFFFu
int tqOsSockWait(TQOS_SOCKET s, int forRead, uint32_t ms);
/* Bytes sent or received, or -1 (tqOsSockError). */
intptr_t tqOsSockSend(TQOS_SOCKET s, const void *data, size_t count);
intptr_t tqOsSockRecv(TQOS_SOCKET s, void *buffer, size_t size);
int tqOsSockLocalAddr(TQOS_SOCKET s, TQOS_SOCKADDR *out); /* 0 or error */

/* Resolves host (null or empty: the local host) and port for stream or
 * datagram sockets, IPv4 only or any family; fills up to max addresses and
 * returns their count (0 when there is none). */
int tqOsSockResolve(const char *host, uint16_t port, int ipv4Only, int datagram,
                    TQOS_SOCKADDR *out, int max);
/* Numeric text of an address; 0 or non-zero on failure. */
int tqOsSockAddrText(const TQOS_SOCKADDR *addr, char *text, size_t size);
/* The name of an address by reverse lookup; 0 or non-zero. */
int tqOsSockAddrName(const TQOS_SOCKADDR *addr, char *name, size_t size);
int tqOsSockHostName(char *name, size_t size); /* 0 or error */
/* Binds a throw-away socket to the address: 0 when it is a local one. */
int tqOsSockBindProbe(const TQOS_SOCKADDR *addr);
uint16_t tqOsSockAddrPort(const TQOS_SOCKADDR *addr);
/* A stream socket bound to the address and listening; TQOS_NO_SOCKET on
 * failure. Accept gives the next connection or TQOS_NO_SOCKET. */
TQOS_SOCKET tqOsSockListen(const TQOS_SOCKADDR *addr, int backlog);
TQOS_SOCKET tqOsSockAccept(TQOS_SOCKET listener);

/* The system's own store of trusted root certificates ("ROOT" on Windows):
 * fn gets the DER bytes of each. 1 when the system keeps such a store (even
 * when it could not be read, so that nothing else is trusted in its place),
 * 0 where it keeps none and the TLS library's default paths serve. */
typedef void (*TQOS_ROOT_FN)(void *data, const uint8_t *der, size_t length);
int tqOsTrustedRoots(TQOS_ROOT_FN fn, void *data);

#endif /* TQOSSOCK_H */
