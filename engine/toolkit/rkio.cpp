// File input and output over the OS layer with the engine's io codes. A path
// that begins with the wide-path marker holds UTF-8 and goes to the wide
// functions; any other path goes to the ANSI functions unchanged.
#include "rkio.h"

#include <stdio.h>
#include <string.h>

#include "platform/tqos.h"
#include "rkmemory.h"
#include "rktext.h"

// The grouping steers control flow as well as reporting: RkioOpen retries on the access and
// not-found codes, and claim looks for the lock code. Moving a number to another group changes
// those paths too.
TQRESULT RkioMapError(uint32_t e)
{
    switch (e) {
    case 0: return 0;
    case 2: case 3: case 15: case 53: case 67: case 123: case 161: case 267: case 1203: return RKIO_ERR_NOT_FOUND;
    case 4: return RKIO_ERR_TOO_MANY;
    case 5: case 32: case 80: case 183: return RKIO_ERR_ACCESS;
    case 6: case 114: case 130: return RKIO_ERR_HANDLE;
    case 16: case 145: return RKIO_ERR_DIR_BUSY;
    case 18: case 113: return RKIO_ERR_NO_MORE;
    case 25: case 131: case 132: return RKIO_ERR_SEEK;
    case 33: case 167: return RKIO_ERR_LOCK;
    case 38: return RKIO_ERR_EOF;
    case 39: case 112: return RKIO_ERR_DISK_FULL;
    case 82: return RKIO_ERR_CANNOT_MAKE;
    case 110: return RKIO_ERR_OPEN;
    case 111: case 206: return RKIO_ERR_NAME_TOO_LONG;
    default: return RKIO_ERR_GENERAL;
    }
}

namespace {
// A path made ready for the OS layer: a marked path is converted to UTF-16.
struct OsPath {
    // p points into the caller's string or at the converted text, so it is valid only while both
    // that string and this object live. A null p.wide selects the ANSI functions.
    TQOS_PATH p{nullptr, nullptr};
    TQWCHAR *wide = nullptr;
    bool ok = true;

    explicit OsPath(const char *path)
    {
        p.bytes = path;
        // A marker with nothing after it is not treated as marked and goes on as an ordinary path.
        if (strncmp(path, RKIO_WIDE_MARKER, RKIO_WIDE_MARKER_LEN) == 0 && path[RKIO_WIDE_MARKER_LEN]) {
            p.bytes = path + RKIO_WIDE_MARKER_LEN;
            uint32_t units = UTF8CharCount(p.bytes);
            wide = static_cast<TQWCHAR *>(tqOsHeapAlloc(units * sizeof(TQWCHAR)));
            if (!wide) {
                ok = false;
                return;
            }
            UTF8ToUnicode(p.bytes, wide);
            p.wide = wide;
        }
    }
    ~OsPath() { tqOsHeapFree(wide); }
    // The destructor frees wide, so a copy would free it a second time.
    OsPath(const OsPath &) = delete;
    OsPath &operator=(const OsPath &) = delete;
};

bool isOpen(const RKIO_FILE *file) { return file && file->handle != TQOS_FILE_NONE; }

// Locks the first byte; a lock violation on reading it back means another
// holds the file.
TQRESULT claim(TQOS_FILE f)
{
    if (tqOsFileLock(f, 0, 1) != 0) {
        // The pause depends on the thread and lies between 10 and 106 ms: thread 40 gives 120 % 97
        // + 10 = 33. It delays only the failure result; nothing is retried here.
        tqOsSleep(((tqOsThreadId() * 3u) % 97u) + 10u);
        return RKIO_ERR_ACCESS;
    }
    uint64_t pos = 0;
    tqOsFileSeek(f, 0, TQOS_SEEK_CUR, &pos);
    unsigned char byte;
    uint32_t n = 0;
    uint32_t e = tqOsFileSeek(f, 0, TQOS_SEEK_SET, nullptr);
    if (!e) e = tqOsFileRead(f, &byte, 1, &n);
    // Only a lock violation counts as a refusal. Reading an empty file may report its end, which
    // is no obstacle. On success the byte stays locked and the file position is put back.
    if (RkioMapError(e) == RKIO_ERR_LOCK) {
        tqOsFileUnlock(f, 0, 1);
        return RKIO_ERR_ACCESS;
    }
    tqOsFileSeek(f, (int64_t)pos, TQOS_SEEK_SET, nullptr);
    return 0;
}
} // namespace

TQRESULT RkioOpen(const char *path, uint16_t flags, RKIO_FILE *file, int openExisting)
{
    if (!path || !file) return RKIO_ERR_GENERAL;
    // The record is marked closed before the steps that can fail, so RkioClose on it after a
    // failed open does nothing.
    file->handle = TQOS_FILE_NONE;
    file->path = 0;
    file->pathLength = 0;

    uint32_t length = (uint32_t)strlen(path) + 1;
    char *copy = nullptr;
    if (RKMEM_ALLOC_LOCKED(length, &file->path, &copy) != 0) {
        file->path = 0;
        return RKIO_ERR_GENERAL;
    }
    memcpy(copy, path, length);

    // The create flag overrides the caller's openExisting.
    if (flags & RKIO_CREATE) openExisting = 0;
    int access = TQOS_ACCESS_READ | TQOS_ACCESS_WRITE;
    int disposition;
    if (openExisting) {
        disposition = (flags & RKIO_TRUNCATE) ? TQOS_TRUNCATE_EXISTING : TQOS_OPEN_EXISTING;
        if (flags & RKIO_READONLY) access = TQOS_ACCESS_READ;
    } else {
        // Create mode may have to write, so it cannot be combined with read-only access.
        if (flags & RKIO_READONLY) {
            RKMEM_FREE(&file->path);
            return RKIO_ERR_ACCESS;
        }
        // The new-file flag wins over truncate; with neither, an existing file is opened with its
        // contents kept.
        disposition = (flags & RKIO_NEW) ? TQOS_CREATE_NEW
                      : (flags & RKIO_TRUNCATE) ? TQOS_CREATE_ALWAYS : TQOS_OPEN_ALWAYS;
    }
    int share = (flags & RKIO_NO_SHARE) ? 0
                : (flags & RKIO_SHARE_READ) ? TQOS_SHARE_READ : TQOS_SHARE_READ | TQOS_SHARE_WRITE;

    OsPath os(copy);
    TQRESULT r = os.ok ? 0 : RKIO_ERR_GENERAL;
    bool truncateTried = false;
    TQOS_FILE f = TQOS_FILE_NONE;
    // Each kind of retry happens at most once, because truncateTried is set or the make-folders
    // flag is cleared first. With a missing parent, the first open fails as not found, the folders
    // are made, r becomes 0 and the open runs again. If making the folders fails, that code ends
    // the loop.
    while (r == 0) {
        r = RkioMapError(tqOsFileOpen(&os.p, access, share, disposition, &f));
        if (r == RKIO_ERR_ACCESS && disposition == TQOS_CREATE_ALWAYS && !truncateTried) {
            // A hidden or system file refuses create-always but can be emptied.
            truncateTried = true;
            disposition = TQOS_TRUNCATE_EXISTING;
            r = 0;
        } else if (r == RKIO_ERR_NOT_FOUND && (flags & RKIO_MAKE_DIRS)) {
            flags &= ~RKIO_MAKE_DIRS;
            r = RkioCreateParentDirectories(copy);
        } else {
            break;
        }
    }
    // The claim needs an open handle, so it comes after the loop; if refused, the file is closed
    // again below.
    if (r == 0 && (flags & RKIO_NO_SHARE)) r = claim(f);
    if (r != 0) {
        tqOsFileClose(f);
        RKMEM_FREE(&file->path);
        return r;
    }
    file->handle = f;
    file->pathLength = length;
    // Only the lock is released; the copy of the path belongs to the record until RkioClose frees
    // it.
    RKMM_UNLOCK(file->path);
    return 0;
}

TQRESULT RkioClose(RKIO_FILE *file)
{
    // Closing resets the handle, so closing the same record again returns 0 and frees nothing.
    if (!isOpen(file)) return 0;
    RKMEM_FREE(&file->path);
    tqOsFileClose(file->handle);
    file->handle = TQOS_FILE_NONE;
    file->pathLength = 0;
    return 0;
}

// A short read returns the end-of-file code together with a valid *read: asking for 100 bytes with
// 30 left gives 30 bytes and that code. Callers must use the bytes before acting on the code.
TQRESULT RkioRead(RKIO_FILE *file, uint32_t offset, uint16_t count, void *buffer, uint16_t *read)
{
    if (read) *read = 0;
    if (!read || (!buffer && count)) return RKIO_ERR_GENERAL;
    if (!isOpen(file)) return RKIO_ERR_HANDLE;
    if (offset != RKIO_CURRENT_POS) {
        TQRESULT r = RkioMapError(tqOsFileSeek(file->handle, offset, TQOS_SEEK_SET, nullptr));
        if (r) return r;
    }
    uint32_t n = 0;
    TQRESULT r = RkioMapError(tqOsFileRead(file->handle, buffer, count, &n));
    if (r) return r;
    *read = (uint16_t)n;
    return n < count ? RKIO_ERR_EOF : 0;
}

// The distance is unsigned only from the start of the file. 0xFFFFFFFF means 4294967295 there, but
// -1 from the current position or the end.
static int64_t signedDistance(uint32_t distance, uint16_t method)
{
    return method == TQOS_SEEK_SET ? (int64_t)distance : (int64_t)(int32_t)distance;
}

TQRESULT RkioWrite(RKIO_FILE *file, uint16_t method, uint32_t distance, uint16_t count, const void *buffer,
                   uint16_t *written)
{
    if (written) *written = 0;
    if (!written || (!buffer && count)) return RKIO_ERR_GENERAL;
    if (!isOpen(file)) return RKIO_ERR_HANDLE;
    // Writing at the current position needs no seek. A seek from the end by 0 appends.
    if (!(method == TQOS_SEEK_CUR && distance == 0)) {
        TQRESULT r = RkioMapError(tqOsFileSeek(file->handle, signedDistance(distance, method), method, nullptr));
        if (r) return r;
    }
    uint32_t n = 0;
    TQRESULT r = RkioMapError(tqOsFileWrite(file->handle, buffer, count, &n));
    if (r) return r;
    *written = (uint16_t)n;
    // A partial write is reported as a full disk, while *written still tells how much was stored.
    return n < count ? RKIO_ERR_DISK_FULL : 0;
}

TQRESULT RkioSeek(RKIO_FILE *file, uint32_t distance, uint16_t method, uint32_t *position)
{
    if (!isOpen(file)) return RKIO_ERR_HANDLE;
    uint64_t pos = 0;
    TQRESULT r = RkioMapError(tqOsFileSeek(file->handle, signedDistance(distance, method), method, &pos));
    if (r == 0 && position) *position = (uint32_t)pos;
    return r;
}

TQRESULT RkioGetSize(RKIO_FILE *file, uint32_t *size)
{
    if (!size) return RKIO_ERR_GENERAL;
    if (!isOpen(file)) return RKIO_ERR_HANDLE;
    uint64_t s = 0;
    TQRESULT r = RkioMapError(tqOsFileSize(file->handle, &s));
    *size = (uint32_t)s;
    return r;
}

TQRESULT RkioDelete(const char *path)
{
    if (!path) return RKIO_ERR_GENERAL;
    OsPath os(path);
    return os.ok ? RkioMapError(tqOsFileDelete(&os.p)) : RKIO_ERR_GENERAL;
}

TQRESULT RkioRename(const char *from, const char *to)
{
    if (!from || !to) return RKIO_ERR_GENERAL;
    OsPath a(from), b(to);
    // The double negation compares whether each path was converted, as one rename call cannot mix
    // a wide and an ANSI path.
    if (!a.ok || !b.ok || !a.p.wide != !b.p.wide) return RKIO_ERR_GENERAL;
    return RkioMapError(tqOsFileRename(&a.p, &b.p));
}

TQRESULT RkioRenameUnique(const char *from, char *to, size_t size)
{
    // The terminator must lie inside the buffer before strlen may run on it.
    if (!from || !to || !size || !memchr(to, 0, size)) return RKIO_ERR_GENERAL;
    const size_t length = strlen(to);
    // The name part begins after the last separator; its extension at its
    // last dot.
    size_t leaf = 0;
    for (size_t i = 0; i < length; i++)
        if (to[i] == '/' || to[i] == '\\') leaf = i + 1;
    // A marked path without a separator would otherwise count the marker as part of the name.
    if (!leaf && !strncmp(to, RKIO_WIDE_MARKER, RKIO_WIDE_MARKER_LEN)) leaf = RKIO_WIDE_MARKER_LEN;
    const char *dot = strrchr(to + leaf, '.');
    // A dot that starts the name is no extension: "a.tar.gz" becomes "a.tar(1).gz", but ".cfg"
    // becomes ".cfg(1)".
    const size_t stem = dot && dot > to + leaf ? (size_t)(dot - to) : length;
    char candidate[RKIO_MAX_PATH];
    // With size limited to the local buffer too, one length test covers both candidate and to.
    if (size > sizeof candidate) size = sizeof candidate;
    if (length + 1 > size) return RKIO_ERR_NAME_TOO_LONG;
    OsPath a(from);
    TQRESULT r = RKIO_ERR_GENERAL;
    for (unsigned n = 0; a.ok && n < 10000; n++) {
        if (!n) {
            memcpy(candidate, to, length + 1);
        } else {
            char number[16];
            int w = snprintf(number, sizeof number, "(%u)", n);
            // The 1 is for the terminator. "report.txt" in a 12-byte buffer fits as it is, but
            // "report(1).txt" needs 14 and ends the search.
            if (stem + (size_t)w + (length - stem) + 1 > size) {
                r = RKIO_ERR_NAME_TOO_LONG;
                break;
            }
            memcpy(candidate, to, stem);
            memcpy(candidate + stem, number, (size_t)w);
            // The extra byte copies the terminator along with the extension.
            memcpy(candidate + stem + w, to + stem, length - stem + 1);
        }
        OsPath b(candidate);
        if (!b.ok || !a.p.wide != !b.p.wide) break;
        // The rename itself reports a taken name, so no separate existence test comes before it.
        uint32_t e = tqOsFileRenameNew(&a.p, &b.p);
        if (!e) {
            memcpy(to, candidate, strlen(candidate) + 1);
            r = 0;
            break;
        }
        r = RkioMapError(e);
        // Only a taken name leads to the next number; another error ends the search at once. If
        // all 10000 attempts collide, the code of the last one is returned.
        if (e != TQOS_ERR_FILE_EXISTS && e != TQOS_ERR_ALREADY_EXISTS) break;
    }
    return r;
}

TQRESULT RkioExists(const char *path)
{
    if (!path) return RKIO_ERR_NOT_FOUND;
    OsPath os(path);
    if (!os.ok) return RKIO_ERR_GENERAL;
    // Whatever the reason the lookup failed, the caller sees not found.
    return tqOsPathExists(&os.p) == 0 ? 0 : RKIO_ERR_NOT_FOUND;
}

TQRESULT RkioCreateDirectory(const char *path)
{
    if (!path) return RKIO_ERR_GENERAL;
    OsPath os(path);
    return os.ok ? RkioMapError(tqOsDirCreate(&os.p)) : RKIO_ERR_GENERAL;
}

// Creates the shallowest missing folder of the chain again and again, so the
// depth of the path costs no stack.
TQRESULT RkioCreateDirectoryTree(const char *path)
{
    if (RkioExists(path) == 0) return 0;
    char cur[RKIO_MAX_PATH], parent[RKIO_MAX_PATH], name[RKIO_MAX_PATH];
    for (;;) {
        strncpy(cur, path, RKIO_MAX_PATH - 1);
        cur[RKIO_MAX_PATH - 1] = 0;
        // Climbs until the parent exists or is empty, which leaves cur as the shallowest missing
        // folder. For a/b/c with only a present, this round creates a/b and the next one a/b/c.
        for (;;) {
            TQRESULT r = RkioParentPath(cur, parent, name);
            // Running out of path while climbing means there is no existing folder to start from,
            // so it is reported as not found.
            if (r == RKIO_ERR_EMPTY_PATH) return RKIO_ERR_NOT_FOUND;
            if (r) return r;
            if (!parent[0] || RkioExists(parent) == 0) break;
            memcpy(cur, parent, RKIO_MAX_PATH);
        }
        TQRESULT r = RkioCreateDirectory(cur);
        if (r) return r;
        if (strcmp(cur, path) == 0 || RkioExists(path) == 0) return 0;
    }
}

TQRESULT RkioCreateParentDirectories(const char *filePath)
{
    char parent[RKIO_MAX_PATH], name[RKIO_MAX_PATH];
    TQRESULT r = RkioParentPath(filePath, parent, name);
    if (r) return r;
    // A bare file name has no parent part, so there is nothing to create and the call succeeds.
    return parent[0] ? RkioCreateDirectoryTree(parent) : 0;
}

void RkSleep(uint16_t milliseconds) { tqOsSleep(milliseconds); }
