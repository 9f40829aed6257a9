// Blowfish: 16 Feistel rounds over 64-bit blocks, the published key schedule.
// Plain functions on a caller's context; no memory manager (the provider
// builds this file too). Contexts behind memory handles: blowfish_ctx.cpp.
#include "blowfish.h"

#include <string.h>


// The top byte of x indexes s[0] and the lowest s[3]: 0x01020304 reads s[0][1], s[1][2], s[2][3]
// and s[3][4]. The additions wrap modulo 2^32, and the add, xor, add order is part of the cipher.
static inline uint32_t feistel(const BF_CONTEXT *c, uint32_t x)
{
    return ((c->s[0][x >> 24] + c->s[1][(x >> 16) & 0xFF]) ^ c->s[2][(x >> 8) & 0xFF]) + c->s[3][x & 0xFF];
}

// Each pass does two rounds with the halves in exchanged roles, so nothing is swapped inside the
// loop; the crosswise store at the end gives the output order.
static void encryptHalves(const BF_CONTEXT *c, uint32_t *left, uint32_t *right)
{
    uint32_t l = *left, r = *right;
    for (int i = 0; i < 16; i += 2) {
        l ^= c->p[i];
        r ^= feistel(c, l);
        r ^= c->p[i + 1];
        l ^= feistel(c, r);
    }
    l ^= c->p[16];
    r ^= c->p[17];
    *left = r;
    *right = l;
}

// Runs the same rounds with the P words from 17 down to 0, so feistel itself never needs an
// inverse.
static void decryptHalves(const BF_CONTEXT *c, uint32_t *left, uint32_t *right)
{
    uint32_t l = *left, r = *right;
    for (int i = 17; i > 1; i -= 2) {
        l ^= c->p[i];
        r ^= feistel(c, l);
        r ^= c->p[i - 1];
        l ^= feistel(c, r);
    }
    l ^= c->p[1];
    r ^= c->p[0];
    *left = r;
    *right = l;
}

static inline uint32_t load32(const unsigned char *b)
{
    // The casts keep a byte of 0x80 or more from being shifted into the sign bit of an int.
    return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
}

static inline void store32(unsigned char *b, uint32_t v)
{
    b[0] = (unsigned char)(v >> 24);
    b[1] = (unsigned char)(v >> 16);
    b[2] = (unsigned char)(v >> 8);
    b[3] = (unsigned char)v;
}

void bf_encrypt_block(const BF_CONTEXT *ctx, unsigned char block[8])
{
    uint32_t l = load32(block), r = load32(block + 4);
    encryptHalves(ctx, &l, &r);
    store32(block, l);
    store32(block + 4, r);
}

void bf_decrypt_block(const BF_CONTEXT *ctx, unsigned char block[8])
{
    uint32_t l = load32(block), r = load32(block + 4);
    decryptHalves(ctx, &l, &r);
    store32(block, l);
    store32(block + 4, r);
}

void bf_key_schedule(BF_CONTEXT *ctx, const unsigned char *key, uint32_t length)
{
    memcpy(ctx->p, bfInitP, sizeof ctx->p);
    memcpy(ctx->s, bfInitS, sizeof ctx->s);
    // An empty key skips the mixing, which would otherwise take a remainder by zero.
    if (length) {
        uint32_t k = 0;
        for (int i = 0; i < 18; ++i) {
            uint32_t word = 0;
            for (int j = 0; j < 4; ++j) {
                // The key repeats until 72 bytes are used: with 5 bytes, the first word takes
                // bytes 0 to 3 and the second 4, 0, 1, 2.
                word = (word << 8) | key[k];
                k = (k + 1) % length;
            }
            ctx->p[i] ^= word;
        }
    }
    // l and r carry over from one step to the next, and each encryption already uses the words
    // replaced before it, so these two loops must keep their order.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        encryptHalves(ctx, &l, &r);
        ctx->p[i] = l;
        ctx->p[i + 1] = r;
    }
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < 256; i += 2) {
            encryptHalves(ctx, &l, &r);
            ctx->s[s][i] = l;
            ctx->s[s][i + 1] = r;
        }
    }
}
