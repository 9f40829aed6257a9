// The codec's byte stream over a socket record with read-ahead.
#include "tqtcpstream.h"

#include <string.h>

#include "toolkit/tqmem.h"
#include "platform/tqos.h"
#include "tqclient/cmsgpres/core/tqapi.h"

namespace {

// A receive that would block is tried again this often in one exact
// receive, as the socket layer's own exact receive does.
constexpr int kWouldBlockRetries = 500;
constexpr uint32_t kWouldBlockSleepMs = 100;

struct SockStream {
    SV_TCP_SOCKET *sock;
    TQ_STREAM *stream;
    uint8_t buffer[TQ_READ_AHEAD_SIZE];
};

// Hands out up to `size` bytes of the read-ahead.
uint32_t drain(TQ_STREAM *s, uint8_t *out, uint32_t size)
{
    uint32_t n = tqTcpStreamHeld(s);
    if (n > size) n = size;
    if (n) {
        memcpy(out, s->ahead, n);
        s->ahead += n;
    }
    return n;
}

// One receive of whatever has arrived into the buffer, which becomes the
// read-ahead. Only called when the read-ahead is empty.
// A message whose bytes the reader has waited for longer than its bound
// ends here, however steadily they come.
bool overdue(const TQ_STREAM *s) { return s->waitLimit && s->waited >= s->waitLimit; }

// One receive of whatever has arrived, its wait counted against the bound.
TQRESULT receiveSome(SockStream *a, uint8_t *out, uint32_t size, int *n)
{
    if (overdue(a->stream)) return SV_TCP_ERR_READ_TIMEOUT;
    uint64_t from = tqOsTicks();
    TQRESULT r = svTcpReceiveSome(a->sock, out, (int)size, n);
    a->stream->waited += tqOsTicks() - from;
    return r;
}

TQRESULT refill(SockStream *a)
{
    int n = 0;
    TQRESULT r = receiveSome(a, a->buffer, (uint32_t)sizeof a->buffer, &n);
    if (r) return r;
    a->stream->ahead = a->buffer;
    a->stream->aheadEnd = a->buffer + n;
    return 0;
}

TQRESULT streamSend(void *context, const void *data, uint32_t size)
{
    int sent = 0;
    return svTcpSend(static_cast<SockStream *>(context)->sock, data, (int)size, &sent);
}

TQRESULT streamReceive(void *context, void *buffer, uint32_t size, uint32_t *received)
{
    SockStream *a = static_cast<SockStream *>(context);
    *received = 0;
    if (!size) return 0;
    if (!tqTcpStreamHeld(a->stream)) {
        TQRESULT r = refill(a);
        if (r) return r;
    }
    *received = drain(a->stream, static_cast<uint8_t *>(buffer), size);
    return 0;
}

TQRESULT streamReceiveExact(void *context, void *buffer, uint32_t size)
{
    SockStream *a = static_cast<SockStream *>(context);
    uint8_t *out = static_cast<uint8_t *>(buffer);
    uint32_t done = drain(a->stream, out, size);
    int blocked = 0;
    while (done < size) {
        uint32_t left = size - done;
        TQRESULT r = 0;
        if (left >= sizeof a->buffer) {
            // A value as large as the buffer goes straight to its place.
            int n = 0;
            r = receiveSome(a, out + done, left, &n);
            if (!r) {
                done += (uint32_t)n;
                continue;
            }
        } else {
            r = refill(a);
        }
        if (r == SV_TCP_ERR_WOULDBLOCK && ++blocked <= kWouldBlockRetries) {
            // Over TLS a record that came in part waits in the next receive's
            // wait for the socket; a plain socket that found nothing sleeps.
            if (!a->sock->tls) {
                tqOsPause("receive retry", kWouldBlockSleepMs);
                a->stream->waited += kWouldBlockSleepMs;
            }
            continue;
        }
        if (r) return r;
        done += drain(a->stream, out + done, left);
    }
    return 0;
}

} // namespace

TQRESULT tqTcpStreamOpen(TQ_STREAM *stream, SV_TCP_SOCKET *sock)
{
    if (!stream || !sock) return TQ_ERR_ARG;
    SockStream *a = static_cast<SockStream *>(tqMemAlloc(sizeof(SockStream)));
    if (!a) return TQ_ERR_NOMEM;
    a->sock = sock;
    a->stream = stream;
    stream->context = a;
    stream->send = streamSend;
    stream->receive = streamReceive;
    stream->receiveExact = streamReceiveExact;
    stream->ahead = nullptr;
    stream->aheadEnd = nullptr;
    return 0;
}

void tqTcpStreamClose(TQ_STREAM *stream)
{
    if (!stream || stream->send != streamSend) return;
    SockStream *a = static_cast<SockStream *>(stream->context);
    tqMemFree(&a);
    memset(stream, 0, sizeof *stream);
}

void tqTcpStreamReset(TQ_STREAM *stream)
{
    if (stream) stream->ahead = stream->aheadEnd = nullptr;
}

void tqTcpStreamBound(TQ_STREAM *stream, uint64_t bytes, uint32_t ms)
{
    stream->limit = bytes;
    stream->taken = 0;
    stream->waitLimit = ms;
    stream->waited = 0;
}
