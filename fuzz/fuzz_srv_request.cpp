// The test server's request parser on arbitrary bytes: it never reads out of
// bounds, never recurses without bound, and what it accepts can be written
// back out as a reply and an event.
#include <stddef.h>
#include <stdint.h>

#include "srvjson.h"
#include "srvwire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tqsrv::ParseLimits limits;
    limits.maxText = 4096;
    limits.maxBody = 1 << 16;
    tqsrv::ParseResult r = tqsrv::parseRequest((const char *)data, size, limits);
    if (r.status != tqsrv::ParseStatus::Done) return 0;
    if (r.consumed > size || r.consumed < 4) __builtin_trap();
    if (data[r.consumed - 2] != '\r' || data[r.consumed - 1] != '\n') __builtin_trap();
    std::string reply = tqsrv::writeReply(r.request.fields);
    std::string event = tqsrv::writeEvent(r.request.fields);
    std::string json = tqsrv::jsonDump(tqsrv::requestToJson(r.request));
    if (reply.empty() || event.size() < 6 || json.empty()) __builtin_trap();
    // The rest of the buffer parses on its own, as the next request would.
    tqsrv::parseRequest((const char *)data + r.consumed, size - r.consumed, limits);
    return 0;
}
