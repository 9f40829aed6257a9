// Protect and unprotect texts: zero-padded to whole 8-byte blocks,
// Blowfish in ECB mode, Base64.
#include "rkprotect.h"

#include <string.h>

#include <mutex>

#include "tqmem.h"
#include "blowfish.h"
#include "platform/tqos.h"
#include "rkbase64.h"
#include "rkmemory.h"

namespace {
// Index 0 is held in 8 bytes, the others in 16; a key is used up to its
// first zero byte and must be at least 7 bytes long.
const size_t kKeySlot[4] = {8, 16, 16, 16};
const size_t kMinKey = 7;
// Environment variables that override the built-in value of the same index.
const char *const kKeyVariable[4] = {"TQ_TEXTKEY0", "TQ_TEXTKEY1", "TQ_TEXTKEY2", "TQ_TEXTKEY3"};

// Built-in values, shared with the server; each is assembled when selected.
const unsigned char kDefaultKey[4][16] = {
    {'Q', 'v', '7', '#', 'm', 'P', '2', 'x'},
    {'L', 'g', '!', '9', 'q', 'T', 'z', '4', 'W', 'r', '8', '$', 'k', 'N', '2', 'e'},
    {'A', 'r', '#', '5', 'h', 'X', 'v', '1', 'N', 'c', '7', '@', 'p', 'Q', '3', 'm'},
    {'S', 'p', '&', '2', 't', 'Y', 'w', '8', 'F', 'j', '4', '!', 'b', 'L', '6', 'u'},
};

struct KeySetting {
    unsigned char bytes[16];
    size_t length; // 0: the setting is unusable
};

// Guards g_keys, which tqTextKeysLoad can rewrite while other threads select keys.
std::mutex g_keyLock;
KeySetting g_keys[4];
std::once_flag g_loaded;

// Fills all four settings again, an environment value taking precedence over the built-in one. A
// value longer than its slot does not fall back to the built-in one; its setting stays unusable.
void loadKeys()
{
    std::lock_guard<std::mutex> guard(g_keyLock);
    for (int i = 0; i < 4; ++i) {
        KeySetting &k = g_keys[i];
        tqMemWipe(&k, sizeof k);
        char value[64];
        if (tqOsGetEnv(kKeyVariable[i], value, sizeof value)) {
            size_t n = strlen(value);
            if (n <= kKeySlot[i]) {
                memcpy(k.bytes, value, n);
                k.length = n;
            }
            tqMemWipe(value, sizeof value);
        } else {
            memcpy(k.bytes, kDefaultKey[i], kKeySlot[i]);
            // The bound matters because a full 16-byte slot has no zero byte to stop at.
            k.length = strnlen(reinterpret_cast<const char *>(k.bytes), kKeySlot[i]);
        }
    }
}

// Copies the selected key; its length, or 0 when it cannot be used.
size_t selectKey(int index, unsigned char out[16])
{
    // Loads the settings on first use, unless tqTextKeysLoad has already run.
    std::call_once(g_loaded, loadKeys);
    std::lock_guard<std::mutex> guard(g_keyLock);
    const KeySetting &k = g_keys[index];
    memcpy(out, k.bytes, sizeof k.bytes);
    return k.length >= kMinKey ? k.length : 0;
}
} // namespace

void tqTextKeysLoad(void)
{
    // Uses up the once flag with an empty call, so a later selectKey does not load again. loadKeys
    // then runs outside the flag, which lets each call here read the environment anew.
    std::call_once(g_loaded, [] {});
    loadKeys();
}

TQRESULT tqTextSetKey(RKMM_HANDLE context, int keyIndex)
{
    // The range check must come first, since selectKey indexes g_keys with the value directly.
    if (keyIndex < 0 || keyIndex > 3) return TQ_ERR_PROTECT_KEY;
    unsigned char key[16];
    size_t length = selectKey(keyIndex, key);
    TQRESULT r = length ? bf_set_key(context, key, (uint32_t)length) : TQ_ERR_PROTECT_KEY;
    tqMemWipe(key, sizeof key);
    return r;
}

// Encrypts a zero-padded copy in place and hands back its Base64 text in a new block that the
// caller owns.
TQRESULT tqTextProtect(int keyIndex, const char *text, char **out)
{
    if (!text || !out) return TQ_ERR_PROTECT_ARG;
    *out = nullptr;
    size_t length = strlen(text);
    // An empty text gives an empty string without touching a key.
    if (length == 0) return tqMemCalloc(1, reinterpret_cast<void **>(out)) ? TQ_ERR_NOMEM : 0;
    if (length > 0x30000000u) return TQ_ERR_NOMEM;

    RKMM_HANDLE ctx = 0;
    TQRESULT r = bf_create(&ctx);
    if (r) return r;
    r = tqTextSetKey(ctx, keyIndex);
    if (r) {
        bf_destroy(&ctx);
        return r;
    }
    // Rounds length + 1 up to a multiple of 8, so at least one zero byte follows the text: 5 and 7
    // give 8, but 8 gives 16.
    uint32_t n = (uint32_t)((length + 1 + 7) & ~(size_t)7);
    unsigned char *work = nullptr;
    if (tqMemCalloc(n + 1, reinterpret_cast<void **>(&work)) != 0) {
        bf_destroy(&ctx);
        return TQ_ERR_NOMEM;
    }
    memcpy(work, text, length);
    if (bf_encrypt_buffer(ctx, work, n) != n) r = RKMM_ERR;
    if (r == 0 && tqMemCalloc(b64_encoded_size(n) + 1, reinterpret_cast<void **>(out)) != 0) r = TQ_ERR_NOMEM;
    if (r == 0) b64_encode(work, n, *out);
    // The work buffer has held the plain text, so it is wiped before it is freed, on failure too.
    tqMemWipe(work, n);
    tqMemFree(&work);
    bf_destroy(&ctx);
    return r;
}

// The buffer is stored in *out before the checks that follow, so the caller has it to free even
// when one of them returns an error.
TQRESULT tqTextUnprotectWithKey(int keyIndex, const char *text, char **out)
{
    if (!text || !out) return TQ_ERR_PROTECT_ARG;
    *out = nullptr;
    size_t chars = strlen(text);
    if (chars > 0x7FFFFFF0u) return TQ_ERR_PROTECT_ARG;
    unsigned char *plain = nullptr;
    if (tqMemCalloc(chars + 2, reinterpret_cast<void **>(&plain)) != 0) return TQ_ERR_NOMEM;
    *out = reinterpret_cast<char *>(plain);
    if (chars == 0) return 0;

    // Only whole Base64 groups holding whole cipher blocks can be a
    // protected text.
    if (chars % 4) return TQ_ERR_PROTECT_ARG;
    // chars is a nonzero multiple of 4 here, so reading the last two characters stays inside the
    // text.
    size_t pad = text[chars - 1] == '=' ? (text[chars - 2] == '=' ? 2 : 1) : 0;
    // Twelve characters ending in one '=' hold 12 / 4 * 3 - 1 = 8 bytes, exactly one cipher block.
    size_t bytes = chars / 4 * 3 - pad;
    if (bytes < 8 || bytes % 8) return TQ_ERR_PROTECT_ARG;

    RKMM_HANDLE ctx = 0;
    TQRESULT r = bf_create(&ctx);
    if (r) return r;
    r = tqTextSetKey(ctx, keyIndex);
    if (r == 0) {
        b64_decode(text, (uint32_t)chars, plain);
        // Clears everything past the counted bytes, so the decrypted text is followed by a zero
        // even when it fills its last block.
        memset(plain + bytes, 0, chars + 2 - bytes);
        if (bf_decrypt_buffer(ctx, plain, (uint32_t)bytes) != bytes) r = RKMM_ERR;
        // Keeps undecrypted or half-decrypted bytes out of the buffer the caller still holds.
        if (r) tqMemWipe(plain, chars + 2);
    }
    bf_destroy(&ctx);
    return r;
}

TQRESULT tqTextUnprotect(const char *text, char **out)
{
    return tqTextUnprotectWithKey(TQ_KEY_ARCHIVE, text, out);
}
