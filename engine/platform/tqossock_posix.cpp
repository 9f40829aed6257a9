// POSIX socket services of the OS layer; errors are given in the Windows
// Sockets numbering.
#include "platform/tqossock.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX socket calls on descriptors carried as TQOS_SOCKET. A failed call leaves its reason in
// errno, which tqOsSockError translates through tqossMapErrno, so it has to be asked before
// another call changes errno. A non-blocking connect that reports 10036 can be waited for with
// tqOsSockWait, and tqOsSockPendingError then tells how it ended.
static int tqossMapErrno(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return 4;
    case EWOULDBLOCK: return TQOS_SE_WOULDBLOCK;
    case EINPROGRESS: return TQOS_SE_INPROGRESS;
    case EALREADY: return TQOS_SE_ALREADY;
    case EINVAL: return TQOS_SE_INVAL;
    case EADDRNOTAVAIL: return TQOS_SE_ADDRNOTAVAIL;
    case ENETDOWN: return TQOS_SE_NETDOWN;
    case ENETUNREACH: return TQOS_SE_NETUNREACH;
    case ECONNABORTED: return TQOS_SE_CONNABORTED;
    case ECONNRESET: return TQOS_SE_CONNRESET;
    // Writing to a connection that is already closed counts as a reset for the layer above.
    case EPIPE: return TQOS_SE_CONNRESET;
    case EISCONN: return TQOS_SE_ISCONN;
    case ECONNREFUSED: return TQOS_SE_CONNREFUSED;
    case EHOSTDOWN: return TQOS_SE_HOSTDOWN;
    case EHOSTUNREACH: return TQOS_SE_HOSTUNREACH;
    case ETIMEDOUT: return 10060;
    case ENOTSOCK: return 10038;
    case EBADF: return 10038;
    // Errors without an entry keep the system's own number.
    default: return e;
    }
}

int tqOsSockStartup(int, int) { return 0; }
void tqOsSockCleanup(void) {}
int tqOsSockError(void) { return tqossMapErrno(errno); }

TQOS_SOCKET tqOsSockOpen(int ipv6, int datagram)
{
    int s = socket(ipv6 ? AF_INET6 : AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (s < 0) return TQOS_NO_SOCKET;
    // Without this flag the descriptor would stay open in a program started by exec.
    fcntl(s, F_SETFD, FD_CLOEXEC);
    return s;
}

int tqOsSockClose(TQOS_SOCKET s) { return close((int)s) == 0 ? 0 : tqOsSockError(); }
int tqOsSockShutdown(TQOS_SOCKET s) { return shutdown((int)s, SHUT_RDWR) == 0 ? 0 : tqOsSockError(); }

int tqOsSockSetNonBlocking(TQOS_SOCKET s, int on)
{
    int fl = fcntl((int)s, F_GETFL);
    if (fl < 0) return tqOsSockError();
    // The other status flags are kept; only O_NONBLOCK changes.
    fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return fcntl((int)s, F_SETFL, fl) == 0 ? 0 : tqOsSockError();
}

int tqOsSockConnect(TQOS_SOCKET s, const TQOS_SOCKADDR *addr)
{
    if (connect((int)s, (const sockaddr *)addr->data, (socklen_t)addr->length) == 0) return 0;
    return tqOsSockError();
}

int tqOsSockPendingError(TQOS_SOCKET s, int *err)
{
    int v = 0;
    socklen_t len = sizeof v;
    // Reading SO_ERROR also clears it, so the result has to be kept by the caller.
    if (getsockopt((int)s, SOL_SOCKET, SO_ERROR, &v, &len) != 0) return tqOsSockError();
    *err = tqossMapErrno(v);
    return 0;
}

int tqOsSockWait(TQOS_SOCKET s, int forRead, uint32_t ms)
{
    pollfd p;
    p.fd = (int)s;
    p.events = forRead ? POLLIN : POLLOUT;
    p.revents = 0;
    int r = poll(&p, 1, ms == TQOS_SOCK_FOREVER ? -1 : (int)ms);
    if (r < 0) return -1;
    if (r == 0) return 0;
    // poll succeeds even for a descriptor that is not open, so errno is set by hand and
    // tqOsSockError then gives 10038.
    if (p.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    // A failed connect shows as an error condition while waiting to write,
    // as the exception set does on Windows; a reader sees readiness and
    // learns the error from its receive.
    if (!forRead && (p.revents & POLLERR)) return 2;
    return 1;
}

intptr_t tqOsSockSend(TQOS_SOCKET s, const void *data, size_t count)
{
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE would end
    // the process by default.
    ssize_t n = send((int)s, data, count, MSG_NOSIGNAL);
    return n < 0 ? -1 : (intptr_t)n;
}

intptr_t tqOsSockRecv(TQOS_SOCKET s, void *buffer, size_t size)
{
    ssize_t n = recv((int)s, buffer, size, 0);
    return n < 0 ? -1 : (intptr_t)n;
}

int tqOsSockLocalAddr(TQOS_SOCKET s, TQOS_SOCKADDR *out)
{
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    if (getsockname((int)s, (sockaddr *)&ss, &len) != 0) return tqOsSockError();
    // The copy is held to the 28 bytes of data, which is just the size of an IPv6 address
    // structure.
    if (len > sizeof out->data) len = sizeof out->data;
    memset(out, 0, sizeof *out);
    memcpy(out->data, &ss, len);
    out->length = (int)len;
    out->ipv6 = ss.ss_family != AF_INET;
    return 0;
}


TQOS_SOCKET tqOsSockAccept(TQOS_SOCKET listener)
{
    int s = accept((int)listener, nullptr, nullptr);
    if (s < 0) return TQOS_NO_SOCKET;
    // An accepted descriptor does not take this flag over from the listener.
    fcntl(s, F_SETFD, FD_CLOEXEC);
    return s;
}

int tqOsTrustedRoots(TQOS_ROOT_FN, void *) { return 0; }
