// Blowfish contexts held by the engine's memory handles: made zero-filled,
// keyed, run over whole buffers, wiped and freed.

#include "blowfish.h"
#include "rkmemory.h"
#include "tqmem.h"

TQRESULT bf_create(RKMM_HANDLE *context)
{
    if (!context) return BF_ERR_ARG;
    *context = 0;
    return RkmemTestAlloc(sizeof(BF_CONTEXT), context, 1, RKMM_AT);
}

void bf_destroy(RKMM_HANDLE *context)
{
    if (!context || !*context) return;
    // The key schedule is key material: wipe it before the block goes.
    BF_CONTEXT *ctx = nullptr;
    // A failed lock skips only the wipe; the block is still freed below.
    if (RKMEM_LOCK(*context, &ctx) == 0 && ctx) {
        tqMemWipe(ctx, sizeof *ctx);
        RKMM_UNLOCK(*context);
    }
    RKMEM_FREE(context);
}

TQRESULT bf_set_key(RKMM_HANDLE context, const unsigned char *key, uint32_t length)
{
    // A null key is accepted only with length 0, which leaves a schedule derived from the initial
    // tables alone.
    if (!context || (!key && length)) return BF_ERR_ARG;
    BF_CONTEXT *ctx = nullptr;
    TQRESULT r = RKMEM_LOCK(context, &ctx);
    if (r) return r;
    bf_key_schedule(ctx, key, length);
    RKMM_UNLOCK(context);
    return 0;
}

// The context stays locked for the whole run. Blocks do not depend on each other, so equal input
// blocks give equal output blocks.
static uint32_t runBuffer(RKMM_HANDLE context, unsigned char *data, uint32_t count, bool encrypt)
{
    BF_CONTEXT *ctx = nullptr;
    if (!context || !data || RKMEM_LOCK(context, &ctx) != 0) return 0;
    // A 32-bit offset would wrap to 0 for counts above 0xFFFFFFF8 and the loop would not end.
    uint64_t offset = 0;
    // A count of 12 processes the blocks at 0 and 8, touches 16 bytes and returns 16.
    for (; offset < count; offset += 8) {
        if (encrypt) bf_encrypt_block(ctx, data + offset);
        else bf_decrypt_block(ctx, data + offset);
    }
    RKMM_UNLOCK(context);
    return (uint32_t)offset;
}

uint32_t bf_encrypt_buffer(RKMM_HANDLE context, unsigned char *data, uint32_t count)
{
    return runBuffer(context, data, count, true);
}

uint32_t bf_decrypt_buffer(RKMM_HANDLE context, unsigned char *data, uint32_t count)
{
    return runBuffer(context, data, count, false);
}
