// The codec's byte stream over a connection's socket record (plain TCP or
// TLS alike), with a read-ahead buffer: one receive takes whatever has
// arrived, up to 16 KiB, and a message is then decoded from memory.
#ifndef TQTCPSTREAM_H
#define TQTCPSTREAM_H

#include "svrtk/tcpip/sv_tcp.h"
#include "tqtcp.h"

#define TQ_READ_AHEAD_SIZE 16384u

// Sets the stream up over the socket record with a read-ahead buffer of its
// own. The stream must stay where it is while it is open. 0xAB01 no memory.
TQRESULT tqTcpStreamOpen(TQ_STREAM *stream, SV_TCP_SOCKET *sock);
// Frees the buffer; the stream is left empty. Nothing for a stream never
// opened.
void tqTcpStreamClose(TQ_STREAM *stream);
// Drops what the read-ahead holds: bytes of an earlier connection must not
// be read as the start of the next one.
void tqTcpStreamReset(TQ_STREAM *stream);

#endif
