/*
 * Gathers the machine's details for a crash report in one pass over a zeroed record, so a query
 * that fails leaves an empty string or zeros and the later ones still run. PlatformName turns the
 * version part into a printable name from the platform id and the minor version.
 */
#include "crashsysinfo.h"

void FillSystemInfo(SystemInfoRecord &info)
{
    ZeroMemory(&info, sizeof info);
    DWORD size = 256;
    if (!GetComputerNameW(info.computerName, &size))
        info.computerName[0] = 0;
    // The call before also wrote its result length to size, so the capacity is set again.
    size = 256;
    if (!GetUserNameW(info.userName, &size))
        info.userName[0] = 0;
    GetSystemInfo(&info.system);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        // One character is held back for the terminator: 512 - 2 = 510 bytes at most, so the index
        // written below is at most 255.
        DWORD type = 0, bytes = sizeof info.processor - sizeof(wchar_t);
        if (RegQueryValueExW(key, L"Identifier", nullptr, &type, reinterpret_cast<BYTE *>(info.processor), &bytes) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            bytes = 0;
        info.processor[bytes / sizeof(wchar_t)] = 0;
        RegCloseKey(key);
    }
    info.version.dwOSVersionInfoSize = sizeof info.version;
    if (!GetVersionExW(&info.version))
        ZeroMemory(&info.version, sizeof info.version);
}

const wchar_t *PlatformName(const OSVERSIONINFOW &version)
{
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT)
        return L"Windows NT";
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && version.dwMinorVersion == 0)
        return L"Windows 95";
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && version.dwMinorVersion == 10)
        return L"Windows 98";
    return L"";
}
