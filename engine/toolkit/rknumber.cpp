// Numbers to and from text in the engine's radix kinds.
#include "rktext.h"

#include <stdlib.h>

namespace {
// Converts 32-bit values to text and back in decimal, hex with or without a 0x prefix, base 26 and
// base 95. radixBase decides whether a kind is known, and its 0 becomes RK_ERR_RADIX in both
// directions; digitValue and digitChar map single digits. The 16-bit functions go through the
// 32-bit ones, while RkDecimalToShort stands apart and uses strtoul.
uint32_t radixBase(uint16_t kind)
{
    switch (kind) {
    case RK_RADIX_DEC: return 10;
    case RK_RADIX_HEX:
    case RK_RADIX_HEX0X: return 16;
    case RK_RADIX_ALPHA: return 26;
    case RK_RADIX_PRINT: return 95;
    default: return 0;
    }
}

// Hex digits count in either case, and any other character counts as 0 instead of raising an
// error.
uint32_t digitValue(unsigned char c, uint16_t kind)
{
    if (kind == RK_RADIX_ALPHA) return (uint32_t)(unsigned char)(c - 0x61);
    if (kind == RK_RADIX_PRINT) return (uint32_t)(unsigned char)(c - 0x20);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// Reads the digits from the last to the first with wrap-around in 32 bits.
TQRESULT textToValue(uint32_t *out, const char *text, uint16_t kind, uint16_t count)
{
    *out = 0;
    uint32_t base = radixBase(kind);
    if (!base) return RK_ERR_RADIX;
    if (kind == RK_RADIX_HEX0X) {
        // The first two characters are skipped without being compared to "0x"; a text with nothing
        // after them gives 0.
        if (count <= 2) return 0;
        text += 2;
        count = (uint16_t)(count - 2);
    }
    uint32_t value = 0, power = 1;
    // Hex "1F" adds 15 * 1, then 1 * 16, which makes 31.
    for (int i = (int)count - 1; i >= 0; i--) {
        value += digitValue((unsigned char)text[i], kind) * power;
        power *= base;
    }
    *out = value;
    return 0;
}

char digitChar(uint32_t d, uint16_t kind)
{
    if (kind == RK_RADIX_ALPHA) return (char)(0x61 + d);
    if (kind == RK_RADIX_PRINT) return (char)(0x20 + d);
    return (char)(d < 10 ? '0' + d : 'A' + d - 10);
}
} // namespace

TQRESULT RkTextToNumber(uint32_t *out, const char *text, uint16_t radix, uint16_t count)
{
    return textToValue(out, text, radix, count);
}

TQRESULT RkTextToShort(uint16_t *out, const char *text, uint16_t radix, uint16_t count)
{
    uint32_t v;
    TQRESULT r = textToValue(&v, text, radix, count);
    *out = (uint16_t)v;
    return r;
}

TQRESULT RkNumberToText(uint32_t value, char *buffer, uint16_t radix, uint16_t minDigits)
{
    // With this limit the longest result is 17 bytes: the prefix, 14 digits and the final zero.
    if (minDigits > 14) return RK_ERR_MINDIGITS;
    uint32_t base = radixBase(radix);
    if (!base) return RK_ERR_RADIX;
    char *p = buffer;
    if (radix == RK_RADIX_HEX0X) {
        *p++ = '0';
        *p++ = 'x';
    }
    char digits[33];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse. The loop runs at least once, so
    // 0 still gives one digit.
    do {
        digits[n++] = digitChar(value % base, radix);
        value /= base;
    } while (value);
    // The padding is the radix's own zero digit, which is 'a' in base 26 and a space in base 95.
    for (int i = n; i < minDigits; i++) *p++ = digitChar(0, radix);
    while (n) *p++ = digits[--n];
    *p = 0;
    return 0;
}

TQRESULT RkShortToText(uint16_t value, char *buffer, uint16_t radix, uint16_t minDigits)
{
    return RkNumberToText(value, buffer, radix, minDigits);
}

bool RkDecimalToShort(const char *text, uint16_t *out)
{
    if (!text || !*text) return false;
    char *end = nullptr;
    unsigned long n = strtoul(text, &end, 10);
    // Refuses anything left over after the number, so "12x" fails, as does 65536.
    if (*end || n > 0xFFFF) return false;
    *out = (uint16_t)n;
    return true;
}
