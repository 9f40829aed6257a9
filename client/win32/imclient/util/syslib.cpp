/*
 * Loads libraries by a path built here or given in full, so the search path does not choose the
 * file. System libraries get the system folder put before their name, plug-ins are looked for in
 * two program folders, and resource libraries are mapped as data. Failures come back as a null
 * handle.
 */
#include "syslib.h"

#include <wctype.h>

#include <string>

#include "clutilfiles.h"

namespace {

// Each test guards the next, so a short text is not read past its end. "C:x.dll" is not full.
bool IsFullPath(const wchar_t *p)
{
    return (iswalpha(p[0]) && p[1] == L':' && (p[2] == L'\\' || p[2] == L'/')) || (p[0] == L'\\' && p[1] == L'\\');
}

} // namespace

HMODULE LoadSystemLibrary(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small, n is the size needed, not a length.
    if (!name || !*name || n == 0 || n >= MAX_PATH)
        return nullptr;
    std::wstring path(folder, n);
    if (path.back() != L'\\')
        path += L'\\';
    path += name;
    return LoadLibraryW(path.c_str());
}

HMODULE LoadPlugInCode(const wchar_t *fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    if (IsFullPath(fileName))
        return LoadLibraryExW(fileName, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    _bstr_t inFolder;
    MakeProgramFilePath(L"x", inFolder);
    std::wstring folder = static_cast<const wchar_t *>(inFolder);
    // Cuts off the one-letter name again, leaving the folder with its separator.
    folder.resize(folder.size() - 1);
    for (const wchar_t *where : {L"plugins\\", L""}) {
        const std::wstring path = folder + where + fileName;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // The first file found decides: if it does not load, the second folder is not tried.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return nullptr;
}

HMODULE LoadResourceLibrary(const wchar_t *fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    _bstr_t path;
    if (IsFullPath(fileName))
        path = fileName;
    else
        MakeProgramFilePath(fileName, path);
    return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}
