// The text form of a conference GUID: "[" 8 "-" 8 "-" 8 "-" 4 "-" 4 "]"
// hexadecimal digits, each part written from its least significant byte up.
#include <string.h>

#include "fbase.h"

namespace {
const char kDigits[] = "0123456789ABCDEF";

char *putBytes(char *out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) {
        unsigned b = (value >> (8 * i)) & 0xFF;
        *out++ = kDigits[b >> 4];
        *out++ = kDigits[b & 15];
    }
    return out;
}

unsigned digit(char c)
{
    if (c >= '0' && c <= '9') return (unsigned)(c - '0');
    if (c >= 'a' && c <= 'f') return (unsigned)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return (unsigned)(c - 'A' + 10);
    return 0;
}

uint32_t getBytes(const char *in, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v |= (uint32_t)((digit(in[2 * i]) << 4) | digit(in[2 * i + 1])) << (8 * i);
    return v;
}
} // namespace

void tqGuidToText(char *buffer, const TQ_GUID *guid)
{
    if (!buffer || !guid) return;
    char *p = buffer;
    *p++ = '[';
    p = putBytes(p, guid->part1, 4);
    *p++ = '-';
    p = putBytes(p, guid->part2, 4);
    *p++ = '-';
    p = putBytes(p, guid->part3, 4);
    *p++ = '-';
    p = putBytes(p, guid->part4, 2);
    *p++ = '-';
    p = putBytes(p, guid->part5, 2);
    *p++ = ']';
    *p = 0;
}

TQRESULT tqGuidFromText(const char *text, TQ_GUID *guid)
{
    if (!text || !guid) return RKF_ERR_NULL;
    // The digits run to position 36; a shorter text is not read past its end.
    if (strnlen(text, TQ_GUID_TEXT_LENGTH - 1) < TQ_GUID_TEXT_LENGTH - 1) return RKF_ERR_NULL;
    guid->part1 = getBytes(text + 1, 4);
    guid->part2 = getBytes(text + 10, 4);
    guid->part3 = getBytes(text + 19, 4);
    guid->part4 = (uint16_t)getBytes(text + 28, 2);
    guid->part5 = (uint16_t)getBytes(text + 33, 2);
    return 0;
}
