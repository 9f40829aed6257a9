// Loading by full path: the folder and the file name, with the library's own
// dependencies looked up beside it.
#include "tqlibload.h"

#include <string>

#include "tqatlmodule.h"

namespace {

// A bare file name: no folder, drive or stream part.
bool IsBareName(const wchar_t *name)
{
    return name && *name && !wcspbrk(name, L"\\/:");
}

HMODULE LoadFrom(std::wstring folder, const wchar_t *name)
{
    if (folder.empty())
        return nullptr;
    if (folder.back() != L'\\')
        folder += L'\\';
    return LoadLibraryExW((folder + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::wstring SystemFolder()
{
    wchar_t buffer[MAX_PATH];
    UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::wstring ApplicationFolder()
{
    std::wstring path = TqModulePath(nullptr);
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

HMODULE tqLoadSystemLibrary(const wchar_t *name)
{
    return IsBareName(name) ? LoadFrom(SystemFolder(), name) : nullptr;
}

HMODULE tqLoadApplicationLibrary(const wchar_t *name)
{
    if (!IsBareName(name))
        return nullptr;
    HMODULE module = LoadFrom(ApplicationFolder(), name);
    return module ? module : LoadFrom(SystemFolder(), name);
}
