// Arbitrary bytes through the event reader (the bytes after the lead-in);
// decoded fields are written back as a request.
#include <stddef.h>
#include <stdint.h>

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
    return 0;
}
