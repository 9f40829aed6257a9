// Arbitrary bytes through the event reader (the bytes after the lead-in);
// decoded fields are written back as a request. Behind the lead-in, the
// same bytes then go to a connection record without a socket, whose
// listener handling raises the events to a callback.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzzconn.h"
#include "tqmemstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TqMemStream m;
    m.setInput(data, size);
    RKF_FIELD *list = nullptr;
    TQRESULT r = tqTcpReadEventFields(&m.stream, &list);
    if (r && list) __builtin_trap();
    TqMemStream out;
    tqTcpWriteFields(&out.stream, list);
    tqFieldListFree(&list);

    static FuzzConn conn;
    std::string message("\x64\0\0\0", 4);
    message.append(reinterpret_cast<const char *>(data), size);
    TqMemStream events;
    events.setInput(message);
    conn.run(events);
    return 0;
}
