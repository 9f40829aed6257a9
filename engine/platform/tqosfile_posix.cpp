// POSIX file services with errors translated into the Windows numbering.
// There are no share modes here; the claim lock is flock(), which belongs to
// one open of the file and so also excludes a second open in this process.
#include "tqosfile.h"

#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static uint32_t winError(int e)
{
    switch (e) {
    case 0: return 0;
    case ENOENT: return TQOS_ERR_FILE_NOT_FOUND;
    case ENOTDIR: return TQOS_ERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return TQOS_ERR_TOO_MANY_OPEN;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return TQOS_ERR_ACCESS_DENIED;
    case EBADF: return TQOS_ERR_INVALID_HANDLE;
    case EBUSY: return TQOS_ERR_CURRENT_DIRECTORY;
    case EWOULDBLOCK: return TQOS_ERR_LOCK;
    case EEXIST: return TQOS_ERR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return TQOS_ERR_DISK_FULL;
    case EINVAL: return TQOS_ERR_NEGATIVE_SEEK;
    case ENOTEMPTY: return TQOS_ERR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return TQOS_ERR_FILENAME_EXCED_RANGE;
    default: return TQOS_ERR_GEN_FAILURE;
    }
}

uint32_t tqOsFileOpen(const TQOS_PATH *path, int access, int share, int disposition, TQOS_FILE *out)
{
    *out = TQOS_FILE_NONE;
    int flags = O_CLOEXEC;
    if ((access & TQOS_ACCESS_READ) && (access & TQOS_ACCESS_WRITE)) flags |= O_RDWR;
    else if (access & TQOS_ACCESS_WRITE) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    switch (disposition) {
    case TQOS_CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case TQOS_CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case TQOS_OPEN_ALWAYS: flags |= O_CREAT; break;
    case TQOS_TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
    }
    int fd = open(path->bytes, flags, 0666);
    if (fd < 0) return winError(errno);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) { // as Windows: a folder is not a file
        close(fd);
        return TQOS_ERR_ACCESS_DENIED;
    }
    *out = fd;
    return 0;
}

void tqOsFileClose(TQOS_FILE file)
{
    if (file != TQOS_FILE_NONE) close((int)file);
}

uint32_t tqOsFileRead(TQOS_FILE file, void *buffer, uint32_t count, uint32_t *done)
{
    *done = 0;
    while (*done < count) {
        ssize_t n = read((int)file, (char *)buffer + *done, count - *done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return winError(errno);
        }
        if (n == 0) break;
        *done += (uint32_t)n;
    }
    return 0;
}

uint32_t tqOsFileWrite(TQOS_FILE file, const void *buffer, uint32_t count, uint32_t *done)
{
    *done = 0;
    while (*done < count) {
        ssize_t n = write((int)file, (const char *)buffer + *done, count - *done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return winError(errno);
        }
        *done += (uint32_t)n;
    }
    return 0;
}

uint32_t tqOsFileSeek(TQOS_FILE file, int64_t distance, int method, uint64_t *position)
{
    int whence = method == TQOS_SEEK_CUR ? SEEK_CUR : method == TQOS_SEEK_END ? SEEK_END : SEEK_SET;
    off_t r = lseek((int)file, (off_t)distance, whence);
    if (r < 0) return winError(errno);
    if (position) *position = (uint64_t)r;
    return 0;
}

uint32_t tqOsFileSize(TQOS_FILE file, uint64_t *size)
{
    struct stat st;
    if (fstat((int)file, &st) != 0) return winError(errno);
    *size = (uint64_t)st.st_size;
    return 0;
}

uint32_t tqOsFileLock(TQOS_FILE file, uint64_t, uint64_t)
{
    return flock((int)file, LOCK_EX | LOCK_NB) == 0 ? 0 : winError(errno);
}

uint32_t tqOsFileUnlock(TQOS_FILE file, uint64_t, uint64_t)
{
    return flock((int)file, LOCK_UN) == 0 ? 0 : winError(errno);
}

uint32_t tqOsFileDelete(const TQOS_PATH *path)
{
    return unlink(path->bytes) == 0 ? 0 : winError(errno);
}

uint32_t tqOsFileRename(const TQOS_PATH *from, const TQOS_PATH *to)
{
    return rename(from->bytes, to->bytes) == 0 ? 0 : winError(errno);
}

uint32_t tqOsFileRenameNew(const TQOS_PATH *from, const TQOS_PATH *to)
{
    // A second name made where none is (the system refuses one that is
    // taken), then the first removed. A file system without links gets a
    // look before the rename.
    if (link(from->bytes, to->bytes) == 0) return unlink(from->bytes) == 0 ? 0 : winError(errno);
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return winError(errno);
    struct stat st;
    if (lstat(to->bytes, &st) == 0) return TQOS_ERR_FILE_EXISTS;
    return rename(from->bytes, to->bytes) == 0 ? 0 : winError(errno);
}

uint32_t tqOsPathExists(const TQOS_PATH *path)
{
    struct stat st;
    return stat(path->bytes, &st) == 0 ? 0 : winError(errno);
}

uint32_t tqOsDirCreate(const TQOS_PATH *path)
{
    if (mkdir(path->bytes, 0777) == 0) return 0;
    return errno == EEXIST ? (uint32_t)TQOS_ERR_ALREADY_EXISTS : winError(errno);
}

// A plain file of this user's with one name and no access for others.
static bool isPrivate(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
           (st.st_mode & 077) == 0;
}

uint32_t tqOsFileOpenPrivate(const char *path, TQOS_FILE *out)
{
    *out = TQOS_FILE_NONE;
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    for (int attempt = 0; attempt < 2; attempt++) {
        int fd = open(path, flags | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) {
            // O_NOFOLLOW refuses a symbolic link (ELOOP); a FIFO without a
            // reader is refused (ENXIO), a device opens without blocking and
            // fails the check below. A folder (EISDIR) is left alone.
            fd = open(path, flags);
            if (fd >= 0 && !isPrivate(fd)) {
                close(fd);
                fd = -1;
                errno = EEXIST;
            }
            if (fd < 0) {
                if (errno == ENOENT) continue; // gone meanwhile: create it
                if (errno != EEXIST && errno != ELOOP && errno != ENXIO) return winError(errno);
                // Replace it: unlink removes the name (or the link) itself.
                if (unlink(path) != 0) return winError(errno);
                continue;
            }
        }
        if (fd < 0) return winError(errno);
        int fl = fcntl(fd, F_GETFL);
        if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
        *out = fd;
        return 0;
    }
    return TQOS_ERR_ACCESS_DENIED;
}
