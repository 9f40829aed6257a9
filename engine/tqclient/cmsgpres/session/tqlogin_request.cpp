// The parts of the login request that need care: the protected credentials
// and the user agent with the system's name and version.
#include <stdio.h>
#include <string.h>

#include "toolkit/tqmem.h"
#include "platform/tqosver.h"
#include "toolkit/rkprotect.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqsession.h"

#define TQ_CREDENTIALS_SIZE 2304

// Appends an interface text to the clear credentials; 0xD11D when it does
// not fit, 0xD11A when it holds the separator.
static TQRESULT tqCredentialsAppend(char *buffer, const void *text, bool noColon)
{
    size_t used = strlen(buffer);
    TQRESULT r = tqApiTextToBuffer(text, buffer + used, (uint32_t)(TQ_CREDENTIALS_SIZE - 1 - used));
    if (!r && noColon && strchr(buffer + used, ':')) r = TQ_ERR_BAD_TEXT;
    return r;
}

static TQRESULT tqCredentialsColon(char *buffer)
{
    size_t used = strlen(buffer);
    if (used + 1 > TQ_CREDENTIALS_SIZE - 1) return TQ_ERR_TOO_LONG;
    buffer[used] = ':';
    return 0;
}

TQRESULT tqLoginMakeCredentials(const void *userId, const void *dn, const void *password, RKF_FIELD **list)
{
    if (!userId || !password || !list) return TQ_ERR_ARG;
    char clear[TQ_CREDENTIALS_SIZE];
    memset(clear, 0, sizeof clear);
    // A ':' in the id or the DN would move the parts the server splits.
    TQRESULT r = tqCredentialsAppend(clear, userId, true);
    if (!r) r = tqCredentialsColon(clear);
    if (!r && dn) r = tqCredentialsAppend(clear, dn, true);
    if (!r) r = tqCredentialsColon(clear);
    if (!r) r = tqCredentialsAppend(clear, password, false);
    char *protectedText = nullptr;
    if (!r) r = tqTextProtect(TQ_KEY_LOGIN, clear, &protectedText);
    tqMemWipe(clear, sizeof clear);
    if (!r) {
        size_t n = strlen(protectedText);
        r = tqFieldAdd(list, TQ_TAG_CREDENTIALS, (uint32_t)n + 1, 0, 0, (uintptr_t)protectedText, RKF_TYPE_TEXT);
        if (r) tqMemWipe(protectedText, n);
    }
    if (r) tqMemFree(&protectedText);
    return r;
}

// The system's name from the version report.
static const char *tqSystemName(const TQOS_VERSION &v)
{
    if (v.platform == 1) {
        switch (v.minor) {
        case 0: return "Windows 95";
        case 10: return "Windows 98";
        case 90: return "Windows ME";
        default: return "Windows";
        }
    }
    if (v.platform == 2) {
        if (v.major == 3 || v.major == 4) return "Windows NT";
        if (v.major == 5 && v.minor == 0) return "Windows 2000";
        if (v.major == 5 && v.minor == 1) return "Windows XP";
        if (v.major == 5 && v.minor == 2) return "Windows Server 2003";
    }
    return "Windows";
}

TQRESULT tqLoginUserAgent(const char *clientName, char **out)
{
    if (!clientName || !out) return TQ_ERR_ARG;
    *out = nullptr;
    TQOS_VERSION v = {0, 0, 0};
    const char *name = "Windows";
    char version[32] = "; ?)";
    if (tqOsVersion(&v) == 0) {
        name = tqSystemName(v);
        snprintf(version, sizeof version, "; %u.%u)", (unsigned)v.major, (unsigned)v.minor);
    }
    int n = snprintf(nullptr, 0, "%s (%s%s", clientName, name, version);
    char *text = n < 0 ? nullptr : static_cast<char *>(tqMemAlloc((size_t)n + 1));
    if (!text) return TQ_ERR_NOMEM;
    snprintf(text, (size_t)n + 1, "%s (%s%s", clientName, name, version);
    *out = text;
    return 0;
}
