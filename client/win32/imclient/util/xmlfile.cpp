/*
 * Reads a whole file into a byte string, and saves one so that its path does not show a
 * half-written state. A save writes to a new temporary file in the target's folder, flushes and
 * closes it, and only then moves it over the target.
 */
#include "xmlfile.h"

#include <vector>

namespace {

HRESULT LastError()
{
    DWORD e = GetLastError();
    // HRESULT_FROM_WIN32(0) would be S_OK and make a failure look like success, so a missing code
    // becomes E_FAIL.
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

// The folder that holds `path`, for its temporary file.
std::wstring FolderOf(const wchar_t *path)
{
    DWORD n = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (!n)
        return L".";
    std::vector<wchar_t> full(n + 1);
    wchar_t *name = nullptr;
    n = GetFullPathNameW(path, (DWORD)full.size(), full.data(), &name);
    // A count that does not fit means the full path grew between the two calls, and a path ending
    // in a backslash has no file name; both fall back to the current folder.
    if (!n || n >= full.size() || !name || name == full.data())
        return L".";
    return std::wstring(full.data(), name - full.data());
}

bool WriteAll(HANDLE h, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = bytes.size() - done > (1u << 30) ? (1u << 30) : (DWORD)(bytes.size() - done), wrote = 0;
        // A write that reports success but no bytes counts as a failure, since the loop would
        // otherwise not end.
        if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return FlushFileBuffers(h) != 0;
}

} // namespace

bool ReadXmlFile(const wchar_t *path, size_t limit, std::string &bytes)
{
    // Shared for deletion too: a save that replaces the file meanwhile is not
    // refused because it is being read.
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    // The size is checked before the buffer is allocated, so a huge file costs no memory.
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && (unsigned long long)size.QuadPart <= limit;
    if (ok) {
        bytes.resize((size_t)size.QuadPart);
        DWORD got = 0;
        // A file that shrank after its size was taken gives fewer bytes than expected and fails.
        ok = bytes.empty() || (ReadFile(h, &bytes[0], (DWORD)bytes.size(), &got, nullptr) && got == bytes.size());
    }
    CloseHandle(h);
    return ok;
}

HRESULT ReplaceXmlFile(const wchar_t *path, const std::string &bytes)
{
    wchar_t temp[MAX_PATH + 16];
    std::wstring folder = FolderOf(path);
    // GetTempFileNameW accepts a folder of at most 246 characters (260 - 14). With 0 as its number
    // it creates the file itself, which reserves the name. Being in the target's folder keeps the
    // later move a rename on one volume.
    if (folder.size() > MAX_PATH - 14 || !GetTempFileNameW(folder.c_str(), L"tqx", 0, temp))
        return LastError();
    HRESULT hr = S_OK;
    HANDLE h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        hr = LastError();
    } else {
        if (!WriteAll(h, bytes))
            hr = LastError();
        // The handle shares nothing, so it must be closed before the move; the error code was
        // taken before, as closing could change it.
        CloseHandle(h);
    }
    if (SUCCEEDED(hr) && !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        hr = LastError();
    if (FAILED(hr))
        DeleteFileW(temp);
    return hr;
}
