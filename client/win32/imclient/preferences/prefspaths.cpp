// Checks of the paths the preferences pages keep (see prefspaths.h).
#include "prefspaths.h"

#include <string>

#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"

namespace {

// The text is built in a buffer of 1024 characters, and that size is passed on to FormatResText as
// the limit for the filled-in path.
void ShowPathMessage(UINT id, const wchar_t *path, UINT icon)
{
    wchar_t text[1024];
    FormatResText(text, 1024, LoadResString(id), "s", path);
    ShowMessageBox(text, icon);
}

// The part is taken by value because it is cut down in place before the comparison. "nul .txt"
// becomes "nul " at the dot, then "nul" without the blank, and matches NUL because case is
// ignored.
bool IsDeviceName(std::wstring part)
{
    // The base name counts, whatever follows a dot, without trailing blanks.
    size_t dot = part.find(L'.');
    if (dot != std::wstring::npos)
        part.resize(dot);
    while (!part.empty() && (part.back() == L' ' || part.back() == L'\t'))
        part.pop_back();
    static const wchar_t *const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t *name : kNames)
        if (!_wcsicmp(part.c_str(), name))
            return true;
    // The length test comes first, so part[3] exists when it is read. "COM1" and "lpt9" match,
    // while "COM" and "COM10" have the wrong length and pass as ordinary names.
    if (part.size() == 4 && (!_wcsnicmp(part.c_str(), L"COM", 3) || !_wcsnicmp(part.c_str(), L"LPT", 3)) &&
        part[3] >= L'0' && part[3] <= L'9')
        return true;
    return false;
}

// Whether a file can be made in the folder (it is removed at once).
bool CanWriteIn(const wchar_t *folder)
{
    // A further name is tried only when the last one was taken. Another error, such as denied
    // access, ends the loop at once, and eight taken names in a row count as not writable.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::wstring probe = std::wstring(folder);
        if (!probe.empty() && probe.back() != L'\\' && probe.back() != L'/')
            probe += L'\\';
        probe += L"~tqwrite" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp";
        // CREATE_NEW fails on an existing file instead of opening it, so the probe cannot damage a
        // user's file. FILE_FLAG_DELETE_ON_CLOSE makes CloseHandle remove the probe.
        HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

} // namespace

bool PathNamesDevice(const wchar_t *path)
{
    if (!path)
        return false;
    std::wstring p = path;
    if (p.compare(0, 4, L"\\\\.\\") == 0 || p.compare(0, 4, L"\\\\?\\") == 0 || p.compare(0, 4, L"//./") == 0 ||
        p.compare(0, 4, L"//?/") == 0)
        return true;
    size_t start = 0;
    // Each pass tests one part between separators. "C:\a\NUL" gives "C:", which is let through as
    // a drive, then "a", then "NUL", which ends the search. After the last part, start is one past
    // the size and the loop stops.
    while (start <= p.size()) {
        size_t end = p.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = p.size();
        std::wstring part = p.substr(start, end - start);
        // A drive's colon is not part of a name ("C:").
        if (!(start == 0 && part.size() == 2 && part[1] == L':') && IsDeviceName(part))
            return true;
        start = end + 1;
    }
    return false;
}

bool CheckFolderToKeep(const wchar_t *folder)
{
    if (!folder || !*folder || PathNamesDevice(folder)) {
        ShowPathMessage(IDS_PATH_IS_DEVICE, folder ? folder : L"", MB_ICONEXCLAMATION);
        return false;
    }
    // A folder created in this branch still goes through the CanWriteIn probe below, like one that
    // was there before.
    DWORD attributes = ::GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        wchar_t text[1024];
        FormatResText(text, 1024, LoadResString(IDS_FOLDER_CREATE_ASK), "s", folder);
        if (AskYesNo(text) != IDYES || !::CreateDirectoryW(folder, nullptr))
            return false;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ShowPathMessage(IDS_FOLDER_IS_FILE, folder, MB_ICONEXCLAMATION);
        return false;
    }
    if (!CanWriteIn(folder)) {
        ShowPathMessage(IDS_FOLDER_NOT_WRITABLE, folder, MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool CheckSoundToKeep(const wchar_t *path)
{
    if (!path || PathNamesDevice(path)) {
        ShowPathMessage(IDS_PATH_IS_DEVICE, path ? path : L"", MB_ICONEXCLAMATION);
        return false;
    }
    size_t length = wcslen(path);
    DWORD attributes = ::GetFileAttributesW(path);
    // The length is tested first so that path + length - 4 stays inside the string.
    // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out before the directory bit
    // means anything. An empty path is refused here, not by the device test.
    if (length < 4 || _wcsicmp(path + length - 4, L".wav") || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ShowPathMessage(IDS_SOUND_NOT_FILE, path, MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
