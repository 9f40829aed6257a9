// Writing requests: the request line, the fields as "&ntag=&cmd=&val=&type="
// parts with URL-escaped texts, nested lists after their count, and the
// closing CRLF. Bytes are staged and sent in pieces of up to 16 KiB, the
// most one TLS record carries, so that a request goes out in as few
// records as its size allows.
#include <string.h>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqtcp.h"

namespace {

constexpr uint32_t kStage = 16384;
// Without memory for the large stage a request still goes out, in smaller
// pieces.
constexpr uint32_t kSmallStage = 512;

struct Writer {
    TQ_STREAM *stream;
    char *buffer;
    uint32_t size;
    uint32_t used = 0;
    uint32_t mostUsed = 0; // how much of the buffer was ever written
    TQRESULT error = 0;
    char small[kSmallStage];

    explicit Writer(TQ_STREAM *s) : stream(s)
    {
        buffer = static_cast<char *>(tqMemAlloc(kStage));
        size = kStage;
        if (!buffer) {
            buffer = small;
            size = kSmallStage;
        }
    }
    // What was staged may be a credential (the login request): every byte
    // that held part of it is wiped, not the whole stage.
    ~Writer()
    {
        tqMemWipe(buffer, used > mostUsed ? used : mostUsed);
        if (buffer != small) tqMemFree(&buffer);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void flush()
    {
        if (used && !error) error = stream->send(stream->context, buffer, used);
        if (used > mostUsed) mostUsed = used;
        used = 0;
    }
    void put(const char *data, size_t count)
    {
        while (count && !error) {
            if (used == size) flush();
            uint32_t n = size - used;
            if (n > count) n = (uint32_t)count;
            memcpy(buffer + used, data, n);
            used += n;
            data += n;
            count -= n;
        }
    }
    void put(const char *text) { put(text, strlen(text)); }
    // A name and a number in decimal.
    void putNumber(const char *name, size_t nameLength, uint32_t value)
    {
        char text[24];
        char *end = text + sizeof text, *p = end;
        do {
            *--p = (char)('0' + value % 10);
            value /= 10;
        } while (value);
        p -= nameLength;
        memcpy(p, name, nameLength);
        put(p, (size_t)(end - p));
    }
    template <size_t N> void putNumber(const char (&name)[N], uint32_t value) { putNumber(name, N - 1, value); }
    // Digits and ASCII letters as they are, a space as '+', every other
    // byte as '%' and two lower-case hex digits.
    void putEscaped(const char *text)
    {
        static const char kHex[] = "0123456789abcdef";
        if (!text) return;
        for (const unsigned char *p = (const unsigned char *)text; *p && !error; p++) {
            unsigned char c = *p;
            char escaped[3];
            size_t n = 1;
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                escaped[0] = (char)c;
            } else if (c == ' ') {
                escaped[0] = '+';
            } else {
                escaped[0] = '%';
                escaped[1] = kHex[c >> 4];
                escaped[2] = kHex[c & 15];
                n = 3;
            }
            if (size - used >= n) {
                memcpy(buffer + used, escaped, n);
                used += (uint32_t)n;
            } else {
                put(escaped, n);
            }
        }
    }
};

// Whether a field goes on the wire: fields left out by their method, and
// values that are local (raw bytes, named lists, handles), do not.
bool isSent(const RKF_FIELD &f)
{
    if (f.method == RKF_METHOD_OMIT) return false;
    switch (f.type) {
    case RKF_TYPE_BYTES:
    case RKF_TYPE_NAMED:
    case RKF_TYPE_NAMED2:
    case RKF_TYPE_HANDLE:
    case RKF_TYPE_OBJECT: return false;
    default: return true;
    }
}

// The number of entries of a nested list that are written: the count
// announced before them.
uint32_t sentCount(const RKF_FIELD *list)
{
    uint32_t n = 0;
    if (list)
        for (; list->tag; list++)
            if (isSent(*list)) n++;
    return n;
}

void writeList(Writer &w, const RKF_FIELD *list)
{
    if (!list) return;
    for (; list->tag && !w.error; list++) {
        const RKF_FIELD &f = *list;
        if (!isSent(f)) continue;
        w.putNumber("&ntag=", f.tag);
        const char cmd[] = {'&', 'c', 'm', 'd', '=', tqTcpMethodChar(f.method), '&', 'v', 'a', 'l', '='};
        w.put(cmd, sizeof cmd);
        const RKF_FIELD *nested = nullptr;
        if (tqFieldTypeIsText(f.type)) {
            w.putEscaped(reinterpret_cast<const char *>(f.value));
        } else if (tqFieldTypeIsList(f.type)) {
            nested = reinterpret_cast<const RKF_FIELD *>(f.value);
            w.putNumber("", sentCount(nested));
        } else {
            w.putNumber("", (uint32_t)f.value);
        }
        w.putNumber("&type=", f.type);
        writeList(w, nested);
    }
}

} // namespace

char tqTcpMethodChar(uint8_t method)
{
    switch (method) {
    case 2: return '2';
    case 3: return '3';
    case 4: return 'G';
    case 5: return '1';
    case 6: return 'F';
    case 10: return 'E';
    case 12: return 'D';
    case 14: return 'C';
    case 15: return 'B';
    case 16: return 'A';
    case 17: return '9';
    case 19: return '8';
    case 20: return '7';
    case 40: return '6';
    case 41: return '5';
    case 42: return '4';
    default: return '0';
    }
}

TQRESULT tqTcpWriteEscaped(TQ_STREAM *stream, const char *text)
{
    if (!stream) return TQ_ERR_ARG;
    Writer w(stream);
    w.putEscaped(text);
    w.flush();
    return w.error;
}

TQRESULT tqTcpWriteFields(TQ_STREAM *stream, RKF_FIELD *list)
{
    if (!stream) return TQ_ERR_ARG;
    Writer w(stream);
    writeList(w, list);
    w.flush();
    return w.error;
}

TQRESULT tqTcpWriteRequest(TQ_STREAM *stream, const char *command, const char *host, uint32_t port,
                           RKF_FIELD *list)
{
    if (!stream || !command || (host && strlen(host) >= TQ_HOST_SIZE)) return TQ_ERR_ARG;
    Writer w(stream);
    w.put("POST /");
    w.put(command);
    w.put(" HTTP/1.0\r\n");
    if (host) {
        w.put("Host: ");
        w.put(host);
        w.putNumber(":", port);
        w.put("\r\n");
    }
    w.put("\r\n");
    writeList(w, list);
    w.put("\r\n");
    w.flush();
    return w.error;
}
