/*
 * Reads the Windows version and turns it into a number, yes-or-no tests and a readable
 * description, and reads or sets the layout of device contexts. The tests share one version record
 * fetched on first use, while GetOSDescription makes its own query because it wants the extended
 * members. The layout functions are looked up in GDI at run time, so the program does not depend
 * on their being there.
 */
#include "clutilsystem.h"

#include "syslib.h"

#include <string>

namespace {

const OSVERSIONINFOW &VersionInfo()
{
    // If the call fails the version members stay zero, and GetOSVersionNumber then gives 0.
    static OSVERSIONINFOW info = [] {
        OSVERSIONINFOW v = {};
        v.dwOSVersionInfoSize = sizeof v;
        GetVersionExW(&v);
        return v;
    }();
    return info;
}

const wchar_t *PlatformName(const OSVERSIONINFOEXW &v)
{
    switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        return L"Win32s";
    case VER_PLATFORM_WIN32_WINDOWS:
        // 4.0 is Windows 95; 4.10 has a nonzero minor number and reads as Windows 98.
        return v.dwMajorVersion > 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion != 0) ? L"Windows 98"
                                                                                         : L"Windows 95";
    case VER_PLATFORM_WIN32_NT:
        if (v.dwMajorVersion <= 4)
            return L"Windows NT";
        if (v.dwMajorVersion == 5)
            return v.dwMinorVersion != 0 ? L"Windows XP" : L"Windows 2000";
        if (v.dwMajorVersion == 6)
            return L"Windows Longhorn";
        return L"Windows Unknown";
    default:
        return L"Windows Unknown";
    }
}

std::wstring RegistryProductType()
{
    wchar_t value[64] = L"";
    // One character is held back: registry text may come without a terminator, and the zeroed last
    // element then ends it.
    DWORD size = sizeof value - sizeof(wchar_t);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return L"";
    DWORD type = 0;
    if (RegQueryValueExW(key, L"ProductType", nullptr, &type, reinterpret_cast<BYTE *>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        value[0] = 0;
    RegCloseKey(key);
    return value;
}

typedef DWORD(WINAPI *GetLayoutFn)(HDC);
typedef DWORD(WINAPI *SetLayoutFn)(HDC, DWORD);

struct LayoutFunctions {
    GetLayoutFn get;
    SetLayoutFn set;
};

const LayoutFunctions &Layout()
{
    static LayoutFunctions fns = [] {
        HMODULE gdi = GetModuleHandleW(L"GDI32.DLL");
        return LayoutFunctions{BindFunction<GetLayoutFn>(gdi, "GetLayout"), BindFunction<SetLayoutFn>(gdi, "SetLayout")};
    }();
    return fns;
}

} // namespace

int GetOSVersionNumber()
{
    const OSVERSIONINFOW &v = VersionInfo();
    return (int)(v.dwMajorVersion * 100 + v.dwMinorVersion);
}

bool IsWindows9x() { return VersionInfo().dwPlatformId == VER_PLATFORM_WIN32_WINDOWS; }

// Windows 98 is 4.10, which gives 410 and is also below 500, hence the platform test.
bool IsOldWindowsNT() { return GetOSVersionNumber() < 500 && !IsWindows9x(); }

bool IsWindowsXP() { return GetOSVersionNumber() == 501; }

_bstr_t DescribeOSVersion(const OSVERSIONINFOEXW &v, bool extended, const wchar_t *productType)
{
    std::wstring text = PlatformName(v);
    if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (extended) {
            if (v.wProductType == VER_NT_WORKSTATION)
                text += L" Professional";
            else if (v.wProductType == VER_NT_SERVER)
                text += L" Server";
        } else if (productType && !lstrcmpiW(productType, L"WINNT")) {
            text += L" Workstation";
        } else if (productType && !lstrcmpiW(productType, L"SERVERNT")) {
            text += L" Server";
        }
    }
    wchar_t tail[200];
    // The mask keeps the low word of the build number, as Windows 9x puts the version in the high
    // word.
    _snwprintf(tail, 200, L" %d.%d %ls Build %d", (int)v.dwMajorVersion, (int)v.dwMinorVersion, v.szCSDVersion,
               (int)(v.dwBuildNumber & 0xFFFF));
    tail[199] = 0;
    return _bstr_t((text + tail).c_str());
}

_bstr_t GetOSDescription()
{
    OSVERSIONINFOEXW v = {};
    v.dwOSVersionInfoSize = sizeof v;
    bool extended = GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&v)) != 0;
    // Systems that refuse the larger record get a second try with the plain size; the record is
    // cleared first, so the extended members read as zero.
    if (!extended) {
        v = OSVERSIONINFOEXW{};
        v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&v)))
            return _bstr_t(L"");
    }
    std::wstring productType;
    if (!extended && v.dwPlatformId == VER_PLATFORM_WIN32_NT)
        productType = RegistryProductType();
    return DescribeOSVersion(v, extended, productType.c_str());
}

DWORD GetDCLayout(HDC dc)
{
    const LayoutFunctions &f = Layout();
    return f.get ? f.get(dc) : 0;
}

bool DrawsRightToLeft(HWND window)
{
    // A null window is ruled out first, because GetDC would then return the context of the whole
    // screen.
    HDC dc = window ? GetDC(window) : nullptr;
    if (!dc)
        return false;
    const bool mirrored = (GetDCLayout(dc) & LAYOUT_RTL) != 0;
    ReleaseDC(window, dc);
    return mirrored;
}

bool SetDCLayout(HDC dc, DWORD layout)
{
    const LayoutFunctions &f = Layout();
    return f.set && f.set(dc, layout) != GDI_ERROR;
}
