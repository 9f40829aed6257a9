// Names and paths of file objects: an offered name made safe as a local
// leaf name, an interface path into the object's path buffer, and the
// temporary file a download is written to.
#include <stdio.h>
#include <string.h>

#include <string>

#include "toolkit/rkio.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqfile.h"

namespace {

// Windows opens a device for these names, whatever follows a dot: CON, PRN,
// AUX, NUL, and COM or LPT with a digit 0 to 9 or a superscript 1, 2 or 3.
bool isDeviceName(const char *leaf)
{
    size_t n = strcspn(leaf, ".");
    // A device name stays one with trailing spaces before the extension.
    while (n && leaf[n - 1] == ' ') n--;
    if (n == 3) {
        char base[4] = {leaf[0], leaf[1], leaf[2], 0};
        return RkAsciiEqualNoCase(base, "CON") || RkAsciiEqualNoCase(base, "PRN") || RkAsciiEqualNoCase(base, "AUX") ||
               RkAsciiEqualNoCase(base, "NUL");
    }
    if (n < 4 || n > 5 || !(RkAsciiStartsNoCase(leaf, "COM") || RkAsciiStartsNoCase(leaf, "LPT"))) return false;
    const unsigned char *d = (const unsigned char *)leaf + 3;
    if (n == 4) return d[0] >= '0' && d[0] <= '9';
    return d[0] == 0xC2 && (d[1] == 0xB9 || d[1] == 0xB2 || d[1] == 0xB3); // the superscripts
}

} // namespace

void tqFileSafeLeaf(const char *name, char *out, size_t size)
{
    if (!out || size < 6) return;
    // The checks run on the name as the interface's reader decodes it.
    std::string decoded(name ? name : "");
    RkUtf8Plain(decoded.c_str(), &decoded[0]);
    const char *leaf = decoded.c_str();
    // Folders of either kind and a drive are dropped.
    for (const char *p = leaf; *p; p++)
        if (*p == '/' || *p == '\\') leaf = p + 1;
    if (((leaf[0] | 0x20) >= 'a' && (leaf[0] | 0x20) <= 'z') && leaf[1] == ':') leaf += 2;
    size_t n = 0;
    out[n++] = '_'; // room for a device-name prefix
    for (const char *p = leaf; *p && n + 1 < size; p++) {
        unsigned char c = (unsigned char)*p;
        out[n++] = c < 0x20 || c == 0x7F || strchr("\\/:*?\"<>|", c) ? '_' : (char)c;
    }
    // A character cut by the buffer's end goes whole.
    size_t whole = n;
    while (whole > 1 && ((unsigned char)out[whole - 1] & 0xC0) == 0x80) whole--;
    if (whole > 1 && (unsigned char)out[whole - 1] >= 0xC0) {
        const unsigned char lead = (unsigned char)out[whole - 1];
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (n - (whole - 1) < need) n = whole - 1;
    }
    while (n > 1 && (out[n - 1] == '.' || out[n - 1] == ' ')) n--;
    out[n] = 0;
    if (n == 1) {
        strcpy(out, "file");
        return;
    }
    if (!isDeviceName(out + 1)) memmove(out, out + 1, n);
}

TQRESULT tqFilePathFromApi(const void *path, char out[TQ_FILE_PATH_SIZE])
{
    if (!path) return TQ_ERR_ARG;
    if (tqApiEncoding() == TQ_TEXT_UTF16) {
        memcpy(out, RKIO_WIDE_MARKER, RKIO_WIDE_MARKER_LEN);
        // 1019 bytes for the text and its terminator.
        TQRESULT r = tqApiTextToBuffer(path, out + RKIO_WIDE_MARKER_LEN, TQ_FILE_PATH_SIZE - RKIO_WIDE_MARKER_LEN);
        if (r) return r;
        return out[RKIO_WIDE_MARKER_LEN] ? 0 : TQ_ERR_ARG;
    }
    TQRESULT r = tqApiTextToBuffer(path, out, TQ_FILE_PATH_SIZE);
    if (r) return r;
    return out[0] ? 0 : TQ_ERR_ARG;
}

TQRESULT tqFileTempPath(const char *target, uint32_t number, char out[TQ_FILE_PATH_SIZE])
{
    size_t folder = 0;
    for (size_t i = 0; target[i]; i++)
        if (target[i] == '/' || target[i] == '\\') folder = i + 1;
    // A bare name (or a marker and a bare name) is in the current folder.
    if (!folder && !strncmp(target, RKIO_WIDE_MARKER, RKIO_WIDE_MARKER_LEN)) folder = RKIO_WIDE_MARKER_LEN;
    char leaf[32];
    int n = snprintf(leaf, sizeof leaf, "~tq%u.part", number);
    if (folder + (size_t)n + 1 > TQ_FILE_PATH_SIZE) return TQ_ERR_TOO_LONG;
    memcpy(out, target, folder);
    memcpy(out + folder, leaf, (size_t)n + 1);
    return 0;
}
