// Reading a reply's binary fields (u8 type, u8 method, u16 tag, value), the
// whole reply, and its result code from tag 194.
#include <string.h>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqtcpin.h"

namespace {

// Types that would be stored as owned pointers or handles; the server never
// sends them, and a number there would be taken for one.
bool isLocalType(uint8_t type)
{
    switch (type) {
    case RKF_TYPE_BYTES:
    case RKF_TYPE_NAMED:
    case RKF_TYPE_NAMED2:
    case RKF_TYPE_HANDLE:
    case RKF_TYPE_OBJECT: return true;
    default: return false;
    }
}

// A nested list of a known count is given room as its fields come: at
// first for this many, then twice the fields read, never more than the
// count says, so that a count the bytes do not bear out costs no more than
// twice what was read.
constexpr uint32_t kFirstRoom = 16;

// Room for one more field of a list of `count` fields (-1: not known),
// `read` read so far.
TQRESULT roomFor(RKF_FIELD **list, int64_t count, uint32_t read, uint32_t *room)
{
    if (count < 0 || read < *room) return 0;
    uint64_t want = read < kFirstRoom ? kFirstRoom : 2 * (uint64_t)read;
    if (want > (uint64_t)count) want = (uint64_t)count;
    if (want > RKF_MAX_FIELDS) want = RKF_MAX_FIELDS;
    if (want <= read) return 0; // full: the add says so
    TQRESULT r = tqFieldListReserve(list, (uint32_t)want);
    if (!r) *room = (uint32_t)want;
    return r;
}

// Reads up to `count` fields (-1: until the ending type 0) into *list.
TQRESULT readList(TQ_STREAM *s, int64_t count, int depth, RKF_FIELD **list)
{
    int64_t total = count;
    uint32_t read = 0, room = 0;
    for (; count != 0; count > 0 ? count-- : 0) {
        uint8_t head[4];
        TQRESULT r = tqTcpTake(s, head, 1);
        if (r) return r;
        uint8_t type = head[0];
        if (type == 0) return 0;
        if ((r = tqTcpTake(s, head + 1, 3)) != 0) return r;
        uint8_t method = head[1];
        uint16_t tag = (uint16_t)(head[2] | head[3] << 8);
        if (tag == 0 || type >= 20 || isLocalType(type)) return TQ_ERR_BAD_REPLY;
        if ((r = roomFor(list, total, read, &room)) != 0) return r;

        uintptr_t value = 0;
        if (tqFieldTypeIsText(type)) {
            char *text = nullptr;
            if ((r = tqTcpReadText(s, &text)) != 0) return r;
            value = reinterpret_cast<uintptr_t>(text);
        } else if (tqFieldTypeIsList(type)) {
            uint32_t n = 0;
            if ((r = tqTcpReadU32(s, &n)) != 0) return r;
            RKF_FIELD *nested = nullptr;
            if (n) {
                if (depth >= TQ_WIRE_MAX_DEPTH) return TQ_ERR_BAD_REPLY;
                r = readList(s, n, depth + 1, &nested);
                // Room made for fields that were all dropped: no list.
                if (r || (nested && !nested->tag)) tqFieldListFree(&nested);
                if (r) return r;
            }
            value = reinterpret_cast<uintptr_t>(nested);
        } else if (type == RKF_TYPE_WIDE1 || type == RKF_TYPE_WIDE2) {
            uint8_t wide[8];
            if ((r = tqTcpTake(s, wide, 8)) != 0) return r;
            continue; // read and dropped
        } else {
            uint32_t n = 0;
            if ((r = tqTcpReadU32(s, &n)) != 0) return r;
            value = n;
        }
        if ((r = tqTcpAddDecoded(list, tag, method, value, type)) != 0) return r;
        read++;
    }
    return 0;
}

} // namespace

TQRESULT tqTcpReadU32(TQ_STREAM *stream, uint32_t *value)
{
    uint8_t b[4];
    TQRESULT r = tqTcpTake(stream, b, 4);
    if (r) return r;
    *value = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return 0;
}

TQRESULT tqTcpReadText(TQ_STREAM *stream, char **text)
{
    *text = nullptr;
    uint32_t length = 0;
    TQRESULT r = tqTcpReadU32(stream, &length);
    if (r || !length) return r;
    if (length > TQ_WIRE_MAX_TEXT) return TQ_ERR_BAD_REPLY;
    char *buffer = static_cast<char *>(tqMemAlloc(length));
    if (!buffer) return TQ_ERR_NOMEM;
    r = tqTcpTake(stream, buffer, length);
    if (!r && buffer[length - 1] != 0) r = TQ_ERR_BAD_REPLY;
    if (r) {
        tqMemFree(&buffer);
        return r;
    }
    *text = buffer;
    return 0;
}

TQRESULT tqTcpAddDecoded(RKF_FIELD **list, uint16_t tag, uint8_t method, uintptr_t value, uint8_t type)
{
    TQRESULT r = tqFieldAdd(list, tag, 0, method, 0, value, type);
    if (r) {
        RKF_FIELD lone = {};
        lone.value = value;
        lone.type = type;
        tqFieldClear(&lone);
    }
    return r;
}

TQRESULT tqTcpReadFields(TQ_STREAM *stream, int32_t count, RKF_FIELD **list)
{
    if (!stream || !list) return TQ_ERR_ARG;
    *list = nullptr;
    TQRESULT r = readList(stream, count < 0 ? -1 : count, 0, list);
    if (r) tqFieldListFree(list);
    return r;
}

TQRESULT tqTcpReadReply(TQ_STREAM *stream, const char *leadIn, uint32_t leadInSize, TQ_REPLY_HEAD *head,
                        RKF_FIELD **list)
{
    if (!list) return TQ_ERR_ARG;
    *list = nullptr;
    TQRESULT r = tqTcpReadReplyHead(stream, leadIn, leadInSize, head);
    if (r) return r;
    return tqTcpReadFields(stream, -1, list);
}

TQRESULT tqTcpReplyResult(RKF_FIELD *reply, TQRESULT *result)
{
    if (!result) return TQ_ERR_ARG;
    *result = 0;
    const char *text = tqFieldText(reply, TQ_TAG_RESULT);
    if (!text || !*text) return TQ_ERR_BAD_REPLY;
    uint32_t n = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9' || p - text >= 5) return TQ_ERR_BAD_REPLY;
        n = n * 10 + (uint32_t)(*p - '0');
    }
    if (n > 0xFFFF) return TQ_ERR_BAD_REPLY;
    *result = (TQRESULT)n;
    return 0;
}
