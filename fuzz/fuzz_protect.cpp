// Unprotect and Base64 decode on arbitrary text: no read or write outside
// the buffers, and what protect makes, unprotect gives back.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rkbase64.h"
#include "toolkit/rkprotect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    size_t length = strlen(text.data());

    // Decoding writes exactly 3 bytes per whole group into a buffer of
    // that size (an exact-size vector lets the sanitizer see any overrun).
    std::vector<unsigned char> bytes(size / 4 * 3);
    if (b64_decode(text.data(), (uint32_t)size, bytes.data()) != bytes.size()) __builtin_trap();

    char *plain = nullptr;
    TQRESULT r = tqTextUnprotect(text.data(), &plain);
    if (r == 0 && (!plain || strlen(plain) > length)) __builtin_trap();
    tqMemFree(&plain);

    char *prot = nullptr;
    if (tqTextProtect(TQ_KEY_ARCHIVE, text.data(), &prot) != 0) __builtin_trap();
    if (tqTextUnprotect(prot, &plain) != 0 || strcmp(plain, text.data()) != 0) __builtin_trap();
    tqMemFree(&prot);
    tqMemFree(&plain);
    return 0;
}
