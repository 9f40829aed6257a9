// The version report of Windows: the ANSI version-information call.
#include <windows.h>

#include "platform/tqosver.h"

// Copies the platform, major and minor numbers from GetVersionExA, leaving the report untouched on
// failure.
int tqOsVersionOfSystem(TQOS_VERSION *out)
{
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof info);
    // The call fails unless the structure's size is filled in first.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    if (!ok) return -1;
    out->platform = info.dwPlatformId;
    out->major = info.dwMajorVersion;
    out->minor = info.dwMinorVersion;
    return 0;
}
