/*
 * Turns an address into a module file, a section number and an offset in that section, which stay
 * the same wherever the module is loaded. VirtualQuery gives the module's base, and the PE headers
 * are read from memory through ReadOwn, so unreadable headers end in false, not in a fault.
 */
#include "crashaddress.h"

namespace {

// Reads memory of this process without faulting on an unmapped page.
bool ReadOwn(ULONG_PTR address, void *out, SIZE_T size)
{
    SIZE_T got = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void *>(address), out, size, &got) &&
           got == size;
}

} // namespace

bool LogicalAddress(const void *address, wchar_t *file, DWORD fileSize, DWORD &section, ULONG_PTR &offset)
{
    file[0] = 0;
    section = 0;
    offset = 0;
    MEMORY_BASIC_INFORMATION memory;
    if (!VirtualQuery(address, &memory, sizeof memory) || !memory.AllocationBase)
        return false;
    ULONG_PTR module = reinterpret_cast<ULONG_PTR>(memory.AllocationBase);
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS nt;
    if (!ReadOwn(module, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0 ||
        !ReadOwn(module + dos.e_lfanew, &nt, sizeof nt) || nt.Signature != IMAGE_NT_SIGNATURE)
        return false;
    ULONG_PTR rva = reinterpret_cast<ULONG_PTR>(address) - module;
    // The section table follows the optional header, whose length is taken from the file header.
    ULONG_PTR sections = module + dos.e_lfanew + FIELD_OFFSET(IMAGE_NT_HEADERS, OptionalHeader) +
                         nt.FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; i++) {
        IMAGE_SECTION_HEADER header;
        if (!ReadOwn(sections + i * sizeof header, &header, sizeof header))
            return false;
        // Either size can be the larger one: zero-filled data exists only in memory, and file data
        // is padded.
        DWORD size = header.Misc.VirtualSize > header.SizeOfRawData ? header.Misc.VirtualSize : header.SizeOfRawData;
        if (rva >= header.VirtualAddress && rva <= (ULONG_PTR)header.VirtualAddress + size) {
            // Sections count from 1. With the module at 0x10000000 and its first section at
            // 0x1000, address 0x10001234 gives section 1, offset 0x234.
            section = i + 1;
            offset = rva - header.VirtualAddress;
            if (!GetModuleFileNameW(reinterpret_cast<HMODULE>(module), file, fileSize))
                file[0] = 0;
            // Still a success when the file name could not be read; file is then empty.
            return true;
        }
    }
    return false;
}
