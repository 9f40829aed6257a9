// Helpers of the provider's tests: its identifiers as text and its entry
// points in the loaded library.
#ifndef PROVIDERTEST_H
#define PROVIDERTEST_H

#include <windows.h>

#include <string>

inline std::wstring GuidText(REFGUID g)
{
    wchar_t buf[40];
    StringFromGUID2(g, buf, 40);
    return buf;
}

inline HMODULE ProviderModule()
{
    return GetModuleHandleW(L"TQCP32.dll");
}

inline std::wstring ModulePath(HMODULE m)
{
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(m, buf, MAX_PATH);
    return std::wstring(buf, n);
}

// Calls an entry point without arguments of the loaded provider library.
inline HRESULT CallEntry(const char *name)
{
    HMODULE dll = ProviderModule();
    auto fn = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
                        reinterpret_cast<void *>(GetProcAddress(dll, name)))
                  : nullptr;
    return fn ? fn() : E_UNEXPECTED;
}

// The file and product versions of the version block as major, minor, sub.
struct FileVersion {
    LONG file[3];
    LONG product[3];
    bool found;
};

inline FileVersion VersionBlock(const std::wstring &path)
{
    FileVersion v = {};
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (!size)
        return v;
    std::string data(size, '\0');
    VS_FIXEDFILEINFO *info = nullptr;
    UINT len = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, &data[0]) ||
        !VerQueryValueW(&data[0], L"\\", reinterpret_cast<void **>(&info), &len) || !info)
        return v;
    v.file[0] = HIWORD(info->dwFileVersionMS);
    v.file[1] = LOWORD(info->dwFileVersionMS);
    v.file[2] = HIWORD(info->dwFileVersionLS);
    v.product[0] = HIWORD(info->dwProductVersionMS);
    v.product[1] = LOWORD(info->dwProductVersionMS);
    v.product[2] = HIWORD(info->dwProductVersionLS);
    v.found = true;
    return v;
}

#endif
