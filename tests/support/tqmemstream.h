// A byte stream over memory for the wire codec: what is sent is appended to
// a string, what is received comes from a buffer. Used by the tests, the
// fuzz targets and the benchmarks.
#ifndef TQMEMSTREAM_H
#define TQMEMSTREAM_H

#include <string.h>

#include <string>

#include "tqclient/cmsgpres/connection/tqtcp.h"

// The receive error at the end of the bytes (the socket layer's "closed").
#define TQ_MEMSTREAM_END 0x8910

struct TqMemStream {
    std::string sent;
    const char *in = nullptr;
    size_t inSize = 0;
    size_t pos = 0;
    size_t chunk = 0; // > 0: receive hands out at most this many bytes at once
    TQ_STREAM stream = {};

    TqMemStream()
    {
        stream.context = this;
        stream.send = [](void *c, const void *data, uint32_t size) -> TQRESULT {
            static_cast<TqMemStream *>(c)->sent.append(static_cast<const char *>(data), size);
            return 0;
        };
        stream.receive = [](void *c, void *buffer, uint32_t size, uint32_t *received) -> TQRESULT {
            TqMemStream *m = static_cast<TqMemStream *>(c);
            *received = 0;
            if (m->pos >= m->inSize) return TQ_MEMSTREAM_END;
            size_t n = m->inSize - m->pos;
            if (n > size) n = size;
            if (m->chunk && n > m->chunk) n = m->chunk;
            memcpy(buffer, m->in + m->pos, n);
            m->pos += n;
            *received = (uint32_t)n;
            return 0;
        };
        stream.receiveExact = [](void *c, void *buffer, uint32_t size) -> TQRESULT {
            TqMemStream *m = static_cast<TqMemStream *>(c);
            if (m->inSize - m->pos < size) return TQ_MEMSTREAM_END;
            memcpy(buffer, m->in + m->pos, size);
            m->pos += size;
            return 0;
        };
    }
    TqMemStream(const TqMemStream &) = delete;
    TqMemStream &operator=(const TqMemStream &) = delete;

    void setInput(const void *data, size_t size)
    {
        in = static_cast<const char *>(data);
        inSize = size;
        pos = 0;
    }
    void setInput(const std::string &s) { setInput(s.data(), s.size()); }
    TQ_STREAM *get() { return &stream; }
};

#endif
