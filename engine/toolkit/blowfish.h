// The Blowfish block cipher in electronic-codebook mode. Blocks are read and
// written as two big-endian 32-bit halves whatever the processor is.
#ifndef BLOWFISH_H
#define BLOWFISH_H

#include "tqenv2.h"

#define BF_ERR_ARG 0xA103

typedef struct BF_CONTEXT {
    uint32_t p[18];
    uint32_t s[4][256];
} BF_CONTEXT;
static_assert(sizeof(BF_CONTEXT) == 4168, "P-array and four S-boxes");

extern const uint32_t bfInitP[18];
extern const uint32_t bfInitS[4][256];

// A zero-filled context held by a memory handle.
TQRESULT bf_create(RKMM_HANDLE *context);
void bf_destroy(RKMM_HANDLE *context);
TQRESULT bf_set_key(RKMM_HANDLE context, const unsigned char *key, uint32_t length);
// In place, 8-byte blocks at offsets 0, 8, ... below count: the buffer must
// hold count rounded up to 8. Returns the bytes processed, 0 on failure.
uint32_t bf_encrypt_buffer(RKMM_HANDLE context, unsigned char *data, uint32_t count);
uint32_t bf_decrypt_buffer(RKMM_HANDLE context, unsigned char *data, uint32_t count);

void bf_encrypt_block(const BF_CONTEXT *ctx, unsigned char block[8]);
void bf_decrypt_block(const BF_CONTEXT *ctx, unsigned char block[8]);
void bf_key_schedule(BF_CONTEXT *ctx, const unsigned char *key, uint32_t length);

#endif
