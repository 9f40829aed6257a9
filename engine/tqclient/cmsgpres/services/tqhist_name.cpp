// History file names: the prefix of the file's type, the partner's or
// room's name made safe for a file name, the hash of the partner's
// identifier, inside the history folder.
#include <stdio.h>
#include <string.h>

#include "toolkit/rkio.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqhist.h"

namespace {

// Characters no file name may hold; control characters neither.
bool unsafe(unsigned char c) { return c < 0x20 || c == 0x7F || strchr("\\/:*?\"<>|", c); }

// Replaces what would make the name another path or an invalid file name:
// separators, wildcards, control characters, and trailing dots and spaces,
// as a reader decodes the name (over-long forms of "\\" or "/" too).
void makeSafe(char *name)
{
    RkUtf8Plain(name, name);
    size_t n = strlen(name);
    for (size_t i = 0; i < n; i++)
        if (unsafe((unsigned char)name[i])) name[i] = '_';
    for (size_t i = n; i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); i--) name[i - 1] = '_';
}

const char *prefixOf(uint16_t type)
{
    switch (type) {
    case TQ_HISTORY_CHAT: return "Chat_";
    case TQ_HISTORY_BROADCASTS_SENT:
    case TQ_HISTORY_BROADCASTS_RECEIVED: return "Broadcasts_";
    default: return "Conv_";
    }
}

} // namespace

uint32_t tqHistHash(const void *identifier)
{
    uint32_t h = 0;
    if (!identifier) return 0;
    if (tqApiEncoding() == TQ_TEXT_UTF16) {
        for (const TQWCHAR *u = static_cast<const TQWCHAR *>(identifier); *u; u++) h = (uint16_t)*u + h * 65599u;
    } else {
        for (const unsigned char *b = static_cast<const unsigned char *>(identifier); *b; b++) h = *b + h * 65599u;
    }
    return h & 0x7FFFFFFFu;
}

TQRESULT tqHistJoin(const char *folder, const char *part, char **out)
{
    *out = nullptr;
    if (!folder || !*folder) return tqStrDup(out, part, 0);
    // Marked as UTF-8, so that no byte is read as a double-byte lead.
    char marked[RKIO_MAX_PATH], joined[RKIO_MAX_PATH];
    if (RKIO_WIDE_MARKER_LEN + strlen(folder) + 1 > sizeof marked) return TQ_ERR_TOO_LONG;
    memcpy(marked, RKIO_WIDE_MARKER, RKIO_WIDE_MARKER_LEN);
    strcpy(marked + RKIO_WIDE_MARKER_LEN, folder);
    if (RkioMakePath(marked, part, nullptr, joined)) return TQ_ERR_TOO_LONG;
    return tqStrDup(out, joined + RKIO_WIDE_MARKER_LEN, 0);
}

TQRESULT tqHistMakeFileName(const char *folder, const void *name, const void *identifier, uint16_t type,
                            char **path)
{
    *path = nullptr;
    if (!name || !identifier) return TQ_ERR_ARG;
    // The name's UTF-8 form must fit, terminator included.
    if (tqApiEncoding() == TQ_TEXT_UTF16) {
        if (UnicodeUTF8Size(static_cast<const TQWCHAR *>(name)) > TQ_HISTORY_NAME_SIZE) return TQ_ERR_TOO_LONG;
    } else if (strlen(static_cast<const char *>(name)) + 1 > TQ_HISTORY_NAME_SIZE) {
        return TQ_ERR_TOO_LONG;
    }
    char *middle = nullptr;
    TQRESULT r = type == TQ_HISTORY_BROADCASTS_SENT ? tqStrDup(&middle, "Sent", 0) : tqApiTextDup(name, &middle);
    if (r) return r;
    makeSafe(middle);
    char hash[16] = "";
    if (type == TQ_HISTORY_CONVERSATION || type == TQ_HISTORY_BROADCASTS_RECEIVED)
        snprintf(hash, sizeof hash, "_%u", (unsigned)tqHistHash(identifier));
    const char *prefix = prefixOf(type);
    size_t size = strlen(prefix) + strlen(middle) + strlen(hash) + sizeof ".hst";
    char *file = static_cast<char *>(tqMemAlloc(size));
    if (file) {
        snprintf(file, size, "%s%s%s.hst", prefix, middle, hash);
        r = tqHistJoin(folder, file, path);
    } else {
        r = TQ_ERR_NOMEM;
    }
    tqMemFree(&file);
    tqMemFree(&middle);
    return r;
}
