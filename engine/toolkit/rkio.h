// File input and output with the engine's io result codes, the paths that
// respect double-byte character sets, and the SHA-512 text of a file.
#ifndef RKIO_H
#define RKIO_H

#include "tqenv2.h"
#include "platform/tqosfile.h"

// io result codes
#define RKIO_ERR_GENERAL 0x8200
#define RKIO_ERR_ACCESS 0x8201
#define RKIO_ERR_HANDLE 0x8202
#define RKIO_ERR_DISK_FULL 0x8204
#define RKIO_ERR_EOF 0x8205
#define RKIO_ERR_OPEN 0x8206
#define RKIO_ERR_SEEK 0x8207
#define RKIO_ERR_DIR_BUSY 0x8208
#define RKIO_ERR_NOT_FOUND 0x8209
#define RKIO_ERR_TOO_MANY 0x820A
#define RKIO_ERR_NAME_TOO_LONG 0x820B
#define RKIO_ERR_NO_MORE 0x820C
#define RKIO_ERR_LOCK 0x820E
#define RKIO_ERR_CANNOT_MAKE 0x8210
#define RKIO_ERR_EMPTY_PATH 0x8215
#define RKIO_ERR_HASH_ARG 0xB201
#define RKIO_ERR_HASH 0xB200

// RkioOpen mode flags
#define RKIO_READONLY 0x01
#define RKIO_CREATE 0x04      // forces create mode
#define RKIO_TRUNCATE 0x08
#define RKIO_NEW 0x10         // create mode: the file must not exist
#define RKIO_MAKE_DIRS 0x40   // create missing parent folders
#define RKIO_NO_SHARE 0x100   // no sharing, and claim the file
#define RKIO_SHARE_READ 0x200

#define RKIO_CURRENT_POS 0xFFFFFFFFu
#define RKIO_MAX_PATH 1024

// A path that begins with these five bytes holds UTF-8 after them and goes
// to the wide functions of the system.
#define RKIO_WIDE_MARKER "\x1B\x24\x28\x55\x11"
#define RKIO_WIDE_MARKER_LEN 5

typedef struct RKIO_FILE {
    TQOS_FILE handle;   // TQOS_FILE_NONE when closed
    RKMM_HANDLE path;   // copy of the path
    uint32_t pathLength; // including the terminator
} RKIO_FILE;

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(RKIO_FILE) == 12, "file record is three 32-bit fields");
#endif

// Maps a Windows error number to an io code.
TQRESULT RkioMapError(uint32_t osError);

TQRESULT RkioOpen(const char *path, uint16_t flags, RKIO_FILE *file, int openExisting);
TQRESULT RkioClose(RKIO_FILE *file);
TQRESULT RkioRead(RKIO_FILE *file, uint32_t offset, uint16_t count, void *buffer, uint16_t *read);
TQRESULT RkioWrite(RKIO_FILE *file, uint16_t method, uint32_t distance, uint16_t count, const void *buffer,
                   uint16_t *written);
TQRESULT RkioSeek(RKIO_FILE *file, uint32_t distance, uint16_t method, uint32_t *position);
TQRESULT RkioGetSize(RKIO_FILE *file, uint32_t *size);
TQRESULT RkioDelete(const char *path);
TQRESULT RkioExists(const char *path);
// Renames a file over an existing one; both paths marked alike.
TQRESULT RkioRename(const char *from, const char *to);
// Renames a file to `to` (a buffer of `size` bytes), or where a file is
// there already to the first free name of the form "stem(n).ext" (n from 1
// to 9999), which `to` then holds. Never replaces a file.
TQRESULT RkioRenameUnique(const char *from, char *to, size_t size);
TQRESULT RkioCreateDirectory(const char *path);
TQRESULT RkioCreateDirectoryTree(const char *path);
TQRESULT RkioCreateParentDirectories(const char *filePath);
// SHA-512 of the file as 88 Base64 characters in a new text (tqMemFree).
TQRESULT RkioHashFile(const char *path, char **text);
void RkSleep(uint16_t milliseconds);

// Paths. Output buffers hold RKIO_MAX_PATH bytes.
TQRESULT RkioMakePath(const char *directory, const char *part1, const char *part2, char *out);
TQRESULT RkioJoinPath(const char *part1, const char *part2, const char *part3, const char *part4, char *out);
TQRESULT RkioSplitPath(const char *path, char *directory, char *name);
TQRESULT RkioParentPath(const char *path, char *parent, char *name);
const char *RkioFileNamePart(const char *text, int colon, uint16_t language);

// The language code whose lead bytes the path functions respect
// (RkGetLanguageCode; tests replace it).
extern uint16_t (*rkioLanguageCode)(void);

#endif
