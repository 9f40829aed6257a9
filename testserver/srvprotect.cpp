#include "srvprotect.h"

#include "toolkit/tqmem.h"
#include "toolkit/rkprotect.h"

namespace tqsrv {

void protectLoadKeys() { tqTextKeysLoad(); }

bool unprotectText(int keyIndex, const std::string &protectedText, std::string &plain)
{
    char *out = nullptr;
    TQRESULT r = tqTextUnprotectWithKey(keyIndex, protectedText.c_str(), &out);
    if (r == 0 && out) plain = out;
    tqMemFree(&out);
    return r == 0;
}

bool protectText(int keyIndex, const std::string &plain, std::string &protectedText)
{
    char *out = nullptr;
    TQRESULT r = tqTextProtect(keyIndex, plain.c_str(), &out);
    if (r == 0 && out) protectedText = out;
    tqMemFree(&out);
    return r == 0;
}

} // namespace tqsrv
