// Writing requests: the request line, the fields as "&ntag=&cmd=&val=&type="
// parts with URL-escaped texts, nested lists after their count, and the
// closing CRLF. Bytes are staged in a small buffer and sent in pieces.
#include <stdio.h>
#include <string.h>

#include "toolkit/tqmem.h"
#include "tqapi.h"
#include "tqtcp.h"

namespace {

constexpr uint32_t kStage = 512;

struct Writer {
    TQ_STREAM *stream;
    char buffer[kStage];
    uint32_t used;
    TQRESULT error;

    // What was staged may be a credential (the login request).
    ~Writer() { tqMemWipe(buffer, sizeof buffer); }

    void flush()
    {
        if (used && !error) error = stream->send(stream->context, buffer, used);
        used = 0;
    }
    void put(const char *data, size_t size)
    {
        while (size && !error) {
            if (used == kStage) flush();
            uint32_t n = kStage - used;
            if (n > size) n = (uint32_t)size;
            memcpy(buffer + used, data, n);
            used += n;
            data += n;
            size -= n;
        }
    }
    void put(const char *text) { put(text, strlen(text)); }
    void putNumber(const char *name, uint32_t value)
    {
        char text[32];
        int n = snprintf(text, sizeof text, "%s%lu", name, (unsigned long)value);
        put(text, (size_t)n);
    }
    // Escaped bytes are staged apart and written whenever fewer than three
    // bytes of room are left, so one escape never straddles a flush.
    void putEscaped(const char *text)
    {
        static const char kHex[] = "0123456789abcdef";
        if (!text) return;
        char stage[kStage];
        uint32_t n = 0;
        for (const unsigned char *p = (const unsigned char *)text; *p && !error; p++) {
            unsigned char c = *p;
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                stage[n++] = (char)c;
            } else if (c == ' ') {
                stage[n++] = '+';
            } else {
                stage[n++] = '%';
                stage[n++] = kHex[c >> 4];
                stage[n++] = kHex[c & 15];
            }
            if (kStage - n < 3) {
                put(stage, n);
                n = 0;
            }
        }
        put(stage, n);
        tqMemWipe(stage, sizeof stage);
    }
};

bool isText(uint8_t type) { return type == RKF_TYPE_TEXT || type == RKF_TYPE_DN; }
bool isList(uint8_t type) { return type == RKF_TYPE_LIST || type == RKF_TYPE_MULTI; }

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
        char cmd[] = {'&', 'c', 'm', 'd', '=', tqTcpMethodChar(f.method), '&', 'v', 'a', 'l', '=', 0};
        w.put(cmd);
        const RKF_FIELD *nested = nullptr;
        if (isText(f.type)) {
            w.putEscaped(reinterpret_cast<const char *>(f.value));
        } else if (isList(f.type)) {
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
    Writer w{stream, {}, 0, 0};
    w.putEscaped(text);
    w.flush();
    return w.error;
}

TQRESULT tqTcpWriteFields(TQ_STREAM *stream, RKF_FIELD *list)
{
    if (!stream) return TQ_ERR_ARG;
    Writer w{stream, {}, 0, 0};
    writeList(w, list);
    w.flush();
    return w.error;
}

TQRESULT tqTcpWriteRequest(TQ_STREAM *stream, const char *command, const char *host, uint32_t port,
                           RKF_FIELD *list)
{
    if (!stream || !command || (host && strlen(host) >= TQ_HOST_SIZE)) return TQ_ERR_ARG;
    Writer w{stream, {}, 0, 0};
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
