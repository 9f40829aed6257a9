// Where an address lies in the module that holds it, as the crash report
// shows it: the module's file, the number (from 1) of the section that
// holds the address and the offset into that section.
#ifndef CRASHADDRESS_H
#define CRASHADDRESS_H

#include <windows.h>

// Hexadecimal digits of an address in the report.
const int kAddressDigits = (int)sizeof(void *) * 2;

// False when the address belongs to no module image or to none of its
// sections; `file` then is empty and the numbers 0.
bool LogicalAddress(const void *address, wchar_t *file, DWORD fileSize, DWORD &section, ULONG_PTR &offset);

#endif
