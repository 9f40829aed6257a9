// Base64 (standard alphabet, "=" padding).
#include "rkbase64.h"

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The rounding up is done in 64 bits so that adding 2 cannot wrap. 64 bytes give 66 / 3 * 4 = 88
// characters, without the terminator.
uint32_t b64_encoded_size(uint32_t count) { return (uint32_t)(((uint64_t)count + 2) / 3 * 4); }

uint32_t b64_encode(const unsigned char *bytes, uint32_t count, char *text)
{
    uint32_t out = 0;
    for (uint32_t i = 0; i < count; i += 3) {
        uint32_t left = count - i;
        // Missing bytes of the last group stay zero in v. The single byte 0x41 gives 0x410000,
        // whose first two 6-bit values are both 16, hence "QQ==".
        uint32_t v = (uint32_t)bytes[i] << 16;
        if (left > 1) v |= (uint32_t)bytes[i + 1] << 8;
        if (left > 2) v |= bytes[i + 2];
        text[out++] = kAlphabet[(v >> 18) & 63];
        text[out++] = kAlphabet[(v >> 12) & 63];
        text[out++] = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        text[out++] = left > 2 ? kAlphabet[v & 63] : '=';
    }
    text[out] = 0;
    return out;
}

static uint32_t value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// Padding is not subtracted from the result: "QQ==" yields 0x41, 0, 0 and returns 3, so the caller
// must know the real length. One to three characters left at the end are ignored.
uint32_t b64_decode(const char *text, uint32_t count, unsigned char *bytes)
{
    uint32_t out = 0;
    for (uint32_t i = 0; i + 4 <= count; i += 4) {
        uint32_t v = 0;
        for (int j = 0; j < 4; ++j) v = (v << 6) | value((unsigned char)text[i + j]);
        bytes[out++] = (unsigned char)(v >> 16);
        bytes[out++] = (unsigned char)(v >> 8);
        bytes[out++] = (unsigned char)v;
    }
    return out;
}
