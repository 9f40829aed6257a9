// Path texts: joining, splitting and the parent folder, with backslash,
// slash and colon found by the lead-byte rules of the user's language, so a
// trail byte equal to a separator never splits a double-byte character.
// A marked (wide) path holds UTF-8, which has no lead bytes.
#include <string.h>

#include <initializer_list>

#include "rkio.h"
#include "rktext.h"

// Builds and takes apart path texts in caller-supplied buffers of RKIO_MAX_PATH bytes. The
// language code obtained through this pointer selects the lead-byte rules; a marked path uses code
// 0 instead. Both joining functions add their parts through appendPart, and RkioSplitPath and
// RkioParentPath find the name with RkioFileNamePart. Joining reports a path that is too long,
// whereas splitting cuts it through copyCut.
uint16_t (*rkioLanguageCode)(void) = RkGetLanguageCode;

static bool isMarked(const char *text)
{
    return strncmp(text, RKIO_WIDE_MARKER, RKIO_WIDE_MARKER_LEN) == 0;
}

static uint16_t languageFor(const char *text) { return isMarked(text) ? 0 : rkioLanguageCode(); }

// Returns a pointer into text, just after the last separator: "b.txt" for "C:\a\b.txt", an empty
// string for "a\", and the whole text if there is none.
const char *RkioFileNamePart(const char *text, int colon, uint16_t language)
{
    if (!text) return text;
    if (isMarked(text)) language = 0;
    const char *candidate = text;
    for (const char *p = text; *p;) {
        char c = *p;
        // The test of p[1] keeps a lead byte at the very end from carrying p past the terminator.
        if (RkIsLeadByte((unsigned char)c, language) && p[1]) {
            p += 2;
            continue;
        }
        ++p;
        if (c == '\\' || c == '/' || (colon && c == ':')) candidate = p;
    }
    return candidate;
}

// Appends one part, with a backslash first unless the buffer is empty or
// already ends with one.
static TQRESULT appendPart(char *out, const char *part)
{
    size_t len = strlen(out), add = strlen(part);
    bool sep = false;
    if (len) {
        const char *last = RkLastCharStart(out, out + len, languageFor(out));
        // A final byte equal to a backslash counts only if a character starts there; as a trail
        // byte it still needs a separator after it. An empty part therefore adds just the
        // backslash.
        sep = !(last == out + len - 1 && *last == '\\');
    }
    if (len + (sep ? 1 : 0) + add + 1 > RKIO_MAX_PATH) return RKIO_ERR_NAME_TOO_LONG;
    if (sep) out[len++] = '\\';
    memcpy(out + len, part, add + 1);
    return 0;
}

TQRESULT RkioMakePath(const char *directory, const char *part1, const char *part2, char *out)
{
    if (!out) return RKIO_ERR_NOT_FOUND;
    out[0] = 0;
    if (directory) {
        size_t len = strlen(directory);
        if (len + 1 > RKIO_MAX_PATH) return RKIO_ERR_NAME_TOO_LONG;
        memcpy(out, directory, len + 1);
    }
    // Null parts are skipped. When one does not fit, out keeps what was joined before it.
    for (const char *part : {part1, part2}) {
        if (!part) continue;
        TQRESULT r = appendPart(out, part);
        if (r) return r;
    }
    return 0;
}

TQRESULT RkioJoinPath(const char *part1, const char *part2, const char *part3, const char *part4, char *out)
{
    if (!out) return RKIO_ERR_NOT_FOUND;
    out[0] = 0;
    for (const char *part : {part1, part2, part3, part4}) {
        if (!part) continue;
        TQRESULT r = appendPart(out, part);
        if (r) return r;
    }
    return 0;
}

static void copyCut(char *out, const char *from, size_t length)
{
    if (length > RKIO_MAX_PATH - 1) length = RKIO_MAX_PATH - 1;
    memcpy(out, from, length);
    out[length] = 0;
}

TQRESULT RkioSplitPath(const char *path, char *directory, char *name)
{
    if (!path || !directory) return RKIO_ERR_GENERAL;
    size_t len = strlen(path);
    if (!len) return RKIO_ERR_EMPTY_PATH;
    uint16_t language = languageFor(path);
    const char *start;
    // A path ending in a colon is split before the drive letter, so "C:" gives the name "C:" and
    // an empty directory.
    if (path[len - 1] == ':') start = len >= 2 ? path + len - 2 : path;
    else start = RkioFileNamePart(path, 1, language);
    if (name) copyCut(name, start, len - (size_t)(start - path));
    size_t dirLen = (size_t)(start - path);
    if (dirLen) {
        char sep = path[dirLen - 1];
        // Drops a single separator: "C:\a\b" leaves "C:\a", and "C:\b" leaves "C:".
        if (sep == '\\' || sep == '/' || sep == ':') --dirLen;
    }
    copyCut(directory, path, dirLen);
    return 0;
}

TQRESULT RkioParentPath(const char *path, char *parent, char *name)
{
    if (!path || !parent || !name) return RKIO_ERR_GENERAL;
    if (!path[0]) return RKIO_ERR_EMPTY_PATH;
    char copy[RKIO_MAX_PATH];
    copyCut(copy, path, strlen(path));
    uint16_t language = languageFor(copy);
    size_t len = strlen(copy);
    const char *last = RkLastCharStart(copy, copy + len, language);
    // A final backslash is removed first, so "C:\a\b\" is handled like "C:\a\b" and "D:\" like
    // "D:".
    if (last == copy + len - 1 && *last == '\\') copy[--len] = 0;

    // A server or share root (\\server, \\server\share) and a drive (D:)
    // have no parent.
    bool root = false;
    if (copy[0] == '\\' && copy[1] == '\\') {
        int further = 0;
        for (const char *p = copy + 2; *p; p = RkNextChar(p, language))
            if (*p == '\\') ++further;
        // Counts backslashes after the leading pair: "\\server\share" has one and is a root,
        // "\\server\share\dir" has two and is not.
        root = further < 2;
    } else {
        for (const char *p = copy; *p; p = RkNextChar(p, language)) {
            if (*p == ':') {
                root = p[1] == 0;
                break;
            }
        }
    }
    if (root) {
        memcpy(name, copy, len + 1);
        memset(parent, 0, RKIO_MAX_PATH);
        return 0;
    }
    const char *start = RkioFileNamePart(copy, 0, language);
    // The name is copied before the cut below, because without a separator both start at copy[0]
    // and the cut would empty it.
    memcpy(name, start, strlen(start) + 1);
    size_t parentLen = start > copy ? (size_t)(start - copy) - 1 : 0;
    copy[parentLen] = 0;
    return RkioJoinPath(copy, nullptr, nullptr, nullptr, parent);
}
