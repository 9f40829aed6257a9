// Win32 file services: the wide functions for wide paths, the ANSI ones
// otherwise.
#include "tqosfile.h"

#include <windows.h>
#include <aclapi.h>

// Opens, reads, writes, locks, renames and deletes files through Win32, handing failures back as
// system error numbers. Handles travel as TQOS_FILE integers and are cast back here;
// INVALID_HANDLE_VALUE and TQOS_FILE_NONE are both -1. tqOsFileOpenPrivate combines the helper
// types: UserSid finds the current user, OwnerOnly builds the access list of a new file from that
// SID, and isPrivate judges a file already there, which is deleted and created anew if it fails.
static HANDLE asHandle(TQOS_FILE f) { return reinterpret_cast<HANDLE>(f); }

uint32_t tqOsFileOpen(const TQOS_PATH *path, int access, int share, int disposition, TQOS_FILE *out)
{
    *out = TQOS_FILE_NONE;
    DWORD acc = 0, sh = 0, disp;
    if (access & TQOS_ACCESS_READ) acc |= GENERIC_READ;
    if (access & TQOS_ACCESS_WRITE) acc |= GENERIC_WRITE;
    // With no share flags, further opens of the file fail until this handle is closed. Delete
    // sharing is not granted in either case, so the file cannot be deleted or renamed meanwhile.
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
    // At the end of the file the call succeeds with fewer bytes than asked, or 0, so a caller must
    // look at done as well as the result.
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
    // The 64-bit offset and length go in as low and high halves: offset 0x100000002 becomes 2 and
    // 1. LockFile does not wait, so a range held through another handle fails at once.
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

uint32_t tqOsFileRename(const TQOS_PATH *from, const TQOS_PATH *to)
{
    // The wide call needs both paths wide; a mixed pair uses the bytes of both. Without
    // MOVEFILE_COPY_ALLOWED, moving a file to another volume fails instead of copying it.
    BOOL ok = from->wide && to->wide
                  ? MoveFileExW(reinterpret_cast<LPCWSTR>(from->wide), reinterpret_cast<LPCWSTR>(to->wide),
                                MOVEFILE_REPLACE_EXISTING)
                  : MoveFileExA(from->bytes, to->bytes, MOVEFILE_REPLACE_EXISTING);
    return ok ? 0 : GetLastError();
}

uint32_t tqOsFileRenameNew(const TQOS_PATH *from, const TQOS_PATH *to)
{
    // Without the replace flag the system itself refuses a taken target, which leaves no gap
    // between a check and the rename.
    BOOL ok = from->wide && to->wide
                  ? MoveFileExW(reinterpret_cast<LPCWSTR>(from->wide), reinterpret_cast<LPCWSTR>(to->wide), 0)
                  : MoveFileExA(from->bytes, to->bytes, 0);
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

namespace {
// The current user's SID, copied out of the process token.
struct UserSid {
    // TOKEN_USER holds a pointer to the SID, which the system writes behind it in this same
    // buffer; the bytes leave room for the longest SID. In a copy of this object the pointer would
    // still name the old buffer.
    union {
        TOKEN_USER user;
        char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } tu;
    bool ok = false;
    UserSid()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD got = 0;
        ok = GetTokenInformation(token, TokenUser, &tu, sizeof tu, &got) != 0;
        CloseHandle(token);
    }
    PSID sid() { return tu.user.User.Sid; }
};

// A security descriptor whose protected DACL grants the user alone.
struct OwnerOnly {
    union {
        ACL acl;
        char bytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    } acl;
    SECURITY_DESCRIPTOR sd;
    SECURITY_ATTRIBUTES sa;
    // sa points to sd and sd to acl, without copies, so the object must stay in place until the
    // file is created. The DACL is marked protected so that entries inherited from the folder
    // cannot widen it.
    bool make(PSID user)
    {
        sa = {sizeof sa, &sd, FALSE};
        return InitializeAcl(&acl.acl, sizeof acl, ACL_REVISION) &&
               AddAccessAllowedAce(&acl.acl, ACL_REVISION, GENERIC_ALL, user) &&
               InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&sd, TRUE, &acl.acl, FALSE) &&
               SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
};

// A plain file with one name whose DACL lets in nobody but the user (and
// the system account).
bool isPrivate(HANDLE h, PSID user)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    // A file without a DACL is open to everyone, so null fails here.
    bool ok = dacl != nullptr && AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
    for (DWORD i = 0; ok && i < dacl->AceCount; i++) {
        ACE_HEADER *ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&ace))) ok = false;
        else if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            PSID who = &reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart;
            ok = EqualSid(who, user) || EqualSid(who, system);
        } else if (ace->AceType != ACCESS_DENIED_ACE_TYPE) {
            // Entries of other kinds could grant access in ways not examined here, so they fail
            // the file. Deny entries only take access away and pass.
            ok = false;
        }
    }
    if (system) FreeSid(system);
    LocalFree(sd);
    return ok;
}
} // namespace

uint32_t tqOsFileOpenPrivate(const char *path, TQOS_FILE *out)
{
    *out = TQOS_FILE_NONE;
    UserSid user;
    OwnerOnly owner;
    if (!user.ok || !owner.make(user.sid())) {
        const uint32_t error = GetLastError();
        return error ? error : (uint32_t)TQOS_ERR_ACCESS_DENIED;
    }
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes writes land at the end of the file;
    // READ_CONTROL lets isPrivate read the DACL.
    const DWORD access = FILE_APPEND_DATA | SYNCHRONIZE | READ_CONTROL;
    // Reparse points (links, junctions) are opened as themselves, never
    // followed.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    // The first round may remove an unfit file, and the second then creates the new one. If
    // something is in the way again, the second round removes that too and the loop ends in access
    // denied.
    for (int attempt = 0; attempt < 2; attempt++) {
        // CREATE_NEW applies the descriptor as the file is made, not afterwards, and fails if the
        // name is taken.
        HANDLE h = CreateFileA(path, access, FILE_SHARE_READ, &owner.sa, CREATE_NEW, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD e = GetLastError();
            if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return e;
            h = CreateFileA(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
            // The check runs on the open handle, not the path, so the file examined is the one
            // that gets written to.
            if (h != INVALID_HANDLE_VALUE && !isPrivate(h, user.sid())) {
                CloseHandle(h);
                h = INVALID_HANDLE_VALUE;
            }
            if (h == INVALID_HANDLE_VALUE) {
                // Replace it; deleting a reparse point removes the link itself.
                if (!DeleteFileA(path) && GetLastError() != ERROR_FILE_NOT_FOUND) return GetLastError();
                continue;
            }
        }
        *out = reinterpret_cast<TQOS_FILE>(h);
        return 0;
    }
    return TQOS_ERR_ACCESS_DENIED;
}
