// UTF-8 / UTF-16 conversion, sizing and the case-blind UTF-8 comparison.
#include "rktext.h"

#include <vector>

#include "../platform/tqos.h"

namespace {
// Decodes one UTF-8 sequence at p by the engine's lenient rules. Writes up
// to two UTF-16 units; returns the number of units, or -1 when the text
// ended inside the sequence. *len receives the bytes consumed.
int decodeUtf8(const unsigned char *p, uint16_t out[2], int *len)
{
    unsigned char c = p[0];
    int need;
    if (c < 0x80) {
        out[0] = c;
        *len = 1;
        return 1;
    }
    if (c <= 0xDF) need = 2;
    else if (c <= 0xEF) need = 3;
    else if (c <= 0xF7) need = 4;
    else if (c <= 0xFB) need = 5;
    else if (c == 0xFC) need = 6;
    else {
        // the byte and every following continuation byte make one '?'
        int n = 1;
        while (p[n] >= 0x80 && p[n] <= 0xBF) n++;
        out[0] = 0x3F;
        *len = n;
        return 1;
    }
    for (int i = 1; i < need; i++)
        if (p[i] == 0) return -1;
    *len = need;
    switch (need) {
    case 2: out[0] = (uint16_t)(((c & 0x1F) << 6) + (p[1] & 0x3F)); return 1;
    case 3: out[0] = (uint16_t)(((c & 0x0F) << 12) + ((p[1] & 0x3F) << 6) + (p[2] & 0x3F)); return 1;
    case 4:
        if (c <= 0xF4) {
            uint32_t v = ((uint32_t)(c & 7) << 18) + ((uint32_t)(p[1] & 0x3F) << 12) + ((uint32_t)(p[2] & 0x3F) << 6) +
                         (p[3] & 0x3F) - 0x10000u;
            out[0] = (uint16_t)(0xD800 + ((v >> 10) & 0x3FF));
            out[1] = (uint16_t)(0xDC00 + (v & 0x3FF));
            return 2;
        }
        out[0] = 0x3F;
        return 1;
    default: out[0] = 0x3F; return 1;
    }
}

inline bool isHigh(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLow(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Encodes the UTF-16 unit(s) at t as UTF-8 into out (may be null to count).
// Returns the bytes; *used receives the units consumed.
int encodeUtf16(const TQWCHAR *t, unsigned char *out, int *used)
{
    uint16_t u = (uint16_t)t[0];
    *used = 1;
    if (u < 0x80) {
        if (out) out[0] = (unsigned char)u;
        return 1;
    }
    if (u < 0x800) {
        if (out) {
            out[0] = (unsigned char)(0xC0 | (u >> 6));
            out[1] = (unsigned char)(0x80 | (u & 0x3F));
        }
        return 2;
    }
    uint16_t next = (uint16_t)t[1];
    uint16_t hi = 0, lo = 0;
    if (isHigh(u) && isLow(next)) {
        hi = u;
        lo = next;
    } else if (isLow(u) && isHigh(next)) {
        // a reversed pair is combined as if in the usual order
        hi = next;
        lo = u;
    }
    if (hi) {
        uint32_t cp = 0x10000u + (((uint32_t)hi - 0xD800) << 10) + ((uint32_t)lo - 0xDC00);
        if (out) {
            out[0] = (unsigned char)(0xF0 | (cp >> 18));
            out[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
            out[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            out[3] = (unsigned char)(0x80 | (cp & 0x3F));
        }
        *used = 2;
        return 4;
    }
    if (out) {
        out[0] = (unsigned char)(0xE0 | (u >> 12));
        out[1] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
        out[2] = (unsigned char)(0x80 | (u & 0x3F));
    }
    return 3;
}

// Converts UTF-8 text (may be null) to UTF-16 into out and ends it with a
// terminator, or only counts where out is null; the units, without it.
uint32_t convertUtf8(const char *text, TQWCHAR *out)
{
    uint32_t n = 0;
    const unsigned char *p = (const unsigned char *)(text ? text : "");
    while (*p) {
        uint16_t units[2];
        int len;
        int k = decodeUtf8(p, units, &len);
        if (k < 0) break;
        if (out)
            for (int i = 0; i < k; i++) out[n + i] = (TQWCHAR)units[i];
        n += (uint32_t)k;
        p += len;
    }
    if (out) out[n] = 0;
    return n;
}

// Converts UTF-16 text (may be null) to UTF-8 into out and ends it with a
// terminator, or only counts where out is null; the bytes, without it.
uint32_t convertUtf16(const TQWCHAR *text, char *out)
{
    uint32_t n = 0;
    while (text && *text) {
        int used;
        n += (uint32_t)encodeUtf16(text, out ? (unsigned char *)out + n : nullptr, &used);
        text += used;
    }
    if (out) out[n] = 0;
    return n;
}
} // namespace

uint32_t TQAPI UTF8ToUnicode(const char *text, TQWCHAR *buffer) { return buffer ? convertUtf8(text, buffer) : 0; }

uint32_t UTF8CharCount(const char *text) { return convertUtf8(text, nullptr) + 1; }

uint32_t TQAPI UnicodeToUTF8(const TQWCHAR *text, char *buffer) { return buffer ? convertUtf16(text, buffer) : 0; }

uint32_t UnicodeUTF8Size(const TQWCHAR *text) { return convertUtf16(text, nullptr) + 1; }

void RkUtf8Plain(const char *text, char *out)
{
    std::vector<TQWCHAR> wide(convertUtf8(text, nullptr) + 1);
    convertUtf8(text, wide.data());
    convertUtf16(wide.data(), out);
}

uint32_t UnicodeLength(const TQWCHAR *text)
{
    uint32_t n = 0;
    if (text)
        while (text[n]) n++;
    return n;
}

namespace {
// Length of the sequence a first byte starts, by the conversion's rules,
// and whether it is a 1- to 3-byte form the comparison decodes.
int seqLength(unsigned char c)
{
    if (c < 0x80) return 1;
    if (c <= 0xDF) return 2;
    if (c <= 0xEF) return 3;
    if (c <= 0xF7) return 4;
    if (c <= 0xFB) return 5;
    if (c == 0xFC) return 6;
    return 1;
}
} // namespace

char RkAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool RkAsciiEqualNoCase(const char *a, const char *b)
{
    for (;; a++, b++) {
        if (RkAsciiLower(*a) != RkAsciiLower(*b)) return false;
        if (!*a) return true;
    }
}

bool RkAsciiStartsNoCase(const char *text, const char *prefix)
{
    for (; *prefix; text++, prefix++)
        if (RkAsciiLower(*text) != RkAsciiLower(*prefix)) return false;
    return true;
}

int UTF8CompareNoCase(const char *a, const char *b, uint16_t limit)
{
    if (!a) return b ? 1 : 0;
    if (!b) return -1;
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    uint32_t chars = 0;
    while (limit == 0 || chars < limit) {
        if (!*p || !*q) {
            if (!*p && !*q) return 0;
            return !*p ? 1 : -1;
        }
        // The same ASCII byte is the same character, whatever the case
        // mapping makes of it.
        if (*p == *q && *p < 0x80) {
            p++;
            q++;
            chars++;
            continue;
        }
        int lp = seqLength(*p), lq = seqLength(*q);
        bool decode = lp <= 3 && lq <= 3 && *p < 0xF8 && *q < 0xF8;
        if (decode) {
            uint16_t up[2], uq[2];
            int np, nq;
            int kp = decodeUtf8(p, up, &np);
            int kq = decodeUtf8(q, uq, &nq);
            if (kp < 0 || kq < 0) {
                // cut short by the end of the text: compare what is there bytewise
                decode = false;
            } else {
                uint32_t cp = tqOsToUpper(up[0]) & 0xFFFF, cq = tqOsToUpper(uq[0]) & 0xFFFF;
                if (cp != cq) return cp < cq ? 1 : -1;
                p += np;
                q += nq;
            }
        }
        if (!decode) {
            if (*p != *q) return *p < *q ? 1 : -1;
            p++;
            q++;
            while (*p >= 0x80 && *p <= 0xBF && *q >= 0x80 && *q <= 0xBF) {
                if (*p != *q) return *p < *q ? 1 : -1;
                p++;
                q++;
            }
        }
        chars++;
    }
    return 0;
}
