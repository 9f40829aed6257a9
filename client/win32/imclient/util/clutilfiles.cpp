/*
 * Helpers for paths and files: the client's data and program folders, extensions, file names that
 * do not collide, and the search for a file already downloaded. MakeUniqueFileName,
 * NextNumberedFileName and FindDownloadedFile all rely on the pattern that Numbered produces, so a
 * change there alters both how names are given and how they are found again. Path results go out
 * through a _bstr_t parameter or as the return value, and a null input text mostly reads as empty.
 */
#include "clutilfiles.h"

#include "core/clientseams.h"
#include "clutilhost.h"
#include "syslib.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <stdlib.h>
#include <string>
#include <vector>
#include <wctype.h>

namespace {

// A std::wstring must not be built from a null pointer, so text arguments pass through here first.
const wchar_t *Text(const wchar_t *s) { return s ? s : L""; }

// Start of the last path component.
size_t LastComponent(const std::wstring &path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

// Position of the last component's extension (its last "."), or npos.
size_t ExtensionAt(const std::wstring &path)
{
    size_t dot = path.rfind(L'.');
    // A dot in a folder name does not count: "v1.2\read" has no extension.
    return dot == std::wstring::npos || dot < LastComponent(path) ? std::wstring::npos : dot;
}

// "a.txt" with 2 becomes "a(2).txt"; without an extension the number goes at the end.
std::wstring Numbered(const std::wstring &path, int n)
{
    size_t at = ExtensionAt(path);
    if (at == std::wstring::npos)
        at = path.size();
    std::wstring out = path;
    out.insert(at, L"(" + std::to_wstring(n) + L")");
    return out;
}

// Creates the folder when nothing of that name is there.
bool EnsureFolder(const std::wstring &path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

typedef HRESULT(WINAPI *GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPWSTR);

GetFolderPathFn FolderPathFunction()
{
    // Looked up once and kept, including a null when the function is not there.
    static GetFolderPathFn fn = [] {
        return BindFunction<GetFolderPathFn>(LoadSystemLibrary(L"SHELL32.DLL"), "SHGetFolderPathW");
    }();
    return fn;
}

// 64-bit size of the file, or -1 when it cannot be opened for reading.
long long ReadableFileSize(const wchar_t *path)
{
    // Write sharing is not granted, so a file that another program still has open for writing
    // gives -1 and cannot match as a finished download.
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size;
    long long result = GetFileSizeEx(h, &size) ? size.QuadPart : -1;
    CloseHandle(h);
    return result;
}

} // namespace

bool GetAppDataFolder(_bstr_t &path)
{
    GetFolderPathFn getFolderPath = FolderPathFunction();
    if (!getFolderPath)
        return false;
    wchar_t base[MAX_PATH] = L"";
    if (FAILED(getFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)) || !base[0])
        return false;
    std::wstring folder = base;
    // One level at a time, since CreateDirectoryW does not create missing parents. The caller's
    // path is set only after both folders are there.
    folder += L"\\Ostrel";
    if (!EnsureFolder(folder))
        return false;
    folder += L"\\Quillet";
    if (!EnsureFolder(folder))
        return false;
    path = folder.c_str();
    return true;
}

void GetPathFolder(_bstr_t &folder, const wchar_t *path)
{
    std::wstring copy(Text(path));
    if (copy.size() > MAX_PATH - 1)
        copy.resize(MAX_PATH - 1);
    size_t slash = copy.rfind(L'\\');
    // The folder comes without its trailing backslash, and is empty when the path has none. The
    // temporary substring lives until the end of the statement, long enough to be copied.
    folder = slash == std::wstring::npos ? L"" : copy.substr(0, slash).c_str();
}

bool FileExists(const wchar_t *path)
{
    if (!path)
        return false;
    // Full sharing: a file another program holds open (even for writing)
    // still exists.
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A sharing violation proves that the file is there. A folder cannot be opened this way and
    // answers false.
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return true;
}

std::wstring ProgramPath()
{
    std::vector<wchar_t> module(MAX_PATH + 1);
    DWORD n;
    // A result as large as the buffer means the path was cut, so the buffer doubles from 261 until
    // the path fits or the size reaches 32768. A failed call returns 0 and ends as an empty
    // string.
    while ((n = GetModuleFileNameW(nullptr, module.data(), (DWORD)module.size())) >= module.size() &&
           module.size() < 32768)
        module.resize(module.size() * 2);
    return std::wstring(module.data(), n);
}

void MakeProgramFilePath(const wchar_t *fileName, _bstr_t &path)
{
    std::wstring folder = ProgramPath();
    size_t slash = folder.rfind(L'\\');
    folder.resize(slash == std::wstring::npos ? 0 : slash);

    // Folders in the given name are dropped: "x\y.txt" ends up as "y.txt" beside the program.
    const wchar_t *name = Text(fileName);
    const wchar_t *last = wcsrchr(name, L'\\');
    if (last && last != name)
        name = last + 1;
    path = (folder + L"\\" + name).c_str();
}

// The extension comes without its dot: "a.txt" with "log" gives "a.log", and a path without an
// extension gains the dot. The size counts characters with the terminating null; when the result
// does not fit, the path stays unchanged.
bool SetPathExtension(wchar_t *path, size_t size, const wchar_t *extension)
{
    if (!path)
        return false;
    std::wstring text = path;
    size_t at = ExtensionAt(text);
    if (at == std::wstring::npos) {
        text += L'.';
    } else {
        text.resize(at + 1);
    }
    text += Text(extension);
    if (text.size() + 1 > size)
        return false;
    wmemcpy(path, text.c_str(), text.size() + 1);
    return true;
}

bool GetPathExtension(const wchar_t *path, wchar_t *extension, size_t size)
{
    if (!path || !extension || !size)
        return false;
    wchar_t ext[_MAX_EXT] = L"";
    // The splitter refuses over-long components; the extension then reads as
    // empty.
    if (_wsplitpath_s(path, nullptr, 0, nullptr, 0, nullptr, 0, ext, _MAX_EXT) != 0)
        ext[0] = 0;
    // wcsncpy leaves no terminator when it cuts the text, so the next line sets one. The extension
    // keeps its dot here, unlike the one SetPathExtension takes.
    wcsncpy(extension, ext, size - 1);
    extension[size - 1] = 0;
    return true;
}

void SanitizeFileName(_bstr_t &text)
{
    // Built with its length so that embedded nulls are replaced as well. Dots go too: "a.b"
    // becomes "a_b".
    std::wstring s(Text(text), text.length());
    for (wchar_t &c : s)
        if (!iswalnum(c))
            c = L'_';
    BSTR changed = SysAllocStringLen(s.data(), (UINT)s.size());
    if (!changed)
        _com_issue_error(E_OUTOFMEMORY);
    // The false hands the allocated string over without a copy, so it must not be freed here.
    text = _bstr_t(changed, false);
}

void MakeUniqueFileName(_bstr_t &path)
{
    std::wstring base(Text(path));
    std::wstring candidate;
    // Counting starts at 1, so the name gets a number even when the plain path is free.
    for (int n = 1;; n++) {
        candidate = Numbered(base, n);
        if (!PathFileExistsW(candidate.c_str()))
            break;
    }
    path = candidate.c_str();
}

_bstr_t NextNumberedFileName(const wchar_t *path, int n)
{
    // Below 1 the plain path is tried. An empty answer means that this candidate does not exist,
    // which ends the walk in FindDownloadedFile.
    std::wstring candidate = n < 1 ? std::wstring(Text(path)) : Numbered(Text(path), n);
    return PathFileExistsW(candidate.c_str()) ? _bstr_t(candidate.c_str()) : _bstr_t(L"");
}

_bstr_t FindDownloadedFile(const wchar_t *name, const wchar_t *sizeText, const wchar_t *hashText,
                           const wchar_t *folder)
{
    std::wstring path = std::wstring(Text(folder)) + L"\\" + Text(name);
    long long wanted = _wcstoi64(Text(sizeText), nullptr, 10);
    // Tries the plain name, then (1), (2) and so on, up to the first gap: with (1) missing, an
    // existing (2) is not reached.
    for (int n = 0;; n++) {
        _bstr_t candidate = NextNumberedFileName(path.c_str(), n);
        if (candidate.length() == 0)
            break;
        // The size is compared first, so the hash is only asked for when the size already fits.
        if (ReadableFileSize(candidate) == wanted && GetUtilityHost().DoesHashMatch(_bstr_t(Text(hashText)), candidate))
            return candidate;
    }
    return _bstr_t(L"");
}

bool PromptSaveAsText(HWND owner, _bstr_t &path)
{
    _bstr_t title = LoadResString(IDS_SAVE_AS_TITLE);
    const std::wstring filter = FileDialogFilter(IDS_FILTER_TEXT_FILES, L"*.txt");
    wchar_t file[MAX_PATH] = L"";
    // The request holds bare pointers into title and filter, which must outlive the dialog call.
    const FileDialogRequest request = {owner, filter.c_str(), title.length() ? (const wchar_t *)title : L"", nullptr,
                                       L"txt",
                                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                                           OFN_NOREADONLYRETURN};
    // When no name is chosen, the caller's path keeps its old value.
    if (!AskFileName(true, request, file, MAX_PATH))
        return false;
    path = file;
    return true;
}

