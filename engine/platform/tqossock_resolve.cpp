// Name resolution for the socket OS layer: the resolver calls are the same
// on Winsock and POSIX, so both builds share this file.
#include "platform/tqossock.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <stdio.h>
#include <string.h>

// Looks up a host through getaddrinfo and copies the IPv4 and IPv6 results, in the resolver's
// order, into the caller's array. A failed lookup and an unreadable local host name both give 0.
int tqOsSockResolve(const char *host, uint16_t port, int ipv4Only, int datagram, TQOS_SOCKADDR *out,
                    int max)
{
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = ipv4Only ? AF_INET : AF_UNSPEC;
    // With no socket type set, the resolver could list an address once for each type.
    hints.ai_socktype = datagram ? SOCK_DGRAM : SOCK_STREAM;
    char portText[8];
    snprintf(portText, sizeof portText, "%u", (unsigned)port);
    char local[256];
    if (!host || !*host) {
        if (gethostname(local, sizeof local) != 0) return 0;
        local[sizeof local - 1] = 0;
        host = local;
    }
    addrinfo *list = nullptr;
    if (getaddrinfo(host, portText, &hints, &list) != 0 || !list) return 0;
    int n = 0;
    for (addrinfo *a = list; a && n < max; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        // n moves on only after an entry is stored, so skipped results leave no gaps.
        if (a->ai_addrlen > sizeof out[n].data) continue;
        memset(&out[n], 0, sizeof out[n]);
        memcpy(out[n].data, a->ai_addr, a->ai_addrlen);
        out[n].length = (int)a->ai_addrlen;
        out[n].ipv6 = a->ai_family != AF_INET;
        n++;
    }
    freeaddrinfo(list);
    return n;
}
