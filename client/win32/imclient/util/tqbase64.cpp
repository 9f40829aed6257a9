// Base64 decoder and encoder.
#include "tqbase64.h"

#include <stdint.h>
#include <string.h>

#include <new>

namespace {

// The padding sign is the 65th character, outside the 64 values, so the table below gives it a
// class of its own.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// Classes of the decoding table beyond the values 0 to 63.
const unsigned char kPad = 97, kBlank = 98, kInvalid = 99;

struct DecodeTable {
    unsigned char cls[128];
    DecodeTable()
    {
        memset(cls, kInvalid, sizeof(cls));
        for (unsigned char v = 0; v < 64; ++v)
            cls[(unsigned char)kAlphabet[v]] = v;
        cls['='] = kPad;
        // The range includes the literal's closing null, which must not become a blank.
        for (unsigned char c : "\t\n\f\r ")
            if (c)
                cls[c] = kBlank;
    }
};

// Bytes from 128 up lie outside the table and must not index it.
unsigned char ClassOf(unsigned char c)
{
    static const DecodeTable table;
    return c < 128 ? table.cls[c] : kInvalid;
}

} // namespace

// The caller frees the result with delete[]. It is null only for a null text or when memory runs
// out; an empty text gives an empty buffer and length 0.
unsigned char *Base64Decode(const char *text, int *length)
{
    if (length)
        *length = 0;
    if (!text)
        return nullptr;
    size_t len = strlen(text);
    // Decoding never yields more bytes than characters; the extra one holds the closing null.
    unsigned char *out = new (std::nothrow) unsigned char[len + 1]();
    if (!out)
        return nullptr;

    unsigned char group[4];
    int inGroup = 0, invalid = 0;
    size_t n = 0;
    bool stop = false;
    for (const char *p = text; *p && !stop; ++p) {
        unsigned char v = ClassOf((unsigned char)*p);
        if (v < 64) {
            group[inGroup++] = v;
            if (inGroup == 4) {
                out[n++] = (unsigned char)(group[0] << 2 | group[1] >> 4);
                out[n++] = (unsigned char)(group[1] << 4 | group[2] >> 2);
                out[n++] = (unsigned char)(group[2] << 6 | group[3]);
                inGroup = 0;
            }
        } else if (v == kPad) {
            // A single value has only 6 bits, too few for a byte, so padding there ends the
            // decoding. Otherwise padding closes the group and reading goes on: "QQ==" has values
            // 16 and 16, giving 16 << 2 | 16 >> 4 = 65, and the second sign finds an empty group.
            if (inGroup == 1)
                stop = true;
            if (inGroup >= 2)
                out[n++] = (unsigned char)(group[0] << 2 | group[1] >> 4);
            if (inGroup == 3)
                out[n++] = (unsigned char)(group[1] << 4 | group[2] >> 2);
            inGroup = 0;
        } else if (v == kInvalid) {
            // Three invalid characters in the whole text are skipped, the fourth stops; bytes
            // decoded so far are kept. Blanks do not count.
            stop = ++invalid == 4;
        }
    }
    out[n] = 0;
    if (length)
        *length = (int)n;
    return out;
}

char *Base64Encode(const unsigned char *bytes, size_t length)
{
    // Keeps the size below from wrapping round.
    if (length > (SIZE_MAX - 7) / 4)
        return nullptr;
    // Leaves at least one group of four more than needed, which holds the closing null: 3 bytes
    // need 5 characters and get 12.
    size_t size = (length + 6) / 3 * 4;
    char *out = new (std::nothrow) char[size];
    if (!out)
        return nullptr;
    char *o = out;
    for (size_t i = 0; i < length; i += 3) {
        // The last run may have one or two bytes; missing ones count as 0 and show as padding, so
        // the single byte 65 becomes "QQ==".
        size_t run = length - i < 3 ? length - i : 3;
        unsigned b0 = bytes[i], b1 = run > 1 ? bytes[i + 1] : 0, b2 = run > 2 ? bytes[i + 2] : 0;
        *o++ = kAlphabet[b0 >> 2];
        *o++ = kAlphabet[(b0 & 3) << 4 | b1 >> 4];
        *o++ = run > 1 ? kAlphabet[(b1 & 15) << 2 | b2 >> 6] : '=';
        *o++ = run > 2 ? kAlphabet[b2 & 63] : '=';
    }
    *o = 0;
    return out;
}
