// The test server's request parser on arbitrary bytes: it never reads out of
// bounds, never recurses without bound, reads a request given in pieces
// exactly as it reads it whole, and what it accepts can be written back out
// as a reply and an event.
#include <stddef.h>
#include <stdint.h>

#include "srvjson.h"
#include "srvwire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tqsrv::ParseLimits limits;
    limits.maxText = 4096;
    limits.maxBody = 1 << 16;
    limits.maxDepth = 8;
    // The first byte chooses the size of the pieces for the second reading.
    if (size < 1) return 0;
    size_t piece = 1 + data[0] % 64;
    const char *bytes = (const char *)data + 1;
    size--;

    tqsrv::ParseResult r = tqsrv::parseRequest(bytes, size, limits);

    tqsrv::RequestParser parser(limits);
    tqsrv::ParseStatus st = tqsrv::ParseStatus::Incomplete;
    for (size_t n = 0; st == tqsrv::ParseStatus::Incomplete && n < size;) {
        n = n + piece < size ? n + piece : size;
        st = parser.feed(bytes, n);
    }
    if (st != r.status) __builtin_trap();
    if (r.status != tqsrv::ParseStatus::Done) return 0;
    if (parser.consumed() != r.consumed) __builtin_trap();
    if (tqsrv::writeReply(parser.request().fields) != tqsrv::writeReply(r.request.fields)) __builtin_trap();

    if (r.consumed > size || r.consumed < 4) __builtin_trap();
    if (bytes[r.consumed - 2] != '\r' || bytes[r.consumed - 1] != '\n') __builtin_trap();
    std::string reply = tqsrv::writeReply(r.request.fields);
    std::string event = tqsrv::writeEvent(r.request.fields);
    std::string json = tqsrv::jsonDump(tqsrv::requestToJson(r.request));
    if (reply.empty() || event.size() < 6 || json.empty()) __builtin_trap();
    // The rest of the buffer parses on its own, as the next request would.
    parser.reset();
    parser.feed(bytes + r.consumed, size - r.consumed);
    return 0;
}
