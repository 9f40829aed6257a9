// TCP services and sockets: start-up, connect with attempt time-outs, sliced
// waits with progress callbacks, exact sends and receives, close.
#include "svrtk/tcpip/sv_tcp.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/tqos.h"
#include "svrtk/tcpip/svtcpssl.h"
#include "toolkit/rkmemory.h"

// ---- logging ---------------------------------------------------------

struct SvErrName {
    int number;
    const char *name;
};

static const SvErrName kErrNames[] = {
    {1, "EPERM"}, {3, "ESRCH"}, {10062, "ELOOP"}, {10064, "EHOSTDOWN"}, {10065, "EHOSTUNREACH"},
    {10066, "ENOTEMPTY"}, {4, "EINTR"}, {6, "ENXIO"}, {9, "EBADF"}, {13, "EACCES"}, {14, "EFAULT"},
    {22, "EINVAL"}, {5, "EIO"}, {24, "EMFILE"}, {32, "EPIPE"}, {10035, "EWOULDBLOCK"},
    {10036, "EINPROGRESS"}, {10037, "EALREADY"}, {10038, "ENOTSOCK"}, {10039, "EDESTADDRREQ"},
    {10040, "EMSGSIZE"}, {10041, "EPROTOTYPE"}, {10042, "ENOPROTOOPT"}, {10043, "EPROTONOSUPPORT"},
    {10044, "ESOCKTNOSUPPORT"}, {10045, "EOPNOTSUPP"}, {10046, "EPFNOSUPPORT"}, {10047, "EAFNOSUPPORT"},
    {10048, "EADDRINUSE"}, {10049, "EADDRNOTAVAIL"}, {10050, "ENETDOWN"}, {10051, "ENETUNREACH"},
    {10052, "ENETRESET"}, {10053, "ECONNABORTED"}, {10054, "ECONNRESET"}, {10055, "ENOBUFS"},
    {10056, "EISCONN"}, {10057, "ENOTCONN"}, {10058, "ESHUTDOWN"}, {10059, "ETOOMANYREFS"},
    {10060, "ETIMEDOUT"}, {10061, "ECONNREFUSED"},
};

// Null for an unlisted number; svTcpLog then prints the number itself.
const char *svTcpErrorName(int error)
{
    for (const SvErrName &e : kErrNames)
        if (e.number == error) return e.name;
    return nullptr;
}

// Formats a log line; with an error number appends its name.
static void svTcpLog(SV_TCP_LOG_FN log, void *data, int level, int error, bool withError, const char *fmt, ...)
{
    if (!log) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    // Longer text is cut to 511 characters, so the suffix below has at least one byte of room and
    // is cut in turn.
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (withError) {
        size_t n = strlen(text);
        const char *name = svTcpErrorName(error);
        // Declared outside the branch because name may point to it until the suffix is written.
        char num[16];
        if (!name) {
            snprintf(num, sizeof num, "%d", error);
            name = num;
        }
        snprintf(text + n, sizeof text - n, " (%s) - %s", name, "WIN32 Specific");
    }
    log(data, level, text);
}

// A copy of the service's fields taken under its memory lock.
struct SvServiceView {
    // These defaults matter to callers that ignore a failed svTcpView: they go on with no log, no
    // callback and no TLS.
    SV_TCP_LOG_FN log = nullptr;
    void *logData = nullptr;
    int addressList = 0;
    SV_TCP_PROGRESS_FN progress = nullptr;
    void *progressData = nullptr;
    RKMM_HANDLE tls = 0;
};

// The memory lock is held just for the copy, so log calls, callbacks and long socket waits run
// without it. A later change to the service does not reach a view already taken.
static bool svTcpView(RKMM_HANDLE service, SvServiceView *v)
{
    SV_TCP_SERVICE *s = nullptr;
    if (!service || RKMEM_LOCK(service, &s) != 0 || !s) return false;
    // Four bytes, so the closing zero of the tag is compared too.
    bool ok = memcmp(s->tag, "TCP", 4) == 0;
    if (ok) {
        v->log = s->log;
        v->logData = s->logData;
        v->addressList = s->addressList;
        v->progress = s->progress;
        v->progressData = s->progressData;
        v->tls = s->tls;
    }
    RKMM_UNLOCK(service);
    return ok;
}

// ---- load and unload ---------------------------------------------------

TQRESULT svTcpLoad(SV_TCP_LOG_FN log, void *logData, RKMM_HANDLE *serviceOut, int ipv4Only)
{
    if (!serviceOut) return SV_TCP_ERR_SERVICE;
    *serviceOut = 0;
    RKMM_HANDLE h = 0;
    SV_TCP_SERVICE *s = nullptr;
    if (RKMEM_ALLOC_LOCKED(sizeof(SV_TCP_SERVICE), &h, &s) != 0 || !s) return SV_TCP_ERR_NOMEM;
    memcpy(s->tag, "TCP", 4);
    s->log = log;
    s->logData = logData;
    s->self = h;
    // Asks for socket library 2.2 and falls back to 1.1. Only 2.2 turns the address list on; with
    // 1.1 connects use a single resolved address.
    if (tqOsSockStartup(2, 2) == 0) {
        s->libraryVersion = 0x0202;
        s->addressList = 1;
    } else if (tqOsSockStartup(1, 1) == 0) {
        s->libraryVersion = 0x0101;
    } else {
        svTcpLog(log, logData, 1, tqOsSockError(), true, "sock_init failure:");
        RKMM_UNLOCK(h);
        RKMEM_FREE(&h);
        return SV_TCP_ERR_STARTUP;
    }
    if (svSemaphoreCreate(&s->lock) != 0) {
        // From here on a failure must also balance the successful start-up with a clean-up.
        tqOsSockCleanup();
        RKMM_UNLOCK(h);
        RKMEM_FREE(&h);
        return SV_TCP_ERR_SERVICE;
    }
    svTcpLog(log, logData, 3, 0, false, "svTcpLoad successfully completed!");
    // Turns off the address list alone; libraryVersion still tells which version was started.
    if (ipv4Only) s->addressList = 0;
    RKMM_UNLOCK(h);
    *serviceOut = h;
    return 0;
}

// The log is used and the semaphore destroyed before the block is unlocked and freed, since both
// are read from it.
TQRESULT svTcpUnload(RKMM_HANDLE *service)
{
    if (!service || !*service) return SV_TCP_ERR_SERVICE;
    SV_TCP_SERVICE *s = nullptr;
    if (RKMEM_LOCK(*service, &s) != 0 || !s) return SV_TCP_ERR_SERVICE;
    svTcpLog(s->log, s->logData, 3, 0, false, "Terminating (svTcpUnload)");
    tqOsSockCleanup();
    svSemaphoreDestroy(&s->lock);
    RKMM_UNLOCK(*service);
    RKMEM_FREE(service);
    return 0;
}

// ---- waits -------------------------------------------------------------

static TQRESULT svTcpWaitOne(TQOS_SOCKET fd, int64_t ms, int forRead, SV_TCP_PROGRESS_FN fn, void *data, int sleepMs,
                             bool *aborted = nullptr)
{
    // With a callback, a long wait is cut into slices of 2 seconds so the callback can report
    // progress or stop it. Without one, a single wait covers the whole time.
    const int64_t kSlice = 2000;
    const TQRESULT timeout = forRead ? SV_TCP_ERR_READ_TIMEOUT : SV_TCP_ERR_WRITE_TIMEOUT;
    int64_t left = ms; // -1: no limit
    for (;;) {
        // For 5000 ms with a 200 ms pause, the slices leave 2800 and then 600 ms; those 600 are
        // waited in one piece. A wait of 2000 ms or less is never sliced, so it does not call the
        // callback.
        bool sliced = fn && (left < 0 || left > kSlice);
        uint32_t wait = sliced ? (uint32_t)kSlice : (left < 0 ? TQOS_SOCK_FOREVER : (uint32_t)left);
        int r = tqOsSockWait(fd, forRead, wait);
        // The socket reported an error condition. svTcpAttempts relies on the send code here to go
        // and fetch the pending connect error.
        if (r == 2) return forRead ? SV_TCP_ERR_RECV : SV_TCP_ERR_SEND;
        if (r == 1) return 0;
        if (r < 0) {
            int e = tqOsSockError();
            return (e == 4 || e == TQOS_SE_INTR) ? SV_TCP_ERR_SELECT_INTR : SV_TCP_ERR_SELECT;
        }
        // An unsliced wait has used up all the time that was left, so there is no further round.
        if (!sliced) return timeout;
        TQRESULT answer = 0;
        fn(data, &answer);
        if (answer) {
            // The flag is needed because a callback may answer SV_TCP_ABORT, which has the same
            // value as the write time-out.
            if (aborted) *aborted = true;
            return answer;
        }
        tqOsPause("wait slice", (uint32_t)sleepMs);
        if (left >= 0) {
            // The pause counts as waited time: 2100 ms with a 200 ms pause ends after one slice,
            // as 2100 - 2200 is below zero. A negative limit is not counted down.
            left -= kSlice + sleepMs;
            if (left <= 0) return timeout;
        }
    }
}

// Succeeds when each record of the chain has become ready, one after the other. Every record gets
// the full ms, so three sockets at 10 seconds can take 30.
TQRESULT svTcpWait(SV_TCP_SOCKET *sock, int64_t ms, int forRead, SV_TCP_PROGRESS_FN fn, void *data)
{
    if (!sock || sock->sock == TQOS_NO_SOCKET || !sock->service) return SV_TCP_ERR_SOCKET;
    // A chain pauses for less time between slices, as its waits add up.
    int sleepMs = sock->next ? 10 : 200;
    for (SV_TCP_SOCKET *s = sock; s; s = s->next) {
        if (s->sock == TQOS_NO_SOCKET) return SV_TCP_ERR_SOCKET;
        TQRESULT r = svTcpWaitOne(s->sock, ms, forRead, fn, data, sleepMs);
        if (r) return r;
    }
    return 0;
}

// Negative seconds wait without limit and 0 only tests the socket. The callback is the socket's
// own; the service's is not used here.
TQRESULT svSocketPeek(SV_TCP_SOCKET *sock, int seconds, int forRead)
{
    if (!sock || sock->sock == TQOS_NO_SOCKET) return SV_TCP_ERR_SOCKET;
    SvServiceView v;
    svTcpView(sock->service, &v);
    // Widened before the multiplication so that a large number of seconds does not overflow an
    // int.
    TQRESULT r = svTcpWait(sock, seconds < 0 ? -1 : (int64_t)seconds * 1000, forRead, sock->progress,
                           sock->progressData);
    if (r == SV_TCP_ERR_READ_TIMEOUT || r == SV_TCP_ERR_WRITE_TIMEOUT)
        svTcpLog(v.log, v.logData, 2, 0, false, "svSocketPeek: select timeout:");
    return r;
}

// ---- connect ------------------------------------------------------------

TQRESULT svTcpConnectErrorCode(int error)
{
    // An invalid-argument answer is reported like an unavailable address, as SV_TCP_ERR_NOADDRESS.
    if (error == 22) error = TQOS_SE_ADDRNOTAVAIL;
    // Has no case of its own below, so both numbers end as SV_TCP_ERR_CONNECT.
    if (error == TQOS_SE_WOULDBLOCK) error = TQOS_SE_INPROGRESS;
    switch (error) {
    case TQOS_SE_ADDRNOTAVAIL: return SV_TCP_ERR_NOADDRESS;
    case TQOS_SE_NETDOWN:
    case TQOS_SE_NETUNREACH:
    case TQOS_SE_HOSTDOWN:
    case TQOS_SE_HOSTUNREACH: return SV_TCP_ERR_UNREACHABLE;
    case TQOS_SE_CONNREFUSED: return SV_TCP_ERR_REFUSED;
    default: return SV_TCP_ERR_CONNECT;
    }
}

// Runs the connect attempts on a non-blocking socket. 0 when connected.
static TQRESULT svTcpAttempts(TQOS_SOCKET fd, const TQOS_SOCKADDR *addr, int timeout, int sleepMs,
                              SV_TCP_PROGRESS_FN fn, void *data, bool alreadyIsSuccess, int *lastError,
                              bool *aborted)
{
    // Splits the time-out into attempts. 12 seconds give 12 / 5 = 2 attempts of 5 seconds, the
    // remainder being dropped; 3 seconds give five attempts of 3; zero or less gives one attempt
    // that does not wait.
    int attempts, seconds;
    if (timeout > 5) {
        attempts = timeout / 5;
        seconds = 5;
    } else if (timeout >= 1) {
        attempts = 5;
        seconds = timeout;
    } else {
        attempts = 1;
        seconds = 0;
    }
    // What the caller gets when all attempts time out: the same value as a write time-out.
    TQRESULT result = SV_TCP_ABORT;
    for (int i = 0; i < attempts; i++) {
        int e = tqOsSockConnect(fd, addr);
        *lastError = e;
        // A repeated connect finds the socket connected when the earlier attempt completed in the
        // meantime, so that answer is success too.
        if (e == 0 || (e == TQOS_SE_ISCONN && alreadyIsSuccess)) return 0;
        // A repeated connect on a pending socket answers "already": it is
        // still in progress, as a first connect's "in progress" is.
        if (e != TQOS_SE_WOULDBLOCK && e != TQOS_SE_INVAL && e != TQOS_SE_INPROGRESS && e != TQOS_SE_ALREADY)
            return svTcpConnectErrorCode(e);
        // The first attempt waits on the socket at once: a connect that
        // completes quickly costs no fixed delay. Later attempts pause first.
        if (i) tqOsPause("connect", (uint32_t)sleepMs);
        // A pending connect shows its end by the socket becoming writable. Attempts of 5 seconds
        // are sliced, so the callback also runs inside this wait.
        TQRESULT w = svTcpWaitOne(fd, (int64_t)seconds * 1000, 0, fn, data, 200, aborted);
        // Tested before the codes are compared, because the callback's answer may look like a
        // time-out, which would lead to another attempt.
        if (*aborted) return w;
        if (w == 0) {
            // Writable does not yet mean connected: a failed connect can show up the same way, and
            // the pending error tells them apart.
            int pending = 0;
            if (tqOsSockPendingError(fd, &pending) != 0 || pending != 0) {
                *lastError = pending;
                return SV_TCP_ERR_SELECT;
            }
            return 0;
        }
        // The wait saw an error condition. The pending error holds the real cause, for example a
        // refused connection, which becomes SV_TCP_ERR_REFUSED.
        if (w == SV_TCP_ERR_SEND) {
            int pending = 0;
            if (tqOsSockPendingError(fd, &pending) != 0) return SV_TCP_ERR_CONNECT;
            *lastError = pending;
            return svTcpConnectErrorCode(pending);
        }
        // Only a time-out is worth another attempt; an interrupted or failed wait ends the
        // connect.
        if (w != SV_TCP_ERR_WRITE_TIMEOUT) {
            *lastError = tqOsSockError();
            return w;
        }
        // Timed out: the progress callback may end the connect.
        if (fn) {
            // Needed for attempts of 1 or 2 seconds: their waits are too short to be sliced, so
            // the callback is asked here alone.
            TQRESULT answer = 0;
            fn(data, &answer);
            if (answer) {
                *aborted = true;
                return answer;
            }
        }
        result = SV_TCP_ABORT;
    }
    return result;
}

// Takes over the connected socket, which the record then owns until svTcpClose. Callback,
// partialRead, next and hostName are left as the caller set them.
static void svTcpStoreConnected(SV_TCP_SOCKET *sock, TQOS_SOCKET fd, const TQOS_SOCKADDR *addr, uint16_t port,
                                int ioTimeout, RKMM_HANDLE service)
{
    memcpy(sock->peer, addr->data, sizeof sock->peer);
    sock->peerLength = addr->length;
    sock->ipv6 = addr->ipv6;
    sock->port = port;
    sock->sock = fd;
    sock->ioTimeout = ioTimeout;
    sock->service = service;
    // A record used again must not carry the TLS connection of its earlier socket.
    sock->tls = nullptr;
    sock->tlsWantsBytes = 0;
    // The connect ran non-blocking; normal sends and receives start out blocking.
    tqOsSockSetNonBlocking(fd, 0);
    sock->nonBlocking = 0;
}

TQRESULT svTcpConnect(RKMM_HANDLE service, const char *host, uint16_t port, int connectTimeout, int ioTimeout,
                      int datagram, SV_TCP_SOCKET *sock)
{
    // The record must be initialised before the call: its callback is read here, and partialRead
    // and next are not set.
    if (!sock) return SV_TCP_ERR_SOCKET;
    SvServiceView v;
    if (!svTcpView(service, &v)) return SV_TCP_ERR_SERVICE;
    // A failed connect leaves the record closed. The old value is overwritten, so a socket still
    // open in it must be closed first.
    sock->sock = TQOS_NO_SOCKET;
    sock->service = service;
    size_t hostLength = host ? strlen(host) : 0;
    // A name of up to 255 characters is copied with its closing zero; a null host is kept as an
    // empty name.
    if (hostLength < sizeof sock->hostName) memcpy(sock->hostName, host ? host : "", hostLength + 1);
    else sock->hostName[0] = 0; // longer than any host name: none is announced
    // The callback and its data are chosen by the same test, so one side's function never gets the
    // other side's data.
    SV_TCP_PROGRESS_FN fn = sock->progress ? sock->progress : v.progress;
    void *fnData = sock->progress ? sock->progressData : v.progressData;

    TQOS_SOCKADDR addrs[16];
    int count;
    if (!v.addressList) {
        // Without the address list a single address is tried, and a failed lookup has a different
        // code than with the list.
        count = tqOsSockResolve(host, port, 1, datagram, addrs, 1);
        if (count < 1) return SV_TCP_ERR_NOADDRESS;
    } else {
        count = tqOsSockResolve(host, port, 0, datagram, addrs, 16);
        if (count < 1) return SV_TCP_ERR_RESOLVE;
    }

    TQRESULT result = SV_TCP_ERR_NOSOCKET;
    bool made = false;
    for (int i = 0; i < count; i++) {
        TQOS_SOCKET fd = tqOsSockOpen(addrs[i].ipv6, datagram);
        if (fd == TQOS_NO_SOCKET && tqOsSockError() == TQOS_SE_NOTINITIALISED) {
            // The library was ended under us: start it again and retry once.
            tqOsSockStartup(v.addressList ? 2 : 1, v.addressList ? 2 : 1);
            fd = tqOsSockOpen(addrs[i].ipv6, datagram);
        }
        if (fd == TQOS_NO_SOCKET) {
            svTcpLog(v.log, v.logData, 1, tqOsSockError(), true, "can't allocate socket: ");
            // With a list the next address may be of the other IP family and still get a socket;
            // without one there is nothing else to try.
            if (!v.addressList) return SV_TCP_ERR_NOSOCKET;
            continue;
        }
        made = true;
        // A blocking connect would wait as long as the system likes; non-blocking, it returns at
        // once and svTcpAttempts keeps the time.
        tqOsSockSetNonBlocking(fd, 1);
        int lastError = 0;
        bool aborted = false;
        if (datagram) {
            // A datagram socket only fixes its peer.
            int e = tqOsSockConnect(fd, &addrs[i]);
            result = e ? svTcpConnectErrorCode(e) : 0;
        } else {
            result = svTcpAttempts(fd, &addrs[i], connectTimeout, v.addressList ? 10 : 100, fn, fnData, true,
                                   &lastError, &aborted);
        }
        // The first address that connects wins, and its socket stays open in the record.
        if (result == 0) {
            svTcpStoreConnected(sock, fd, &addrs[i], port, ioTimeout, service);
            return 0;
        }
        svTcpLog(v.log, v.logData, 1, lastError, true, "Connect call failure:");
        // A socket that failed is closed before the next address gets a new one.
        tqOsSockClose(fd);
        // An abort from the progress callback ends the whole connect.
        if (aborted) break;
    }
    if (!made) return SV_TCP_ERR_NOSOCKET;
    // The code belongs to the last address for which a socket was opened: refused on the first and
    // unreachable on the second gives unreachable.
    return result;
}

// ---- blocking mode and callbacks ----------------------------------------

TQRESULT svTcpSetBlocking(RKMM_HANDLE service, SV_TCP_SOCKET *sock, int nonBlocking)
{
    if (!sock) return SV_TCP_ERR_SOCKET;
    // Stops at the first record that is closed or refuses; the records before it keep the new
    // mode.
    for (SV_TCP_SOCKET *s = sock; s; s = s->next) {
        if (s->sock == TQOS_NO_SOCKET) return SV_TCP_ERR_SOCKET;
        if (tqOsSockSetNonBlocking(s->sock, nonBlocking ? 1 : 0) != 0) return SV_TCP_ERR_SOCKET;
        s->nonBlocking = nonBlocking ? 1 : 0;
    }
    return 0;
}

// This callback is the fallback for svTcpConnect when the socket has none; sends and receives use
// the socket's own. A connect already running keeps the callback it copied at its start.
TQRESULT svTcpSetProgress(RKMM_HANDLE service, SV_TCP_PROGRESS_FN fn, void *data)
{
    SV_TCP_SERVICE *s = nullptr;
    if (!service || RKMEM_LOCK(service, &s) != 0 || !s) return SV_TCP_ERR_SERVICE;
    s->progress = fn;
    s->progressData = fn ? data : nullptr;
    RKMM_UNLOCK(service);
    return 0;
}

// Set before svTcpConnect, it takes the place of the service's callback there. A null fn also
// drops the data.
TQRESULT svTcpSetSocketProgress(SV_TCP_SOCKET *sock, SV_TCP_PROGRESS_FN fn, void *data)
{
    if (!sock) return SV_TCP_ERR_SOCKET;
    sock->progress = fn;
    sock->progressData = fn ? data : nullptr;
    return 0;
}

// ---- send and receive ----------------------------------------------------

// One send or receive, through TLS when the socket has a TLS connection.
// Returns bytes moved, 0 for a closed peer, -1 with *err set.
static intptr_t svTcpIo(SV_TCP_SOCKET *sock, RKMM_HANDLE tls, void *buf, int n, bool send, int *err)
{
    *err = 0;
    // TLS needs both the connection in the socket and the context from the service; if either is
    // missing the bytes go straight through the socket.
    if (sock->tls && tls) {
        int r = send ? svSslWrite(tls, sock, buf, n, err) : svSslRead(tls, sock, buf, n, err);
        return r;
    }
    intptr_t r = send ? tqOsSockSend(sock->sock, buf, (size_t)n) : tqOsSockRecv(sock->sock, buf, (size_t)n);
    // Fetched at once, before another socket call can replace it.
    if (r < 0) *err = tqOsSockError();
    return r;
}

// Returns 0 only when all count bytes were taken. On failure *sent tells how many went before it,
// so the caller knows how far the data got.
TQRESULT svTcpSend(SV_TCP_SOCKET *sock, const void *data, int count, int *sent)
{
    if (sent) *sent = 0;
    if (!sock || sock->sock == TQOS_NO_SOCKET || !data || count <= 0) return SV_TCP_ERR_SOCKET;
    SvServiceView v;
    if (!svTcpView(sock->service, &v)) return SV_TCP_ERR_SERVICE;
    const char *p = (const char *)data;
    int done = 0;
    TQRESULT result = 0;
    int retries = 0;
    while (done < count) {
        // The time-out starts anew for each part, so ioTimeout limits one stall and not the whole
        // send.
        TQRESULT w = svTcpWait(sock, (int64_t)sock->ioTimeout * 1000, 0, sock->progress, sock->progressData);
        if (w) {
            result = w == SV_TCP_ERR_WRITE_TIMEOUT ? SV_TCP_ERR_WRITE_TIMEOUT : w;
            break;
        }
        int err = 0;
        intptr_t n = svTcpIo(sock, v.tls, (void *)(p + done), count - done, true, &err);
        if (n > 0) {
            // One call may take only part of the data, and the loop goes on with the rest.
            // Progress also gives back the full number of retries.
            done += (int)n;
            retries = 0;
            continue;
        }
        if (n == 0) {
            result = SV_TCP_ERR_CLOSED;
            break;
        }
        // Waits 100, 200, 300, 400 and 500 ms, 1.5 seconds in all; a sixth refusal in a row is an
        // error.
        if (err == TQOS_SE_WOULDBLOCK && retries < 5) {
            retries++;
            tqOsPause("send retry", (uint32_t)(100 * retries));
            continue;
        }
        // A connection aborted on this side counts as closed, so callers see one code for a lost
        // connection.
        result = (err == TQOS_SE_CONNABORTED) ? SV_TCP_ERR_CLOSED : SV_TCP_ERR_SEND;
        svTcpLog(v.log, v.logData, 1, err, true, "send failed (0x%x):", result);
        break;
    }
    if (result && result != SV_TCP_ERR_SEND) svTcpLog(v.log, v.logData, 1, 0, false, "send failed (0x%x):", result);
    if (sent) *sent = done;
    return result;
}

// TLS may hold bytes it has already read from the socket. The socket then need not become
// readable, and a wait on it could time out with data at hand.
static bool svTcpHasBuffered(SV_TCP_SOCKET *sock, RKMM_HANDLE tls)
{
    return sock->tls && tls && svSslPending(tls, sock) > 0;
}

// Fills the buffer with exactly count bytes unless partialRead is set. On failure *received still
// counts the bytes that are already in the buffer.
TQRESULT svTcpReceive(SV_TCP_SOCKET *sock, void *buffer, int count, int *received)
{
    if (received) *received = 0;
    if (!sock || sock->sock == TQOS_NO_SOCKET || !buffer || count <= 0) return SV_TCP_ERR_SOCKET;
    SvServiceView v;
    if (!svTcpView(sock->service, &v)) return SV_TCP_ERR_SERVICE;
    char *p = (char *)buffer;
    int done = 0;
    int blocked = 0;
    TQRESULT result = 0;
    while (done < count) {
        if (!svTcpHasBuffered(sock, v.tls)) {
            TQRESULT w = svTcpWait(sock, (int64_t)sock->ioTimeout * 1000, 1, sock->progress, sock->progressData);
            if (w) {
                result = w;
                break;
            }
        }
        int err = 0;
        intptr_t n = svTcpIo(sock, v.tls, p + done, count - done, false, &err);
        if (n > 0) {
            done += (int)n;
            // With partialRead the first bytes to arrive end the call with success, even if fewer
            // than count.
            if (sock->partialRead) break;
            continue;
        }
        // A reset is reported like an orderly close.
        if (n == 0 || err == TQOS_SE_CONNRESET) {
            result = SV_TCP_ERR_CLOSED;
            break;
        }
        if (err == TQOS_SE_WOULDBLOCK) {
            // Unlike the send retries this count is not reset by progress: the 501st empty read in
            // one call fails. On a plain socket the pauses before that add up to 50 seconds.
            if (++blocked > 500) {
                result = SV_TCP_ERR_WOULDBLOCK;
                break;
            }
            // Over TLS this is "want read": a record came in part, or only
            // records without data (session tickets). The wait at the top
            // is for the rest; only a plain socket that found nothing pauses.
            if (!(sock->tls && v.tls)) tqOsPause("receive retry", 100);
            continue;
        }
        result = SV_TCP_ERR_RECV;
        break;
    }
    if (result) svTcpLog(v.log, v.logData, 1, 0, false, "recv failed (0x%x):", result);
    if (received) *received = done;
    return result;
}

// Makes one read and returns what it gives, up to size bytes. Nothing is retried: a read that
// finds no data answers SV_TCP_ERR_WOULDBLOCK and leaves it to the caller to call again.
TQRESULT svTcpReceiveSome(SV_TCP_SOCKET *sock, void *buffer, int size, int *received)
{
    if (received) *received = 0;
    if (!sock || sock->sock == TQOS_NO_SOCKET || !buffer || size <= 0) return SV_TCP_ERR_SOCKET;
    SvServiceView v;
    if (!svTcpView(sock->service, &v)) return SV_TCP_ERR_SERVICE;
    TQRESULT result = 0;
    if (!svTcpHasBuffered(sock, v.tls))
        result = svTcpWait(sock, (int64_t)sock->ioTimeout * 1000, 1, sock->progress, sock->progressData);
    if (!result) {
        int err = 0;
        intptr_t n = svTcpIo(sock, v.tls, buffer, size, false, &err);
        if (n > 0) {
            if (received) *received = (int)n;
            return 0;
        }
        if (n == 0 || err == TQOS_SE_CONNRESET) result = SV_TCP_ERR_CLOSED;
        else if (err == TQOS_SE_WOULDBLOCK) result = SV_TCP_ERR_WOULDBLOCK;
        else result = SV_TCP_ERR_RECV;
    }
    // Reached on failure only, as a read with data has returned above.
    svTcpLog(v.log, v.logData, 1, 0, false, "recv failed (0x%x):", result);
    return result;
}

// ---- close -------------------------------------------------------------

// Closes the record and every record chained to it; the chained records
// belong to whoever linked them.

TQRESULT svTcpClose(SV_TCP_SOCKET *sock)
{
    if (!sock) return SV_TCP_ERR_SOCKET;
    if (!sock->service) return SV_TCP_ERR_SERVICE;
    // A second close ends here, since the first one set sock to TQOS_NO_SOCKET.
    if (sock->sock == TQOS_NO_SOCKET) return SV_TCP_ERR_NOT_OPEN;
    SvServiceView v;
    // The result is ignored so that the sockets are closed even when the service cannot be read.
    svTcpView(sock->service, &v);
    tqOsPause("close", 100);
    SV_TCP_SOCKET *s = sock;
    while (s) {
        SV_TCP_SOCKET *next = s->next;
        // A chained record may already be closed; it is passed over, and the walk goes on to the
        // next.
        if (s->sock != TQOS_NO_SOCKET) {
            // TLS is ended first, while the socket it runs over is still open.
            if (s->tls) svSslShutdown(v.tls, s);
            tqOsSockShutdown(s->sock);
            tqOsSockClose(s->sock);
        }
        s->sock = TQOS_NO_SOCKET;
        s->port = 0;
        s = next;
    }
    // Only the first record is unlinked. In a chain A, B, C the record B still points to C.
    sock->next = nullptr;
    sock->chainCount = 0;
    return 0;
}

// ---- local address and host ---------------------------------------------

TQRESULT svTcpGetLocalAddress(SV_TCP_SOCKET *sock, TQOS_SOCKADDR *addressOut, char *textOut, size_t textSize)
{
    if (!sock || sock->sock == TQOS_NO_SOCKET) return SV_TCP_ERR_SOCKET;
    TQOS_SOCKADDR a;
    int e = tqOsSockLocalAddr(sock->sock, &a);
    // This is the socket layer's own error number, not one of the SV_TCP_ERR codes.
    if (e) return (TQRESULT)e;
    // Stored before the text is made, so the caller has the address even when the text fails.
    if (addressOut) *addressOut = a;
    if (textOut && textSize) {
        SvServiceView v;
        svTcpView(sock->service, &v);
        if (!v.addressList && a.ipv6) return SV_TCP_ERR_RESOLVE;
        if (tqOsSockAddrText(&a, textOut, textSize) != 0) return SV_TCP_ERR_RESOLVE;
    }
    return 0;
}

// Also counts IPv6 link-local addresses: fe80::/10 covers the first digits fe8 to feb. Such
// addresses are of no use to other networks, so svTcpLocalHostInfo looks for a better one.
static bool svTcpIsLoopbackText(const char *t, bool v6)
{
    if (!v6) return !strcmp(t, "0.0.0.0") || !strcmp(t, "127.0.0.1") || !strcmp(t, "127.0.0.2");
    return !strcmp(t, "::1") || !strcmp(t, "::2") || !strncmp(t, "fe8", 3) || !strncmp(t, "fe9", 3) ||
           !strncmp(t, "fea", 3) || !strncmp(t, "feb", 3);
}

// Leaves out an output the caller did not ask for, and cuts text that is too long.
static void svTcpCopy(char *out, size_t size, const char *in)
{
    if (!out || !size) return;
    snprintf(out, size, "%s", in);
}

TQRESULT svTcpLocalHostInfo(RKMM_HANDLE service, const char *name, char *addressText, size_t addressSize,
                            char *hostName, size_t hostSize)
{
    SvServiceView v;
    if (!svTcpView(service, &v)) return SV_TCP_ERR_SERVICE;
    TQOS_SOCKADDR addrs[16];
    char text[64];
    char own[256];
    if (tqOsSockHostName(own, sizeof own) != 0) own[0] = 0;
    if (name && *name) {
        // A numeric name must be one of this machine's addresses.
        TQOS_SOCKADDR a;
        if (tqOsSockResolve(name, 0, !v.addressList, 0, &a, 1) == 1 && tqOsSockAddrText(&a, text, sizeof text) == 0 &&
            !strcmp(text, name) && tqOsSockBindProbe(&a) != 0)
            return SV_TCP_ERR_BIND_ADDR;
    }
    // Without a name the machine's own host name is looked up.
    const char *query = (name && *name) ? name : own;
    int n = tqOsSockResolve(query, 0, !v.addressList, 0, addrs, 16);
    if (n < 1) return SV_TCP_ERR_RESOLVE;
    int chosen = 0;
    if (tqOsSockAddrText(&addrs[0], text, sizeof text) != 0) return SV_TCP_ERR_RESOLVE;
    // A host name can resolve to loopback, which other machines cannot reach. The machine's own
    // name is then looked up for an address they can use.
    if (v.addressList && svTcpIsLoopbackText(text, addrs[0].ipv6)) {
        int m = tqOsSockResolve(own, 0, 0, 0, addrs, 16);
        n = m > 0 ? m : n;
        // Takes the first address that is not loopback. If there is none, text keeps the first
        // result.
        for (int i = 0; i < m; i++) {
            char t[64];
            if (tqOsSockAddrText(&addrs[i], t, sizeof t) == 0 && !svTcpIsLoopbackText(t, addrs[i].ipv6)) {
                chosen = i;
                snprintf(text, sizeof text, "%s", t);
                break;
            }
        }
        // The second lookup used the same array, so it is filled again from the first query for
        // the name lookup below.
        if (m < 1) tqOsSockResolve(query, 0, 0, 0, addrs, 16);
    }
    svTcpCopy(addressText, addressSize, text);
    if (hostName && hostSize) {
        char rev[256];
        // If the address has no name, its text stands in as the host name.
        if (tqOsSockAddrName(&addrs[chosen], rev, sizeof rev) == 0) svTcpCopy(hostName, hostSize, rev);
        else svTcpCopy(hostName, hostSize, text);
    }
    return 0;
}
