// Socket address texts, the host name, bind probes and listening sockets
// of the OS layer: the calls are the same on Winsock and POSIX, so both
// builds share this file.
#include "platform/tqossock.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// Helpers that treat the data bytes of a TQOS_SOCKADDR as the system's sockaddr, with its ipv6
// flag choosing the layout when the port is read or changed. Sockets come from tqOsSockOpen and
// error numbers from tqOsSockError. The probe closes its socket again, while a listening socket
// passes to the caller, who has to close it.
typedef SOCKET tqossNative;
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int tqossNative;
#endif

int tqOsSockAddrText(const TQOS_SOCKADDR *addr, char *text, size_t size)
{
    return getnameinfo((const sockaddr *)addr->data, (socklen_t)addr->length, text, (socklen_t)size, nullptr, 0,
                       NI_NUMERICHOST);
}

int tqOsSockAddrName(const TQOS_SOCKADDR *addr, char *name, size_t size)
{
    // NI_NAMEREQD makes an address without a name fail instead of coming back as numeric text.
    return getnameinfo((const sockaddr *)addr->data, (socklen_t)addr->length, name, (socklen_t)size, nullptr, 0,
                       NI_NAMEREQD);
}

int tqOsSockHostName(char *name, size_t size)
{
    if (gethostname(name, (int)size) != 0) return tqOsSockError();
    // A name cut to fit may lack its terminator; size must be at least 1.
    name[size - 1] = 0;
    return 0;
}

int tqOsSockBindProbe(const TQOS_SOCKADDR *addr)
{
    TQOS_SOCKADDR a = *addr;
    // Port 0 lets the system pick a free port, so a port in use cannot fail the probe.
    if (a.ipv6) ((sockaddr_in6 *)a.data)->sin6_port = 0;
    else ((sockaddr_in *)a.data)->sin_port = 0;
    TQOS_SOCKET s = tqOsSockOpen(a.ipv6, 0);
    if (s == TQOS_NO_SOCKET) return tqOsSockError();
    // The error is read before tqOsSockClose can overwrite it.
    int r = bind((tqossNative)s, (const sockaddr *)a.data, (socklen_t)a.length) == 0 ? 0 : tqOsSockError();
    tqOsSockClose(s);
    return r;
}

uint16_t tqOsSockAddrPort(const TQOS_SOCKADDR *addr)
{
    if (addr->ipv6) return ntohs(((const sockaddr_in6 *)addr->data)->sin6_port);
    return ntohs(((const sockaddr_in *)addr->data)->sin_port);
}

TQOS_SOCKET tqOsSockListen(const TQOS_SOCKADDR *addr, int backlog)
{
    TQOS_SOCKET s = tqOsSockOpen(addr->ipv6, 0);
    if (s == TQOS_NO_SOCKET) return s;
    if (bind((tqossNative)s, (const sockaddr *)addr->data, (socklen_t)addr->length) != 0 ||
        listen((tqossNative)s, backlog) != 0) {
        tqOsSockClose(s);
        return TQOS_NO_SOCKET;
    }
    return s;
}
