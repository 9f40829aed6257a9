/*
 * File services of the engine's operating-system layer. Every call returns
 * an error number in the Windows numbering (0 for success), so the portable
 * code maps one table of errors whatever the system is: the POSIX
 * implementation translates errno into the same numbers.
 */
#ifndef TQOSFILE_H
#define TQOSFILE_H

#include <stdint.h>

#include "tqenv2.h"

typedef intptr_t TQOS_FILE;
#define TQOS_FILE_NONE ((TQOS_FILE)-1)

/* A path as the OS layer takes it: bytes in the system's own encoding
 * (ANSI code page on Windows, passed unchanged), or, when wide is set, the
 * same path as UTF-16 for the wide functions; bytes then holds it in UTF-8
 * for systems without wide functions. */
typedef struct TQOS_PATH {
    const char *bytes;
    const TQWCHAR *wide;
} TQOS_PATH;

enum { TQOS_ACCESS_READ = 1, TQOS_ACCESS_WRITE = 2 };
enum { TQOS_SHARE_READ = 1, TQOS_SHARE_WRITE = 2 };
enum {
    TQOS_CREATE_NEW = 1,
    TQOS_CREATE_ALWAYS = 2,
    TQOS_OPEN_EXISTING = 3,
    TQOS_OPEN_ALWAYS = 4,
    TQOS_TRUNCATE_EXISTING = 5
};
enum { TQOS_SEEK_SET = 0, TQOS_SEEK_CUR = 1, TQOS_SEEK_END = 2 };

/* Windows error numbers the POSIX layer produces. */
enum {
    TQOS_ERR_FILE_NOT_FOUND = 2,
    TQOS_ERR_PATH_NOT_FOUND = 3,
    TQOS_ERR_TOO_MANY_OPEN = 4,
    TQOS_ERR_ACCESS_DENIED = 5,
    TQOS_ERR_INVALID_HANDLE = 6,
    TQOS_ERR_CURRENT_DIRECTORY = 16,
    TQOS_ERR_SHARING = 32,
    TQOS_ERR_LOCK = 33,
    TQOS_ERR_HANDLE_EOF = 38,
    TQOS_ERR_FILE_EXISTS = 80,
    TQOS_ERR_GEN_FAILURE = 31,
    TQOS_ERR_DISK_FULL = 112,
    TQOS_ERR_NEGATIVE_SEEK = 131,
    TQOS_ERR_DIR_NOT_EMPTY = 145,
    TQOS_ERR_ALREADY_EXISTS = 183,
    TQOS_ERR_FILENAME_EXCED_RANGE = 206,
    TQOS_ERR_DIRECTORY = 267
};

uint32_t tqOsFileOpen(const TQOS_PATH *path, int access, int share, int disposition, TQOS_FILE *out);
void tqOsFileClose(TQOS_FILE file);
uint32_t tqOsFileRead(TQOS_FILE file, void *buffer, uint32_t count, uint32_t *done);
uint32_t tqOsFileWrite(TQOS_FILE file, const void *buffer, uint32_t count, uint32_t *done);
uint32_t tqOsFileSeek(TQOS_FILE file, int64_t distance, int method, uint64_t *position);
uint32_t tqOsFileSize(TQOS_FILE file, uint64_t *size);
/* Byte-range locks that exclude every other open of the file, also within
 * this process; a conflicting lock fails at once with 33. */
uint32_t tqOsFileLock(TQOS_FILE file, uint64_t offset, uint64_t length);
uint32_t tqOsFileUnlock(TQOS_FILE file, uint64_t offset, uint64_t length);

/* Opens a file for appending that only the current user can read or
 * write, for reports and secrets. A file already at the path is appended to
 * only when it is a plain file of this user's with no other name and no
 * access for anyone else; anything else there (wider access, another
 * owner, a second hard link, a symbolic link or reparse point) is removed
 * and a new owner-only file made in its place. Links are never followed.
 * The path is in the system's own encoding. 0 or an error number. */
uint32_t tqOsFileOpenPrivate(const char *path, TQOS_FILE *out);

uint32_t tqOsFileDelete(const TQOS_PATH *path);
/* Renames a file, replacing a file already at the target. Both paths are of
 * the same form (both wide or both not). */
uint32_t tqOsFileRename(const TQOS_PATH *from, const TQOS_PATH *to);
/* Renames a file only where nothing is at the target: a file there stays
 * and TQOS_ERR_FILE_EXISTS or TQOS_ERR_ALREADY_EXISTS is answered. */
uint32_t tqOsFileRenameNew(const TQOS_PATH *from, const TQOS_PATH *to);
/* 0 when the path names an existing file or directory, else its error. */
uint32_t tqOsPathExists(const TQOS_PATH *path);
uint32_t tqOsDirCreate(const TQOS_PATH *path);

#endif /* TQOSFILE_H */
