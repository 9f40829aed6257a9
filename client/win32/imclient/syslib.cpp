/*
 * Joins the system folder and the given name into one full path, giving null when either is
 * unusable.
 */
#include "syslib.h"

#include <string>

HMODULE LoadSystemLibrary(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (!name || !*name || n == 0 || n >= MAX_PATH)
        return nullptr;
    std::wstring path(folder, n);
    if (path.back() != L'\\')
        path += L'\\';
    path += name;
    return LoadLibraryW(path.c_str());
}
