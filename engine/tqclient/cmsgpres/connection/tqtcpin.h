// Helpers shared by the reply and event readers (internal).
#ifndef TQTCPIN_H
#define TQTCPIN_H

#include "tqtcp.h"

#include <string.h>

// Takes `size` bytes: from the read-ahead when it holds them, else through
// the exact receive (which takes what the read-ahead holds first).
inline TQRESULT tqTcpTake(TQ_STREAM *stream, void *buffer, uint32_t size)
{
    TQRESULT r = tqTcpStreamCount(stream, size);
    if (r) return r;
    if (tqTcpStreamHeld(stream) >= size) {
        memcpy(buffer, stream->ahead, size);
        stream->ahead += size;
        return 0;
    }
    return stream->receiveExact(stream->context, buffer, size);
}

// Little-endian numbers of the binary forms.
TQRESULT tqTcpReadU32(TQ_STREAM *stream, uint32_t *value);
// A text value: u32 length, then that many bytes ending in 0 (length 0 is a
// null text). 0xD130 without the NUL or beyond TQ_WIRE_MAX_TEXT; 0xAB01 no
// memory.
TQRESULT tqTcpReadText(TQ_STREAM *stream, char **text);
// Appends a decoded field (length and flags 0); on failure frees its owned
// value.
TQRESULT tqTcpAddDecoded(RKF_FIELD **list, uint16_t tag, uint8_t method, uintptr_t value, uint8_t type);

#endif
