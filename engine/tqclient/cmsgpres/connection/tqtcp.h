// The wire format: requests written as URL-encoded fields behind a POST
// line, replies read as a status line, headers and binary fields, events as
// binary fields behind a 4-byte lead-in. Everything goes through a byte
// stream of read and write callbacks, so the codec runs the same over a
// socket, TLS or a buffer in memory.
#ifndef TQTCP_H
#define TQTCP_H

#include "base/fields/fbase.h"
#include "tqenv2.h"

// Result codes of the wire format.
#define TQ_ERR_BAD_REPLY 0xD130 // malformed reply or event, or no result code
#define TQ_ERR_REDIRECT 0xD136  // the reply was a 301 redirect
#define TQ_ERR_WOULD_BLOCK 0x891A // a receive found no bytes yet (retried)

// The lead-in that announces a server event.
#define TQ_EVENT_LEAD_IN 100

// Limits of what the readers accept from the server (0xD130 beyond them):
// lists nested inside lists, and the bytes of one text.
#define TQ_WIRE_MAX_DEPTH 32
#define TQ_WIRE_MAX_TEXT (1u << 20)

// A header line is read into a buffer of this size (511 bytes and a NUL).
#define TQ_LINE_SIZE 512
#define TQ_HOST_SIZE 256
// Header lines of a reply, beyond which it is malformed (0xD130).
#define TQ_HEADER_LINES 64

// The byte stream under the codec. Each callback returns 0 or an error code,
// which the codec passes on unchanged.
typedef struct TQ_STREAM {
    void *context;
    // Sends all `size` bytes.
    TQRESULT (*send)(void *context, const void *data, uint32_t size);
    // Receives at least one and at most `size` bytes; 0x891A when none are
    // there yet.
    TQRESULT (*receive)(void *context, void *buffer, uint32_t size, uint32_t *received);
    // Receives exactly `size` bytes.
    TQRESULT (*receiveExact)(void *context, void *buffer, uint32_t size);
    // Read-ahead of a stream that receives more than it is asked for: the
    // bytes [ahead, aheadEnd) have arrived and are not yet read. The codec
    // takes bytes from here directly; the receive callbacks hand out what is
    // here before they receive more. Null for a stream without read-ahead.
    const uint8_t *ahead;
    const uint8_t *aheadEnd;
    // Bounds on the message being read, set by its reader (0: none): the
    // bytes it may take (`taken` counts them; more fail with 0xD130), and
    // the milliseconds it may spend waiting for the server's bytes
    // (`waited` counts them; a receive after that fails with 0x8912). The
    // reader's own work on what came does not count, so a large message
    // read on a busy machine is not cut short.
    uint64_t limit;
    uint64_t taken;
    uint64_t waitLimit;
    uint64_t waited;
} TQ_STREAM;

// Bounds the next message read from the stream: `bytes` in all and `ms`
// spent waiting for them (0: no bound for either). Called with 0, 0 once
// a message is read, so that no later reader inherits its bound.
void tqTcpStreamBound(TQ_STREAM *stream, uint64_t bytes, uint32_t ms);
// Counts bytes the codec takes against the message's bound; 0xD130 past it.
inline TQRESULT tqTcpStreamCount(TQ_STREAM *stream, uint32_t size)
{
    stream->taken += size;
    return stream->limit && stream->taken > stream->limit ? TQ_ERR_BAD_REPLY : 0;
}

// Bytes of the read-ahead not yet read (a message may already be there
// while the socket shows nothing).
inline uint32_t tqTcpStreamHeld(const TQ_STREAM *stream) { return (uint32_t)(stream->aheadEnd - stream->ahead); }

// What the status line and headers of a reply said.
typedef struct TQ_REPLY_HEAD {
    uint32_t status;          // the status code (0 when the line had none)
    int redirected;           // a 301 with a "Location:" header that parsed
    char host[TQ_HOST_SIZE];  // the redirect target
    uint32_t port;
    int https;
} TQ_REPLY_HEAD;

// ---- requests

// The character that carries a method on the wire ('0' for methods without
// one of their own).
char tqTcpMethodChar(uint8_t method);
// Writes a text URL-escaped: digits and ASCII letters as they are, a space
// as '+', every other byte as '%' and two lower-case hex digits.
TQRESULT tqTcpWriteEscaped(TQ_STREAM *stream, const char *text);
// Writes the encoded fields of a list (null: nothing); 0 or the first send
// error.
TQRESULT tqTcpWriteFields(TQ_STREAM *stream, RKF_FIELD *list);
// Writes a whole request: "POST /command HTTP/1.0", the "Host: host:port"
// header when a host is given (the login request), the empty line, the
// encoded fields and the closing "\r\n". 0xD101 for a null stream or
// command, or a host over 255 characters.
TQRESULT tqTcpWriteRequest(TQ_STREAM *stream, const char *command, const char *host, uint32_t port,
                           RKF_FIELD *list);

// ---- replies

// Reads one header line into the buffer of TQ_LINE_SIZE bytes, byte by
// byte up to and including "\n" or until 511 bytes are held; always
// NUL-terminated. A receive that would block is tried again at once (a
// socket's receive waits for its socket first), ten times at most, after
// which the read stops without an error.
TQRESULT tqTcpReadLine(TQ_STREAM *stream, char *buffer);
// Parses a "Location:" header line into host (TQ_HOST_SIZE bytes), port and
// whether the scheme is https. 0xD101 null argument, 0xD130 no ':' at all,
// or a port over 65535 or of more than 15 digits.
TQRESULT tqTcpParseLocation(const char *line, char *host, uint32_t *port, int *https);
// Reads the status line and the headers up to the empty line, at most
// TQ_HEADER_LINES of them (a longer line counts as several). `leadIn` holds
// the bytes of the status line already read (the 4 bytes the reader of the
// main connection takes first), or null. 0, 0xD136 for a 301, 0xD130 for a
// status code of more than 7 digits or too many header lines, or a
// receive error.
TQRESULT tqTcpReadReplyHead(TQ_STREAM *stream, const char *leadIn, uint32_t leadInSize, TQ_REPLY_HEAD *head);
// Reads reply fields into a new list: `count` fields, or with -1 up to the
// ending type 0. A decoding error frees what was decoded and leaves *list
// null.
TQRESULT tqTcpReadFields(TQ_STREAM *stream, int32_t count, RKF_FIELD **list);
// Reads a whole reply: the head, and unless it was a redirect, its fields.
TQRESULT tqTcpReadReply(TQ_STREAM *stream, const char *leadIn, uint32_t leadInSize, TQ_REPLY_HEAD *head,
                        RKF_FIELD **list);
// The result code of a reply: the decimal text of its first tag 194.
// 0xD130 when there is none, its text is null or not a 16-bit number.
TQRESULT tqTcpReplyResult(RKF_FIELD *reply, TQRESULT *result);

// ---- events

// Reads event fields (after the lead-in) up to the ending tag 0.
TQRESULT tqTcpReadEventFields(TQ_STREAM *stream, RKF_FIELD **list);

#endif
