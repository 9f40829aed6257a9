// Win32 file services: the wide functions for wide paths, the ANSI ones
// otherwise.
#include "tqosfile.h"

#include <windows.h>

static HANDLE asHandle(TQOS_FILE f) { return reinterpret_cast<HANDLE>(f); }

uint32_t tqOsFileOpen(const TQOS_PATH *path, int access, int share, int disposition, TQOS_FILE *out)
{
    *out = TQOS_FILE_NONE;
    DWORD acc = 0, sh = 0, disp;
    if (access & TQOS_ACCESS_READ) acc |= GENERIC_READ;
    if (access & TQOS_ACCESS_WRITE) acc |= GENERIC_WRITE;
    if (share & TQOS_SHARE_READ) sh |= FILE_SHARE_READ;
    if (share & TQOS_SHARE_WRITE) sh |= FILE_SHARE_WRITE;
    switch (disposition) {
    case TQOS_CREATE_NEW: disp = CREATE_NEW; break;
    case TQOS_CREATE_ALWAYS: disp = CREATE_ALWAYS; break;
    case TQOS_OPEN_ALWAYS: disp = OPEN_ALWAYS; break;
    case TQOS_TRUNCATE_EXISTING: disp = TRUNCATE_EXISTING; break;
    default: disp = OPEN_EXISTING; break;
    }
    HANDLE h = path->wide
                   ? CreateFileW(reinterpret_cast<LPCWSTR>(path->wide), acc, sh, NULL, disp, FILE_ATTRIBUTE_NORMAL, NULL)
                   : CreateFileA(path->bytes, acc, sh, NULL, disp, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    *out = reinterpret_cast<TQOS_FILE>(h);
    return 0;
}

void tqOsFileClose(TQOS_FILE file)
{
    if (file != TQOS_FILE_NONE) CloseHandle(asHandle(file));
}

uint32_t tqOsFileRead(TQOS_FILE file, void *buffer, uint32_t count, uint32_t *done)
{
    DWORD n = 0;
    BOOL ok = ReadFile(asHandle(file), buffer, count, &n, NULL);
    *done = n;
    return ok ? 0 : GetLastError();
}

uint32_t tqOsFileWrite(TQOS_FILE file, const void *buffer, uint32_t count, uint32_t *done)
{
    DWORD n = 0;
    BOOL ok = WriteFile(asHandle(file), buffer, count, &n, NULL);
    *done = n;
    return ok ? 0 : GetLastError();
}

uint32_t tqOsFileSeek(TQOS_FILE file, int64_t distance, int method, uint64_t *position)
{
    LARGE_INTEGER d, now;
    d.QuadPart = distance;
    DWORD m = method == TQOS_SEEK_CUR ? FILE_CURRENT : method == TQOS_SEEK_END ? FILE_END : FILE_BEGIN;
    if (!SetFilePointerEx(asHandle(file), d, &now, m)) return GetLastError();
    if (position) *position = (uint64_t)now.QuadPart;
    return 0;
}

uint32_t tqOsFileSize(TQOS_FILE file, uint64_t *size)
{
    LARGE_INTEGER s;
    if (!GetFileSizeEx(asHandle(file), &s)) return GetLastError();
    *size = (uint64_t)s.QuadPart;
    return 0;
}

uint32_t tqOsFileLock(TQOS_FILE file, uint64_t offset, uint64_t length)
{
    if (LockFile(asHandle(file), (DWORD)offset, (DWORD)(offset >> 32), (DWORD)length, (DWORD)(length >> 32)))
        return 0;
    return GetLastError();
}

uint32_t tqOsFileUnlock(TQOS_FILE file, uint64_t offset, uint64_t length)
{
    if (UnlockFile(asHandle(file), (DWORD)offset, (DWORD)(offset >> 32), (DWORD)length, (DWORD)(length >> 32)))
        return 0;
    return GetLastError();
}

uint32_t tqOsFileDelete(const TQOS_PATH *path)
{
    BOOL ok = path->wide ? DeleteFileW(reinterpret_cast<LPCWSTR>(path->wide)) : DeleteFileA(path->bytes);
    return ok ? 0 : GetLastError();
}

uint32_t tqOsPathExists(const TQOS_PATH *path)
{
    DWORD a = path->wide ? GetFileAttributesW(reinterpret_cast<LPCWSTR>(path->wide))
                         : GetFileAttributesA(path->bytes);
    return a == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
}

uint32_t tqOsDirCreate(const TQOS_PATH *path)
{
    BOOL ok = path->wide ? CreateDirectoryW(reinterpret_cast<LPCWSTR>(path->wide), NULL)
                         : CreateDirectoryA(path->bytes, NULL);
    return ok ? 0 : GetLastError();
}
