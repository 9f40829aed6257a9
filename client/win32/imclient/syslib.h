// Libraries of the system bound at run time are loaded by full path from the
// system folder only, never through the search path (where a file of the
// same name beside the program or in the current folder would be taken).
#ifndef SYSLIB_H
#define SYSLIB_H

#include <windows.h>

// LoadLibraryW of the system folder's file `name` (for example
// L"UXTHEME.DLL"); null when it is not there.
HMODULE LoadSystemLibrary(const wchar_t *name);

// The library's export `name` as a function of type Fn; null when the
// library is null or lacks it.
template <class Fn> Fn BindFunction(HMODULE library, const char *name)
{
    return library ? reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(library, name))) : nullptr;
}

#endif
