// Reading a reply's status line and headers, and the "Location:" header of
// a redirect.
#include <string.h>

#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqtcp.h"

namespace {

constexpr int kWouldBlockRetries = 10;
constexpr int kMaxStatusDigits = 7;
constexpr int kMaxPortDigits = 15;

// Reads bytes of one line after `held` bytes already in the buffer.
TQRESULT readLineFrom(TQ_STREAM *stream, char *buffer, uint32_t held)
{
    int retries = 0;
    while (held < TQ_LINE_SIZE - 1 && !(held && buffer[held - 1] == '\n')) {
        // Each byte counts against the message's bound.
        if (stream->limit && stream->taken >= stream->limit) {
            buffer[held] = 0;
            return TQ_ERR_BAD_REPLY;
        }
        if (tqTcpStreamHeld(stream)) {
            buffer[held++] = (char)*stream->ahead++;
            stream->taken++;
            continue;
        }
        uint32_t got = 0;
        TQRESULT r = stream->receive(stream->context, buffer + held, 1, &got);
        // Nothing yet (over TLS: records without data, such as session
        // tickets): the next receive waits on the socket again.
        if (r == TQ_ERR_WOULD_BLOCK) {
            if (++retries > kWouldBlockRetries) break;
            continue;
        }
        if (r) {
            buffer[held] = 0;
            return r;
        }
        if (got) {
            held++;
            stream->taken++;
        }
    }
    buffer[held] = 0;
    return 0;
}

bool isEmptyLine(const char *line) { return !line[0] || !strcmp(line, "\n") || !strcmp(line, "\r\n"); }

// The run of digits after the first space of the status line.
TQRESULT statusCode(const char *line, uint32_t *status)
{
    *status = 0;
    const char *p = strchr(line, ' ');
    if (!p) return 0;
    p++;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (++digits > kMaxStatusDigits) return TQ_ERR_BAD_REPLY;
        *status = *status * 10 + (uint32_t)(*p - '0');
    }
    return 0;
}

} // namespace

TQRESULT tqTcpReadLine(TQ_STREAM *stream, char *buffer)
{
    if (!stream || !buffer) return TQ_ERR_ARG;
    return readLineFrom(stream, buffer, 0);
}

TQRESULT tqTcpParseLocation(const char *line, char *host, uint32_t *port, int *https)
{
    if (!line || !host || !port || !https) return TQ_ERR_ARG;
    host[0] = 0;
    *port = 0;
    *https = 0;
    const char *p = strchr(line, ':');
    if (!p) return TQ_ERR_BAD_REPLY;
    p++;
    while (*p == ' ') p++;
    *https = RkAsciiStartsNoCase(p, "https:");
    p = strchr(p, ':');
    if (!p) return 0;
    p++;
    // The two slashes after the scheme.
    for (int i = 0; i < 2 && *p; i++) p++;
    size_t n = 0;
    while (*p && *p != ':' && n < TQ_HOST_SIZE - 1) host[n++] = *p++;
    host[n] = 0;
    while (*p && *p != ':') p++;
    if (*p != ':') return 0;
    p++;
    uint64_t value = 0;
    int digits = 0;
    // The leading digits of the text up to the next ':' or the line end.
    for (; *p >= '0' && *p <= '9'; p++) {
        if (++digits > kMaxPortDigits) return TQ_ERR_BAD_REPLY;
        value = value * 10 + (uint64_t)(*p - '0');
    }
    if (value > 65535) return TQ_ERR_BAD_REPLY;
    *port = (uint32_t)value;
    return 0;
}

TQRESULT tqTcpReadReplyHead(TQ_STREAM *stream, const char *leadIn, uint32_t leadInSize, TQ_REPLY_HEAD *head)
{
    if (!stream || !head || (leadInSize && !leadIn) || leadInSize >= TQ_LINE_SIZE) return TQ_ERR_ARG;
    memset(head, 0, sizeof *head);
    char line[TQ_LINE_SIZE];

    // The status line, continuing the bytes already read. Lead-in bytes after
    // a line end start the next line.
    uint32_t taken = 0;
    while (taken < leadInSize && (taken == 0 || line[taken - 1] != '\n')) {
        line[taken] = leadIn[taken];
        taken++;
    }
    TQRESULT r = 0;
    if (taken == 0 || line[taken - 1] != '\n') r = readLineFrom(stream, line, taken);
    else line[taken] = 0;
    if (r) return r;
    r = statusCode(line, &head->status);
    if (r) return r;

    bool first = true;
    for (uint32_t lines = 0;; lines++) {
        // A server that sends header lines without end gets no further.
        if (lines >= TQ_HEADER_LINES) return TQ_ERR_BAD_REPLY;
        uint32_t held = 0;
        while (first && taken < leadInSize && (held == 0 || line[held - 1] != '\n'))
            line[held++] = leadIn[taken++];
        first = taken < leadInSize;
        if (held && line[held - 1] == '\n') line[held] = 0;
        else if ((r = readLineFrom(stream, line, held)) != 0) return r;
        if (isEmptyLine(line)) break;
        if (head->status == 301 && RkAsciiStartsNoCase(line, "Location:") &&
            tqTcpParseLocation(line, head->host, &head->port, &head->https) == 0)
            head->redirected = 1;
    }
    return head->status == 301 ? TQ_ERR_REDIRECT : 0;
}
