// What the crash report tells of the machine: computer and user name, the
// processors and the system's version.
#ifndef CRASHSYSINFO_H
#define CRASHSYSINFO_H

#include <windows.h>

struct SystemInfoRecord {
    wchar_t processor[256];    // "Identifier" of the first processor; empty when unreadable
    wchar_t computerName[256];
    wchar_t userName[256];
    SYSTEM_INFO system;
    OSVERSIONINFOW version;
};

// Fills the record; what cannot be read stays empty or zero.
void FillSystemInfo(SystemInfoRecord &info);

// The platform's name: "Windows NT", "Windows 95", "Windows 98" or empty.
const wchar_t *PlatformName(const OSVERSIONINFOW &version);

#endif
