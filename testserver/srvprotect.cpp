/*
 * Gives the engine's C text cipher a std::string form that reports success as a bool. Both
 * directions run through one helper, which also frees the answer the cipher allocated.
 */
#include "srvprotect.h"

#include "toolkit/tqmem.h"
#include "toolkit/rkprotect.h"

namespace tqsrv {

void protectLoadKeys() { tqTextKeysLoad(); }

namespace {

// Runs one of the cipher's text calls and takes its allocated answer.
bool cipherText(TQRESULT (*call)(int, const char *, char **), int keyIndex, const std::string &in,
                std::string &out)
{
    char *result = nullptr;
    TQRESULT r = call(keyIndex, in.c_str(), &result);
    // Copied before the buffer is freed. On failure `out` keeps what it held, so callers must look
    // at the returned bool before using it.
    if (r == 0 && result) out = result;
    tqMemFree(&result);
    return r == 0;
}

}  // namespace

bool unprotectText(int keyIndex, const std::string &protectedText, std::string &plain)
{
    return cipherText(tqTextUnprotectWithKey, keyIndex, protectedText, plain);
}

bool protectText(int keyIndex, const std::string &plain, std::string &protectedText)
{
    return cipherText(tqTextProtect, keyIndex, plain, protectedText);
}

} // namespace tqsrv
