// Arbitrary bytes through the reply reader as the main connection meets
// them: the 4-byte lead-in, the status line and headers (with "Location:"
// on a 301), the fields and the result code; decoded fields are written
// back as a request. The first byte sets how many bytes each receive gives.
// The same bytes then go to a connection record without a socket, as the
// messages its listener reads one after the other.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzzconn.h"
#include "tqmemstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    TqMemStream m;
    m.chunk = 1 + data[0] % 8;
    m.setInput(data + 1, size - 1);

    char lead[4];
    uint32_t leadSize = size - 1 >= 4 ? 4 : 0;
    if (leadSize && m.stream.receiveExact(m.stream.context, lead, 4)) return 0;
    TQ_REPLY_HEAD head;
    RKF_FIELD *list = nullptr;
    TQRESULT r = tqTcpReadReply(&m.stream, leadSize ? lead : nullptr, leadSize, &head, &list);
    if (r && list) __builtin_trap();
    if (head.redirected && (strlen(head.host) >= TQ_HOST_SIZE || head.port > 65535)) __builtin_trap();
    TQRESULT result = 0;
    tqTcpReplyResult(list, &result);
    TqMemStream out;
    tqTcpWriteRequest(&out.stream, "fuzz", nullptr, 0, list);
    tqFieldListFree(&list);

    static FuzzConn conn;
    TqMemStream messages;
    messages.chunk = m.chunk;
    messages.setInput(data + 1, size - 1);
    conn.run(messages);

    // The same bytes as one "Location:" header line.
    std::string line(reinterpret_cast<const char *>(data), size);
    char host[TQ_HOST_SIZE];
    uint32_t port;
    int https;
    if (tqTcpParseLocation(line.c_str(), host, &port, &https) == 0 && port > 65535) __builtin_trap();
    return 0;
}
