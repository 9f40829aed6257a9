// SHA-512 of a file's bytes (OpenSSL EVP) as Base64 text.
#include <openssl/evp.h>

#include "tqmem.h"
#include "rkbase64.h"
#include "rkio.h"

TQRESULT RkioHashFile(const char *path, char **text)
{
    if (!path || !text) return RKIO_ERR_HASH_ARG;
    *text = nullptr;
    enum { kBlock = 8192 };
    unsigned char *buffer = nullptr;
    TQRESULT r = tqMemCalloc(kBlock, reinterpret_cast<void **>(&buffer));
    if (r) return r;
    RKIO_FILE file;
    r = RkioOpen(path, RKIO_READONLY | 0x20, &file, 1);
    if (r) {
        tqMemFree(&buffer);
        return r;
    }
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    // A failure here only sets r: the loop and the later steps are then skipped, and control still
    // reaches the shared cleanup, where freeing a null digest context is harmless.
    if (!md || EVP_DigestInit_ex(md, EVP_sha512(), nullptr) != 1) r = RKIO_ERR_HASH;
    while (r == 0) {
        uint16_t got = 0;
        TQRESULT rr = RkioRead(&file, RKIO_CURRENT_POS, kBlock, buffer, &got);
        // RkioRead reports a short block as end of file but still sets got, so those last bytes
        // are hashed before the loop ends. A file of exactly 8192 bytes needs a second read that
        // returns none.
        if (rr && rr != RKIO_ERR_EOF) {
            r = rr;
            break;
        }
        if (got && EVP_DigestUpdate(md, buffer, got) != 1) r = RKIO_ERR_HASH;
        if (got < kBlock) break;
    }
    unsigned char digest[64];
    unsigned int size = 0;
    if (r == 0 && (EVP_DigestFinal_ex(md, digest, &size) != 1 || size != sizeof digest)) r = RKIO_ERR_HASH;
    if (r == 0) {
        // The 64 digest bytes need 88 characters plus the terminator, 89 bytes in all.
        char *out = static_cast<char *>(tqMemAlloc(b64_encoded_size(sizeof digest) + 1));
        if (!out) r = TQ_ERR_NOMEM;
        else {
            b64_encode(digest, sizeof digest, out);
            *text = out;
        }
    }
    EVP_MD_CTX_free(md);
    RkioClose(&file);
    tqMemFree(&buffer);
    return r;
}
