// Reading a server event's binary fields (u16 tag, u8 method, u8 type,
// value) up to the ending tag 0; nested lists end with their own tag 0.
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqtcpin.h"

namespace {

// Recurses once per nesting level. On an error the fields already added stay in *list, so whoever
// passed the list must free it.
TQRESULT readList(TQ_STREAM *s, int depth, RKF_FIELD **list)
{
    for (;;) {
        uint8_t head[4];
        // The tag is taken alone because an ending tag 0 has no method or type after it; taking
        // four bytes at once would eat into whatever follows the list.
        TQRESULT r = tqTcpTake(s, head, 2);
        if (r) return r;
        // Low byte first: C2 00 gives 194.
        uint16_t tag = (uint16_t)(head[0] | head[1] << 8);
        if (tag == 0) return 0;
        if ((r = tqTcpTake(s, head + 2, 2)) != 0) return r;
        uint8_t method = head[2];
        uint8_t type = head[3];

        uintptr_t value = 0;
        switch (type) {
        case RKF_TYPE_TEXT:
        case RKF_TYPE_DN: {
            char *text = nullptr;
            if ((r = tqTcpReadText(s, &text)) != 0) return r;
            value = reinterpret_cast<uintptr_t>(text);
            break;
        }
        case RKF_TYPE_LIST:
        case RKF_TYPE_MULTI: {
            // The count only says whether entries follow; they end at tag 0.
            uint32_t n = 0;
            if ((r = tqTcpReadU32(s, &n)) != 0) return r;
            RKF_FIELD *nested = nullptr;
            if (n) {
                // Bounds the recursion, whose depth the sender chooses; an empty list is still
                // accepted at the limit.
                if (depth >= TQ_WIRE_MAX_DEPTH) return TQ_ERR_BAD_REPLY;
                if ((r = readList(s, depth + 1, &nested)) != 0) {
                    // Not yet attached to *list, so the caller's cleanup would miss it.
                    tqFieldListFree(&nested);
                    return r;
                }
            }
            value = reinterpret_cast<uintptr_t>(nested);
            break;
        }
        case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 18: case 19: {
            uint32_t n = 0;
            if ((r = tqTcpReadU32(s, &n)) != 0) return r;
            value = n;
            break;
        }
        // Without a known type the value's size is unknown, so the field cannot be skipped.
        default: return TQ_ERR_BAD_REPLY;
        }
        // A failed add frees the value itself.
        if ((r = tqTcpAddDecoded(list, tag, method, value, type)) != 0) return r;
    }
}

} // namespace

TQRESULT tqTcpReadEventFields(TQ_STREAM *stream, RKF_FIELD **list)
{
    if (!stream || !list) return TQ_ERR_ARG;
    *list = nullptr;
    TQRESULT r = readList(stream, 0, list);
    if (r) tqFieldListFree(list);
    return r;
}
