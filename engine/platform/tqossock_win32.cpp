// Windows Sockets 2.2 services of the OS layer.
#include "platform/tqossock.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wincrypt.h>

#include <stdio.h>
#include <string.h>

// Winsock calls behind the engine's socket functions. tqOsSockStartup has to succeed before the
// others can work, and tqOsSockCleanup balances it. Winsock's error numbers are already the ones
// the interface uses, so they go back unchanged, while INVALID_SOCKET and SOCKET_ERROR become
// TQOS_NO_SOCKET and -1.
int tqOsSockStartup(int major, int minor)
{
    WSADATA data;
    return WSAStartup(MAKEWORD(major, minor), &data);
}

void tqOsSockCleanup(void) { WSACleanup(); }
int tqOsSockError(void) { return WSAGetLastError(); }

TQOS_SOCKET tqOsSockOpen(int ipv6, int datagram)
{
    SOCKET s = socket(ipv6 ? AF_INET6 : AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM,
                      datagram ? IPPROTO_UDP : IPPROTO_TCP);
    if (s == INVALID_SOCKET) return TQOS_NO_SOCKET;
    // A child process that inherited the handle would keep the connection open after it is closed
    // here.
    SetHandleInformation((HANDLE)s, HANDLE_FLAG_INHERIT, 0);
    return (TQOS_SOCKET)s;
}

int tqOsSockClose(TQOS_SOCKET s) { return closesocket((SOCKET)s) == 0 ? 0 : WSAGetLastError(); }
int tqOsSockShutdown(TQOS_SOCKET s) { return shutdown((SOCKET)s, SD_BOTH) == 0 ? 0 : WSAGetLastError(); }

int tqOsSockSetNonBlocking(TQOS_SOCKET s, int on)
{
    u_long v = on ? 1 : 0;
    return ioctlsocket((SOCKET)s, FIONBIO, &v) == 0 ? 0 : WSAGetLastError();
}

int tqOsSockConnect(TQOS_SOCKET s, const TQOS_SOCKADDR *addr)
{
    if (connect((SOCKET)s, (const sockaddr *)addr->data, addr->length) == 0) return 0;
    return WSAGetLastError();
}

int tqOsSockPendingError(TQOS_SOCKET s, int *err)
{
    int v = 0;
    int len = sizeof v;
    if (getsockopt((SOCKET)s, SOL_SOCKET, SO_ERROR, (char *)&v, &len) != 0) return WSAGetLastError();
    *err = v;
    return 0;
}

int tqOsSockWait(TQOS_SOCKET s, int forRead, uint32_t ms)
{
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET((SOCKET)s, &ready);
    FD_SET((SOCKET)s, &failed);
    timeval tv;
    // 2500 ms becomes 2 seconds and 500000 microseconds, which keeps tv_usec below one million.
    tv.tv_sec = (long)(ms / 1000);
    tv.tv_usec = (long)((ms % 1000) * 1000);
    // Winsock ignores the first argument. It reports a failed connect in the exception set, not
    // the write set, so that set is passed in both modes.
    int r = select(0, forRead ? &ready : nullptr, forRead ? nullptr : &ready, &failed,
                   ms == TQOS_SOCK_FOREVER ? nullptr : &tv);
    if (r == SOCKET_ERROR) return -1;
    if (r == 0) return 0;
    // Tested ahead of readiness, so an exception wins when both are signalled.
    if (FD_ISSET((SOCKET)s, &failed)) return 2;
    return 1;
}

intptr_t tqOsSockSend(TQOS_SOCKET s, const void *data, size_t count)
{
    // Winsock takes the length as an int, so a larger count is cut and the caller must go by the
    // number returned.
    int n = send((SOCKET)s, (const char *)data, count > 0x7FFFFFFF ? 0x7FFFFFFF : (int)count, 0);
    return n == SOCKET_ERROR ? -1 : (intptr_t)n;
}

intptr_t tqOsSockRecv(TQOS_SOCKET s, void *buffer, size_t size)
{
    int n = recv((SOCKET)s, (char *)buffer, size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size, 0);
    return n == SOCKET_ERROR ? -1 : (intptr_t)n;
}

int tqOsSockLocalAddr(TQOS_SOCKET s, TQOS_SOCKADDR *out)
{
    sockaddr_storage ss;
    int len = sizeof ss;
    if (getsockname((SOCKET)s, (sockaddr *)&ss, &len) != 0) return WSAGetLastError();
    // Keeps the copy within data, whose 28 bytes hold a whole IPv6 address structure.
    if (len > (int)sizeof out->data) len = sizeof out->data;
    memset(out, 0, sizeof *out);
    memcpy(out->data, &ss, len);
    out->length = len;
    out->ipv6 = ss.ss_family != AF_INET;
    return 0;
}


TQOS_SOCKET tqOsSockAccept(TQOS_SOCKET listener)
{
    SOCKET s = accept((SOCKET)listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) return TQOS_NO_SOCKET;
    SetHandleInformation((HANDLE)s, HANDLE_FLAG_INHERIT, 0);
    return (TQOS_SOCKET)s;
}

int tqOsTrustedRoots(TQOS_ROOT_FN fn, void *data)
{
    HCERTSTORE store = CertOpenSystemStoreA(0, "ROOT");
    if (!store) return 1;
    PCCERT_CONTEXT cert = nullptr;
    // Each call frees the context handed back to it, so the loop leaves none to free, and the DER
    // bytes are valid only while fn runs.
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr)
        if (cert->dwCertEncodingType & X509_ASN_ENCODING) fn(data, cert->pbCertEncoded, cert->cbCertEncoded);
    CertCloseStore(store, 0);
    return 1;
}
